#include "timeline/time_scale.h"

#include "timeline/time_text.h"

#include <cmath>
#include <cstdlib>

namespace {

// Floor division and its remainder, so that positions left of the axis count the right way.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

std::int64_t StepOfSpanType(std::int32_t spanType) {
    switch (spanType) {
        case 5: return 21600;
        case 6: return 7200;
        case 7: return 3600;
        case 8: return 1800;
        case 9: return 1800;
        case 10: return 600;
        case 11: return 300;
        case 12: return 300;
        default: return 0;
    }
}

std::int32_t TicksOfSpanType(std::int32_t spanType) {
    if (spanType < kSpanTypeFirst || spanType > kSpanTypeLast) return 0;
    if (spanType == 9) return 8;
    if (spanType == 12) return 6;
    return 12;
}

std::int32_t TickWidthFor(std::int32_t spanType, std::int32_t clientWidth, std::int32_t labelWidth) {
    const std::int32_t ticks = TicksOfSpanType(spanType);
    if (ticks == 0) return 1;
    const std::int32_t width = (clientWidth - labelWidth) / ticks;
    return width > 0 ? width : 1;
}

std::int64_t RoundNearest(double value) { return static_cast<std::int64_t>(std::trunc(value + 0.5)); }

void TimeScale::Layout() {
    const std::int64_t t = midlineTime;
    const std::int64_t s = step > 0 ? step : 1;
    const std::int64_t w = tickWidth > 0 ? tickWidth : 1;

    // The tick at or left of the midline: r seconds and p pixels before it, p rounded half up.
    const std::int64_t r = SecondsSinceLocalMidnight(t) % s;
    std::int64_t p = (w * r) / s;
    if ((w * r) % s > s / 2) ++p;
    if (t - r >= kTimelineEarliestTime) {
        firstTickTime = t - r;
        firstTickX = std::int32_t(midlineX - p);
    } else {
        firstTickTime = t - r + s;
        firstTickX = std::int32_t(midlineX - p + w);
    }

    std::int64_t d = midlineX - labelWidth;
    leftTime = t - RoundNearest(double(d) * double(s) / double(w));
    if (leftTime < kTimelineEarliestTime) {
        leftTime = kTimelineEarliestTime;
        d = RoundNearest(double(t - kTimelineEarliestTime) * double(w) / double(s));
    }
    leftX = std::int32_t(midlineX - d);

    std::int64_t e = clientRight - midlineX;
    rightTime = t + RoundNearest(double(e) * double(s) / double(w));
    if (rightTime > kTimelineLatestTime) {
        rightTime = kTimelineLatestTime;
        e = RoundNearest(double(kTimelineLatestTime - t) * double(w) / double(s));
    }
    rightX = std::int32_t(midlineX + e);
}

bool TimeScale::SpanToX(std::int64_t start, std::int64_t end, std::int32_t minimumWidth, std::int32_t* x1,
                        std::int32_t* x2) const {
    if (end < start) return false;
    if (end < leftTime || start > rightTime) return false;
    const std::int64_t s = step > 0 ? step : 1;
    const std::int64_t w = tickWidth > 0 ? tickWidth : 1;
    std::int64_t from = start > leftTime ? leftX + (start - leftTime) * w / s : leftX;
    std::int64_t to = end < rightTime ? leftX + (end - leftTime) * w / s : rightX;
    if (from < leftX) from = leftX;
    if (to > rightX) to = rightX;
    if (to - from < minimumWidth) to = from + minimumWidth;
    *x1 = std::int32_t(from);
    *x2 = std::int32_t(to);
    return true;
}

bool TimeScale::XToTime(std::int32_t x, std::int64_t* time) const {
    if (x <= leftX || x > rightX) return false;
    const double s = double(step > 0 ? step : 1);
    const double w = double(tickWidth > 0 ? tickWidth : 1);
    *time = leftTime + static_cast<std::int64_t>(std::trunc(double(x - leftX) * s / w + 0.5));
    return true;
}

std::int64_t TimeScale::MoveAmount(std::int32_t dx) const {
    const double s = double(step > 0 ? step : 1);
    const double w = double(tickWidth > 0 ? tickWidth : 1);
    return static_cast<std::int64_t>(std::trunc(std::abs(double(dx)) * s / w + 0.5));
}

void TimeScale::FirstDrawnTick(std::int32_t* x, std::int64_t* time) const {
    const std::int64_t w = tickWidth > 0 ? tickWidth : 1;
    const std::int64_t offset = firstTickX - leftX;
    const std::int64_t ticks = floorDiv(offset, w);
    *x = std::int32_t(leftX + (offset - ticks * w));
    *time = firstTickTime - step * ticks;
}
