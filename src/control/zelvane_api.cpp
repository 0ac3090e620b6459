// The C objects of zelvane_api.h over CZelvaneCtrl and CZelvanePropPage: the control object, the
// property page object and their two class factories, and the library's entry points.
#include "control/zelvane_api.h"

#include "control/dispatch_table.h"
#include "control/module.h"
#include "control/registration.h"
#include "control/zelvane_ctrl.h"
#include "control/zelvane_prop_page.h"
#include "platform/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

extern "C" {
// Ids are compared byte for byte by sameGuid, so every field here has to be exact. The two general
// interface ids differ in data1 alone, 0 against 1, and share the same data4 tail.
const ZelvaneGuid ZELVANE_IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const ZelvaneGuid ZELVANE_IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const ZelvaneGuid ZELVANE_IID_HostControl = {0x6F3C2A45, 0x8B1D, 0x4E7A, {0x9C, 0x52, 0x3D, 0x0E, 0x1F, 0x7A, 0x9B, 0x21}};
const ZelvaneGuid ZELVANE_IID_PropertyPage = {0x6F3C2A46, 0x8B1D, 0x4E7A, {0x9C, 0x52, 0x3D, 0x0E, 0x1F, 0x7A, 0x9B, 0x21}};
// The class ids are the binary form of the ZELVANE_CLSID_..._TEXT strings in the header, so both
// spellings must change together: "{6F3C2A41-8B1D-4E7A-9C52-...}" becomes data1 0x6F3C2A41, data2
// 0x8B1D, data3 0x4E7A, and data4 begins with 0x9C, 0x52.
const ZelvaneGuid ZELVANE_CLSID_Control = {0x6F3C2A41, 0x8B1D, 0x4E7A, {0x9C, 0x52, 0x3D, 0x0E, 0x1F, 0x7A, 0x9B, 0x21}};
const ZelvaneGuid ZELVANE_CLSID_PropertyPage = {0x6F3C2A42, 0x8B1D, 0x4E7A, {0x9C, 0x52, 0x3D, 0x0E, 0x1F, 0x7A, 0x9B, 0x21}};
}

namespace {

// A null id from the caller matches nothing, so callers need no separate check. Comparing raw
// memory works because the fields, 4 + 2 + 2 + 8 bytes, fill the structure without padding.
bool sameGuid(const ZelvaneGuid* a, const ZelvaneGuid& b) { return a && std::memcmp(a, &b, sizeof b) == 0; }

// Gives 0 to 15 for a hex digit in either case, and -1 for any other character, which
// ZelvaneGuidFromString uses as its validity test.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---- the control object ----

struct ControlObject final : ZelvaneControl, ZelvaneEventSink {
    // Starts at 1 because factoryCreateInstance hands the new object straight to the caller, and
    // that first reference is the caller's to release. The count is a plain integer, which relies
    // on all calls running on the user-interface thread.
    std::uint32_t references = 1;
    CZelvaneCtrl control;
    // Set as a pair by controlSetEventSink; callbackUser is passed back untouched as the first
    // argument of the callback.
    ZelvaneEventCallback callback = nullptr;
    void* callbackUser = nullptr;

    void onEvent(std::int32_t eventId, std::span<const Variant> args) override;
};

// The cast holds because each ZelvaneControl handed out here is the base of a ControlObject made
// by factoryCreateInstance. It has to be a static_cast from the typed pointer, since ControlObject
// has a second base as well.
ControlObject* self(ZelvaneControl* object) { return static_cast<ControlObject*>(object); }

// A value from the caller, as a Variant.
Variant toVariant(const ZelvaneValue& value) {
    // The text is copied by its length, so it may contain NUL bytes and the caller's buffer is not
    // needed afterwards. A null text becomes an empty string, and an unknown type becomes an empty
    // Variant instead of an error.
    switch (value.type) {
        case ZELVANE_VALUE_I4: return Variant(value.i4);
        case ZELVANE_VALUE_BOOL: return Variant(value.i4 != 0);
        case ZELVANE_VALUE_STRING:
            return value.text ? Variant(std::string(value.text, value.length)) : Variant(std::string());
        case ZELVANE_VALUE_DOUBLE: return Variant(value.real);
        default: return Variant();
    }
}

// A Variant for the caller; a text is copied into memory that ClearValue frees.
void fromVariant(const Variant& variant, ZelvaneValue& out, bool copyText) {
    // Clearing first leaves the fields that the type does not use at zero. With copyText false the
    // text points into variant itself, so out may be used only while variant is alive and
    // unchanged, and must not go to ClearValue.
    out = ZelvaneValue{};
    switch (variant.type()) {
        case Variant::Type::Empty: out.type = ZELVANE_VALUE_EMPTY; break;
        case Variant::Type::Int32: out.type = ZELVANE_VALUE_I4; out.i4 = variant.int32(); break;
        case Variant::Type::Boolean: out.type = ZELVANE_VALUE_BOOL; out.i4 = variant.boolean() ? 1 : 0; break;
        case Variant::Type::Double: out.type = ZELVANE_VALUE_DOUBLE; out.real = variant.real(); break;
        case Variant::Type::String: {
            out.type = ZELVANE_VALUE_STRING;
            const std::string& text = variant.string();
            out.length = text.size();
            if (copyText) {
                // malloc is used because controlClearValue gives the text back with free. The
                // extra byte holds the terminating NUL, which length does not count: "abc" takes 4
                // bytes and reports length 3.
                char* copy = static_cast<char*>(std::malloc(text.size() + 1));
                if (!copy) {
                    out = ZelvaneValue{};  // no memory: the caller sees an empty value
                    break;
                }
                std::memcpy(copy, text.c_str(), text.size() + 1);
                out.text = copy;
            } else {
                out.text = text.c_str();
            }
            break;
        }
    }
}

// Turns an event of the control into the C callback. The texts are borrowed from args and the
// array is local, so the receiver has to copy whatever it wants to keep after returning.
void ControlObject::onEvent(std::int32_t eventId, std::span<const Variant> args) {
    if (!callback) return;
    std::vector<ZelvaneValue> values(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) fromVariant(args[i], values[i], false);
    callback(callbackUser, eventId, EventName(eventId), values.data(), std::int32_t(values.size()));
}

// The out pointer is cleared before any other check, so a caller that ignores the code sees null
// and not an old value. Success adds a reference that the caller must release.
int32_t controlQueryInterface(ZelvaneControl* object, const ZelvaneGuid* iid, void** out) {
    if (!out) return ZELVANE_E_POINTER;
    *out = nullptr;
    if (!object) return ZELVANE_E_POINTER;
    if (!sameGuid(iid, ZELVANE_IID_IUnknown) && !sameGuid(iid, ZELVANE_IID_HostControl)) return ZELVANE_E_NOINTERFACE;
    ++self(object)->references;
    *out = object;
    return ZELVANE_S_OK;
}

uint32_t controlAddRef(ZelvaneControl* object) { return object ? ++self(object)->references : 0; }

// Returns the references left; the call that brings the count to 0 deletes the object, and the
// pointer is dead from then on.
uint32_t controlRelease(ZelvaneControl* object) {
    if (!object) return 0;
    ControlObject* control = self(object);
    const std::uint32_t left = --control->references;
    if (left == 0) {
        // The window goes first, while the ControlObject is still whole: destroying it runs the
        // control's message handlers, and the control may hold this object as its event sink.
        control->control.DestroyControlWindow();
        delete control;
        // Reported after the delete, so that the module counts the object as alive until its
        // destructor has finished. This balances the ObjectCreated call in factoryCreateInstance.
        zelvane_module::ObjectDestroyed();
    }
    return left;
}

int32_t controlSetParameter(ZelvaneControl* object, const char* name, const char* value) {
    if (!object || !name) return ZELVANE_E_POINTER;
    // A null value is stored as an empty text, which still counts as a parameter that was given.
    self(object)->control.SetPageParameter(name, value ? value : "");
    return ZELVANE_S_OK;
}

int32_t controlCreateWindow(ZelvaneControl* object, void* parent, int32_t x, int32_t y, int32_t width,
                            int32_t height) {
    if (!object) return ZELVANE_E_POINTER;
    CZelvaneCtrl& control = self(object)->control;
    // One control has one window at a time; a caller that wants a new one destroys the old one
    // first.
    if (control.GetHwnd()) return ZELVANE_E_UNEXPECTED;
    if (width < 0 || height < 0) return ZELVANE_E_INVALIDARG;
    // Reads the parameters collected by SetParameter into the control before the window exists,
    // because OnCreate chooses between timeline and main window from them. Later SetParameter
    // calls take effect at the next window creation.
    control.DoPropExchange();
    return control.CreateControlWindow(static_cast<plat::HWND>(parent), x, y, width, height) ? ZELVANE_S_OK
                                                                                            : ZELVANE_E_FAIL;
}

int32_t controlMoveWindow(ZelvaneControl* object, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!object) return ZELVANE_E_POINTER;
    if (width < 0 || height < 0) return ZELVANE_E_INVALIDARG;
    return self(object)->control.MoveControlWindow(x, y, width, height) ? ZELVANE_S_OK : ZELVANE_E_UNEXPECTED;
}

void* controlGetWindow(ZelvaneControl* object) { return object ? self(object)->control.GetHwnd() : nullptr; }

int32_t controlDestroyWindow(ZelvaneControl* object) {
    if (!object) return ZELVANE_E_POINTER;
    // A missing window is not a failure: S_FALSE is positive, so a caller testing for negative
    // codes can destroy twice.
    return self(object)->control.DestroyControlWindow() ? ZELVANE_S_OK : ZELVANE_S_FALSE;
}

int32_t controlGetIDOfName(ZelvaneControl* object, const char* name, int32_t* id) {
    if (!object || !name || !id) return ZELVANE_E_POINTER;
    const auto found = FindDispatchId(name);
    // For an unknown name *id is left as the caller had it.
    if (!found) return ZELVANE_DISP_E_UNKNOWNNAME;
    *id = *found;
    return ZELVANE_S_OK;
}

// Invoke, and InvokeAsync when completion is given.
int32_t invokeControl(ZelvaneControl* object, int32_t id, int32_t kind, const ZelvaneValue* args, int32_t argCount,
                      ZelvaneValue* result, ZelvaneCompletionCallback completion, void* user) {
    // The result is emptied before any check, so it can be given to ClearValue after every
    // outcome. Whatever it held before is overwritten without being freed, so the caller clears a
    // used value first.
    if (result) *result = ZelvaneValue{};
    if (!object) return ZELVANE_E_POINTER;
    // A null args is accepted when argCount is 0. Ruling out negative counts here also keeps the
    // conversion to size_t below from producing a huge number.
    if (argCount < 0 || (argCount > 0 && !args)) return ZELVANE_E_INVALIDARG;
    InvokeKind invokeKind;
    switch (kind) {
        case ZELVANE_INVOKE_METHOD: invokeKind = InvokeKind::Method; break;
        case ZELVANE_INVOKE_PROPERTYGET: invokeKind = InvokeKind::PropertyGet; break;
        case ZELVANE_INVOKE_PROPERTYPUT: invokeKind = InvokeKind::PropertyPut; break;
        default: return ZELVANE_E_INVALIDARG;
    }
    // Exceptions must not cross the C interface, so standard ones raised while converting or
    // running the call become a dispatch code.
    try {
        std::vector<Variant> values;
        values.reserve(std::size_t(argCount));
        for (int32_t i = 0; i < argCount; ++i) values.push_back(toVariant(args[i]));
        Variant value;
        std::int32_t status = ZELVANE_S_OK;
        if (completion) {
            // The lambda captures completion and user by value because it can run from the message
            // loop long after this function has returned. The value it passes on borrows its text
            // from ended and is valid only during the callback.
            status = self(object)->control.InvokeAsync(id, invokeKind, values, value,
                                                       [completion, user](const Variant& ended) {
                                                           ZelvaneValue out;
                                                           fromVariant(ended, out, false);
                                                           completion(user, ZELVANE_S_OK, &out);
                                                       });
            // Pending leaves the result empty, as cleared above; the real one arrives through
            // completion. With any other status the call is already over and the result is filled
            // here.
            if (status == kInvokePending) return ZELVANE_E_PENDING;
        } else {
            status = self(object)->control.Invoke(id, invokeKind, values, value);
        }
        // Only a successful call fills the result, with a copied text that the caller owns, since
        // value is destroyed on return.
        if (result && status == ZELVANE_S_OK) fromVariant(value, *result, true);
        return status;
    } catch (const std::exception&) {
        return ZELVANE_DISP_E_EXCEPTION;
    }
}

int32_t controlInvoke(ZelvaneControl* object, int32_t id, int32_t kind, const ZelvaneValue* args, int32_t argCount,
                      ZelvaneValue* result) {
    return invokeControl(object, id, kind, args, argCount, result, nullptr, nullptr);
}

int32_t controlInvokeAsync(ZelvaneControl* object, int32_t id, int32_t kind, const ZelvaneValue* args,
                           int32_t argCount, ZelvaneValue* result, ZelvaneCompletionCallback completion, void* user) {
    // Without a completion invokeControl would take the synchronous path, so a null one is refused
    // here.
    if (!completion) return ZELVANE_E_POINTER;
    return invokeControl(object, id, kind, args, argCount, result, completion, user);
}

void controlClearValue(ZelvaneControl*, ZelvaneValue* value) {
    if (!value) return;
    // Only string values own memory. Resetting the value afterwards makes a second ClearValue on
    // it harmless, as type and text are then zero.
    if (value->type == ZELVANE_VALUE_STRING && value->text) {
        std::free(const_cast<char*>(value->text));
    }
    *value = ZelvaneValue{};
}

int32_t controlSetEventSink(ZelvaneControl* object, ZelvaneEventCallback callback, void* user) {
    if (!object) return ZELVANE_E_POINTER;
    ControlObject* control = self(object);
    control->callback = callback;
    control->callbackUser = user;
    // The control gets this object as its sink only while there is a callback; with a null sink
    // FireEvent drops the events. The callback fields are set before the sink, so an event never
    // finds them half updated.
    control->control.SetEventSink(callback ? control : nullptr);
    return ZELVANE_S_OK;
}

// The entries are matched by position, so their order must be that of ZelvaneControlVtbl. Hosts
// call through these slots: controlInvokeAsync sits last, after SetEventSink, as the header
// declares it.
const ZelvaneControlVtbl controlVtbl = {
    controlQueryInterface, controlAddRef,     controlRelease,        controlSetParameter,
    controlCreateWindow,   controlMoveWindow, controlGetWindow,      controlDestroyWindow,
    controlGetIDOfName,    controlInvoke,     controlClearValue,     controlSetEventSink,
    controlInvokeAsync,
};

// ---- the property page object ----

struct PropertyPageObject final : ZelvanePropertyPage {
    std::uint32_t references = 1;
    CZelvanePropPage page;
};

PropertyPageObject* self(ZelvanePropertyPage* object) { return static_cast<PropertyPageObject*>(object); }

// Same contract as controlQueryInterface, but for the property page's interface id: an id of the
// control is refused here.
int32_t pageQueryInterface(ZelvanePropertyPage* object, const ZelvaneGuid* iid, void** out) {
    if (!out) return ZELVANE_E_POINTER;
    *out = nullptr;
    if (!object) return ZELVANE_E_POINTER;
    if (!sameGuid(iid, ZELVANE_IID_IUnknown) && !sameGuid(iid, ZELVANE_IID_PropertyPage)) return ZELVANE_E_NOINTERFACE;
    ++self(object)->references;
    *out = object;
    return ZELVANE_S_OK;
}

uint32_t pageAddRef(ZelvanePropertyPage* object) { return object ? ++self(object)->references : 0; }

uint32_t pageRelease(ZelvanePropertyPage* object) {
    if (!object) return 0;
    const std::uint32_t left = --self(object)->references;
    if (left == 0) {
        delete self(object);
        // As for the control, the module is told only once the page object is gone.
        zelvane_module::ObjectDestroyed();
    }
    return left;
}

int32_t pageGetPageInfo(ZelvanePropertyPage* object, const char** title, int32_t* width, int32_t* height) {
    if (!object) return ZELVANE_E_POINTER;
    const CZelvanePropPage& page = self(object)->page;
    // Each output is optional; a null pointer skips that value.
    if (title) *title = page.Caption();
    if (width) *width = page.Width();
    if (height) *height = page.Height();
    return ZELVANE_S_OK;
}

const ZelvanePropertyPageVtbl pageVtbl = {pageQueryInterface, pageAddRef, pageRelease, pageGetPageInfo};

// ---- the class factories (static objects: their references only count locks on the module) ----

struct FactoryObject final : ZelvaneClassFactory {
    bool control;  // the control's factory, else the property page's
};

int32_t factoryQueryInterface(ZelvaneClassFactory* object, const ZelvaneGuid* iid, void** out) {
    if (!out) return ZELVANE_E_POINTER;
    *out = nullptr;
    if (!object) return ZELVANE_E_POINTER;
    if (!sameGuid(iid, ZELVANE_IID_IUnknown) && !sameGuid(iid, ZELVANE_IID_IClassFactory)) return ZELVANE_E_NOINTERFACE;
    // Factories have no count of their own, so the reference handed out here is a module lock,
    // which the caller's Release undoes through factoryRelease.
    zelvane_module::Lock();
    *out = object;
    return ZELVANE_S_OK;
}

// The returned number is that of the whole module's locks, shared by both factories, and not a
// count for this one object.
uint32_t factoryAddRef(ZelvaneClassFactory*) { return zelvane_module::Lock(); }
uint32_t factoryRelease(ZelvaneClassFactory*) { return zelvane_module::Unlock(); }

int32_t factoryCreateInstance(ZelvaneClassFactory* object, void* outer, const ZelvaneGuid* iid, void** out) {
    if (!out) return ZELVANE_E_POINTER;
    *out = nullptr;
    if (!object) return ZELVANE_E_POINTER;
    // An outer object would mean aggregation, which these objects do not support.
    if (outer) return ZELVANE_CLASS_E_NOAGGREGATION;
    const bool control = static_cast<FactoryObject*>(object)->control;
    if (control) {
        // The id is checked before anything is allocated, so a refused request leaves no object
        // behind and no count to undo.
        if (!sameGuid(iid, ZELVANE_IID_IUnknown) && !sameGuid(iid, ZELVANE_IID_HostControl)) {
            return ZELVANE_E_NOINTERFACE;
        }
        // The nothrow form turns lack of memory into a null pointer and so into E_FAIL.
        auto* created = new (std::nothrow) ControlObject;
        if (!created) return ZELVANE_E_FAIL;
        // The table must be set before the pointer is handed out, because the caller reaches every
        // method through it.
        created->vtbl = &controlVtbl;
        zelvane_module::ObjectCreated();
        *out = static_cast<ZelvaneControl*>(created);
        return ZELVANE_S_OK;
    }
    if (!sameGuid(iid, ZELVANE_IID_IUnknown) && !sameGuid(iid, ZELVANE_IID_PropertyPage)) return ZELVANE_E_NOINTERFACE;
    auto* created = new (std::nothrow) PropertyPageObject;
    if (!created) return ZELVANE_E_FAIL;
    created->vtbl = &pageVtbl;
    zelvane_module::ObjectCreated();
    *out = static_cast<ZelvanePropertyPage*>(created);
    return ZELVANE_S_OK;
}

// Locks add up: two calls with lock 1 need two with lock 0. They go into the same module count as
// the factory references.
int32_t factoryLockServer(ZelvaneClassFactory*, int32_t lock) {
    if (lock) zelvane_module::Lock();
    else zelvane_module::Unlock();
    return ZELVANE_S_OK;
}

const ZelvaneClassFactoryVtbl factoryVtbl = {factoryQueryInterface, factoryAddRef, factoryRelease,
                                             factoryCreateInstance, factoryLockServer};
// Both factories share one table; the flag alone decides which class factoryCreateInstance makes.
// They are static, so nothing ever deletes them.
FactoryObject controlFactory{{&factoryVtbl}, true};
FactoryObject pageFactory{{&factoryVtbl}, false};

}  // namespace

extern "C" {

ZELVANE_API int32_t ZelvaneGuidFromString(const char* text, ZelvaneGuid* out) {
    if (!text || !out) return 0;
    std::string digits;
    std::size_t length = std::strlen(text);
    std::size_t begin = 0;
    // Braces are dropped only as a pair. A braced text of 38 characters gives begin 1 and length
    // 37, so length - begin is 36, the same as for the bare form; with a single brace it is 37 and
    // the text is refused.
    if (length >= 2 && text[0] == '{' && text[length - 1] == '}') {
        begin = 1;
        --length;
    }
    // 8-4-4-4-12 hex digits.
    static const std::size_t dashes[] = {8, 13, 18, 23};
    if (length - begin != 36) return 0;
    for (std::size_t i = 0; i < 36; ++i) {
        const char c = text[begin + i];
        const bool dash = i == dashes[0] || i == dashes[1] || i == dashes[2] || i == dashes[3];
        if (dash) {
            if (c != '-') return 0;
            continue;
        }
        if (hexValue(c) < 0) return 0;
        digits += c;
    }
    // Reads count hex digits from position from in the 32 collected digits, most significant
    // first. The digits were checked above, so hexValue cannot return -1 here.
    auto number = [&](std::size_t from, std::size_t count) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) value = value * 16 + std::uint32_t(hexValue(digits[from + i]));
        return value;
    };
    ZelvaneGuid guid{};
    guid.data1 = number(0, 8);
    guid.data2 = std::uint16_t(number(8, 4));
    guid.data3 = std::uint16_t(number(12, 4));
    // The last 16 digits are taken as byte pairs in written order: i = 0 reads digits 16 and 17, i
    // = 7 reads 30 and 31. The dash between the fourth and fifth groups is already gone, so
    // "9C52-3D" gives 0x9C, 0x52, 0x3D.
    for (std::size_t i = 0; i < 8; ++i) guid.data4[i] = std::uint8_t(number(16 + 2 * i, 2));
    *out = guid;
    return 1;
}

ZELVANE_API int32_t DllGetClassObject(const ZelvaneGuid* clsid, const ZelvaneGuid* iid, void** out) {
    if (!out) return ZELVANE_E_POINTER;
    *out = nullptr;
    FactoryObject* factory = nullptr;
    if (sameGuid(clsid, ZELVANE_CLSID_Control)) factory = &controlFactory;
    else if (sameGuid(clsid, ZELVANE_CLSID_PropertyPage)) factory = &pageFactory;
    else return ZELVANE_CLASS_E_CLASSNOTAVAILABLE;
    // Going through factoryQueryInterface checks the interface id and takes the module lock that
    // stands for the caller's reference.
    return factoryQueryInterface(factory, iid, out);
}

ZELVANE_API int32_t ZelvaneGetMemberInfo(int32_t index, ZelvaneMemberInfo* out) {
    const auto members = DispatchMembers();
    // The sign is tested before the conversion to size_t, which would otherwise turn -1 into a
    // huge index. Hosts can list the table by counting up from 0 until the answer is 0.
    if (!out || index < 0 || std::size_t(index) >= members.size()) return 0;
    const DispatchMember& member = members[std::size_t(index)];
    out->id = member.id;
    out->name = member.name;
    // A table entry without a handler is a property; those with one are methods.
    out->isProperty = member.handler ? 0 : 1;
    out->paramCount = std::int32_t(member.params.size());
    return 1;
}

ZELVANE_API int32_t DllCanUnloadNow(void) { return zelvane_module::CanUnload() ? ZELVANE_S_OK : ZELVANE_S_FALSE; }

ZELVANE_API int32_t DllRegisterServer(void) {
    const std::string path = plat::Registry::defaultPath();
    const std::string library = zelvane_module::LibraryPath();
    // Without a registry path or the library's own path nothing can be written, so this is
    // reported as a failure of the first step and the registry is not opened.
    if (path.empty() || library.empty()) return ZELVANE_SELFREG_E_TYPELIB;
    plat::Registry registry(path);
    return registration::RegisterServer(registry, library);
}

ZELVANE_API int32_t DllUnregisterServer(void) {
    const std::string path = plat::Registry::defaultPath();
    // Removal needs only the registry path, not the library's.
    if (path.empty()) return ZELVANE_SELFREG_E_TYPELIB;
    plat::Registry registry(path);
    return registration::UnregisterServer(registry);
}

}  // extern "C"
