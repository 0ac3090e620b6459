// One conversation of the host's message protocol (docs/host-protocol.md): requests in, answers
// and events out, one JSON object a line. The session owns the controls it created, each in a page
// window of its own, and runs them on the calling thread, which is the user-interface thread. A call
// that waits on a device is answered later, when the control completes it; the session answers
// other requests meanwhile.
#pragma once

#include "control/zelvane_api.h"
#include "control_module.h"
#include "platform/types.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class HostSession {
public:
    using Json = nlohmann::ordered_json;
    // A transport's own requests: called first with every request; true when the transport
    // handled it, with the answer set (null: the request gets no answer).
    using Extension = std::function<bool(const std::string& op, const Json& request, Json& answer)>;

    // write receives every line the session sends (without the line feed); writeFrame, when
    // given, the binary picture messages of "frame" requests (transports without it refuse them).
    HostSession(ControlModule& module, std::function<void(const std::string&)> write,
                std::function<void(std::string)> writeFrame = {});
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Handles one request line and writes its answer (events it causes are written before it).
    void handleLine(const std::string& line);
    // Writes an error answer for a line that could not be read whole.
    void rejectLine(const std::string& reason);

    // Destroys every control.
    void closeAll();

    void setExtension(Extension extension) { extension_ = std::move(extension); }
    // The window of one of this session's controls (0 when it has none), or null.
    plat::HWND controlWindow(std::int32_t control);
    // Writes a message of the transport's own.
    void sendMessage(const Json& message) { send(message); }

    // Calls of every session whose answer is still to come (a device transfer runs): while there
    // are any, the host's loop must keep running the message loop, which completes them.
    static std::size_t PendingCalls() { return pendingCalls_; }

    // The page window class, registered while a session exists.
    static constexpr const char* kPageClass = "ZelvaneHostPage";

private:
    // A call the control completes later; the control holds its address until then.
    struct PendingCall {
        HostSession* session = nullptr;
        std::int32_t control = 0;
        Json id;
    };
    struct HostedControl {
        std::int32_t id = 0;
        ZelvaneControl* control = nullptr;
        plat::HWND page = nullptr;
        HostSession* session = nullptr;
        std::vector<std::unique_ptr<PendingCall>> pending;  // in call order
    };

    Json handle(const Json& request);
    Json create(const Json& request);
    Json call(const Json& request);
    Json property(const Json& request, bool put);
    Json input(const Json& request);
    Json resize(const Json& request);
    Json destroy(const Json& request);
    Json pump(const Json& request);
    Json snapshot(const Json& request);
    Json engine(const Json& request);
    Json frame(const Json& request);
    Json freeSpace(const Json& request);

    HostedControl* findControl(const Json& request, std::string& error);
    void send(const Json& message);
    void destroyControl(HostedControl& hosted);

    // Writes failures for the control's pending calls (when answer is true) and forgets them.
    void answerPending(HostedControl& hosted, bool answer);
    static void onCompletion(void* user, std::int32_t status, const ZelvaneValue* result);
    static void onEvent(void* user, std::int32_t eventId, const char* eventName, const ZelvaneValue* args,
                        std::int32_t argCount);

    ControlModule& module_;
    std::function<void(const std::string&)> write_;
    std::function<void(std::string)> writeFrame_;
    Extension extension_;
    std::map<std::int32_t, std::unique_ptr<HostedControl>> controls_;
    std::int32_t nextId_ = 1;
    // Whether this session replaced the free-space figures (a test facility); it puts the real
    // reading back when it ends.
    bool freeSpaceReplaced_ = false;
    // Sessions live on the user-interface thread only.
    static std::size_t pendingCalls_;
};
