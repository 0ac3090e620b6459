/*
 * Stores pixels row after row without gaps, so (x, y) lies at y * width + x. None of these methods
 * takes the lock; the caller must hold it when the surface is shared. Of them only resize marks
 * the surface dirty.
 */
#include "platform/surface.h"

#include <algorithm>
#include <chrono>

namespace plat {

Surface::Surface(std::int32_t width, std::int32_t height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(std::size_t(width_) * std::size_t(height_), 0) {}

Pixel Surface::at(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
}

void Surface::set(std::int32_t x, std::int32_t y, Pixel p) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] = p;
}

void Surface::fill(Pixel p) { std::fill(pixels_.begin(), pixels_.end(), p); }

void Surface::resize(std::int32_t width, std::int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size keeps the buffer and adds no dirty mark.
    if (width == width_ && height == height_) return;
    std::vector<Pixel> next(std::size_t(width) * std::size_t(height), 0);
    const std::int32_t w = std::min(width, width_);
    const std::int32_t h = std::min(height, height_);
    // Rows are copied singly because their starting offsets change: from width 4 to 6, row 1 moves
    // from index 4 to 6. Pointers from pixels() or row() are invalid afterwards.
    for (std::int32_t y = 0; y < h; ++y)
        std::copy_n(pixels_.begin() + std::ptrdiff_t(y) * width_, w, next.begin() + std::ptrdiff_t(y) * width);
    pixels_ = std::move(next);
    width_ = width;
    height_ = height;
    markDirty();
}

double Surface::wallClockMs() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
}

}  // namespace plat
