// Helpers of the engine tests: where the engines are, a scratch folder, windows to render into,
// and a message handler that records what the engine reports.
#pragma once

#include "engine/kovel_lib.h"
#include "platform/types.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace enginetest {

// The folder of the simulated engine, and of a variant lacking chosen exports.
std::string simFolder();
std::string variantFolder(const std::string& name);
// Whether the binding's library is still mapped in the process (dlopen with RTLD_NOLOAD).
bool engineMapped(const std::string& folder);

// A fresh folder below the temporary folder, removed with the object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A top-level window of a test class, destroyed with the object. Its surface is what the engine
// renders into.
class TestWindow {
public:
    TestWindow(std::int32_t width, std::int32_t height);
    ~TestWindow();
    plat::HWND handle() const { return window_; }
    // A pixel of the window's surface as 0x00BBGGRR, read under the surface lock.
    plat::COLORREF pixel(std::int32_t x, std::int32_t y) const;

private:
    plat::HWND window_ = nullptr;
};

// Records the engine's messages; install with CKovelLib::SetMessageHandler(MessageLog::callback, &log).
class MessageLog {
public:
    struct Entry {
        std::int32_t handle;
        std::int32_t kind;
        std::thread::id thread;
    };
    static std::int32_t callback(std::int32_t handle, std::int32_t kind, void* user);
    std::vector<Entry> entries();
    bool contains(std::int32_t handle, std::int32_t kind);

private:
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Counts the draw callbacks of a stream and what they were given.
struct DrawCounter {
    static void callback(std::int32_t reserved, KV_HDC dc, void* user);
    std::mutex mutex;
    int calls = 0;
    bool nullDeviceContext = false;
    int count() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// The binding with the simulated engine loaded on the virtual clock; unloaded at the end.
class SimEngine {
public:
    SimEngine();
    ~SimEngine();
    CKovelLib& lib() { return lib_; }
    bool loaded() const { return loaded_; }
    // Runs an engine command; its result.
    std::int32_t command(const std::string& text) { return lib_.Command(text.c_str()); }
    // Moves the virtual clock on in steps of at most a second (so every frame is drawn).
    void advance(std::int64_t milliseconds);

private:
    CKovelLib lib_;
    bool loaded_ = false;
};

}  // namespace enginetest
