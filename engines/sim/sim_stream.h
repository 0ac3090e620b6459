// One open stream of the simulated engine: a live or recorded stream of a channel, a reverse
// playback, or a dewarped view of a fisheye stream. Each has a render thread that draws the test
// pattern into the stream's window at the frame rate of the engine's clock and then calls the
// registered callbacks, with the window's surface locked.
//
// Threads and locks (outermost first; none is held while waiting for another thread):
// - the scheduler's mutex guards the timing fields marked "sched" (what the render thread waits on);
// - mutex_ guards the playback fields marked "state" and the recording;
// - while it draws, the render thread holds the window surface's lock, and callbackMutex_
//   around the callbacks. callbackMutex_ also guards the callback fields: replacing a callback
//   therefore waits until a callback that is running has returned, except on the render thread
//   itself (the mutex is recursive), so a callback may clear or replace callbacks and stop its
//   own stream without deadlock.
#pragma once

#include "engine/kovel_api.h"
#include "sim_recorder.h"
#include "sim_scheduler.h"
#include "test_pattern.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace sim {

class Engine;

enum class StreamKind { Live, Playback, Reverse, FisheyeView };

struct StreamSetup {
    StreamKind kind = StreamKind::Live;
    std::int32_t channel = 0;
    std::int32_t streamNumber = 1;
    KV_HWND window = nullptr;
    std::int64_t rangeStartMs = -1;  // playback range, ms since 1970; -1 none
    std::int64_t rangeStopMs = -1;
    bool fisheyeSource = false;
    std::int32_t displayBuffers = 6;
    std::int32_t frameRate = 25;
    std::int32_t pictureWidth = 704;
    std::int32_t pictureHeight = 576;
    // Dewarped views only.
    std::int32_t sourceHandle = -1;
    KV_FECParam viewParam{};
    std::int32_t mountType = 0;
    std::int32_t viewMode = 0;
};

class Stream : public std::enable_shared_from_this<Stream> {
public:
    Stream(Engine& engine, std::int32_t handle, StreamSetup setup, std::shared_ptr<Stream> source = nullptr);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void start();
    // Asks the render thread to end after the frame it is drawing.
    void requestStop();
    // Waits for the render thread to end and closes the recording; on the render thread itself
    // it does nothing (the thread is joined later by the engine).
    void join();
    bool onRenderThread() const { return std::this_thread::get_id() == threadId_; }

    std::int32_t handle() const { return handle_; }
    StreamKind kind() const { return setup_.kind; }
    std::int32_t sourceHandle() const { return setup_.sourceHandle; }
    bool fisheyeSource() const { return setup_.fisheyeSource; }
    std::int32_t displayBuffers() const { return setup_.displayBuffers; }

    // Playback control. Each returns 0 or a KV_ERR_* code.
    std::int32_t pause();
    std::int32_t resume();
    std::int32_t fast();
    std::int32_t slow();
    std::int32_t frameForward();
    std::int32_t changeRange(std::int64_t startMs, std::int64_t stopMs);
    std::int32_t refresh();
    std::int32_t setWindow(KV_HWND window);
    void setFrameRate(std::int32_t framesPerSecond);
    // The speed as a power of two, -4 (1/16) .. 4 (16 times).
    std::int32_t speedLevel();

    // Simulated network: a lost stream shows no frames until reconnected; a failed one stops.
    void lose();
    void reconnect();
    void fail();

    // Callbacks; see the lock notes above.
    void setDrawCallback(KV_DrawCallback callback, void* user);
    void setFisheyeDrawCallback(KV_FECDrawCallback callback, void* user);
    void setDisplayCallback(KV_DisplayCallback callback, void* user);

    void enableIVS(bool enable);
    bool ivsEnabled();
    void setSound(bool on);
    bool sound();
    std::int32_t volume();
    void setVolume(std::int32_t volume);

    // Reads. The OSD time needs a displayed frame (KV_ERR_NO_PICTURE before).
    std::int32_t playedSeconds();
    std::int32_t osdTime(std::int32_t* dateTime);
    std::uint32_t frames();
    void pictureSize(std::int32_t* width, std::int32_t* height);
    void setPictureSize(std::int32_t width, std::int32_t height);
    // A region {left, top, right, bottom} of the picture, or none for the whole picture.
    std::int32_t setDisplayRegion(const std::int32_t* region);
    // The picture last displayed (for snapshots and for the views of a fisheye source).
    std::optional<PictureState> lastPicture();

    // Recording and snapshots; 0 or a KV_ERR_* code.
    std::int32_t startSave(const std::string& fileName);
    std::int32_t switchFile(const std::string& fileName);
    std::int32_t stopSave();
    std::uint32_t recordFileSize();
    std::int32_t capture(const std::string& fileName);

    // Dewarped views: the parameter record, a drag mapped to a new centre, one scan step.
    std::int32_t viewParam(KV_FECParam* param);
    std::int32_t updateViewParam(const KV_FECParam& param);
    std::int32_t mapDrag(const float* centre, const float* start, const float* end, float* newX, float* newY);
    std::int32_t scanStep(float step, float* x, float* y);

private:
    enum class Work { Frame, Step, Refresh };

    void run();
    void reanchorLocked(std::int64_t now);
    std::int64_t nextDueLocked() const;
    void process(Work work, std::int64_t frameClockMs, double elapsedMs);
    void render(const PictureState& state, const PictureRegion& region, KV_HWND window);
    PictureState pictureLocked() const;
    PictureRegion regionLocked() const;
    double rangeLengthMs() const;
    void wake();

    Engine& engine_;
    const std::int32_t handle_;
    const std::shared_ptr<Stream> source_;  // dewarped views: the fisheye stream they read
    StreamSetup setup_;                     // kind, channel, source: fixed; the rest "state"
    std::thread thread_;
    std::thread::id threadId_;              // written before the thread starts

    // sched
    Participant participant_;
    bool stopRequested_ = false;
    bool paused_ = false;
    bool halted_ = false;         // ended, lost or failed: no frames
    std::int32_t pendingSteps_ = 0;
    bool pendingRefresh_ = false;
    std::int32_t frameRate_ = 25;
    std::int64_t anchorMs_ = 0;   // clock time of frame index 0
    std::int64_t frameIndex_ = 0; // index of the next frame
    std::int64_t lastFrameMs_ = 0;
    std::uint64_t epoch_ = 0;
    bool anchored_ = false;

    // state
    std::mutex mutex_;
    std::int64_t openedMs_ = 0;     // clock time of the start
    std::int64_t openedWallMs_ = 0; // wall time of the start (live pictures)
    double positionMs_ = 0;         // playback: time played from the range start (or back from its stop)
    double liveMs_ = 0;             // live: stream time of the last frame
    std::int64_t liveWallMs_ = 0;
    std::int32_t speedLevel_ = 0;
    std::uint32_t frameNumber_ = 0;
    bool ended_ = false;
    bool failed_ = false;           // gave up: no reconnection
    bool ivs_ = false;
    bool sound_ = false;
    std::int32_t volume_ = 32767;
    std::optional<PictureRegion> displayRegion_;
    Recorder recorder_;
    float scanAngle_ = 0;
    float scanStartX_ = -1, scanStartY_ = -1;

    // callbacks, guarded by callbackMutex_
    std::recursive_mutex callbackMutex_;
    KV_DrawCallback drawCallback_ = nullptr;
    void* drawUser_ = nullptr;
    KV_FECDrawCallback fisheyeCallback_ = nullptr;
    void* fisheyeUser_ = nullptr;
    KV_DisplayCallback displayCallback_ = nullptr;
    void* displayUser_ = nullptr;
};

}  // namespace sim
