// One colour laid over runs of pixels with source-over blending, the same result as blendOver
// (pixel_blend.h) pixel for pixel, many pixels at a time.
//
// Over an opaque pixel (a video frame) blendOver's result per channel is
//   round((s * a + d * (255 - a)) / 255) = (s * a + 127 + d * (255 - a)) / 255
// (the exact half never occurs, 255 being odd), and the division by 255 of a number t below
// 65,536 is (t * 0x8081) >> 23, so each channel needs a 16-bit multiply-add and a high multiply
// per pixel. The wide loops use SSE2 (every x86-64 processor), AVX2 or AVX-512 (byte and word
// operations), the widest the processor has, chosen once at run time; pixels that are not
// opaque take blendOver itself.
#pragma once

#include "platform/types.h"

#include <algorithm>
#include <cstdint>

namespace plat {

class SpanBlender {
public:
    explicit SpanBlender(Pixel color);

    // Lays the colour over count pixels from row on. Alpha 0 leaves them, alpha 255 copies the
    // colour. Inline, since a shape's outline gives many spans of a few pixels.
    void blend(Pixel* row, std::int32_t count) const {
        if (alpha_ == 0 || count <= 0) return;
        if (alpha_ == 255) std::fill_n(row, count, terms_.color);
        else kernel_(row, count, terms_);
    }

    // The name of the wide loop in use ("avx512", "avx2", "sse2" or "scalar"), for benchmarks and
    // tests.
    static const char* kernelName();

    // For tests: the same with the wide loop of the given name, false when this processor or
    // build has no such loop.
    bool blendWith(const char* kernel, Pixel* row, std::int32_t count) const;

    // What the loops need: the colour, the weight of the target (255 - alpha) and per channel
    // (blue, green, red, alpha) s * a + 127 with s = 255 for alpha, repeated for 16 pixels in the
    // order the wide loops unpack them.
    struct Terms {
        alignas(64) std::uint16_t sourceTerms[32];
        Pixel color;
        std::uint16_t targetWeight;
    };

private:
    using Kernel = void (*)(Pixel*, std::int32_t, const Terms&);

    Terms terms_;
    std::uint32_t alpha_;
    Kernel kernel_;  // the wide loop chosen for this processor
};

}  // namespace plat
