/*
 * Plays one source, a file, a live stream or a device's recording, in a GStreamer pipeline that a
 * detached supervisor thread builds, watches, tears down and, for network sources, rebuilds after
 * a loss. Streaming threads add branches as pads appear and bring decoded frames to show(), which
 * passes them to the renderer. Work queued with enqueue() runs on the supervisor. mutex_ guards
 * what these threads share and is let go before state changes and seeks, because the streaming
 * threads take it too. State changes of a network stream, and a recording's seeks, wait until its
 * session is open.
 */
#include "play_stream.h"

#include "engine_state.h"
#include "time_text.h"
#include "play_stream_detail.h"
#include "trace.h"

#include <gst/app/gstappsink.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/video/video.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

namespace kovel {

using namespace stream_detail;

// GStreamer calls these with the stream as user data, on its streaming threads; each marks its
// run for ThreadSanitizer (CallbackScope, engine_state.h).
struct PlayStream::Callbacks {
    static void onPad(GstElement*, GstPad* pad, gpointer self) {
        CallbackScope scope;
        static_cast<PlayStream*>(self)->onPad(pad, false);
    }
    // rtspsrc's thread, just before it sends a request (gboolean: send it).
    static gboolean onBeforeSend(GstElement*, gpointer /*message*/, gpointer self) {
        CallbackScope scope;
        auto* stream = static_cast<PlayStream*>(self);
        // Claimed before each request, so that teardown() can shut the connection down if opening
        // it hangs.
        stream->socketClaim_.claim(stream->rtspPort_);
        return TRUE;
    }
    static void onFilePad(GstElement*, GstPad* pad, gpointer self) {
        CallbackScope scope;
        static_cast<PlayStream*>(self)->onPad(pad, true);
    }
    static GstFlowReturn onVideo(GstAppSink* sink, gpointer self) {
        CallbackScope scope;
        GstSample* sample = gst_app_sink_pull_sample(sink);
        // No sample comes once the sink has ended or is going down, which is no error for the
        // streaming thread.
        if (!sample) return GST_FLOW_OK;
        // The sample's reference goes along: onVideoSample() releases it on each of its paths.
        static_cast<PlayStream*>(self)->onVideoSample(GST_ELEMENT(sink), sample);
        return GST_FLOW_OK;
    }
    static GstFlowReturn onRecord(GstAppSink* sink, gpointer self) {
        CallbackScope scope;
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_OK;
        static_cast<PlayStream*>(self)->onRecordSample(GST_ELEMENT(sink), sample);
        return GST_FLOW_OK;
    }
    // In reverse play every key frame starts a new run of frames that the decoder plays backwards.
    static GstPadProbeReturn markReverse(GstPad* pad, GstPadProbeInfo* info, gpointer) {
        CallbackScope scope;
        // The sticky segment event describes the buffers now passing this pad, and the sign of its
        // rate tells the direction. Without one the buffer counts as forward play.
        GstEvent* segmentEvent = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
        bool reverse = false;
        if (segmentEvent) {
            const GstSegment* segment;
            gst_event_parse_segment(segmentEvent, &segment);
            reverse = segment->rate < 0;
            gst_event_unref(segmentEvent);
        }
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        // A buffer without DELTA_UNIT can be decoded by itself, so it is a key frame.
        if (reverse && !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)) {
            // This may return a copy and uses up the old reference, so the probe's data has to be
            // replaced by the result.
            buffer = gst_buffer_make_writable(buffer);
            GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
            GST_PAD_PROBE_INFO_DATA(info) = buffer;
        }
        return GST_PAD_PROBE_OK;
    }
    // Joins decodebin to the converter once the decoded format is known. The first audio pad gets
    // the link; a pad of another kind, or a second audio pad, stays unlinked.
    static void onAudioPad(GstElement*, GstPad* pad, gpointer convert) {
        GstCaps* caps = gst_pad_get_current_caps(pad);
        // A pad may have no caps set yet; the query then tells what it can give.
        if (!caps) caps = gst_pad_query_caps(pad, nullptr);
        bool audio = caps && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/");
        if (caps) gst_caps_unref(caps);
        GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(convert), "sink");
        if (audio && !gst_pad_is_linked(sink)) gst_pad_link(pad, sink);
        gst_object_unref(sink);
    }
};

PlayStream::PlayStream(int handle, PlayOptions options)
    : handle_(handle),
      options_(std::move(options)),
      renderer_(handle, options_.window),
      recorder_([this](int code) {
          // The code is stored before the message goes out, so whoever receives the message can
          // already read it.
          setLastError(code);
          postOnce(KV_MSG_RECORD_ERROR);
      }) {
    // -1 stands for an open end of the range; seek() tests for it with < 0.
    rangeStart_ = options_.start.value_or(-1);
    rangeStop_ = options_.stop.value_or(-1);
    rate_ = options_.reverse ? -1.0 : 1.0;
}

PlayStream::~PlayStream() {
    // What is left to release are the frames held for stepping and the frame kept for showing
    // again.
    std::lock_guard lock(mutex_);
    for (GstSample* sample : held_) gst_sample_unref(sample);
    held_.clear();
    unrefFrame(0, shownFrame_.buffer, shownFrame_.caps);
    if (shownSample_) gst_sample_unref(shownSample_);
}

int PlayStream::open() {
    // The thread holds a shared reference, so the stream lives until run() returns even if its
    // owner lets go earlier. Nobody joins it; finished_ tells when it is done.
    std::thread([self = shared_from_this()] { self->run(); }).detach();
    if (options_.kind != SourceKind::File) return 0;
    std::unique_lock lock(mutex_);
    // openResult_ stays -1 until the first picture sets it to 0 or run() stores a failure. Network
    // streams have returned above and report by message instead.
    wake_.wait_for(lock, std::chrono::seconds(5), [this] { return openResult_ != -1 || finished_.load(); });
    if (openResult_ > 0) return openResult_;
    if (openResult_ == -1 && failure_.load() != 0) return failure_.load();
    return 0;
}

void PlayStream::stop() {
    {
        // Taking the lock waits for a postOnce() under way, and whoever checks stopRequested_
        // under it later sees the stop. The pipeline is not touched here: the supervisor takes it
        // down.
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    // Inside one of this stream's frame callbacks the render holds the renderer: detaching would
    // wait for itself. No frame is shown after the stop request, the wrappers of the callbacks
    // (kovel_exports.cpp) skip the rest of this render, and the supervisor detaches as it ends.
    if (streamInCallback() != handle_) renderer_.detach();
}

bool PlayStream::waitFinished(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, timeout, [this] { return finished_.load(); });
}

void PlayStream::postOnce(int kind) {
    // Checked and sent under the lock so that nothing is sent once stop() has returned.
    std::lock_guard lock(mutex_);
    if (stopRequested_) return;
    postMessage(handle_, kind);
}

void PlayStream::enqueue(std::function<void()> command) {
    {
        // The command runs later on the supervisor. watch() waits for bus messages in steps of 100
        // ms and empties the queue after each, so that is roughly the delay; what is still queued
        // when the pipeline goes down is dropped by teardown().
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
    }
    wake_.notify_all();
}

void PlayStream::sleepFor(int milliseconds) {
    std::unique_lock lock(mutex_);
    // A stop cuts the sleep short; other notifications of wake_ wake the thread, find the
    // predicate false and let it sleep on.
    wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopRequested_; });
}

// ---- Supervision ------------------------------------------------------------------------------

void PlayStream::run() {
    // attempt counts the failures since data last flowed. A code from build() ends the stream
    // without a retry, while a pipeline that started is left to watch() until it is stopped, lost
    // or broken for good.
    int attempt = 0;
    int delay = settings().reconnectMinMs.load();
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopRequested_) break;
        }
        handOver();  // the pipeline's threads start from here
        int code = build();
        Outcome outcome = code ? Outcome::Fatal : watch(code);
        bool flowed;
        {
            std::lock_guard lock(mutex_);
            // Taken before the next build() clears the flag.
            flowed = dataThisPipeline_;
        }
        teardown();
        if (outcome == Outcome::Stopped) break;
        bool played;
        {
            std::lock_guard lock(mutex_);
            played = everPlayed_;
        }
        if (flowed) {
            // A connection that brought pictures starts the count and the delay over, so a stream
            // that drops after hours is retried quickly.
            attempt = 0;
            delay = settings().reconnectMinMs.load();
        }
        ++attempt;
        // A network stream that has played once is retried without limit unless the error is
        // fatal. One that never has gives up by count: with connectAttempts at 3, the third
        // failure ends it.
        bool giveUp = outcome == Outcome::Fatal || options_.kind == SourceKind::File ||
                      (!played && attempt >= settings().connectAttempts.load());
        if (giveUp) {
            failure_ = code ? code : KV_ERR_CONNECT;
            setLastError(failure_.load());
            bool silent;
            {
                std::lock_guard lock(mutex_);
                // A file that fails before its first picture reports through openResult_, which
                // open() returns, so no message is posted as well.
                silent = options_.kind == SourceKind::File && openResult_ == -1;
                if (openResult_ == -1) openResult_ = failure_.load();
            }
            wake_.notify_all();
            if (!silent) postOnce(KV_MSG_STREAM_FAILED);
            break;
        }
        if (played) {
            bool first;
            {
                std::lock_guard lock(mutex_);
                // lost_ stays set through further failed tries, so one interruption gives one
                // message. onVideoSample() clears it with the next picture.
                first = !lost_;
                lost_ = true;
            }
            if (first) postOnce(KV_MSG_STREAM_LOST);
        }
        trace("stream %d: retrying in %d ms", handle_, delay);
        sleepFor(delay);
        // The wait doubles up to the maximum: from 500 ms with a limit of 3000 it goes 500, 1000,
        // 2000, 3000, 3000.
        delay = std::min(delay * 2, settings().reconnectMaxMs.load());
    }
    // Stopped here, after the last pipeline, and not between reconnects.
    recorder_.stop();
    bool stopped;
    {
        std::lock_guard lock(mutex_);
        stopped = stopRequested_;
    }
    if (stopped) renderer_.detach();  // also after a stop from inside a frame callback
    {
        std::lock_guard lock(mutex_);
        // Set last, so whoever returns from waitFinished() can count on the pipeline and the
        // recorder having ended.
        finished_ = true;
    }
    wake_.notify_all();
}

int PlayStream::build() {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* source = nullptr;
    if (options_.kind == SourceKind::File) {
        source = make("filesrc");
        // parsebin parses without decoding, so linkVideo() gets encoded video that it can both
        // decode and record.
        GstElement* parse = make("parsebin");
        if (!source || !parse) return KV_ERR_INTERNAL;
        g_object_set(source, "location", options_.location.c_str(), nullptr);
        gst_bin_add_many(GST_BIN(pipeline), source, parse, nullptr);
        gst_element_link(source, parse);
        g_signal_connect(parse, "pad-added", G_CALLBACK(Callbacks::onFilePad), this);
    } else {
        source = make("rtspsrc");
        if (!source) return KV_ERR_INTERNAL;
        guint protocols = 4;  // TCP
        switch (options_.protocolType) {
            case 1: protocols = 1; break;           // UDP
            case 2: protocols = 2; break;           // UDP multicast
            case 3: protocols = 4 | 16; break;      // TCP tunnelled in HTTP
            case 4: protocols = 1 | 2 | 4; break;   // UDP, then multicast, then TCP
            default: break;
        }
        // Live streams: over TCP (interleaved or tunnelled) packets come in order and whole, so the
        // jitter buffer has nothing to reorder or wait for and holds none back; over UDP a small
        // fixed latency. The display buffers act after decoding (see DisplayDelay). Recordings are
        // not watched against the clock: more room for the device's pacing.
        const bool overTcp = (protocols & ~guint(16)) == 4;
        // overTcp holds for 4 and for 4 | 16 = 20, as the mask removes the HTTP bit, but not for
        // 7, where the session may end up on UDP and needs the jitter buffer.
        guint latency = options_.kind == SourceKind::Replay ? replayLatencyMs : overTcp ? 0u : liveLatencyMs;
        // Both timeouts are in microseconds: 5 s for TCP, and 3 s without data over UDP.
        g_object_set(source, "location", options_.location.c_str(), "protocols", protocols, "latency", latency,
                     "tcp-timeout", guint64(5000000), "timeout", guint64(3000000),
                     "do-retransmission", FALSE, "user-agent", "Zelvane", nullptr);
        if (options_.credentials.present())
            g_object_set(source, "user-id", options_.credentials.user.c_str(), "user-pw",
                         options_.credentials.password.c_str(), nullptr);
        if (options_.kind == SourceKind::Replay)
            g_object_set(source, "onvif-mode", TRUE, nullptr);
        else
            // Without a latency, dropping what exceeds it would drop every packet the decoding branch
            // has not taken yet.
            g_object_set(source, "add-reference-timestamp-meta", TRUE, "drop-on-latency", !overTcp, nullptr);
        gst_bin_add(GST_BIN(pipeline), source);
        g_signal_connect(source, "pad-added", G_CALLBACK(Callbacks::onPad), this);
        // Set before the state change that starts rtspsrc's thread, since onBeforeSend() reads it
        // there without the lock.
        rtspPort_ = rtspPortOf(options_.location);
        g_signal_connect(source, "before-send", G_CALLBACK(Callbacks::onBeforeSend), this);
    }
    {
        // Published before the pipeline leaves NULL: pads can appear during the state change, and
        // their handlers look for pipeline_. From here on the error returns can leave the cleaning
        // up to teardown().
        std::lock_guard lock(mutex_);
        pipeline_ = pipeline;
        source_ = source;
        videoSink_ = nullptr;
        volumeElement_ = nullptr;
        audioValve_ = nullptr;
        pendingFailure_ = 0;
        dataThisPipeline_ = false;
        ended_ = false;
        lastDataMs_ = nowMs();
        // Frames held for stepping came from the previous pipeline and must not be shown as steps
        // of this one.
        for (GstSample* sample : held_) gst_sample_unref(sample);
        held_.clear();
        stepHold_ = false;
    }
    trace("stream %d: opening %s", handle_,
          options_.kind == SourceKind::File ? "a file" : redactURL(options_.location).c_str());
    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        // The state change gives no reason for its failure; the error message on the bus does.
        // Without one the failure counts as a connection error. Errors that come after this point
        // reach watch() instead.
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        int code = KV_ERR_CONNECT;
        if (message) {
            bool fatal;
            code = classifyError(message, fatal);
            gst_message_unref(message);
        }
        return code;
    }
    if (options_.kind == SourceKind::File) {
        // Prerolls, so that a file that is not media fails here.
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* message = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND,
                                                         GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
        gst_object_unref(bus);
        int code = 0;
        // Neither a first frame nor an error within 5 s: treated as a file that cannot be played.
        if (!message) {
            code = KV_ERR_NOT_SUPPORTED;
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            bool fatal;
            code = classifyError(message, fatal);
        }
        if (message) gst_message_unref(message);
        {
            std::lock_guard lock(mutex_);
            // A codec refused by onPad() need not fail the preroll, because its pad is linked to a
            // discarding sink. Its code is picked up here.
            if (!code && pendingFailure_) code = pendingFailure_;
            if (!code && !videoSink_) code = KV_ERR_NOT_SUPPORTED;  // no video in the file
        }
        if (code) return code;
    }
    startPlayback();
    return 0;
}

// The first range and speed, then PLAYING unless paused.
void PlayStream::startPlayback() {
    // position_ outlives a pipeline, so after a reconnect a recording goes on from the last
    // picture shown instead of from the start of its range.
    std::int64_t position;
    double rate;
    bool paused;
    {
        std::lock_guard lock(mutex_);
        position = position_;
        rate = rate_;
        paused = paused_ || stepHold_;
    }
    // A file starts at its beginning by itself, so it is sought just for another speed, a range or
    // a known position. A recording goes through seek() each time, which itself decides whether
    // there is anything to send.
    bool needSeek = options_.kind == SourceKind::File
                        ? (rate != 1.0 || rangeStart_ >= 0 || rangeStop_ >= 0 || position >= 0)
                        : options_.kind == SourceKind::Replay;
    // The seek comes before PLAYING, so that play begins at the wanted place. On a network stream
    // both may be set aside until the session opens, and watch() then keeps the same order.
    if (needSeek) seek(rate, position >= 0 ? std::optional<std::int64_t>(position) : std::nullopt);
    if (!paused) setPipelineState(GST_STATE_PLAYING);
}

PlayStream::Outcome PlayStream::watch(int& code) {
    // Each round waits at most 100 ms for a message, then runs queued commands and checks for a
    // stop, a failure reported by another thread, and the two timeouts. code is set for each
    // outcome except Stopped.
    GstBus* bus;
    {
        std::lock_guard lock(mutex_);
        bus = gst_element_get_bus(pipeline_);
    }
    std::int64_t waitingSince = nowMs();
    Outcome outcome = Outcome::Stopped;
    bool done = false;
    while (!done) {
        GstMessage* message = gst_bus_timed_pop(bus, 100 * GST_MSECOND);
        if (message) {
            switch (GST_MESSAGE_TYPE(message)) {
                case GST_MESSAGE_ERROR: {
                    bool fatal;
                    code = classifyError(message, fatal);
                    outcome = fatal ? Outcome::Fatal : Outcome::Lost;
                    done = true;
                    break;
                }
                case GST_MESSAGE_EOS:
                    // A live stream has no natural end, so an EOS means the connection is gone and
                    // a retry is due. A file or recording keeps its pipeline, so a later seek can
                    // play it again; ended_ lets one end post one message.
                    if (options_.kind == SourceKind::Live) {
                        code = KV_ERR_CONNECT;
                        outcome = Outcome::Lost;
                        done = true;
                    } else {
                        bool first;
                        {
                            std::lock_guard lock(mutex_);
                            first = !ended_;
                            ended_ = true;
                        }
                        if (first) postOnce(KV_MSG_PLAYBACK_END);
                    }
                    break;
                case GST_MESSAGE_ELEMENT:
                    // rtspsrc reports this timeout by an element message, not as an error, so it
                    // would otherwise go unnoticed.
                    if (gst_message_has_name(message, "GstRTSPSrcTimeout")) {
                        code = KV_ERR_CONNECT;
                        outcome = Outcome::Lost;
                        done = true;
                    }
                    break;
                case GST_MESSAGE_PROGRESS: {
                    // rtspsrc has set up the session: the seek and state change that waited go now.
                    GstProgressType type;
                    gchar* step = nullptr;
                    gchar* text = nullptr;
                    gst_message_parse_progress(message, &type, &step, &text);
                    bool opened = type == GST_PROGRESS_TYPE_COMPLETE && g_strcmp0(step, "open") == 0;
                    g_free(step);
                    g_free(text);
                    if (opened && options_.kind != SourceKind::File) {
                        std::optional<std::pair<double, std::optional<std::int64_t>>> wantedSeek;
                        std::optional<GstState> wantedState;
                        {
                            std::lock_guard lock(mutex_);
                            sessionOpen_ = true;
                            // Swapping with the empty locals takes each wish out of the shared
                            // state, so it is carried out once.
                            wantedSeek.swap(pendingSeek_);
                            wantedState.swap(pendingState_);
                        }
                        // Called after the lock is released, as both calls take mutex_ themselves.
                        // The seek goes first so that play starts at its target.
                        if (wantedSeek) seek(wantedSeek->first, wantedSeek->second);
                        if (wantedState) setPipelineState(*wantedState);
                    }
                    break;
                }
                default:
                    break;
            }
            gst_message_unref(message);
            if (done) break;
        }
        std::deque<std::function<void()>> commands;
        {
            // Once stopped, queued seeks and state changes are dropped: the pipeline goes down.
            std::lock_guard lock(mutex_);
            if (!stopRequested_) commands.swap(commands_);
        }
        // Run without the lock, since commands such as setPipelineState() and seek() take it.
        for (auto& command : commands) command();
        resyncLateElements();
        std::optional<std::pair<double, std::optional<std::int64_t>>> waitedSeek;
        {
            std::lock_guard lock(mutex_);
            // A recording's seek that came between PLAYING and the first picture was set aside by
            // seek(). With pictures flowing it can go now.
            if (sessionOpen_ && dataThisPipeline_ && !stopRequested_) waitedSeek.swap(pendingSeek_);
        }
        if (waitedSeek) seek(waitedSeek->first, waitedSeek->second);
        bool flowing;
        {
            std::lock_guard lock(mutex_);
            flowing = dataThisPipeline_;
        }
        // The claim served to break off an opening that hangs; once pictures flow, teardown()
        // closes the session the normal way.
        if (flowing) socketClaim_.release();

        // Held to the end of the round. The order of the checks matters: a stop wins over a
        // failure, and a failure over a timeout.
        std::lock_guard lock(mutex_);
        if (stopRequested_) {
            outcome = Outcome::Stopped;
            break;
        }
        if (pendingFailure_) {
            code = pendingFailure_;
            outcome = Outcome::Fatal;
            break;
        }
        std::int64_t now = nowMs();
        // No picture is due while paused, ended or holding for steps. Both clocks are moved along,
        // so that this time does not count as a stall on resuming.
        if (paused_ || ended_ || stepHold_) {
            waitingSince = now;
            lastDataMs_ = now;
            continue;
        }
        // Two limits follow each other: until the first picture, connectTimeoutMs from the start
        // of this watch; after it, stallTimeoutMs from the last data.
        if (dataThisPipeline_ && now - lastDataMs_ > settings().stallTimeoutMs.load()) {
            trace("stream %d: no picture for %lld ms", handle_, (long long)(now - lastDataMs_));
            code = KV_ERR_CONNECT;
            outcome = Outcome::Lost;
            break;
        }
        if (!dataThisPipeline_ && now - waitingSince > settings().connectTimeoutMs.load()) {
            code = KV_ERR_CONNECT;
            outcome = Outcome::Lost;
            break;
        }
    }
    gst_object_unref(bus);
    return outcome;
}

// Branches are added from rtspsrc's pad-added while the pipeline may still be on its way to
// PLAYING; an element that synced to the parent's state then (PAUSED) can miss the pipeline's last
// step and wait in preroll for ever (a live stream that connects but never shows a picture). Once
// the pipeline is PLAYING, such children are brought up to it.
void PlayStream::resyncLateElements() {
    GstElement* pipeline;
    {
        std::lock_guard lock(mutex_);
        if (!pipeline_ || stopRequested_) return;
        // A reference of its own keeps the pipeline valid for the calls below, which run without
        // the lock.
        pipeline = GST_ELEMENT(gst_object_ref(pipeline_));
    }
    GstState current = GST_STATE_VOID_PENDING, pending = GST_STATE_VOID_PENDING;
    // The zero timeout asks for the state without waiting, so the supervisor's round is not held
    // up.
    gst_element_get_state(pipeline, &current, &pending, 0);
    // The target state says where the pipeline was told to go, even while the change is still
    // under way.
    if (GST_STATE_TARGET(pipeline) == GST_STATE_PLAYING && current >= GST_STATE_PAUSED) {
        GstIterator* children = gst_bin_iterate_elements(GST_BIN(pipeline));
        GValue item = G_VALUE_INIT;
        // If the children change during the walk, the iterator asks for a resync and the loop
        // ends. watch() calls this again in its next round, so the rest get their turn then.
        while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
            auto* child = GST_ELEMENT(g_value_get_object(&item));
            GstState childCurrent = GST_STATE_VOID_PENDING, childPending = GST_STATE_VOID_PENDING;
            gst_element_get_state(child, &childCurrent, &childPending, 0);
            // Just children at rest in PAUSED are stuck. One with a pending change is still on its
            // way and is left alone.
            if (childCurrent == GST_STATE_PAUSED && childPending == GST_STATE_VOID_PENDING) {
                trace("stream %d: bringing %s up to PLAYING", handle_, GST_ELEMENT_NAME(child));
                gst_element_set_state(child, GST_STATE_PLAYING);
            }
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(children);
    }
    gst_object_unref(pipeline);
}

void PlayStream::teardown() {
    GstElement* pipeline;
    GstElement* rtsp = nullptr;
    bool opening;
    {
        std::lock_guard lock(mutex_);
        // The pointers are cleared first, under the lock, so that callbacks still running find no
        // pipeline and drop what they bring. The local pointer keeps the pipeline's reference
        // until the end.
        pipeline = pipeline_;
        opening = !dataThisPipeline_;
        if (source_ && options_.kind != SourceKind::File) rtsp = GST_ELEMENT(gst_object_ref(source_));
        pipeline_ = nullptr;
        source_ = nullptr;
        videoSink_ = nullptr;
        volumeElement_ = nullptr;
        audioValve_ = nullptr;
        // Queued commands and waiting seeks belonged to this pipeline. rate_, position_ and
        // paused_ stay and are what startPlayback() applies to the next one.
        commands_.clear();
        sessionOpen_ = false;
        sessionPlaying_ = false;
        pendingSeek_.reset();
        pendingState_.reset();
    }
    if (!pipeline) return;
    if (rtsp) {
        // Going down, rtspsrc sends TEARDOWN and closes the session on its own thread, then waits
        // for that (by default 0.1 s) before it takes its elements to NULL. Should it go on while
        // the close still runs, both threads change the states of its RTP elements at once and can
        // deadlock. So it waits until the close is done, answered or timed out after its 5 s TCP
        // timeout; a stopped stream goes down in the background, so nobody waits for this.
        g_object_set(rtsp, "teardown-timeout", guint64(6 * GST_SECOND), nullptr);
        gst_object_unref(rtsp);
        // A connection that has brought no data may be one whose answer never ends: rtspsrc would
        // wait for its read for ever. Closed under it, the read ends and so does the opening.
        if (opening) socketClaim_.shutDown();
    }
    // Waits for the streaming threads to end, so mutex_ must be free here: one of them may be
    // waiting for it in onVideoSample().
    gst_element_set_state(pipeline, GST_STATE_NULL);
    socketClaim_.release();
    takeOver();  // its streaming threads have stopped
    gst_object_unref(pipeline);
}

void PlayStream::setPipelineState(GstState state) {
    GstElement* pipeline;
    {
        std::lock_guard lock(mutex_);
        if (!pipeline_) return;
        // After a pause the last picture is old; without a new start time the resumed stream could
        // count as stalled at once.
        lastDataMs_ = nowMs();
        // An RTSP stream stays PAUSED until its session is open (see sessionOpen_).
        if (options_.kind != SourceKind::File && !sessionOpen_) {
            // A later wish overwrites an earlier one, so the latest state is what gets set.
            pendingState_ = state;  // set once the session is open
            return;
        }
        // From now until the first picture, seek() holds a recording's seeks back.
        if (state == GST_STATE_PLAYING) sessionPlaying_ = true;
        pipeline = GST_ELEMENT(gst_object_ref(pipeline_));
    }
    handOver();
    gst_element_set_state(pipeline, state);
    gst_object_unref(pipeline);
}

// Runs on the supervisor: a flushing seek to position (or the range's edge) at rate.
void PlayStream::seek(double rate, std::optional<std::int64_t> position) {
    GstElement* target;
    std::int64_t start, stop;
    {
        std::lock_guard lock(mutex_);
        // A recording is sought at rtspsrc itself, which has to ask the device for the new range.
        // Other sources are sought through the whole pipeline.
        GstElement* element = options_.kind == SourceKind::Replay ? source_ : pipeline_;
        if (!element) return;
        // Two times to wait: before the session is open, and between PLAYING and the first
        // picture. A newer seek replaces one already waiting.
        if (options_.kind == SourceKind::Replay && (!sessionOpen_ || (sessionPlaying_ && !dataThisPipeline_))) {
            pendingSeek_.emplace(rate, position);  // sent once the session is open or pictures flow
            return;
        }
        target = GST_ELEMENT(gst_object_ref(element));
        start = rangeStart_;
        stop = rangeStop_;
    }
    // Reverse play without a stop begins at the file's end, so the duration takes the place of
    // stop. If the query fails, stop stays negative and the test further down sends no seek.
    if (rate < 0 && stop < 0 && !position) {
        gint64 duration = -1;
        if (options_.kind == SourceKind::File && gst_element_query_duration(target, GST_FORMAT_TIME, &duration))
            stop = duration;
    }
    gint64 seekStart, seekStop;
    GstSeekType stopType = GST_SEEK_TYPE_SET;
    // A segment's start lies before its stop in both directions, and reverse play begins at the
    // stop. With a range of 10 to 60 s and position 30 s, forward play gets 30 to 60 and reverse
    // play gets 10 to 30.
    if (rate > 0) {
        seekStart = position ? *position : (start >= 0 ? start : 0);
        seekStop = stop;
        if (stop < 0) stopType = GST_SEEK_TYPE_NONE;
    } else {
        seekStop = position ? *position : stop;
        // With no start set, a file can be played back to 0, while a recording reaches oneDayNs
        // back from where it begins.
        seekStart = start >= 0 ? start : (options_.kind == SourceKind::File ? 0 : seekStop - oneDayNs);
    }
    // A recording played forwards with neither a start nor a position has nowhere particular to
    // go: PLAYING alone starts it.
    bool skip = options_.kind == SourceKind::Replay && rate > 0 && !position && start < 0;
    if (!skip && (rate > 0 || seekStop >= 0)) {
        // FLUSH throws away what is queued, so the new place shows at once; ACCURATE lands on the
        // wanted frame instead of a nearby key frame.
        auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
        // Above fourfold speed a file decodes key frames alone, as decoding each frame could not
        // keep up. At exactly 4 all frames are still played.
        if (std::fabs(rate) > 4.0 && options_.kind == SourceKind::File)
            flags = GstSeekFlags(flags | GST_SEEK_FLAG_TRICKMODE | GST_SEEK_FLAG_TRICKMODE_KEY_UNITS);
        handOver();
        if (!gst_element_seek(target, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, seekStart, stopType, seekStop))
            trace("stream %d: seek refused", handle_);
    }
    gst_object_unref(target);
    std::lock_guard lock(mutex_);
    // With ended_ cleared, the next end is announced again.
    ended_ = false;
    lastDataMs_ = nowMs();
    // Frames held for stepping come from the old place and would be shown out of order.
    for (GstSample* sample : held_) gst_sample_unref(sample);
    held_.clear();
}

// Runs on the supervisor: goes on at the current rate right after the frame shown now.
void PlayStream::seekFromShown() {
    constexpr std::int64_t pastShown = 1000000;  // 1 ms: beyond the shown frame, before the next
    double rate;
    std::int64_t position;
    {
        std::lock_guard lock(mutex_);
        rate = rate_;
        position = position_;
    }
    // Nothing has been shown yet, so play starts at the range's edge.
    if (position < 0) return seek(rate, std::nullopt);
    // With the shown frame at 2.000 s and 25 frames a second, forward play seeks to 2.001 s and so
    // goes on with the frame at 2.040 s. Reverse play seeks to 1.999 s.
    seek(rate, rate > 0 ? position + pastShown : position - pastShown);
}

// ---- Building the branches ---------------------------------------------------------------------

void PlayStream::onPad(GstPad* pad, bool fromFile) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    if (!caps || gst_caps_is_empty(caps)) {
        if (caps) gst_caps_unref(caps);
        // A pad left unlinked returns an error to the source, which can bring the whole stream
        // down, so unusable tracks are led into a sink that throws them away.
        linkDiscard(pad);
        return;
    }
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    std::string name = gst_structure_get_name(s);
    std::string media, encoding;
    if (fromFile) {
        // "video/x-h264" gives "video". A file's pads carry media types, while RTP pads name media
        // and encoding in separate fields.
        media = name.substr(0, name.find('/'));
        if (name == "video/x-h264") encoding = "H264";
        else if (name == "video/x-h265") encoding = "H265";
    } else {
        const char* m = gst_structure_get_string(s, "media");
        const char* e = gst_structure_get_string(s, "encoding-name");
        media = m ? m : "";
        encoding = e ? e : "";
        // Upper case, so that the comparisons below do not depend on how the device spells the
        // encoding.
        std::transform(encoding.begin(), encoding.end(), encoding.begin(), ::toupper);
    }
    gst_caps_unref(caps);
    bool haveVideo;
    {
        std::lock_guard lock(mutex_);
        // The first video track is the one played; a further one passes all the tests below and
        // ends in linkDiscard().
        haveVideo = videoSink_ != nullptr;
    }
    if (media == "video" && !haveVideo) {
        if (encoding == "H264" || encoding == "H265") {
            if (linkVideo(pad, encoding, fromFile)) return;
            std::lock_guard lock(mutex_);
            // Left for watch() or build() to find. This streaming thread cannot take the pipeline
            // down itself, as that would wait for this very thread.
            pendingFailure_ = KV_ERR_INTERNAL;
        } else {
            trace("stream %d: video codec %s is not supported", handle_, encoding.empty() ? name.c_str() : encoding.c_str());
            std::lock_guard lock(mutex_);
            pendingFailure_ = KV_ERR_NOT_SUPPORTED;
        }
        linkDiscard(pad);
        return;
    }
    if (!fromFile && media == "application" && encoding == "VND.ONVIF.METADATA") {
        linkMetadata(pad);
        return;
    }
    static const char* audioEncodings[] = {"PCMU", "PCMA", "MPEG4-GENERIC", "MP4A-LATM", "L16", "G722", "OPUS"};
    // Audio from a file carries no RTP encoding name, so it is accepted in any format and left to
    // decodebin.
    bool knownAudio = fromFile;
    for (const char* known : audioEncodings) knownAudio = knownAudio || encoding == known;
    if (media == "audio" && knownAudio) {
        linkAudio(pad);
        return;
    }
    linkDiscard(pad);
}

void PlayStream::linkDiscard(GstPad* pad) {
    GstElement* sink = make("fakesink");
    GstElement* pipeline;
    {
        std::lock_guard lock(mutex_);
        if (!pipeline_ || !sink) return;
        pipeline = pipeline_;
    }
    // Without sync the data goes as soon as it comes, and without async the sink does not hold up
    // the pipeline's preroll.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(pipeline), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

// rtspsrc's pad ! queue (leaky: a slow reader never holds up the session) ! fakesink, with a probe
// on the sink's input that joins each document's packets and hands the shapes to the renderer.
void PlayStream::linkMetadata(GstPad* pad) {
    // The probe's user data, freed with the probe. Its thread is the queue's.
    struct Branch {
        PlayStream* stream;
        GstElement* sink;  // no ref: the probe goes with the sink
        MetadataAssembler assembler;

        void packet(GstBuffer* buffer) {
            // DISCONT marks a break in the packets, such as those the leaky queue has dropped. A
            // half-collected document could not be completed after it.
            if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT)) assembler.reset();
            GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
            if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) return;
            std::optional<std::string> document =
                assembler.push(static_cast<const std::uint8_t*>(gst_rtp_buffer_get_payload(&rtp)),
                               gst_rtp_buffer_get_payload_len(&rtp), gst_rtp_buffer_get_seq(&rtp),
                               gst_rtp_buffer_get_marker(&rtp));
            // push() has copied the payload by now, so the mapping can go before the parsing
            // starts.
            gst_rtp_buffer_unmap(&rtp);
            if (!document) return;
            std::optional<std::vector<AnalyticsShape>> shapes = parseMetadataDocument(*document);
            // The document says nothing about shapes, so the last ones stay until they are too
            // old.
            if (!shapes) return;
            {
                std::lock_guard lock(stream->mutex_);
                // A branch of a pipeline that is going down can still run for a moment; its shapes
                // must not land on the next pipeline's pictures.
                if (stream->stopRequested_ || !stream->pipeline_ ||
                    GST_OBJECT_PARENT(sink) != GST_OBJECT(stream->pipeline_))
                    return;
            }
            // Outside mutex_, since the shapes have a lock of their own.
            stream->renderer_.analytics().update(std::move(*shapes), nowMs());
        }
    };
    GstElement* queue = make("queue");
    GstElement* sink = make("fakesink");
    GstElement* pipeline = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (pipeline_ && queue && sink) pipeline = pipeline_;
    }
    if (!pipeline) {
        // No bin has taken these over. gst_object_ref_sink turns a floating reference into an
        // owned one, which the unref then gives back.
        if (queue) gst_object_unref(gst_object_ref_sink(queue));
        if (sink) gst_object_unref(gst_object_ref_sink(sink));
        return;
    }
    // At most 256 packets wait, as the zeros switch off the limits by bytes and time. When the
    // queue is full, the oldest packets go.
    g_object_set(queue, "leaky", 2 /* downstream */, "max-size-buffers", 256u, "max-size-bytes", 0u,
                 "max-size-time", guint64(0), nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), queue, sink, nullptr);
    gst_element_link(queue, sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(
        sinkPad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad*, GstPadProbeInfo* info, gpointer user) -> GstPadProbeReturn {
            CallbackScope scope;
            auto* branch = static_cast<Branch*>(user);
            if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
                if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info)) branch->packet(buffer);
            } else if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
                // Packets can arrive grouped in a list; without this branch they would pass the
                // probe unread.
                GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
                for (guint i = 0; list && i < gst_buffer_list_length(list); ++i)
                    branch->packet(gst_buffer_list_get(list, i));
            }
            return GST_PAD_PROBE_OK;
        },
        new Branch{this, sink, {}}, [](gpointer user) { delete static_cast<Branch*>(user); });
    gst_object_unref(sinkPad);
    // Sink first, then queue, then the link to the source's pad, so each element is ready before
    // data reaches it.
    gst_element_sync_state_with_parent(sink);
    gst_element_sync_state_with_parent(queue);
    GstPad* queuePad = gst_element_get_static_pad(queue, "sink");
    if (gst_pad_link(pad, queuePad) != GST_PAD_LINK_OK) trace("stream %d: the metadata track cannot be linked", handle_);
    gst_object_unref(queuePad);
}

bool PlayStream::linkVideo(GstPad* pad, const std::string& encoding, bool fromFile) {
    bool h265 = encoding == "H265";
    GstElement* pipeline;
    {
        std::lock_guard lock(mutex_);
        if (!pipeline_) return false;
        pipeline = pipeline_;
    }
    // Up to the tee the elements form one line. The tee then feeds a decoding branch (queue,
    // decoder, appsink) and a recording branch (valve, queue, appsink). Keeping all of them in one
    // vector lets the same loops check, add and start them.
    std::vector<GstElement*> chain;
    if (options_.kind == SourceKind::Replay) chain.push_back(make("rtponvifparse"));
    if (!fromFile) chain.push_back(make(h265 ? "rtph265depay" : "rtph264depay"));
    GstElement* parser = make(h265 ? "h265parse" : "h264parse");
    chain.push_back(parser);
    GstElement* parsed = make("capsfilter");
    chain.push_back(parsed);
    GstElement* tee = make("tee");
    chain.push_back(tee);
    GstElement* decodeQueue = make("queue");
    GstElement* decoder = make(h265 ? "avdec_h265" : "avdec_h264");
    GstElement* videoSink = make("appsink");
    GstElement* recordValve = make("valve");
    GstElement* recordQueue = make("queue");
    GstElement* recordSink = make("appsink");
    for (GstElement* e : {decodeQueue, decoder, videoSink, recordValve, recordQueue, recordSink}) chain.push_back(e);
    // Checked before anything is added to the pipeline, so a missing plugin leaves no half-built
    // branch behind.
    for (GstElement* e : chain)
        if (!e) {
            for (GstElement* other : chain)
                if (other) gst_object_unref(other);
            return false;
        }
    GstCaps* parsedCaps = gst_caps_from_string(h265 ? "video/x-h265,stream-format=hvc1,alignment=au"
                                                     : "video/x-h264,stream-format=avc,alignment=au");
    // Both branches thus get one whole picture per buffer, with the codec's parameter sets in the
    // caps.
    g_object_set(parsed, "caps", parsedCaps, nullptr);
    gst_caps_unref(parsedCaps);
    // -1 repeats the parameter sets with each IDR frame, so decoding can start at any of them.
    g_object_set(parser, "config-interval", -1, nullptr);
    // The zeros switch off the limits by count and bytes; up to 2 s of encoded video may wait
    // here, and 4 s in the recording queue.
    g_object_set(decodeQueue, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", guint64(2 * GST_SECOND),
                 nullptr);
    g_object_set(recordQueue, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", guint64(4 * GST_SECOND),
                 nullptr);
    // Live pictures are decoded by slices: frame threading holds one frame back for each thread.
    g_object_set(decoder, "max-errors", -1, "max-threads", 2, nullptr);
    if (options_.kind == SourceKind::Live) gst_util_set_object_arg(G_OBJECT(decoder), "thread-type", "slice");
    // The decoder's own frames, in whatever raw format it gives; the renderer converts them.
    GstCaps* raw = gst_caps_from_string("video/x-raw");
    // At most two decoded pictures wait, and a slow renderer loses the older one instead of
    // holding up the decoder. sync shows each picture at its own time.
    g_object_set(videoSink, "caps", raw, "sync", TRUE, "max-buffers", 2u, "drop", TRUE, "enable-last-sample", FALSE,
                 "qos", FALSE, nullptr);
    gst_caps_unref(raw);
    // This branch is added after the pipeline has started; an async sink would make the pipeline
    // wait for its first frame. A file keeps async, because build() relies on the preroll.
    if (options_.kind != SourceKind::File) g_object_set(videoSink, "async", FALSE, nullptr);
    g_object_set(recordSink, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    // Closed while nothing records, so that the recording branch costs nothing then; the video
    // branch opens and closes it with each decoded frame (see onVideoSample).
    g_object_set(recordValve, "drop", TRUE, nullptr);
    gst_util_set_object_arg(G_OBJECT(recordValve), "drop-mode", "forward-sticky-events");
    // The gate belongs to the video sink and is freed with it. onVideoSample() finds it there
    // under the same key.
    g_object_set_data_full(G_OBJECT(videoSink), recordGateKey, new RecordGate{recordValve, false},
                           [](gpointer gate) { delete static_cast<RecordGate*>(gate); });
    GstAppSinkCallbacks videoCallbacks{};
    videoCallbacks.new_sample = Callbacks::onVideo;
    gst_app_sink_set_callbacks(GST_APP_SINK(videoSink), &videoCallbacks, this, nullptr);
    GstAppSinkCallbacks recordCallbacks{};
    recordCallbacks.new_sample = Callbacks::onRecord;
    gst_app_sink_set_callbacks(GST_APP_SINK(recordSink), &recordCallbacks, this, nullptr);
    GstPad* videoInput = gst_element_get_static_pad(videoSink, "sink");
    gst_pad_add_probe(videoInput, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, offerVideoMeta, nullptr, nullptr);
    gst_object_unref(videoInput);

    // The bin takes over each element, so the failure returns from here on have nothing to
    // release.
    for (GstElement* e : chain) gst_bin_add(GST_BIN(pipeline), e);
    bool linked = true;
    // Links neighbours up to the tee and stops there; the two branches behind it are linked
    // separately below.
    for (std::size_t i = 0; i + 1 < chain.size() && chain[i] != tee; ++i)
        linked = linked && gst_element_link(chain[i], chain[i + 1]);
    linked = linked && gst_element_link_many(tee, decodeQueue, decoder, videoSink, nullptr);
    linked = linked && gst_element_link_many(tee, recordValve, recordQueue, recordSink, nullptr);
    GstPad* parserSink = gst_element_get_static_pad(parser, "sink");
    gst_pad_add_probe(parserSink, GST_PAD_PROBE_TYPE_BUFFER, Callbacks::markReverse, nullptr, nullptr);
    gst_object_unref(parserSink);
    // The display delay follows how late frames come from the network, measured as they reach the
    // decoding queue on the jitter buffer's thread: the time they wait there and the decoding's
    // own time, which the machine's load stretches, are the same with every count of display
    // buffers and must not raise it (see paceDisplay).
    if (options_.kind == SourceKind::Live) {
        GstPad* queueSink = gst_element_get_static_pad(decodeQueue, "sink");
        gst_pad_add_probe(queueSink, GST_PAD_PROBE_TYPE_BUFFER, paceDisplay,
                          new DisplayPacing{DisplayDelay(options_.displayBuffers),
                                            GST_ELEMENT(gst_object_ref(videoSink))},
                          [](gpointer pacing) { delete static_cast<DisplayPacing*>(pacing); });
        gst_object_unref(queueSink);
    }
    GstPad* decoderSink = gst_element_get_static_pad(decoder, "sink");
    gst_pad_add_probe(decoderSink, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      awaitKeyFrame, new std::atomic<bool>(false),
                      [](gpointer seen) { delete static_cast<std::atomic<bool>*>(seen); });
    gst_object_unref(decoderSink);
    {
        std::lock_guard lock(mutex_);
        // Set before the elements start, because onVideoSample() refuses samples from any sink but
        // this one.
        videoSink_ = videoSink;
    }
    // Started from the sinks back towards the source, and linked to the incoming pad last: data
    // arriving at an element that has not started would be refused.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) gst_element_sync_state_with_parent(*it);
    GstPad* first = gst_element_get_static_pad(chain.front(), "sink");
    linked = linked && GST_PAD_LINK_SUCCESSFUL(gst_pad_link(pad, first));
    gst_object_unref(first);
    if (!linked) trace("stream %d: cannot link the video branch", handle_);
    // On false, onPad() records an internal error and leads the pad into a discarding sink.
    return linked;
}

void PlayStream::linkAudio(GstPad* pad) {
    GstElement* pipeline;
    {
        std::lock_guard lock(mutex_);
        if (!pipeline_) return;
        pipeline = pipeline_;
    }
    // Two chains, because decodebin shows its output pad once it knows the format. front ends in
    // decodebin, back starts at the converter, and onAudioPad() joins them.
    std::vector<GstElement*> front;
    // Streams from a device carry their audio to a valve that stays shut while the stream's sound
    // is off, so muted panes decode no audio. Files keep decoding it: their sinks must preroll.
    GstElement* valve = nullptr;
    if (options_.kind != SourceKind::File) {
        valve = make("valve");
        front.push_back(valve);
    }
    if (options_.kind == SourceKind::Replay) front.push_back(make("rtponvifparse"));
    front.push_back(make("queue"));
    front.push_back(make("decodebin"));
    GstElement* convert = make("audioconvert");
    GstElement* resample = make("audioresample");
    GstElement* volume = make("volume");
    GstElement* sink = make(audioSinkName().c_str());
    std::vector<GstElement*> back{convert, resample, volume, sink};
    // A missing audio element costs the sound but not the picture: the track is discarded and no
    // failure is set.
    for (GstElement* e : front)
        if (!e) return linkDiscard(pad);
    for (GstElement* e : back)
        if (!e) return linkDiscard(pad);
    // The setting runs from 0 to 65535 and the element's volume from 0 to 1, so 32768 becomes
    // about 0.5.
    g_object_set(volume, "volume", volume_.load() / 65535.0, "mute", !soundOn_.load(), nullptr);
    if (valve) g_object_set(valve, "drop", !soundOn_.load(), nullptr);
    g_object_set(sink, "sync", TRUE, nullptr);
    // As with the video sink, a branch added late must not make the pipeline wait for its first
    // buffer.
    if (options_.kind != SourceKind::File) g_object_set(sink, "async", FALSE, nullptr);
    for (GstElement* e : front) gst_bin_add(GST_BIN(pipeline), e);
    for (GstElement* e : back) gst_bin_add(GST_BIN(pipeline), e);
    for (std::size_t i = 0; i + 1 < front.size(); ++i) gst_element_link(front[i], front[i + 1]);
    gst_element_link_many(convert, resample, volume, sink, nullptr);
    g_signal_connect(front.back(), "pad-added", G_CALLBACK(Callbacks::onAudioPad), convert);
    GstPad* volumeSink = gst_element_get_static_pad(volume, "sink");
    // Counts the buffers that get as far as the volume element. The counter is atomic because it
    // is raised on a streaming thread.
    gst_pad_add_probe(
        volumeSink, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer counter) {
            static_cast<std::atomic<std::uint32_t>*>(counter)->fetch_add(1);
            return GST_PAD_PROBE_OK;
        },
        &audioBuffers_, nullptr);
    gst_object_unref(volumeSink);
    {
        std::lock_guard lock(mutex_);
        volumeElement_ = volume;
        audioValve_ = valve;
    }
    // The output half starts first, then the half that decodes, and the pad is linked last, so no
    // buffer meets an element that is not ready.
    for (auto it = back.rbegin(); it != back.rend(); ++it) gst_element_sync_state_with_parent(*it);
    for (auto it = front.rbegin(); it != front.rend(); ++it) gst_element_sync_state_with_parent(*it);
    GstPad* first = gst_element_get_static_pad(front.front(), "sink");
    gst_pad_link(pad, first);
    gst_object_unref(first);
}

// ---- Frames -----------------------------------------------------------------------------------

void PlayStream::onRecordSample(GstElement* sink, GstSample* sample) {
    bool current;
    {
        std::lock_guard lock(mutex_);
        // A sink of a pipeline that has been taken down may still deliver; its data must not be
        // mixed into what the next pipeline records.
        current = pipeline_ && GST_OBJECT_PARENT(sink) == GST_OBJECT(pipeline_) && !stopRequested_;
        // Encoded data counts as a sign of life too, so while recording the stall timeout sees
        // more than decoded pictures.
        if (current) lastDataMs_ = nowMs();
    }
    // Outside the lock: the recorder's error callback goes through postOnce(), which takes mutex_.
    if (current) recorder_.push(sample);
    gst_sample_unref(sample);
}

void PlayStream::onVideoSample(GstElement* sink, GstSample* sample) {
    bool display = false;
    bool reconnected = false;
    bool holdSource = false;
    {
        std::lock_guard lock(mutex_);
        // videoSink_ is null after teardown() and another element after a rebuild, so late samples
        // of an old pipeline end here.
        if (sink != videoSink_ || stopRequested_) {
            gst_sample_unref(sample);
            return;
        }
        lastDataMs_ = nowMs();
        // From now on watch() applies the stall timeout in place of the connect timeout and lets
        // waiting seeks go.
        dataThisPipeline_ = true;
        if (!everPlayed_) {
            everPlayed_ = true;
            // Releases a file's open(), which waits for this value to leave -1.
            if (openResult_ == -1) openResult_ = 0;
            wake_.notify_all();
        }
        if (lost_) {
            lost_ = false;
            reconnected = true;
        }
        // Outside step mode each frame is shown. In step mode a frame uses up one wanted step, or
        // is held for later steps.
        if (!stepMode_) {
            display = true;
        } else if (stepsWanted_ > 0) {
            --stepsWanted_;
            display = true;
        } else {
            held_.push_back(ownSample(sample));
            // The pause is carried out later by the supervisor, so frames keep coming for a while.
            // With heldHigh at 10, the pause is asked for at the 10th frame and the oldest goes
            // when the 41st arrives.
            while (held_.size() > 4 * heldHigh) {
                gst_sample_unref(held_.front());
                held_.pop_front();
            }
            if (held_.size() >= heldHigh && !stepHold_) {
                // Keeps the pause from being asked for with each further frame, and tells watch()
                // that missing pictures are no stall.
                stepHold_ = true;
                holdSource = true;
            }
        }
    }
    if (auto* gate = static_cast<RecordGate*>(g_object_get_data(G_OBJECT(sink), recordGateKey))) {
        bool recording = recorder_.active();
        // The valve is set just when recording starts or stops, not for each frame.
        if (recording != gate->open) {
            gate->open = recording;
            g_object_set(gate->valve, "drop", !recording, nullptr);
        }
    }
    // Queued, since pausing the pipeline from its own streaming thread could make that thread wait
    // for itself.
    if (holdSource) enqueue([this] { setPipelineState(GST_STATE_PAUSED); });
    // Sent here and not where lost_ is cleared, because postOnce() takes mutex_.
    if (reconnected) postOnce(KV_MSG_STREAM_RECONNECTED);
    if (display) show(sample);
    gst_sample_unref(sample);
}

void PlayStream::show(GstSample* sample) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    GstVideoInfo info;
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps)) return;
    {
        std::lock_guard lock(mutex_);
        // The shown frame, for snapshots, the picture size, showing it again and the sender's time.
        GstClockTime pts = GST_BUFFER_PTS(buffer);
        // The same buffer can be shown again; its time and references are then already right.
        if (shownFrame_.buffer != buffer) {
            unrefFrame(0, shownFrame_.buffer, shownFrame_.caps);
            shownFrame_.buffer = gst_buffer_ref(buffer);
            shownFrame_.caps = gst_caps_ref(caps);
            shownFrame_.pts = pts;
            // Cleared first, so a frame without a sender's time does not keep the one of the frame
            // before.
            shownFrame_.senderNtp = -1;
            // Built on first use and kept for the life of the process, as each new frame needs it
            // for the lookup.
            static GstCaps* ntpCaps = gst_caps_new_empty_simple("timestamp/x-ntp");
            if (GstReferenceTimestampMeta* meta = gst_buffer_get_reference_timestamp_meta(buffer, ntpCaps))
                shownFrame_.senderNtp = std::int64_t(meta->timestamp);
        }
        // The frame's place comes with the frame itself.
        const GstSegment* segment = gst_sample_get_segment(sample);
        if (segment && segment->format == GST_FORMAT_TIME && GST_CLOCK_TIME_IS_VALID(pts)) {
            // Timestamps count from the segment, not from the start of the media. In a segment
            // with start 100 s and time 0, a timestamp of 102 s is position 2 s.
            guint64 streamTime = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
            if (GST_CLOCK_TIME_IS_VALID(streamTime)) {
                position_ = std::int64_t(streamTime);
                if (firstPosition_ < 0) firstPosition_ = position_;
            }
        }
        if (firstShownMs_ < 0) firstShownMs_ = nowMs();
        if (shownFrame_.senderNtp > 0) {
            // Microseconds since 1970 become nanoseconds, and the offset moves them to the NTP
            // epoch. If the sender's time is 250000000 ns behind, the latency is 250 ms, true only
            // as far as both clocks agree.
            std::int64_t wallNtp = std::int64_t(g_get_real_time()) * 1000 + ntpEpochOffsetNs;
            latencyMs_ = int((wallNtp - shownFrame_.senderNtp) / 1000000);
        }
        // When the kept sample itself is shown again it must stay: releasing it first could free
        // the frame in use.
        if (shownSample_ != sample) {
            if (shownSample_) gst_sample_unref(shownSample_);
            shownSample_ = ownSample(sample);
        }
    }
    FrameTap tap;
    {
        std::lock_guard lock(tapMutex_);
        // Copied under its own lock and called outside it, so a slow tap does not hold up
        // setFrameTap().
        tap = tap_;
    }
    if (tap) tap(buffer, info);
    // mutex_ is free by now. A frame callback may call stop(), which takes it and would otherwise
    // block on its own thread.
    renderer_.render(buffer, info);
}

void PlayStream::setFrameTap(FrameTap tap) {
    // A frame already on its way may still reach the old tap after this returns, because show()
    // calls a copy.
    std::lock_guard lock(tapMutex_);
    tap_ = std::move(tap);
}

}  // namespace kovel
