// The bar as a person sees it: a day of recordings of all four kinds on a 1920 by 60 bar, and the
// same bar at 30 minutes. Each picture is written as a PNG into the test program's build folder and
// checked at the places that matter.
#include "config/appearance.h"
#include "platform/compose.h"
#include "platform/image_png.h"
#include "platform/input.h"
#include "timeline_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using plat::Pixel;

Pixel colorOf(int index) { return plat::pixelFromColorref(DefaultAppearanceColors()[std::size_t(index)]); }

class PlayBarPictureTest : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        CreateBar(1920, 60, 6);
        const auto at = [](const char* time) { return UtcTime(time); };
        const RecordList day = {
            {0, at("2014-02-17 00:00:00"), at("2014-02-17 06:00:00"), 1},  // x 0..480
            {0, at("2014-02-17 06:00:00"), at("2014-02-17 06:30:00"), 2},  // x 480..520
            {0, at("2014-02-17 09:00:00"), at("2014-02-17 10:00:00"), 3},  // x 720..800
            {0, at("2014-02-17 13:00:00"), at("2014-02-17 15:00:00"), 4},  // x 1040..1200
            {0, at("2014-02-17 05:00:00"), at("2014-02-17 05:30:00"), 4},  // over the first: x 400..440
            {0, at("2014-02-17 18:30:00"), at("2014-02-17 18:30:10"), 2},  // under a pixel: x 1480
            {0, at("2014-02-17 20:10:00"), at("2014-02-17 20:00:00"), 1},  // ends before it starts
            {1, at("2014-02-17 21:00:00"), at("2014-02-17 22:00:00"), 1},  // another row's
            {0, at("2014-02-17 11:50:00"), at("2014-02-17 11:55:00"), 3},  // x 940..946
            {0, at("2014-02-17 12:05:00"), at("2014-02-17 12:05:00"), 2},  // x 966
        };
        bar_->SetFileList(day, 0);
        bar_->SetMidLineTime(at("2014-02-17 12:00:00"));
        plat::injectMouseMove({1500, 20});
        Settle();
        bandTop_ = bar_->ScaleBandBottom() + 3;
        bandY_ = (bandTop_ + 57) / 2;
    }

    std::unique_ptr<plat::Surface> picture(const char* name) {
        Settle();
        auto surface = plat::composeWindowTree(bar_->GetHwnd());
        EXPECT_TRUE(plat::writePng(*surface, std::string(ZELVANE_TIMELINE_PICTURE_DIR) + "/" + name));
        return surface;
    }

    // The bounds of the text ink (pixels other than the background) in a part of the scale band.
    static plat::Rect inkIn(const plat::Surface& s, plat::Rect area, Pixel background) {
        plat::Rect ink{area.right, area.bottom, area.left, area.top};
        for (std::int32_t y = area.top; y < area.bottom; ++y) {
            for (std::int32_t x = area.left; x < area.right; ++x) {
                if (s.at(x, y) == background) continue;
                ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
                       std::max(ink.bottom, y + 1)};
            }
        }
        return ink;
    }

    std::int32_t bandTop_ = 0;
    std::int32_t bandY_ = 0;
};

TEST_F(PlayBarPictureTest, ADayOfRecordings) {
    const auto s = picture("timeline_day.png");
    ASSERT_EQ(s->width(), 1920);
    const std::int32_t bottom = bar_->ScaleBandBottom();
    ASSERT_GT(57, bandTop_);
    // The midline, one pixel wide at x 960, from top to bottom, over everything.
    for (std::int32_t y : {0, 5, bandY_, 59}) EXPECT_EQ(s->at(960, y), colorOf(COLOR_BAR_MIDLINE)) << y;
    EXPECT_NE(s->at(959, 5), colorOf(COLOR_BAR_MIDLINE));
    EXPECT_NE(s->at(961, 5), colorOf(COLOR_BAR_MIDLINE));

    // Spans: first and last column of each, later ones over earlier ones, one pixel at least.
    const struct {
        std::int32_t x;
        int color;
    } columns[] = {
        {0, COLOR_BAR_SCHEDULE_RECORD},  {399, COLOR_BAR_SCHEDULE_RECORD}, {400, COLOR_BAR_MANUAL_RECORD},
        {439, COLOR_BAR_MANUAL_RECORD},  {440, COLOR_BAR_SCHEDULE_RECORD}, {479, COLOR_BAR_SCHEDULE_RECORD},
        {480, COLOR_BAR_ALARM_RECORD},   {519, COLOR_BAR_ALARM_RECORD},    {520, COLOR_BAR_RECORD_BACKGROUND},
        {720, COLOR_BAR_COMMAND_RECORD}, {799, COLOR_BAR_COMMAND_RECORD},  {1040, COLOR_BAR_MANUAL_RECORD},
        {1199, COLOR_BAR_MANUAL_RECORD}, {1200, COLOR_BAR_RECORD_BACKGROUND},
        {1479, COLOR_BAR_RECORD_BACKGROUND}, {1480, COLOR_BAR_ALARM_RECORD}, {1481, COLOR_BAR_RECORD_BACKGROUND},
        // The span that ends before it starts and the other row's span are not drawn.
        {1610, COLOR_BAR_RECORD_BACKGROUND}, {1700, COLOR_BAR_RECORD_BACKGROUND},
        // Scale lines run through the record band where no span lies.
        {800, COLOR_BAR_SCALELINE},      {1600, COLOR_BAR_SCALELINE},
    };
    for (const auto& c : columns) EXPECT_EQ(s->at(c.x, bandY_), colorOf(c.color)) << c.x;
    // The record band starts 3 pixels below the scale band and stops 3 above the bottom.
    EXPECT_EQ(s->at(100, bandTop_ - 1), colorOf(COLOR_BAR_BACKGROUND));
    EXPECT_EQ(s->at(100, bandTop_), colorOf(COLOR_BAR_SCHEDULE_RECORD));
    EXPECT_EQ(s->at(100, 56), colorOf(COLOR_BAR_SCHEDULE_RECORD));
    EXPECT_EQ(s->at(100, 57), colorOf(COLOR_BAR_BACKGROUND));

    // A tick every 160 pixels (2 hours): the mark in the scale band, the line below it.
    EXPECT_EQ(s->at(160, bottom - 2), colorOf(COLOR_BAR_BACKGROUND));
    EXPECT_EQ(s->at(160, bottom + 1), colorOf(COLOR_BAR_SCALELINE));
    EXPECT_EQ(s->at(161, bottom + 1), colorOf(COLOR_BAR_BACKGROUND));
    // Its label "02:00", centred on the tick, ending 2 pixels above the band's bottom.
    const plat::Rect label = inkIn(*s, {100, 1, 220, bottom - 4}, colorOf(COLOR_BAR_TITLE_BACKGROUND));
    ASSERT_FALSE(label.isEmpty());
    EXPECT_LE(label.bottom, bottom - 2);
    EXPECT_GE(label.top, bottom - 2 - 14);
    EXPECT_NEAR((label.left + label.right) / 2, 160, 2);

    // The hover time, centred on the mouse at x 1500, its top 2 pixels below the top.
    const plat::Rect hover = inkIn(*s, {1300, 1, 1700, 2 + 14}, colorOf(COLOR_BAR_TITLE_BACKGROUND));
    ASSERT_FALSE(hover.isEmpty());
    EXPECT_NEAR((hover.left + hover.right) / 2, 1500, 2);
    EXPECT_GE(hover.top, 2);
    EXPECT_LE(hover.top, 6);
    // The current time, centred on the midline, 12 pixels below the top.
    const plat::Rect current = inkIn(*s, {700, 1, 959, bottom - 4}, colorOf(COLOR_BAR_TITLE_BACKGROUND));
    ASSERT_FALSE(current.isEmpty());
    EXPECT_GE(current.top, 12);
    EXPECT_LT(current.left, 960 - 40);
}

TEST_F(PlayBarPictureTest, TheSameBarAtThirtyMinutes) {
    ASSERT_TRUE(bar_->SetSpantype(12));  // 11:45 .. 12:15, a tick of 320 pixels every 5 minutes
    const auto s = picture("timeline_30min.png");
    const std::int32_t bottom = bar_->ScaleBandBottom();
    EXPECT_EQ(s->at(960, bandY_), colorOf(COLOR_BAR_MIDLINE));
    const struct {
        std::int32_t x;
        int color;
    } columns[] = {
        // 11:50 .. 11:55 is x 320..640 (16 pixels a minute).
        {319, COLOR_BAR_RECORD_BACKGROUND}, {320, COLOR_BAR_COMMAND_RECORD}, {639, COLOR_BAR_COMMAND_RECORD},
        {640, COLOR_BAR_SCALELINE},         {641, COLOR_BAR_RECORD_BACKGROUND},
        // A span of no length at 12:05 is one pixel at x 1280, over the tick there.
        {1280, COLOR_BAR_ALARM_RECORD},     {1281, COLOR_BAR_RECORD_BACKGROUND},
        {1600, COLOR_BAR_SCALELINE},
    };
    for (const auto& c : columns) EXPECT_EQ(s->at(c.x, bandY_), colorOf(c.color)) << c.x;
    const plat::Rect label = inkIn(*s, {560, 1, 720, bottom - 4}, colorOf(COLOR_BAR_TITLE_BACKGROUND));
    ASSERT_FALSE(label.isEmpty());
    EXPECT_NEAR((label.left + label.right) / 2, 640, 2);
    EXPECT_LE(label.bottom, bottom - 2);
}

TEST_F(PlayBarPictureTest, NearTheEarliestTimeTheLeftPartHasNoScale) {
    bar_->SetMidLineTime(kTimelineEarliestTime + 3600);  // 45 s a pixel: the axis starts 80 pixels left
    const auto s = picture("timeline_earliest.png");
    const std::int32_t leftX = bar_->Scale().leftX;
    EXPECT_EQ(leftX, 960 - 80);
    const std::int32_t bottom = bar_->ScaleBandBottom();
    // Left of the axis: no tick lines, no labels.
    for (std::int32_t x = 0; x < leftX; ++x) {
        ASSERT_EQ(s->at(x, bandY_), colorOf(COLOR_BAR_RECORD_BACKGROUND)) << x;
        ASSERT_EQ(s->at(x, bottom + 1), colorOf(COLOR_BAR_BACKGROUND)) << x;
    }
    // (Column 0 is the scale band's outline.)
    EXPECT_TRUE(inkIn(*s, {1, bottom - 2 - 14, leftX - 20, bottom - 4}, colorOf(COLOR_BAR_TITLE_BACKGROUND)).isEmpty());
    // The hover time follows the midline: it is the time now under the mouse.
    EXPECT_EQ(bar_->HoverTime(), bar_->Scale().leftTime + (1500 - leftX) * 45);
}

}  // namespace
