#include "fisheye_remap.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KOVEL_REMAP_X86 1
#endif

namespace kovel::fec {
namespace {

// Spreads the blended mesh row across cells whole cells of N pixels each: pixel k of cell i lies
// at (k + 0.5) / N of the way from node i to node i + 1. Returns the pixels written.
template <int N>
inline __attribute__((always_inline)) std::size_t spreadCells(const float* rowX, const float* stepX, const float* rowY,
                                                              const float* stepY, std::size_t cells, float* sx,
                                                              float* sy) {
    float part[N];
    for (int k = 0; k < N; ++k) part[k] = (float(k) + 0.5f) / float(N);
    for (std::size_t i = 0; i < cells; ++i) {
        float* outX = sx + i * N;
        float* outY = sy + i * N;
        for (int k = 0; k < N; ++k) {
            outX[k] = rowX[i] + stepX[i] * part[k];
            outY[k] = rowY[i] + stepY[i] * part[k];
        }
    }
    return cells * N;
}

// Fills one plane of the table: pixel (x, y) of the plane sits at view position ((x + 0.5) *
// scale, (y + 0.5) * scale) and its source position is the mesh's there, divided by scale. The
// mesh cell and the place inside it of every column and row are worked out once; each row then
// blends its two mesh rows, spreads the blend across its pixels and turns the positions into
// entries without a branch, so that the compiler can vectorise the long loops.
inline __attribute__((always_inline)) void fillPlaneBody(const Mesh& mesh, int scale, int sourceWidth,
                                                         int sourceHeight, int stride, PlaneTable& plane,
                                                         int firstRow, int lastRow) {
    const std::size_t width = std::size_t(plane.width);
    const float cellsPerPixel = float(scale) / float(mesh.step);
    const float inverseScale = 1.0f / float(scale);
    std::vector<int> column(width);
    std::vector<float> columnPart(width);
    for (std::size_t x = 0; x < width; ++x) {
        const float c = (float(x) + 0.5f) * cellsPerPixel;
        const int i = std::min(int(c), mesh.columns - 2);
        column[x] = i;
        columnPart[x] = c - float(i);
    }
    std::vector<float> rowX(std::size_t(mesh.columns)), rowY(std::size_t(mesh.columns));
    std::vector<float> stepX(std::size_t(mesh.columns)), stepY(std::size_t(mesh.columns));
    std::vector<float> sx(width), sy(width);
    // Where a mesh cell spans a whole number of the plane's pixels (8 luma or 4 chroma pixels),
    // the cells are spread one by one with the same blend for each of their pixels.
    const int perCell = mesh.step % scale == 0 ? mesh.step / scale : 0;
    const std::size_t cells = perCell ? std::min(width / std::size_t(perCell), std::size_t(mesh.columns - 1)) : 0;
    // A source position is held where its four samples lie inside the plane: from 0 to the last
    // but one sample, plus (almost) a whole sample, so that the last column and row blend fully
    // from their own samples.
    const float maxX = float(sourceWidth - 2) + 255.0f / 256.0f;
    const float maxY = float(sourceHeight - 2) + 255.0f / 256.0f;
    for (int y = std::max(firstRow, 0); y < std::min(lastRow, plane.height); ++y) {
        const float r = (float(y) + 0.5f) * cellsPerPixel;
        const int j = std::min(int(r), mesh.rows - 2);
        const float fy = r - float(j);
        const float* x0 = &mesh.x[std::size_t(j) * std::size_t(mesh.columns)];
        const float* y0 = &mesh.y[std::size_t(j) * std::size_t(mesh.columns)];
        const float* x1 = x0 + mesh.columns;
        const float* y1 = y0 + mesh.columns;
        for (int i = 0; i < mesh.columns; ++i) {
            rowX[std::size_t(i)] = (x0[i] + (x1[i] - x0[i]) * fy) * inverseScale - 0.5f;
            rowY[std::size_t(i)] = (y0[i] + (y1[i] - y0[i]) * fy) * inverseScale - 0.5f;
        }
        for (int i = 0; i + 1 < mesh.columns; ++i) {
            stepX[std::size_t(i)] = rowX[std::size_t(i) + 1] - rowX[std::size_t(i)];
            stepY[std::size_t(i)] = rowY[std::size_t(i) + 1] - rowY[std::size_t(i)];
        }
        std::size_t x = 0;
        if (perCell == 8) {
            x = spreadCells<8>(rowX.data(), stepX.data(), rowY.data(), stepY.data(), cells, sx.data(), sy.data());
        } else if (perCell == 4) {
            x = spreadCells<4>(rowX.data(), stepX.data(), rowY.data(), stepY.data(), cells, sx.data(), sy.data());
        }
        for (; x < width; ++x) {
            const std::size_t i = std::size_t(column[x]);
            sx[x] = rowX[i] + stepX[i] * columnPart[x];
            sy[x] = rowY[i] + stepY[i] * columnPart[x];
        }
        std::int32_t* offsets = &plane.offsets[std::size_t(y) * width];
        std::uint16_t* weights = &plane.weights[std::size_t(y) * width];
        for (std::size_t x = 0; x < width; ++x) {
            const float px = std::min(std::max(sx[x], 0.0f), maxX);
            const float py = std::min(std::max(sy[x], 0.0f), maxY);
            const int ix = int(px), iy = int(py);
            const int wx = int((px - float(ix)) * 256.0f);
            const int wy = int((py - float(iy)) * 256.0f);
            offsets[x] = iy * stride + ix;
            weights[x] = std::uint16_t(wx | (wy << 8));
        }
    }
}

void fillPlanePlain(const Mesh& mesh, int scale, int sourceWidth, int sourceHeight, int stride, PlaneTable& plane,
                    int firstRow, int lastRow) {
    fillPlaneBody(mesh, scale, sourceWidth, sourceHeight, stride, plane, firstRow, lastRow);
}

#if KOVEL_REMAP_X86
// The same loops compiled for AVX2, chosen at run time (an ifunc would run before a sanitizer's
// run time is ready).
__attribute__((target("avx2"))) void fillPlaneAvx2(const Mesh& mesh, int scale, int sourceWidth, int sourceHeight,
                                                    int stride, PlaneTable& plane, int firstRow, int lastRow) {
    fillPlaneBody(mesh, scale, sourceWidth, sourceHeight, stride, plane, firstRow, lastRow);
}
#endif

bool detectAvx2();

void fillPlane(const Mesh& mesh, int scale, int sourceWidth, int sourceHeight, int stride, PlaneTable& plane,
               int firstRow, int lastRow) {
#if KOVEL_REMAP_X86
    static const bool avx2 = detectAvx2();
    if (avx2) {
        fillPlaneAvx2(mesh, scale, sourceWidth, sourceHeight, stride, plane, firstRow, lastRow);
        return;
    }
#endif
    fillPlanePlain(mesh, scale, sourceWidth, sourceHeight, stride, plane, firstRow, lastRow);
}

void remapRowScalar(const std::int32_t* offsets, const std::uint16_t* weights, int count, const std::uint8_t* source,
                    int stride, std::uint8_t* out) {
    for (int x = 0; x < count; ++x) {
        const std::uint8_t* p = source + offsets[x];
        const int fx = weights[x] & 0xFF, fy = weights[x] >> 8;
        const int top = p[0] * 256 + (p[1] - p[0]) * fx;
        const int bottom = p[stride] * 256 + (p[stride + 1] - p[stride]) * fx;
        out[x] = std::uint8_t((top * 256 + (bottom - top) * fy + 32768) >> 16);
    }
}

#if KOVEL_REMAP_X86
// Eight pixels a step: one 32-bit gather reads the top pair of each pixel (bytes 0 and 1), one the
// bottom pair (bytes 2 and 3, read from two bytes before it so that no read passes the pair's
// last byte). Every gathered word lies inside the plane: a top pair always has a row below it.
__attribute__((target("avx2"))) void remapRowAvx2(const std::int32_t* offsets, const std::uint16_t* weights,
                                                   int count, const std::uint8_t* source, int stride,
                                                   std::uint8_t* out) {
    const int* base = reinterpret_cast<const int*>(source);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i bottomShift = _mm256_set1_epi32(stride - 2);
    const __m256i round = _mm256_set1_epi32(32768);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i offset = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + x));
        const __m256i top = _mm256_i32gather_epi32(base, offset, 1);
        const __m256i bottom = _mm256_i32gather_epi32(base, _mm256_add_epi32(offset, bottomShift), 1);
        const __m256i w = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + x)));
        const __m256i fx = _mm256_and_si256(w, byteMask);
        const __m256i fy = _mm256_srli_epi32(w, 8);
        const __m256i p00 = _mm256_and_si256(top, byteMask);
        const __m256i p01 = _mm256_and_si256(_mm256_srli_epi32(top, 8), byteMask);
        const __m256i p10 = _mm256_and_si256(_mm256_srli_epi32(bottom, 16), byteMask);
        const __m256i p11 = _mm256_srli_epi32(bottom, 24);
        const __m256i upper = _mm256_add_epi32(_mm256_slli_epi32(p00, 8), _mm256_mullo_epi32(_mm256_sub_epi32(p01, p00), fx));
        const __m256i lower = _mm256_add_epi32(_mm256_slli_epi32(p10, 8), _mm256_mullo_epi32(_mm256_sub_epi32(p11, p10), fx));
        const __m256i blended = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_slli_epi32(upper, 8), _mm256_mullo_epi32(_mm256_sub_epi32(lower, upper), fy)), round);
        const __m256i value = _mm256_srli_epi32(blended, 16);
        // Eight 32-bit values to eight bytes.
        const __m128i low = _mm256_castsi256_si128(value);
        const __m128i high = _mm256_extracti128_si256(value, 1);
        const __m128i words = _mm_packus_epi32(low, high);
        const __m128i bytes = _mm_packus_epi16(words, words);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), bytes);
    }
    remapRowScalar(offsets + x, weights + x, count - x, source, stride, out + x);
}

#endif

bool detectAvx2() {
#if KOVEL_REMAP_X86
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace

bool remapUsesAvx2() {
    static const bool avx2 = detectAvx2();
    return avx2;
}

void sizeRemapTable(int viewWidth, int viewHeight, int pictureWidth, int pictureHeight, int lumaStride,
                    int chromaStride, RemapTable& table) {
    table.pictureWidth = pictureWidth;
    table.pictureHeight = pictureHeight;
    table.lumaStride = lumaStride;
    table.chromaStride = chromaStride;
    table.luma.width = viewWidth;
    table.luma.height = viewHeight;
    table.chroma.width = (viewWidth + 1) / 2;
    table.chroma.height = (viewHeight + 1) / 2;
    for (PlaneTable* plane : {&table.luma, &table.chroma}) {
        const std::size_t count = std::size_t(plane->width) * std::size_t(plane->height);
        plane->offsets.resize(count);
        plane->weights.resize(count);
    }
}

void fillRemapRows(const Mesh& mesh, RemapTable& table, int firstRow, int lastRow) {
    fillPlane(mesh, 1, table.pictureWidth, table.pictureHeight, table.lumaStride, table.luma, firstRow, lastRow);
    const int chromaLast = lastRow >= table.luma.height ? table.chroma.height : lastRow / 2;
    fillPlane(mesh, 2, (table.pictureWidth + 1) / 2, (table.pictureHeight + 1) / 2, table.chromaStride, table.chroma,
              firstRow / 2, chromaLast);
}

void buildRemapTable(const Mesh& mesh, int viewWidth, int viewHeight, int pictureWidth, int pictureHeight,
                     int lumaStride, int chromaStride, RemapTable& table) {
    sizeRemapTable(viewWidth, viewHeight, pictureWidth, pictureHeight, lumaStride, chromaStride, table);
    fillRemapRows(mesh, table, 0, viewHeight);
}

void remapRows(const PlaneTable& table, const std::uint8_t* source, int sourceStride, std::uint8_t* out, int outStride,
               int firstRow, int lastRow, RemapPath path) {
    for (int y = std::max(firstRow, 0); y < std::min(lastRow, table.height); ++y) {
        const std::size_t row = std::size_t(y) * std::size_t(table.width);
#if KOVEL_REMAP_X86
        if (path == RemapPath::fastest && remapUsesAvx2()) {
            remapRowAvx2(&table.offsets[row], &table.weights[row], table.width, source, sourceStride,
                         out + std::size_t(y) * std::size_t(outStride));
            continue;
        }
#endif
        remapRowScalar(&table.offsets[row], &table.weights[row], table.width, source, sourceStride,
                       out + std::size_t(y) * std::size_t(outStride));
    }
}

void remapPlane(const PlaneTable& table, const std::uint8_t* source, int sourceStride, std::uint8_t* out,
                int outStride, RemapPath path) {
    remapRows(table, source, sourceStride, out, outStride, 0, table.height, path);
}

}  // namespace kovel::fec
