// A pane in each rule-drawing play mode over a live stream of the simulated engine: its render
// thread draws the rule editor's steps into every frame while the user-interface thread changes
// the rules with documents and the mouse.

#include "snap_pane_support.h"

#include <string>

using ivstest::SnapPaneTest;

namespace {

class SnapPaneDrawThreadTest : public SnapPaneTest {};

TEST_F(SnapPaneDrawThreadTest, FramesAreDrawnWhileTheRulesChange) {
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0);
    for (std::int32_t mode : {6, 8, 9}) {
        SCOPED_TRACE(mode);
        setMode(mode, 0);
        for (int round = 0; round < 10; ++round) {
            const std::string lines = "<?xml version=\"1.0\"?><SnapLineList><SnapLine><id>" + std::to_string(round) +
                                      "</id><color><g>255</g></color><StartPos><x>0.2</x><y>0.5</y></StartPos>"
                                      "<EndPos><x>0.8</x><y>0.5</y></EndPos></SnapLine></SnapLineList>";
            ASSERT_EQ(pane.SetSnapLineInfo(lines.c_str()), 0);
            pane.SetSnapDrawMode(0);
            down({200, 150});
            move({200 + round, 160});
            up({200 + round, 160});
            pane.SetSnapDrawMode(2);
            down({40 + 20 * round, 250 - 10 * round});
            up({40 + 20 * round, 250 - 10 * round});
            advance(100);  // frames drawn on the render thread
        }
        EXPECT_EQ(pane.ClearSnapInfo(4), 0);
    }
    // Clearing by type 4 left no lines.
    EXPECT_EQ(pane.GetSnapLineInfo(), "<?xml version=\"1.0\" encoding=\"utf-8\"?><SnapLineList/>");
}

}  // namespace
