// Editing the IVS rules with the mouse through the message loop: pane 0 in play mode 6 hands the
// mouse to the rule editor it owns by IVS sub-mode, and the written documents show the result.
// The pane fills a 400 x 300 owner at the screen's origin.

#include "pane/subwnd_event.h"
#include "platform/window_tree.h"
#include "snap_pane_support.h"

#include <string>

using ivstest::Events;
using ivstest::SnapPaneTest;

namespace {

// In the 400 x 300 pane this line runs from pixel 100 to pixel 300 at height 150, and (200, 150)
// is its middle.
const char* kLineDocument =
    "<?xml version=\"1.0\"?><SnapLineList><SnapLine><id>7</id><LineType>1</LineType>"
    "<StartPos><x>0.25</x><y>0.5</y></StartPos><EndPos><x>0.75</x><y>0.5</y></EndPos></SnapLine></SnapLineList>";

// Both ends share one y. An empty tips element is expected although the document that was set has
// none, and positions come back with six decimals.
std::string lineWritten(const char* x1, const char* x2, const char* y) {
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><SnapLineList><SnapLine><id>7</id><LineType>1"
                       "</LineType><tips></tips><StartPos><x>") +
           x1 + "</x><y>" + y + "</y></StartPos><EndPos><x>" + x2 + "</x><y>" + y +
           "</y></EndPos></SnapLine></SnapLineList>";
}

class SnapPaneInputTest : public SnapPaneTest {
protected:
    void click(plat::Point p) {
        down(p);
        up(p);
        // Far enough apart in time that clicks are not double clicks.
        clock->advance(600);
    }
};

TEST_F(SnapPaneInputTest, APolygonIsClickedAndClosed) {
    // Sub-mode 2 clicks polygons, 1 drags out a rectangle and 0 edits lines. In this pane 80 / 400
    // and 60 / 300 both give 0.2.
    setMode(6, 2);
    click({80, 60});
    click({240, 60});
    move({160, 200});  // the rubber line follows; not near the first point
    EXPECT_NE(plat::getCursor(), plat::Cursor::Hand);
    click({240, 180});
    // A pixel off the first point is 0.0025 in x and about 0.0033 in y, near enough to close, and
    // the cursor tells so before the click.
    move({81, 61});
    EXPECT_EQ(plat::getCursor(), plat::Cursor::Hand);
    click({81, 61});
    // The closing point is not written: the three corners and the isClosed flag stand for it.
    EXPECT_EQ(pane.GetSnapPolygonInfo(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><SnapPolygonList><SnapPolygon><id>0</id><polygonType>1"
              "</polygonType><color><r>0</r><g>0</g><b>0</b></color><tips></tips><isClosed>true</isClosed>"
              "<pointList><point><x>0.200000</x><y>0.200000</y></point><point><x>0.600000</x><y>0.200000</y>"
              "</point><point><x>0.600000</x><y>0.600000</y></point></pointList></SnapPolygon></SnapPolygonList>");
    EXPECT_EQ(takeEvents(), Events{});
}

TEST_F(SnapPaneInputTest, ADoubleClickMidPolygonAddsOnePoint) {
    setMode(9, 2);
    click({80, 60});
    click({240, 60});
    // No time passes between the two presses, unlike in click(), so the second one makes a double
    // click.
    down({200, 200});
    up({200, 200});
    down({200, 200});  // the second press of a double click
    up({200, 200});
    const std::string written = pane.GetSnapPolygonInfo();
    // The point has to be the last of the list, and the next check makes sure that no other point
    // follows it, as a doubled one would.
    EXPECT_NE(written.find("<point><x>0.500000</x><y>0.666667</y></point></pointList>"), std::string::npos) << written;
    EXPECT_EQ(written.find("<point><x>0.500000</x><y>0.666667</y></point><point>"), std::string::npos) << written;
}

TEST_F(SnapPaneInputTest, ALineIsPickedReportedAndDragged) {
    ASSERT_EQ(pane.SetSnapLineInfo(kLineDocument), 0);
    setMode(6, 0);
    down({200, 150});  // on the body
    EXPECT_EQ(plat::getCursor(), plat::Cursor::SizeAll);
    EXPECT_EQ(takeEvents(), (Events{{SUBWND_IVS_RULE_HIT, 0}}));
    std::int32_t id = 0;
    std::int32_t type = 0;
    ASSERT_TRUE(pane.GetSelectedRule(&id, &type));
    EXPECT_EQ(id, 7);
    EXPECT_EQ(type, 1);
    // 40 of 400 pixels are 0.1, which takes the ends from 0.25 and 0.75 to 0.35 and 0.85.
    move({240, 150});
    move({500, 150});  // outside the picture: not passed on
    EXPECT_EQ(pane.GetSnapLineInfo(), lineWritten("0.350000", "0.850000", "0.500000"));
    // From 0.6 to 0.75 is another 0.15, which would put the end at 1.0.
    move({300, 150});  // the end would leave the picture: the line stays
    EXPECT_EQ(pane.GetSnapLineInfo(), lineWritten("0.350000", "0.850000", "0.500000"));
    // The release ends the drag without moving the line to its own position.
    up({120, 150});
    move({120, 150});  // after the release nothing moves
    EXPECT_EQ(pane.GetSnapLineInfo(), lineWritten("0.350000", "0.850000", "0.500000"));

    // A miss picks nothing and reports nothing.
    clock->advance(600);
    // The miss also clears the pick made above, as GetSelectedRule shows.
    down({20, 20});
    up({20, 20});
    EXPECT_EQ(takeEvents(), Events{});
    EXPECT_FALSE(pane.GetSelectedRule(&id, &type));
}

TEST_F(SnapPaneInputTest, ADragGoesOnInTheResizedPane) {
    ASSERT_EQ(pane.SetSnapLineInfo(kLineDocument), 0);
    setMode(8, 0);
    down({200, 150});  // (0.5, 0.5)
    pane.MoveWindow(0, 0, 200, 150, true);
    move({125, 75});  // (0.625, 0.5) of the smaller picture: 0.125 further right
    up({125, 75});
    EXPECT_EQ(pane.GetSnapLineInfo(), lineWritten("0.375000", "0.875000", "0.500000"));
}

TEST_F(SnapPaneInputTest, ARectangleIsDraggedOut) {
    setMode(6, 1);
    // Pressed at (0.6, 0.7) and released at (0.2, 0.1); the document lists the corners from the
    // top left one all the same.
    down({240, 210});
    move({160, 120});
    move({80, 30});
    up({80, 30});
    EXPECT_EQ(pane.GetSnapPolygonInfo(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><SnapPolygonList><SnapPolygon><id>0</id><polygonType>0"
              "</polygonType><color><r>0</r><g>0</g><b>0</b></color><tips></tips><isClosed>true</isClosed>"
              "<pointList><point><x>0.200000</x><y>0.100000</y></point><point><x>0.600000</x><y>0.100000</y>"
              "</point><point><x>0.600000</x><y>0.700000</y></point><point><x>0.200000</x><y>0.700000</y>"
              "</point></pointList></SnapPolygon></SnapPolygonList>");
}

TEST_F(SnapPaneInputTest, ClearingByType) {
    struct Case {
        std::int32_t type;
        std::int32_t result;
        bool linesLeft;
        bool rectangleLeft;
        bool clickedLeft;
    };
    // 0 clears the rectangle, 1 the clicked polygon, 2 the lines, 3 both polygons and 4
    // everything; 5 is refused and changes nothing.
    const Case cases[] = {{0, 0, true, false, true},  {1, 0, true, true, false}, {2, 0, false, true, true},
                          {3, 0, true, false, false}, {4, 0, false, false, false}, {5, -1, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Set again for each case, as the case before may have cleared it. Polygons without points
        // are still kept and written.
        ASSERT_EQ(pane.SetSnapLineInfo(kLineDocument), 0);
        ASSERT_EQ(pane.SetSnapPolygonInfo("<?xml version=\"1.0\"?><SnapPolygonList>"
                                          "<SnapPolygon><polygonType>0</polygonType><pointList/></SnapPolygon>"
                                          "<SnapPolygon><polygonType>1</polygonType><pointList/></SnapPolygon>"
                                          "</SnapPolygonList>"),
                  0);
        pane.SetSnapDrawMode(2);
        EXPECT_EQ(pane.ClearSnapInfo(c.type), c.result);
        // A clearing that succeeds also resets the sub-mode to -1; a refused one leaves the 2 set
        // above.
        EXPECT_EQ(pane.GetSnapDrawMode(), c.result == 0 ? -1 : 2);
        EXPECT_EQ(pane.GetSnapLineInfo().find("<SnapLine>") != std::string::npos, c.linesLeft);
        const std::string polygons = pane.GetSnapPolygonInfo();
        EXPECT_EQ(polygons.find("<polygonType>0") != std::string::npos, c.rectangleLeft);
        EXPECT_EQ(polygons.find("<polygonType>1") != std::string::npos, c.clickedLeft);
    }
}

}  // namespace
