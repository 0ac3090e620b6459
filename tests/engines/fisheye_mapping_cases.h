// One table of view-centre mappings that both engines must agree on: KV_FEC_PTZ2Window for a PTZ
// view of a square window on a square picture, from the view's centre to a point of the view. A
// zero movement gives the centre itself on every mounting; small movements of a wall-mounted view
// along the picture's middle lines move the centre the same way, by the part of the picture the
// view spans (half the picture's width at zoom 0, a sixth at zoom 1). Zooms outside 0..1 are held
// at the nearer end: the view reads back and moves as at zoom 0 or 1.
#pragma once

namespace fisheyecases {

struct MappingCase {
    int mount;          // placeType
    float zoom;
    float centre[2];    // the view's centre on the picture
    float end[2];       // the point of the view moved to from (0.5, 0.5)
    float expected[2];  // the new centre
    float tolerance;
};

inline constexpr MappingCase mappingCases[] = {
    {1, 0.0f, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, 1e-5f},
    {2, 0.4f, {0.3f, 0.7f}, {0.5f, 0.5f}, {0.3f, 0.7f}, 1e-5f},
    {3, 1.0f, {0.8f, 0.45f}, {0.5f, 0.5f}, {0.8f, 0.45f}, 1e-5f},
    {1, 0.0f, {0.5f, 0.5f}, {0.6f, 0.5f}, {0.55f, 0.5f}, 0.002f},
    {1, 0.5f, {0.5f, 0.5f}, {0.4f, 0.5f}, {0.475f, 0.5f}, 0.002f},
    {1, 1.0f, {0.5f, 0.5f}, {0.5f, 0.38f}, {0.5f, 0.48f}, 0.002f},
    {1, 0.0f, {0.6f, 0.5f}, {0.6f, 0.5f}, {0.65f, 0.5f}, 0.002f},
    {1, 0.5f, {0.5f, 0.35f}, {0.5f, 0.58f}, {0.5f, 0.37f}, 0.002f},
    {1, 3.0f, {0.5f, 0.5f}, {0.5f, 0.38f}, {0.5f, 0.48f}, 0.002f},
    {1, -0.5f, {0.5f, 0.5f}, {0.6f, 0.5f}, {0.55f, 0.5f}, 0.002f},
};

// The zoom a view of the case reads back.
constexpr float heldZoom(float zoom) { return zoom < 0.0f ? 0.0f : zoom > 1.0f ? 1.0f : zoom; }

}  // namespace fisheyecases
