/*
 * Keeps a registry of sources, each with a detached worker thread that redraws the source's views
 * from the newest decoded frame. A frame arrives through offer(), which replaces the previous one
 * and wakes the thread; renderUntilStopped() maps it once as 4:2:0 and passes it to each view's
 * render(), which remaps, converts to the window surface and calls the draw callback. Locks nest
 * in one direction: the registry's before a source's, a view's render lock before its parameter
 * lock. Anything that waits for a render or posts a message runs with the registry and source
 * locks released, because callbacks may call back in.
 */
#include "fisheye_source.h"

#include "engine_state.h"
#include "platform/dc.h"
#include "platform/surface.h"
#include "platform/window_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if ZELVANE_LIBYUV
#include <libyuv.h>
#endif

namespace kovel {

namespace {

bool finite(float value) { return std::isfinite(value); }

#if ZELVANE_LIBYUV
// A range not marked as 0..255 gets the limited range constants, and a matrix other than BT.709 or
// BT.2020, including an unknown one, falls back to BT.601.
const libyuv::YuvConstants* matrixOf(const GstVideoInfo& info) {
    const bool full = info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
    switch (info.colorimetry.matrix) {
        case GST_VIDEO_COLOR_MATRIX_BT709: return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
        case GST_VIDEO_COLOR_MATRIX_BT2020: return full ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
        default: return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
    }
}
#endif

// YV12 stores V before U, but the GST_VIDEO_FRAME_COMP macros address planes by component, so both
// formats give U as component 1 and V as component 2.
bool planar420(GstVideoFormat format) { return format == GST_VIDEO_FORMAT_I420 || format == GST_VIDEO_FORMAT_YV12; }

}  // namespace

// ---- FisheyeView ------------------------------------------------------------------------------

FisheyeView::FisheyeView(int handle, int sourceHandle, plat::HWND window, fec::ViewMode mode, fec::Mount mount,
                         const fec::ViewParams& params)
    : handle_(handle), sourceHandle_(sourceHandle), window_(window), mode_(mode), mount_(mount), params_(params) {}

FisheyeView::~FisheyeView() {
    if (toSurface_) gst_video_converter_free(toSurface_);
}

// Every named field is checked before the first is stored, so a rejected call leaves the
// parameters as they were. The remainder brings the angle into -pi..pi: 4.0 is stored as about
// -2.28. This only raises the version; the redraw comes with the source's next wake() or frame.
int FisheyeView::update(const KV_FECParam& param) {
    const std::int32_t known = fec::applyZoom | fec::applyAngle | fec::applyPosition;
    const std::int32_t type = param.type;
    if (type == 0 || (type & ~known) != 0) return KV_ERR_BAD_ARGUMENT;
    if ((type & fec::applyZoom) && !finite(param.zoom)) return KV_ERR_BAD_ARGUMENT;
    if ((type & fec::applyAngle) && !finite(param.angle)) return KV_ERR_BAD_ARGUMENT;
    if ((type & fec::applyPosition) && (!finite(param.centreX) || !finite(param.centreY))) return KV_ERR_BAD_ARGUMENT;
    std::lock_guard lock(mutex_);
    if (type & fec::applyZoom) params_.zoom = std::clamp(param.zoom, 0.0f, 1.0f);
    // Angles stay within one turn either way, so that rotating for a long time loses no precision.
    if (type & fec::applyAngle) params_.angle = float(std::remainder(double(param.angle), 2 * M_PI));
    if (type & fec::applyPosition) {
        params_.centreX = std::clamp(param.centreX, 0.0f, 1.0f);
        params_.centreY = std::clamp(param.centreY, 0.0f, 1.0f);
    }
    // Raised even when the new values equal the old ones, so every accepted update leads to one
    // table rebuild at the next render.
    ++paramsVersion_;
    return 0;
}

// The memset also leaves type at 0, which update() rejects, so a caller that edits the result and
// hands it back must set type first.
void FisheyeView::read(KV_FECParam* param) {
    std::lock_guard lock(mutex_);
    std::memset(param, 0, sizeof *param);
    param->centreX = params_.centreX;
    param->centreY = params_.centreY;
    param->zoom = params_.zoom;
    param->angle = params_.angle;
}

fec::ViewParams FisheyeView::params() {
    std::lock_guard lock(mutex_);
    return params_;
}

// The cast is needed because mutex_ is not mutable and the dewarp thread writes aspect_ during a
// render.
double FisheyeView::aspect() const {
    std::lock_guard lock(const_cast<std::mutex&>(mutex_));
    return aspect_;
}

// The callback and its user pointer change together under the lock, so a render never pairs one
// with the other's predecessor. This does not wait for a render, so a call with the previous pair
// may still be running on return; detach() is what waits.
void FisheyeView::setDrawCallback(KV_FECDrawCallback callback, void* user) {
    std::lock_guard lock(mutex_);
    callback_ = callback;
    callbackUser_ = user;
}

bool FisheyeView::changed() {
    std::lock_guard lock(mutex_);
    return !detached_ && paramsVersion_ != renderedVersion_;
}

// Sets the flag first, then takes renderMutex_ merely to wait until a render in progress has
// ended. The two locks must not be held together here: render() takes mutex_ while holding
// renderMutex_, and the opposite order could deadlock.
void FisheyeView::detach() {
    {
        std::lock_guard lock(mutex_);
        detached_ = true;
    }
    // A stop from inside this view's own draw callback must not wait for the render it runs in;
    // the render sees detached_ and calls nothing more.
    if (streamInCallback() == handle_) return;
    std::lock_guard wait(renderMutex_);
}

bool FisheyeView::render(const GstVideoFrame& frame, std::uint64_t frameNumber, fec::StripPool& pool) {
    std::lock_guard renderLock(renderMutex_);
    fec::ViewParams params;
    std::uint64_t version;
    {
        std::lock_guard lock(mutex_);
        if (detached_) return false;
        // Both numbers must match for the work to be skipped. The first render always passes,
        // since paramsVersion_ starts at 1 and renderedVersion_ at 0.
        if (frameNumber == renderedFrame_ && paramsVersion_ == renderedVersion_) return false;
        params = params_;
        version = paramsVersion_;
        // Records the version copied, not the one current when the render ends. If version 5 is
        // copied and an update makes it 6 meanwhile, changed() stays true and the next render runs
        // even for the same frame.
        renderedVersion_ = version;
    }
    renderedFrame_ = frameNumber;
    auto surface = plat::windowSurface(window_);
    if (!surface) return false;
    int width, height;
    {
        plat::SurfaceLock lock(surface->mutex());
        width = surface->width();
        height = surface->height();
    }
    if (width < 2 || height < 2) return false;
    {
        std::lock_guard lock(mutex_);
        aspect_ = double(width) / height;
    }

    const GstVideoInfo& info = frame.info;
    const int pictureWidth = GST_VIDEO_INFO_WIDTH(&info), pictureHeight = GST_VIDEO_INFO_HEIGHT(&info);
    const int lumaStride = GST_VIDEO_FRAME_COMP_STRIDE(&frame, 0);
    const int chromaStride = GST_VIDEO_FRAME_COMP_STRIDE(&frame, 1);
    // One chroma table serves both planes, and its offsets are row * stride + column, so U and V
    // must share a stride.
    if (chromaStride != GST_VIDEO_FRAME_COMP_STRIDE(&frame, 2)) return false;
    fec::ViewFrame work;
    // The table depends on the parameters, the view's size and the picture's size and strides, but
    // not on the picture's content. A new camera frame alone therefore reuses it, while each drag
    // step rebuilds it. tableVersion_ starts at 0, so the first render builds.
    work.build = tableVersion_ != version || tableWidth_ != width || tableHeight_ != height ||
                 table_.pictureWidth != pictureWidth || table_.pictureHeight != pictureHeight ||
                 table_.lumaStride != lumaStride || table_.chromaStride != chromaStride;
    work.mode = mode_;
    work.mount = mount_;
    work.params = params;
    work.pictureWidth = pictureWidth;
    work.pictureHeight = pictureHeight;
    for (int plane = 0; plane < 3; ++plane)
        work.source[plane] = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, plane));
    work.lumaStride = lumaStride;
    work.chromaStride = chromaStride;
    work.width = width;
    work.height = height;
    // Rounded up so that an odd last column or row still has chroma: a 641 x 481 view gets 321 x
    // 241 chroma planes, and 308321 + 2 * 77361 = 463043 bytes in all.
    const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    const std::size_t lumaSize = std::size_t(width) * std::size_t(height);
    const std::size_t chromaSize = std::size_t(chromaWidth) * std::size_t(chromaHeight);
    // The plane pointers are taken after this because resize may move the storage. The planes lie
    // back to back without row padding, so their strides are width and chromaWidth.
    planes_.resize(lumaSize + 2 * chromaSize);
    std::uint8_t* y = planes_.data();
    std::uint8_t* u = y + lumaSize;
    std::uint8_t* v = u + chromaSize;
    work.out[0] = y;
    work.out[1] = u;
    work.out[2] = v;
    fec::dewarpInStrips(pool, work, mesh_, table_);
    // Recorded only once the strips are done, so these fields describe what table_ now holds. They
    // stay valid even if the surface turns out to be resized below.
    if (work.build) {
        tableVersion_ = version;
        tableWidth_ = width;
        tableHeight_ = height;
        tablesBuilt_.fetch_add(1);
    }

    // The surface was unlocked during the remap, so its size has to be compared again before width
    // * height pixels are written into it. The lock then stays held through the draw callback to
    // the end of the function.
    plat::SurfaceLock surfaceLock(surface->mutex());
    if (surface->width() != width || surface->height() != height) return false;  // resized meanwhile
    bool converted = false;
#if ZELVANE_LIBYUV
    // libyuv's ARGB names a little-endian word, so the bytes in memory are B, G, R, A, the same
    // order as the BGRA format used with the GStreamer converter.
    converted = libyuv::I420ToARGBMatrix(y, width, u, chromaWidth, v, chromaWidth,
                                         reinterpret_cast<std::uint8_t*>(surface->pixels()), width * 4,
                                         matrixOf(info), width, height) == 0;
#endif
    // Reached when libyuv is not built in or its call reports failure. The converter is kept
    // between frames and replaced when the view's size or the picture's colorimetry changes.
    if (!converted) {
        GstVideoInfo input;
        gst_video_info_set_format(&input, GST_VIDEO_FORMAT_I420, guint(width), guint(height));
        input.colorimetry = info.colorimetry;
        if (!toSurface_ || !gst_video_info_is_equal(&input, &toSurfaceInput_)) {
            if (toSurface_) gst_video_converter_free(toSurface_);
            GstVideoInfo output;
            gst_video_info_set_format(&output, GST_VIDEO_FORMAT_BGRA, guint(width), guint(height));
            toSurface_ = gst_video_converter_new(&input, &output, nullptr);
            toSurfaceInput_ = input;
        }
        if (!toSurface_) return false;
        // Wrapped without a destroy notify: the buffers only borrow planes_ and the surface's
        // pixels, so dropping them frees neither.
        GstBuffer* from = gst_buffer_new_wrapped_full(GstMemoryFlags(0), planes_.data(), planes_.size(), 0,
                                                      planes_.size(), nullptr, nullptr);
        const gsize size = gsize(width) * gsize(height) * 4;
        GstBuffer* to = gst_buffer_new_wrapped_full(GstMemoryFlags(0), surface->pixels(), size, 0, size, nullptr,
                                                    nullptr);
        GstVideoFrame in, out;
        if (gst_video_frame_map(&in, &input, from, GST_MAP_READ)) {
            if (gst_video_frame_map(&out, gst_video_converter_get_out_info(toSurface_), to, GST_MAP_WRITE)) {
                gst_video_converter_frame(toSurface_, &in, &out);
                gst_video_frame_unmap(&out);
                converted = true;
            }
            gst_video_frame_unmap(&in);
        }
        gst_buffer_unref(from);
        gst_buffer_unref(to);
        if (!converted) return false;
    }
    framesDisplayed_.fetch_add(1);
    // detached_ is read again because a detach may have come during the remap. The pair is copied
    // so that the callback runs without mutex_ and may itself call update(), read() or
    // setDrawCallback().
    KV_FECDrawCallback callback;
    void* user;
    {
        std::lock_guard lock(mutex_);
        callback = detached_ ? nullptr : callback_;
        user = callbackUser_;
    }
    if (callback) {
        if (plat::HDC dc = plat::createSurfaceDC(surface)) {
            // The mark is what lets detach() recognise a stop made from inside this callback;
            // without it the thread would wait for the renderMutex_ it already holds.
            StreamCallbackMark mark(handle_);
            callback(user, 0, 0, dc, width, height);
            plat::deleteDC(dc);
        }
    }
    // Comes after the callback so that what it drew on top of the picture is part of the update.
    surface->markDirty();
    return true;
}

// ---- FisheyeSource ----------------------------------------------------------------------------

FisheyeSource::FisheyeSource(int handle) : handle_(handle) {}

// The dewarp thread holds a reference to the source until run() returns, so by now it no longer
// uses the converter or the buffers.
FisheyeSource::~FisheyeSource() {
    if (frame_) gst_buffer_unref(frame_);
    if (planar_) gst_buffer_unref(planar_);
    if (toPlanar_) gst_video_converter_free(toPlanar_);
}

// The source must already be owned by a shared_ptr, or shared_from_this() throws. The thread's
// reference keeps the source alive after the registry lets go; as the thread is detached,
// waitFinished() takes the place of a join.
void FisheyeSource::start() {
    std::lock_guard lock(mutex_);
    std::thread worker([self = shared_from_this()] { self->run(); });
    worker_ = worker.get_id();
    worker.detach();
}

// Holds one frame, not a queue: if three arrive during one render, only the last is drawn next.
// The buffer is referenced rather than copied, and frames offered after stop() are ignored.
void FisheyeSource::offer(GstBuffer* buffer, const GstVideoInfo& info) {
    if (!buffer) return;
    std::lock_guard lock(mutex_);
    if (stopRequested_) return;
    if (frame_) gst_buffer_unref(frame_);
    frame_ = gst_buffer_ref(buffer);
    frameInfo_ = info;
    ++frameNumber_;
    pictureWidth_ = GST_VIDEO_INFO_WIDTH(&info);
    pictureHeight_ = GST_VIDEO_INFO_HEIGHT(&info);
    dewarpable_ = fec::pictureDewarpable(pictureWidth_, pictureHeight_, GST_VIDEO_INFO_PAR_N(&info),
                                         GST_VIDEO_INFO_PAR_D(&info));
    woken_ = true;
    wake_.notify_one();
}

bool FisheyeSource::pictureSize(int* width, int* height) {
    std::lock_guard lock(mutex_);
    if (pictureWidth_ <= 0) return false;
    *width = pictureWidth_;
    *height = pictureHeight_;
    return true;
}

bool FisheyeSource::pictureDewarpable() {
    std::lock_guard lock(mutex_);
    return dewarpable_;
}

// Also refuses when the last picture cannot be dewarped. Waking the thread draws the stored frame
// in the new view at once; views already up to date skip it in render().
bool FisheyeSource::addView(std::shared_ptr<FisheyeView> view) {
    std::lock_guard lock(mutex_);
    if (stopRequested_ || !dewarpable_) return false;
    views_.push_back(std::move(view));
    woken_ = true;
    wake_.notify_one();
    return true;
}

std::shared_ptr<FisheyeView> FisheyeSource::findView(int handle) {
    std::lock_guard lock(mutex_);
    for (auto& view : views_)
        if (view->handle() == handle) return view;
    return nullptr;
}

// The view is detached after the lock is released, since detach() may wait for a draw callback
// that itself needs this source's lock, for instance through findView().
bool FisheyeSource::removeView(int handle) {
    std::shared_ptr<FisheyeView> view;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(views_.begin(), views_.end(), [&](auto& v) { return v->handle() == handle; });
        if (it == views_.end()) return false;
        view = std::move(*it);
        views_.erase(it);
    }
    view->detach();
    return true;
}

std::size_t FisheyeSource::viewCount() {
    std::lock_guard lock(mutex_);
    return views_.size();
}

void FisheyeSource::wake() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    wake_.notify_one();
}

// Takes the views out under the lock and detaches them outside it, as removeView() does. The
// dewarp thread may still hold its own copy of the list, but render() returns early for a detached
// view. The thread leaves its loop later; waitFinished() tells when.
void FisheyeSource::stop() {
    std::vector<std::shared_ptr<FisheyeView>> views;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        views.swap(views_);
        wake_.notify_one();
    }
    for (auto& view : views) view->detach();
}

// A timeout of 0 only polls. Called on the dewarp thread itself it cannot succeed before the
// timeout, as finished_ is set after that thread's loop.
bool FisheyeSource::waitFinished(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return finishedChanged_.wait_for(lock, timeout, [&] { return finished_; });
}

// On success the caller must unmap frame before the next call, because planar_ is reused and may
// be replaced when the format changes.
bool FisheyeSource::mapPlanar(GstBuffer* buffer, const GstVideoInfo& info, GstVideoFrame* frame) {
    if (planar420(GST_VIDEO_INFO_FORMAT(&info)) &&
        GST_VIDEO_INFO_INTERLACE_MODE(&info) == GST_VIDEO_INTERLACE_MODE_PROGRESSIVE)
        return gst_video_frame_map(frame, &info, buffer, GST_MAP_READ);
    // Any other format is converted to I420 once per frame, for all views together.
    if (!toPlanar_ || !gst_video_info_is_equal(&info, &toPlanarInput_)) {
        if (toPlanar_) gst_video_converter_free(toPlanar_);
        if (planar_) gst_buffer_unref(planar_);
        planar_ = nullptr;
        gst_video_info_set_format(&planarInfo_, GST_VIDEO_FORMAT_I420, GST_VIDEO_INFO_WIDTH(&info),
                                  GST_VIDEO_INFO_HEIGHT(&info));
        toPlanar_ = gst_video_converter_new(const_cast<GstVideoInfo*>(&info), &planarInfo_, nullptr);
        toPlanarInput_ = info;
        // With toPlanar_ left null, the test above holds again for the next frame, so creation is
        // retried each time.
        if (!toPlanar_) return false;
        planar_ = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&planarInfo_), nullptr);
    }
    if (!toPlanar_ || !planar_) return false;
    GstVideoFrame input;
    if (!gst_video_frame_map(&input, &info, buffer, GST_MAP_READ)) return false;
    // The converter writes these planes and the views then read them through the same mapping,
    // hence both access flags.
    bool ok = gst_video_frame_map(frame, &planarInfo_, planar_, GST_MAP_READWRITE);
    if (ok) gst_video_converter_frame(toPlanar_, &input, frame);
    gst_video_frame_unmap(&input);
    return ok;
}

void FisheyeSource::failViews() {
    std::vector<std::shared_ptr<FisheyeView>> views;
    {
        std::lock_guard lock(mutex_);
        // Once a stop is requested, stop() detaches the views itself and no failure message is
        // posted.
        if (stopRequested_) return;
        views.swap(views_);
    }
    // Posted outside the lock: a message handler may stop the source from inside.
    for (auto& view : views) {
        view->detach();
        postMessage(view->handle(), KV_MSG_STREAM_FAILED);
    }
}

void FisheyeSource::run() {
    {
        // Helpers for the views' strips, started with the first render and ended (joined) before
        // the source counts as finished.
        std::optional<fec::StripPool> pool;
        renderUntilStopped(pool);
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    finishedChanged_.notify_all();
}

// woken_ remembers a wake that comes while the thread is rendering, so it is not lost; several
// such wakes merge into one pass.
void FisheyeSource::renderUntilStopped(std::optional<fec::StripPool>& pool) {
    for (;;) {
        GstBuffer* buffer = nullptr;
        GstVideoInfo info;
        std::uint64_t number;
        std::vector<std::shared_ptr<FisheyeView>> views;
        bool dewarpable;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopRequested_ || woken_; });
            if (stopRequested_) break;
            woken_ = false;
            // Waiting again loses nothing: a missing frame comes with offer() and a missing view
            // with addView(), and both set woken_.
            if (!frame_ || views_.empty()) continue;
            dewarpable = dewarpable_;
            if (dewarpable) {
                // The extra reference keeps the buffer alive while offer() replaces frame_ during
                // the render. The copied list does the same for views removed meanwhile.
                buffer = gst_buffer_ref(frame_);
                info = frameInfo_;
                number = frameNumber_;
                views = views_;
            }
        }
        if (!dewarpable) {
            failViews();
            continue;
        }
        GstVideoFrame frame;
        if (mapPlanar(buffer, info, &frame)) {
            if (!pool) pool.emplace(fec::StripPool::defaultHelpers());
            for (auto& view : views) view->render(frame, number, *pool);
            gst_video_frame_unmap(&frame);
        }
        gst_buffer_unref(buffer);
    }
}

// ---- Registry ---------------------------------------------------------------------------------

namespace fisheye {
namespace {
std::mutex registryMutex;
std::vector<std::shared_ptr<FisheyeSource>> sources;  // guarded by registryMutex
std::vector<std::shared_ptr<FisheyeSource>> ending;   // guarded by registryMutex: stopped, thread still going

// The caller must hold registryMutex. The zero timeout keeps this from blocking on a source whose
// thread is still busy.
void reapEnded() {
    std::erase_if(ending, [](const std::shared_ptr<FisheyeSource>& s) { return s->waitFinished(std::chrono::milliseconds(0)); });
}
}  // namespace

std::shared_ptr<FisheyeSource> sourceStarted(int handle) {
    auto source = std::make_shared<FisheyeSource>(handle);
    source->start();
    std::lock_guard lock(registryMutex);
    reapEnded();
    sources.push_back(source);
    return source;
}

std::shared_ptr<FisheyeSource> findSource(int handle) {
    std::lock_guard lock(registryMutex);
    for (auto& source : sources)
        if (source->handle() == handle) return source;
    return nullptr;
}

// The source moves to the ending list before it is stopped, so that stopEverything() can still
// wait for its thread. stop() runs outside the registry lock because it may wait for a callback
// that looks up a handle.
void sourceStopped(int handle) {
    std::shared_ptr<FisheyeSource> source;
    {
        std::lock_guard lock(registryMutex);
        auto it = std::find_if(sources.begin(), sources.end(), [&](auto& s) { return s->handle() == handle; });
        if (it == sources.end()) return;
        source = *it;
        sources.erase(it);
        ending.push_back(source);
    }
    source->stop();
}

std::shared_ptr<FisheyeView> findView(int handle) {
    std::lock_guard lock(registryMutex);
    for (auto& source : sources)
        if (auto view = source->findView(handle)) return view;
    return nullptr;
}

// The view can vanish between the lookups. Removal happens under the source's lock, so of two
// simultaneous stops of one view only one returns true.
bool stopView(int handle) {
    auto view = findView(handle);
    if (!view) return false;
    if (auto source = findSource(view->sourceHandle())) return source->removeView(handle);
    return false;
}

// All sources are told to stop before the first wait, so their threads wind down side by side.
// Each wait is limited to two seconds, and sources stopped earlier but still ending are included.
void stopEverything() {
    std::vector<std::shared_ptr<FisheyeSource>> all;
    {
        std::lock_guard lock(registryMutex);
        all.swap(sources);
        all.insert(all.end(), ending.begin(), ending.end());
        ending.clear();
    }
    for (auto& source : all) source->stop();
    for (auto& source : all) source->waitFinished(std::chrono::seconds(2));
}
}  // namespace fisheye

}  // namespace kovel
