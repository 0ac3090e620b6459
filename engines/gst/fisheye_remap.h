// The per-view lookup table of a dewarped view and the bilinear remap that applies it to a decoded
// 4:2:0 picture, plane by plane. A table holds, for every pixel of the view's luma plane and of its
// chroma planes, the offset of the top left of the four source samples it is blended from and the
// two 8-bit blend weights. It is built from a coarse mesh of exact source positions (see
// fisheye_geometry.h), interpolated in between, which makes a rebuild cheap enough to follow a
// drag frame by frame. The remap reads each table entry once; on processors with AVX2 eight
// pixels at a time with gathers.
#pragma once

#include "fisheye_geometry.h"

#include <cstdint>
#include <vector>

namespace kovel::fec {

struct PlaneTable {
    int width = 0;   // of the view's plane
    int height = 0;
    std::vector<std::int32_t> offsets;  // width * height: source sample offset (row * stride + column)
    std::vector<std::uint16_t> weights; // horizontal weight in the low byte, vertical in the high byte
};

struct RemapTable {
    int pictureWidth = 0;
    int pictureHeight = 0;
    int lumaStride = 0;    // the source strides the offsets were computed with
    int chromaStride = 0;
    PlaneTable luma;
    PlaneTable chroma;     // both chroma planes, half the view's size rounded up
};

// Fills table for a view of viewWidth x viewHeight from mesh (built for the same view and picture).
void buildRemapTable(const Mesh& mesh, int viewWidth, int viewHeight, int pictureWidth, int pictureHeight,
                     int lumaStride, int chromaStride, RemapTable& table);
// The same in parts, which may run on different threads: sizeRemapTable sets the table's sizes
// and strides, fillRemapRows fills the luma rows [firstRow, lastRow) and the chroma rows below
// them (both even, but for a part that ends at the view's last row).
void sizeRemapTable(int viewWidth, int viewHeight, int pictureWidth, int pictureHeight, int lumaStride,
                    int chromaStride, RemapTable& table);
void fillRemapRows(const Mesh& mesh, RemapTable& table, int firstRow, int lastRow);

// Writes the table's plane from the source plane (whose stride the table was built with) into out,
// rows outStride bytes apart. Fastest takes the vector path where the processor has one; the
// plain path is there to compare it with.
enum class RemapPath { fastest, plain };
void remapPlane(const PlaneTable& table, const std::uint8_t* source, int sourceStride, std::uint8_t* out,
                int outStride, RemapPath path = RemapPath::fastest);
// Only the plane's rows [firstRow, lastRow).
void remapRows(const PlaneTable& table, const std::uint8_t* source, int sourceStride, std::uint8_t* out, int outStride,
               int firstRow, int lastRow, RemapPath path = RemapPath::fastest);

// Whether remapPlane uses the AVX2 path on this processor.
bool remapUsesAvx2();

}  // namespace kovel::fec
