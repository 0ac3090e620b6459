// The engine paints the regions on its render thread while the page loads documents, the user
// draws and drags, and the page reads and clears: Draw must see whole regions and never race.
#include "platform/dc.h"
#include "platform/surface.h"
#include "platform/window_surface.h"
#include "region_test_support.h"

#include <atomic>
#include <memory>
#include <thread>

using regiontest::Box;
using regiontest::kDeclaration;

namespace {

// Lets a second thread call Draw in a loop while the test thread edits the same editor for 60
// rounds. Each round loads a region document, draws and drags with the mouse and reads the
// document back, then loads a motion grid, selects cells and clears them. No pixel is checked: the
// overlap of painting and editing is what is exercised, and the two atomics carry only the stop
// signal and the frame count.
TEST(RegionDrawThread, PaintingWhileThePageAndTheMouseEdit) {
    CRegionEditor editor;
    auto surface = std::make_shared<plat::Surface>(352, 288);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread render([&] {
        plat::HDC dc = plat::createSurfaceDC(surface);
        while (!stop.load()) {
            editor.Draw(dc, 352, 288);
            frames.fetch_add(1);
        }
        plat::deleteDC(dc);
    });
    const char* modes[] = {"transparent", "shelter", "quadrilateral"};
    // 18 rows of 6 hex digits; each 'a' is binary 1010, so every other cell starts selected.
    std::string map(108, 'a');
    for (int round = 0; round < 60; ++round) {
        const std::string text = kDeclaration + "<DetectionRegionInfo><DisplayMode>" + modes[round % 3] +
                                 "</DisplayMode><DetectionRegionList><DetectionRegion>" + Box(10, 10, 200, 200) +
                                 "</DetectionRegion></DetectionRegionList></DetectionRegionInfo>";
        ASSERT_EQ(editor.SetRegionInfo(text.c_str()), 0);
        editor.SetDrawStatus(1);
        // Draw a new region, then drag the first one.
        editor.OnMouseDown({300, 20}, 352, 288);
        for (int i = 0; i < 10; ++i) editor.OnMouseMove({300 + i, 20 + i}, 352, 288);
        editor.OnMouseUp({310, 30}, 352, 288);
        // In this half-size frame (50, 200) is region point (100, 176), inside the box from 10 to
        // 200, while the earlier press at (600, 536) was outside it.
        editor.OnMouseDown({50, 200}, 352, 288);
        for (int i = 0; i < 10; ++i) editor.OnMouseMove({50 + i, 200 - i}, 352, 288);
        editor.OnMouseUp({60, 190}, 352, 288);
        EXPECT_NE(editor.GetRegionInfo(), nullptr);
        ASSERT_EQ(editor.SetRegionInfo((kDeclaration + "<MoveDetection><gridMap>" + map + "</gridMap></MoveDetection>").c_str()), 0);
        editor.OnMouseDown({10, 10}, 352, 288);
        for (int i = 0; i < 10; ++i) editor.OnMouseMove({10 + 5 * i, 10 + 5 * i}, 352, 288);
        editor.OnMouseUp({60, 60}, 352, 288);
        editor.SelectAllCells();
        editor.ClearRegion();
    }
    while (frames.load() < 10) std::this_thread::yield();
    // The flag must be set before the join, since the render loop ends only when it reads true.
    stop = true;
    render.join();
    EXPECT_GE(frames.load(), 10);
}

}  // namespace
