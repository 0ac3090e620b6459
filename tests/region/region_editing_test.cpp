// Drawing, picking, moving and resizing regions with the mouse: input sequences injected at screen
// points and delivered through the message loop to a pane in a region play mode, with the model
// checked after every step. The panes are 704 x 576, so a video point (x, y) is the region point
// (x, 576 - y) of a PAL document.
#include "platform/message_loop.h"
#include "region_test_support.h"

#include <vector>

using regiontest::Box;
using regiontest::BoxRecord;
using regiontest::Coordinates;
using regiontest::kDeclaration;

namespace {

struct Step {
    char op;  // 'd' press, 'm' move, 'u' release
    plat::Point at;
    std::vector<RegionRecord> regions;
    std::uint32_t current;
};

std::string DetectionInfo(const std::string& displayMode, const std::vector<RegionRecord>& regions,
                          const std::string& extra = "") {
    std::string list;
    for (const RegionRecord& r : regions) list += "<DetectionRegion>" + Coordinates(r) + "</DetectionRegion>";
    return kDeclaration + "<DetectionRegionInfo><DisplayMode>" + displayMode + "</DisplayMode>" + extra +
           "<DetectionRegionList>" + list + "</DetectionRegionList></DetectionRegionInfo>";
}

std::string Masks(const char* root, const char* listName, const char* regionName, const std::vector<RegionRecord>& regions) {
    std::string list;
    for (const RegionRecord& r : regions) list += std::string("<") + regionName + ">" + Coordinates(r) + "</" + regionName + ">";
    return kDeclaration + "<" + root + "><" + listName + ">" + list + "</" + listName + "></" + root + ">";
}

class RegionEditingTest : public regiontest::RegionPaneTest {
protected:
    void Run(const std::vector<Step>& steps) {
        int index = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE("step " + std::to_string(index++) + " " + step.op);
            switch (step.op) {
                case 'd': Down(step.at); break;
                case 'm': Move(step.at); break;
                default: Up(step.at); break;
            }
            EXPECT_EQ(Model().m_Regions, step.regions);
            EXPECT_EQ(Model().m_uCurRegion, step.current);
        }
    }
};

TEST_F(RegionEditingTest, AFifthPrivacyMaskIsShownWhileDrawnAndDroppedAtTheRelease) {
    Prepare(3, 704, 576, true);
    const std::vector<RegionRecord> four = {BoxRecord(10, 10, 50, 50), BoxRecord(60, 10, 100, 50),
                                            BoxRecord(110, 10, 150, 50), BoxRecord(160, 10, 200, 50)};
    Load(Masks("PrivacyMask", "PrivacyMaskRegionList", "PrivacyMaskRegion", four));
    Run({{'d', {400, 100}, four, 0}, {'m', {450, 150}, four, 5}, {'m', {500, 200}, four, 5}});
    EXPECT_TRUE(Editor().IsShowingNew());
    Run({{'u', {500, 200}, four, 4}});
    EXPECT_FALSE(Editor().IsShowingNew());
}

TEST_F(RegionEditingTest, ANewTamperRegionReplacesTheOldOne) {
    Prepare(2, 704, 576, true);
    Load(Masks("TamperDetectionChannel", "TamperDetectionRegionList", "TamperDetectionRegion", {BoxRecord(10, 10, 100, 100)}));
    Run({{'d', {400, 100}, {BoxRecord(10, 10, 100, 100)}, 0},
         {'m', {450, 150}, {}, 1},  // emptied before the new region is drawn
         {'m', {500, 200}, {}, 1},
         {'u', {500, 200}, {BoxRecord(400, 376, 500, 476)}, 1}});
}

TEST_F(RegionEditingTest, AClickWithoutMovementAddsNothing) {
    Prepare(1, 704, 576, true);
    Load(DetectionInfo("transparent", {}));
    Run({{'d', {300, 300}, {}, 0}, {'u', {300, 300}, {}, 0}});
}

TEST_F(RegionEditingTest, APressInsideARegionPicksItAndTheDragMovesIt) {
    Prepare(1, 704, 576, true);
    Load(DetectionInfo("shelter", {BoxRecord(100, 100, 300, 300), BoxRecord(200, 200, 400, 400)}));
    const RegionRecord second = BoxRecord(200, 200, 400, 400);
    // The overlap belongs to the earlier region; drawing is on, yet the drag moves it.
    Run({{'d', {250, 326}, {BoxRecord(100, 100, 300, 300), second}, 1},
         {'m', {260, 316}, {BoxRecord(110, 110, 310, 310), second}, 1},
         {'u', {260, 316}, {BoxRecord(110, 110, 310, 310), second}, 1}});
    EXPECT_FALSE(Editor().IsPicked());
}

TEST_F(RegionEditingTest, WithDrawingOffRegionsStillMoveAndStayInsideThePicture) {
    Prepare(1, 704, 576, false);
    Load(DetectionInfo("shelter", {BoxRecord(100, 100, 300, 300)}));
    Run({{'d', {200, 376}, {BoxRecord(100, 100, 300, 300)}, 1},
         {'m', {150, 386}, {BoxRecord(50, 90, 250, 290)}, 1},
         // Past the left edge: x stays where it last was, y follows the mouse.
         {'m', {50, 396}, {BoxRecord(50, 80, 250, 280)}, 1},
         {'u', {50, 396}, {BoxRecord(50, 80, 250, 280)}, 1},
         // No new region while drawing is off.
         {'d', {600, 100}, {BoxRecord(50, 80, 250, 280)}, 0},
         {'m', {650, 150}, {BoxRecord(50, 80, 250, 280)}, 0},
         {'m', {700, 200}, {BoxRecord(50, 80, 250, 280)}, 0},
         {'u', {700, 200}, {BoxRecord(50, 80, 250, 280)}, 0}});
}

TEST_F(RegionEditingTest, HandlesResizeBoxesButNeverInvertThem) {
    Prepare(1, 704, 576, true);
    Load(DetectionInfo("shelter", {BoxRecord(3, 100, 300, 300)}));
    // The upper left corner 3 units from the edge is found with the pointer at x = 0.
    Move({0, 276});
    EXPECT_EQ(Editor().GetHandle(), REGION_HANDLE_UPPER_LEFT);
    Run({{'d', {0, 276}, {BoxRecord(3, 100, 300, 300)}, 1},
         {'m', {20, 256}, {BoxRecord(23, 100, 300, 320)}, 1},
         {'u', {20, 256}, {BoxRecord(23, 100, 300, 320)}, 1}});
    // The upper side dragged below the lower side stores nothing.
    Move({161, 256});
    EXPECT_EQ(Editor().GetHandle(), REGION_HANDLE_TOP);
    Run({{'d', {161, 256}, {BoxRecord(23, 100, 300, 320)}, 1},
         {'m', {161, 500}, {BoxRecord(23, 100, 300, 320)}, 1},
         {'m', {161, 300}, {BoxRecord(23, 100, 300, 276)}, 1},
         {'u', {161, 300}, {BoxRecord(23, 100, 300, 276)}, 1}});
    // Outside every part the handle is 0 and a press there picks nothing.
    Move({600, 50});
    EXPECT_EQ(Editor().GetHandle(), REGION_HANDLE_NONE);
}

TEST_F(RegionEditingTest, QuadrilateralCornersMoveOnlyWhileTheShapeStaysConvex) {
    Prepare(1, 704, 576, true);
    Load(DetectionInfo("quadrilateral", {BoxRecord(100, 100, 300, 300)}));
    Move({300, 276});
    EXPECT_EQ(Editor().GetHandle(), REGION_HANDLE_UPPER_RIGHT);
    const RegionRecord moved{100, 100, 300, 100, 350, 350, 100, 300};
    Run({{'d', {300, 276}, {BoxRecord(100, 100, 300, 300)}, 1},
         {'m', {50, 526}, {BoxRecord(100, 100, 300, 300)}, 1},  // across the diagonal: held
         {'m', {350, 226}, {moved}, 1},
         {'u', {350, 226}, {moved}, 1}});
    // A side handle moves nothing in this mode.
    Move({100, 376});
    EXPECT_EQ(Editor().GetHandle(), REGION_HANDLE_LEFT);
    Run({{'d', {100, 376}, {moved}, 1}, {'m', {150, 376}, {moved}, 1}, {'u', {150, 376}, {moved}, 1}});
    // The inside moves the whole shape, but no corner may leave the picture.
    Move({200, 376});
    EXPECT_EQ(Editor().GetHandle(), REGION_HANDLE_INSIDE);
    const RegionRecord shifted{50, 100, 250, 100, 300, 350, 50, 300};
    Run({{'d', {200, 376}, {moved}, 1},
         {'m', {150, 376}, {shifted}, 1},
         {'m', {150, 150}, {RegionRecord{50, 326, 250, 326, 300, 576, 50, 526}}, 1},
         {'m', {150, 140}, {RegionRecord{50, 326, 250, 326, 300, 576, 50, 526}}, 1},  // p2 would pass the top
         {'u', {150, 140}, {RegionRecord{50, 326, 250, 326, 300, 576, 50, 526}}, 1}});
}

TEST_F(RegionEditingTest, APointerThatLeavesThePictureKeepsTheLastValidPosition) {
    Prepare(1, 704, 576, true);
    Load(DetectionInfo("transparent", {}));
    Run({{'d', {600, 100}, {}, 0},
         {'m', {610, 110}, {}, 1},
         {'m', {650, 150}, {}, 1},
         {'m', {800, 200}, {}, 1},  // to the right of the picture, on the host window
         {'u', {800, 200}, {BoxRecord(600, 376, 650, 476)}, 1}});
    // A press on the host outside the pane reaches nobody.
    Run({{'d', {750, 650}, {BoxRecord(600, 376, 650, 476)}, 1}, {'u', {750, 650}, {BoxRecord(600, 376, 650, 476)}, 1}});
}

TEST_F(RegionEditingTest, AMaximumStopsDrawingAndGetRegionInfoFinishesADrawing) {
    Prepare(1, 704, 576, true);
    Load(DetectionInfo("transparent", {BoxRecord(1, 1, 5, 5)}, "<MaxRegionNum>2</MaxRegionNum>"));
    Run({{'d', {100, 100}, {BoxRecord(1, 1, 5, 5)}, 0}, {'m', {110, 110}, {BoxRecord(1, 1, 5, 5)}, 2},
         {'m', {200, 200}, {BoxRecord(1, 1, 5, 5)}, 2}});
    // The page reads the document while the button is still down: the region is finished first.
    const std::string reply = pane_.GetRegionInfo();
    EXPECT_NE(reply.find(Box(100, 376, 200, 476)), std::string::npos) << reply;
    EXPECT_FALSE(Editor().IsDrawing());
    Run({{'m', {300, 300}, {BoxRecord(1, 1, 5, 5), BoxRecord(100, 376, 200, 476)}, 2},
         {'u', {300, 300}, {BoxRecord(1, 1, 5, 5), BoxRecord(100, 376, 200, 476)}, 2},
         {'d', {400, 100}, {BoxRecord(1, 1, 5, 5), BoxRecord(100, 376, 200, 476)}, 0},
         {'m', {410, 110}, {BoxRecord(1, 1, 5, 5), BoxRecord(100, 376, 200, 476)}, 3},
         {'m', {500, 200}, {BoxRecord(1, 1, 5, 5), BoxRecord(100, 376, 200, 476)}, 3},
         {'u', {500, 200}, {BoxRecord(1, 1, 5, 5), BoxRecord(100, 376, 200, 476)}, 2}});
}

TEST_F(RegionEditingTest, MotionGridCellsAreSelectedByDraggingAndByTheDoubleClick) {
    Prepare(1, 704, 576, true);
    Load(kDeclaration + "<MoveDetection><Grid><rowGranularity>18</rowGranularity><columnGranularity>22"
                        "</columnGranularity></Grid></MoveDetection>");
    auto selected = [&] {
        int count = 0;
        for (int r = 0; r < 18; ++r)
            for (int c = 0; c < 22; ++c) count += Model().Cell(r, c);
        return count;
    };
    // Cells are 32 x 32 pixels; the band snaps to the nearer grid lines: columns 0..2 of row 0.
    for (int pass = 0; pass < 2; ++pass) {
        Down({10, 10});
        Move({20, 20});
        Move({100, 40});
        Up({100, 40});
        EXPECT_EQ(selected(), 3);
        EXPECT_EQ(Model().Cell(0, 0) + Model().Cell(0, 1) + Model().Cell(0, 2), 3);
    }
    EXPECT_NE(std::string(pane_.GetRegionInfo()).find("<gridMap>e00000"), std::string::npos);
    EXPECT_EQ(pane_.ClearRegion(), 0);
    EXPECT_EQ(selected(), 0);
    DoubleClick({300, 300});
    EXPECT_EQ(selected(), 18 * 22);
    // With drawing off the double click does not reach the editor.
    pane_.ClearRegion();
    pane_.SetDrawStatus(0);
    DoubleClick({300, 300});
    EXPECT_EQ(selected(), 0);
}

TEST_F(RegionEditingTest, TinyAndResizedPanesNeverGiveARegionOutsideThePicture) {
    auto allInside = [&] {
        for (const RegionRecord& r : Model().m_Regions) {
            for (int v : {r.x0, r.x1, r.x2, r.x3})
                if (v < 0 || v > 704) return false;
            for (int v : {r.y0, r.y1, r.y2, r.y3})
                if (v < 0 || v > 576) return false;
        }
        return true;
    };
    Prepare(1, 704, 576, true);
    Load(DetectionInfo("shelter", {}));
    Down({600, 500});
    Move({610, 510});
    Resize(352, 288);  // halved while the button is down
    Move({300, 250});
    Up({300, 250});
    EXPECT_EQ(Model().m_Regions, (std::vector<RegionRecord>{BoxRecord(600, 0, 704, 76)}));
    EXPECT_TRUE(allInside());

    Resize(1, 1);
    for (plat::Point p : {plat::Point{0, 0}, plat::Point{0, 1}, plat::Point{5, 5}, plat::Point{-3, 0}}) {
        Down({0, 0});
        Move(p);
        Move({0, 0});
        Up(p);
    }
    EXPECT_TRUE(allInside());
}

}  // namespace
