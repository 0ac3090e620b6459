/*
 * Checks how a tree of windows becomes one picture, and how a stamp tells that this picture may
 * have changed. The first tests paint each window's surface in its own colour, compose from the
 * root and compare pixels. The later test makes one change at a time and compares the stamp before
 * and after it. Both depend on the same rule: a hidden child takes no part in the picture.
 */
#include "message_recorder.h"

#include "platform/compose.h"
#include "platform/window_surface.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

constexpr Pixel red = 0xFFFF0000;
constexpr Pixel green = 0xFF00FF00;
constexpr Pixel blue = 0xFF0000FF;
constexpr Pixel white = 0xFFFFFFFF;

class Compose : public test::WindowTest {
protected:
    // Holds the surface's lock while writing, and releases it on return, before anything is
    // composed.
    static void fill(HWND window, Pixel p) {
        auto surface = windowSurface(window);
        SurfaceLock lock(surface->mutex());
        surface->fill(p);
    }
};

TEST_F(Compose, ChildrenGoOnTopInZOrderClippedToTheirParent) {
    // The root's place on the screen must not matter: the picture is 10 x 8 and starts at the
    // root's own corner. Child rectangles count from their parent's corner.
    HWND root = topLevel({300, 300, 310, 308});
    HWND left = child(root, {1, 1, 5, 5});
    // Covers columns and rows 3 to 6 and was made after the first child, so it wins where the two
    // overlap, at 3 to 4 in both directions.
    HWND overlapping = child(root, {3, 3, 7, 7});
    HWND sticksOut = child(root, {8, 6, 14, 12});  // only columns 8..9 of rows 6..7 are inside
    HWND hidden = child(root, {0, 0, 10, 8});
    showWindow(hidden, SW_HIDE);
    HWND nested = child(overlapping, {2, 2, 10, 10});  // clipped by its parent to (5..6, 5..6)
    fill(root, white);
    fill(left, red);
    fill(overlapping, green);
    fill(sticksOut, blue);
    // This colour has no letter below, so the hidden window would show up as '?' if it were
    // composed.
    fill(hidden, 0xFF123456);
    fill(nested, red);

    const std::unique_ptr<Surface> picture = composeWindowTree(root);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width(), 10);
    ASSERT_EQ(picture->height(), 8);
    const char* expected[] = {
        "wwwwwwwwww",
        "wrrrrwwwww",
        "wrrrrwwwww",
        "wrrggggwww",
        "wrrggggwww",
        "wwwggrrwww",
        "wwwggrrwbb",
        "wwwwwwwwbb",
    };
    for (std::int32_t y = 0; y < 8; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < 10; ++x) {
            const Pixel p = picture->at(x, y);
            row += p == white ? 'w' : p == red ? 'r' : p == green ? 'g' : p == blue ? 'b' : '?';
        }
        EXPECT_EQ(row, expected[y]) << "row " << y;
    }
}

// Hiding leaves a child out of its parent's picture, but the root is composed whatever its own
// visibility. A destroyed root gives null, just like a null handle.
TEST_F(Compose, AHiddenRootIsStillComposedAndAStaleOneGivesNothing) {
    HWND root = topLevel({0, 0, 2, 2});
    fill(root, blue);
    showWindow(root, SW_HIDE);
    auto picture = composeWindowTree(root);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->at(1, 1), blue);
    destroyWindow(root);
    EXPECT_EQ(composeWindowTree(root), nullptr);
    EXPECT_EQ(composeWindowTree(nullptr), nullptr);
}

}  // namespace
}  // namespace plat

namespace plat {
namespace {

class ComposeState : public test::WindowTest {};

TEST_F(ComposeState, TheStampChangesWithDrawingPlaceAndVisibilityOnly) {
    HWND root = topLevel({0, 0, 40, 30});
    HWND pane = child(root, {2, 2, 12, 12});
    const TreeState start = windowTreeState(root);
    EXPECT_NE(start.stamp, 0u);
    EXPECT_EQ(windowTreeState(root).stamp, start.stamp) << "nothing happened";

    // The lambdas capture nothing, so they convert to plain function pointers and get the windows
    // as arguments. Hiding the pane comes late and is not undone, because the check after the loop
    // needs it hidden.
    const struct {
        const char* what;
        void (*change)(HWND root, HWND pane);
    } changes[] = {
        {"drawing into a child", [](HWND, HWND p) { windowSurface(p)->markDirty(); }},
        {"moving a child", [](HWND, HWND p) { moveWindow(p, 3, 2, 10, 10, false); }},
        {"hiding a child", [](HWND, HWND p) { showWindow(p, SW_HIDE); }},
        {"resizing the root", [](HWND r, HWND) { moveWindow(r, 0, 0, 41, 30, false); }},
    };
    // Comparing with the stamp of the step before, and not with the first one, makes each change
    // prove itself alone.
    std::uint64_t previous = start.stamp;
    for (const auto& change : changes) {
        change.change(root, pane);
        const TreeState now = windowTreeState(root);
        EXPECT_NE(now.stamp, previous) << change.what;
        previous = now.stamp;
    }
    // Drawing into a hidden child does not change what would be composed.
    windowSurface(pane)->markDirty();
    EXPECT_EQ(windowTreeState(root).stamp, previous);
    EXPECT_GT(windowTreeState(root).changedAtMs, 0.0);
    // Zero is the stamp of no window; the live root's stamp was checked above to differ from it.
    EXPECT_EQ(windowTreeState(nullptr).stamp, 0u);
}

}  // namespace
}  // namespace plat
