// The rule editor is drawn on a render thread while the user-interface thread edits its rules:
// the drawing steps see whole lists, and what the edits leave is what was asked for.

#include "ivs/snap_editor.h"
#include "platform/dc.h"
#include "platform/gdi_objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// The test takes no lock, so keeping the lists whole between the two threads is left to the
// editor. The final counts are read after the join, when nothing draws any more.
TEST(SnapEditorThreads, DrawingWhileTheRulesChange) {
    CSnapEditor editor;
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::thread render([&] {
        plat::HDC dc = plat::createCompatibleDC(nullptr);
        plat::HBITMAP bitmap = plat::createCompatibleBitmap(nullptr, 320, 240);
        plat::selectObject(dc, bitmap);
        // Goes on until at least five frames are drawn, even when the edits are finished before
        // the first one.
        while (!done.load() || frames.load() < 5) {
            editor.DrawPolygons(dc, 320, 240);
            editor.DrawColouredLines(dc, 320, 240);
            editor.DrawDirectionLines(dc, 320, 240);
            ++frames;
        }
        plat::deleteDC(dc);
        plat::deleteObject(bitmap);
    });
    for (int round = 0; round < 50; ++round) {
        const std::string lines = "<?xml version=\"1.0\"?><SnapLineList><SnapLine><id>" + std::to_string(round % 4) +
                                  "</id><Tips>t</Tips><StartPos><x>0.2</x><y>0.2</y></StartPos><EndPos><x>0.8</x>"
                                  "<y>0.6</y></EndPos></SnapLine></SnapLineList>";
        ASSERT_EQ(editor.SetSnapLineInfo(lines.c_str()), 0);
        // (160, 96) is (0.5, 0.4), the middle of the line just set, so the drag shifts a line by
        // one pixel each way.
        if (editor.HitTestLine({160, 96}, 320, 240)) {
            editor.DragLine({161, 97}, 320, 240);
            editor.EndLineDrag({}, 0, 0);
        }
        editor.StartRect({10, 10}, 320, 240);
        editor.TrackRect({100 + round, 80}, 320, 240);
        editor.EndRect({}, 0, 0);
        editor.AddPosToPolygon({50 + round * 3, 200 - round}, 320, 240);
        editor.HoverPolygon({round, round}, 320, 240);
        if (round % 10 == 9) {
            editor.ClearPolygons(1);
        }
    }
    done = true;
    render.join();
    // The documents use the ids 0 to 3 in turn, and 50 of them leave four lines: a line with a
    // known id replaces the old one and the others stay.
    EXPECT_EQ(editor.Lines().size(), 4u);
    EXPECT_EQ(editor.GetPolygonByType(0).pointCount, 4);
    EXPECT_GE(frames.load(), 5);
}

}  // namespace
