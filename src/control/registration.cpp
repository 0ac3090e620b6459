/*
 * Writes, removes and reads back the registry keys through which a host finds the control, its
 * property page and its type library. RegisterServer and UnregisterServer work in the order type
 * library, control, page and stop at the first failure, with a result code that tells the library
 * step from the class steps. Nothing is rolled back, so a failed run leaves its earlier changes in
 * place. ResolveServerPath follows the same keys from a name to the library file.
 */
#include "control/registration.h"

#include "control/zelvane_api.h"

#include <cstdio>

namespace registration {

namespace {

const std::string kControlClass = ZELVANE_CLSID_CONTROL_TEXT;
const std::string kPageClass = ZELVANE_CLSID_PROPPAGE_TEXT;

// Removes a key when it is there. False only when it is there and cannot be removed.
bool removeKey(plat::Registry& registry, const std::string& key) {
    if (!registry.keyExists(key)) return true;
    return registry.deleteKey(key);
}

bool registerTypeLibrary(plat::Registry& registry, const std::string& libraryPath) {
    const std::string version = std::string("TypeLib\\") + kLibraryId + "\\1.0";
    // Each later write is guarded by ok, so the first failure skips the rest and is what the
    // caller sees.
    bool ok = registry.setValue(version, "", "ZelvaneLib");
    ok = ok && registry.setValue(version + "\\0\\linux", "", libraryPath);
    ok = ok && registry.setValue(version + "\\FLAGS", "", "2");  // a control library
    ok = ok && registry.setValue(version + "\\HELPDIR", "", "");
    const struct {
        const char* id;
        const char* name;
    } interfaces[] = {{kDispatchInterfaceId, "_DZelvane"}, {kEventInterfaceId, "_DZelvaneEvents"}};
    for (const auto& item : interfaces) {
        const std::string key = std::string("Interface\\") + item.id;
        ok = ok && registry.setValue(key, "", item.name);
        ok = ok && registry.setValue(key + "\\TypeLib", "", kLibraryId);
        // Must match the version in the library's key above, since an interface finds its library
        // by id and version together.
        ok = ok && registry.setValue(key + "\\TypeLib", "Version", "1.0");
    }
    return ok;
}

bool unregisterTypeLibrary(plat::Registry& registry) {
    const std::string library = std::string("TypeLib\\") + kLibraryId;
    bool ok = removeKey(registry, library + "\\1.0");
    // The library's key goes with its last version.
    if (ok && registry.keyExists(library) && registry.subKeys(library).empty()) ok = removeKey(registry, library);
    ok = ok && removeKey(registry, std::string("Interface\\") + kDispatchInterfaceId);
    ok = ok && removeKey(registry, std::string("Interface\\") + kEventInterfaceId);
    return ok;
}

bool createCategory(plat::Registry& registry, const char* category, const char* description) {
    // 409: the description's language, English.
    return registry.setValue(std::string("Component Categories\\") + category, "409", description);
}

bool markImplemented(plat::Registry& registry, const std::string& classId, const char* category) {
    // The key's presence is the whole mark; it carries no value. For the control this runs before
    // registerClass, so the class key's subtree exists before its name is written.
    return registry.createKey("CLSID\\" + classId + "\\Implemented Categories\\" + category);
}

bool registerClass(plat::Registry& registry, const std::string& classId, const std::string& progId,
                   const std::string& typeName, const std::string& libraryPath, bool control) {
    const std::string key = "CLSID\\" + classId;
    bool ok = registry.setValue(key, "", typeName);
    ok = ok && registry.setValue(key + "\\InprocServer32", "", libraryPath);
    ok = ok && registry.setValue(key + "\\InprocServer32", "ThreadingModel", "Apartment");
    ok = ok && registry.setValue(key + "\\ProgID", "", progId);
    ok = ok && registry.setValue(progId, "", typeName);
    // The ProgID and the class point at each other: this link leads from name to class id, the
    // ProgID subkey above leads back.
    ok = ok && registry.setValue(progId + "\\CLSID", "", classId);
    // The property page passes false and ends here, with the server path and names only.
    if (control && ok) {
        // Room enough: the largest 32-bit value, 4294967295, takes 10 digits and the terminator.
        char misc[16];
        std::snprintf(misc, sizeof misc, "%u", unsigned(kMiscStatus));
        ok = registry.setValue(key + "\\MiscStatus", "", "0");
        // Subkey 1 is the content aspect, which gets the control's own flags; the default above
        // stays 0 for other aspects.
        ok = ok && registry.setValue(key + "\\MiscStatus\\1", "", misc);
        ok = ok && registry.createKey(key + "\\Control");
        ok = ok && registry.createKey(key + "\\Insertable");
        ok = ok && registry.setValue(key + "\\ToolboxBitmap32", "", libraryPath + ", 1");
        ok = ok && registry.setValue(key + "\\TypeLib", "", kLibraryId);
        ok = ok && registry.setValue(key + "\\Version", "", "1.0");
    }
    return ok;
}

bool unregisterClass(plat::Registry& registry, const std::string& classId, const std::string& progId) {
    // The ProgID is kept when the class key cannot be removed, because && stops there.
    return removeKey(registry, "CLSID\\" + classId) && removeKey(registry, progId);
}

// The control's factory: categories first, then the class.
bool registerControl(plat::Registry& registry, const std::string& libraryPath) {
    return createCategory(registry, kCategorySafeForScripting, "Controls that are safely scriptable") &&
           markImplemented(registry, kControlClass, kCategorySafeForScripting) &&
           createCategory(registry, kCategorySafeForInitializing,
                          "Controls safely initializable from persistent data") &&
           markImplemented(registry, kControlClass, kCategorySafeForInitializing) &&
           registerClass(registry, kControlClass, ZELVANE_PROGID_CONTROL, "Zelvane Control", libraryPath, true);
}

bool unregisterControl(plat::Registry& registry) {
    // Only the control's own marks go. The entries under Component Categories stay, as other
    // controls may share them.
    const std::string categories = "CLSID\\" + kControlClass + "\\Implemented Categories\\";
    return removeKey(registry, categories + kCategorySafeForScripting) &&
           removeKey(registry, categories + kCategorySafeForInitializing) &&
           unregisterClass(registry, kControlClass, ZELVANE_PROGID_CONTROL);
}

}  // namespace

std::int32_t RegisterServer(plat::Registry& registry, const std::string& libraryPath) {
    if (!registerTypeLibrary(registry, libraryPath)) return ZELVANE_SELFREG_E_TYPELIB;
    if (!registerControl(registry, libraryPath)) return ZELVANE_SELFREG_E_CLASS;
    if (!registerClass(registry, kPageClass, ZELVANE_PROGID_PROPPAGE, "Zelvane Property Page", libraryPath, false)) {
        return ZELVANE_SELFREG_E_CLASS;
    }
    return ZELVANE_S_OK;
}

std::int32_t UnregisterServer(plat::Registry& registry) {
    // Can be run again after a failure: removeKey counts a missing key as success, so a second run
    // passes over what is already gone.
    if (!unregisterTypeLibrary(registry)) return ZELVANE_SELFREG_E_TYPELIB;
    if (!unregisterControl(registry)) return ZELVANE_SELFREG_E_CLASS;
    if (!unregisterClass(registry, kPageClass, ZELVANE_PROGID_PROPPAGE)) return ZELVANE_SELFREG_E_CLASS;
    return ZELVANE_S_OK;
}

std::string ResolveServerPath(const plat::Registry& registry, const std::string& progIdOrClassId) {
    std::string classId = progIdOrClassId;
    // Must come before front(), which is undefined on an empty string.
    if (classId.empty()) return {};
    // A class id starts with a brace and is used as it stands. Anything else is taken as a ProgID:
    // "A.B" is looked up at "A.B\CLSID", and the id found there replaces it.
    if (classId.front() != '{') {
        const auto found = registry.getValue(classId + "\\CLSID", "");
        if (!found) return {};
        classId = *found;
    }
    // The same value registerClass wrote as the library path; an unregistered class gives an empty
    // string.
    const auto path = registry.getValue("CLSID\\" + classId + "\\InprocServer32", "");
    return path ? *path : std::string();
}

}  // namespace registration
