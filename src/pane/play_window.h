// CPlayWindow: one video pane of the main window's grid. A plugin window with one child "STATIC"
// video window into which the media engine renders; it keeps the state of the stream it shows, its
// appearance (background, a one-pixel border, a highlighted border when selected) and places the
// video window inside itself by play mode, size mode and the picture's aspect.
//
// Everything runs on the user-interface thread, except that the engine's message routing reads the
// play handle on engine threads (it is atomic for that reason).
#pragma once

#include "platform/types.h"
#include "window/plugin_window.h"

#include <atomic>
#include <cstdint>
#include <string>

class CMainWindow;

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

// Timer of the snapshot picture repaint in play mode 6.
constexpr std::uintptr_t kSnapRepaintTimerId = 4;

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
    };
    FisheyeView& Fisheye() { return m_fisheye; }
    const FisheyeView& Fisheye() const { return m_fisheye; }
    // Drops every fisheye attribute (a pane outside the arrangement).
    void ClearFisheyeView();

    // The IVS rule that the last click in play mode 6 hit: its id and line type. False while the
    // pane has no rule editor attached or no rule is selected.
    bool GetSelectedRule(std::int32_t* id, std::int32_t* lineType) const;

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
    std::int32_t m_iPlayMode = 0;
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
    bool m_bMouseDown = false;
    bool m_bRegionDrawing = false;
    bool m_bZoomEnabled = false;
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
    FisheyeView m_fisheye;
    bool m_bCreated = false;
};
