/*
 * Works out which part of the fisheye picture a view shows and how updates, drags and sweeps move
 * its centre. A parameter record starts in initialViewParam and changes through applyViewParam,
 * which both hold centre and zoom in range, so viewRegion can turn it straight into pixels. Drags
 * use the same zoom-to-span rule as the PTZ region, which keeps the movement in scale with what is
 * shown. Nothing is stored here: the sweep's state lives in the caller's variables.
 */
#include "sim_fisheye.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim {
namespace {
constexpr float circleRadius = 0.5f;

// Zooms are held within 0..1, as the GStreamer engine holds them.
float heldZoom(float zoom) { return std::clamp(zoom, 0.0f, 1.0f); }

// The part of the picture's width or height that a PTZ view spans at a zoom.
float viewSpan(float zoom) { return 0.5f / (1.0f + 2.0f * heldZoom(zoom)); }

bool finite(float value) { return std::isfinite(value); }

// Pulls a point outside the circle back along the line to the middle: (1.3, 0.5) has dx 0.8 and
// becomes (1.0, 0.5). A point at the middle skips the division, so the distance is never 0 there.
void keepInCircle(float& x, float& y) {
    const float dx = x - 0.5f, dy = y - 0.5f;
    const float distance = std::hypot(dx, dy);
    if (distance > circleRadius) {
        x = 0.5f + dx * circleRadius / distance;
        y = 0.5f + dy * circleRadius / distance;
    }
}
}  // namespace

bool validViewMode(std::int32_t mode) {
    return mode == viewModePTZ || mode == viewModeWide || mode == viewModePanorama;
}

// One value that is not finite discards the whole given record, not just that field. The type is
// taken over unchecked, unlike in applyViewParam.
KV_FECParam initialViewParam(const KV_FECParam* given) {
    KV_FECParam param{};
    param.centreX = 0.5f;
    param.centreY = 0.5f;
    if (given != nullptr && finite(given->centreX) && finite(given->centreY) && finite(given->zoom) &&
        finite(given->angle)) {
        param.centreX = std::clamp(given->centreX, 0.0f, 1.0f);
        param.centreY = std::clamp(given->centreY, 0.0f, 1.0f);
        param.zoom = heldZoom(given->zoom);
        param.angle = given->angle;
        param.type = given->type;
    }
    return param;
}

std::int32_t applyViewParam(KV_FECParam& current, const KV_FECParam& update) {
    const std::int32_t known = applyZoom | applyAngle | applyPosition;
    // Types are bit sets: 10 applies zoom and position, while 3 is refused for its unknown bit 1.
    // Every check comes before the first assignment, so a refused update cannot leave the record
    // half changed.
    if (update.type == 0 || (update.type & ~known) != 0) return KV_ERR_BAD_ARGUMENT;
    if ((update.type & applyZoom) && !finite(update.zoom)) return KV_ERR_BAD_ARGUMENT;
    if ((update.type & applyAngle) && !finite(update.angle)) return KV_ERR_BAD_ARGUMENT;
    if ((update.type & applyPosition) && (!finite(update.centreX) || !finite(update.centreY))) return KV_ERR_BAD_ARGUMENT;
    if (update.type & applyZoom) current.zoom = heldZoom(update.zoom);
    if (update.type & applyAngle) current.angle = update.angle;
    if (update.type & applyPosition) {
        current.centreX = std::clamp(update.centreX, 0.0f, 1.0f);
        current.centreY = std::clamp(update.centreY, 0.0f, 1.0f);
    }
    // Holds the bits of the last update only, not a union: position (8) followed by zoom (2)
    // leaves 2.
    current.type = update.type;
    return 0;
}

PictureRegion viewRegion(std::int32_t mode, const KV_FECParam& param, std::int32_t pictureWidth,
                         std::int32_t pictureHeight) {
    const double w = pictureWidth, h = pictureHeight;
    // Shifts a band that would cross an edge instead of shrinking it. At width 1920 and zoom 0.5 a
    // PTZ view spans 480 pixels; centre 0.1 would start at -48, so it becomes 0 to 480.
    auto band = [](double centre, double size, double whole) {
        const double start = std::clamp(centre - size / 2, 0.0, std::max(whole - size, 0.0));
        return std::pair{start, start + size};
    };
    if (mode == viewModeWide) {
        const auto [top, bottom] = band(param.centreY * h, h / 2, h);
        return PictureRegion{0, top, w, bottom};
    }
    if (mode == viewModePTZ) {
        const double span = viewSpan(param.zoom);
        const auto [left, right] = band(param.centreX * w, span * w, w);
        const auto [top, bottom] = band(param.centreY * h, span * h, h);
        return PictureRegion{left, top, right, bottom};
    }
    // Panorama shows the whole picture, and so would a mode that validViewMode rejects.
    return PictureRegion{0, 0, w, h};
}

std::string viewCaption(std::int32_t mode, const KV_FECParam& param) {
    const char* name = mode == viewModePTZ ? "PTZ" : mode == viewModeWide ? "WIDE" : "PANORAMA";
    char text[96];
    std::snprintf(text, sizeof text, "%s %.3f,%.3f zoom %.2f", name, double(param.centreX), double(param.centreY),
                  double(param.zoom));
    return text;
}

std::int32_t mapViewDrag(float zoom, std::int32_t, const float* centre, const float* start, const float* end,
                         float* newX, float* newY) {
    if (centre == nullptr || start == nullptr || end == nullptr || newX == nullptr || newY == nullptr)
        return KV_ERR_BAD_ARGUMENT;
    for (const float* pair : {centre, start, end})
        if (!finite(pair[0]) || !finite(pair[1])) return KV_ERR_BAD_ARGUMENT;
    // A zoom that is not finite counts as 0, where a drag across the whole view moves the centre
    // by 0.5. At zoom 1 the span is a sixth, so a drag of 0.3 moves it by 0.05.
    const float span = viewSpan(finite(zoom) ? zoom : 0.0f);
    float x = centre[0] + (end[0] - start[0]) * span;
    float y = centre[1] + (end[1] - start[1]) * span;
    // The circle lies within the unit square, so the clamps that follow only take off rounding
    // errors.
    keepInCircle(x, y);
    *newX = std::clamp(x, 0.0f, 1.0f);
    *newY = std::clamp(y, 0.0f, 1.0f);
    return 0;
}

std::int32_t sweepStep(float step, float* x, float* y, float& startX, float& startY, float& angle) {
    if (x == nullptr || y == nullptr || !finite(*x) || !finite(*y) || !finite(step)) return KV_ERR_BAD_ARGUMENT;
    float radius = std::hypot(*x - 0.5f, *y - 0.5f);
    if (radius < 0.05f) radius = 0.25f;  // from the centre the sweep takes a middle circle
    radius = std::min(radius, circleRadius);
    // The comparison is exact: repeating the same start centre continues from the stored angle,
    // while any other value restarts at that centre's own angle.
    if (*x != startX || *y != startY) {
        startX = *x;
        startY = *y;
        angle = std::atan2(*y - 0.5f, *x - 0.5f);
    }
    // Arc length over radius gives the turn in radians: from the picture's centre a step of 0.025
    // on radius 0.25 turns 0.1, giving about (0.749, 0.525). The remainder keeps the angle within
    // half a turn either way, so a long sweep does not lose float precision.
    angle = std::remainder(angle + step / radius, 2.0f * float(M_PI));
    *x = 0.5f + radius * std::cos(angle);
    *y = 0.5f + radius * std::sin(angle);
    return 0;
}

}  // namespace sim
