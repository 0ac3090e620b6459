/*
 * Implements the control behind the C interface: a window that hosts either a timeline or the main
 * video window, chosen from the page parameters. Parameters are collected first, DoPropExchange
 * turns them into settings, and CreateControlWindow then makes the window, whose messages
 * WindowProc passes on to the handler methods. Events from the child windows travel back through
 * static callbacks to FireEvent and the event sink. Device transfers announce their end with a
 * window message, so their completions run on the thread of the message loop.
 */
#include "control/zelvane_ctrl.h"

#include "config/plugin_env.h"
#include "window/plugin_trace.h"
#include "platform/messages.h"
#include "platform/window_class.h"
#include "platform/window_tree.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace {

// Only the starting size of the timeline; OnSize later fits it to the control's window.
constexpr std::int32_t kTimelineCreateWidth = 700;
constexpr std::int32_t kTimelineCreateHeight = 53;

// Applied both when a parameter is stored and when it is looked up, so "PlayMode" and "playmode"
// meet at the same key. The lambda takes unsigned char because tolower is undefined for negative
// values, which bytes of UTF-8 text can be as plain char.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A time (seconds since 1970) as local time "%Y-%m-%d %H:%M:%S".
std::string formatLocalTime(std::time_t time) {
    std::tm local{};
    // A time that cannot be converted gives an empty text.
    if (!localtime_r(&time, &local)) return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Today's local midnight.
std::string todaysMidnight() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return {};
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Lets mktime work out whether daylight saving applies at midnight instead of keeping the flag
    // of the current moment. On a day when clocks go forward at 02:00, the noon flag applied to
    // 00:00 would give 23:00 of the day before.
    local.tm_isdst = -1;
    return formatLocalTime(std::mktime(&local));
}

}  // namespace

CZelvaneCtrl::CZelvaneCtrl() = default;

CZelvaneCtrl::~CZelvaneCtrl() {
    DestroyControlWindow();
    FreeFileLists();
}

void CZelvaneCtrl::SetPageParameter(const std::string& name, const std::string& value) {
    m_pageParameters[lowerCase(name)] = value;
}

// Hands the appearance object a lookup into the stored parameters; a name the page never gave
// yields nullopt, which differs from a parameter given as empty text. The results are copied into
// the members OnCreate reads, so this has to run before the window is created.
void CZelvaneCtrl::DoPropExchange() {
    m_appearance.ReadProperties([this](const char* name) -> std::optional<std::string> {
        const auto found = m_pageParameters.find(lowerCase(name));
        if (found == m_pageParameters.end()) return std::nullopt;
        return found->second;
    });
    m_lActivexType = std::int32_t(m_appearance.GetActivexType());
    m_lWndType = std::int32_t(m_appearance.GetWndType());
    m_lPlayMode = m_appearance.GetPlayMode();
    m_bNeedBorder = m_appearance.GetNeedBorder() ? 1 : 0;
}

bool CZelvaneCtrl::CreateControlWindow(plat::HWND parent, std::int32_t x, std::int32_t y, std::int32_t width,
                                       std::int32_t height) {
    if (m_hWnd) return false;
    // Without a parent the window becomes a top-level one.
    const std::uint32_t style = parent ? (plat::WS_CHILD | plat::WS_VISIBLE) : plat::WS_VISIBLE;
    // The window procedure attaches this object on WM_NCCREATE, so WM_CREATE reaches OnCreate.
    const plat::HWND window =
        plat::createWindow(kZelvaneCtrlWindowClass, "", style, x, y, width, height, parent, 0, this);
    if (!window) {
        // WM_CREATE has already stored the handle by the time OnCreate can fail, so it is cleared
        // here to let a later attempt start afresh.
        m_hWnd = nullptr;
        return false;
    }
    m_hWnd = window;
    return true;
}

bool CZelvaneCtrl::MoveControlWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    if (!m_hWnd) return false;
    return plat::moveWindow(m_hWnd, x, y, width, height, true);
}

bool CZelvaneCtrl::DestroyControlWindow() {
    if (!m_hWnd) return false;
    // The WM_NCDESTROY handler clears m_hWnd during the destruction, so the handle is kept in a
    // local first.
    const plat::HWND window = m_hWnd;
    plat::destroyWindow(window);
    m_hWnd = nullptr;
    return true;
}

// Builds the child window for the chosen type while createWindow is still running. Returning -1
// reports that the child could not be created, and the control's creation fails with it.
std::int32_t CZelvaneCtrl::OnCreate() {
    if (m_lActivexType == std::int32_t(kActivexTypeTimeline)) {
        FreeFileLists();
        m_wndTimeline.SetColors(m_appearance.GetColors());
        const plat::Rect rect{0, 0, kTimelineCreateWidth, kTimelineCreateHeight};
        // Passes this as the context that TimeCallback receives, so the timeline can report moves
        // to this control.
        if (!m_wndTimeline.Create(rect, m_hWnd, kTimelineChildId, &CZelvaneCtrl::TimeCallback, this)) return -1;
        m_wndTimeline.AddRow(0, "");
        m_wndTimeline.SetSpantype(7);
        m_wndTimeline.SetCursors(kPlayBarCursorPoint, kPlayBarCursorGrab);
        const AppearanceColors& colors = m_appearance.GetColors();
        m_wndTimeline.SetKindColor(RECORD_KIND_SCHEDULE, colors[COLOR_BAR_SCHEDULE_RECORD]);
        m_wndTimeline.SetKindColor(RECORD_KIND_EVENT, colors[COLOR_BAR_ALARM_RECORD]);
        m_wndTimeline.SetKindColor(RECORD_KIND_COMMAND, colors[COLOR_BAR_COMMAND_RECORD]);
        m_wndTimeline.SetKindColor(RECORD_KIND_MANUAL, colors[COLOR_BAR_MANUAL_RECORD]);
        // Gives GetMovePlaybackTime a valid time to report before the user has moved the timeline
        // for the first time.
        m_strMoveTime = todaysMidnight();
        return 0;
    }
    plat::Rect client;
    plat::getClientRect(m_hWnd, &client);
    const std::span<const plat::COLORREF> colors(m_appearance.GetColors());
    // Created without WS_VISIBLE and shown only after callback, play mode and border are set, so
    // it does not appear half configured.
    if (!m_wndMain.Create(nullptr, plat::WS_CHILD, 0, 0, client.width(), client.height(), m_hWnd, colors)) {
        return -1;
    }
    m_wndMain.SetEventCallback(this, this);
    m_wndMain.SetPlayMode(m_lPlayMode);
    m_wndMain.SetNeedBorder(m_bNeedBorder);
    m_wndMain.ShowWindow();
    m_wndMain.ArrangeWindow(m_lWndType);  // ignored unless 1..8
    // Remembered so that OnDestroy removes the window from the shared environment only if it was
    // really added.
    m_bAddedToEnvironment = GetPluginEnv().AddControl(&m_wndMain);
    return 0;
}

void CZelvaneCtrl::OnSize(std::uint32_t, std::int32_t width, std::int32_t height) {
    if (m_lActivexType == std::int32_t(kActivexTypeTimeline)) {
        // A size message can arrive before the child exists, so both branches check for its window
        // first.
        if (m_wndTimeline.GetHwnd()) {
            plat::setWindowPos(m_wndTimeline.GetHwnd(), plat::InsertAfter::None, 0, 0, width, height,
                               plat::SWP_NOMOVE | plat::SWP_NOZORDER);
        }
        return;
    }
    if (m_wndMain.GetHwnd()) m_wndMain.MoveWindow(0, 0, width, height, 1);
}

void CZelvaneCtrl::OnDestroy() {
    PluginTrace("CZelvaneCtrl::OnDestroy\n");
    // Transfers still running end on their workers; their results go nowhere.
    m_wndMain.Transfers().Abandon();
    if (m_lActivexType == std::int32_t(kActivexTypeTimeline)) {
        FreeFileLists();
        m_wndTimeline.Destroy();
        return;
    }
    m_wndMain.Destroy();
    if (m_bAddedToEnvironment) GetPluginEnv().RemoveControl(&m_wndMain);
    // Reset so that the same control can create a window again and register anew.
    m_bAddedToEnvironment = false;
}

void CZelvaneCtrl::OnMovePlaybackTime() {
    const Variant args[] = {Variant(m_strMoveTime)};
    FireEvent(EVENT_GetMovePlaybackTime, args);
}

// The context is the control's own pointer, given to SetEventCallback in OnCreate.
void CZelvaneCtrl::receiveEvent(const EventRecord& record, void* context) {
    WindowMsgCallback(record, static_cast<CZelvaneCtrl*>(context));
}

void CZelvaneCtrl::WindowMsgCallback(const EventRecord& record, CZelvaneCtrl* control) {
    if (!control) return;
    // A null text is turned into an empty one, since building a std::string from null is
    // undefined.
    const std::string text = record.text ? record.text : "";
    switch (record.kind) {
        case EventKind::SelectInfo: {
            const Variant args[] = {Variant(text)};
            control->FireEvent(EVENT_GetSelectWndInfo, args);
            break;
        }
        case EventKind::AllPaneInfo: {
            const Variant args[] = {Variant(text)};
            control->FireEvent(EVENT_GetAllWndInfo, args);
            break;
        }
        case EventKind::ZoomInfo: {
            const Variant args[] = {Variant(text)};
            control->FireEvent(EVENT_ZoomInfoCallback, args);
            break;
        }
        // These four kinds share one script event with three values and no text.
        case EventKind::RecordDiskFull:
        case EventKind::EngineMessage:
        case EventKind::SnapDownload:
        case EventKind::IvsRuleHit: {
            const Variant args[] = {Variant(record.value1), Variant(record.value2), Variant(record.value3)};
            control->FireEvent(EVENT_PluginEventHandler, args);
            break;
        }
        case EventKind::ZeroChanInfo: {
            const Variant args[] = {Variant(text)};
            control->FireEvent(EVENT_SetZeroChanEnlarge, args);
            break;
        }
        default: break;  // any other kind fires nothing
    }
}

std::int32_t CZelvaneCtrl::TimeCallback(std::int32_t code, std::int64_t time, void* control) {
    // Only stores the new time as text; no event is fired here. The event follows when
    // WM_ZELVANE_MOVE_PLAYBACK_TIME reaches OnMovePlaybackTime.
    if (code == kPlayBarTimeMoved && control) {
        static_cast<CZelvaneCtrl*>(control)->m_strMoveTime = formatLocalTime(std::time_t(time));
    }
    return 1;
}

std::int32_t CZelvaneCtrl::Invoke(std::int32_t id, InvokeKind kind, std::span<const Variant> args, Variant& result) {
    return InvokeMember(*this, id, kind, args, result);
}

std::int32_t CZelvaneCtrl::InvokeAsync(std::int32_t id, InvokeKind kind, std::span<const Variant> args,
                                       Variant& result, std::function<void(const Variant&)> completion) {
    // The four transfer methods give I4 results, which the engine's result already is.
    DeviceTransfers& transfers = m_wndMain.Transfers();
    // The completion is offered before the call, because only the called method knows whether it
    // will start a transfer on a worker.
    transfers.OfferCompletion([completion = std::move(completion)](std::int32_t value) { completion(Variant(value)); });
    const std::int32_t status = InvokeMember(*this, id, kind, args, result);
    // True means a transfer took the completion and will call it later, so the result is emptied
    // and the call reported as pending. Otherwise the offer is withdrawn, completion is never
    // called, and the caller uses status and result directly.
    if (transfers.WithdrawOffer()) {
        result = Variant();
        return kInvokePending;
    }
    return status;
}

void CZelvaneCtrl::FireEvent(std::int32_t eventId, std::span<const Variant> args) {
    if (m_pEventSink) m_pEventSink->onEvent(eventId, args);
}

void CZelvaneCtrl::SetSelWnd(std::int32_t value) {
    m_bModified = true;
    // Keeps the selection within 0 to 15: 20 becomes 15 and -3 becomes 0.
    m_iSelWnd = std::clamp(value, 0, 15);
}

void CZelvaneCtrl::FreeFileLists() {
    // Swapping with a fresh list leaves each one empty and lets the temporary take the old
    // contents with it when it is destroyed.
    for (RecordList& list : m_fileLists) RecordList().swap(list);
}

plat::LRESULT CZelvaneCtrl::WindowProc(plat::HWND hwnd, std::uint32_t message, plat::WPARAM wParam,
                                       plat::LPARAM lParam) {
    if (message == plat::WM_NCCREATE) {
        const auto* create = reinterpret_cast<const plat::CreateStruct*>(lParam);
        // Ties the window to the object passed as the last argument of createWindow; every later
        // message finds its control through this value.
        plat::setUserData(hwnd, reinterpret_cast<std::intptr_t>(create->createParams));
    }
    auto* control = reinterpret_cast<CZelvaneCtrl*>(plat::getUserData(hwnd));
    // Covers messages that come before the pointer is stored or after WM_NCDESTROY has cleared it.
    if (!control) return plat::defWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
        case plat::WM_CREATE:
            // createWindow has not returned yet, so the handle is stored here: OnCreate needs it
            // as the parent of the child windows.
            control->m_hWnd = hwnd;
            control->m_wndMain.Transfers().SetNotifyWindow(hwnd, WM_ZELVANE_TRANSFER_DONE);
            return control->OnCreate();
        case plat::WM_SIZE:
            // The size is packed into one number, width in the low word and height in the high
            // word: 700 by 53 arrives as 53 * 65536 + 700 = 3474108.
            control->OnSize(std::uint32_t(wParam), plat::loWord(std::uintptr_t(lParam)),
                            plat::hiWord(std::uintptr_t(lParam)));
            return 0;
        case plat::WM_DESTROY:
            control->OnDestroy();
            return 0;
        case plat::WM_NCDESTROY:
            // Cuts the link, so that no late message reaches a control that may be deleted next.
            plat::setUserData(hwnd, 0);
            if (control->m_hWnd == hwnd) control->m_hWnd = nullptr;
            return 0;
        case WM_ZELVANE_MOVE_PLAYBACK_TIME:
            control->OnMovePlaybackTime();
            return 0;
        case WM_ZELVANE_TRANSFER_DONE:
            // Runs the completions of finished transfers here, on the window's thread, and not on
            // the worker.
            control->m_wndMain.Transfers().DeliverFinished();
            return 0;
        default:
            return plat::defWindowProc(hwnd, message, wParam, lParam);
    }
}

// Must have run before CreateControlWindow, which creates its window by this class name.
bool CZelvaneCtrl::RegisterWindowClass() {
    plat::WindowClass windowClass;
    windowClass.name = kZelvaneCtrlWindowClass;
    windowClass.windowProc = &CZelvaneCtrl::WindowProc;
    return plat::registerClass(windowClass);
}

void CZelvaneCtrl::UnregisterWindowClass() { plat::unregisterClass(kZelvaneCtrlWindowClass); }
