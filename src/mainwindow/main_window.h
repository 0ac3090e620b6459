// CMainWindow: the one native window a control places over its client area. It owns the 64 video
// panes, arranges the visible ones in one of eight grid layouts (or a fisheye arrangement), keeps
// the selected pane, enlarges a pane on double click, goes full screen as a whole, reports the
// panes' state to the page as small XML documents and turns pane and engine events into event
// records for the control.
//
// Everything runs on the user-interface thread, except the EngineMessageTarget operations, which
// the engine's message routing calls on engine threads (they read atomics and post only).
#pragma once

#include "config/plugin_env.h"
#include "mainwindow/device_transfers.h"
#include "mainwindow/event_receiver.h"
#include "mainwindow/fec_pane_state.h"
#include "mainwindow/overlay_fisheye_boxes.h"
#include "mainwindow/grid_layout.h"
#include "mainwindow/picked_paths.h"
#include "pane/play_window.h"
#include "pane/subwnd_event.h"
#include "platform/types.h"
#include "window/plugin_window.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Whether a layout pass selects a pane afterwards, and whether a fisheye pass hands out roles.
enum class LayoutSelect { Keep, Select };
enum class LayoutRoles { Keep, Assign };

// How EnlargeSolo enlarges a pane.
enum class SoloKind { FullScreen, FillParent };

// Colours of the main window and its panes, from the appearance colour table.
struct MainWindowColors {
    plat::COLORREF background = 0x201C17;    // the main window
    plat::COLORREF paneBackground = 0x343434;
    plat::COLORREF paneBorder = 0x201C17;
    plat::COLORREF paneBorderSelect = 0x00CCFF;
};

class CMainWindow : public CPluginWindow, public EngineMessageTarget {
public:
    CMainWindow();
    ~CMainWindow() override;
    CMainWindow(const CMainWindow&) = delete;
    CMainWindow& operator=(const CMainWindow&) = delete;

    // Creates the window, then the 64 panes as hidden 11 x 12 children with the pane colours,
    // and makes the main background the class brush. 1, or 0 when the main window was not made.
    virtual std::int32_t Create(const char* windowName, std::uint32_t style, std::int32_t x, std::int32_t y,
                                std::int32_t width, std::int32_t height, plat::HWND parent,
                                const MainWindowColors& colors);
    // The same with the appearance table (index 0 main background, 1..3 the panes' colours).
    std::int32_t Create(const char* windowName, std::uint32_t style, std::int32_t x, std::int32_t y,
                        std::int32_t width, std::int32_t height, plat::HWND parent,
                        std::span<const plat::COLORREF> appearanceColors);
    // Destroys the panes and the window, deletes the brush; returns 1.
    std::int32_t Destroy() override;

    void OnCreate() override;
    void OnDestroy() override;
    void OnLButtonDown(std::uint32_t flags, plat::Point point) override;
    void OnPaint() override;
    void OnSize(std::uint32_t sizeType, std::int32_t width, std::int32_t height) override;
    void OnKeyDown(std::uint32_t key, std::uint32_t repeatCount, std::uint32_t flags) override;
    void OnSubWndEvent(plat::WPARAM code, plat::LPARAM value) override;
    void OnKovelEvent(plat::WPARAM code, plat::LPARAM value) override;

    // True for 0..63; otherwise last error 5 and false.
    bool IsValidWnd(std::int32_t index);

    // Grid layout 1..8 (others ignored): page count from the channel count, page 0, lays out and
    // selects pane 0. Streams are not touched.
    void ArrangeWindow(std::int32_t type);
    // Fisheye arrangement 0..11, only while fisheye handling is on (correction type 0 or more).
    void ArrangeFecWindow(std::int32_t arrangement);
    // Moves the panes of the layout to their cells, shows them and hides the rest; then selects
    // pane when asked. A resize pass (Keep) leaves a pane that is enlarged on its own where it is
    // and the other panes hidden.
    void LayoutGrid(LayoutSelect select, std::int32_t pane);
    // The same for the fisheye arrangement; with Assign the panes also get their roles, shown and
    // hidden, else only the cells change.
    void LayoutFec(LayoutSelect select, std::int32_t pane, LayoutRoles roles);
    // Unselects the old pane (when it is a valid index, checked with IsValidWnd: with no pane
    // selected before, the last error becomes 5), selects pane index and reports it when valid,
    // and keeps index as the selection even when it is not valid.
    void SelectWnd(std::int32_t index);

    // Pane enlarging: enter full screen or fill the main window and hide the other panes; restore
    // and show the page's panes (the fisheye views) again.
    void EnlargeSolo(std::int32_t index, SoloKind kind);
    void RestoreSolo(std::int32_t index);
    void RestoreSoloFec(std::int32_t index);
    // Whole-window full screen: flag not 0 enters it (0 when entered, -1 when already in it or
    // without monitor information); flag 0 leaves it and returns 0.
    std::int32_t FullScreenDisplay(std::int32_t flag);

    void SetEventCallback(EventReceiver* receiver, void* context);
    // Forwarded to all 64 panes; 0. SetCanFullScreen refuses values other than 0 and 1 (-1).
    std::int32_t SetPlayMode(std::int32_t mode);
    std::int32_t SetNeedBorder(std::int32_t flag);
    std::int32_t SetCanFullScreen(std::int32_t value);

    // The state documents, sent as event records 0 (RealPlayInfo), 1 (RealPlayAllInfo) and 7
    // (ZeroChanInfo). The single-pane ones do nothing for an invalid index.
    void ReportSelectWnd(std::int32_t index);
    void ReportAllWnd();
    void ReportZeroChan(std::int32_t index);

    // Sends a record to the receiver; dropped when none is registered.
    void SendEvent(const EventRecord& record);
    // The panes' zoom receiver: kind 0 becomes record kind 2 with the text.
    static void ZoomNotify(std::int32_t paneIndex, std::int32_t kind, const char* text, void* user);

    // EngineMessageTarget: which pane plays a handle, the voice talk handle, posting.
    int paneIndexOfPlayHandle(std::int32_t handle) const override;
    std::int32_t voiceTalkHandle() const override;
    bool postToMainWindow(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) override;

    // The pane of an index, or nullptr outside 0..63 (no last error).
    CPlayWindow* GetPlayWindow(std::int32_t index);
    std::int32_t GetSelectWnd() const { return m_iSelectWnd; }
    std::int32_t GetSoloWnd() const { return m_iSoloWnd; }
    std::int32_t GetWndType() const { return m_iWndType; }
    std::int32_t GetPageCount() const { return m_iPageCount; }
    std::int32_t GetCurPage() const { return m_iCurPage; }
    void SetCurPage(std::int32_t page) { m_iCurPage = page; }
    std::int32_t GetTotalChannels() const { return m_iTotalChannels; }
    // The device's channel counts (from its server information); the page count follows at the
    // next ArrangeWindow.
    void SetChannelCounts(std::int32_t totalChannels, std::int32_t analogChannels);
    bool IsCreated() const { return m_bCreated; }
    std::int32_t GetCorrectionType() const { return correctionType; }
    void SetCorrectionType(std::int32_t value) { correctionType = value; }
    std::int32_t GetPlaceType() const { return placeType; }
    void SetPlaceType(std::int32_t value) { placeType = value; }
    std::int32_t GetArrangement() const { return arrangement; }
    std::int32_t GetSourcePane() const { return sourcePane; }
    std::int32_t GetFisheyePane() const { return fisheyePane; }
    std::int32_t GetWidePane() const { return widePane; }
    std::int32_t GetPanoramaPane() const { return panoramaPane; }
    std::int32_t GetUpgradeHandle() const { return m_lUpgradeHandle; }
    void SetUpgradeHandle(std::int32_t handle) { m_lUpgradeHandle = handle; }
    void SetTalkHandle(std::int32_t handle) { m_lTalkHandle.store(handle, std::memory_order_release); }

    // Playback and transfers
    // Pane commands by index; an invalid index gives last error 5 and -1, otherwise the pane's
    // result. ZVA_Play takes the fisheye path while fisheye handling is on.
    std::int32_t ZVA_Play(const char* url, const char* auth, std::int32_t index, const char* startTime,
                          const char* stopTime);
    std::int32_t ZVA_ReversePlay(const char* url, const char* auth, std::int32_t index, const char* startTime,
                                 const char* stopTime);
    // Stops pane index, or, in a fisheye arrangement with correction type 1 or more, its source pane.
    std::int32_t ZVA_Stop(std::int32_t index);
    std::int32_t ZVA_Pause(std::int32_t index);
    std::int32_t ZVA_Resume(std::int32_t index);
    std::int32_t ZVA_Fast(std::int32_t index);
    std::int32_t ZVA_Slow(std::int32_t index);
    std::int32_t ZVA_FrameForward(std::int32_t index);
    std::int32_t ZVA_ChangeRange(std::int32_t index, const char* startTime, const char* stopTime);
    std::int32_t ZVA_GetPlayedTime(std::int32_t index);
    std::int32_t ZVA_GetOSDTime(std::int32_t index);
    std::int32_t ZVA_StartSave(std::int32_t index, const char* fileName);
    std::int32_t ZVA_StopSave(std::int32_t index);
    // The snapshot of JPEGCapturePicture, ZVA_CapturePicture and ZVA_JPEGCapture.
    std::int32_t CapturePicture(std::int32_t index, const char* fileName);
    std::int32_t ZVA_OpenSound(std::int32_t index);
    std::int32_t ZVA_GetVolume(std::int32_t index);
    std::int32_t ZVA_SetVolume(std::int32_t index, std::int32_t volume);
    // Downloads into the day folder of "DownloadPath" ("SnapViewPicPath" for the kind
    // "snapmachine"), under the page's file name (ZVA_StartDownload appends ".mp4"). The download
    // handle; -1 for a refused name (last error 5) or an engine refusal; -3 when the day folder
    // cannot be made (603).
    std::int32_t ZVA_StartDownload(const char* url, const char* auth, const char* fileName, const char* info);
    std::int32_t ZVA_StartDownloadEx(const char* url, const char* auth, const char* fileName, const char* info,
                                     const char* kind);
    // Forgets the handle and stops it in the engine in any case; the engine's result.
    std::int32_t ZVA_StopDownload(std::int32_t handle);
    std::int32_t ZVA_GetDownloadProgress(std::int32_t handle);  // 0 unless the engine says
    std::int32_t ZVA_GetDownloadStatus(std::int32_t handle);    // 1 unless the engine says
    // One firmware upgrade at a time: 0 started, -1 refused or one already held.
    std::int32_t ZVA_StartUpgrade(const char* upgradeURL, const char* statusURL, const char* auth,
                                  const char* fileName);
    // Finds the firmware for model in folder and starts it; 0 when an upgrade handle is held
    // afterwards, else -1.
    std::int32_t ZVA_StartUpgradeEx(const char* upgradeURL, const char* statusURL, const char* auth,
                                    const char* folder, const char* model, std::int32_t reserved);
    std::int32_t ZVA_StopUpgrade();  // 0
    std::int32_t ZVA_UpgradeStatus();
    std::int32_t ZVA_UpgradeProgress();
    // The downloads started and not stopped, in start order.
    const std::vector<std::int32_t>& GetDownloadList() const { return m_lstDownload; }
    // Stops every listed download and the upgrade (the main window's destruction does this).
    void StopAllTransfers();

    // Device files and voice talk
    // Exports the device's log (request in UTF-8) to a local file; an empty name asks the user with
    // a save chooser, whose filter chooses the file type. The engine's result; -1 for an empty
    // request or a name without a folder; -2 less than 16 MiB free (602); 1 when the chooser was
    // cancelled.
    std::int32_t ZVA_ExportDeviceLog(const char* request, const char* fileName, std::int32_t fileType);
    // The same for the device's configuration; -1 with last error 5 for an empty URL.
    std::int32_t ZVA_ExportDeviceConfig(const char* url, const char* auth, const char* fileName,
                                        std::int32_t fileType);
    // Sends a local configuration file to the device; an empty name asks with an open chooser.
    std::int32_t ZVA_ImportDeviceConfig(const char* url, const char* auth, const char* fileName,
                                        std::int32_t reserved);
    // Sends a local file (the third text) to the device: the engine's KV_Upload with the five values.
    std::int32_t ZVA_UploadFile(const char* url, const char* auth, const char* fileName, const char* info,
                                std::int32_t method);
    // The exports, the import and the upload take a file name from the page only when the user
    // picked it (or a folder above it) in one of this window's choosers, or when it lies inside
    // one of the local folders of the settings; any other name gives -1 with last error 5 and
    // nothing is read, written or sent. Picks are remembered by OpenFileBrowser and the export
    // choosers.
    bool IsPickedOrLocalPath(const std::string& name) const;
    // Where those four methods run their engine call: on the caller's thread, or on a worker when
    // the caller offered a completion (device_transfers.h).
    DeviceTransfers& Transfers() { return m_transfers; }
    // One voice talk at a time: 0 started; -1 with last error 5 (missing text), 6 (one runs) or
    // the engine's code.
    std::int32_t ZVA_StartVoiceTalk(const char* url, const char* auth, const char* param1, const char* param2,
                                    std::int32_t param3);
    // 0 stopped; -1 with last error 6 when no talk runs.
    std::int32_t ZVA_StopVoiceTalk();
    // Mode 0: a folder chooser; any other mode: an open chooser for "*.<type>" (every file without
    // a type). The chosen path, or "" when cancelled.
    std::string OpenFileBrowser(std::int32_t mode, const char* type);
    // Opens an existing folder in the file manager: 0, or -1 (empty path, not a folder, failed).
    std::int32_t ZVA_OpenDirectory(const char* path);
    // Keeps the text and flag that ZVA_GetEncryptString enciphers; 0.
    std::int32_t ZVA_SetOriginalString(const char* text, bool flag, const char* reserved);
    // The engine's enciphering of the kept text, "" when it wrote nothing.
    std::string ZVA_GetEncryptString();
    std::int32_t GetTalkHandle() const { return m_lTalkHandle.load(std::memory_order_acquire); }

    // Live view commands
    // The device data of a ServerInfo document (UTF-8, with its XML declaration): address, RTSP
    // port (low 16 bits), channel counts and authorization; recounts the pages, page 0.
    void SetServerInfo(const char* serverInfo);
    // Pane index starts the live stream of channel on the device: the pane's result; -1 for an
    // invalid index (last error 5).
    std::int32_t StartRealPlay(std::int32_t channel, std::int32_t index);
    // Stops the pane that shows channel (page 0): 0; -1 when no pane shows it (last error 5).
    std::int32_t StopRealPlay(std::int32_t channel);
    // Stops every open stream (page 0) and reports all panes.
    void StopRealPlayAll();
    // Stops all, starts channels 1.. in the panes of the layout (failures of single panes show in
    // the report only), page 1, and reports all panes again.
    void StartRealPlayAll();
    // Recording of the pane that shows channel (fileName may be empty for the default name): the
    // pane's result; -1 when no pane shows it (last error 5).
    std::int32_t StartRecord(std::int32_t channel, const char* fileName);
    std::int32_t StopRecord(std::int32_t channel);
    // Every pane with a stream starts recording under a default name, or every recording pane
    // stops; then all panes are reported.
    void StartRecordAll();
    void StopRecordAll();
    // Sound of the pane that shows channel: its result; -1 when none shows it (last error 5).
    std::int32_t OpenSound(std::int32_t channel);
    // Sound off for whichever stream has it: the engine's result.
    std::int32_t CloseSound();
    // Volume 0..100 of the pane that shows channel: its result; 0 when none shows it (last
    // error 5).
    std::int32_t SetVolume(std::int32_t channel, std::int32_t volume);
    // The next or the previous page of channels, wrapping round; with one pane the page is the
    // channel.
    void Nextpage();
    void Frontpage();
    // The digital 3D zoom of pane index: the pane's result, -1 for an invalid index; switching off
    // an invalid index only sets last error 5.
    std::int32_t EnableZoom(std::int32_t index, std::int32_t mode);
    void DisableZoom(std::int32_t index);
    // The detection region editor, always that of pane 0 (main_window_regions.cpp): its document
    // out (UTF-8, "" when there is none) and in, region drawing on or off, clearing.
    std::string GetRegionInfo();
    std::int32_t SetRegionInfo(const char* text);
    std::int32_t SetDrawStatus(std::int32_t flag);
    std::int32_t ClearRegion();
    // The lowest pane index whose channel is channel, or -1 with last error 5.
    std::int32_t FindChannelWnd(std::int32_t channel);
    // Stops every pane whose stream is open, without a report.
    void StopAllPanes();

    // Fisheye views (main_window_fisheye.cpp, main_window_fisheye_input.cpp)
    // The commands return 0 (true) or -1 (false) and set the last error as the pages expect.
    void ZVA_SetPlaceType(std::int32_t value);  // 2 for 1, 3 for 2, 1 for anything else
    // The arrangement, then the box list (or the arrangement's default boxes).
    void ZVA_ArrangeFECWindow(std::int32_t arrangement, const char* boxList);
    // Reads the box point list onto the box pane.
    std::int32_t SetFishBoxListByXml(const char* text);
    // A positive level zooms in, a negative one out (ZVA_FECZoomOut negates its level).
    std::int32_t ZVA_FECZoom(std::int32_t level);
    std::int32_t ZVA_FECPTZ(std::int32_t direction, std::int32_t speed);
    std::string ZVA_FECGetBoxPosList();
    std::string ZVA_FECGetPreset();
    bool ZVA_FECSetPreset(const char* text);
    std::int32_t ZVA_StartFECCruise(const char* text);
    std::int32_t ZVA_StopFECCruise();
    std::int32_t ZVA_StartFECScan(std::int32_t speed);
    std::int32_t ZVA_StopFECScan();
    // The pane that holds the boxes: fisheyePane, else panoramaPane, widePane, sourcePane; -1.
    std::int32_t GetBoxPane() const;
    std::int32_t GetSourceHandle() const { return sourceHandle; }
    // The fisheye boxes of a pane's overlay editor; null without a pane or an editor.
    FisheyeBoxes* BoxesOf(std::int32_t index);
    // Replaces the box store of a pane (tests, and panes whose editor holds its boxes elsewhere).
    void SetFisheyeBoxes(std::int32_t index, FisheyeBoxes* boxes);
    const FecPaneState& FecStateOf(std::int32_t index) const { return m_fecPanes[index]; }
    // The fisheye input of pane index (play mode 7).
    void FecButtonDown(std::int32_t index, plat::Point point, std::int32_t width, std::int32_t height);
    void FecDrag(std::int32_t index, plat::Point point, std::int32_t width, std::int32_t height);
    void FecButtonUp(std::int32_t index, plat::Point point, std::int32_t width, std::int32_t height);
    void FecWheel(std::int32_t index, std::int32_t delta);
    void FecTimer(std::int32_t index, std::uintptr_t timerId);
    const std::string& GetDeviceIP() const { return m_strDeviceIP; }
    const std::string& GetAuthorization() const { return m_strAuthorization; }
    std::uint16_t GetRtspPort() const { return m_wRtspPort; }
    std::int32_t GetAnalogChannels() const { return m_iAnalogChannels; }

private:
    // Live view commands
    // Nextpage (+1) and Frontpage (-1).
    void TurnPage(std::int32_t step);

    // Double click, zero-channel restore, solo show and end, and Esc, as the pane events ask.
    void OnPaneDoubleClick(std::int32_t index);
    void OnZeroChanRestore(std::int32_t index);
    void OnSoloShow(std::int32_t index);
    void OnSoloEnd(std::int32_t index);
    void OnEscape();
    // RestoreSoloFec in a fisheye arrangement, RestoreSolo otherwise.
    void RestoreSoloByLayout(std::int32_t index);
    // Whether pane index (0..63) is in full screen or fills the main window.
    bool IsPaneEnlarged(std::int32_t index);
    // The cell of a pane in the current layout and client size.
    PaneCell CellOf(std::int32_t index);
    bool InFisheyeLayout() const { return correctionType != -1; }
    // Fisheye internals
    std::int32_t FecPlay(const char* url, const char* auth, const char* startTime, const char* stopTime);
    std::int32_t FecStop();
    void OnFecEvent(std::int32_t code, std::int32_t value);
    void PostFec(std::int32_t code, std::int32_t value);
    // The events of a press or drag on a pane that shows fisheye boxes, by whether it is selected.
    void PostFecBoxEvents(std::int32_t index, bool selected);
    void RestartHighlight();
    // The selected pane when it is a PTZ view with a handle and a box 1..9, else -1.
    std::int32_t SelectedPtzView() const;
    // The box pane's size for the box operations.
    plat::Size BoxPaneSize();
    // Sends a parameter record to pane index's view (its port and handle); 0 or -1.
    std::int32_t SendFecParam(std::int32_t index, KV_FECParam& record);
    std::int32_t FecWheelZoom(std::int32_t index, float delta);
    // After a command moved a view: highlight restart (when enabled), its box alone, boxes shown.
    void ShowCommandBox(std::int32_t index);
    void StopFecCruiseTimer();
    void StopFecScanTimer();
    void FecCruiseStep(std::int32_t boxPane);
    void FecScanStep(std::int32_t boxPane);
    void SetBoxesVisible(bool visible);
    // True for 0..63, without touching the last error.
    static bool IsPaneIndex(std::int32_t index) { return index >= 0 && index < kPaneCount; }

    std::int32_t sourcePane = -1;
    std::int32_t fisheyePane = -1;
    std::int32_t widePane = -1;
    std::int32_t panoramaPane = -1;
    std::int32_t correctionType = -1;
    std::int32_t placeType = 1;
    std::int32_t arrangement = 0;
    std::int32_t sourceHandle = -1;
    std::array<FecPaneState, kPaneCount> m_fecPanes;
    std::array<CFecPaneInput, kPaneCount> m_fecInputs;
    std::array<COverlayFisheyeBoxes, kPaneCount> m_fecOverlayBoxes;
    std::array<FisheyeBoxes*, kPaneCount> m_fecBoxes{};  // each pane's overlay editor unless replaced
    bool m_bEncryptFlag = false;
    std::string m_strSourceText;
    CPickedPaths m_pickedPaths;
    bool m_bCreated = false;
    std::array<CPlayWindow, kPaneCount> m_Panes;
    std::int32_t m_iWndType = 1;
    std::int32_t m_iSelectWnd = -1;
    EventReceiver* m_pfnEvent = nullptr;
    void* m_pEventUser = nullptr;
    std::int32_t m_lUpgradeHandle = -1;
    std::atomic<std::int32_t> m_lTalkHandle{-1};  // read by the engine's message routing
    std::int32_t m_iSoloWnd = -1;
    std::string m_strDeviceIP;
    std::string m_strAuthorization;
    std::uint16_t m_wRtspPort = 554;
    std::int32_t m_iTotalChannels = 0;
    std::int32_t m_iPageCount = 0;
    std::int32_t m_iCurPage = 0;
    std::int32_t m_iAnalogChannels = 0;
    // The window that postToMainWindow posts to: engine threads read it while the window may go.
    std::atomic<plat::HWND> m_hPostTarget{nullptr};

    // Playback and transfers
    std::vector<std::int32_t> m_lstDownload;
    DeviceTransfers m_transfers;
};
