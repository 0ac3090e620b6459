// One play handle: a live stream, a recording on a device (ONVIF replay) or a local file, decoded
// and shown in a video window, with playback controls, sound, local recording and snapshots.
//
// A supervisor thread owns the GStreamer pipeline: it builds it, watches its bus and the flow of
// pictures, and rebuilds it with growing delays after a loss. Messages go to the message handler
// from that thread: KV_MSG_STREAM_LOST once per loss, KV_MSG_STREAM_RECONNECTED when pictures
// flow again, KV_MSG_STREAM_FAILED when the stream gives up (wrong credentials, unsupported codec,
// a first connection that never succeeds), KV_MSG_PLAYBACK_END at the end of a recording or file,
// KV_MSG_RECORD_ERROR when writing a recording fails.
//
// Controls are called on the API thread. The ones that talk to the device (speed, range, reverse)
// are queued for the supervisor and return at once; stop() returns at once too and the pipeline is
// taken down in the background. After stop() no callback or message for the handle is issued.
#pragma once

#include "credentials.h"
#include "rtsp_socket.h"
#include "stream_recorder.h"
#include "video_renderer.h"

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace kovel {

enum class SourceKind { Live, Replay, File };

struct PlayOptions {
    std::string location;  // RTSP URL without user information, or a file path
    Credentials credentials;
    int protocolType = 0;  // 0 TCP, 1 UDP, 2 UDP multicast, 3 HTTP tunnel, 4 automatic
    plat::HWND window = nullptr;
    SourceKind kind = SourceKind::Live;
    // Replay: nanoseconds since 1900 (the ONVIF clock); file: positions in nanoseconds.
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> stop;
    bool reverse = false;
    int displayBuffers = 6;
};

class PlayStream : public std::enable_shared_from_this<PlayStream> {
public:
    PlayStream(int handle, PlayOptions options);
    ~PlayStream();
    PlayStream(const PlayStream&) = delete;
    PlayStream& operator=(const PlayStream&) = delete;

    // Starts the supervisor. Local files wait for their first picture (or failure) here, so a file
    // that is not media fails at once. 0 or a KV_ERR_* code. The stream must be owned by a
    // shared_ptr: the supervisor thread holds one until it ends, so a pipeline that is slow to go
    // down never holds up the caller.
    int open();
    void stop();
    bool finished() const { return finished_.load(); }
    // Waits until the supervisor has ended, at most timeout; true if it has.
    bool waitFinished(std::chrono::milliseconds timeout);

    int handle() const { return handle_; }
    SourceKind kind() const { return options_.kind; }
    // 0 while the stream lives, else the reason it stopped (KV_ERR_*).
    int failure() const { return failure_.load(); }

    // Each returns 0 or a KV_ERR_* code.
    int pause();
    int resume();
    int fast();
    int slow();
    int frameForward();
    int changeRange(const char* start, const char* stop);
    int refresh();
    int startSave(const std::string& path);
    int switchFile(const std::string& path);
    int stopSave();
    std::uint32_t recordFileSize() { return recorder_.fileSize(); }
    std::uint64_t framesRecorded() const { return recorder_.framesWritten(); }
    int jpegCapture(const std::string& path);
    int setDisplayRegion(const std::int32_t* region);
    int pictureSize(std::int32_t* width, std::int32_t* height);
    int playedSeconds();
    // Milliseconds of the shown frame past the range's start (files: past the file's start); -1
    // before the first frame. For tests.
    int positionMs();
    int osdTime(std::int32_t* dateTime);

    void setWindow(plat::HWND window) { renderer_.setWindow(window); }
    void setDrawCallback(KV_DrawCallback callback, void* user) { renderer_.setDrawCallback(callback, user); }
    void setDisplayCallback(KV_DisplayCallback callback, void* user) { renderer_.setDisplayCallback(callback, user); }
    // Every decoded frame that is shown also goes to the tap, on the streaming thread, before it
    // is rendered (fisheye sources hand it to their views); an empty function removes it.
    using FrameTap = std::function<void(GstBuffer* buffer, const GstVideoInfo& info)>;
    void setFrameTap(FrameTap tap);
    // See VideoRenderer::setOnlyWhenShown.
    void setRenderOnlyWhenShown(bool on) { renderer_.setOnlyWhenShown(on); }
    void setSound(bool on);
    int volume() const { return volume_.load(); }
    void setVolume(int volume);
    // Device analytics: while on, the shapes of the stream's ONVIF metadata are outlined on every
    // rendered frame. True when the switch changed (the caller shows the picture again).
    bool setIVS(bool enabled) {
        renderer_.setAnalyticsShown(enabled);
        return ivs_.exchange(enabled) != enabled;
    }
    std::uint32_t framesDisplayed() const { return renderer_.framesDisplayed(); }
    // Audio buffers that reached the volume element (decoded sound).
    std::uint32_t audioBuffers() const { return audioBuffers_.load(); }
    // For the benchmarks: wall-clock time from the sender's capture of the frame shown last to its
    // display, in ms, from the sender's RTCP clock on loopback; -1 when unknown.
    int latencyMs() const { return latencyMs_.load(); }

    // Streaming-thread entry points (GStreamer callbacks).
    struct Callbacks;

private:
    enum class Outcome { Stopped, Lost, Fatal };

    struct DecodedFrame {
        GstBuffer* buffer = nullptr;
        GstCaps* caps = nullptr;
        GstClockTime pts = GST_CLOCK_TIME_NONE;
        std::int64_t senderNtp = -1;    // ns since 1900 from the sender's clock, live only
    };

    void run();
    int build();
    Outcome watch(int& code);
    void resyncLateElements();
    void teardown();
    void startPlayback();
    void postOnce(int kind);
    void enqueue(std::function<void()> command);
    void sleepFor(int milliseconds);

    void onPad(GstPad* pad, bool fromFile);
    bool linkVideo(GstPad* pad, const std::string& encoding, bool fromFile);
    void linkAudio(GstPad* pad);
    void linkDiscard(GstPad* pad);
    // The ONVIF metadata track: its documents become the renderer's analytics shapes.
    void linkMetadata(GstPad* pad);
    void onVideoSample(GstElement* sink, GstSample* sample);
    void onRecordSample(GstElement* sink, GstSample* sample);
    void show(GstSample* sample);
    void seek(double rate, std::optional<std::int64_t> position);
    void seekFromShown();
    int changeSpeed(double factor);
    bool seekable() const { return options_.kind != SourceKind::Live; }
    void setPipelineState(GstState state);

    const int handle_;
    PlayOptions options_;
    VideoRenderer renderer_;
    StreamRecorder recorder_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;                      // guarded by mutex_
    std::deque<std::function<void()>> commands_;      // guarded by mutex_
    GstElement* pipeline_ = nullptr;                  // guarded by mutex_ (a ref)
    GstElement* source_ = nullptr;                    // guarded by mutex_: rtspsrc or filesrc
    GstElement* videoSink_ = nullptr;                 // guarded by mutex_
    GstElement* volumeElement_ = nullptr;             // guarded by mutex_
    GstElement* audioValve_ = nullptr;                // guarded by mutex_: shut while the sound is off
    std::atomic<std::uint32_t> audioBuffers_{0};
    int pendingFailure_ = 0;                          // guarded by mutex_: set by a pad that cannot play
    bool paused_ = false;                             // guarded by mutex_
    bool ended_ = false;                              // guarded by mutex_
    double rate_ = 1.0;                               // guarded by mutex_
    std::int64_t rangeStart_ = -1;                    // guarded by mutex_ (ns, as PlayOptions)
    std::int64_t rangeStop_ = -1;                     // guarded by mutex_
    std::int64_t position_ = -1;                      // guarded by mutex_: stream time of the shown frame
    bool stepMode_ = false;                           // guarded by mutex_
    bool stepHold_ = false;                           // guarded by mutex_: the pipeline paused by stepping
    int stepsWanted_ = 0;                             // guarded by mutex_
    std::deque<GstSample*> held_;                     // guarded by mutex_: frames waiting for a step
    DecodedFrame shownFrame_;                         // guarded by mutex_: the shown frame as decoded
    GstSample* shownSample_ = nullptr;                // guarded by mutex_: the same, for showing it again
    std::int64_t lastDataMs_ = 0;                     // guarded by mutex_
    bool dataThisPipeline_ = false;                   // guarded by mutex_
    // rtspsrc's connection while the pipeline has shown no data yet: shut down before an opening
    // that hangs is taken down (see rtsp_socket.h); released once data flows.
    RtspSocketClaim socketClaim_;
    std::atomic<int> rtspPort_{0};  // set by the supervisor, read on rtspsrc's thread
    bool everPlayed_ = false;                         // guarded by mutex_
    bool lost_ = false;                               // guarded by mutex_: a loss was reported
    std::int64_t firstShownMs_ = -1;                  // guarded by mutex_
    std::int64_t firstPosition_ = -1;                 // guarded by mutex_
    int openResult_ = -1;                             // guarded by mutex_: -1 until the first outcome
    // RTSP streams: until rtspsrc has opened the session (its answers to DESCRIBE and SETUP came),
    // the pipeline stays PAUSED. rtspsrc interrupts a connection that is still opening only when
    // it is taken from PAUSED down to READY; from PLAYING it would first wait for the open to end,
    // which a device that trickles or sends an endless header never lets happen. State changes
    // therefore wait until the session is open (see watch()); so do seeks of recordings: rtspsrc
    // keeps a seek that comes earlier and runs it later on its own thread, where it can deadlock
    // with a seek of ours. The latest of each is kept. Once PLAY went out, seeks also wait for the
    // first picture: a flush while rtspsrc exposes its pads crashes it.
    bool sessionOpen_ = false;                        // guarded by mutex_
    bool sessionPlaying_ = false;                     // guarded by mutex_: PLAYING set after it opened
    std::optional<std::pair<double, std::optional<std::int64_t>>> pendingSeek_;  // guarded by mutex_
    std::optional<GstState> pendingState_;            // guarded by mutex_

    std::mutex tapMutex_;
    FrameTap tap_;                                    // guarded by tapMutex_

    std::atomic<int> failure_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> soundOn_{false};
    std::atomic<int> volume_{32767};
    std::atomic<bool> ivs_{false};
    std::atomic<int> latencyMs_{-1};
};

}  // namespace kovel
