#include "control_module.h"

#include "platform/registry.h"

#include <dlfcn.h>
#include <unistd.h>

namespace {

// The library path registered for a ProgID, and its class id text; empty when not registered or
// when the registered file is gone.
std::string registeredPath(const std::string& progId, std::string& classIdText) {
    const std::string file = plat::Registry::defaultPath();
    if (file.empty()) return {};
    const plat::Registry registry(file);
    const auto classId = registry.getValue(progId + "\\CLSID", "");
    if (!classId) return {};
    const auto path = registry.getValue("CLSID\\" + *classId + "\\InprocServer32", "");
    if (!path || access(path->c_str(), R_OK) != 0) return {};
    classIdText = *classId;
    return *path;
}

}  // namespace

ControlModule::~ControlModule() {
    if (factory_) factory_->vtbl->Release(factory_);
    factory_ = nullptr;
    // The library stays loaded until the process ends: a host never unloads its control while
    // objects of it may still be alive, and its window classes live in the shared platform.
}

bool ControlModule::openLibrary(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error_ = "cannot load " + path + ": " + (reason ? reason : "unknown error");
        return false;
    }
    // A second library replaces the first only after it loaded; the first stays loaded (see the
    // destructor).
    library_ = handle;
    libraryPath_ = path;
    return true;
}

std::vector<ZelvaneMemberInfo> ControlModule::members() {
    std::vector<ZelvaneMemberInfo> list;
    auto getMember = reinterpret_cast<decltype(&ZelvaneGetMemberInfo)>(symbol("ZelvaneGetMemberInfo"));
    if (!getMember) return list;
    ZelvaneMemberInfo info{};
    for (std::int32_t index = 0; getMember(index, &info); ++index) list.push_back(info);
    return list;
}

void* ControlModule::symbol(const char* name) { return library_ ? dlsym(library_, name) : nullptr; }

bool ControlModule::load(const std::string& moduleDir, const std::string& progId, const std::string& moduleFallback) {
    std::string classIdText = ZELVANE_CLSID_CONTROL_TEXT;
    if (!moduleDir.empty()) {
        if (!openLibrary(moduleDir + "/libzelvane.so")) return false;
    } else {
        std::string path = registeredPath(progId, classIdText);
        if (path.empty()) {
            // Not registered: register the library we were built with, then resolve again.
            if (moduleFallback.empty() || !openLibrary(moduleFallback)) {
                if (error_.empty()) error_ = "the ProgID " + progId + " is not registered";
                return false;
            }
            auto registerServer = reinterpret_cast<decltype(&DllRegisterServer)>(symbol("DllRegisterServer"));
            if (!registerServer || registerServer() != ZELVANE_S_OK) {
                error_ = "registering " + moduleFallback + " failed";
                return false;
            }
            path = registeredPath(progId, classIdText);
            if (path.empty()) {
                error_ = "the ProgID " + progId + " is not registered";
                return false;
            }
            if (path != libraryPath_ && !openLibrary(path)) return false;
        } else if (!openLibrary(path)) {
            return false;
        }
    }
    guidFromString_ = reinterpret_cast<decltype(&ZelvaneGuidFromString)>(symbol("ZelvaneGuidFromString"));
    if (!guidFromString_ || !guidFromString_(classIdText.c_str(), &classId_)) {
        error_ = "bad class id " + classIdText;
        return false;
    }
    auto getClassObject = reinterpret_cast<decltype(&DllGetClassObject)>(symbol("DllGetClassObject"));
    if (!getClassObject) {
        error_ = "no DllGetClassObject in " + libraryPath_;
        return false;
    }
    // Interface ids are data exported by the library.
    auto* factoryIid = static_cast<const ZelvaneGuid*>(symbol("ZELVANE_IID_IClassFactory"));
    if (!factoryIid) {
        error_ = "no class factory interface id in " + libraryPath_;
        return false;
    }
    void* factory = nullptr;
    const std::int32_t status = getClassObject(&classId_, factoryIid, &factory);
    if (status != ZELVANE_S_OK || !factory) {
        error_ = "the class is not available";
        return false;
    }
    factory_ = static_cast<ZelvaneClassFactory*>(factory);
    return true;
}

ZelvaneControl* ControlModule::createControl() {
    if (!factory_) {
        error_ = "no control library loaded";
        return nullptr;
    }
    auto* controlIid = static_cast<const ZelvaneGuid*>(symbol("ZELVANE_IID_HostControl"));
    if (!controlIid) {
        error_ = "no control interface id in " + libraryPath_;
        return nullptr;
    }
    void* object = nullptr;
    const std::int32_t status = factory_->vtbl->CreateInstance(factory_, nullptr, controlIid, &object);
    if (status != ZELVANE_S_OK || !object) {
        error_ = "the control could not be created";
        return nullptr;
    }
    return static_cast<ZelvaneControl*>(object);
}

bool ControlModule::engineCommand(const std::string& text, std::int32_t& result) {
    if (libraryPath_.empty()) {
        error_ = "no control library loaded";
        return false;
    }
    const std::size_t slash = libraryPath_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : libraryPath_.substr(0, slash);
    const std::string engine = folder + "/libkovel.so";
    // Only the engine the control has loaded: never load a second one behind its back.
    void* handle = dlopen(engine.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        error_ = "no engine is loaded";
        return false;
    }
    auto command = reinterpret_cast<std::int32_t (*)(const char*)>(dlsym(handle, "KV_Command"));
    if (!command) {
        dlclose(handle);
        error_ = "the engine has no command entry";
        return false;
    }
    result = command(text.c_str());
    dlclose(handle);  // drops the reference taken above; the control's own stays
    return true;
}
