// Helpers shared by the files of PlayStream.
#pragma once

#include "engine/kovel_api.h"
#include "engine_state.h"
#include "trace.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace kovel::stream_detail {

inline constexpr std::int64_t ntpEpochOffsetNs = std::int64_t(2208988800) * 1000000000;  // 1900 to 1970
inline constexpr std::int64_t oneDayNs = std::int64_t(86400) * 1000000000;
inline constexpr std::size_t decodedHistory = 48;
inline constexpr std::size_t heldHigh = 16;  // frames held for stepping before the source is paused
inline constexpr std::size_t heldLow = 4;    // and resumed below this
inline constexpr unsigned liveLatencyMs = 40;     // rtspsrc's jitter latency for live streams over UDP
inline constexpr unsigned replayLatencyMs = 500;  // recordings: no frame may be given up as late
inline constexpr double maxRate = 16.0;
inline constexpr double minRate = 1.0 / 16.0;

// The display delay of a live stream, from the number of display buffers. Frames are shown at their
// time plus this delay. It is 0 while frames come in time; a frame that comes late raises it at once
// to how late the frame came, at most buffers - 1 frame periods, so that the frames behind it are
// shown at their own pace instead of all at once; once frames come in time again it falls by 1/40
// of a frame period a frame (pictures run 2.5 % fast until the delay is gone). One buffer keeps it 0:
// every frame is shown as soon as it is decoded.
class DisplayDelay {
public:
    explicit DisplayDelay(int buffers) : buffers_(std::max(1, buffers)) {}
    // lateNs: how late the frame would be shown without a delay (negative when early); frameNs: the
    // frame period. Gives the delay to show it with.
    std::int64_t update(std::int64_t lateNs, std::int64_t frameNs) {
        const std::int64_t cap = std::int64_t(buffers_ - 1) * frameNs;
        peak_ = std::min(cap, std::max(lateNs, std::max<std::int64_t>(0, peak_ - frameNs / 40)));
        return std::max<std::int64_t>(0, peak_);
    }

private:
    int buffers_;
    std::int64_t peak_ = 0;
};

// What counts as jitter for the display delay: a frame that comes late once (a hiccup of a loaded
// machine, seen on loopback with no network jitter) is shown late and delays none of the frames
// behind it; lateness that comes again within the last frames raises the delay. Gives the second
// highest lateness of the last `window` frames: one late frame among them counts as in time, two
// raise the delay to the smaller of their two lateness values.
class RecurringLateness {
public:
    static constexpr int window = 8;  // 320 ms at 25 fps
    std::int64_t update(std::int64_t lateNs) {
        recent_[next_] = lateNs;
        next_ = (next_ + 1) % window;
        if (seen_ < window) ++seen_;
        std::int64_t highest = INT64_MIN, second = INT64_MIN;
        for (int i = 0; i < seen_; ++i) {
            if (recent_[i] > highest) {
                second = highest;
                highest = recent_[i];
            } else if (recent_[i] > second) {
                second = recent_[i];
            }
        }
        return seen_ < 2 ? std::min<std::int64_t>(lateNs, 0) : second;
    }

private:
    std::int64_t recent_[window] = {};
    int next_ = 0;
    int seen_ = 0;
};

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

// What paceDisplay keeps for a live stream: its display delay and the video sink (a reference of
// its own, let go with the probe) whose time offset it sets.
struct DisplayPacing {
    DisplayDelay delay;
    RecurringLateness lateness;
    GstElement* sink;
    DisplayPacing(DisplayDelay d, GstElement* s) : delay(d), sink(s) {}
    ~DisplayPacing() { gst_object_unref(sink); }
    DisplayPacing(const DisplayPacing&) = delete;
    DisplayPacing& operator=(const DisplayPacing&) = delete;
};

// A pad probe on the decoding queue's input: how late each frame arrives against its display time
// (the sink's clock, base time and latency), and the video sink's time offset set to the display
// delay for it (user data: the stream's DisplayPacing, owned by the probe).
inline GstPadProbeReturn paceDisplay(GstPad* pad, GstPadProbeInfo* info, gpointer user) {
    CallbackScope scope;
    auto* pacing = static_cast<DisplayPacing*>(user);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstElement* element = pacing->sink;
    GstBaseSink* sink = GST_BASE_SINK(element);
    GstClock* clock = gst_element_get_clock(element);
    GstEvent* segmentEvent = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (clock && segmentEvent && buffer && GST_BUFFER_PTS_IS_VALID(buffer) && gst_base_sink_get_sync(sink)) {
        const GstSegment* segment;
        gst_event_parse_segment(segmentEvent, &segment);
        guint64 running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (GST_CLOCK_TIME_IS_VALID(running)) {
            GstClockTime due = gst_element_get_base_time(element) + running + gst_base_sink_get_latency(sink);
            std::int64_t late = std::int64_t(gst_clock_get_time(clock)) - std::int64_t(due);
            std::int64_t frame = GST_BUFFER_DURATION_IS_VALID(buffer) ? std::int64_t(GST_BUFFER_DURATION(buffer)) : 0;
            if (frame <= 0 || frame > std::int64_t(GST_SECOND)) frame = 40 * std::int64_t(GST_MSECOND);
            std::int64_t offset = pacing->delay.update(pacing->lateness.update(late), frame);
            if (offset != gst_base_sink_get_ts_offset(sink)) gst_base_sink_set_ts_offset(sink, offset);
        }
    }
    if (segmentEvent) gst_event_unref(segmentEvent);
    if (clock) gst_object_unref(clock);
    return GST_PAD_PROBE_OK;
}

// The valve in front of the recording branch, kept on the video sink (touched only by the video
// branch's thread).
struct RecordGate {
    GstElement* valve;  // owned by the pipeline
    bool open;
};
inline constexpr const char* recordGateKey = "zelvane-record-gate";

// A pad probe before the decoder: drops the frames before the first key frame (and again after a
// flush), which would decode to grey or smeared pictures when joining a stream between key frames.
inline GstPadProbeReturn awaitKeyFrame(GstPad*, GstPadProbeInfo* info, gpointer seenKey) {
    CallbackScope scope;
    // The flush comes from the seeking thread, the buffers from the streaming thread.
    auto* seen = static_cast<std::atomic<bool>*>(seenKey);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_FLUSH) {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) seen->store(false);
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || seen->load()) return GST_PAD_PROBE_OK;
    if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)) return GST_PAD_PROBE_DROP;
    seen->store(true);
    return GST_PAD_PROBE_OK;
}

// Answers the decoder's allocation question for the video sink: frames may keep the decoder's own
// strides and padding (a video meta), so the decoder writes them in place instead of copying each.
inline GstPadProbeReturn offerVideoMeta(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION) return GST_PAD_PROBE_OK;
    gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
    return GST_PAD_PROBE_HANDLED;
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
