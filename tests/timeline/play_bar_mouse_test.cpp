/*
 * Plays mouse gestures on a play bar and checks the midline time, the times it reports and the
 * release messages it posts. Injected input takes effect when Settle runs, so state is checked
 * after it. Most tests use a 700-pixel bar with the midline at x 350 and 58 pixels to the hour. A
 * click moves the midline to the clicked time on release, while a drag moves it at each step and
 * pulls later times in when it goes left.
 */
#include "platform/input.h"
#include "platform/window_tree.h"
#include "timeline/time_text.h"
#include "timeline_test_support.h"

#include <gtest/gtest.h>

namespace {

using PlayBarMouseTest = BarTest;

TEST_F(PlayBarMouseTest, ClickMovesTheMidlineByTheRoundedAmountAndReportsOnRelease) {
    CreateBar(700, 53);
    const std::int64_t start = UtcTime("2014-02-17 10:20:00");
    ASSERT_TRUE(bar_->SetMidLineTime(start));
    plat::injectMouseDown(plat::MouseButton::Left, {350 + 29, 30});
    Settle();
    EXPECT_TRUE(bar_->GetMouseDown());
    // setMidLineTime is ignored while the button is held.
    EXPECT_FALSE(bar_->SetMidLineTime(start + 5));
    EXPECT_EQ(releases_, 0);
    plat::injectMouseUp(plat::MouseButton::Left, {350 + 29, 30});
    Settle();
    EXPECT_FALSE(bar_->GetMouseDown());
    // trunc(29 * 3600 / 58 + 0.5) = 1800 seconds later; one report, one release message.
    EXPECT_EQ(bar_->GetMidLineTime(), start + 1800);
    // The refused start + 5 left no trace: had it been taken, the click would have ended at start
    // + 1805.
    EXPECT_EQ(reported_, (std::vector<std::int64_t>{start + 1800}));
    EXPECT_EQ(releases_, 1);
    EXPECT_EQ(bar_->GetPlayBackTime(), "2014-02-17 10:50:00");

    // A click on the midline moves nothing and reports nothing, but still posts the release.
    plat::injectMouseDown(plat::MouseButton::Left, {350, 30});
    plat::injectMouseUp(plat::MouseButton::Left, {350, 30});
    Settle();
    EXPECT_EQ(bar_->GetMidLineTime(), start + 1800);
    EXPECT_EQ(reported_.size(), 1u);
    EXPECT_EQ(releases_, 2);
}

TEST_F(PlayBarMouseTest, DragsAddUpTheRoundedStepAmounts) {
    CreateBar(700, 53);
    const std::int64_t start = UtcTime("2014-02-17 10:20:00");
    bar_->SetMidLineTime(start);
    // 58 pixels to the left in one step: one hour later.
    plat::injectMouseDown(plat::MouseButton::Left, {400, 30});
    plat::injectMouseMove({342, 30});
    Settle();
    EXPECT_EQ(bar_->GetMidLineTime(), start + 3600);
    // Then back to the right in 2-pixel steps: 29 steps of trunc(2 * 3600 / 58 + 0.5) = 124 s.
    for (std::int32_t x = 344; x <= 400; x += 2) plat::injectMouseMove({x, 30});
    plat::injectMouseUp(plat::MouseButton::Left, {400, 30});
    Settle();
    // The rounding leaves a remainder: 29 * 124 is 3596, so the bar ends 4 seconds after start
    // although the mouse is back where it was pressed.
    EXPECT_EQ(bar_->GetMidLineTime(), start + 3600 - 29 * 124);
    // One report for the long step and one for each of the 29 short ones; the release at the same
    // x adds none.
    ASSERT_EQ(reported_.size(), 30u);
    EXPECT_EQ(reported_.front(), start + 3600);
    EXPECT_EQ(reported_.back(), bar_->GetMidLineTime());
    // A drag ends without the click move, with one release message.
    EXPECT_EQ(releases_, 1);
}

TEST_F(PlayBarMouseTest, AOnePixelWobbleIsAClickNotADrag) {
    CreateBar(700, 53);
    const std::int64_t start = UtcTime("2014-02-17 10:20:00");
    bar_->SetMidLineTime(start);
    plat::injectMouseDown(plat::MouseButton::Left, {379, 30});
    plat::injectMouseMove({380, 30});
    // Taken as a drag, the one pixel to the right would have moved the midline 62 seconds earlier
    // instead.
    plat::injectMouseUp(plat::MouseButton::Left, {380, 30});
    Settle();
    // The release is a click at 380: trunc(30 * 3600 / 58 + 0.5) = 1862 s.
    EXPECT_EQ(bar_->GetMidLineTime(), start + 1862);
    EXPECT_EQ(reported_.size(), 1u);
}

TEST_F(PlayBarMouseTest, DragsStopAtTheEarliestAndLatestTimes) {
    CreateBar(700, 53, 5);  // 72 hours: 21600 s a tick of 58 pixels
    bar_->SetMidLineTime(kTimelineEarliestTime + 3600);
    plat::injectMouseDown(plat::MouseButton::Left, {100, 30});
    // The 500 pixels ask for about 186,000 seconds while only 3600 are left, so the midline has to
    // be clamped.
    plat::injectMouseMove({600, 30});  // far to the right: earlier
    Settle();
    EXPECT_EQ(bar_->GetMidLineTime(), kTimelineEarliestTime);
    plat::injectMouseUp(plat::MouseButton::Left, {600, 30});
    Settle();

    bar_->SetMidLineTime(kTimelineLatestTime - 3600);
    plat::injectMouseDown(plat::MouseButton::Left, {600, 30});
    plat::injectMouseMove({100, 30});
    plat::injectMouseUp(plat::MouseButton::Left, {100, 30});
    Settle();
    EXPECT_EQ(bar_->GetMidLineTime(), kTimelineLatestTime);
    EXPECT_EQ(reported_.back(), kTimelineLatestTime);
}

TEST_F(PlayBarMouseTest, HoverFollowsTheMouseAndLeavingClearsIt) {
    CreateBar(720, 60);
    bar_->SetMidLineTime(UtcTime("2014-02-17 12:00:00"));
    Settle();
    plat::injectMouseMove({390, 20});
    Settle();
    // At 720 pixels the midline is at x 360 and a pixel is one minute, so x 390 is 30 minutes
    // after noon.
    EXPECT_EQ(bar_->HoverX(), 390);
    EXPECT_EQ(bar_->HoverTime(), UtcTime("2014-02-17 12:30:00"));
    // Moving off the bar (onto no window) clears the hover.
    plat::injectMouseMove({2000, 20});
    Settle();
    EXPECT_EQ(bar_->HoverX(), 0);
    EXPECT_EQ(bar_->HoverTime(), 0);
}

TEST_F(PlayBarMouseTest, SpanTypesAndMidlineTimesOutsideTheirRangesChangeNothing) {
    CreateBar(700, 53);
    const std::int64_t start = UtcTime("2014-02-17 10:20:00");
    ASSERT_TRUE(bar_->SetMidLineTime(start));
    // 4, 13 and -1 are outside the range 5 to 12; 7 is inside it but already set, which also
    // returns false.
    for (std::int32_t refused : {4, 13, -1, 7}) EXPECT_FALSE(bar_->SetSpantype(refused)) << refused;
    EXPECT_EQ(bar_->GetSpantype(), 7);
    EXPECT_EQ(bar_->Scale().tickWidth, 58);
    ASSERT_TRUE(bar_->SetSpantype(9));
    EXPECT_EQ(bar_->Scale().tickWidth, 87);
    EXPECT_EQ(bar_->Scale().step, 1800);
    // The cast gives the braced list a single element type, which the range-based for needs to
    // deduce it.
    for (std::int64_t refused : {kTimelineEarliestTime - 1, kTimelineLatestTime + 1, std::int64_t(0)}) {
        EXPECT_FALSE(bar_->SetMidLineTime(refused));
    }
    EXPECT_EQ(bar_->GetMidLineTime(), start);
    // The accepted call above changed the midline too, so times set through SetMidLineTime are not
    // reported.
    EXPECT_TRUE(reported_.empty());
}

TEST_F(PlayBarMouseTest, LosingTheMouseMidGestureEndsItWithoutAMove) {
    CreateBar(700, 53);
    const std::int64_t start = UtcTime("2014-02-17 10:20:00");
    bar_->SetMidLineTime(start);
    plat::injectMouseDown(plat::MouseButton::Left, {400, 30});
    Settle();
    ASSERT_TRUE(bar_->GetMouseDown());
    // Another window takes the mouse: the release will never reach the bar.
    plat::setCapture(parent_);
    // Checked without a Settle: losing the capture ends the gesture at once, not when later
    // messages are delivered.
    EXPECT_FALSE(bar_->GetMouseDown());
    plat::injectMouseUp(plat::MouseButton::Left, {400, 30});
    Settle();
    plat::releaseCapture();
    EXPECT_EQ(releases_, 0);
    EXPECT_TRUE(reported_.empty());
    // The page's playback time reaches the bar again.
    EXPECT_TRUE(bar_->SetMidLineTime(start + 60));
}

TEST_F(PlayBarMouseTest, TinySizesDrawAndTakeTheMouseWithoutHarm) {
    CreateBar(700, 53);
    for (const plat::Size size : {plat::Size{0, 0}, plat::Size{1, 53}, plat::Size{1, 1}, plat::Size{11, 5}}) {
        ASSERT_TRUE(plat::moveWindow(bar_->GetHwnd(), 0, 0, size.cx, size.cy, true));
        Settle();
        // Widths below 12 would give a tick of no pixels at this span type, so the tick width is
        // held at 1.
        EXPECT_EQ(bar_->Scale().tickWidth, 1) << size.cx;
        EXPECT_EQ(bar_->Scale().midlineX, size.cx / 2);
        plat::injectMouseDown(plat::MouseButton::Left, {0, 0});
        Settle();
        // On the bars one pixel wide, x 5 is already outside the window, so the gesture has to end
        // there as well.
        plat::injectMouseMove({5, 0});
        Settle();
        plat::injectMouseUp(plat::MouseButton::Left, {5, 0});
        Settle();
        EXPECT_FALSE(bar_->GetMouseDown()) << size.cx;
    }
}

}  // namespace
