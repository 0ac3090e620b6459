// Source-over blending of straight (not premultiplied) 0xAARRGGBB pixels, shared by the text
// renderer and the translucent painter.
#pragma once

#include "platform/types.h"

#include <cstdint>

namespace plat {

// Lays src over dst with src's alpha scaled by coverage (0..255). An opaque result is exact:
// alpha 255 at full coverage copies src.
inline Pixel blendOver(Pixel dst, Pixel src, std::uint32_t coverage = 255) {
    const std::uint32_t sa = ((src >> 24) * coverage + 127) / 255;
    if (sa == 0) return dst;
    if (sa == 255) return src | 0xFF000000u;
    const std::uint32_t da = dst >> 24;
    if (da == 255) {
        // An opaque destination (a video frame) gives a constant divisor, which the compiler turns
        // into a multiplication; the result is the same as below.
        constexpr std::uint32_t opaqueTotal = 255 * 255;
        const std::uint32_t opaqueWeight = 255 * (255 - sa);
        auto opaqueChannel = [&](int shift) {
            const std::uint32_t s = (src >> shift) & 0xFF;
            const std::uint32_t d = (dst >> shift) & 0xFF;
            return (s * sa * 255 + d * opaqueWeight + opaqueTotal / 2) / opaqueTotal;
        };
        return 0xFF000000u | (opaqueChannel(16) << 16) | (opaqueChannel(8) << 8) | opaqueChannel(0);
    }
    const std::uint32_t dw = da * (255 - sa);             // weight of dst, scaled by 255
    const std::uint32_t total = sa * 255 + dw;            // result alpha, scaled by 255
    auto channel = [&](int shift) {
        const std::uint32_t s = (src >> shift) & 0xFF;
        const std::uint32_t d = (dst >> shift) & 0xFF;
        return (s * sa * 255 + d * dw + total / 2) / total;
    };
    const std::uint32_t alpha = (total + 127) / 255;
    return (alpha << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

}  // namespace plat
