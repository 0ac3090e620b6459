/*
 * Supplies the fixtures that the engine tests are built from. ScratchFolder, TestWindow and
 * SimEngine acquire in the constructor and release in the destructor, so a test that stops early
 * still cleans up. The two callbacks find their object through the user pointer and lock its
 * mutex, which lets a test read the results while another thread is still reporting; the object
 * must outlive its registration with the engine.
 */
#include "engine_test_support.h"

#include "platform/surface.h"
#include "platform/window_class.h"
#include "platform/window_surface.h"
#include "platform/window_tree.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>

namespace enginetest {
namespace {
constexpr const char* testClassName = "ZelvaneEngineTestWindow";

void registerTestClass() {
    // The static's initialiser runs once per process, on the first call, so each TestWindow can
    // ask for the class without registering it again.
    static const bool registered = [] {
        plat::WindowClass windowClass;
        windowClass.name = testClassName;
        windowClass.windowProc = plat::defWindowProc;
        return plat::registerClass(windowClass);
    }();
    (void)registered;
}
}  // namespace

std::string simFolder() { return ZELVANE_DIST_SIM; }

std::string variantFolder(const std::string& name) { return std::string(ZELVANE_ENGINE_VARIANTS) + "/" + name; }

bool engineMapped(const std::string& folder) {
    // With RTLD_NOLOAD, dlopen succeeds only for a library that is already mapped, but it still
    // adds a reference, which the dlclose below gives back. Without that, the check itself would
    // keep the engine mapped.
    void* handle = dlopen((folder + "/" + kKovelLibraryName).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

ScratchFolder::ScratchFolder() {
    static std::atomic<int> counter{0};
    // The random number keeps processes running at the same time apart, and the counter keeps the
    // folders of one process apart.
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("zelvane-engine-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The overload with an error code does not throw, which a destructor must not do.
    std::filesystem::remove_all(path_, ignored);
}

TestWindow::TestWindow(std::int32_t width, std::int32_t height) {
    registerTestClass();
    window_ = plat::createWindow(testClassName, "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, width, height, nullptr);
}

TestWindow::~TestWindow() {
    if (window_ != nullptr) plat::destroyWindow(window_);
}

plat::COLORREF TestWindow::pixel(std::int32_t x, std::int32_t y) const {
    auto surface = plat::windowSurface(window_);
    // Colours have the form 0x00BBGGRR, so a value with its top byte set cannot be mistaken for a
    // pixel.
    if (!surface) return 0xFFFFFFFF;
    plat::SurfaceLock lock(surface->mutex());
    return plat::colorrefFromPixel(surface->at(x, y));
}

std::int32_t MessageLog::callback(std::int32_t handle, std::int32_t kind, void* user) {
    auto* log = static_cast<MessageLog*>(user);
    std::lock_guard lock(log->mutex_);
    log->entries_.push_back(Entry{handle, kind, std::this_thread::get_id()});
    return 0;
}

std::vector<MessageLog::Entry> MessageLog::entries() {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can walk it while new messages arrive.
    return entries_;
}

bool MessageLog::contains(std::int32_t handle, std::int32_t kind) {
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_)
        if (entry.handle == handle && entry.kind == kind) return true;
    return false;
}

void DrawCounter::callback(std::int32_t, KV_HDC dc, void* user) {
    auto* counter = static_cast<DrawCounter*>(user);
    std::lock_guard lock(counter->mutex);
    ++counter->calls;
    if (dc == nullptr) counter->nullDeviceContext = true;
}

SimEngine::SimEngine() {
    loaded_ = lib_.InitLib(simFolder().c_str()) == 0;
    if (loaded_) lib_.Command("clock virtual 1709632800");  // 2024-03-05 10:00:00 UTC
}

SimEngine::~SimEngine() {
    // Only a successful InitLib is paired with FiniLib.
    if (loaded_) lib_.FiniLib();
}

void SimEngine::advance(std::int64_t milliseconds) {
    while (milliseconds > 0) {
        // 2500 ms become steps of 1000, 1000 and 500; zero or less sends nothing. A failed step
        // ends this function but not the calling test.
        const std::int64_t step = std::min<std::int64_t>(milliseconds, 1000);
        ASSERT_EQ(command("advance " + std::to_string(step)), 0);
        milliseconds -= step;
    }
}

}  // namespace enginetest
