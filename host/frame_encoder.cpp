/*
 * Turns a rectangle of a composed picture into one binary message: a fixed header, then the pixels
 * as JPEG, PNG or RGBA bytes. encode() clips the rectangle, writes the header and hands the same
 * string to the appender for the chosen format, which adds its bytes at the end. A failed encoding
 * discards the header too, so a caller gets a whole message or an empty string. The JPEG
 * compressor is the one resource kept between calls.
 */
#include "frame_encoder.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Low byte first by shifting, whatever the byte order of the machine: 0x01020304 goes out as 04 03
// 02 01.
void appendWord(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += char((value >> shift) & 0xFF);
}

void appendDouble(std::string& out, double value) {
    std::uint64_t bits = 0;
    // Copies the bit pattern, since a cast would convert the number and lose its fraction.
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 64; shift += 8) out += char((bits >> shift) & 0xFF);
}

// An area of -5..820 across an 800 pixel wide picture becomes 0..800. One that lies wholly outside
// ends with its right or bottom edge not beyond the opposite one, which encode() must catch before
// any size is computed.
plat::Rect clipped(const plat::Surface& picture, plat::Rect area) {
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    area.right = std::min(area.right, picture.width());
    area.bottom = std::min(area.bottom, picture.height());
    return area;
}

}  // namespace

// On an unknown name the caller's format keeps its value.
bool ParseFrameFormat(const std::string& name, FrameFormat& format) {
    if (name == "jpeg") format = FrameFormat::Jpeg;
    else if (name == "png") format = FrameFormat::Png;
    else if (name == "raw") format = FrameFormat::Rgba;
    else return false;
    return true;
}

FrameEncoder::FrameEncoder() = default;

FrameEncoder::~FrameEncoder() {
    if (jpeg_) tjDestroy(static_cast<tjhandle>(jpeg_));
}

std::string FrameEncoder::encode(const plat::Surface& picture, plat::Rect area, const FrameInfo& info) {
    area = clipped(picture, area);
    if (area.isEmpty()) return {};
    std::string message = "ZVF2";
    // The order of these words is the wire format. With the four letters before them and the
    // double after them the header takes 4 + 40 + 8 = 52 bytes, which must stay equal to
    // kFrameHeaderBytes.
    for (std::uint32_t word : {info.control, std::uint32_t(picture.width()), std::uint32_t(picture.height()),
                               std::uint32_t(area.left), std::uint32_t(area.top), std::uint32_t(area.width()),
                               std::uint32_t(area.height()), std::uint32_t(info.format), std::uint32_t(info.kind),
                               info.sequence}) {
        appendWord(message, word);
    }
    appendDouble(message, info.changedAtMs);
    bool encoded = true;
    switch (info.format) {
        case FrameFormat::Jpeg: encoded = appendJpeg(picture, area, message); break;
        case FrameFormat::Png: encoded = appendPng(picture, area, message); break;
        case FrameFormat::Rgba: appendRgba(picture, area, message); break;
    }
    // The header is already in the message when an encoder fails, so the whole string is dropped.
    return encoded ? message : std::string();
}

bool FrameEncoder::appendJpeg(const plat::Surface& picture, const plat::Rect& area, std::string& out) {
    // The compressor is reused for later frames and freed in the destructor.
    if (!jpeg_) jpeg_ = tjInitCompress();
    if (!jpeg_) return false;
    // Pixels are 0xAARRGGBB words: in memory B, G, R and a byte that JPEG ignores.
    const auto* first = reinterpret_cast<const unsigned char*>(picture.pixels() +
                                                               std::size_t(area.top) * std::size_t(picture.width()) +
                                                               std::size_t(area.left));
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // The row pitch is that of the whole picture, not of the area, because the area's rows lie
    // inside the picture's rows. The null data pointer makes TurboJPEG allocate the output, which
    // tjFree must release even after a failure.
    const int status = tjCompress2(static_cast<tjhandle>(jpeg_), first, area.width(), picture.width() * 4,
                                   area.height(), TJPF_BGRX, &data, &size, TJSAMP_420, quality_, TJFLAG_FASTDCT);
    if (status == 0 && data) out.append(reinterpret_cast<const char*>(data), size);
    if (data) tjFree(data);
    return status == 0;
}

bool FrameEncoder::appendPng(const plat::Surface& picture, const plat::Rect& area, std::string& out) {
    // The composed page is opaque whatever alpha its surfaces hold: write colour only.
    std::vector<unsigned char> rgb(std::size_t(area.width()) * std::size_t(area.height()) * 3);
    unsigned char* to = rgb.data();
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const plat::Pixel* row = picture.pixels() + std::size_t(y) * std::size_t(picture.width());
        for (std::int32_t x = area.left; x < area.right; ++x) {
            const plat::Pixel p = row[x];
            *to++ = (p >> 16) & 0xFF;
            *to++ = (p >> 8) & 0xFF;
            *to++ = p & 0xFF;
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(area.width());
    image.height = png_uint_32(area.height());
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With no buffer given, libpng only reports the size the file needs; the second call below
    // writes it. A row stride of 0 means that the rows are tightly packed, as they are in rgb.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) || size == 0) {
        png_image_free(&image);
        return false;
    }
    const std::size_t start = out.size();
    out.resize(start + size);
    const bool written = png_image_write_to_memory(&image, out.data() + start, &size, 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    // Cuts the string to the bytes really written, or back to its old length on failure.
    out.resize(written ? start + size : start);
    return written;
}

void FrameEncoder::appendRgba(const plat::Surface& picture, const plat::Rect& area, std::string& out) {
    // One reservation for four bytes a pixel spares the byte-by-byte appends below from growing
    // the string repeatedly.
    out.reserve(out.size() + std::size_t(area.width()) * std::size_t(area.height()) * 4);
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const plat::Pixel* row = picture.pixels() + std::size_t(y) * std::size_t(picture.width());
        for (std::int32_t x = area.left; x < area.right; ++x) {
            const plat::Pixel p = row[x];
            out += char((p >> 16) & 0xFF);
            out += char((p >> 8) & 0xFF);
            out += char(p & 0xFF);
            out += char(0xFF);
        }
    }
}
