// Basic types of the platform layer: geometry, colours, handles and message parameters.
// Handles are opaque: a window handle is an id looked up in the window table (a stale or made-up
// handle finds nothing), the drawing handles point at objects of the drawing layer.
#pragma once

#include <cstdint>

namespace plat {

// Colours as the system keeps them: 0x00BBGGRR.
using COLORREF = std::uint32_t;
constexpr COLORREF rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr std::uint8_t redOf(COLORREF c) { return std::uint8_t(c & 0xFF); }
constexpr std::uint8_t greenOf(COLORREF c) { return std::uint8_t((c >> 8) & 0xFF); }
constexpr std::uint8_t blueOf(COLORREF c) { return std::uint8_t((c >> 16) & 0xFF); }

// Surface pixels: 0xAARRGGBB, alpha 0xFF for opaque.
using Pixel = std::uint32_t;
constexpr Pixel pixelFromColorref(COLORREF c, std::uint8_t alpha = 0xFF) {
    return (Pixel(alpha) << 24) | (Pixel(redOf(c)) << 16) | (Pixel(greenOf(c)) << 8) | Pixel(blueOf(c));
}
constexpr COLORREF colorrefFromPixel(Pixel p) {
    return rgb(std::uint8_t((p >> 16) & 0xFF), std::uint8_t((p >> 8) & 0xFF), std::uint8_t(p & 0xFF));
}

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Right and bottom are exclusive, as the system's rectangles are.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    constexpr std::int32_t width() const { return right - left; }
    constexpr std::int32_t height() const { return bottom - top; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    constexpr bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Window message parameters are pointer-sized.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Opaque handles. Window handles are never dereferenced; the others point at drawing objects.
struct WindowHandleTag;
using HWND = WindowHandleTag*;
class DeviceContext;
using HDC = DeviceContext*;
class GdiObject;
using HGDIOBJ = GdiObject*;
class Brush;
using HBRUSH = Brush*;
class Pen;
using HPEN = Pen*;
class Font;
using HFONT = Font*;
class Bitmap;
using HBITMAP = Bitmap*;
struct MonitorHandleTag;
using HMONITOR = MonitorHandleTag*;
enum class Cursor : std::int32_t { Arrow, Hand, Cross, SizeAll, SizeNWSE, SizeNESW, SizeWE, SizeNS, IBeam, Wait };

// Low and high 16-bit words of a message parameter, and the packing of a point into one.
constexpr std::uint16_t loWord(std::uintptr_t v) { return std::uint16_t(v & 0xFFFF); }
constexpr std::uint16_t hiWord(std::uintptr_t v) { return std::uint16_t((v >> 16) & 0xFFFF); }
constexpr LPARAM makeLParam(std::int32_t lo, std::int32_t hi) {
    return LPARAM((std::uint32_t(std::uint16_t(lo)) | (std::uint32_t(std::uint16_t(hi)) << 16)));
}

}  // namespace plat
