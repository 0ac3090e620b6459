#include "timeline/time_scale.h"
#include "timeline_test_support.h"

#include <gtest/gtest.h>

namespace {

using TimeScaleTest = UtcTest;

// A laid-out scale for a bar of the width at the span type, midline at the time.
TimeScale scaleOf(std::int32_t spanType, std::int32_t width, std::int64_t midline) {
    TimeScale scale;
    scale.step = StepOfSpanType(spanType);
    scale.tickWidth = TickWidthFor(spanType, width, 0);
    scale.midlineX = width / 2;
    scale.clientRight = width;
    scale.midlineTime = midline;
    scale.Layout();
    return scale;
}

TEST(SpanTypes, StepsAndTickWidths) {
    const struct {
        std::int32_t spanType, width;
        std::int64_t step;
        std::int32_t tickWidth;
    } cases[] = {
        {5, 700, 21600, 58}, {6, 700, 7200, 58}, {7, 700, 3600, 58}, {8, 700, 1800, 58},
        {9, 700, 1800, 87},  {10, 700, 600, 58}, {11, 700, 300, 58}, {12, 700, 300, 116},
        {7, 1920, 3600, 160}, {12, 1920, 300, 320},
        // Too narrow, empty, or a span type outside 5..12: one pixel.
        {7, 11, 3600, 1},    {7, 0, 3600, 1},    {13, 700, 0, 1},    {4, 700, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StepOfSpanType(c.spanType), c.step) << c.spanType;
        EXPECT_EQ(TickWidthFor(c.spanType, c.width, 0), c.tickWidth) << c.spanType << " " << c.width;
    }
}

TEST_F(TimeScaleTest, FirstTickAndEndsAroundTheMidline) {
    const struct {
        const char* midline;
        std::int32_t spanType, width;
        std::int32_t firstTickX;
        const char* firstTick;
        std::int32_t leftX, rightX;
    } cases[] = {
        // r = 1200 s: 58 * 1200 / 3600 = 19 remainder 1200, not above 1800: p = 19.
        {"2014-02-17 10:20:00", 7, 700, 331, "2014-02-17 10:00:00", 0, 700},
        // r = 1860 s: 58 * 1860 / 3600 = 29 remainder 3480, above 1800: p = 30.
        {"2014-02-17 10:31:00", 7, 700, 320, "2014-02-17 10:00:00", 0, 700},
        // On a tick the tick is under the midline.
        {"2014-02-17 10:00:00", 7, 700, 350, "2014-02-17 10:00:00", 0, 700},
        // 30 minutes across 1920 pixels, ticks every 5 minutes 320 pixels apart.
        {"2014-02-17 12:02:30", 12, 1920, 960 - 160, "2014-02-17 12:00:00", 0, 1920},
    };
    for (const auto& c : cases) {
        const TimeScale scale = scaleOf(c.spanType, c.width, UtcTime(c.midline));
        EXPECT_EQ(scale.firstTickX, c.firstTickX) << c.midline;
        EXPECT_EQ(scale.firstTickTime, UtcTime(c.firstTick)) << c.midline;
        EXPECT_EQ(scale.leftX, c.leftX) << c.midline;
        EXPECT_EQ(scale.rightX, c.rightX) << c.midline;
    }
}

TEST_F(TimeScaleTest, TheAxisStopsAtTheEarliestAndLatestTimes) {
    // 1000 s after the earliest time: 1000 * 58 / 3600 = 16.1 pixels of axis left of the midline.
    TimeScale early = scaleOf(7, 700, kTimelineEarliestTime + 1000);
    EXPECT_EQ(early.leftTime, kTimelineEarliestTime);
    EXPECT_EQ(early.leftX, 350 - 16);
    // The first tick before the midline would be before the earliest time: the next one is taken.
    EXPECT_GE(early.firstTickTime, kTimelineEarliestTime);
    std::int32_t x = 0;
    std::int64_t t = 0;
    early.FirstDrawnTick(&x, &t);
    EXPECT_GE(x, early.leftX);
    EXPECT_GE(t, kTimelineEarliestTime);

    TimeScale late = scaleOf(7, 700, kTimelineLatestTime - 3600);
    EXPECT_EQ(late.rightTime, kTimelineLatestTime);
    EXPECT_EQ(late.rightX, 350 + 58);
}

TEST_F(TimeScaleTest, MoveAmountsAreRoundedPerStep) {
    const TimeScale scale = scaleOf(7, 700, UtcTime("2014-02-17 10:20:00"));
    const struct {
        std::int32_t dx;
        std::int64_t seconds;
    } cases[] = {
        {29, 1800}, {-29, 1800}, {58, 3600}, {-58, 3600}, {1, 62}, {2, 124}, {0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(scale.MoveAmount(c.dx), c.seconds) << c.dx;
    // 58 pixels in single steps add up the rounded amounts, not one hour.
    std::int64_t sum = 0;
    for (int i = 0; i < 58; ++i) sum += scale.MoveAmount(1);
    EXPECT_EQ(sum, 58 * 62);
    // At 30 minutes on 1920 pixels a pixel is under one second: a 1-pixel step moves 1 s.
    EXPECT_EQ(scaleOf(12, 1920, UtcTime("2014-02-17 10:20:00")).MoveAmount(1), 1);
}

TEST_F(TimeScaleTest, SpansMapToColumnsInsideTheAxis) {
    const std::int64_t noon = UtcTime("2014-02-17 12:00:00");
    const TimeScale scale = scaleOf(7, 720, noon);  // 06:00 .. 18:00 over 0..720, a minute a pixel
    ASSERT_EQ(scale.leftTime, UtcTime("2014-02-17 06:00:00"));
    const struct {
        std::int64_t start, end;
        bool drawn;
        std::int32_t x1, x2;
    } cases[] = {
        {noon, noon + 3600, true, 360, 420},
        {noon + 59, noon + 121, true, 360, 362},
        // Shorter than a pixel: one pixel wide.
        {noon + 10, noon + 20, true, 360, 361},
        // Beyond either end: clamped to the axis.
        {noon - 86400, noon, true, 0, 360},
        {noon, noon + 86400, true, 360, 720},
        // End before start, or wholly outside.
        {noon + 10, noon, false, 0, 0},
        {noon - 86400, noon - 86000, false, 0, 0},
        {noon + 86000, noon + 86400, false, 0, 0},
    };
    for (const auto& c : cases) {
        std::int32_t x1 = 0, x2 = 0;
        ASSERT_EQ(scale.SpanToX(c.start, c.end, 1, &x1, &x2), c.drawn) << c.start - noon;
        if (!c.drawn) continue;
        EXPECT_EQ(x1, c.x1) << c.start - noon;
        EXPECT_EQ(x2, c.x2) << c.start - noon;
    }
}

TEST_F(TimeScaleTest, HoverTimesOnlyInsideTheAxis) {
    const std::int64_t noon = UtcTime("2014-02-17 12:00:00");
    const TimeScale scale = scaleOf(7, 720, noon);
    std::int64_t time = 0;
    EXPECT_FALSE(scale.XToTime(0, &time));
    EXPECT_FALSE(scale.XToTime(721, &time));
    ASSERT_TRUE(scale.XToTime(360, &time));
    EXPECT_EQ(time, noon);
    ASSERT_TRUE(scale.XToTime(390, &time));
    EXPECT_EQ(time, noon + 1800);
}

}  // namespace
