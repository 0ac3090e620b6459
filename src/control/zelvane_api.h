/* The C interface of libzelvane.so: the self-registration and class-object entry points, and the
 * two objects a host gets from the class factories, the control and its property page.
 *
 * The objects are reference-counted: every object a call hands out carries one reference, which
 * the caller gives back with Release. All calls run on the user-interface thread, the thread that
 * runs the platform's message loop (libzplat.so, which host and control share).
 *
 * Texts are UTF-8 everywhere. A ZelvaneValue that the library writes (a result) may own its text:
 * give it back with ClearValue. Results are never exceptions: calls answer with a ZELVANE_* code
 * (0 success, negative failure).
 */
#ifndef ZELVANE_API_H
#define ZELVANE_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZELVANE_API __attribute__((visibility("default")))

/* Result codes (the system's HRESULT values). */
#define ZELVANE_S_OK ((int32_t)0)
#define ZELVANE_S_FALSE ((int32_t)1)
#define ZELVANE_E_NOINTERFACE ((int32_t)0x80004002u)
#define ZELVANE_E_POINTER ((int32_t)0x80004003u)
#define ZELVANE_E_FAIL ((int32_t)0x80004005u)
#define ZELVANE_E_UNEXPECTED ((int32_t)0x8000FFFFu)
#define ZELVANE_E_INVALIDARG ((int32_t)0x80070057u)
#define ZELVANE_CLASS_E_NOAGGREGATION ((int32_t)0x80040110u)
#define ZELVANE_CLASS_E_CLASSNOTAVAILABLE ((int32_t)0x80040111u)
#define ZELVANE_SELFREG_E_TYPELIB ((int32_t)0x80040200u)
#define ZELVANE_SELFREG_E_CLASS ((int32_t)0x80040201u)
/* Dispatch results of Invoke and GetIDOfName (see DispatchStatusText for their texts). */
#define ZELVANE_DISP_E_MEMBERNOTFOUND ((int32_t)0x80020003u)
#define ZELVANE_DISP_E_TYPEMISMATCH ((int32_t)0x80020005u)
#define ZELVANE_DISP_E_UNKNOWNNAME ((int32_t)0x80020006u)
#define ZELVANE_DISP_E_EXCEPTION ((int32_t)0x80020009u)
#define ZELVANE_DISP_E_OVERFLOW ((int32_t)0x8002000Au)
#define ZELVANE_DISP_E_BADPARAMCOUNT ((int32_t)0x8002000Eu)
/* InvokeAsync: the call goes on and its completion comes later. */
#define ZELVANE_E_PENDING ((int32_t)0x8000000Au)

typedef struct ZelvaneGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} ZelvaneGuid;

/* The class ids, written as the registry writes them. */
#define ZELVANE_CLSID_CONTROL_TEXT "{6F3C2A41-8B1D-4E7A-9C52-3D0E1F7A9B21}"
#define ZELVANE_CLSID_PROPPAGE_TEXT "{6F3C2A42-8B1D-4E7A-9C52-3D0E1F7A9B21}"
#define ZELVANE_PROGID_CONTROL "Zelvane.ZelvaneCtrl.1"
#define ZELVANE_PROGID_PROPPAGE "Zelvane.ZelvanePropPage.1"

/* Interface ids a caller may ask for. */
extern ZELVANE_API const ZelvaneGuid ZELVANE_IID_IUnknown;
extern ZELVANE_API const ZelvaneGuid ZELVANE_IID_IClassFactory;
extern ZELVANE_API const ZelvaneGuid ZELVANE_IID_HostControl;  /* ZelvaneControl below */
extern ZELVANE_API const ZelvaneGuid ZELVANE_IID_PropertyPage; /* ZelvanePropertyPage below */
extern ZELVANE_API const ZelvaneGuid ZELVANE_CLSID_Control;
extern ZELVANE_API const ZelvaneGuid ZELVANE_CLSID_PropertyPage;

/* Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, hex digits in any case).
 * 1 on success, 0 for any other text. */
ZELVANE_API int32_t ZelvaneGuidFromString(const char* text, ZelvaneGuid* out);

/* An automation value. type says which field holds it; text is NUL-terminated, length its bytes. */
enum ZelvaneValueType {
    ZELVANE_VALUE_EMPTY = 0,
    ZELVANE_VALUE_I4 = 1,
    ZELVANE_VALUE_BOOL = 2,   /* in i4: 0 or 1 */
    ZELVANE_VALUE_STRING = 3,
    ZELVANE_VALUE_DOUBLE = 4
};
typedef struct ZelvaneValue {
    int32_t type;
    int32_t i4;
    double real;
    const char* text;
    size_t length;
} ZelvaneValue;

/* Invoke kinds. */
enum ZelvaneInvokeKind {
    ZELVANE_INVOKE_METHOD = 1,
    ZELVANE_INVOKE_PROPERTYGET = 2,
    ZELVANE_INVOKE_PROPERTYPUT = 4
};

/* Receives each page event: its dispatch id and name, and its arguments (valid during the call). */
typedef void (*ZelvaneEventCallback)(void* user, int32_t eventId, const char* eventName,
                                     const ZelvaneValue* args, int32_t argCount);

/* Receives the end of a call that InvokeAsync left pending: its status (ZELVANE_S_OK) and result
 * (valid during the call, owned by the control: no ClearValue). */
typedef void (*ZelvaneCompletionCallback)(void* user, int32_t status, const ZelvaneValue* result);

typedef struct ZelvaneClassFactory ZelvaneClassFactory;
typedef struct ZelvaneControl ZelvaneControl;
typedef struct ZelvanePropertyPage ZelvanePropertyPage;

typedef struct ZelvaneClassFactoryVtbl {
    int32_t (*QueryInterface)(ZelvaneClassFactory* self, const ZelvaneGuid* iid, void** out);
    uint32_t (*AddRef)(ZelvaneClassFactory* self);
    uint32_t (*Release)(ZelvaneClassFactory* self);
    /* A new object of the factory's class; outer must be null (no aggregation). */
    int32_t (*CreateInstance)(ZelvaneClassFactory* self, void* outer, const ZelvaneGuid* iid, void** out);
    /* Keeps the library from being unloadable while locked (lock 1) or lets it go (lock 0). */
    int32_t (*LockServer)(ZelvaneClassFactory* self, int32_t lock);
} ZelvaneClassFactoryVtbl;
struct ZelvaneClassFactory {
    const ZelvaneClassFactoryVtbl* vtbl;
};

typedef struct ZelvaneControlVtbl {
    int32_t (*QueryInterface)(ZelvaneControl* self, const ZelvaneGuid* iid, void** out);
    uint32_t (*AddRef)(ZelvaneControl* self);
    uint32_t (*Release)(ZelvaneControl* self);

    /* The page's object parameters ("activextype", "wndtype", "playmode", "needborder", "colors"),
     * one at a time, before CreateWindow; they are read when the window is created. Names are
     * compared without regard to letter case; a later value replaces an earlier one. */
    int32_t (*SetParameter)(ZelvaneControl* self, const char* name, const char* value);
    /* Creates the control's window as a child of parent (a plat::HWND) at the given rectangle;
     * ZELVANE_E_FAIL when the control or its main window cannot be created, ZELVANE_E_UNEXPECTED
     * when it already has a window. */
    int32_t (*CreateWindow)(ZelvaneControl* self, void* parent, int32_t x, int32_t y, int32_t width,
                            int32_t height);
    /* Moves and sizes the control's window; ZELVANE_E_UNEXPECTED without a window. */
    int32_t (*MoveWindow)(ZelvaneControl* self, int32_t x, int32_t y, int32_t width, int32_t height);
    /* The control's window (a plat::HWND), or null. */
    void* (*GetWindow)(ZelvaneControl* self);
    /* Destroys the window; ZELVANE_S_FALSE when there is none (a second call). */
    int32_t (*DestroyWindow)(ZelvaneControl* self);

    /* The dispatch id of a member name, compared without regard to letter case. */
    int32_t (*GetIDOfName)(ZelvaneControl* self, const char* name, int32_t* id);
    /* Calls a member. result is written (ZELVANE_VALUE_EMPTY for methods without a result) and must
     * be given back with ClearValue. Argument mismatches give a DISP_E code, not a crash. */
    int32_t (*Invoke)(ZelvaneControl* self, int32_t id, int32_t kind, const ZelvaneValue* args, int32_t argCount,
                      ZelvaneValue* result);
    void (*ClearValue)(ZelvaneControl* self, ZelvaneValue* value);
    /* Where events go; a null callback stops them. */
    int32_t (*SetEventSink)(ZelvaneControl* self, ZelvaneEventCallback callback, void* user);
    /* Invoke for hosts that keep serving while a call waits on a device. The log and configuration
     * exports, the configuration import and the upload may run their device transfer on a worker
     * thread: they then answer ZELVANE_E_PENDING at once (result empty), the message loop keeps
     * running, and completion is called from it on this thread with the method's result when the
     * transfer ends. A control runs one such transfer at a time; later ones wait their turn and
     * complete in call order. A control whose window is destroyed first never calls completion.
     * Every other call completes within: its status and result as Invoke gives them. */
    int32_t (*InvokeAsync)(ZelvaneControl* self, int32_t id, int32_t kind, const ZelvaneValue* args,
                           int32_t argCount, ZelvaneValue* result, ZelvaneCompletionCallback completion,
                           void* user);
} ZelvaneControlVtbl;
struct ZelvaneControl {
    const ZelvaneControlVtbl* vtbl;
};

typedef struct ZelvanePropertyPageVtbl {
    int32_t (*QueryInterface)(ZelvanePropertyPage* self, const ZelvaneGuid* iid, void** out);
    uint32_t (*AddRef)(ZelvanePropertyPage* self);
    uint32_t (*Release)(ZelvanePropertyPage* self);
    /* The page's caption ("General") and its size in pixels. */
    int32_t (*GetPageInfo)(ZelvanePropertyPage* self, const char** title, int32_t* width, int32_t* height);
} ZelvanePropertyPageVtbl;
struct ZelvanePropertyPage {
    const ZelvanePropertyPageVtbl* vtbl;
};

/* One member of the scripting surface, for hosts that offer it to pages by name. */
typedef struct ZelvaneMemberInfo {
    int32_t id;         /* dispatch id */
    const char* name;   /* the member's name, static */
    int32_t isProperty; /* 1 for the property, 0 for a method */
    int32_t paramCount; /* a method's parameters */
} ZelvaneMemberInfo;
/* Member `index` (0, 1, ...) of the control's table, in id order: 1 with *out written, 0 past the
 * last member or for a null out. */
ZELVANE_API int32_t ZelvaneGetMemberInfo(int32_t index, ZelvaneMemberInfo* out);

/* Self-registration into the per-user component registry, and the class objects. */
ZELVANE_API int32_t DllRegisterServer(void);
ZELVANE_API int32_t DllUnregisterServer(void);
ZELVANE_API int32_t DllGetClassObject(const ZelvaneGuid* clsid, const ZelvaneGuid* iid, void** out);
/* ZELVANE_S_OK when no object and no lock is alive, else ZELVANE_S_FALSE. */
ZELVANE_API int32_t DllCanUnloadNow(void);

#ifdef __cplusplus
}
#endif

#endif
