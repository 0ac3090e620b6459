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
#include "mainwindow/event_receiver.h"
#include "mainwindow/grid_layout.h"
#include "pane/play_window.h"
#include "pane/subwnd_event.h"
#include "platform/types.h"
#include "window/plugin_window.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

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

private:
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
    // True for 0..63, without touching the last error.
    static bool IsPaneIndex(std::int32_t index) { return index >= 0 && index < kPaneCount; }

    std::int32_t sourcePane = -1;
    std::int32_t fisheyePane = -1;
    std::int32_t widePane = -1;
    std::int32_t panoramaPane = -1;
    std::int32_t correctionType = -1;
    std::int32_t placeType = 1;
    std::int32_t arrangement = 0;
    bool m_bEncryptFlag = false;
    std::string m_strSourceText;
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
};
