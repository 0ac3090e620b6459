#include "platform/window_surface.h"

#include "platform/window_table.h"

#include <mutex>
#include <unordered_map>

namespace plat {

namespace {

// The surfaces of live windows by handle: the one piece of the window system that other threads
// read. Both members are guarded by mutex.
struct SurfaceIndex {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Surface>> surfaces;
};

SurfaceIndex& surfaceIndex() {
    static SurfaceIndex* index = new SurfaceIndex;  // lives for the whole process
    return *index;
}

std::uintptr_t idOf(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

}  // namespace

std::shared_ptr<Surface> windowSurface(HWND window) {
    if (!window) return nullptr;
    SurfaceIndex& index = surfaceIndex();
    std::lock_guard lock(index.mutex);
    auto it = index.surfaces.find(idOf(window));
    return it == index.surfaces.end() ? nullptr : it->second;
}

namespace detail {

void publishSurface(HWND window, std::shared_ptr<Surface> surface) {
    SurfaceIndex& index = surfaceIndex();
    std::lock_guard lock(index.mutex);
    index.surfaces[idOf(window)] = std::move(surface);
}

void withdrawSurface(HWND window) {
    std::shared_ptr<Surface> released;  // let go of outside the lock
    SurfaceIndex& index = surfaceIndex();
    std::lock_guard lock(index.mutex);
    auto it = index.surfaces.find(idOf(window));
    if (it == index.surfaces.end()) return;
    released = std::move(it->second);
    index.surfaces.erase(it);
}

bool isLiveHandle(HWND window) {
    if (!window) return false;
    SurfaceIndex& index = surfaceIndex();
    std::lock_guard lock(index.mutex);
    return index.surfaces.count(idOf(window)) != 0;
}

}  // namespace detail

}  // namespace plat
