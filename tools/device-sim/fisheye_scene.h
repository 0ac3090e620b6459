// The simulated device's fisheye channel, /PSIA/streaming/channels/9904: a still scene seen
// through an equidistant fisheye lens of 180 degrees, H.264 at the device's frame rate.
//
// The scene is a floor square 8 units across, one unit in front of the lens and square to its
// axis; camera directions have x to the right of the picture, y down and z along the axis, so the
// floor point (X, Y) is seen in the direction (X, Y, 1). The circle is centred in the square
// picture and touches its sides; a direction at angle a from the axis lies a / 90 degrees of the
// radius from the centre. On the grey floor (RGB 96, 96, 96) white lines run along every X and Y
// that is a multiple of 0.5, and coloured discs mark known points (fisheyeMarkers). Outside the
// circle the picture is black, beyond the floor dark grey. Tests use this to check that a
// dewarped view shows the straight lines straight and the markers where its parameters put them.
#pragma once

#include <cstdint>
#include <vector>

typedef struct _GstRTSPMediaFactory GstRTSPMediaFactory;

namespace devsim {

struct FisheyeMarker {
    double floorX;
    double floorY;
    std::uint8_t red, green, blue;
};
// Three markers on the line X = 1 (yellow, red, magenta), one on X = 0 (green) and one on X = -1
// (blue); every disc has a radius of 0.08 floor units.
inline constexpr FisheyeMarker fisheyeMarkers[] = {
    {1.0, -0.5, 255, 255, 0}, {1.0, 0.0, 255, 0, 0}, {1.0, 0.5, 255, 0, 255},
    {0.0, 1.0, 0, 200, 0},    {-1.0, 0.0, 0, 0, 255},
};
inline constexpr double fisheyeMarkerRadius = 0.08;
inline constexpr double fisheyeFloorHalfSide = 4.0;
inline constexpr double fisheyeLineSpacing = 0.5;
inline constexpr double fisheyeLineHalfWidth = 0.015;
// The side of the picture of /PSIA/streaming/channels/9905: a circle too small to dewarp.
inline constexpr int fisheyeTinySize = 48;

// The picture, size x size RGB pixels, row by row.
std::vector<std::uint8_t> renderFisheyeScene(int size);

// The shared media factory that serves the scene in size x size pixels.
GstRTSPMediaFactory* fisheyeFactory(int size, int fps);

}  // namespace devsim
