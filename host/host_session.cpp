/*
 * Runs the host's side of a conversation in JSON lines: each line is parsed, passed to the handler
 * its "op" names, and answered with an object that echoes the request's id. The handlers drive
 * hosted controls through their function tables, each control living in a page window of its own
 * and filed by number in controls_. A method call may stay open; its record then waits with the
 * control until onCompletion writes the answer or the control is destroyed. Events from controls
 * go out through the same send() as the answers, between them and without an id.
 */
#include "host_session.h"

#include "request_line.h"

#include "platform/clock.h"
#include "platform/compose.h"
#include "platform/files.h"
#include "platform/gdi_objects.h"
#include "platform/image_png.h"
#include "platform/input.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/window_class.h"
#include "platform/window_tree.h"

#include <limits>
#include <vector>

namespace {

// The size of a new control when the request leaves out "width" or "height"; a field that is
// present but bad is refused instead.
constexpr std::int32_t kDefaultWidth = 800;
constexpr std::int32_t kDefaultHeight = 600;
// Larger pictures than this are refused: a window's surface must fit in memory.
constexpr std::int64_t kMaxSide = 16384;
// The longest single pump: a day of (virtual) time.
constexpr std::int64_t kMaxPumpMs = 24LL * 3600 * 1000;

using Json = nlohmann::ordered_json;

// Answers echo the request's "id", which may nest as deep as a request may: it is copied without
// recursion (a braced list would copy it with the library's recursive copy).
Json success(const Json& id) {
    Json answer = Json::object();
    answer["id"] = CopyJson(id);
    answer["ok"] = true;
    return answer;
}

// Starts from a success answer and overwrites "ok" in place, so the ordered object keeps "id",
// "ok", "error" in that order.
Json failure(const Json& id, const std::string& error) {
    Json answer = success(id);
    answer["ok"] = false;
    answer["error"] = error;
    return answer;
}

// Turns a status from the control into the text of "error". Codes without a case of their own
// share the last text, so a new status needs a line here to be told apart.
std::string dispatchError(std::int32_t status) {
    switch (status) {
        case ZELVANE_DISP_E_MEMBERNOTFOUND: return "member not found for this kind of call";
        case ZELVANE_DISP_E_TYPEMISMATCH: return "type mismatch: an argument cannot become its parameter's type";
        case ZELVANE_DISP_E_UNKNOWNNAME: return "unknown name";
        case ZELVANE_DISP_E_OVERFLOW: return "overflow: a number does not fit a 32-bit integer";
        case ZELVANE_DISP_E_BADPARAMCOUNT: return "bad parameter count: too many arguments";
        case ZELVANE_DISP_E_EXCEPTION: return "the member failed";
        case ZELVANE_E_INVALIDARG: return "invalid argument";
        default: return "call failed";
    }
}

// A JSON value as an automation value; false for arrays and objects. The text is kept in storage.
bool toValue(const Json& json, ZelvaneValue& value, std::string& storage) {
    value = ZelvaneValue{};
    if (json.is_null()) {
        value.type = ZELVANE_VALUE_EMPTY;
    } else if (json.is_boolean()) {
        value.type = ZELVANE_VALUE_BOOL;
        value.i4 = json.get<bool>() ? 1 : 0;
    } else if (json.is_number_integer()) {
        // Integers that do not fit 32 bits travel as doubles: the control answers with an overflow.
        const bool isUnsigned = json.is_number_unsigned();
        // An unsigned number above the signed 64-bit range is capped at its maximum first; a plain
        // conversion could turn it negative and let it pass for a small integer.
        const std::int64_t number = isUnsigned ? std::int64_t(std::min<std::uint64_t>(json.get<std::uint64_t>(),
                                                                                     std::uint64_t(INT64_MAX)))
                                               : json.get<std::int64_t>();
        // 2147483647 still travels as a 32-bit integer; 2147483648 becomes a double.
        if (number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max()) {
            value.type = ZELVANE_VALUE_I4;
            value.i4 = std::int32_t(number);
        } else {
            value.type = ZELVANE_VALUE_DOUBLE;
            value.real = double(number);
        }
    } else if (json.is_number_float()) {
        value.type = ZELVANE_VALUE_DOUBLE;
        value.real = json.get<double>();
    } else if (json.is_string()) {
        // The value points into storage and owns nothing, so storage must stay alive and unmoved
        // until the control has taken the value.
        storage = json.get<std::string>();
        value.type = ZELVANE_VALUE_STRING;
        value.text = storage.c_str();
        value.length = storage.size();
    } else {
        return false;
    }
    return true;
}

// Texts are copied by pointer and length, so the JSON stays valid after the control's value is
// cleared. A null text becomes an empty string, and a type without a case becomes JSON null.
Json fromValue(const ZelvaneValue& value) {
    switch (value.type) {
        case ZELVANE_VALUE_I4: return value.i4;
        case ZELVANE_VALUE_BOOL: return value.i4 != 0;
        case ZELVANE_VALUE_DOUBLE: return value.real;
        case ZELVANE_VALUE_STRING: return value.text ? std::string(value.text, value.length) : std::string();
        default: return nullptr;
    }
}

// A parameter value as the page writes it in its object element: text.
std::string parameterText(const Json& json) {
    // Strings are taken as they are, since printing them as JSON would add quotes. Numbers, arrays
    // and objects fall through to their JSON text: 12 gives "12".
    if (json.is_string()) return json.get<std::string>();
    if (json.is_boolean()) return json.get<bool>() ? "1" : "0";
    if (json.is_null()) return "";
    return PrintJson(json);
}

// An integer field of a request; false when it is missing or not an integer in range.
bool intField(const Json& request, const char* name, std::int64_t low, std::int64_t high, std::int64_t& out) {
    // The value is written to out only after all checks pass, so a caller's default survives a
    // failure.
    const auto found = request.find(name);
    if (found == request.end() || !found->is_number_integer()) return false;
    // Checked before the signed read below, where such a number would wrap and might land inside
    // the allowed range.
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return false;
    const std::int64_t value = found->get<std::int64_t>();
    if (value < low || value > high) return false;
    out = value;
    return true;
}

// Names match in any letter case, so "Escape" and "ESCAPE" are the same key. Other keys have to be
// sent as numbers; see input().
bool keyFromName(const std::string& name, std::uint32_t& key) {
    static const std::map<std::string, std::uint32_t> names = {
        {"escape", plat::VK_ESCAPE}, {"enter", plat::VK_RETURN}, {"return", plat::VK_RETURN},
        {"delete", plat::VK_DELETE}, {"backspace", plat::VK_BACK}};
    std::string lower;
    for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
    const auto found = names.find(lower);
    if (found == names.end()) return false;
    key = found->second;
    return true;
}

// The page has no behaviour of its own; it is there to be the parent of the control's window.
plat::LRESULT pageProc(plat::HWND window, std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) {
    return plat::defWindowProc(window, message, wParam, lParam);
}

}  // namespace

HostSession::HostSession(ControlModule& module, std::function<void(const std::string&)> write,
                         std::function<void(std::string)> writeFrame)
    : module_(module), write_(std::move(write)), writeFrame_(std::move(writeFrame)) {
    // The class is registered under one fixed name and removed in the destructor, so it has to
    // exist before create() makes the first page.
    plat::WindowClass page;
    page.name = kPageClass;
    page.windowProc = &pageProc;
    page.background = plat::createSolidBrush(plat::rgb(0xFF, 0xFF, 0xFF));
    plat::registerClass(page);
    // The class holds its own reference on the brush.
    plat::deleteObject(page.background);
}

// One count for all sessions. It goes up where call() stores a pending record and down wherever
// such a record is removed, so the two must change together.
std::size_t HostSession::pendingCalls_ = 0;

// The windows go first, because their class is unregistered last. The free-space figure is set for
// the whole process, so it is put back here if this session replaced it.
HostSession::~HostSession() {
    closeAll();
    if (freeSpaceReplaced_) plat::resetFreeSpaceProvider();
    plat::unregisterClass(kPageClass);
}

void HostSession::closeAll() {
    // The session is ending (its transport may be going): calls still pending get no answer.
    for (auto& [id, hosted] : controls_) {
        answerPending(*hosted, false);
        destroyControl(*hosted);
    }
    controls_.clear();
}

void HostSession::send(const Json& message) {
    // Texts from the control that are not valid UTF-8 are mended rather than ending the host.
    write_(PrintJson(message));
}

// For a line refused before it was parsed: there is no id to echo, so the answer carries null.
void HostSession::rejectLine(const std::string& reason) { send(failure(nullptr, reason)); }

// One line in, at most one answer out. Text that does not parse, or is not an object, is answered
// with a null id; from there on the request's own id is used.
void HostSession::handleLine(const std::string& line) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) return;  // blank lines are no requests
    Json request;
    std::string error;
    if (!ParseRequestLine(line, request, error)) {
        send(failure(nullptr, error));
        return;
    }
    if (!request.is_object()) {
        send(failure(nullptr, "a request is a JSON object"));
        return;
    }
    Json answer;
    // Handlers read JSON fields with calls that throw on a wrong type. Catching here turns that
    // into a failed answer for this one request.
    try {
        answer = handle(request);
    } catch (const std::exception& error) {
        // A field of the wrong JSON type, for instance: the request fails, the host goes on.
        answer = failure(RequestId(request), std::string("bad request: ") + error.what());
    }
    // A null answer means that nothing is to be written now, as when call() has left a call
    // pending.
    if (!answer.is_null()) send(answer);
}

HostSession::Json HostSession::handle(const Json& request) {
    const Json id = RequestId(request);
    const auto op = request.find("op");
    if (op == request.end() || !op->is_string()) return failure(id, "missing \"op\"");
    const std::string name = op->get<std::string>();
    Json answer;
    // The extension is asked before the built-in names, so it can add operations and also take
    // over an existing one. When it returns true its answer is used as it stands, null included.
    if (extension_ && extension_(name, request, answer)) return answer;
    if (name == "create") return create(request);
    if (name == "call") return call(request);
    if (name == "get") return property(request, false);
    if (name == "put") return property(request, true);
    if (name == "input") return input(request);
    if (name == "resize") return resize(request);
    if (name == "destroy") return destroy(request);
    if (name == "pump") return pump(request);
    if (name == "snapshot") return snapshot(request);
    if (name == "engine") return engine(request);
    if (name == "frame") return frame(request);
    if (name == "freespace") return freeSpace(request);
    return failure(id, "unknown op \"" + name + "\"");
}

// Gives null both for an unknown number and for a control already released, so callers need one
// check.
plat::HWND HostSession::controlWindow(std::int32_t control) {
    const auto found = controls_.find(control);
    if (found == controls_.end() || !found->second->control) return nullptr;
    return static_cast<plat::HWND>(found->second->control->vtbl->GetWindow(found->second->control));
}

// Finds the control a request names, or returns null with error set. The result belongs to
// controls_ and is good until its entry is erased.
HostSession::HostedControl* HostSession::findControl(const Json& request, std::string& error) {
    std::int64_t id = 0;
    if (!intField(request, "control", 1, std::numeric_limits<std::int32_t>::max(), id)) {
        error = "missing or bad \"control\"";
        return nullptr;
    }
    const auto found = controls_.find(std::int32_t(id));
    if (found == controls_.end()) {
        error = "no control " + std::to_string(id);
        return nullptr;
    }
    return found->second.get();
}

// Checks all fields before asking the module for a control, so a refused request leaves nothing to
// undo. Then the order matters: parameters, page window, event sink, control window, and the entry
// in controls_ last.
HostSession::Json HostSession::create(const Json& request) {
    const Json id = RequestId(request);
    std::int64_t width = kDefaultWidth;
    std::int64_t height = kDefaultHeight;
    if (request.contains("width") && !intField(request, "width", 0, kMaxSide, width)) {
        return failure(id, "bad \"width\"");
    }
    if (request.contains("height") && !intField(request, "height", 0, kMaxSide, height)) {
        return failure(id, "bad \"height\"");
    }
    if (request.contains("params") && !request["params"].is_object()) return failure(id, "\"params\" is an object");

    ZelvaneControl* control = module_.createControl();
    if (!control) return failure(id, module_.error());
    auto hosted = std::make_unique<HostedControl>();
    // Set now because events raised while the window is being created already carry it. nextId_
    // moves on only after success, so a failed create uses up no number.
    hosted->id = nextId_;
    hosted->control = control;
    hosted->session = this;
    if (request.contains("params")) {
        // Parameters are given before CreateWindow, so the control has them when its window is
        // made.
        for (const auto& [key, value] : request["params"].items()) {
            control->vtbl->SetParameter(control, key.c_str(), parameterText(value).c_str());
        }
    }
    // The page: a window of the control's size at the screen's origin, the control filling it.
    hosted->page = plat::createWindow(kPageClass, "page", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0,
                                      std::int32_t(width), std::int32_t(height), nullptr);
    if (!hosted->page) {
        // No sink is set and no control window exists yet, so releasing the control is enough
        // here; the later failure needs destroyControl().
        control->vtbl->Release(control);
        return failure(id, "the page window could not be created");
    }
    // The sink keeps a raw pointer to the hosted record. Moving the unique_ptr into the map later
    // does not move the record, so the pointer stays good.
    control->vtbl->SetEventSink(control, &HostSession::onEvent, hosted.get());
    const std::int32_t status =
        control->vtbl->CreateWindow(control, hosted->page, 0, 0, std::int32_t(width), std::int32_t(height));
    if (status != ZELVANE_S_OK) {
        destroyControl(*hosted);
        return failure(id, "the control could not create its window");
    }
    const std::int32_t controlId = nextId_++;
    controls_[controlId] = std::move(hosted);
    Json answer = success(id);
    answer["control"] = controlId;
    return answer;
}

// Takes down a control in the reverse order of create(). The sink is removed first, so that
// closing the window cannot send events to a record on its way out; the page goes last, as the
// parent of the control's window. Pointers are nulled, so a second call does nothing, and a
// control whose window failed to open can be passed too.
void HostSession::destroyControl(HostedControl& hosted) {
    if (hosted.control) {
        hosted.control->vtbl->SetEventSink(hosted.control, nullptr, nullptr);
        hosted.control->vtbl->DestroyWindow(hosted.control);
        hosted.control->vtbl->Release(hosted.control);
        hosted.control = nullptr;
    }
    if (hosted.page) plat::destroyWindow(hosted.page);
    hosted.page = nullptr;
}

// Looks up the method by name, converts the arguments and starts the call. It either answers at
// once or returns null and leaves the answer to onCompletion().
HostSession::Json HostSession::call(const Json& request) {
    const Json id = RequestId(request);
    std::string error;
    HostedControl* hosted = findControl(request, error);
    if (!hosted) return failure(id, error);
    const auto method = request.find("method");
    if (method == request.end() || !method->is_string()) return failure(id, "missing \"method\"");
    const std::string name = method->get<std::string>();
    std::vector<ZelvaneValue> values;
    std::vector<std::string> texts;
    if (request.contains("args")) {
        const Json& args = request["args"];
        if (!args.is_array()) return failure(id, "\"args\" is an array");
        values.resize(args.size());
        // Both vectors get their full size before the loop. Growing texts while filling it could
        // move the strings and leave earlier values pointing at freed or moved characters.
        texts.resize(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (!toValue(args[i], values[i], texts[i])) {
                // Counted from 1 for the reader: a bad args[0] is reported as argument 1.
                return failure(id, "argument " + std::to_string(i + 1) + " is neither a number, a boolean, a text nor null");
            }
        }
    }
    ZelvaneControl* control = hosted->control;
    std::int32_t dispatchId = 0;
    if (control->vtbl->GetIDOfName(control, name.c_str(), &dispatchId) != ZELVANE_S_OK) {
        return failure(id, "unknown method \"" + name + "\"");
    }
    // A call that waits on a device goes on while the host serves other requests: its answer is
    // written when the control completes it.
    auto pending = std::make_unique<PendingCall>();
    // Holds what is needed to answer later, when the request itself is gone: the session, the
    // control's number and a copy of the id.
    pending->session = this;
    pending->control = hosted->id;
    pending->id = CopyJson(id);
    ZelvaneValue result{};
    // The control gets a raw pointer to the record as its user data. The unique_ptr keeps
    // ownership, so any result other than pending frees the record when this method returns.
    const std::int32_t status =
        control->vtbl->InvokeAsync(control, dispatchId, ZELVANE_INVOKE_METHOD, values.data(),
                                   std::int32_t(values.size()), &result, &HostSession::onCompletion, pending.get());
    if (status == ZELVANE_E_PENDING) {
        // Moving the unique_ptr into the list keeps the record at the address the control was
        // given, which onCompletion() relies on to find it.
        hosted->pending.push_back(std::move(pending));
        ++pendingCalls_;
        return Json();  // no answer yet
    }
    if (status != ZELVANE_S_OK) return failure(id, dispatchError(status));
    Json answer = success(id);
    // The result is copied into the answer before ClearValue lets the control's value go.
    answer["result"] = fromValue(result);
    control->vtbl->ClearValue(control, &result);
    return answer;
}

// Called by the control when a pending call ends. The record leads back to the session, and the
// control's list is searched for that same address, so one completion answers one call.
void HostSession::onCompletion(void* user, std::int32_t status, const ZelvaneValue* result) {
    auto* pending = static_cast<PendingCall*>(user);
    HostSession* session = pending->session;
    const auto found = session->controls_.find(pending->control);
    if (found == session->controls_.end()) return;
    auto& list = found->second->pending;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() != pending) continue;
        // Built while the record still exists, because the id is read from it. Success without a
        // result value gives "result": null.
        Json answer = status == ZELVANE_S_OK ? success(pending->id) : failure(pending->id, dispatchError(status));
        if (status == ZELVANE_S_OK) answer["result"] = result ? fromValue(*result) : Json();
        list.erase(it);  // pending is gone from here on
        --pendingCalls_;
        // Sent after the record is off the list and the count is lowered, so the session's state
        // is settled before the transport runs.
        session->send(answer);
        return;
    }
}

// Empties a control's list of open calls and lowers the shared count by one for each. With answer
// true, as destroy() asks, the callers are told of the failure; closeAll() passes false and stays
// silent.
void HostSession::answerPending(HostedControl& hosted, bool answer) {
    for (const auto& pending : hosted.pending) {
        if (answer) send(failure(pending->id, "the control was destroyed before the call ended"));
        --pendingCalls_;
    }
    hosted.pending.clear();
}

// Serves both "get" and "put". A get passes a count of 0 and the value stays empty; a put passes
// the one converted value, whose text lives in the local string until Invoke returns.
HostSession::Json HostSession::property(const Json& request, bool put) {
    const Json id = RequestId(request);
    std::string error;
    HostedControl* hosted = findControl(request, error);
    if (!hosted) return failure(id, error);
    const auto name = request.find("property");
    if (name == request.end() || !name->is_string()) return failure(id, "missing \"property\"");
    ZelvaneControl* control = hosted->control;
    std::int32_t dispatchId = 0;
    if (control->vtbl->GetIDOfName(control, name->get<std::string>().c_str(), &dispatchId) != ZELVANE_S_OK) {
        return failure(id, "unknown property \"" + name->get<std::string>() + "\"");
    }
    ZelvaneValue value{};
    std::string text;
    std::int32_t count = 0;
    if (put) {
        if (!request.contains("value")) return failure(id, "missing \"value\"");
        if (!toValue(request["value"], value, text)) return failure(id, "\"value\" is neither a number, a boolean, a text nor null");
        count = 1;
    }
    ZelvaneValue result{};
    const std::int32_t status = control->vtbl->Invoke(
        control, dispatchId, put ? ZELVANE_INVOKE_PROPERTYPUT : ZELVANE_INVOKE_PROPERTYGET, &value, count, &result);
    if (status != ZELVANE_S_OK) return failure(id, dispatchError(status));
    Json answer = success(id);
    // A put is answered with "ok" alone; the result is cleared in both cases.
    if (!put) answer["value"] = fromValue(result);
    control->vtbl->ClearValue(control, &result);
    return answer;
}

// Feeds one mouse or keyboard action to the platform's input functions, as if a user had made it.
// Mouse answers add "posted", telling whether the platform took the action; a key answer has no
// such field.
HostSession::Json HostSession::input(const Json& request) {
    const Json id = RequestId(request);
    std::string error;
    HostedControl* hosted = findControl(request, error);
    if (!hosted) return failure(id, error);
    const auto typeField = request.find("type");
    if (typeField == request.end() || !typeField->is_string()) return failure(id, "missing \"type\"");
    const std::string type = typeField->get<std::string>();
    plat::HWND window = static_cast<plat::HWND>(hosted->control->vtbl->GetWindow(hosted->control));
    if (!window) return failure(id, "the control has no window");
    // This control's page goes above the others, so that input at its points reaches it.
    plat::setWindowPos(hosted->page, plat::InsertAfter::Top, 0, 0, 0, 0, plat::SWP_NOMOVE | plat::SWP_NOSIZE);

    if (type == "keydown") {
        const auto key = request.find("key");
        std::uint32_t virtualKey = 0;
        // A key is a number from 1 to 255 or a name known to keyFromName(). The number 300 fails
        // this test and is no string either, so it is refused.
        if (key != request.end() && key->is_number_integer() && key->get<std::int64_t>() > 0 &&
            key->get<std::int64_t>() < 256) {
            virtualKey = std::uint32_t(key->get<std::int64_t>());
        } else if (key == request.end() || !key->is_string() || !keyFromName(key->get<std::string>(), virtualKey)) {
            return failure(id, "missing or bad \"key\"");
        }
        // The key injection names no window, so the control's window is given the focus first.
        plat::setFocus(window);
        plat::injectKeyDown(virtualKey);
        return success(id);
    }
    std::int64_t x = 0;
    std::int64_t y = 0;
    // Negative values are allowed, so a script can put the mouse outside the control. The check
    // comes before the type is compared, so an unknown type without coordinates is answered with
    // this error.
    if (!intField(request, "x", -kMaxSide, kMaxSide, x) || !intField(request, "y", -kMaxSide, kMaxSide, y)) {
        return failure(id, "missing or bad \"x\" or \"y\"");
    }
    plat::Point point{std::int32_t(x), std::int32_t(y)};
    // Requests give points relative to the control's window, while the injection functions take
    // screen points.
    plat::clientToScreen(window, &point);
    bool posted = false;
    if (type == "mousemove") {
        posted = plat::injectMouseMove(point);
    } else if (type == "lbuttondown") {
        posted = plat::injectMouseDown(plat::MouseButton::Left, point);
    } else if (type == "lbuttonup") {
        posted = plat::injectMouseUp(plat::MouseButton::Left, point);
    } else if (type == "lbuttondblclk") {
        // Two clicks at one point: the platform makes the second one the double click.
        posted = plat::injectMouseDown(plat::MouseButton::Left, point) && plat::injectMouseUp(plat::MouseButton::Left, point) &&
                 plat::injectMouseDown(plat::MouseButton::Left, point) && plat::injectMouseUp(plat::MouseButton::Left, point);
    } else if (type == "rbuttonup") {
        posted = plat::injectMouseUp(plat::MouseButton::Right, point);
    } else if (type == "wheel") {
        std::int64_t delta = 0;
        // The limits are those of a signed 16-bit number; the sign gives the direction of the
        // turn.
        if (!intField(request, "delta", -32768, 32767, delta)) return failure(id, "missing or bad \"delta\"");
        posted = plat::injectMouseWheel(std::int32_t(delta), point);
    } else {
        return failure(id, "unknown input type \"" + type + "\"");
    }
    Json answer = success(id);
    answer["posted"] = posted;
    return answer;
}

// Changes the page and the control to the same size, both at 0, 0, so the control goes on filling
// its page. Unlike in create(), both fields must be given.
HostSession::Json HostSession::resize(const Json& request) {
    const Json id = RequestId(request);
    std::string error;
    HostedControl* hosted = findControl(request, error);
    if (!hosted) return failure(id, error);
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (!intField(request, "width", 0, kMaxSide, width) || !intField(request, "height", 0, kMaxSide, height)) {
        return failure(id, "missing or bad \"width\" or \"height\"");
    }
    plat::moveWindow(hosted->page, 0, 0, std::int32_t(width), std::int32_t(height), true);
    const std::int32_t status =
        hosted->control->vtbl->MoveWindow(hosted->control, 0, 0, std::int32_t(width), std::int32_t(height));
    if (status != ZELVANE_S_OK) return failure(id, "the control has no window");
    return success(id);
}

HostSession::Json HostSession::destroy(const Json& request) {
    const Json id = RequestId(request);
    std::string error;
    HostedControl* hosted = findControl(request, error);
    if (!hosted) return failure(id, error);
    // Copied out because erasing the entry frees the record that hosted points to.
    const std::int32_t controlId = hosted->id;
    // The control drops the transfers it still runs; their calls are answered here, first.
    answerPending(*hosted, true);
    destroyControl(*hosted);
    controls_.erase(controlId);
    return success(id);
}

// Runs the message loop for the given time and reports how many messages were handled. The limit
// is 86400000 ms; 0 is allowed.
HostSession::Json HostSession::pump(const Json& request) {
    const Json id = RequestId(request);
    std::int64_t ms = 0;
    if (!intField(request, "ms", 0, kMaxPumpMs, ms)) return failure(id, "missing or bad \"ms\"");
    const std::size_t handled = plat::pumpFor(ms);
    Json answer = success(id);
    answer["handled"] = handled;
    return answer;
}

// Writes the control's current picture to a PNG file at the given path and answers with its size.
// The picture itself does not travel in the answer, so this works without the binary transport
// that frame() needs.
HostSession::Json HostSession::snapshot(const Json& request) {
    const Json id = RequestId(request);
    std::string error;
    HostedControl* hosted = findControl(request, error);
    if (!hosted) return failure(id, error);
    const auto path = request.find("path");
    if (path == request.end() || !path->is_string() || path->get<std::string>().empty()) {
        return failure(id, "missing \"path\"");
    }
    plat::HWND window = static_cast<plat::HWND>(hosted->control->vtbl->GetWindow(hosted->control));
    if (!window) return failure(id, "the control has no window");
    plat::pumpPending();  // paint what waits, so the picture is current
    const std::unique_ptr<plat::Surface> picture = plat::composeWindowTree(window);
    if (!picture || !plat::writePng(*picture, path->get<std::string>())) {
        return failure(id, "the picture could not be written");
    }
    Json answer = success(id);
    answer["width"] = picture->width();
    answer["height"] = picture->height();
    return answer;
}

// Goes to the module and not to a control, so the request has no "control" field. "ok" says that
// the text was delivered; what the engine made of it is the number in "result".
HostSession::Json HostSession::engine(const Json& request) {
    const Json id = RequestId(request);
    const auto text = request.find("text");
    if (text == request.end() || !text->is_string()) return failure(id, "missing \"text\"");
    std::int32_t result = 0;
    if (!module_.engineCommand(text->get<std::string>(), result)) return failure(id, module_.error());
    Json answer = success(id);
    answer["result"] = result;
    return answer;
}

// The picture as one binary message: "ZVF1", then control, width and height as 32-bit little-endian
// numbers, then the pixels as RGBA bytes, rows from the top.
HostSession::Json HostSession::frame(const Json& request) {
    const Json id = RequestId(request);
    // The binary writer may be empty, depending on how the session was built; that is checked
    // before any work is done.
    if (!writeFrame_) return failure(id, "frames need the WebSocket transport");
    std::string error;
    HostedControl* hosted = findControl(request, error);
    if (!hosted) return failure(id, error);
    plat::HWND window = static_cast<plat::HWND>(hosted->control->vtbl->GetWindow(hosted->control));
    if (!window) return failure(id, "the control has no window");
    // Handles the waiting messages first, paint messages among them, so the picture shows the
    // latest state.
    plat::pumpPending();
    const std::unique_ptr<plat::Surface> picture = plat::composeWindowTree(window);
    if (!picture) return failure(id, "the picture could not be composed");
    const std::uint32_t header[] = {std::uint32_t(hosted->id), std::uint32_t(picture->width()),
                                    std::uint32_t(picture->height())};
    // The header takes 4 + 3 * 4 = 16 bytes, so a picture of 2 by 1 pixels makes a message of 24
    // bytes. The letters differ from the "ZVF2" of FrameEncoder, whose header is longer, and a
    // reader tells the two layouts apart by them.
    std::string message = "ZVF1";
    for (std::uint32_t value : header) {
        for (int shift = 0; shift < 32; shift += 8) message += char((value >> shift) & 0xFF);
    }
    const std::size_t count = std::size_t(picture->width()) * std::size_t(picture->height());
    message.reserve(message.size() + count * 4);
    const plat::Pixel* pixels = picture->pixels();
    for (std::size_t i = 0; i < count; ++i) {
        const plat::Pixel p = pixels[i];
        // A pixel is a 0xAARRGGBB word, so 0x00112233 goes out as 11 22 33 FF.
        message += char((p >> 16) & 0xFF);
        message += char((p >> 8) & 0xFF);
        message += char(p & 0xFF);
        message += char(0xFF);  // the composed page is opaque
    }
    // The pixels are handed over before the JSON answer is returned, so the writer gets the
    // picture ahead of the text that reports its size.
    writeFrame_(std::move(message));
    Json answer = success(id);
    answer["width"] = picture->width();
    answer["height"] = picture->height();
    return answer;
}

// A test facility: every volume that can be asked reports the given free bytes (null: the real
// figure again), so a script can make the disk "full" for the control's free-space checks. Only a
// host under --virtual-clock, which is how tests run it, takes it.
HostSession::Json HostSession::freeSpace(const Json& request) {
    const Json id = RequestId(request);
    // The cast gives null when the current clock is of another kind, and the request is refused.
    if (!dynamic_cast<plat::VirtualClock*>(plat::currentClock().get())) {
        return failure(id, "\"freespace\" needs a host run with --virtual-clock");
    }
    const auto bytes = request.find("bytes");
    if (bytes == request.end()) return failure(id, "missing \"bytes\"");
    // Null takes the replacement away at once and clears the flag, so the destructor has nothing
    // left to restore.
    if (bytes->is_null()) {
        plat::resetFreeSpaceProvider();
        freeSpaceReplaced_ = false;
        return success(id);
    }
    std::int64_t figure = 0;
    // Negative figures are refused, so the conversion to an unsigned number below keeps the value.
    // 0 is allowed and stands for a full disk.
    if (!intField(request, "bytes", 0, std::numeric_limits<std::int64_t>::max(), figure)) {
        return failure(id, "bad \"bytes\"");
    }
    // A path that cannot be asked (it does not exist, say) still has no figure, as with the real one.
    plat::setFreeSpaceProvider([figure](const std::string& path) -> std::optional<std::uint64_t> {
        if (!plat::systemFreeSpace(path)) return std::nullopt;
        return std::uint64_t(figure);
    });
    // Tells the destructor to put the real provider back, as the replacement would otherwise
    // outlive the session.
    freeSpaceReplaced_ = true;
    return success(id);
}

// The sink given to each control in create(); user is the hosted record. The event's number is
// ignored and its name is sent, with the arguments copied into a JSON array that is empty when
// there are none.
void HostSession::onEvent(void* user, std::int32_t, const char* eventName, const ZelvaneValue* args,
                          std::int32_t argCount) {
    auto* hosted = static_cast<HostedControl*>(user);
    if (!hosted || !hosted->session) return;
    Json list = Json::array();
    for (std::int32_t i = 0; i < argCount; ++i) list.push_back(fromValue(args[i]));
    // A missing name is sent as an empty text. Control 3 raising "Done" with the argument 5 gives
    // {"event":"Done","control":3,"args":[5]}, which a reader knows from an answer by its lack of
    // "ok".
    hosted->session->send(Json{{"event", eventName ? eventName : ""}, {"control", hosted->id}, {"args", list}});
}
