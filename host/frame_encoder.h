// The pictures the host sends to browser pages as binary WebSocket messages: a fixed header that
// says which control, which part of its picture and in which format, then the encoded pixels.
//
//   "ZVF2", then ten 32-bit little-endian numbers: control, picture width, picture height,
//   x, y, width and height of the part carried, format (1 JPEG, 2 PNG, 3 RGBA bytes, rows from
//   the top), kind (0 a pushed frame, 1 a snapshot), sequence number; then the time of the newest
//   drawing in the part's windows as a little-endian double (milliseconds since 1970); then the
//   encoded part.
//
// JPEG goes through libjpeg-turbo's TurboJPEG interface; PNG through libpng.
#pragma once

#include "platform/surface.h"
#include "platform/types.h"

#include <cstdint>
#include <string>

enum class FrameFormat : std::uint32_t { Jpeg = 1, Png = 2, Rgba = 3 };
enum class FrameKind : std::uint32_t { Pushed = 0, Snapshot = 1 };

// Size of the header before the encoded part.
inline constexpr std::size_t kFrameHeaderBytes = 4 + 10 * 4 + 8;

struct FrameInfo {
    std::uint32_t control = 0;
    FrameFormat format = FrameFormat::Jpeg;
    FrameKind kind = FrameKind::Pushed;
    std::uint32_t sequence = 0;
    double changedAtMs = 0;
};

// Reads "jpeg", "png" or "raw"; false for anything else.
bool ParseFrameFormat(const std::string& name, FrameFormat& format);

class FrameEncoder {
public:
    FrameEncoder();
    ~FrameEncoder();
    FrameEncoder(const FrameEncoder&) = delete;
    FrameEncoder& operator=(const FrameEncoder&) = delete;

    // The whole message for the part `area` of the picture (clipped to it); empty when the part
    // is empty or the encoder fails.
    std::string encode(const plat::Surface& picture, plat::Rect area, const FrameInfo& info);

    // JPEG quality 1..100 (default 80).
    void setQuality(int quality) { quality_ = quality; }

private:
    bool appendJpeg(const plat::Surface& picture, const plat::Rect& area, std::string& out);
    static bool appendPng(const plat::Surface& picture, const plat::Rect& area, std::string& out);
    static void appendRgba(const plat::Surface& picture, const plat::Rect& area, std::string& out);

    void* jpeg_ = nullptr;  // the TurboJPEG compressor, made on first use
    int quality_ = 80;
};
