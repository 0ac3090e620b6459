#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <mutex>
#include <utility>

namespace plat {
namespace {
// dlerror() keeps one message per thread, but dlopen and dlsym may still race on it inside some C
// libraries; one lock keeps a call and its error text together. It is recursive because a library's
// load hook may itself load a library through this type while dlopen runs on the same thread.
std::recursive_mutex& loaderMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::string takeLoaderError(const char* fallback) {
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : std::string(fallback);
}
}  // namespace

DynamicLibrary::~DynamicLibrary() { close(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool DynamicLibrary::open(const std::string& path) {
    close();
    std::lock_guard lock(loaderMutex());
    dlerror();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        error_ = takeLoaderError("cannot load library");
        return false;
    }
    error_.clear();
    return true;
}

void* DynamicLibrary::symbol(const char* name) {
    if (handle_ == nullptr || name == nullptr) {
        error_ = handle_ == nullptr ? "no library loaded" : "no symbol name";
        return nullptr;
    }
    std::lock_guard lock(loaderMutex());
    dlerror();
    void* address = dlsym(handle_, name);
    if (address == nullptr) {
        error_ = takeLoaderError("symbol not found");
        return nullptr;
    }
    error_.clear();
    return address;
}

void DynamicLibrary::close() {
    if (handle_ == nullptr) return;
    std::lock_guard lock(loaderMutex());
    dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace plat
