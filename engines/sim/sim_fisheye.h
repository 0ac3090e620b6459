// The simulated dewarping: what part of the fisheye picture a view shows, how a view's
// parameter record is updated, how a drag inside a view moves its centre and how a scan sweeps.
// Centres are unit coordinates of the fisheye picture, whose circle has its centre at (0.5, 0.5)
// and radius 0.5.
#pragma once

#include "engine/kovel_api.h"
#include "test_pattern.h"

#include <cstdint>
#include <string>

namespace sim {

// View modes of KV_FEC_Play.
constexpr std::int32_t viewModePTZ = 256;
constexpr std::int32_t viewModeWide = 512;
constexpr std::int32_t viewModePanorama = 768;
bool validViewMode(std::int32_t mode);

// Parameter record types: what an update applies.
constexpr std::int32_t applyZoom = 2;
constexpr std::int32_t applyAngle = 4;
constexpr std::int32_t applyPosition = 8;

// The record of a new view: the given one (its centre held within 0..1 and its zoom within 0..1),
// or the picture's centre without zoom for none.
KV_FECParam initialViewParam(const KV_FECParam* given);
// Applies the fields that the record's type names; 0, or KV_ERR_BAD_ARGUMENT for an unknown type
// or a value that is not a number (nothing applied then). Centres and zooms are held within 0..1.
std::int32_t applyViewParam(KV_FECParam& current, const KV_FECParam& update);

// The part of the picture (in picture pixels) that a view shows.
PictureRegion viewRegion(std::int32_t mode, const KV_FECParam& param, std::int32_t pictureWidth,
                         std::int32_t pictureHeight);
std::string viewCaption(std::int32_t mode, const KV_FECParam& param);

// A movement from start to end inside a view (unit coordinates of the view) around the view's
// centre: the new centre moves the same way, scaled by the part of the picture the view spans,
// and stays inside the circle. 0, or KV_ERR_BAD_ARGUMENT for null or non-numeric arguments.
std::int32_t mapViewDrag(float zoom, std::int32_t mountType, const float* centre, const float* start,
                         const float* end, float* newX, float* newY);

// One step of a scan that sweeps the circle through the start centre (x, y in) around the
// picture's centre, step being the arc length of one step; writes the next centre to x and y.
// startX, startY and angle carry the sweep from call to call; a new start centre starts afresh.
std::int32_t sweepStep(float step, float* x, float* y, float& startX, float& startY, float& angle);

}  // namespace sim
