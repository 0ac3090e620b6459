// The event record that the main window hands to its control, and the receiver interface the
// control implements. Every record is delivered on the user-interface thread; the control turns it
// into one of its page events.
#pragma once

#include <cstdint>

// Record kinds and the page event each becomes.
enum class EventKind : std::int32_t {
    SelectInfo = 0,        // GetSelectWndInfo(text: RealPlayInfo document)
    AllPaneInfo = 1,       // GetAllWndInfo(text: RealPlayAllInfo document)
    ZoomInfo = 2,          // ZoomInfoCallback(text: 3D zoom document)
    RecordDiskFull = 3,    // PluginEventHandler(21, pane index, 0)
    EngineMessage = 4,     // PluginEventHandler(engine message kind, pane index or -1, 0)
    SnapDownload = 5,      // PluginEventHandler(66, 0 or -1, 0)
    IvsRuleHit = 6,        // PluginEventHandler(67, rule value 1, rule value 2)
    ZeroChanInfo = 7,      // SetZeroChanEnlarge(text: ZeroChanInfo document)
};

// Event types of PluginEventHandler that the main window raises itself (engine message kinds pass
// through unchanged).
constexpr std::int32_t kPluginEventRecordDiskFull = 21;
constexpr std::int32_t kPluginEventSnapDownload = 66;
constexpr std::int32_t kPluginEventIvsRuleHit = 67;

// One event. For the text kinds (0, 1, 2, 7) text points at a NUL-terminated UTF-8 document that
// is valid only during the receiver's call, and the values are 0. For the other kinds text is null,
// value1 is the event type and value2, value3 its two parameters.
struct EventRecord {
    EventKind kind = EventKind::SelectInfo;
    const char* text = nullptr;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::int32_t value3 = 0;
};

// What the control implements to hear the main window. Called synchronously on the user-interface
// thread with the context given to CMainWindow::SetEventCallback; when it returns the record and
// its text may be gone.
class EventReceiver {
public:
    virtual ~EventReceiver() = default;
    virtual void receiveEvent(const EventRecord& record, void* context) = 0;
};
