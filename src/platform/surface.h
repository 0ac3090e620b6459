// A window's or memory bitmap's backing store: width x height pixels of 0xAARRGGBB.
// Other threads (the engine's render threads) draw into window surfaces, so every access to the
// pixels of a surface that is shared across threads happens under its lock. The lock is recursive:
// an engine holds it while it renders a frame and then calls the draw callback, whose drawing takes
// it again.
#pragma once

#include "platform/types.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace plat {

class Surface {
public:
    Surface(std::int32_t width, std::int32_t height);  // negative sizes are taken as 0

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

    // Raw rows; the caller holds the lock when the surface is shared.
    Pixel* pixels() { return pixels_.data(); }
    const Pixel* pixels() const { return pixels_.data(); }
    Pixel* row(std::int32_t y) { return pixels_.data() + std::size_t(y) * std::size_t(width_); }

    // Pixel access with bounds checks: reads outside give 0, writes outside do nothing.
    Pixel at(std::int32_t x, std::int32_t y) const;
    void set(std::int32_t x, std::int32_t y, Pixel p);
    void fill(Pixel p);

    // New size; the overlapping top-left part is kept, new pixels are 0.
    void resize(std::int32_t width, std::int32_t height);

    std::recursive_mutex& mutex() { return mutex_; }

    // Set when something drew into the surface since the last composition. Every mark also counts
    // a change and stamps its wall-clock time, which pushers of composed pictures (the host's
    // frames) read without disturbing the flag.
    void markDirty() {
        changedAtMs_.store(wallClockMs(), std::memory_order_relaxed);
        generation_.fetch_add(1, std::memory_order_release);
        dirty_.store(true, std::memory_order_release);
    }
    bool takeDirty() { return dirty_.exchange(false, std::memory_order_acq_rel); }
    // The show state of the surface's own window (set by the window system on the user-interface
    // thread), for render threads that may skip pictures nobody sees; a window's ancestors are not
    // looked at. Surfaces of no window count as shown.
    void setShown(bool shown) { shown_.store(shown, std::memory_order_release); }
    bool shown() const { return shown_.load(std::memory_order_acquire); }
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
    // Milliseconds since 1970 (real time, whatever clock the message loop runs on) of the last mark.
    double changedAtMs() const { return changedAtMs_.load(std::memory_order_relaxed); }

private:
    std::int32_t width_ = 0;   // guarded by mutex_ when shared
    std::int32_t height_ = 0;  // guarded by mutex_ when shared
    std::vector<Pixel> pixels_;  // guarded by mutex_ when shared
    std::recursive_mutex mutex_;
    std::atomic<bool> dirty_{true};
    std::atomic<bool> shown_{true};
    std::atomic<std::uint64_t> generation_{1};
    std::atomic<double> changedAtMs_{0};

    static double wallClockMs();
};

// Holds a surface's lock for a scope.
using SurfaceLock = std::lock_guard<std::recursive_mutex>;

}  // namespace plat
