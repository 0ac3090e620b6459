// The fisheye step table: how far one scan step, zoom step, PTZ move or rotation goes for a speed
// level of 1 to 7.
#pragma once

#include <cstdint>

enum class FecStepKind : std::int32_t { Scan = 0, Zoom = 1, Move = 2, Rotation = 3 };

// The step of kind for level 1..7 (single precision); 0 for any other level or kind.
float FecStep(std::int32_t kind, std::int32_t level);
inline float FecStep(FecStepKind kind, std::int32_t level) { return FecStep(static_cast<std::int32_t>(kind), level); }
