// The simulated camera's picture: a test pattern that tells channels apart (colour), shows motion
// (a bar that moves with the frame counter) and the picture's quadrants (shades), with the
// channel, the frame counter, the stream time and the picture's clock time as text.
#pragma once

#include "platform/surface.h"
#include "platform/types.h"

#include <cstdint>
#include <string>

namespace sim {

// A rectangle of the picture in picture pixels (right and bottom exclusive).
struct PictureRegion {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

struct PictureState {
    std::int32_t channel = 0;       // 1.. from the URL; 0 when the URL names none
    std::int32_t streamNumber = 1;  // 1 main stream, 2 sub stream ...
    std::int32_t pictureWidth = 704;
    std::int32_t pictureHeight = 576;
    std::uint32_t frameNumber = 0;  // frames displayed so far, this one included
    double streamMs = 0;            // stream time of this frame
    std::int64_t clockMs = 0;       // the picture's time, milliseconds since 1970
    bool fisheye = false;           // a fisheye camera: the picture is a circle
    bool ivs = false;               // rule overlay of the camera switched on
    std::string caption;            // one further text line (the view of a dewarped picture)
};

// The pattern colour of the channel, 0x00BBGGRR; tests read it back from drawn pixels.
plat::COLORREF channelColour(std::int32_t channel, std::int32_t streamNumber);
// The colour of one picture pixel of the pattern (quadrant shade, moving bar, fisheye circle).
plat::Pixel patternPixel(const PictureState& state, double x, double y);

// Draws the region of the picture scaled to the whole surface, then the text. The caller holds the
// surface's lock; dc draws on the same surface (its calls take the lock again, which is recursive).
void drawPicture(plat::Surface& surface, plat::HDC dc, const PictureState& state, const PictureRegion& region);

// The whole picture of the state at its own size, as a new surface (snapshots).
bool renderWholePicture(const PictureState& state, plat::Surface& out);

// "HH:MM:SS.mmm" of a stream time, and the local date and time of a clock time.
std::string formatStreamTime(double streamMs);
std::string formatClockTime(std::int64_t clockMs);

}  // namespace sim
