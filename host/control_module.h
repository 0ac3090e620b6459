// The control library as the host sees it: found through the component registry by ProgID (the
// host registers the library first when the ProgID is not registered yet) or taken from a given
// folder, loaded with dlopen, and asked for its class factory.
#pragma once

#include "control/zelvane_api.h"

#include <cstdint>
#include <string>
#include <vector>

class ControlModule {
public:
    ControlModule() = default;
    ~ControlModule();
    ControlModule(const ControlModule&) = delete;
    ControlModule& operator=(const ControlModule&) = delete;

    // Loads libzelvane.so from moduleDir when it is not empty; otherwise resolves progId through
    // the registry, registering moduleFallback (a library path) first when the ProgID is unknown.
    // False with error() set when the library, its entry points or the class cannot be had.
    bool load(const std::string& moduleDir, const std::string& progId, const std::string& moduleFallback);

    // A new control; null with error() set on failure. The caller releases it.
    ZelvaneControl* createControl();

    // Passes a text to the engine the control loaded (libkovel.so beside the control library,
    // already loaded by it): its result, or false when no engine is loaded or it has no command
    // entry (error() then says why).
    bool engineCommand(const std::string& text, std::int32_t& result);

    // The control's members in id order, from the library's table; empty when the library
    // does not list them.
    std::vector<ZelvaneMemberInfo> members();

    const std::string& libraryPath() const { return libraryPath_; }
    const std::string& error() const { return error_; }

private:
    bool openLibrary(const std::string& path);
    void* symbol(const char* name);

    // Loaded with dlopen itself: the library's load hook loads the engine through the platform's
    // loader, which must not be inside a load of its own at that moment.
    void* library_ = nullptr;
    std::string libraryPath_;
    std::string error_;
    ZelvaneGuid classId_{};
    ZelvaneClassFactory* factory_ = nullptr;
    decltype(&ZelvaneGuidFromString) guidFromString_ = nullptr;
};
