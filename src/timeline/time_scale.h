// The arithmetic of the time bar: span types with their steps and tick counts, the layout of the
// axis around the midline (first tick, left and right ends), and the mappings between times and
// x positions. Pure functions of the values below, so that the window, its drawing and the tests
// share one definition.
//
// Times are seconds since 1970-01-01 UTC; the scale's ticks fall on local multiples of the step
// counted from local midnight. x positions are client pixels.
#pragma once

#include <cstdint>

// The two bounds every midline time and every end of the axis keep to.
inline constexpr std::int64_t kTimelineEarliestTime = 31507200;
inline constexpr std::int64_t kTimelineLatestTime = 2145887999;

// Span types 5..12: 72 hours down to 30 minutes across the bar.
inline constexpr std::int32_t kSpanTypeFirst = 5;
inline constexpr std::int32_t kSpanTypeLast = 12;

// Seconds between two ticks of a span type; 0 outside 5..12.
std::int64_t StepOfSpanType(std::int32_t spanType);
// Ticks across the width of a span type (12, 8 for type 9, 6 for type 12); 0 outside 5..12.
std::int32_t TicksOfSpanType(std::int32_t spanType);
// (width - label width) / ticks; 1 when that is 0 or less, or for a span type outside 5..12.
std::int32_t TickWidthFor(std::int32_t spanType, std::int32_t clientWidth, std::int32_t labelWidth);

// nearest(x) = trunc(x + 0.5), as the bar rounds.
std::int64_t RoundNearest(double value);

struct TimeScale {
    // Inputs.
    std::int64_t midlineTime = 0;
    std::int64_t step = 7200;
    std::int32_t tickWidth = 1;
    std::int32_t midlineX = 0;
    std::int32_t labelWidth = 0;
    std::int32_t clientRight = 0;
    // Outputs of Layout.
    std::int32_t firstTickX = 0;
    std::int64_t firstTickTime = 0;
    std::int32_t leftX = 0;
    std::int64_t leftTime = 0;
    std::int32_t rightX = 0;
    std::int64_t rightTime = 0;

    // Recomputes the first tick and both ends of the axis from the inputs.
    void Layout();
    // The columns [x1, x2) of a span [start, end]: false when end < start or when it lies wholly
    // outside [left time, right time]. x1 and x2 stay within [left x, right x] before the
    // minimum width widens x2.
    bool SpanToX(std::int64_t start, std::int64_t end, std::int32_t minimumWidth, std::int32_t* x1,
                 std::int32_t* x2) const;
    // The time under x, for left x < x <= right x only.
    bool XToTime(std::int32_t x, std::int64_t* time) const;
    // The seconds a move of dx pixels shifts the midline: trunc(|dx| * step / tick width + 0.5).
    std::int64_t MoveAmount(std::int32_t dx) const;
    // The first tick drawn at or right of left x, and its time.
    void FirstDrawnTick(std::int32_t* x, std::int64_t* time) const;
};
