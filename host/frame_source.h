// One control's picture as pushed frames: composes the control's window tree only when it changed
// since the last frame (windowTreeState), and sends the part that changed, or the whole picture.
//
// The changed part is the bounding rectangle of the pixels that differ from the previous frame,
// widened to the 16-pixel grid of JPEG blocks so that the page's patches meet the blocks of a
// whole picture; a part that would cover the whole picture is sent as the whole picture. The part
// is never larger than the whole, so it is the smaller of the two.
#pragma once

#include "frame_encoder.h"

#include "platform/surface.h"
#include "platform/types.h"

#include <cstdint>
#include <memory>
#include <string>

class FrameSource {
public:
    explicit FrameSource(FrameFormat format) : format_(format) {}

    FrameFormat format() const { return format_; }

    // The next frame message, or empty when the picture is as it was at the last one.
    std::string next(plat::HWND window, std::uint32_t control, FrameEncoder& encoder);

    // The next frame carries the whole picture (a page that drew nothing yet, a new format).
    void restart();

    // Pictures composed and frames made so far (the benchmark's figures).
    std::uint64_t composed() const { return composed_; }
    std::uint64_t made() const { return sequence_; }
    // Thread CPU time spent composing, comparing and encoding, in milliseconds.
    double busyMs() const { return busyMs_; }

private:
    FrameFormat format_;
    std::uint64_t lastStamp_ = 0;
    std::unique_ptr<plat::Surface> previous_;
    std::uint32_t sequence_ = 0;
    std::uint64_t composed_ = 0;
    double busyMs_ = 0;
};

// The bounding rectangle of the pixels that differ between two pictures of one size, widened to
// the grid of `align` pixels and clipped; empty when they are equal.
plat::Rect ChangedArea(const plat::Surface& before, const plat::Surface& after, std::int32_t align);
