/*
 * Draws a floor with lines and markers as a 180 degree fisheye lens would see it, and serves the
 * still picture as an H.264 stream. renderFisheyeScene() works backwards, from each picture point
 * to a viewing direction, whose colour sceneColour() finds on the floor. fisheyeFactory() renders
 * the picture once; for each media the factory configures, a callback pushes it as a single
 * buffer, which the pipeline repeats at the frame rate.
 */
#include "fisheye_scene.h"

#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace devsim {
namespace {

struct Colour {
    double red, green, blue;
};

// What the lens sees in the direction (dx, dy, dz).
Colour sceneColour(double dx, double dy, double dz) {
    // Directions at 90 degrees from the axis never meet the floor, and dividing by a dz near 0
    // would blow up.
    if (dz <= 1e-6) return {40, 40, 40};
    const double x = dx / dz, y = dy / dz;  // the floor point
    if (std::abs(x) > fisheyeFloorHalfSide || std::abs(y) > fisheyeFloorHalfSide) return {40, 40, 40};
    // Discs are tested before lines, so a marker covers the lines that cross at its centre.
    for (const FisheyeMarker& marker : fisheyeMarkers)
        if (std::hypot(x - marker.floorX, y - marker.floorY) <= fisheyeMarkerRadius)
            return {double(marker.red), double(marker.green), double(marker.blue)};
    // Measures the distance to the nearest multiple of the spacing: 0.51 is 0.01 from 0.5 and on
    // the line, 0.52 is 0.02 away and off it.
    auto nearLine = [](double v) {
        return std::abs(v - std::round(v / fisheyeLineSpacing) * fisheyeLineSpacing) <= fisheyeLineHalfWidth;
    };
    if (nearLine(x) || nearLine(y)) return {255, 255, 255};
    return {96, 96, 96};
}

struct SceneImage {
    std::vector<std::uint8_t> pixels;
    int size = 0;
};

void onSceneMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer user) {
    auto* image = static_cast<SceneImage*>(user);
    GstElement* element = gst_rtsp_media_get_element(media);
    if (GstElement* source = gst_bin_get_by_name(GST_BIN(element), "scene")) {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, image->pixels.size(), nullptr);
        // Copies the pixels, so the image stays available for the next media.
        gst_buffer_fill(buffer, 0, image->pixels.data(), image->pixels.size());
        GST_BUFFER_PTS(buffer) = 0;
        GstFlowReturn result = GST_FLOW_OK;
        g_signal_emit_by_name(source, "push-buffer", buffer, &result);
        // The push-buffer signal doesn't take over the caller's reference, unlike the function
        // gst_app_src_push_buffer().
        gst_buffer_unref(buffer);
        g_signal_emit_by_name(source, "end-of-stream", &result);
        gst_object_unref(source);
    }
    gst_object_unref(element);
}

}  // namespace

std::vector<std::uint8_t> renderFisheyeScene(int size) {
    std::vector<std::uint8_t> pixels(std::size_t(size) * std::size_t(size) * 3, 0);
    const double centre = size / 2.0, radius = size / 2.0;
    // Four samples a pixel, so that the lines' edges are smooth.
    const double offsets[2] = {0.25, 0.75};
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            Colour sum{0, 0, 0};
            for (double oy : offsets) {
                for (double ox : offsets) {
                    const double px = column + ox - centre, py = row + oy - centre;
                    const double r = std::hypot(px, py) / radius;
                    if (r > 1) continue;  // black outside the circle
                    // The angle grows evenly with the distance from the centre. Halfway to the
                    // right edge r is 0.5 and the angle 45 degrees, so dx equals dz and the floor
                    // point is (1, 0), the red marker.
                    const double angle = r * M_PI / 2;
                    const double sideways = std::sin(angle);
                    // The exact centre has no sideways direction; the test avoids dividing 0 by 0.
                    const double dx = r > 0 ? px / (r * radius) * sideways : 0;
                    const double dy = r > 0 ? py / (r * radius) * sideways : 0;
                    const Colour c = sceneColour(dx, dy, std::cos(angle));
                    sum.red += c.red;
                    sum.green += c.green;
                    sum.blue += c.blue;
                }
            }
            std::uint8_t* p = &pixels[(std::size_t(row) * std::size_t(size) + std::size_t(column)) * 3];
            // Divides by four even when samples outside the circle were skipped, which blends the
            // rim into black: two samples of 40 give 20.
            p[0] = std::uint8_t(std::lround(sum.red / 4));
            p[1] = std::uint8_t(std::lround(sum.green / 4));
            p[2] = std::uint8_t(std::lround(sum.blue / 4));
        }
    }
    return pixels;
}

GstRTSPMediaFactory* fisheyeFactory(int size, int fps) {
    auto* image = new SceneImage{renderFisheyeScene(size), size};
    const std::string dimensions = "width=" + std::to_string(size) + ",height=" + std::to_string(size);
    // The still picture is repeated at the frame rate; constant quality keeps the lines crisp in
    // every frame, key frames included.
    const std::string launch =
        "( appsrc name=scene format=time caps=video/x-raw,format=RGB," + dimensions +
        ",framerate=0/1 ! imagefreeze is-live=true ! video/x-raw,framerate=" + std::to_string(fps) +
        "/1 ! videoconvert ! video/x-raw,format=I420 ! x264enc tune=zerolatency speed-preset=ultrafast "
        "bframes=0 key-int-max=" + std::to_string(fps) + " pass=quant quantizer=20 ! h264parse "
        "! rtph264pay name=pay0 pt=96 config-interval=-1 )";
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
    // Clients watching at the same time share one media, and so one encoder.
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    // The factory owns the image from here on: it is deleted when the handler is released, at the
    // latest with the factory.
    g_signal_connect_data(factory, "media-configure", G_CALLBACK(onSceneMediaConfigure), image,
                          [](gpointer data, GClosure*) { delete static_cast<SceneImage*>(data); }, GConnectFlags(0));
    return factory;
}

}  // namespace devsim
