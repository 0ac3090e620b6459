// PlayStream's controls, called on the API thread.
#include "play_stream.h"

#include "engine_state.h"
#include "play_stream_detail.h"
#include "local_file.h"
#include "time_text.h"
#include "trace.h"

#include <gst/video/video.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace kovel {

using namespace stream_detail;

// ---- Controls ---------------------------------------------------------------------------------

int PlayStream::pause() {
    if (int code = failure_.load()) return code;
    {
        // Recorded at once under the mutex, so a frameForward that follows sees the pause and
        // knows it has to set the pipeline running. The state change itself goes through enqueue,
        // and its outcome isn't part of the return value.
        std::lock_guard lock(mutex_);
        paused_ = true;
    }
    enqueue([this] { setPipelineState(GST_STATE_PAUSED); });
    return 0;
}

// Leaves step mode as well as pause. The frames in held_ have already been taken out of the
// pipeline and are dropped here unshown, so a seekable source is sent back to the shown position
// to deliver them again; a source that can't seek goes on without them.
int PlayStream::resume() {
    if (int code = failure_.load()) return code;
    bool wasStepping;
    std::int64_t position;
    GstElement* sink = nullptr;
    {
        std::lock_guard lock(mutex_);
        wasStepping = stepMode_;
        stepMode_ = false;
        stepHold_ = false;
        stepsWanted_ = 0;
        for (GstSample* sample : held_) gst_sample_unref(sample);
        held_.clear();
        paused_ = false;
        position = position_;
        // A reference of our own keeps the sink alive once the mutex is released, so the property
        // is set without holding the lock.
        if (videoSink_) sink = GST_ELEMENT(gst_object_ref(videoSink_));
    }
    if (sink) {
        // Undoes the sync FALSE of frameForward; without it frames would go on arriving as fast as
        // they are decoded.
        g_object_set(sink, "sync", TRUE, nullptr);
        gst_object_unref(sink);
    }
    // After stepping, playing goes on right after the frame shown last.
    if (wasStepping && seekable() && position >= 0) enqueue([this] { seekFromShown(); });
    enqueue([this] { setPipelineState(GST_STATE_PLAYING); });
    return 0;
}

// Fast doubles the speed and slow halves it, between 1/16 and 16, keeping the direction.
int PlayStream::changeSpeed(double factor) {
    if (int code = failure_.load()) return code;
    if (!seekable()) return KV_ERR_NOT_SUPPORTED;
    {
        std::lock_guard lock(mutex_);
        // Only the magnitude is clamped, and the sign is put back below: at -16 fast gives 32,
        // clamped to 16, so the rate stays -16 and the call still succeeds.
        double magnitude = std::clamp(std::fabs(rate_) * factor, minRate, maxRate);
        rate_ = rate_ < 0 ? -magnitude : magnitude;
    }
    // A speed change also ends pause and stepping. The new rate is already in rate_ before either
    // call queues a seek.
    resume();
    enqueue([this] { seekFromShown(); });
    return 0;
}

int PlayStream::fast() { return changeSpeed(2.0); }

int PlayStream::slow() { return changeSpeed(0.5); }

// The first call enters step mode; each call then takes the oldest held frame and shows it, or
// notes that one is owed.
int PlayStream::frameForward() {
    if (int code = failure_.load()) return code;
    GstSample* sample = nullptr;
    bool play = false;
    GstElement* sink = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!stepMode_) {
            stepMode_ = true;
            stepHold_ = false;
            stepsWanted_ = 0;
            if (videoSink_) sink = GST_ELEMENT(gst_object_ref(videoSink_));
            // A paused pipeline delivers no further frames to step through, so it has to run while
            // stepping.
            if (paused_) {
                paused_ = false;
                play = true;
            }
        }
        if (!held_.empty()) {
            sample = held_.front();
            held_.pop_front();
        } else {
            // Nothing is held yet, so the step is counted instead of lost: three calls on an empty
            // queue add 3.
            ++stepsWanted_;
        }
        // Tested after the frame was taken: with 5 held, this step leaves 4, which is heldLow, and
        // the source runs again. The gap up to heldHigh keeps it from switching state at every
        // step.
        if (stepHold_ && held_.size() <= heldLow) {
            stepHold_ = false;
            play = true;
        }
    }
    // While stepping frames are taken as fast as they come and held.
    if (sink) {
        g_object_set(sink, "sync", FALSE, nullptr);
        gst_object_unref(sink);
    }
    if (play) enqueue([this] { setPipelineState(GST_STATE_PLAYING); });
    // The reference that held_ owned passed to this call, so it is released here after showing,
    // outside the mutex.
    if (sample) {
        show(sample);
        gst_sample_unref(sample);
    }
    return 0;
}

// Empty text leaves that end open, stored as -1; text that is neither empty nor readable is
// refused before any state changes. Equal ends are refused too.
int PlayStream::changeRange(const char* startText, const char* stopText) {
    if (int code = failure_.load()) return code;
    if (!seekable()) return KV_ERR_NOT_SUPPORTED;
    auto parse = [this](const char* text) -> std::optional<std::int64_t> {
        if (options_.kind == SourceKind::File) return parseFilePosition(text);
        auto time = parseAbsoluteTime(text);
        // Recording times are kept in nanoseconds since 1900, so 10 s after the start of 1970
        // becomes 2208988810 s.
        if (time) return *time + ntpEpochOffsetNs;
        return std::nullopt;
    };
    auto start = parse(startText);
    auto stop = parse(stopText);
    if ((!start && !isEmptyText(startText)) || (!stop && !isEmptyText(stopText))) return KV_ERR_BAD_ARGUMENT;
    if (start && stop && *stop <= *start) return KV_ERR_BAD_ARGUMENT;
    double rate;
    {
        std::lock_guard lock(mutex_);
        rangeStart_ = start.value_or(-1);
        rangeStop_ = stop.value_or(-1);
        rate = rate_;
        // Forgetting the position also keeps resume, called next, from queueing a seek back to the
        // old frame when stepping was on.
        position_ = -1;
    }
    resume();
    enqueue([this, rate] { seek(rate, std::nullopt); });
    return 0;
}

// Doesn't look at failure_, so the last frame can still be redrawn after the stream has failed.
int PlayStream::refresh() {
    GstSample* sample;
    {
        std::lock_guard lock(mutex_);
        if (!shownSample_) return KV_ERR_NO_PICTURE;
        sample = gst_sample_ref(shownSample_);
    }
    show(sample);
    gst_sample_unref(sample);
    return 0;
}

int PlayStream::startSave(const std::string& path) {
    if (int code = failure_.load()) return code;
    {
        std::lock_guard lock(mutex_);
        if (rate_ < 0) return KV_ERR_WRONG_STATE;  // a recording runs forwards
    }
    return recorder_.start(path);
}

int PlayStream::switchFile(const std::string& path) { return recorder_.switchTo(path); }

// Skips the failure_ check that startSave makes, so a recording can still be closed after the
// stream has failed.
int PlayStream::stopSave() {
    if (!recorder_.active()) return KV_ERR_WRONG_STATE;
    return recorder_.stop();
}

int PlayStream::jpegCapture(const std::string& path) {
    GstSample* sample;
    {
        std::lock_guard lock(mutex_);
        if (!shownFrame_.buffer || !shownFrame_.caps) return KV_ERR_NO_PICTURE;
        // The new sample holds its own references to buffer and caps, so the conversion, which may
        // block for up to 5 seconds, runs without the mutex even if another frame is shown
        // meanwhile.
        sample = gst_sample_new(shownFrame_.buffer, shownFrame_.caps, nullptr, nullptr);
    }
    GstCaps* jpeg = gst_caps_new_empty_simple("image/jpeg");
    GError* error = nullptr;
    GstSample* converted = gst_video_convert_sample(sample, jpeg, 5 * GST_SECOND, &error);
    gst_caps_unref(jpeg);
    gst_sample_unref(sample);
    if (!converted) {
        trace("snapshot: %s", error ? error->message : "conversion failed");
        g_clear_error(&error);
        return KV_ERR_INTERNAL;
    }
    GstBuffer* buffer = gst_sample_get_buffer(converted);
    GstMapInfo map;
    int code = 0;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        gst_sample_unref(converted);
        return KV_ERR_INTERNAL;
    }
    // Written beside the target and renamed when whole, so no half picture is left under the name.
    std::string partial = path + ".part";
    // A negative result is a negated errno value, which tells a full disk or quota from other file
    // errors.
    int fd = createLocalPartFile(partial);
    if (fd < 0) {
        code = -fd == ENOSPC || -fd == EDQUOT ? KV_ERR_DISK_FULL : KV_ERR_FILE;
    } else {
        int error = 0;
        bool written = writeWhole(fd, map.data, map.size, error);
        // Closing can report a write error that was delayed until then. It counts only if writing
        // succeeded, so an earlier error isn't overwritten.
        if (::close(fd) != 0 && written) {
            written = false;
            error = errno;
        }
        if (!written)
            code = error == ENOSPC || error == EDQUOT ? KV_ERR_DISK_FULL : KV_ERR_FILE;
        else if (std::rename(partial.c_str(), path.c_str()) != 0)
            code = KV_ERR_FILE;
        // Covers a failed rename as well as a failed write.
        if (code) ::unlink(partial.c_str());
    }
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(converted);
    return code;
}

int PlayStream::setDisplayRegion(const std::int32_t* region) {
    if (!region) {
        renderer_.setRegion(std::nullopt);
    } else {
        plat::Rect rect{region[0], region[1], region[2], region[3]};
        // An empty or inverted rectangle is refused before setRegion, so the region in force
        // stays.
        if (rect.left < 0 || rect.top < 0 || rect.right <= rect.left || rect.bottom <= rect.top)
            return KV_ERR_BAD_ARGUMENT;
        renderer_.setRegion(rect);
    }
    // The result is ignored on purpose: with no frame shown yet there is nothing to redraw, but
    // the region is set.
    refresh();  // the shown frame again, through the new region
    return 0;
}

int PlayStream::pictureSize(std::int32_t* width, std::int32_t* height) {
    // Held to the end because caps is only borrowed from the shown frame or a held sample.
    std::lock_guard lock(mutex_);
    GstCaps* caps = shownFrame_.caps;
    if (!caps && !held_.empty()) caps = gst_sample_get_caps(held_.back());  // stepping, none shown yet
    if (!caps) return KV_ERR_NO_PICTURE;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int w = 0, h = 0;
    if (!gst_structure_get_int(s, "width", &w) || !gst_structure_get_int(s, "height", &h)) return KV_ERR_NO_PICTURE;
    *width = w;
    *height = h;
    return 0;
}

int PlayStream::playedSeconds() {
    std::lock_guard lock(mutex_);
    if (options_.kind == SourceKind::Live) return firstShownMs_ < 0 ? 0 : int((nowMs() - firstShownMs_) / 1000);
    if (position_ < 0) return 0;
    // Counted from the range start if one is set, otherwise from 0 for a file or firstPosition_
    // for a recording. With a range start of 60 s, position 75.9 s gives 15.
    std::int64_t base = rangeStart_ >= 0 ? rangeStart_ : (options_.kind == SourceKind::File ? 0 : firstPosition_);
    return int(std::max<std::int64_t>(0, position_ - base) / 1000000000);
}

int PlayStream::positionMs() {
    std::lock_guard lock(mutex_);
    // -1 stands for no position yet, where playedSeconds gives 0.
    if (position_ < 0) return -1;
    std::int64_t base = rangeStart_ >= 0 ? rangeStart_ : (options_.kind == SourceKind::File ? 0 : firstPosition_);
    return int((position_ - base) / 1000000);
}

int PlayStream::osdTime(std::int32_t* dateTime) {
    std::time_t seconds;
    {
        std::lock_guard lock(mutex_);
        if (options_.kind == SourceKind::File) return KV_ERR_NOT_SUPPORTED;
        if (options_.kind == SourceKind::Replay) {
            if (position_ < 0) return KV_ERR_NO_PICTURE;
            // Half a second is added to round to the nearest second: 4.6 s gives 5, 4.4 s gives 4.
            seconds = std::time_t((position_ - ntpEpochOffsetNs + 500000000) / 1000000000);
        } else {
            if (firstShownMs_ < 0) return KV_ERR_NO_PICTURE;
            // Sender time is used only if it lies after 1970; otherwise this machine's clock
            // stands in.
            seconds = shownFrame_.senderNtp > ntpEpochOffsetNs
                          ? std::time_t((shownFrame_.senderNtp - ntpEpochOffsetNs) / 1000000000)
                          : std::time(nullptr);
        }
    }
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return KV_ERR_INTERNAL;
    // The caller's array needs room for six values. tm_year counts from 1900 and tm_mon from 0, so
    // 124 and 0 mean January 2024.
    dateTime[0] = local.tm_year + 1900;
    dateTime[1] = local.tm_mon + 1;
    dateTime[2] = local.tm_mday;
    dateTime[3] = local.tm_hour;
    dateTime[4] = local.tm_min;
    dateTime[5] = local.tm_sec;
    return 0;
}

void PlayStream::setSound(bool on) {
    // Stored first, so the choice is kept even while neither audio element exists.
    soundOn_ = on;
    GstElement* volume = nullptr;
    GstElement* valve = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (volumeElement_) volume = GST_ELEMENT(gst_object_ref(volumeElement_));
        if (audioValve_) valve = GST_ELEMENT(gst_object_ref(audioValve_));
    }
    if (volume) {
        g_object_set(volume, "mute", !on, nullptr);
        gst_object_unref(volume);
    }
    if (valve) {
        // A dropping valve discards the audio buffers instead of passing them on.
        g_object_set(valve, "drop", !on, nullptr);
        gst_object_unref(valve);
    }
}

void PlayStream::setVolume(int value) {
    volume_ = std::clamp(value, 0, 65535);
    GstElement* volume = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (volumeElement_) volume = GST_ELEMENT(gst_object_ref(volumeElement_));
    }
    if (volume) {
        // Maps the range to 0.0 to 1.0, where 1.0 is unchanged loudness: 70000 is clamped to 65535
        // and gives 1.0.
        g_object_set(volume, "volume", volume_.load() / 65535.0, nullptr);
        gst_object_unref(volume);
    }
}

}  // namespace kovel
