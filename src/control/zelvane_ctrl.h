// CZelvaneCtrl: one control instance on a page. It reads the page's object parameters, creates its
// own window inside the window the host gives it, and in it either the main window with the grid
// of panes or, in the timeline form ("activextype" 3), the time bar. It runs the scripting calls
// (dispatch_table.h) and turns the main window's event records into the six page events.
//
// Threads: every operation runs on the user-interface thread; only the engine calls of device
// file transfers of asynchronous calls run on a worker (mainwindow/device_transfers.h).
#pragma once

#include "config/appearance.h"
#include "control/automation_variant.h"
#include "control/dispatch_table.h"
#include "control/event_sink.h"
#include "mainwindow/event_receiver.h"
#include "mainwindow/main_window.h"
#include "platform/types.h"
#include "timeline/play_bar_time_ctrl_base.h"
#include "timeline/record_span.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>

// The private message the time bar posts to the control's window when the left button is released.
inline constexpr std::uint32_t WM_ZELVANE_MOVE_PLAYBACK_TIME = WM_PLAYBAR_MOVE_END;  // 4524
// Posted to the control's window when device file transfers of an asynchronous call ended.
inline constexpr std::uint32_t WM_ZELVANE_TRANSFER_DONE = WM_PLAYBAR_MOVE_END + 1;  // 4525
// InvokeAsync's status for a call whose result comes later through its completion.
inline constexpr std::int32_t kInvokePending = std::int32_t(0x8000000Au);
// The class of the control's own window.
inline constexpr const char* kZelvaneCtrlWindowClass = "ZelvaneCtrlWindow";
// The time bar's child window id.
inline constexpr std::int32_t kTimelineChildId = 291;

// The timeline form keeps one recording list per playback window.
inline constexpr std::int32_t kTimelineWindowCount = 16;

class CZelvaneCtrl : public EventReceiver {
public:
    CZelvaneCtrl();
    ~CZelvaneCtrl() override;
    CZelvaneCtrl(const CZelvaneCtrl&) = delete;
    CZelvaneCtrl& operator=(const CZelvaneCtrl&) = delete;

    // The page's object parameters, kept until the next property exchange. Names ignore case.
    void SetPageParameter(const std::string& name, const std::string& value);
    // Reads the parameters into the appearance object and copies form, window type, play mode and
    // border flag from it.
    void DoPropExchange();

    // Creates the control's window as a child of parent; its creation runs OnCreate. False when
    // the window or what OnCreate makes cannot be created, or when a window exists already.
    bool CreateControlWindow(plat::HWND parent, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height);
    // Moves the window; its size message runs OnSize. False without a window.
    bool MoveControlWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // Destroys the window (OnDestroy runs); false when there is none.
    bool DestroyControlWindow();
    plat::HWND GetHwnd() const { return m_hWnd; }

    // Message handlers of the control's window.
    std::int32_t OnCreate();
    void OnSize(std::uint32_t type, std::int32_t width, std::int32_t height);
    void OnDestroy();
    void OnMovePlaybackTime();

    // The main window's events (EventReceiver), turned into page events.
    void receiveEvent(const EventRecord& record, void* context) override;
    static void WindowMsgCallback(const EventRecord& record, CZelvaneCtrl* control);
    // The time bar's callback: code 201 stores the new time for the next GetMovePlaybackTime.
    static std::int32_t TimeCallback(std::int32_t code, std::int64_t time, void* control);

    // Scripting.
    std::int32_t Invoke(std::int32_t id, InvokeKind kind, std::span<const Variant> args, Variant& result);
    // The same, except that a method whose engine call waits on a device (the log and
    // configuration exports, the configuration import, the upload) may run that call on a worker:
    // then it returns kInvokePending, and completion gets the method's result later, on this
    // thread, from the message loop. Not called when the control is destroyed first.
    std::int32_t InvokeAsync(std::int32_t id, InvokeKind kind, std::span<const Variant> args, Variant& result,
                             std::function<void(const Variant&)> completion);
    void SetEventSink(ZelvaneEventSink* sink) { m_pEventSink = sink; }
    void FireEvent(std::int32_t eventId, std::span<const Variant> args);

    // The recording lists of the timeline form. AddFileList appends the spans of a search result
    // to window wnd's list and shows that list; true when the list holds spans afterwards. A
    // window outside 0..15 is refused with last error 5 and false; a result that cannot be read
    // sets the last error (search_result_reader.h) and the spans read before stay.
    bool AddFileList(const char* searchResult, std::int32_t wnd);
    // Empties window wnd's list (last error 5 outside 0..15); the bar keeps what it shows until
    // the next RepaintTimeline or AddFileList.
    void ClearWndFileList(std::int32_t wnd);
    // Shows the list of the selected window m_iSelWnd; an empty list clears the bar.
    void RepaintTimeline();
    const RecordList& FileList(std::int32_t wnd) const { return m_fileLists.at(std::size_t(wnd)); }

    // The property m_iSelWnd.
    std::int32_t GetSelWnd() const { return m_iSelWnd; }
    void SetSelWnd(std::int32_t value);
    bool IsModified() const { return m_bModified; }

    // The class of the control's window, registered at module start and unregistered at its end.
    static bool RegisterWindowClass();
    static void UnregisterWindowClass();

    CMainWindow& MainWindow() { return m_wndMain; }
    CPlayBarTimeCtrl_Base& Timeline() { return m_wndTimeline; }
    const CAppearance& Appearance() const { return m_appearance; }

    // The members the scripting methods read and write, named as the control names them.
    std::string m_strMoveTime;
    std::array<RecordList, kTimelineWindowCount> m_fileLists;
    std::int32_t m_lActivexType = 1;
    std::int32_t m_lWndType = 0;
    std::int32_t m_lPlayMode = 0;
    std::int32_t m_bNeedBorder = 1;

private:
    static plat::LRESULT WindowProc(plat::HWND hwnd, std::uint32_t message, plat::WPARAM wParam,
                                    plat::LPARAM lParam);
    void FreeFileLists();

    CPlayBarTimeCtrl_Base m_wndTimeline;
    std::int32_t m_iSelWnd = 0;
    CMainWindow m_wndMain;
    CAppearance m_appearance;
    std::map<std::string, std::string> m_pageParameters;  // keys in lower case
    plat::HWND m_hWnd = nullptr;
    bool m_bModified = false;
    bool m_bAddedToEnvironment = false;
    ZelvaneEventSink* m_pEventSink = nullptr;
};

