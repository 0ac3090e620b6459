// The 3D zoom's arithmetic: the regions a sequence of local zoom drags selects, and the report of
// a drag on the 0..255 scale.

#include "zoom/zoom_region.h"
#include "pane_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One drag in pane pixels with its expected outcome; region is left, top, right, bottom in picture
// pixels and is compared only when shows is true.
struct Drag {
    plat::Point down;
    plat::Point up;
    bool shows;        // a region (true) or the whole picture
    plat::Rect region; // the region shown, when shows
};

// Drags in a 352 x 288 pane over a 704 x 576 picture, one sequence a case.
TEST(EZoomRegion, SequencesOfDrags) {
    struct Case {
        const char* name;
        std::vector<Drag> drags;
    };
    // The whole picture is twice the pane's size, so a first drag from 50,40 to 150,140 selects
    // 100,80 to 300,280. A later drag is scaled to that 200 x 200 region and offset by its corner:
    // 88 is a quarter of 352, which puts the left side at 100 + 50 = 150. A start at 0 is refused
    // on the whole picture but accepted inside a region.
    const Case cases[] = {
        {"zoom, then further in",
         {{{50, 40}, {150, 140}, true, {100, 80, 300, 280}}, {{0, 0}, {176, 144}, true, {100, 80, 200, 180}}}},
        {"zoom, then a drag inside it",
         {{{50, 40}, {150, 140}, true, {100, 80, 300, 280}}, {{88, 72}, {264, 216}, true, {150, 130, 250, 230}}}},
        {"backwards returns to the whole picture",
         {{{50, 40}, {150, 140}, true, {100, 80, 300, 280}}, {{150, 140}, {50, 40}, false, {}},
          {{50, 40}, {150, 140}, true, {100, 80, 300, 280}}}},
        {"right to left only", {{{150, 40}, {50, 140}, false, {}}}},
        {"bottom to top only", {{{50, 140}, {150, 40}, false, {}}}},
        {"a click", {{{60, 60}, {60, 60}, false, {}}}},
        {"starting at the left edge", {{{0, 40}, {150, 140}, false, {}}}},
        {"starting at the top edge", {{{40, 0}, {150, 140}, false, {}}}},
        {"one pixel wide", {{{50, 40}, {51, 140}, true, {100, 80, 102, 280}}}},
        {"all but the first row and column", {{{1, 1}, {352, 288}, true, {2, 2, 704, 576}}}},
    };
    for (const Case& c : cases) {
        // Both variables start afresh for each case and carry the zoom from one drag to the next,
        // so the order of the drags matters.
        bool zoomed = false;
        plat::Rect last;
        for (const Drag& d : c.drags) {
            const EZoomStep step = NextEZoomRegion(d.down, d.up, 352, 288, 704, 576, zoomed, last);
            EXPECT_EQ(step.showRegion, d.shows) << c.name << " " << d.down << " to " << d.up;
            if (d.shows) {
                EXPECT_EQ(step.region, d.region) << c.name << " " << d.down << " to " << d.up;
            }
            zoomed = step.showRegion;
        }
    }
}

TEST(EZoomRegion, APaneOfNoSizeDividesByOne) {
    plat::Rect last;
    const EZoomStep step = NextEZoomRegion({1, 1}, {2, 2}, 0, 0, 704, 576, false, last);
    // With a divisor of 1, x = 1 becomes 704 and x = 2 becomes 1408. last receives the computed
    // region even though the step refuses to show it.
    EXPECT_EQ(last, (plat::Rect{704, 576, 1408, 1152}));
    EXPECT_FALSE(step.showRegion);  // larger than the picture
}

TEST(ZoomReport, PointsOnTheScaleOf255) {
    EXPECT_EQ(ZoomReportPoint({0, 0}, 400, 300), (plat::Point{0, 0}));
    EXPECT_EQ(ZoomReportPoint({400, 300}, 400, 300), (plat::Point{255, 255}));
    // The fraction is dropped, not rounded: 100 * 255 / 400 is 63.75 and gives 63.
    EXPECT_EQ(ZoomReportPoint({100, 150}, 400, 300), (plat::Point{63, 127}));
    EXPECT_EQ(Set3DZoomDocument({100, 150}, {50, 30}, 400, 300),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><Set3DZoom><StartPoint><positionX>63</positionX>"
              "<positionY>127</positionY></StartPoint><EndPoint><positionX>31</positionX><positionY>25</positionY>"
              "</EndPoint></Set3DZoom>");
}

}  // namespace
