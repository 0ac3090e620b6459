/*
 * Draws a stream's frames on its own render thread, which other threads steer by changing fields
 * it looks at on its next pass. run picks one piece of work at a time under the scheduler's mutex,
 * releases it and calls process, which updates position, recording and frame count under mutex_,
 * copies out a picture description and hands that to render. Control methods that touch both
 * groups of fields finish with mutex_ before they take the scheduler's mutex. start comes first,
 * and requestStop has to precede join, because the loop ends only once stopRequested_ is set.
 */
#include "sim_stream.h"

#include "platform/dc.h"
#include "platform/window_surface.h"
#include "sim_engine.h"
#include "sim_fisheye.h"
#include "sim_jpeg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace sim {
namespace {
// Later than any clock value, so a paused or halted stream fails the "due by now" test in run, and
// idleWait takes it as nothing scheduled.
constexpr std::int64_t nothingDue = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t slowestLevel = -4;
constexpr std::int32_t fastestLevel = 4;
}  // namespace

Stream::Stream(Engine& engine, std::int32_t handle, StreamSetup setup, std::shared_ptr<Stream> source)
    : engine_(engine), handle_(handle), source_(std::move(source)), setup_(setup) {
    // The frame times divide by frameRate_, so it must not reach zero; setFrameRate applies the
    // same limits.
    frameRate_ = std::clamp(setup_.frameRate, 1, 240);
    setup_.pictureWidth = std::max(setup_.pictureWidth, 1);
    setup_.pictureHeight = std::max(setup_.pictureHeight, 1);
}

Stream::~Stream() {
    requestStop();
    if (thread_.joinable()) {
        if (onRenderThread()) thread_.detach();
        else thread_.join();
    }
    engine_.scheduler().remove(&participant_);
}

void Stream::start() {
    Scheduler& scheduler = engine_.scheduler();
    {
        std::lock_guard lock(scheduler.mutex());
        // The stream's opening time and frame index 0 get the same clock value, so the first frame
        // is due as soon as the thread runs. This has to be in place before the thread starts,
        // since run works out its due times from it.
        openedMs_ = scheduler.nowLocked();
        openedWallMs_ = scheduler.wallNowLocked();
        reanchorLocked(openedMs_);
    }
    scheduler.add(&participant_);
    thread_ = std::thread([this] { run(); });
    threadId_ = thread_.get_id();
}

// The flag is set under the mutex that run holds between testing it and waiting, so the wake
// cannot slip in between and be lost.
void Stream::requestStop() {
    std::lock_guard lock(engine_.scheduler().mutex());
    stopRequested_ = true;
    engine_.scheduler().wakeLocked(&participant_);
}

void Stream::join() {
    // A thread cannot wait for its own end, hence the early return there. A second call also ends
    // here, as the thread is no longer joinable.
    if (onRenderThread() || !thread_.joinable()) return;
    thread_.join();
    engine_.scheduler().remove(&participant_);
    std::lock_guard lock(mutex_);
    recorder_.stop();
}

// The caller must already hold the scheduler's mutex; taking it here would deadlock the control
// methods, which call this with it locked.
void Stream::wake() { engine_.scheduler().wakeLocked(&participant_); }

// Restarts the frame count at now, so the next frame is due immediately and its elapsed time is 0.
// Time spent paused, lost or on another clock is thus neither caught up nor added to the playback
// position. The scheduler's mutex must be held.
void Stream::reanchorLocked(std::int64_t now) {
    anchorMs_ = now;
    frameIndex_ = 0;
    lastFrameMs_ = now;
    epoch_ = engine_.scheduler().epochLocked();
    anchored_ = true;
}

// Each due time is computed from the anchor rather than from the previous frame, so rounding does
// not add up: at 30 frames per second the frames fall at 0, 33, 66 and 100 ms.
std::int64_t Stream::nextDueLocked() const {
    if (paused_ || halted_) return nothingDue;
    return anchorMs_ + frameIndex_ * 1000 / frameRate_;
}

void Stream::run() {
    Engine::markEngineThread();
    Scheduler& scheduler = engine_.scheduler();
    std::unique_lock lock(scheduler.mutex());
    participant_.thread = std::this_thread::get_id();
    while (!stopRequested_) {
        const std::int64_t now = scheduler.nowLocked();
        // After a change of clock the old anchor belongs to another time scale and could lie far
        // ahead of or behind now.
        if (epoch_ != scheduler.epochLocked()) reanchorLocked(now);
        Work work;
        std::int64_t frameMs = now;
        double elapsedMs = 0;
        // Steps come first and do not ask for the due time, so they are drawn although
        // frameForward has paused the stream. One step counts as one frame interval, for example
        // 40 ms at 25 frames per second.
        if (pendingSteps_ > 0) {
            --pendingSteps_;
            work = Work::Step;
            elapsedMs = 1000.0 / frameRate_;
        } else if (pendingRefresh_) {
            pendingRefresh_ = false;
            work = Work::Refresh;
        } else if (nextDueLocked() <= now) {
            // Frames due by now; a renderer that fell behind shows the latest one only. The
            // virtual clock keeps up to a second of frames (both ends included), so that advancing
            // in small steps and in one step of up to a second give the same frames.
            const std::int64_t lastDue = (now - anchorMs_) * frameRate_ / 1000;
            // On the virtual clock at 25 frames per second, anchored at 0 with nothing shown,
            // advancing 1000 ms makes frames 0 to 25 due: 26, just within the limit, so all are
            // drawn. Advancing 1040 ms makes 27 due and only frame 26 is drawn. On the real clock,
            // with frame 1 next at 130 ms, the index jumps to 3.
            const std::int64_t mostDue = scheduler.modeLocked() == ClockMode::Virtual ? frameRate_ + 1 : 1;
            if (lastDue - frameIndex_ + 1 > mostDue) frameIndex_ = lastDue;
            frameMs = anchorMs_ + frameIndex_ * 1000 / frameRate_;
            ++frameIndex_;
            work = Work::Frame;
            // Measured between the scheduled times of frames, not between the moments they are
            // drawn. It includes skipped frames, so playback keeps its pace when drawing is slow.
            elapsedMs = double(frameMs - lastFrameMs_);
            lastFrameMs_ = frameMs;
        } else {
            // The wait may end for reasons other than the due time, so the loop starts over and
            // tests everything again.
            scheduler.idleWait(lock, participant_, nextDueLocked());
            continue;
        }
        // process takes the scheduler's mutex itself when playback ends, and callbacks may call
        // the control methods, which need it too. Holding it here would deadlock.
        lock.unlock();
        process(work, frameMs, elapsedMs);
        lock.lock();
    }
    scheduler.finishLocked(participant_);
}

// A range with either end missing has no length, and infinity lets the position grow without ever
// reaching an end. The caller holds mutex_.
double Stream::rangeLengthMs() const {
    if (setup_.rangeStartMs < 0 || setup_.rangeStopMs < 0) return std::numeric_limits<double>::infinity();
    return double(setup_.rangeStopMs - setup_.rangeStartMs);
}

PictureState Stream::pictureLocked() const {
    PictureState state;
    state.channel = setup_.channel;
    state.streamNumber = setup_.streamNumber;
    state.pictureWidth = setup_.pictureWidth;
    state.pictureHeight = setup_.pictureHeight;
    state.frameNumber = frameNumber_;
    state.fisheye = setup_.fisheyeSource;
    state.ivs = ivs_;
    switch (setup_.kind) {
    case StreamKind::Live:
    case StreamKind::FisheyeView:
        state.streamMs = liveMs_;
        state.clockMs = liveWallMs_;
        break;
    case StreamKind::Playback:
        state.streamMs = positionMs_;
        state.clockMs = setup_.rangeStartMs + std::int64_t(positionMs_);
        break;
    case StreamKind::Reverse:
        state.streamMs = positionMs_;
        // Reverse playback counts the clock down from the end of the range: a stop at 10000 ms
        // with 2500 ms played shows 7500.
        state.clockMs = setup_.rangeStopMs - std::int64_t(positionMs_);
        break;
    }
    return state;
}

PictureRegion Stream::regionLocked() const {
    if (displayRegion_) return *displayRegion_;
    return PictureRegion{0, 0, double(setup_.pictureWidth), double(setup_.pictureHeight)};
}

void Stream::process(Work work, std::int64_t frameClockMs, double elapsedMs) {
    PictureState state;
    PictureRegion region;
    KV_HWND window;
    bool ended = false;
    std::int32_t recordFailure = 0;
    std::optional<PictureState> sourcePicture;
    // Read before mutex_ is taken, because lastPicture locks the source's own mutex_ and the two
    // are not to be held together.
    if (source_) sourcePicture = source_->lastPicture();
    {
        std::lock_guard lock(mutex_);
        // A refresh redraws the current picture: it does not count as a frame, move the position
        // or reach the recorder.
        if (work == Work::Refresh && frameNumber_ == 0) return;  // nothing shown yet to show again
        if (work != Work::Refresh) {
            ++frameNumber_;
            if (setup_.kind == StreamKind::Live || setup_.kind == StreamKind::FisheyeView) {
                liveMs_ = double(frameClockMs - openedMs_);
                liveWallMs_ = openedWallMs_ + (frameClockMs - openedMs_);
            } else {
                // The speed level is an exponent of two. A 40 ms interval moves the position 160
                // ms at level 2 and 2.5 ms at level -4, which is why the position is not a whole
                // number. A single step ignores the level.
                const double step = work == Work::Step ? elapsedMs : elapsedMs * std::ldexp(1.0, speedLevel_);
                positionMs_ = std::min(positionMs_ + step, rangeLengthMs());
                // ended_ stays set until changeRange, so the end is announced once for a range.
                // The frame that reaches the end is still recorded and drawn, with its position
                // cut to the range length.
                if (positionMs_ >= rangeLengthMs() && !ended_) ended_ = ended = true;
            }
            recordFailure = recorder_.onFrame(elapsedMs, engine_.recordRate(), engine_.diskFull());
        }
        state = pictureLocked();
        region = regionLocked();
        if (setup_.kind == StreamKind::FisheyeView) {
            if (sourcePicture) {
                // A view shows the source's picture, size and times but keeps counting its own
                // frames. Until the source has shown a frame, the view's own state is used.
                const std::uint32_t ownFrames = state.frameNumber;
                state = *sourcePicture;
                state.frameNumber = ownFrames;
            }
            state.fisheye = false;
            state.caption = viewCaption(setup_.viewMode, setup_.viewParam);
            // Computed after the source's state is copied in, so the region fits the source's
            // picture size. It replaces any display region set on the view.
            region = viewRegion(setup_.viewMode, setup_.viewParam, state.pictureWidth, state.pictureHeight);
        }
        window = setup_.window;
    }
    if (ended) {
        std::lock_guard lock(engine_.scheduler().mutex());
        // Set before the end is announced. In the other order, a receiver that answers with
        // changeRange could have its restart undone by this line.
        halted_ = true;
    }
    if (ended) engine_.postMessage(handle_, KV_MSG_PLAYBACK_END);
    if (recordFailure != 0) engine_.postMessage(handle_, KV_MSG_RECORD_ERROR);
    render(state, region, window);
}

void Stream::render(const PictureState& state, const PictureRegion& region, KV_HWND window) {
    auto surface = plat::windowSurface(static_cast<plat::HWND>(window));
    if (!surface) return;  // the window is gone: the frame counts, nothing is drawn
    // Held until the callbacks have returned and the surface is marked, so whoever else takes this
    // lock does not meet a half-drawn picture.
    plat::SurfaceLock surfaceLock(surface->mutex());
    plat::HDC dc = plat::createSurfaceDC(surface);
    drawPicture(*surface, dc, state, region);
    {
        std::lock_guard callbackLock(callbackMutex_);
        if (drawCallback_ != nullptr) drawCallback_(0, dc, drawUser_);
        if (fisheyeCallback_ != nullptr) fisheyeCallback_(fisheyeUser_, 0, 0, dc, surface->width(), surface->height());
        if (displayCallback_ != nullptr) {
            // The display callback runs last, after both drawing callbacks. The frame record is a
            // local and the surface is locked only for this call, so a callback that needs the
            // pixels later has to copy them.
            const KV_Frame frame{surface->width(), surface->height(), surface->pixels(), state.frameNumber};
            displayCallback_(handle_, &frame, displayUser_);
        }
    }
    surface->markDirty();
    if (dc != nullptr) plat::deleteDC(dc);
}

// Playback control --------------------------------------------------------------------------

std::int32_t Stream::pause() {
    std::lock_guard lock(engine_.scheduler().mutex());
    // No wake is needed: when the render thread's current wait ends, it finds nothing due and
    // waits again. A frame already being drawn is completed.
    paused_ = true;
    return 0;
}

std::int32_t Stream::resume() {
    Scheduler& scheduler = engine_.scheduler();
    std::lock_guard lock(scheduler.mutex());
    // The anchor moves only if the stream was paused. fast and slow also come through here, and
    // during normal playback they must not disturb the rhythm of the frames.
    if (paused_) {
        paused_ = false;
        reanchorLocked(scheduler.nowLocked());
    }
    wake();
    return 0;
}

std::int32_t Stream::fast() {
    if (setup_.kind == StreamKind::Live || setup_.kind == StreamKind::FisheyeView) return KV_ERR_NOT_SUPPORTED;
    {
        std::lock_guard lock(mutex_);
        // Once at the limit, further calls still succeed and still resume a paused stream.
        speedLevel_ = std::min(speedLevel_ + 1, fastestLevel);
    }
    return resume();
}

std::int32_t Stream::slow() {
    if (setup_.kind == StreamKind::Live || setup_.kind == StreamKind::FisheyeView) return KV_ERR_NOT_SUPPORTED;
    {
        std::lock_guard lock(mutex_);
        speedLevel_ = std::max(speedLevel_ - 1, slowestLevel);
    }
    return resume();
}

std::int32_t Stream::speedLevel() {
    std::lock_guard lock(mutex_);
    return speedLevel_;
}

std::int32_t Stream::frameForward() {
    if (setup_.kind == StreamKind::Live || setup_.kind == StreamKind::FisheyeView) return KV_ERR_NOT_SUPPORTED;
    std::lock_guard lock(engine_.scheduler().mutex());
    // At the end of the range, or while the stream is lost or failed, there is no next frame to
    // step to.
    if (halted_) return KV_ERR_WRONG_STATE;
    paused_ = true;
    // Steps are counted, so three quick calls draw three frames; refresh requests are a flag and
    // merge into one redraw.
    ++pendingSteps_;
    wake();
    return 0;
}

std::int32_t Stream::changeRange(std::int64_t startMs, std::int64_t stopMs) {
    if (setup_.kind != StreamKind::Playback && setup_.kind != StreamKind::Reverse) return KV_ERR_NOT_SUPPORTED;
    // Forward playback may leave the stop open with a negative value, while reverse playback needs
    // it as its starting point. Equal ends are accepted and give a range that ends on its first
    // frame.
    if (startMs < 0 || (stopMs >= 0 && stopMs < startMs)) return KV_ERR_BAD_ARGUMENT;
    if (setup_.kind == StreamKind::Reverse && stopMs < 0) return KV_ERR_BAD_ARGUMENT;
    {
        std::lock_guard lock(mutex_);
        setup_.rangeStartMs = startMs;
        setup_.rangeStopMs = stopMs;
        // The position is relative to the range, so it goes back to zero with it. The speed level
        // is kept.
        positionMs_ = 0;
        ended_ = false;
    }
    Scheduler& scheduler = engine_.scheduler();
    std::lock_guard lock(scheduler.mutex());
    halted_ = false;
    paused_ = false;
    reanchorLocked(scheduler.nowLocked());
    wake();
    return 0;
}

std::int32_t Stream::refresh() {
    std::lock_guard lock(engine_.scheduler().mutex());
    pendingRefresh_ = true;
    wake();
    return 0;
}

std::int32_t Stream::setWindow(KV_HWND window) {
    if (window == nullptr) return KV_ERR_BAD_ARGUMENT;
    {
        std::lock_guard lock(mutex_);
        // The render thread copies the window once per picture, so one being drawn still goes to
        // the old window. The refresh brings the picture to the new one even while paused.
        setup_.window = window;
    }
    return refresh();
}

void Stream::setFrameRate(std::int32_t framesPerSecond) {
    std::lock_guard lock(engine_.scheduler().mutex());
    frameRate_ = std::clamp(framesPerSecond, 1, 240);
    // The next frame comes one new interval after the last one.
    if (frameIndex_ > 0) {
        // The last frame becomes index 0 of the new rhythm. If it was at 200 ms and the rate is
        // now 50, the next is due at 200 + 1000 / 50 = 220 ms. Before the first frame there is
        // nothing to keep, and that frame stays due at the anchor.
        anchorMs_ = lastFrameMs_;
        frameIndex_ = 1;
    }
    wake();
}

void Stream::lose() {
    std::lock_guard lock(engine_.scheduler().mutex());
    halted_ = true;
}

void Stream::reconnect() {
    {
        std::lock_guard lock(mutex_);
        // A lost connection may come back, but a finished range or a stream that gave up stays
        // halted.
        if (ended_ || failed_) return;
    }
    Scheduler& scheduler = engine_.scheduler();
    std::lock_guard lock(scheduler.mutex());
    halted_ = false;
    reanchorLocked(scheduler.nowLocked());
    wake();
}

void Stream::fail() {
    {
        std::lock_guard lock(mutex_);
        // Set before the stream is halted, so a reconnect that starts after this point is refused.
        failed_ = true;
    }
    lose();
}

// Callbacks ----------------------------------------------------------------------------------

void Stream::setDrawCallback(KV_DrawCallback callback, void* user) {
    std::lock_guard lock(callbackMutex_);
    // Function and user pointer change under one lock, so the render thread cannot call the new
    // function with the old pointer.
    drawCallback_ = callback;
    drawUser_ = user;
}

void Stream::setFisheyeDrawCallback(KV_FECDrawCallback callback, void* user) {
    std::lock_guard lock(callbackMutex_);
    fisheyeCallback_ = callback;
    fisheyeUser_ = user;
}

void Stream::setDisplayCallback(KV_DisplayCallback callback, void* user) {
    std::lock_guard lock(callbackMutex_);
    displayCallback_ = callback;
    displayUser_ = user;
}

// Settings and reads ---------------------------------------------------------------------------

void Stream::enableIVS(bool enable) {
    std::lock_guard lock(mutex_);
    ivs_ = enable;
}

bool Stream::ivsEnabled() {
    std::lock_guard lock(mutex_);
    return ivs_;
}

void Stream::setSound(bool on) {
    std::lock_guard lock(mutex_);
    sound_ = on;
}

bool Stream::sound() {
    std::lock_guard lock(mutex_);
    return sound_;
}

std::int32_t Stream::volume() {
    std::lock_guard lock(mutex_);
    return volume_;
}

void Stream::setVolume(std::int32_t volume) {
    std::lock_guard lock(mutex_);
    volume_ = volume;
}

std::int32_t Stream::playedSeconds() {
    std::lock_guard lock(mutex_);
    const double ms = setup_.kind == StreamKind::Playback || setup_.kind == StreamKind::Reverse ? positionMs_ : liveMs_;
    // Converting a double beyond the 32-bit range is undefined, so the value is capped first.
    return std::int32_t(std::min(ms / 1000.0, double(std::numeric_limits<std::int32_t>::max())));
}

std::int32_t Stream::osdTime(std::int32_t* dateTime) {
    if (dateTime == nullptr) return KV_ERR_BAD_ARGUMENT;
    std::int64_t clockMs;
    {
        std::lock_guard lock(mutex_);
        if (frameNumber_ == 0) return KV_ERR_NO_PICTURE;
        clockMs = pictureLocked().clockMs;
    }
    const std::time_t seconds = std::time_t(clockMs / 1000);
    // The fields are given in the local time zone of the process, and fractions of a second are
    // dropped.
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return KV_ERR_INTERNAL;
    dateTime[0] = local.tm_year + 1900;
    dateTime[1] = local.tm_mon + 1;
    dateTime[2] = local.tm_mday;
    dateTime[3] = local.tm_hour;
    dateTime[4] = local.tm_min;
    dateTime[5] = local.tm_sec;
    return 0;
}

std::uint32_t Stream::frames() {
    std::lock_guard lock(mutex_);
    return frameNumber_;
}

void Stream::pictureSize(std::int32_t* width, std::int32_t* height) {
    std::lock_guard lock(mutex_);
    *width = setup_.pictureWidth;
    *height = setup_.pictureHeight;
}

void Stream::setPictureSize(std::int32_t width, std::int32_t height) {
    std::lock_guard lock(mutex_);
    setup_.pictureWidth = std::max(width, 1);
    setup_.pictureHeight = std::max(height, 1);
    displayRegion_.reset();  // a region of the old picture means nothing in the new one
}

std::int32_t Stream::setDisplayRegion(const std::int32_t* region) {
    std::lock_guard lock(mutex_);
    if (region == nullptr) {
        displayRegion_.reset();
        return 0;
    }
    // The region is clipped to the picture: {-10, 0, 800, 576} on a 704 by 576 picture becomes {0,
    // 0, 704, 576}. If nothing is left, the call fails and the previous region stays. The change
    // shows with the next picture drawn.
    const std::int32_t left = std::max(region[0], 0), top = std::max(region[1], 0);
    const std::int32_t right = std::min(region[2], setup_.pictureWidth);
    const std::int32_t bottom = std::min(region[3], setup_.pictureHeight);
    if (right <= left || bottom <= top) return KV_ERR_BAD_ARGUMENT;
    displayRegion_ = PictureRegion{double(left), double(top), double(right), double(bottom)};
    return 0;
}

std::optional<PictureState> Stream::lastPicture() {
    std::lock_guard lock(mutex_);
    if (frameNumber_ == 0) return std::nullopt;
    return pictureLocked();
}

// Recording and snapshots -------------------------------------------------------------------------

std::int32_t Stream::startSave(const std::string& fileName) {
    std::lock_guard lock(mutex_);
    char header[160];
    // The fixed text and two numbers of at most 11 characters each fit the buffer with room to
    // spare.
    std::snprintf(header, sizeof header, "ZELVANE-SIM-RECORDING 1\nchannel %d stream %d\n\n", setup_.channel,
                  setup_.streamNumber);
    return recorder_.start(fileName, header);
}

std::int32_t Stream::switchFile(const std::string& fileName) {
    std::lock_guard lock(mutex_);
    return recorder_.switchTo(fileName);
}

std::int32_t Stream::stopSave() {
    std::lock_guard lock(mutex_);
    // A recording that is no longer active but has a failure code can still be stopped; only
    // without either is there nothing to stop.
    if (!recorder_.active() && recorder_.failure() == 0) return KV_ERR_WRONG_STATE;
    recorder_.stop();
    return 0;
}

std::uint32_t Stream::recordFileSize() {
    std::lock_guard lock(mutex_);
    return recorder_.fileSize();
}

std::int32_t Stream::capture(const std::string& fileName) {
    PictureState state;
    {
        std::lock_guard lock(mutex_);
        if (frameNumber_ == 0) return KV_ERR_NO_PICTURE;
        state = pictureLocked();
    }
    // A snapshot of a view takes the source's whole picture, not the dewarped part. It is drawn
    // afresh into a surface of its own, so it contains nothing that callbacks drew in the window
    // and needs no window.
    if (setup_.kind == StreamKind::FisheyeView && source_) {
        if (auto picture = source_->lastPicture()) state = *picture;
    }
    plat::Surface picture(state.pictureWidth, state.pictureHeight);
    if (!renderWholePicture(state, picture)) return KV_ERR_INTERNAL;
    return writeJpegFile(fileName, picture, engine_.diskFull());
}

// Dewarped views ----------------------------------------------------------------------------------

std::int32_t Stream::viewParam(KV_FECParam* param) {
    std::lock_guard lock(mutex_);
    *param = setup_.viewParam;
    return 0;
}

std::int32_t Stream::updateViewParam(const KV_FECParam& param) {
    std::lock_guard lock(mutex_);
    // No redraw is requested; the render thread reads the parameters when it draws its next
    // picture.
    return applyViewParam(setup_.viewParam, param);
}

std::int32_t Stream::mapDrag(const float* centre, const float* start, const float* end, float* newX, float* newY) {
    float zoom;
    {
        std::lock_guard lock(mutex_);
        // Only the zoom can change while the stream is open; the mount type keeps its value from
        // construction and is read without the lock.
        zoom = setup_.viewParam.zoom;
    }
    return mapViewDrag(zoom, setup_.mountType, centre, start, end, newX, newY);
}

std::int32_t Stream::scanStep(float step, float* x, float* y) {
    std::lock_guard lock(mutex_);
    return sweepStep(step, x, y, scanStartX_, scanStartY_, scanAngle_);
}

}  // namespace sim
