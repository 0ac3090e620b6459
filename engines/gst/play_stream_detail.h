// Helpers shared by the files of PlayStream.
#pragma once

#include "engine/kovel_api.h"
#include "trace.h"

#include <gst/gst.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace kovel::stream_detail {

inline constexpr std::int64_t ntpEpochOffsetNs = std::int64_t(2208988800) * 1000000000;  // 1900 to 1970
inline constexpr std::int64_t oneDayNs = std::int64_t(86400) * 1000000000;
inline constexpr std::size_t decodedHistory = 48;
inline constexpr std::size_t heldHigh = 16;  // frames held for stepping before the source is paused
inline constexpr std::size_t heldLow = 4;    // and resumed below this
inline constexpr double maxRate = 16.0;
inline constexpr double minRate = 1.0 / 16.0;

inline std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline GstElement* make(const char* factory) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element) trace("missing GStreamer element %s", factory);
    return element;
}

// The engine's error code for a pipeline error, and whether trying again cannot help.
inline int classifyError(GstMessage* message, bool& fatal) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(message, &details);
    guint status = 0;
    if (details) gst_structure_get_uint(details, "rtsp-status-code", &status);
    int code = KV_ERR_CONNECT;
    fatal = false;
    if (status == 401 || status == 403 ||
        (error && error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED)) {
        code = KV_ERR_AUTH;
        fatal = true;
    } else if (status == 404) {
        code = KV_ERR_CONNECT;
        fatal = true;
    } else if (status == 415 || status == 457 || status == 461 || status == 551) {
        code = KV_ERR_NOT_SUPPORTED;
        fatal = true;
    } else if (error && error->domain == GST_STREAM_ERROR &&
               (error->code == GST_STREAM_ERROR_CODEC_NOT_FOUND || error->code == GST_STREAM_ERROR_TYPE_NOT_FOUND ||
                error->code == GST_STREAM_ERROR_WRONG_TYPE || error->code == GST_STREAM_ERROR_FORMAT ||
                error->code == GST_STREAM_ERROR_DEMUX || error->code == GST_STREAM_ERROR_DECODE)) {
        code = KV_ERR_NOT_SUPPORTED;
        fatal = true;
    } else if (error && error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_NOT_FOUND) {
        code = KV_ERR_FILE;
        fatal = true;
    }
    trace("stream error (%s, status %u): %s", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)), status,
          error ? error->message : "?");
    g_clear_error(&error);
    g_free(debug);
    return code;
}

inline void unrefFrame(std::int64_t, GstBuffer*& buffer, GstCaps*& caps) {
    if (buffer) gst_buffer_unref(buffer);
    if (caps) gst_caps_unref(caps);
    buffer = nullptr;
    caps = nullptr;
}

// A sample of our own with the same content: appsink reuses the samples it hands out.
inline GstSample* ownSample(GstSample* sample) {
    return gst_sample_new(gst_sample_get_buffer(sample), gst_sample_get_caps(sample), gst_sample_get_segment(sample),
                          nullptr);
}

inline bool writeWhole(int fd, const std::uint8_t* data, std::size_t size, int& error) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

}  // namespace kovel::stream_detail
