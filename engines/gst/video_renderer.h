// Puts decoded frames into a video window: scales (and crops to the display region) into the
// window's surface under its lock, then calls the stream's draw callback with a device context of
// that surface and the display callback with the pixels, and marks the surface dirty.
//
// Render threads call render(); the API thread sets the window, callbacks and region. After
// detach() returns, no callback of this renderer runs again.
#pragma once

#include "engine/kovel_api.h"
#include "platform/types.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace kovel {

// A frame in memory, 0xAARRGGBB pixels (B, G, R, A bytes).
struct VideoImage {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

class VideoRenderer {
public:
    VideoRenderer(int handle, plat::HWND window);

    void setWindow(plat::HWND window);
    void setDrawCallback(KV_DrawCallback callback, void* user);
    void setDisplayCallback(KV_DisplayCallback callback, void* user);
    // The part of the picture to show, in picture pixels; nothing for the whole picture.
    void setRegion(std::optional<plat::Rect> region);
    bool hasRegion();

    // Shows one frame. pictureWidth and pictureHeight give the size of the decoded picture that
    // the region refers to (the image may already be scaled). False when the window has no
    // surface or the renderer is detached.
    bool render(const VideoImage& image, int pictureWidth, int pictureHeight);

    // The size of the window's surface (0 x 0 without a window).
    plat::Size targetSize();
    std::uint32_t framesDisplayed() const { return framesDisplayed_.load(); }
    void detach();

private:
    const int handle_;
    std::mutex mutex_;  // held for a whole render; guards every member below
    plat::HWND window_;
    KV_DrawCallback drawCallback_ = nullptr;
    void* drawUser_ = nullptr;
    KV_DisplayCallback displayCallback_ = nullptr;
    void* displayUser_ = nullptr;
    std::optional<plat::Rect> region_;
    bool detached_ = false;
    std::vector<int> columnMap_;  // source column of each target column, rebuilt when sizes change
    int mapLeft_ = -1;
    int mapSourceWidth_ = -1;
    std::atomic<std::uint32_t> framesDisplayed_{0};
};

}  // namespace kovel
