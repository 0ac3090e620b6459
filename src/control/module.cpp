#include "control/module.h"

#include "config/plugin_env.h"
#include "control/about_box.h"
#include "control/zelvane_ctrl.h"
#include "engine/kovel_lib.h"
#include "mainwindow/device_transfers.h"
#include "window/plugin_trace.h"
#include "window/plugin_window.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

namespace zelvane_module {

namespace {

std::atomic<std::uint32_t> liveObjects{0};
std::atomic<std::uint32_t> serverLocks{0};
bool started = false;
bool exitHookSet = false;

// At process exit the loader may finalise the engine before this library, so the module ends
// from an exit handler, which runs while every library is still intact (and, for a library
// unloaded before exit, when it is unloaded).
void endAtExit() { End(); }

}  // namespace

bool Start() {
    if (started) return true;
    const bool pluginClass = RegisterPluginWindowClass() != 0;
    const bool controlClass = CZelvaneCtrl::RegisterWindowClass();
    const bool timeBarClass = CPlayBarTimeCtrl_Base::RegisterWindowClass();
    const bool aboutClass = RegisterAboutBoxClass();
    CPluginEnv& env = GetPluginEnv();
    const std::string folder = env.GetModuleFolder();
    if (env.GetEngine().InitLib(folder.c_str()) != 0) PluginTrace("Kovel InitLib failed!");
    // The environment's router only looks up the control and posts, on whatever thread the engine uses.
    env.GetEngine().SetMessageHandler(PluginEngineMessageCallback, nullptr);
    started = true;
    // Registered after the engine started, so that it runs before the engine's own exit handlers.
    if (!exitHookSet) exitHookSet = std::atexit(endAtExit) == 0;
    return pluginClass && controlClass && timeBarClass && aboutClass;
}

void End() {
    if (!started) return;
    // A device file transfer still running on its worker is inside the engine; the engine's own
    // time limits bound the wait.
    WaitForDeviceTransfers();
    GetPluginEnv().GetEngine().FiniLib();
    UnregisterAboutBoxClass();
    CPlayBarTimeCtrl_Base::UnregisterWindowClass();
    CZelvaneCtrl::UnregisterWindowClass();
    UnregisterPluginWindowClass();
    started = false;
}

bool Started() { return started; }

void ObjectCreated() { ++liveObjects; }
void ObjectDestroyed() { --liveObjects; }
std::uint32_t Lock() { return ++serverLocks; }
std::uint32_t Unlock() {
    std::uint32_t current = serverLocks.load();
    while (current > 0 && !serverLocks.compare_exchange_weak(current, current - 1)) {
    }
    return current > 0 ? current - 1 : 0;
}
bool CanUnload() { return liveObjects.load() == 0 && serverLocks.load() == 0 && RunningDeviceTransfers() == 0; }

std::string LibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryPath), &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

}  // namespace zelvane_module
