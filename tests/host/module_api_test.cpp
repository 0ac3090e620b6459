// libzelvane.so through its C entry points, loaded with dlopen as a host loads it.
#include "control/zelvane_api.h"
#include "platform/message_loop.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Drives the module's C interface in this process: loading fills one table of entry points and
// class and interface identifiers, and the tests reach the library through that table and the
// vtables of the objects it hands out. A test gets a factory, creates an object from it, and
// releases both. The table, the loaded module and the temporary registry are shared by all tests
// here, so each test has to release its objects and restore the environment it changes, or a later
// check of the unload state or registry would fail.
struct Library {
    void* handle = nullptr;
    decltype(&DllRegisterServer) registerServer = nullptr;
    decltype(&DllUnregisterServer) unregisterServer = nullptr;
    decltype(&DllGetClassObject) getClassObject = nullptr;
    decltype(&DllCanUnloadNow) canUnloadNow = nullptr;
    const ZelvaneGuid* controlClass = nullptr;
    const ZelvaneGuid* pageClass = nullptr;
    const ZelvaneGuid* factoryIid = nullptr;
    const ZelvaneGuid* controlIid = nullptr;
    const ZelvaneGuid* pageIid = nullptr;
    const ZelvaneGuid* unknownIid = nullptr;
};

// The registry and settings of this process live in a temporary folder; the library stays loaded
// for the whole program, as in a host.
const std::string& home() {
    // The static initialiser runs once, so each caller sees the same folder and the environment is
    // redirected a single time.
    static const std::string path = [] {
        // mkdtemp overwrites the X characters in place, so the pattern must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zelvane-module-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string folder = made ? made : "/tmp";
        setenv("HOME", folder.c_str(), 1);
        setenv("USERPROFILE", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
        return folder;
    }();
    return path;
}

Library& library() {
    static Library loaded = [] {
        // The redirect comes before dlopen, so that even code the library runs while loading sees
        // the temporary folders and not the user's own.
        home();
        Library lib;
        // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the
        // load instead of a later call. RTLD_LOCAL keeps its symbols out of the global scope,
        // which is why each is looked up through the handle.
        lib.handle = dlopen(ZELVANE_MODULE_DIR "/libzelvane.so", RTLD_NOW | RTLD_LOCAL);
        if (!lib.handle) return lib;
        auto find = [&](const char* name) { return dlsym(lib.handle, name); };
        lib.registerServer = reinterpret_cast<decltype(lib.registerServer)>(find("DllRegisterServer"));
        lib.unregisterServer = reinterpret_cast<decltype(lib.unregisterServer)>(find("DllUnregisterServer"));
        lib.getClassObject = reinterpret_cast<decltype(lib.getClassObject)>(find("DllGetClassObject"));
        lib.canUnloadNow = reinterpret_cast<decltype(lib.canUnloadNow)>(find("DllCanUnloadNow"));
        lib.controlClass = static_cast<const ZelvaneGuid*>(find("ZELVANE_CLSID_Control"));
        lib.pageClass = static_cast<const ZelvaneGuid*>(find("ZELVANE_CLSID_PropertyPage"));
        lib.factoryIid = static_cast<const ZelvaneGuid*>(find("ZELVANE_IID_IClassFactory"));
        lib.controlIid = static_cast<const ZelvaneGuid*>(find("ZELVANE_IID_HostControl"));
        lib.pageIid = static_cast<const ZelvaneGuid*>(find("ZELVANE_IID_PropertyPage"));
        lib.unknownIid = static_cast<const ZelvaneGuid*>(find("ZELVANE_IID_IUnknown"));
        return lib;
    }();
    return loaded;
}

// A registry file that does not exist reads as an empty string, so searches for a key in it find
// nothing.
std::string registryText() {
    std::ifstream file(home() + "/.config/zelvane/registry.ini");
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class ModuleApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no test calls through a null handle.
        ASSERT_NE(library().handle, nullptr) << dlerror();
        ASSERT_TRUE(library().registerServer && library().getClassObject && library().controlIid);
    }
    Library& lib() { return library(); }

    // The caller owns the returned reference and must release it. ASSERT macros need a void
    // function, so a failure is only recorded here; the pointer then stays null unless the call
    // set it, and callers assert on it.
    ZelvaneClassFactory* factory(const ZelvaneGuid* classId) {
        void* object = nullptr;
        EXPECT_EQ(lib().getClassObject(classId, lib().factoryIid, &object), ZELVANE_S_OK);
        return static_cast<ZelvaneClassFactory*>(object);
    }
};

TEST_F(ModuleApiTest, RegistersAndUnregistersTwiceInARow) {
    EXPECT_EQ(lib().registerServer(), ZELVANE_S_OK);
    EXPECT_EQ(lib().registerServer(), ZELVANE_S_OK);
    const std::string registered = registryText();
    // The search is for raw text, so the MiscStatus entry, with its line break, also demands that
    // the value directly follows its section header.
    for (const char* key : {"[CLSID\\" ZELVANE_CLSID_CONTROL_TEXT "\\InprocServer32]", "[Zelvane.ZelvaneCtrl.1\\CLSID]",
                            "[Zelvane.ZelvanePropPage.1\\CLSID]", "ThreadingModel=Apartment",
                            "[CLSID\\" ZELVANE_CLSID_CONTROL_TEXT "\\MiscStatus\\1]\n@=131473",
                            "[CLSID\\" ZELVANE_CLSID_CONTROL_TEXT
                            "\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}]",
                            "409=Controls that are safely scriptable", "@=ZelvaneLib"}) {
        EXPECT_NE(registered.find(key), std::string::npos) << key << "\n" << registered;
    }
    EXPECT_NE(registered.find(ZELVANE_MODULE_DIR "/libzelvane.so"), std::string::npos);
    EXPECT_EQ(lib().unregisterServer(), ZELVANE_S_OK);
    EXPECT_EQ(lib().unregisterServer(), ZELVANE_S_OK);
    const std::string left = registryText();
    EXPECT_EQ(left.find(ZELVANE_CLSID_CONTROL_TEXT), std::string::npos) << left;
    EXPECT_EQ(left.find("Zelvane.ZelvaneCtrl.1"), std::string::npos) << left;
    // Registers once more to show that a removed registration can be rebuilt.
    EXPECT_EQ(lib().registerServer(), ZELVANE_S_OK);
}

TEST_F(ModuleApiTest, RegistrationFailsCleanlyWhenTheRegistryCannotBeWritten) {
    const std::string blocked = home() + "/blocked";
    // The temporary stream closes at the end of this statement, so a regular file is in place
    // before the call. No folder can be created beneath a file, which makes writing the registry
    // fail.
    std::ofstream(blocked) << "a file where the configuration folder should be";
    setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
    EXPECT_EQ(lib().registerServer(), ZELVANE_SELFREG_E_TYPELIB);
    // EXPECT above lets the test go on after a mismatch, so this restore still runs and later
    // tests find their registry.
    setenv("XDG_CONFIG_HOME", (home() + "/.config").c_str(), 1);
}

TEST_F(ModuleApiTest, HandsOutFactoriesForItsTwoClassesOnly) {
    // Starts non-null so that the null check below proves the failed call cleared the output.
    void* object = reinterpret_cast<void*>(1);
    const ZelvaneGuid other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(lib().getClassObject(&other, lib().factoryIid, &object), ZELVANE_CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(lib().getClassObject(lib().controlClass, &other, &object), ZELVANE_E_NOINTERFACE);
    EXPECT_EQ(lib().getClassObject(lib().controlClass, lib().factoryIid, nullptr), ZELVANE_E_POINTER);
    ZelvaneClassFactory* pages = factory(lib().pageClass);
    ASSERT_NE(pages, nullptr);
    void* created = nullptr;
    EXPECT_EQ(pages->vtbl->CreateInstance(pages, nullptr, lib().controlIid, &created), ZELVANE_E_NOINTERFACE);
    ASSERT_EQ(pages->vtbl->CreateInstance(pages, nullptr, lib().pageIid, &created), ZELVANE_S_OK);
    auto* page = static_cast<ZelvanePropertyPage*>(created);
    const char* title = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    EXPECT_EQ(page->vtbl->GetPageInfo(page, &title, &width, &height), ZELVANE_S_OK);
    EXPECT_STREQ(title, "General");
    EXPECT_GT(width, 0);
    EXPECT_EQ(page->vtbl->Release(page), 0u);
    // Any non-null outer pointer asks for aggregation, so the address of a plain int is enough to
    // provoke the refusal.
    int outer = 0;
    EXPECT_EQ(pages->vtbl->CreateInstance(pages, &outer, lib().pageIid, &created), ZELVANE_CLASS_E_NOAGGREGATION);
    pages->vtbl->Release(pages);
    // Holds only if the page and the factory, and whatever earlier tests created in the shared
    // module, have been released.
    EXPECT_EQ(lib().canUnloadNow(), ZELVANE_S_OK);
}

TEST_F(ModuleApiTest, AControlLivesFromCreationToItsLastRelease) {
    ZelvaneClassFactory* controls = factory(lib().controlClass);
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(lib().canUnloadNow(), ZELVANE_S_FALSE);  // the factory's reference locks the module
    void* created = nullptr;
    ASSERT_EQ(controls->vtbl->CreateInstance(controls, nullptr, lib().controlIid, &created), ZELVANE_S_OK);
    // With the factory gone, the control alone must keep the module from being unloadable.
    controls->vtbl->Release(controls);
    auto* control = static_cast<ZelvaneControl*>(created);
    EXPECT_EQ(lib().canUnloadNow(), ZELVANE_S_FALSE);

    struct Heard {
        int count = 0;
        std::string name;
    } heard;
    // A lambda without captures converts to a plain C function pointer, so the record travels
    // through the user argument. The name is copied because the pointer is not known to outlive
    // the call.
    auto onEvent = [](void* user, std::int32_t, const char* name, const ZelvaneValue*, std::int32_t) {
        auto* record = static_cast<Heard*>(user);
        ++record->count;
        record->name = name;
    };
    EXPECT_EQ(control->vtbl->SetEventSink(control, onEvent, &heard), ZELVANE_S_OK);
    EXPECT_EQ(control->vtbl->SetParameter(control, "WNDTYPE", "2"), ZELVANE_S_OK);
    EXPECT_EQ(control->vtbl->MoveWindow(control, 0, 0, 10, 10), ZELVANE_E_UNEXPECTED);
    ASSERT_EQ(control->vtbl->CreateWindow(control, nullptr, 0, 0, 320, 240), ZELVANE_S_OK);
    EXPECT_EQ(control->vtbl->CreateWindow(control, nullptr, 0, 0, 320, 240), ZELVANE_E_UNEXPECTED);
    // One event in total: the refused second CreateWindow must not raise another.
    EXPECT_EQ(heard.count, 1);
    EXPECT_EQ(heard.name, "GetSelectWndInfo");
    // The test asks its own window tree about a handle made by the library, so both must work on
    // the same tree.
    auto* window = static_cast<plat::HWND>(control->vtbl->GetWindow(control));
    EXPECT_TRUE(plat::isWindow(window));

    std::int32_t id = 0;
    EXPECT_EQ(control->vtbl->GetIDOfName(control, "aboutbox", &id), ZELVANE_S_OK);
    // The fixed dispatch identifier that COM reserves for AboutBox.
    EXPECT_EQ(id, -552);
    EXPECT_EQ(control->vtbl->GetIDOfName(control, "Nothing", &id), ZELVANE_DISP_E_UNKNOWNNAME);
    ASSERT_EQ(control->vtbl->GetIDOfName(control, "GetFileVersion", &id), ZELVANE_S_OK);
    const ZelvaneValue args[] = {{ZELVANE_VALUE_STRING, 0, 0, "a", 1}, {ZELVANE_VALUE_I4, 3, 0, nullptr, 0}};
    ZelvaneValue result{};
    ASSERT_EQ(control->vtbl->Invoke(control, id, ZELVANE_INVOKE_METHOD, args, 2, &result), ZELVANE_S_OK);
    EXPECT_EQ(result.type, ZELVANE_VALUE_STRING);
    // The text must be read before ClearValue, which resets the value to empty.
    EXPECT_STREQ(result.text, "");
    control->vtbl->ClearValue(control, &result);
    EXPECT_EQ(result.type, ZELVANE_VALUE_EMPTY);
    // Three malformed calls, each with one fault: a negative count, a count of 2 with no array,
    // and an unknown invoke kind.
    EXPECT_EQ(control->vtbl->Invoke(control, id, ZELVANE_INVOKE_METHOD, args, -1, &result), ZELVANE_E_INVALIDARG);
    EXPECT_EQ(control->vtbl->Invoke(control, id, ZELVANE_INVOKE_METHOD, nullptr, 2, &result), ZELVANE_E_INVALIDARG);
    EXPECT_EQ(control->vtbl->Invoke(control, id, 99, args, 2, &result), ZELVANE_E_INVALIDARG);

    EXPECT_EQ(control->vtbl->DestroyWindow(control), ZELVANE_S_OK);
    EXPECT_FALSE(plat::isWindow(window));
    // Destroying again is harmless: S_FALSE is a success code that says there was nothing to do.
    EXPECT_EQ(control->vtbl->DestroyWindow(control), ZELVANE_S_FALSE);
    ASSERT_EQ(control->vtbl->GetIDOfName(control, "ZVA_ArrangeWindow", &id), ZELVANE_S_OK);
    const ZelvaneValue layout[] = {{ZELVANE_VALUE_I4, 4, 0, nullptr, 0}};
    // The control outlives its window, so a method call must still succeed without one.
    EXPECT_EQ(control->vtbl->Invoke(control, id, ZELVANE_INVOKE_METHOD, layout, 1, &result), ZELVANE_S_OK);
    EXPECT_EQ(control->vtbl->Release(control), 0u);
    EXPECT_EQ(lib().canUnloadNow(), ZELVANE_S_OK);
    // Handles messages still queued in this process, so that none are left for a later test.
    plat::pumpPending();
}

}  // namespace
