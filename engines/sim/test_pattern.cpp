/*
 * Computes the pattern from the PictureState alone, with nothing kept between calls. drawPicture
 * maps each surface pixel back to picture coordinates, colours it and then writes the text on top;
 * renderWholePicture calls it with a region covering the entire picture. The colour rules exist
 * twice: patternPixel applies them to one point, and drawPicture has a quicker loop for pictures
 * without the fisheye circle. A change to the pattern has to be made in both, or the two will
 * disagree.
 */
#include "test_pattern.h"

#include "platform/dc.h"
#include "platform/draw_constants.h"
#include "platform/font.h"
#include "platform/gdi_objects.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace sim {
namespace {

constexpr std::array<plat::COLORREF, 8> palette = {
    plat::rgb(0x20, 0x60, 0xC0),  // channel 1: blue
    plat::rgb(0x20, 0xA0, 0x40),  // 2: green
    plat::rgb(0xC0, 0x40, 0x30),  // 3: red
    plat::rgb(0xB0, 0x90, 0x20),  // 4: ochre
    plat::rgb(0x80, 0x40, 0xB0),  // 5: violet
    plat::rgb(0x20, 0xA0, 0xA0),  // 6: teal
    plat::rgb(0xC0, 0x60, 0x90),  // 7: pink
    plat::rgb(0x70, 0x70, 0x70),  // 8: grey
};

constexpr plat::Pixel barPixel = 0xFFF0F0F0;
constexpr plat::Pixel outsideCirclePixel = 0xFF000000;

// Multiplies before dividing, in int, so small values keep their precision; the clamp stops a
// lightened value from wrapping round in eight bits.
std::uint8_t scale(std::uint8_t value, int numerator, int denominator, int add) {
    return std::uint8_t(std::clamp(value * numerator / denominator + add, 0, 255));
}

// Quadrant shades: top left as is, top right lighter, bottom left darker, bottom right between.
plat::Pixel quadrantPixel(plat::COLORREF base, bool right, bool bottom) {
    const std::uint8_t r = plat::redOf(base), g = plat::greenOf(base), b = plat::blueOf(base);
    // For a colour part of 192 the four shades are 192 at top left, 240 at top right, 115 at
    // bottom left and 169 at bottom right.
    int num = 1, den = 1, add = 0;
    if (right && !bottom) add = 48;
    if (!right && bottom) { num = 3; den = 5; }
    if (right && bottom) { num = 4; den = 5; add = 16; }
    return plat::pixelFromColorref(plat::rgb(scale(r, num, den, add), scale(g, num, den, add), scale(b, num, den, add)));
}

// The bar moves 8 pixels a frame and starts again at the left edge: at width 704 a pass takes 88
// frames, and frame 90 puts it at 16. The product is formed in 64 bits so a high frame counter
// cannot overflow it, and the minimum width of 1 avoids a division by zero.
double barLeft(const PictureState& state) {
    return double((std::uint64_t(state.frameNumber) * 8) % std::uint64_t(std::max(state.pictureWidth, 1)));
}

// An integer division: width 704 gives a bar of 32 pixels. At the right edge the bar is cut off,
// not wrapped round.
double barWidth(const PictureState& state) { return std::max(state.pictureWidth / 22, 2); }

}  // namespace

plat::COLORREF channelColour(std::int32_t channel, std::int32_t streamNumber) {
    // The eight colours repeat, so channel 9 is blue like channel 1; a channel of 0 or less gets
    // dark grey.
    const plat::COLORREF base = channel <= 0 ? plat::rgb(0x40, 0x40, 0x40) : palette[std::size_t(channel - 1) % palette.size()];
    if (streamNumber <= 1) return base;
    // Sub streams are a darker shade of the channel's colour.
    return plat::rgb(scale(plat::redOf(base), 2, 3, 0), scale(plat::greenOf(base), 2, 3, 0),
                     scale(plat::blueOf(base), 2, 3, 0));
}

plat::Pixel patternPixel(const PictureState& state, double x, double y) {
    const double w = state.pictureWidth, h = state.pictureHeight;
    if (state.fisheye) {
        // Offsets are scaled by half the width and half the height, so in a picture that is not
        // square the circle becomes an ellipse touching all four edges. The test comes before the
        // bar's, which keeps the bar inside it.
        const double dx = (x - w / 2) / (w / 2), dy = (y - h / 2) / (h / 2);
        if (dx * dx + dy * dy > 1.0) return outsideCirclePixel;
    }
    const double bar = barLeft(state);
    if (x >= bar && x < bar + barWidth(state)) return barPixel;
    return quadrantPixel(channelColour(state.channel, state.streamNumber), x >= w / 2, y >= h / 2);
}

void drawPicture(plat::Surface& surface, plat::HDC dc, const PictureState& state, const PictureRegion& region) {
    const std::int32_t width = surface.width(), height = surface.height();
    if (width <= 0 || height <= 0) return;
    // A region narrower or lower than one picture pixel is widened to one, so an empty or reversed
    // region still gives usable coordinates.
    const double regionWidth = std::max(region.right - region.left, 1.0);
    const double regionHeight = std::max(region.bottom - region.top, 1.0);

    // Picture coordinates of the centres of each column and row.
    std::vector<double> columns(static_cast<std::size_t>(width)), rows(static_cast<std::size_t>(height));
    // The half pixel samples the middle of each column: a 704 wide region on a 352 wide surface
    // gives 1 for the first column and 703 for the last.
    for (std::int32_t x = 0; x < width; ++x) columns[std::size_t(x)] = region.left + (x + 0.5) * regionWidth / width;
    for (std::int32_t y = 0; y < height; ++y) rows[std::size_t(y)] = region.top + (y + 0.5) * regionHeight / height;

    if (!state.fisheye) {
        // Without the circle a pixel depends on its column (bar, side) and its row (half) only.
        const plat::COLORREF base = channelColour(state.channel, state.streamNumber);
        const double bar = barLeft(state), barEnd = bar + barWidth(state);
        const double halfW = state.pictureWidth / 2.0, halfH = state.pictureHeight / 2.0;
        // The order must match the index used in the loop below: 1 is added for the right half and
        // 2 for the bottom half.
        const std::array<plat::Pixel, 4> shades = {quadrantPixel(base, false, false), quadrantPixel(base, true, false),
                                                   quadrantPixel(base, false, true), quadrantPixel(base, true, true)};
        for (std::int32_t y = 0; y < height; ++y) {
            plat::Pixel* out = surface.row(y);
            const bool bottom = rows[std::size_t(y)] >= halfH;
            for (std::int32_t x = 0; x < width; ++x) {
                const double px = columns[std::size_t(x)];
                out[x] = px >= bar && px < barEnd ? barPixel : shades[std::size_t((px >= halfW ? 1 : 0) + (bottom ? 2 : 0))];
            }
        }
    } else {
        for (std::int32_t y = 0; y < height; ++y) {
            plat::Pixel* out = surface.row(y);
            for (std::int32_t x = 0; x < width; ++x) out[x] = patternPixel(state, columns[std::size_t(x)], rows[std::size_t(y)]);
        }
    }

    if (dc == nullptr) return;
    // Text in the window's own pixels, so it stays readable whatever part of the picture is shown.
    const std::int32_t cell = std::clamp(height / 12, 9, 28);
    plat::FontRequest request;
    request.height = cell;
    plat::HFONT font = plat::createFont(request);
    if (font == nullptr) return;
    plat::HGDIOBJ previous = plat::selectObject(dc, font);
    plat::setTextColor(dc, plat::rgb(0xFF, 0xFF, 0xFF));
    plat::setBkMode(dc, plat::TRANSPARENT);

    char line[96];
    // Channel 3, stream 2, frame 120 reads "CH 03-2  #120". The caption is added to the string
    // afterwards, so this buffer does not limit its length.
    std::snprintf(line, sizeof line, "CH %02d-%d  #%u%s", state.channel, state.streamNumber, state.frameNumber,
                  state.ivs ? "  IVS" : "");
    std::string text = line;
    text += "\n" + formatStreamTime(state.streamMs) + "\n" + formatClockTime(state.clockMs);
    if (!state.caption.empty()) text += "\n" + state.caption;
    plat::Rect box{cell / 3, cell / 4, width, height};
    plat::drawText(dc, text, &box, plat::DT_LEFT | plat::DT_TOP);

    // The font must be out of the DC before it is deleted, so the earlier one is selected again
    // first.
    if (previous != nullptr) plat::selectObject(dc, previous);
    plat::deleteObject(font);
}

bool renderWholePicture(const PictureState& state, plat::Surface& out) {
    out.resize(state.pictureWidth, state.pictureHeight);
    if (out.width() <= 0 || out.height() <= 0) return false;
    // The DC needs a shared surface; draw into one and copy the pixels back.
    auto surface = std::make_shared<plat::Surface>(state.pictureWidth, state.pictureHeight);
    plat::HDC dc = plat::createSurfaceDC(surface);
    {
        // drawPicture relies on its caller holding this lock.
        plat::SurfaceLock lock(surface->mutex());
        drawPicture(*surface, dc, state,
                    PictureRegion{0, 0, double(state.pictureWidth), double(state.pictureHeight)});
    }
    if (dc != nullptr) plat::deleteDC(dc);
    // Both surfaces were made with the same width and height, so a single run of pixels covers the
    // picture. Without a DC the pattern is still copied, just without text.
    std::copy_n(surface->pixels(), std::size_t(out.width()) * std::size_t(out.height()), out.pixels());
    return true;
}

std::string formatStreamTime(double streamMs) {
    // Negative times show as zero and fractions of a millisecond are dropped. 3723004 gives
    // 01:02:03.004; hours do not wrap at 24.
    const std::int64_t ms = std::int64_t(std::max(streamMs, 0.0));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

std::string formatClockTime(std::int64_t clockMs) {
    std::time_t seconds = std::time_t(clockMs / 1000);
    std::tm local{};
    // Fills the caller's own tm instead of the buffer localtime shares between threads.
    if (localtime_r(&seconds, &local) == nullptr) return "----------";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace sim
