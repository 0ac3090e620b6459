/*
 * Lays one colour over a run of pixels, in groups as wide as the processor allows. The constructor
 * works out once what depends on the colour alone, so the loops add a precomputed term to each
 * weighted target channel and divide by 255. Each wide loop checks that its whole group is opaque;
 * otherwise it hands the group to blendScalar, which decides pixel by pixel. The loop is picked on
 * first use and shared by the blenders made afterwards, while blendWith swaps another one into a
 * copy.
 */
#include "platform/span_blend.h"

#include "platform/pixel_blend.h"

#include <algorithm>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZPLAT_X86 1
#endif

namespace plat {
namespace {

using Terms = SpanBlender::Terms;
using Kernel = void (*)(Pixel*, std::int32_t, const Terms&);

constexpr Pixel opaqueAlpha = 0xFF000000u;
constexpr std::uint32_t divideBy255 = 0x8081;  // t / 255 == (t * 0x8081) >> 23 for t < 65,536

// blendOver for one pixel: the multiply-and-shift form when the target is opaque.
inline Pixel blendOne(Pixel d, const Terms& t) {
    // The short form below writes alpha as 255, which holds only over an opaque target, so other
    // pixels take the general blend.
    if ((d & opaqueAlpha) != opaqueAlpha) return blendOver(d, t.color);
    auto channel = [&](int byte) {
        // With s = 200, a = 128 and d = 100 the source term is 200 * 128 + 127 = 25,727 and the
        // sum 100 * 127 + 25,727 = 38,427; divided by 255 that gives 150, the rounded value of
        // 150.2.
        const std::uint32_t v = ((d >> (8 * byte)) & 0xFF) * t.targetWeight + t.sourceTerms[byte];
        return ((v * divideBy255) >> 23) << (8 * byte);
    };
    return opaqueAlpha | channel(2) | channel(1) | channel(0);
}

void blendScalar(Pixel* row, std::int32_t count, const Terms& t) {
    for (std::int32_t i = 0; i < count; ++i) row[i] = blendOne(row[i], t);
}

#ifdef ZPLAT_X86

// The 16-bit sums stay below 65,536: d * (255 - a) + s * a + 127 <= 65,152. Unpacking bytes to
// words and packing them back works within each 128-bit part, so the pixels come back in place.

// Four pixels a step.
void blendSse2(Pixel* row, std::int32_t count, const Terms& t) {
    // The aligned load relies on the 64-byte alignment of sourceTerms. Its first eight words cover
    // two pixels, which is what each unpacked half holds.
    const __m128i source = _mm_load_si128(reinterpret_cast<const __m128i*>(t.sourceTerms));
    const __m128i weight = _mm_set1_epi16(std::int16_t(t.targetWeight));
    // The cast makes the 16-bit value negative, but _mm_mulhi_epu16 reads the same bits as
    // unsigned.
    const __m128i divisor = _mm_set1_epi16(std::int16_t(divideBy255));
    const __m128i alpha = _mm_set1_epi32(std::int32_t(opaqueAlpha));
    const __m128i zero = _mm_setzero_si128();
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(row + i);
        const __m128i d = _mm_loadu_si128(at);
        // The mask has one bit per byte, so 0xFFFF means that all four pixels are opaque; a single
        // other pixel sends the whole group to the scalar loop.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, alpha), alpha)) != 0xFFFF) {
            blendScalar(row + i, 4, t);
            continue;
        }
        // mullo keeps only the low 16 bits of the product, which is exact here because the sum
        // fits in 16 bits.
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), weight), source);
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), weight), source);
        // The high multiply already shifts right by 16, and 7 more make the 23 of the division.
        // The results are at most 255, so the saturating pack changes none.
        _mm_storeu_si128(at, _mm_packus_epi16(_mm_srli_epi16(_mm_mulhi_epu16(lo, divisor), 7),
                                              _mm_srli_epi16(_mm_mulhi_epu16(hi, divisor), 7)));
    }
    // Zero to three pixels are left over.
    blendScalar(row + i, count - i, t);
}

// Eight pixels a step.
__attribute__((target("avx2"))) void blendAvx2(Pixel* row, std::int32_t count, const Terms& t) {
    const __m256i source = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.sourceTerms));
    const __m256i weight = _mm256_set1_epi16(std::int16_t(t.targetWeight));
    const __m256i divisor = _mm256_set1_epi16(std::int16_t(divideBy255));
    const __m256i alpha = _mm256_set1_epi32(std::int32_t(opaqueAlpha));
    const __m256i zero = _mm256_setzero_si256();
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(row + i);
        const __m256i d = _mm256_loadu_si256(at);
        // All 32 mask bits set read as -1 in a signed int.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(d, alpha), alpha)) != -1) {
            blendScalar(row + i, 8, t);
            continue;
        }
        const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), weight), source);
        const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), weight), source);
        _mm256_storeu_si256(at, _mm256_packus_epi16(_mm256_srli_epi16(_mm256_mulhi_epu16(lo, divisor), 7),
                                                    _mm256_srli_epi16(_mm256_mulhi_epu16(hi, divisor), 7)));
    }
    blendScalar(row + i, count - i, t);
}

// Sixteen pixels a step; the last, shorter step loads and stores only its pixels.
__attribute__((target("avx512bw"))) void blendAvx512(Pixel* row, std::int32_t count, const Terms& t) {
    const __m512i source = _mm512_load_si512(t.sourceTerms);
    const __m512i weight = _mm512_set1_epi16(std::int16_t(t.targetWeight));
    const __m512i divisor = _mm512_set1_epi16(std::int16_t(divideBy255));
    const __m512i alpha = _mm512_set1_epi32(std::int32_t(opaqueAlpha));
    const __m512i zero = _mm512_setzero_si512();
    for (std::int32_t i = 0; i < count; i += 16) {
        const std::int32_t left = std::min(count - i, 16);
        // One bit per pixel still to do: with 5 left the mask is 0x1F.
        const __mmask16 lanes = left == 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
        // Lanes outside the mask are read as zero and their memory is not touched, so the load may
        // reach past the end of the row.
        const __m512i d = _mm512_maskz_loadu_epi32(lanes, row + i);
        // The comparison is limited to the same lanes; otherwise the zeroed ones would count as
        // not opaque and force each short step into the scalar loop.
        if (_mm512_mask_cmpeq_epi32_mask(lanes, _mm512_and_si512(d, alpha), alpha) != lanes) {
            blendScalar(row + i, left, t);
            continue;
        }
        const __m512i lo = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(d, zero), weight), source);
        const __m512i hi = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(d, zero), weight), source);
        _mm512_mask_storeu_epi32(row + i, lanes,
                                 _mm512_packus_epi16(_mm512_srli_epi16(_mm512_mulhi_epu16(lo, divisor), 7),
                                                     _mm512_srli_epi16(_mm512_mulhi_epu16(hi, divisor), 7)));
    }
}

#endif

struct Choice {
    const char* name;
    Kernel kernel;
};

// Tests from the widest loop down, so the first match wins. The names must stay the same as those
// blendWith compares with.
Choice bestKernel() {
#ifdef ZPLAT_X86
    if (__builtin_cpu_supports("avx512bw")) return {"avx512", blendAvx512};
    if (__builtin_cpu_supports("avx2")) return {"avx2", blendAvx2};
    return {"sse2", blendSse2};
#else
    return {"scalar", blendScalar};
#endif
}

const Choice& chosen() {
    // A function's static is initialised once, even when several threads arrive together, so the
    // processor is queried a single time.
    static const Choice choice = bestKernel();
    return choice;
}

}  // namespace

SpanBlender::SpanBlender(Pixel color) : alpha_(color >> 24), kernel_(chosen().kernel) {
    terms_.color = color;
    terms_.targetWeight = std::uint16_t(255 - alpha_);
    // Four words make a pixel, so the table repeats the colour eight times: SSE2 reads the first 8
    // words, AVX2 16 and AVX-512 all 32.
    for (int k = 0; k < 32; ++k) {
        const int byte = k % 4;
        // With s = 255 an opaque target's alpha sums to 255 * (255 - a) + 255 * a + 127 = 65,152,
        // which divides to 255, so the wide loops need no separate step to keep it opaque.
        const std::uint32_t s = byte == 3 ? 255 : (color >> (8 * byte)) & 0xFF;
        terms_.sourceTerms[k] = std::uint16_t(s * alpha_ + 127);
    }
}

const char* SpanBlender::kernelName() { return chosen().name; }

// The name must be a non-null, terminated string. An unknown or unsupported name leaves the pixels
// as they are. The call goes through blend, so alpha 0 and 255 return true without running the
// named loop.
bool SpanBlender::blendWith(const char* kernel, Pixel* row, std::int32_t count) const {
    const std::string_view name = kernel;
    Kernel named = nullptr;
    if (name == "scalar") named = blendScalar;
#ifdef ZPLAT_X86
    if (name == "sse2") named = blendSse2;
    if (name == "avx2" && __builtin_cpu_supports("avx2")) named = blendAvx2;
    if (name == "avx512" && __builtin_cpu_supports("avx512bw")) named = blendAvx512;
#endif
    if (!named) return false;
    SpanBlender withNamed = *this;
    withNamed.kernel_ = named;
    withNamed.blend(row, count);
    return true;
}

}  // namespace plat
