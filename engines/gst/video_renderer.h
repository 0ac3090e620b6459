// Puts decoded frames into a video window: converts the decoder's own output (I420, NV12 ...) to the
// window's 0xAARRGGBB pixels, scaled (and cropped to the display region), straight into the surface
// rows under the surface's lock; then calls the stream's draw callback with a
// device context of that surface and the display callback with the pixels, and marks the surface
// dirty. With device analytics shown (KV_EnableIVS) the latest shapes of the stream's ONVIF
// metadata are outlined into the surface before the draw callback runs.
//
// Render threads call render(); the API thread sets the window, callbacks and region. After
// detach() returns, no callback of this renderer runs again.
#pragma once

#include "engine/kovel_api.h"
#include "onvif_metadata.h"
#include "platform/types.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace kovel {

class VideoRenderer {
public:
    VideoRenderer(int handle, plat::HWND window);
    ~VideoRenderer();
    VideoRenderer(const VideoRenderer&) = delete;
    VideoRenderer& operator=(const VideoRenderer&) = delete;

    void setWindow(plat::HWND window);
    void setDrawCallback(KV_DrawCallback callback, void* user);
    void setDisplayCallback(KV_DisplayCallback callback, void* user);
    // The part of the picture to show, in picture pixels; nothing for the whole picture. A region
    // reaching past the picture is cut to it.
    void setRegion(std::optional<plat::Rect> region);

    // Shows one decoded frame described by info (the picture the region refers to). False when the
    // window has no surface, the frame cannot be read or converted, or the renderer is detached.
    bool render(GstBuffer* buffer, const GstVideoInfo& info);

    std::uint32_t framesDisplayed() const { return framesDisplayed_.load(); }
    void detach();

    // Device analytics: the metadata branch puts the latest shapes here; while shown, shapes that
    // came within the last second are outlined in analyticsColour on every rendered frame.
    AnalyticsShapes& analytics() { return analytics_; }
    void setAnalyticsShown(bool shown) { analyticsShown_ = shown; }
    // While on, frames are not drawn into a window that is hidden (a fisheye source's pane that
    // its arrangement does not show: its views still get every frame).
    void setOnlyWhenShown(bool on) { onlyWhenShown_ = on; }
    static constexpr std::uint32_t analyticsColour = 0xFF00FF00;  // opaque green
    static constexpr int analyticsLineWidth = 2;                  // surface pixels

private:
    // The conversion for the current input, source rectangle and surface size. A picture that is
    // scaled is first scaled plane by plane in its own format into a small frame of the surface's
    // size, then converted into the surface: several times cheaper than scaling while converting.
    struct Path {
        GstVideoConverter* scale = nullptr;    // input to scaled, cropped to the source rectangle
        GstBuffer* scaled = nullptr;
        GstVideoInfo scaledInfo{};
        GstVideoConverter* convert = nullptr;  // input or scaled to the surface's pixels
        GstVideoInfo input{};
        plat::Rect source{};
        int width = 0;
        int height = 0;
    };
    // Null if no conversion fits.
    Path* pathFor(const GstVideoInfo& info, const plat::Rect& source, int width, int height);
    void freePath();
    // With libyuv (ZELVANE_LIBYUV): 8-bit 4:2:0 planar pictures in the usual colour matrices are
    // scaled and converted by its vector code, three times faster than the converter. False when
    // the picture is not of that kind (the converter takes it).
    bool renderPlanar(const GstVideoFrame& input, const plat::Rect& source, std::uint32_t* pixels, int width,
                      int height);
    // Outlines the fresh analytics shapes into the surface's pixels; source is the shown part of a
    // picture of pictureWidth x pictureHeight, stretched to width x height.
    void drawAnalytics(std::uint32_t* pixels, int width, int height, const plat::Rect& source, int pictureWidth,
                       int pictureHeight);

    const int handle_;
    std::mutex mutex_;  // held for a whole render; guards every member below
    plat::HWND window_;
    KV_DrawCallback drawCallback_ = nullptr;
    void* drawUser_ = nullptr;
    KV_DisplayCallback displayCallback_ = nullptr;
    void* displayUser_ = nullptr;
    std::optional<plat::Rect> region_;
    bool detached_ = false;
    Path path_;  // kept while input, source rectangle and surface size stay the same
    std::vector<std::uint8_t> planes_;  // renderPlanar's scaled picture, of the surface's size
    std::vector<std::uint8_t> pixels_;  // renderPlanar's converted picture before a mild scaling
    std::atomic<std::uint32_t> framesDisplayed_{0};
    std::atomic<bool> analyticsShown_{false};
    std::atomic<bool> onlyWhenShown_{false};
    AnalyticsShapes analytics_;  // locks itself
};

}  // namespace kovel
