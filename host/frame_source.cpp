/*
 * Decides whether a window tree has anything new to show and, if so, makes a frame message of the
 * part that changed. A cheap stamp check comes first, then the composing of the picture, then a
 * pixel comparison with the kept previous picture, and last the encoding. The kept picture and
 * stamp link one call to the next; restart() drops both.
 */
#include "frame_source.h"

#include "platform/compose.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr std::int32_t kBlock = 16;

// CPU time of the calling thread in milliseconds: what the work cost, whatever else the machine runs.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Adds the thread CPU time of a scope to a total.
struct CpuTimer {
    explicit CpuTimer(double& total) : total_(total), start_(threadCpuMs()) {}
    ~CpuTimer() { total_ += threadCpuMs() - start_; }
    double& total_;
    double start_;
};

}  // namespace

// Both pictures must have the same size, as the width of the second is used to index the first.
// The top byte of a pixel is masked out, so a change of alpha alone is no difference.
plat::Rect ChangedArea(const plat::Surface& before, const plat::Surface& after, std::int32_t align) {
    const std::int32_t width = after.width();
    const std::int32_t height = after.height();
    std::int32_t top = height, bottom = -1, left = width, right = -1;
    for (std::int32_t y = 0; y < height; ++y) {
        const plat::Pixel* a = before.pixels() + std::size_t(y) * std::size_t(width);
        const plat::Pixel* b = after.pixels() + std::size_t(y) * std::size_t(width);
        // Rows mostly match or mostly differ: find the first and last difference of this row.
        std::int32_t first = 0;
        while (first < width && ((a[first] ^ b[first]) & 0x00FFFFFF) == 0) ++first;
        if (first == width) continue;
        std::int32_t last = width - 1;
        while (last > first && ((a[last] ^ b[last]) & 0x00FFFFFF) == 0) --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (bottom < 0) return {};
    // The right and bottom found are inclusive, the result's are exclusive. With a grid of 16,
    // differing columns 37 to 50 give 32 to 64; in a picture 100 wide, a last column of 98 gives
    // 112, clipped to 100.
    plat::Rect area{left / align * align, top / align * align, (right / align + 1) * align,
                    (bottom / align + 1) * align};
    area.right = std::min(area.right, width);
    area.bottom = std::min(area.bottom, height);
    return area;
}

std::string FrameSource::next(plat::HWND window, std::uint32_t control, FrameEncoder& encoder) {
    const plat::TreeState state = plat::windowTreeState(window);
    // Without a previous picture an equal stamp does not stop the frame. This return comes before
    // the timer, so idle polls add nothing to busyMs_.
    if (state.stamp == 0 || (previous_ && state.stamp == lastStamp_)) return {};
    const CpuTimer timer(busyMs_);
    std::unique_ptr<plat::Surface> picture = plat::composeWindowTree(window);
    if (!picture || picture->width() == 0 || picture->height() == 0) return {};
    ++composed_;
    lastStamp_ = state.stamp;
    plat::Rect area{0, 0, picture->width(), picture->height()};
    // A first picture or a changed size leaves the area at the whole picture.
    if (previous_ && previous_->width() == picture->width() && previous_->height() == picture->height()) {
        area = ChangedArea(*previous_, *picture, kBlock);
        if (area.isEmpty()) {
            previous_ = std::move(picture);
            return {};
        }
    }
    FrameInfo info;
    info.control = control;
    info.format = format_;
    info.kind = FrameKind::Pushed;
    info.sequence = ++sequence_;
    info.changedAtMs = state.changedAtMs;
    std::string message = encoder.encode(*picture, area, info);
    // Kept only once it is encoded, so the next comparison is against the last picture a message
    // was made from.
    if (!message.empty()) previous_ = std::move(picture);
    return message;
}

void FrameSource::restart() {
    previous_.reset();
    lastStamp_ = 0;
}
