/*
 * Writes encoded frames into MP4 files without decoding them, each file through its own small
 * pipeline of appsrc, mp4mux and fdsink. push() gives a sample to the current Part, which builds
 * the pipeline from the first sample's caps, rebases the timestamps and queues a copy. A key frame
 * swaps in a waiting Part, and a thread finishes the old one. One mutex guards the parts and the
 * list of threads, while the active flag and the frame count are atomics, readable without it.
 */
#include "stream_recorder.h"

#include "local_file.h"

#include "engine_state.h"
#include "engine/kovel_api.h"
#include "trace.h"

#include <gst/app/gstappsrc.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kovel {

namespace {

// Longest wait for the muxer to drain; a file that takes longer counts as incomplete and is cut
// back.
constexpr GstClockTime finishTimeout = 5 * GST_SECOND;
// Gap placed after the previous frame when the stream's time stands still or goes back.
constexpr GstClockTime minimumStep = 10 * GST_MSECOND;

int errorForErrno(int error) { return error == ENOSPC || error == EDQUOT ? KV_ERR_DISK_FULL : KV_ERR_FILE; }

}  // namespace

// One output file: opened at once, its muxing pipeline built with the first frame.
struct StreamRecorder::Part {
    std::string path;
    // Owned by the Part. fdsink gets only the number, so the descriptor has to stay open until the
    // pipeline has stopped.
    int fd = -1;
    GstElement* pipeline = nullptr;
    // Borrowed from the pipeline, which owns the element once it has been added.
    GstElement* source = nullptr;
    GstBus* bus = nullptr;
    // A reference to the caps last set on the source; write() compares each sample's caps with it.
    GstCaps* caps = nullptr;
    // Stream time that corresponds to 0 in this file; unset until the first frame.
    GstClockTime offset = GST_CLOCK_TIME_NONE;
    GstClockTime lastDts = GST_CLOCK_TIME_NONE;
    // File position where the newest fragment starts. Atomic because the probe stores it on a
    // pipeline thread and finish() reads it on another.
    std::atomic<off_t> lastWholeFragment{0};
    std::uint64_t frames = 0;
    bool failed = false;

    // After finish() the pipeline is already stopped and fd is -1, which leaves the references to
    // drop. Without it, the pipeline is stopped here before its descriptor is closed.
    ~Part() {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            takeOver();  // the muxing threads have stopped
            gst_object_unref(bus);
            gst_object_unref(pipeline);
        }
        if (caps) gst_caps_unref(caps);
        if (fd >= 0) ::close(fd);
    }

    int open(const std::string& name) {
        path = name;
        // A name that is a symbolic link is refused, never followed (see platform/file_nofollow.h).
        fd = createLocalFile(name, true);
        // createLocalFile() reports a failure as a negative errno, hence the change of sign.
        return fd < 0 ? errorForErrno(-fd) : 0;
    }

    // Notes where each fragment begins, so a failed write can be cut back to whole fragments.
    static GstPadProbeReturn fragmentProbe(GstPad*, GstPadProbeInfo* info, gpointer user) {
        auto* part = static_cast<Part*>(user);
        CallbackScope scope;
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        guint8 head[8];
        // An MP4 box starts with a four-byte size and a four-byte type. The probe sees the box
        // before the sink writes it, so the file position is the end of the previous fragment: if
        // "moof" arrives after 48,000 bytes, a later cut goes back to 48,000.
        if (gst_buffer_extract(buffer, 0, head, 8) == 8 && std::memcmp(head + 4, "moof", 4) == 0) {
            off_t position = ::lseek(part->fd, 0, SEEK_CUR);
            if (position >= 0) part->lastWholeFragment = position;
        }
        return GST_PAD_PROBE_OK;
    }

    bool begin(GstCaps* streamCaps) {
        pipeline = gst_pipeline_new(nullptr);
        source = gst_element_factory_make("appsrc", nullptr);
        GstElement* muxer = gst_element_factory_make("mp4mux", nullptr);
        GstElement* sink = gst_element_factory_make("fdsink", nullptr);
        if (!pipeline || !source || !muxer || !sink) return false;
        caps = gst_caps_ref(streamCaps);
        g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "max-bytes", guint64(64u << 20), nullptr);
        g_object_set(muxer, "fragment-duration", guint(1000), nullptr);
        // Without sync the sink writes as data arrives instead of waiting for the clock; without
        // async the change to PLAYING does not wait for a first buffer.
        g_object_set(sink, "fd", fd, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(pipeline), source, muxer, sink, nullptr);
        // The muxer's video input is asked for by name: the source's caps would fit an audio one too.
        GstPad* muxerVideo = gst_element_request_pad_simple(muxer, "video_%u");
        GstPad* sourcePad = gst_element_get_static_pad(source, "src");
        bool linked = muxerVideo && GST_PAD_LINK_SUCCESSFUL(gst_pad_link(sourcePad, muxerVideo));
        gst_object_unref(sourcePad);
        if (muxerVideo) gst_object_unref(muxerVideo);
        if (!linked || !gst_element_link(muxer, sink)) return false;
        GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
        // The probe keeps a pointer to this Part. Handing the Part from one unique_ptr to another
        // does not move the object, so the pointer holds through a switch.
        gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, fragmentProbe, this, nullptr);
        gst_object_unref(sinkPad);
        bus = gst_element_get_bus(pipeline);
        handOver();
        return gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }

    // 0, or the code of a write failure reported by the pipeline.
    int pollError() {
        if (!bus) return 0;
        // Does not wait: the pipeline reports errors from its own threads, so a failed write may
        // only show up when a later frame is pushed.
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        if (!message) return 0;
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        int code = error && error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_NO_SPACE_LEFT
                       ? KV_ERR_DISK_FULL
                       : KV_ERR_FILE;
        trace("recording %s: %s", path.c_str(), error ? error->message : "error");
        g_clear_error(&error);
        gst_message_unref(message);
        return code;
    }

    int write(GstSample* sample) {
        GstBuffer* in = gst_sample_get_buffer(sample);
        if (!in) return 0;
        if (!pipeline && !begin(gst_sample_get_caps(sample))) return KV_ERR_INTERNAL;
        GstCaps* sampleCaps = gst_sample_get_caps(sample);
        // Caps can change in mid-file; the source gets the new ones before the frame they
        // describe.
        if (sampleCaps && !gst_caps_is_equal(sampleCaps, caps)) {
            gst_caps_replace(&caps, sampleCaps);
            g_object_set(source, "caps", caps, nullptr);
        }
        // The copy has its own timestamps but shares the frame's memory, so the caller's sample
        // keeps its times.
        GstBuffer* buffer = gst_buffer_copy(in);
        GstClockTime dts = GST_BUFFER_DTS_IS_VALID(buffer) ? GST_BUFFER_DTS(buffer) : GST_BUFFER_PTS(buffer);
        if (!GST_CLOCK_TIME_IS_VALID(offset)) offset = GST_CLOCK_TIME_IS_VALID(dts) ? dts : 0;
        // Time starts at 0 in every file and never goes back (a seek of the stream may jump).
        GstClockTime newDts = GST_CLOCK_TIME_IS_VALID(dts) && dts >= offset ? dts - offset : 0;
        // With frames at 100.00 s, 100.04 s and 100.03 s, the first two become 0 and 0.04. The
        // third would be 0.03, so it is moved to 0.05 and the offset drops by 0.02 to 99.98. A
        // frame at 100.07 s then lands on 0.09, keeping its distance from the one before.
        if (GST_CLOCK_TIME_IS_VALID(lastDts) && newDts <= lastDts) {
            GstClockTime wanted = lastDts + minimumStep;
            offset -= wanted - newDts;
            newDts = wanted;
        }
        // The presentation time moves by the same amount as the decoding time, which keeps the
        // distance between them: 100.04 and 100.12 become 0.04 and 0.12.
        GstClockTime shift = GST_CLOCK_TIME_IS_VALID(dts) ? dts - newDts : offset;
        if (GST_BUFFER_PTS_IS_VALID(buffer))
            GST_BUFFER_PTS(buffer) = GST_BUFFER_PTS(buffer) >= shift ? GST_BUFFER_PTS(buffer) - shift : newDts;
        if (GST_BUFFER_DTS_IS_VALID(buffer)) GST_BUFFER_DTS(buffer) = newDts;
        lastDts = newDts;
        handOver();
        // The push takes over the buffer whatever its result, so there is no unref here.
        if (gst_app_src_push_buffer(GST_APP_SRC(source), buffer) != GST_FLOW_OK) return KV_ERR_FILE;
        ++frames;
        return pollError();
    }

    // Ends the file; true when it was completed. A file without frames is removed.
    bool finish() {
        bool completed = false;
        if (pipeline) {
            // End of stream makes the muxer write out its last fragment; the message on the bus
            // tells that the sink has received everything.
            gst_app_src_end_of_stream(GST_APP_SRC(source));
            GstMessage* message = gst_bus_timed_pop_filtered(bus, finishTimeout,
                                                             GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            completed = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
            if (message) gst_message_unref(message);
            // The pipeline must be stopped before the file is cut or closed, or its threads could
            // still write to the descriptor.
            gst_element_set_state(pipeline, GST_STATE_NULL);
            takeOver();
        }
        if (failed || (pipeline && !completed)) {
            // Zero means that no fragment start was noted; the file then keeps its length.
            off_t whole = lastWholeFragment.load();
            if (whole > 0 && ::ftruncate(fd, whole) != 0) trace("recording %s: cannot cut back", path.c_str());
        }
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        if (frames == 0) ::unlink(path.c_str());
        return completed;
    }

    std::uint32_t size() const {
        struct stat status;
        if (fd < 0 || ::fstat(fd, &status) != 0) return 0;
        // Larger files report the highest 32-bit value instead of wrapping round: 5 GiB gives
        // 4294967295.
        return std::uint32_t(std::min<off_t>(status.st_size, 0xFFFFFFFF));
    }
};

StreamRecorder::StreamRecorder(std::function<void(int)> onError) : onError_(std::move(onError)) {}

// Destroying a thread that has not been joined would end the process; stop() joins them.
StreamRecorder::~StreamRecorder() { stop(); }

int StreamRecorder::start(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (active_) return KV_ERR_WRONG_STATE;
    auto part = std::make_unique<Part>();
    // The file is opened before any member changes, so a failed start leaves the recorder idle and
    // ready for another.
    if (int error = part->open(path)) return error;
    current_ = std::move(part);
    frames_ = 0;
    active_ = true;
    return 0;
}

int StreamRecorder::switchTo(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (!active_ || !current_) return KV_ERR_WRONG_STATE;
    if (current_->frames == 0) return KV_ERR_WRONG_STATE;  // nothing written yet: nothing to split
    auto part = std::make_unique<Part>();
    // A path that cannot be opened leaves the current file and a switch already waiting as they
    // were.
    if (int error = part->open(path)) return error;
    if (next_) next_->finish();  // a switch not yet done is replaced; its empty file goes
    next_ = std::move(part);
    return 0;
}

void StreamRecorder::push(GstSample* sample) {
    // Spares idle streams the lock. The test is repeated under the lock because stop() may run in
    // between.
    if (!active_) return;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!buffer) return;
    bool keyFrame = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    int error = 0;
    {
        std::lock_guard lock(mutex_);
        if (!active_ || !current_) return;
        if (keyFrame && next_) {
            std::unique_ptr<Part> old = std::move(current_);
            current_ = std::move(next_);
            // finish() can wait for seconds, which would hold up the stream's thread; the new
            // thread owns the old Part until stop() joins it.
            finishers_.emplace_back([part = std::move(old)]() mutable { part->finish(); });
        }
        if (current_->frames == 0 && !keyFrame) return;  // every file starts on a key frame
        error = current_->write(sample);
        if (error) {
            // Has to be set before finish(), which cuts the file back on this flag even if the
            // pipeline still reaches its end.
            current_->failed = true;
            current_->finish();
            current_.reset();
            if (next_) {
                next_->finish();
                next_.reset();
            }
            active_ = false;
        } else {
            ++frames_;
        }
    }
    // Runs after the lock is released, so the callback may call stop() without blocking on mutex_.
    if (error) fail(error);
}

void StreamRecorder::fail(int code) {
    if (onError_) onError_(code);
}

int StreamRecorder::stop() {
    std::unique_ptr<Part> current, next;
    std::vector<std::thread> finishers;
    {
        // Everything is moved out under the lock and finished outside it, so push() and fileSize()
        // need not wait for the files to close.
        std::lock_guard lock(mutex_);
        active_ = false;
        current = std::move(current_);
        next = std::move(next_);
        finishers.swap(finishers_);
    }
    for (auto& finisher : finishers) finisher.join();
    if (next) next->finish();
    if (current) current->finish();
    return 0;
}

std::uint32_t StreamRecorder::fileSize() {
    std::lock_guard lock(mutex_);
    return current_ ? current_->size() : 0;
}

}  // namespace kovel
