// CPlayWindow: one video pane of the main window's grid. A plugin window with one child "STATIC"
// video window into which the media engine renders; it keeps the state of the stream it shows, its
// appearance (background, a one-pixel border, a highlighted border when selected) and places the
// video window inside itself by play mode, size mode and the picture's aspect.
//
// Everything runs on the user-interface thread, except that the engine's message routing reads the
// play handle on engine threads (it is atomic for that reason).
#pragma once

#include "engine/kovel_api.h"
#include "pane/pane_drawer.h"
#include "platform/types.h"
#include "region/region_editor.h"
#include "window/plugin_window.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CMainWindow;
class COverlayEditor;
class CSnapEditor;
class CZoomDrawer;

// The owner's receiver of a pane's 3D zoom results: (pane index, notification kind, text, user
// value given with the receiver). Kind 0 carries the 3D zoom document.
using ZoomNotifyCallback = void (*)(std::int32_t paneIndex, std::int32_t kind, const char* text, void* user);

// Pane colours that the appearance settings default to.
constexpr plat::COLORREF kPaneBackgroundColor = 0x343434;
constexpr plat::COLORREF kPaneBorderColor = 0x201C17;
constexpr plat::COLORREF kPaneBorderSelectColor = 0x00CCFF;

// Stream states of m_iPlayState.
enum PanePlayState : std::int32_t {
    PLAYSTATE_IDLE = 0,
    PLAYSTATE_PLAYING = 1,
    PLAYSTATE_PAUSED = 2,
    PLAYSTATE_FRAME_STEPPING = 3,
    PLAYSTATE_REVERSE = 4,
};

// Timers of the snapshot picture: the download poll and the canvas repaint.
constexpr std::uintptr_t kSnapDownloadTimerId = 3;
constexpr std::uint32_t kSnapDownloadPollMs = 1000;
constexpr std::uintptr_t kSnapRepaintTimerId = 4;
constexpr std::uint32_t kSnapRepaintMs = 100;
// The temporary snapshot picture in the web folder.
constexpr const char* kSnapTestPictureName = "Snaptest.jpg";

class CPlayWindow : public CPluginWindow {
public:
    CPlayWindow();
    ~CPlayWindow() override;
    CPlayWindow(const CPlayWindow&) = delete;
    CPlayWindow& operator=(const CPlayWindow&) = delete;

    // The base's creation: the extended one with the stored index and colours.
    std::int32_t Create(const char* windowName, std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, plat::HWND parent) override;
    std::int32_t Destroy() override;
    // The size operations of the base, each followed by placing the video window again when it
    // reports success (1).
    std::int32_t EnterFullScreen() override;
    std::int32_t FillParent() override;
    std::int32_t RestoreWindow() override;

    void OnCreate() override {}
    void OnDestroy() override {}
    void OnPaint() override;
    void OnSize(std::uint32_t sizeType, std::int32_t width, std::int32_t height) override;
    plat::HBRUSH OnCtlColor() override;

    // Creates the pane window and its video window ("STATIC", child, 0, 0, width x height), shown;
    // keeps the index and the colours (background, border, selected border) and makes the pane's
    // background brush the window class's. 1 on success; 0 when a window could not be made (the
    // pane window is destroyed again).
    virtual std::int32_t Create(const char* windowName, std::uint32_t style, std::int32_t x, std::int32_t y,
                        std::int32_t width, std::int32_t height, plat::HWND parent, std::int32_t index,
                        plat::COLORREF background, plat::COLORREF border, plat::COLORREF borderSelect);

    // Places the video window in a width x height client area (see video_layout.h).
    void LayoutVideo(std::int32_t width, std::int32_t height);
    // Draws the one-pixel border in the selected or the normal colour, when the pane has a parent,
    // wants a border and sits in the grid.
    void DrawBorder();

    // Settings the owner applies to all panes at once.
    void SetPlayMode(std::int32_t mode) { m_iPlayMode = mode; }
    void SetCanFullScreen(std::int32_t flag) { m_bCanFullScreen = flag != 0; }
    void SetNeedBorder(bool flag) { m_bNeedBorder = flag; }
    // Marks the pane selected or not and redraws its border at once.
    void SetSelected(bool selected);

    // Owner links.
    void SetZoomNotify(ZoomNotifyCallback callback, void* user);
    void SetOwner(CMainWindow* owner);  // ignored for nullptr
    void SetZeroChan(bool zeroChanPlay, bool zeroEnlarge);
    // Hands a 3D zoom notification to the owner's receiver, if any.
    void NotifyZoom(std::int32_t kind, const char* text);

    std::int32_t GetWndIndex() const { return m_iWndIndex; }
    plat::HWND GetVideoHwnd() const { return m_hVideoWnd; }
    std::int32_t GetPlayHandle() const { return m_lPlayHandle.load(std::memory_order_acquire); }
    bool HasStream() const { return GetPlayHandle() >= 0; }
    std::int32_t GetChannel() const { return m_iChannel; }
    std::int32_t GetPlayState() const { return m_iPlayState; }
    std::int32_t GetStreamKind() const { return m_iStreamKind; }
    std::int32_t GetPlayMode() const { return m_iPlayMode; }
    bool GetCanFullScreen() const { return m_bCanFullScreen; }
    bool IsRecording() const { return m_bRecording; }
    bool IsSelected() const { return m_bSelected; }
    bool GetNeedBorder() const { return m_bNeedBorder; }
    bool IsCreated() const { return m_bCreated; }
    bool IsZeroChanPlay() const { return m_bZeroChanPlay; }
    bool IsZeroEnlarge() const { return m_bZeroEnlarge; }
    plat::Point GetZeroClick() const { return m_ptZeroClick; }
    void SetZeroClick(plat::Point point) { m_ptZeroClick = point; }
    const plat::Rect& GetVideoRect() const { return m_rcVideo; }
    plat::COLORREF GetBackgroundColor() const { return m_clrBackground; }
    plat::COLORREF GetBorderColor() const { return m_clrBorder; }
    plat::COLORREF GetBorderSelectColor() const { return m_clrBorderSelect; }
    std::int32_t GetBorderWidth() const { return m_iBorderWidth; }
    CMainWindow* GetOwner() const { return m_pOwner; }
    // The client size, at least 1 x 1.
    plat::Size GetClientSize() const;

    // Fisheye view attributes that the main window's arrangements set.
    struct FisheyeView {
        std::int32_t viewType = -1;  // -1 none, 0 PTZ, 1 wide, 2 panorama, 3 whole fisheye picture
        std::int32_t boxId = -1;     // 1..9 for a PTZ view
        bool boxInteractive = false;
        bool boxesVisible = false;
        bool highlightEnabled = false;
        bool highlightActive = false;
        std::int32_t placeType = 1;
        std::int32_t arrangement = 0;
        bool scanning = false;
        bool cruising = false;
        std::int32_t port = -1;    // the source's play handle, first argument of the fisheye calls
        float wheelZoom = 0.5f;    // m_fFECWheelZoom: the zoom last sent by the wheel or a zoom command
    };
    // Changes made through Fisheye() reach the render threads with PublishFisheyeView.
    FisheyeView& Fisheye() { return m_fisheye; }
    const FisheyeView& Fisheye() const { return m_fisheye; }
    // Drops every fisheye attribute (a pane outside the arrangement).
    void ClearFisheyeView();
    // Hands the render threads a copy of what the fisheye painting reads (view type, box id,
    // boxes visible, highlight), so that they never read members the window thread writes.
    void PublishFisheyeView();
    // Opens the dewarped view of the source port in this pane's video window (KV_FEC_Play with
    // record, placeType and the engine mode) and registers the fisheye draw callback; state 1.
    // Refused with last error 6 while the pane has a handle or shows the whole fisheye picture.
    std::int32_t StartFecView(std::int32_t port, KV_FECParam* record, std::int32_t placeType, std::int32_t mode);
    // Forgets the dewarped view after its source stopped (the engine ended it): no handle, an empty
    // picture, idle; the highlight stops.
    void ForgetFecView();
    // The 5-second highlight (timer 5): started only for a pane with a handle and highlightEnabled;
    // starting it again restarts it.
    void StartHighlight();
    void StopHighlight();
    // The fisheye input of play mode 7 (the main window's); it also gets the pane's timers 6 and 7.
    void SetFisheyeInput(PaneFisheyeInput* input) { m_editors.fisheye = input; }
    // The pane's window timers by id, for the fisheye scan (6) and cruise (7).
    void SetPaneTimer(std::uintptr_t id, std::uint32_t milliseconds);
    void KillPaneTimer(std::uintptr_t id);

    // The IVS rule that the last click in play mode 6 hit: its id and line type. False while the
    // pane has no rule editor attached or no rule is selected.
    bool GetSelectedRule(std::int32_t* id, std::int32_t* lineType) const;

    // Streams and sound
    // Every operation gives 0 on success and -1 on failure unless said otherwise. Without an open
    // stream each one but the starts, EnableZoom and DisableZoom sets last error 6 and fails.
    // Engine failures leave the state as it was (the binding has stored the engine's code).
    //
    // Opens the live stream of channel on the device at address: the URL
    // "rtsp://<address>:<port & 0xFFFF>/PSIA/streaming/channels/<channel * 100 + s>" (s is 2 for the
    // sub stream setting "StreamType" 1, else 1), then Play without times. Keeps the address and
    // the channel on success; the channel becomes -1 on failure.
    std::int32_t StartRealPlay(const char* address, std::int32_t port, const char* auth, std::int32_t channel);
    // Opens url (start and stop may be null or empty for a live stream) on the video window,
    // registers the draw callback and sends the IVS switch; state 1. Refused (6) while a stream
    // is open.
    std::int32_t Play(const char* url, const char* auth, const char* startTime, const char* stopTime);
    // As Play, opened as a fisheye source that dewarped views read.
    std::int32_t PlayFisheyeSource(const char* url, const char* auth, const char* startTime, const char* stopTime);
    // Plays a recording backwards; state 4. No IVS switch.
    std::int32_t ReversePlay(const char* url, const char* auth, const char* startTime, const char* stopTime);
    // Leaves full screen, stops a recording and the 3D zoom, unregisters the draw callback, stops
    // the stream and shows the background again. 0 in every case (last error 6 without a stream).
    std::int32_t Stop();
    std::int32_t Pause();         // state 2
    std::int32_t Resume();        // state 1
    std::int32_t Fast();          // state 1
    std::int32_t Slow();          // state 1
    std::int32_t FrameForward();  // state 3
    std::int32_t ChangeRange(const char* startTime, const char* stopTime);  // state 1
    // The engine's played time unchanged; 0 without a stream.
    std::int32_t GetPlayedTime();
    // The time shown in the picture as seconds since 1970 (read as local time); 0 on any failure,
    // also for a date outside 1970..2037.
    std::int32_t GetOSDTime();
    std::int32_t OpenSound();
    // Volume 0..100 (clamped), sent as 0..65535.
    std::int32_t SetVolume(std::int32_t volume);
    // The volume 0..100; 0 without a stream.
    std::int32_t GetVolume();
    // Switches the 3D zoom on in mode; -1 without a stream or when it is on already (the last
    // error is not touched).
    std::int32_t EnableZoom(std::int32_t mode);
    // Switches the 3D zoom off; the drawer's result (0 without a drawer).
    std::int32_t DisableZoom();
    bool IsZoomEnabled() const { return m_bZoomEnabled.load(std::memory_order_relaxed); }
    const std::string& GetDeviceAddr() const { return m_strDeviceAddr; }
    // The editors the pane draws with and routes input to (see pane_drawer.h); attached by the
    // pane's owner of the editors before any stream opens.
    void AttachEditors(const PaneEditors& editors) { m_editors = editors; }
    const PaneEditors& GetEditors() const { return m_editors; }
    // The pane's own overlay editor (text overlays, fisheye boxes), attached at construction.
    COverlayEditor& GetOverlayEditor() { return *m_pOverlayEditor; }
    // The pane's own 3D zoom drawer, attached at construction.
    CZoomDrawer& GetZoomDrawer() { return *m_pZoomDrawer; }

    // The kind of stream a URL opens: 0 live, 1 recorded, 2 other (null included).
    static std::int32_t StreamKindFromUrl(const char* url);
    // The engine's volume for a page volume (clamped to 0..100), in single precision as the
    // device expects: 100 gives 65534, 50 gives 32767.
    static std::int32_t EngineVolume(std::int32_t volume);
    // The page volume for the engine's value (its low 16 bits), rounded on the first decimal.
    static std::int32_t PageVolume(std::int32_t engineVolume);
    // The engine's six date fields as seconds since 1970 in local time, or 0 when out of range.
    static std::int32_t OsdSeconds(const std::int32_t dateTime[6]);
    // The live URL of a channel, as StartRealPlay builds it.
    static std::string LiveUrl(const char* address, std::int32_t port, std::int32_t channel, std::int32_t streamType);
    // The engine's per-frame draw callback (engine thread): draws the play mode's editor.
    static void DrawCallback(std::int32_t reserved, void* dc, void* user);
    // Draws the play mode's editor over a frame (engine thread, surface locked).
    void DrawOverVideo(plat::HDC dc);
    // The engine's draw callback of a dewarped fisheye view (engine thread): the box number over a
    // highlighted PTZ view, the boxes over a panorama, on a surface of width x height.
    static void FecDrawCallback(void* user, std::int32_t reserved1, std::int32_t reserved2, void* dc,
                                std::int32_t width, std::int32_t height);

    // Mouse and keyboard
    // In play mode 0 the pane selects itself, enlarges on a double click and ends a zero-channel
    // enlargement on a right click, by posting WM_SUBWND_EVENT to its parent; in the editing modes
    // it hands the mouse to the mode's editor in video pixels. Esc always goes to the parent.
    void OnLButtonDown(std::uint32_t flags, plat::Point point) override;
    void OnLButtonDblClk(std::uint32_t flags, plat::Point point) override;
    void OnMouseMove(std::uint32_t flags, plat::Point point) override;
    void OnLButtonUp(std::uint32_t flags, plat::Point point) override;
    void OnRButtonUp(std::uint32_t flags, plat::Point point) override;
    void OnMouseWheel(std::uint32_t flags, std::uint32_t delta, plat::Point point) override;
    void OnKeyDown(std::uint32_t key, std::uint32_t repeatCount, std::uint32_t flags) override;
    // The fisheye highlight timer (5, 5 s) ran out: tells the parent (code 7) while a stream and
    // the video window exist, then ends the highlight and kills the timer.
    static constexpr std::uintptr_t kHighlightTimerId = 5;
    static constexpr std::uintptr_t kFecScanTimerId = 6;
    static constexpr std::uintptr_t kFecCruiseTimerId = 7;
    void OnHighlightTimer();
    // Region drawing on or off (its low byte), passed on to the region editor; 0.
    std::int32_t SetDrawStatus(std::int32_t flag);
    // The region editor's document out and in, and its clearing; without a region editor the
    // empty text, and -1 (last error 6) or 0.
    const char* GetRegionInfo();
    std::int32_t SetRegionInfo(const char* text);
    std::int32_t ClearRegion();
    // The IVS sub-mode -1..2 (others store -1); a stored value other than 0 is passed on to the
    // rule editor. 0.
    std::int32_t SetSnapDrawMode(std::int32_t mode);
    std::int32_t GetSnapDrawMode() const { return m_iSnapDrawMode; }
    bool IsRegionDrawing() const { return m_bRegionDrawing; }
    bool IsMouseDown() const { return m_bMouseDown.load(std::memory_order_relaxed); }
    plat::Point GetDragStart() const { return m_ptDragStart; }

    // IVS rules and the snapshot canvas (the scripting methods reach pane 0)
    // The rule documents, passed to the rule editor: 0, or -1 with the last error (6 without an
    // editor); the getters give "" without one.
    std::int32_t SetSnapLineInfo(const char* text);
    std::string GetSnapLineInfo();
    std::int32_t SetSnapPolygonInfo(const char* text);
    std::string GetSnapPolygonInfo();
    // Clears rules by type: 0 and 1 the polygons of that type, 2 the lines, 3 all polygons, 4 the
    // lines and all polygons. 0, after which the sub-mode is -1; -1 for another type (last error 5).
    std::int32_t ClearSnapInfo(std::int32_t type);
    // Downloads a device picture: kind "viewpic" (exactly) into the web folder as Snaptest.jpg,
    // any other kind into the scene picture folder under the page's file name. A download still
    // running is stopped first; the poll (timer 3) tells the parent how it ended (code 16, 0 or
    // -1). 0 when started; -1 without the pane's window (6), for a refused name (5), a folder that
    // cannot be made (603) or an engine refusal.
    std::int32_t StartSnapPicDownLoad(const char* url, const char* auth, const char* fileName, const char* info,
                                      const char* kind);
    // Loads a picture into the rule editor's canvas, stretched to the video window, and repaints
    // it every 100 ms (timer 4): the scene picture folder's file of that name, or for an empty
    // name the web folder's Snaptest.jpg. 0; -1 without a parent window, for a refused name (5)
    // or a missing file (the canvas stays).
    std::int32_t SnapLoadImage(const char* fileName);
    // Deletes the web folder's Snaptest.jpg: 0 when deleted or not there, -1 when it stays.
    std::int32_t DelSnapTestPic();
    std::int32_t GetSnapDownloadId() const { return m_lSnapDownloadId; }
    bool IsSnapRepainting() const { return m_uSnapRepaintTimer != 0; }

    // Recording and snapshots
    // Local recording of the open stream into the day folder of "RecordPath" (live and other
    // streams) or "PlaybackFilePath" (recorded streams), named fileName + ".mp4" or, for an empty
    // name, "<address>_<channel>_<time stamp>.mp4"; split into parts by the record watch. 0 started
    // or already running; -1 no stream (last error 6), a name with ".." or an absolute name or one
    // naming a folder (5), or an engine refusal; -2 less than 1 GiB free (602); -3 the day folder
    // cannot be made (603).
    std::int32_t StartRecord(const char* fileName);
    // Stops a running recording and its watch; 0.
    std::int32_t StopRecord();
    // Moves the recording on to its next part (the record watch calls it); 0, or -1 when not
    // recording or when the engine refuses (the part number stays).
    std::int32_t SwitchRecordFile();
    // A JPEG snapshot of the open stream into the day folder of "CapturePath" or
    // "PlaybackPicPath", named fileName + ".jpg" or by default; results as StartRecord's, with
    // 16 MiB of free space needed.
    std::int32_t CapturePicture(const char* fileName);
    // Timer 2 is the record watch, timer 8 the retry of a first part's rename.
    void OnTimer(std::uintptr_t timerId) override;
    std::int32_t GetRecordPart() const { return m_iRecordPart; }
    bool IsRecordWatched() const { return m_uRecordTimer != 0; }
    const std::string& GetRecordDir() const { return m_strRecordDir; }
    const std::string& GetRecordName() const { return m_strRecordName; }

private:
    // Whether the pane is enlarged (full screen or filling its parent).
    bool IsEnlarged();
    // The aspect mode in force: the page's play window type when given, else the local setting.
    static std::int32_t AspectMode();
    // LayoutVideo with the current client size.
    void LayoutVideoToClient();

    std::int32_t m_iWndIndex = 0;
    plat::HWND m_hVideoWnd = nullptr;
    std::atomic<std::int32_t> m_lPlayHandle{-1};  // read by the engine's message routing
    std::int32_t m_iChannel = -1;
    std::string m_strDeviceAddr;
    std::int32_t m_iPlayState = PLAYSTATE_IDLE;
    std::int32_t m_iStreamKind = 0;
    std::atomic<std::int32_t> m_iPlayMode{0};      // read by the draw callback on render threads
    bool m_bCanFullScreen = false;
    bool m_bRecording = false;
    std::int32_t m_iRecordPart = 0;
    std::uintptr_t m_uRecordTimer = 0;
    std::string m_strRecordDir;
    std::string m_strRecordName;
    bool m_bSelected = false;
    bool m_bNeedBorder = false;
    plat::COLORREF m_clrBackground = kPaneBackgroundColor;
    plat::COLORREF m_clrBorder = kPaneBorderColor;
    plat::COLORREF m_clrBorderSelect = kPaneBorderSelectColor;
    const std::int32_t m_iBorderWidth = 1;
    plat::Rect m_rcVideo;
    std::atomic<bool> m_bMouseDown{false};         // read by the draw callback
    bool m_bRegionDrawing = false;
    std::atomic<bool> m_bZoomEnabled{false};       // read by the draw callback
    ZoomNotifyCallback m_pfnZoomNotify = nullptr;
    void* m_pZoomNotifyUser = nullptr;
    CMainWindow* m_pOwner = nullptr;
    bool m_bZeroChanPlay = false;
    bool m_bZeroEnlarge = false;
    plat::Point m_ptZeroClick{-1, -1};
    std::int32_t m_iSnapDrawMode = -1;
    std::int32_t m_lSnapDownloadId = -1;
    std::uintptr_t m_uSnapDownloadTimer = 0;
    std::uintptr_t m_uSnapRepaintTimer = 0;
    std::unique_ptr<CSnapEditor> m_SnapEditor;  // attached as the rule editor
    FisheyeView m_fisheye;
    // What the fisheye painting reads on render threads (PublishFisheyeView): view type and box id
    // in the low two bytes, then the boxesVisible, highlightActive and highlightEnabled bits.
    std::atomic<std::uint32_t> m_uFisheyeDraw{0};
    bool m_bCreated = false;

    // Streams and sound
    // Opens a stream with the engine call start (Play or ReversePlay) and the state it reaches.
    template <typename StartCall>
    std::int32_t OpenStream(const char* url, std::int32_t state, bool sendIvsSwitch, StartCall start);
    // True with a stream; otherwise last error 6 and false.
    bool RequireStream();
    // An engine control call on the open stream, reaching state on success.
    template <typename ControlCall>
    std::int32_t ControlStream(const char* name, std::int32_t state, ControlCall call);
    // The 3D zoom drawer's result receiver.
    static void ZoomResult(const ZoomResultRecord* record, void* user);
    // Unregisters the draw callback and stops the stream without the rest of Stop: for a pane
    // that goes away with its stream still open, so that no render thread calls into it later.
    void ReleaseStream();
    PaneEditors m_editors;
    // The editors the pane owns, attached in the constructor; a test may attach others.
    CRegionEditor m_RegionEditor;
    std::unique_ptr<COverlayEditor> m_pOverlayEditor;
    std::unique_ptr<CZoomDrawer> m_pZoomDrawer;
    // The client size the draw callback hands the editors: written on the user-interface thread
    // at every size change, read on render threads.
    std::atomic<std::int32_t> m_iDrawWidth{1};
    std::atomic<std::int32_t> m_iDrawHeight{1};

    // Mouse and keyboard
    // Posts an event code with its payload to the parent window.
    void PostToOwner(std::int32_t code, plat::LPARAM value);
    // Whether a pane point lies in the video rectangle (right and bottom edges outside).
    bool InVideo(plat::Point point) const;
    // The pane point in video pixels.
    plat::Point VideoPoint(plat::Point point) const;
    // The mouse steps of the IVS rule editor by sub-mode.
    void RuleButtonDown(plat::Point videoPoint, std::int32_t width, std::int32_t height);
    void RuleDrag(plat::Point videoPoint, std::int32_t width, std::int32_t height);
    void RuleButtonUp(plat::Point videoPoint, std::int32_t width, std::int32_t height);
    plat::Point m_ptDragStart{0, 0};  // fisheye drag start, in video pixels
    std::uintptr_t m_uHighlightTimer = 0;

    // IVS rules and the snapshot canvas
    // Timer 3: one poll of the picture download; timer 4: the canvas onto the video window.
    void OnSnapDownloadPoll();
    void OnSnapRepaint();
    // Stops the running picture download and its poll, if any.
    void StopSnapDownload();

    // Recording and snapshots
    // One tick of the record watch: the disk-full stop, or a split above the part size.
    void OnRecordWatch();
    // One attempt of the pending rename of a first part; gives up after kRecordRenameAttempts.
    void RetryFirstPartRename();
    // A new local file for StartRecord or CapturePicture: its day folder, its name without the
    // extension and its full path.
    struct LocalFile {
        std::string folder;
        std::string baseName;
        std::string path;
    };
    // Checks the page's name, makes the day folder below root and checks its free space. 0 with
    // file filled in, or the caller's failure result (-1, -2, -3) with the last error set.
    std::int32_t PrepareLocalFile(const char* caller, const char* fileName, const std::string& root,
                                  std::uint64_t minFreeSpace, const char* extension, LocalFile& file);
    std::string m_strRenameFrom;  // the first part under its plain name, while its rename waits
    std::string m_strRenameTo;
    std::int32_t m_iRenameAttempts = 0;
};
