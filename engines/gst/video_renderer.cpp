#include "video_renderer.h"

#include "platform/dc.h"
#include "platform/surface.h"
#include "platform/window_surface.h"

#include <algorithm>
#include <cstring>

namespace kovel {

VideoRenderer::VideoRenderer(int handle, plat::HWND window) : handle_(handle), window_(window) {}

void VideoRenderer::setWindow(plat::HWND window) {
    std::lock_guard lock(mutex_);
    window_ = window;
}

void VideoRenderer::setDrawCallback(KV_DrawCallback callback, void* user) {
    std::lock_guard lock(mutex_);
    drawCallback_ = callback;
    drawUser_ = user;
}

void VideoRenderer::setDisplayCallback(KV_DisplayCallback callback, void* user) {
    std::lock_guard lock(mutex_);
    displayCallback_ = callback;
    displayUser_ = user;
}

void VideoRenderer::setRegion(std::optional<plat::Rect> region) {
    std::lock_guard lock(mutex_);
    region_ = region;
}

bool VideoRenderer::hasRegion() {
    std::lock_guard lock(mutex_);
    return region_.has_value();
}

void VideoRenderer::detach() {
    std::lock_guard lock(mutex_);
    detached_ = true;
    drawCallback_ = nullptr;
    displayCallback_ = nullptr;
}

plat::Size VideoRenderer::targetSize() {
    plat::HWND window;
    {
        std::lock_guard lock(mutex_);
        window = window_;
    }
    if (!window) return {};
    auto surface = plat::windowSurface(window);
    if (!surface) return {};
    plat::SurfaceLock lock(surface->mutex());
    return {surface->width(), surface->height()};
}

bool VideoRenderer::render(const VideoImage& image, int pictureWidth, int pictureHeight) {
    std::lock_guard lock(mutex_);
    if (detached_ || !window_ || !image.data || image.width <= 0 || image.height <= 0) return false;
    auto surface = plat::windowSurface(window_);
    if (!surface) return false;

    // The source rectangle in image pixels.
    int left = 0, top = 0, right = image.width, bottom = image.height;
    if (region_ && pictureWidth > 0 && pictureHeight > 0) {
        left = int(std::int64_t(region_->left) * image.width / pictureWidth);
        right = int(std::int64_t(region_->right) * image.width / pictureWidth);
        top = int(std::int64_t(region_->top) * image.height / pictureHeight);
        bottom = int(std::int64_t(region_->bottom) * image.height / pictureHeight);
        left = std::clamp(left, 0, image.width - 1);
        top = std::clamp(top, 0, image.height - 1);
        right = std::clamp(right, left + 1, image.width);
        bottom = std::clamp(bottom, top + 1, image.height);
    }
    const int sourceWidth = right - left;
    const int sourceHeight = bottom - top;

    plat::SurfaceLock surfaceLock(surface->mutex());
    const int width = surface->width();
    const int height = surface->height();
    if (width <= 0 || height <= 0) return false;
    if (sourceWidth == width && sourceHeight == height) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* from = image.data + std::size_t(top + y) * image.stride + std::size_t(left) * 4;
            std::memcpy(surface->row(y), from, std::size_t(width) * 4);
        }
    } else {
        if (columnMap_.size() != std::size_t(width) || mapLeft_ != left || mapSourceWidth_ != sourceWidth) {
            columnMap_.resize(std::size_t(width));
            mapLeft_ = left;
            mapSourceWidth_ = sourceWidth;
            for (int x = 0; x < width; ++x) columnMap_[std::size_t(x)] = left + int(std::int64_t(x) * sourceWidth / width);
        }
        for (int y = 0; y < height; ++y) {
            int sourceRow = top + int(std::int64_t(y) * sourceHeight / height);
            auto* from = reinterpret_cast<const plat::Pixel*>(image.data + std::size_t(sourceRow) * image.stride);
            plat::Pixel* to = surface->row(y);
            for (int x = 0; x < width; ++x) to[x] = from[columnMap_[std::size_t(x)]];
        }
    }
    std::uint32_t number = framesDisplayed_.fetch_add(1) + 1;
    if (drawCallback_) {
        plat::HDC dc = plat::createSurfaceDC(surface);
        if (dc) {
            drawCallback_(0, dc, drawUser_);
            plat::deleteDC(dc);
        }
    }
    if (displayCallback_) {
        KV_Frame frame{width, height, surface->pixels(), number};
        displayCallback_(handle_, &frame, displayUser_);
    }
    surface->markDirty();
    return true;
}

}  // namespace kovel
