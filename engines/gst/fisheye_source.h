// A fisheye source and its dewarped views. The source's stream (a PlayStream opened with the
// fisheye flag) decodes the camera's picture once; every decoded frame it shows is handed to the
// source here, and the source's dewarp thread remaps it into each view's window: a lookup table
// per view (fisheye_remap.h), rebuilt only when the view's parameters, its window's size or the
// picture change, then the view's draw callback. A parameter change shows the latest frame again
// at once, so a drag does not wait for the camera's next frame.
//
// Threads: offer() runs on the stream's streaming thread and only hands the frame over. The
// dewarp thread renders and calls the draw callbacks (with the view's handle marked, see
// StreamCallbackMark). Everything else runs on API threads. Each view's parameters are guarded by
// the view's own lock; the dewarp thread renders from a copy taken under it, so a change never
// meets a render half way. After FisheyeView::detach() or FisheyeSource::stop() return, no
// callback of the view (of any view of the source) runs again.
#pragma once

#include "engine/kovel_api.h"
#include "fisheye_geometry.h"
#include "fisheye_remap.h"
#include "fisheye_strips.h"
#include "platform/types.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kovel {

class FisheyeView {
public:
    FisheyeView(int handle, int sourceHandle, plat::HWND window, fec::ViewMode mode, fec::Mount mount,
                const fec::ViewParams& params);
    ~FisheyeView();
    FisheyeView(const FisheyeView&) = delete;
    FisheyeView& operator=(const FisheyeView&) = delete;

    int handle() const { return handle_; }
    int sourceHandle() const { return sourceHandle_; }
    fec::ViewMode mode() const { return mode_; }
    fec::Mount mount() const { return mount_; }

    // Applies the fields that type names (fec::apply*); 0 or KV_ERR_BAD_ARGUMENT (nothing
    // applied) for an unknown type or a value that is not a finite number. Centres are held within
    // 0..1 and zooms within 0..1.
    int update(const KV_FECParam& param);
    void read(KV_FECParam* param);
    fec::ViewParams params();
    // Width / height of the view's window as last rendered (4 / 3 before the first frame).
    double aspect() const;
    fec::Sweep& sweep() { return sweep_; }  // API threads only, under the caller's serialisation

    void setDrawCallback(KV_FECDrawCallback callback, void* user);
    // Dewarp thread: renders frame number frameNumber (a mapped 4:2:0 planar frame) into the
    // window, unless that frame was rendered with the current parameters already; the table and
    // the remap are cut into strips of rows that pool's helpers share.
    bool render(const GstVideoFrame& frame, std::uint64_t frameNumber, fec::StripPool& pool);
    // True when the parameters changed since the last render.
    bool changed();
    std::uint32_t framesDisplayed() const { return framesDisplayed_.load(); }
    // For the benchmarks: lookup tables built so far.
    std::uint32_t tablesBuilt() const { return tablesBuilt_.load(); }
    void detach();

private:
    const int handle_;
    const int sourceHandle_;
    const plat::HWND window_;
    const fec::ViewMode mode_;
    const fec::Mount mount_;

    std::mutex mutex_;                          // guards the members up to renderMutex_
    fec::ViewParams params_;
    std::uint64_t paramsVersion_ = 1;
    KV_FECDrawCallback callback_ = nullptr;
    void* callbackUser_ = nullptr;
    bool detached_ = false;
    double aspect_ = 4.0 / 3.0;

    std::mutex renderMutex_;                    // held for a whole render; guards the members below
    fec::Mesh mesh_;
    fec::RemapTable table_;
    std::uint64_t tableVersion_ = 0;            // paramsVersion_ the table was built for
    int tableWidth_ = 0, tableHeight_ = 0;      // the view's size it was built for
    std::uint64_t renderedFrame_ = 0;
    std::uint64_t renderedVersion_ = 0;
    std::vector<std::uint8_t> planes_;          // the remapped 4:2:0 view
    GstVideoConverter* toSurface_ = nullptr;    // without libyuv: the view's planes to the surface
    GstVideoInfo toSurfaceInput_{};

    fec::Sweep sweep_;
    std::atomic<std::uint32_t> framesDisplayed_{0};
    std::atomic<std::uint32_t> tablesBuilt_{0};
};

class FisheyeSource : public std::enable_shared_from_this<FisheyeSource> {
public:
    explicit FisheyeSource(int handle);
    ~FisheyeSource();
    FisheyeSource(const FisheyeSource&) = delete;
    FisheyeSource& operator=(const FisheyeSource&) = delete;

    int handle() const { return handle_; }
    // Starts the dewarp thread (which holds the source until it ends).
    void start();
    // Streaming thread: a decoded frame.
    void offer(GstBuffer* buffer, const GstVideoInfo& info);
    // Size of the last offered picture; false before the first.
    bool pictureSize(int* width, int* height);
    // Whether the last offered picture can be dewarped (fec::pictureDewarpable); true before the
    // first. A picture that cannot ends every view: each gets KV_MSG_STREAM_FAILED, as a stream
    // that fails does, and draws nothing.
    bool pictureDewarpable();

    // False once the source has stopped.
    bool addView(std::shared_ptr<FisheyeView> view);
    std::shared_ptr<FisheyeView> findView(int handle);
    // Detaches and forgets the view; false if it is not one of this source's.
    bool removeView(int handle);
    std::size_t viewCount();
    // A view's parameters changed: shows the latest frame again.
    void wake();
    // Detaches every view and ends the dewarp thread (without waiting for it when called on it).
    void stop();
    bool waitFinished(std::chrono::milliseconds timeout);

private:
    void run();
    void renderUntilStopped(std::optional<fec::StripPool>& pool);
    // Dewarp thread: the views of a picture that cannot be dewarped end with a failure message.
    void failViews();
    // The frame as 4:2:0 planes: the decoder's own when it gives them, else converted.
    bool mapPlanar(GstBuffer* buffer, const GstVideoInfo& info, GstVideoFrame* frame);

    const int handle_;
    std::mutex mutex_;                         // guards the members up to finished_
    std::condition_variable wake_;
    bool stopRequested_ = false;
    bool woken_ = false;
    GstBuffer* frame_ = nullptr;               // the latest frame (a ref)
    GstVideoInfo frameInfo_{};
    std::uint64_t frameNumber_ = 0;
    int pictureWidth_ = 0, pictureHeight_ = 0;
    bool dewarpable_ = true;
    std::vector<std::shared_ptr<FisheyeView>> views_;
    bool finished_ = false;
    std::condition_variable finishedChanged_;
    std::thread::id worker_;

    // Dewarp thread only.
    GstVideoConverter* toPlanar_ = nullptr;
    GstVideoInfo toPlanarInput_{};
    GstVideoInfo planarInfo_{};
    GstBuffer* planar_ = nullptr;
};

// The registry of fisheye sources and views, for the exported functions.
namespace fisheye {
// A stream opened with the fisheye flag became a source.
std::shared_ptr<FisheyeSource> sourceStarted(int handle);
std::shared_ptr<FisheyeSource> findSource(int handle);
// The source's stream stops: every view ends with it.
void sourceStopped(int handle);
// KV_Stop of a view handle; false when handle is no view.
bool stopView(int handle);
std::shared_ptr<FisheyeView> findView(int handle);
// Library shutdown: everything ends.
void stopEverything();
}  // namespace fisheye

}  // namespace kovel
