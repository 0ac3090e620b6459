// The overlay editor's logic: coordinate conversions, the text overlay hit test and drag (the
// item never leaves the picture), and the fisheye box operations.

#include "overlay/overlay_editor.h"
#include "pane_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One text item of id 1 with the text at (x, y) of a 704 x 576 picture.
void SetText(COverlayEditor& editor, const std::string& text, int x, int y) {
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><OSD><TextOverlayList><TextOverlay><id>1</id><enabled>true"
        "</enabled><displayText>" +
        text + "</displayText><positionX>" + std::to_string(x) + "</positionX><positionY>" + std::to_string(y) +
        "</positionY></TextOverlay></TextOverlayList></OSD>";
    ASSERT_EQ(editor.SetTextOverlayXml(document.c_str()), 0);
}

plat::Point Position(COverlayEditor& editor) {
    const OverlayItem item = editor.CopyTextOverlays().items.at(0);
    return {item.x, item.y};
}

TEST(OverlayConversions, VideoAndPaneAndUnit) {
    COverlayEditor editor;
    // Three characters at (32, 64) on 704 x 576 in a 352 x 288 pane.
    EXPECT_EQ(editor.VideoRectToPane(32, 64, 3 * 16, 32, 352, 288), (plat::Rect{16, 32, 40, 48}));
    EXPECT_EQ(editor.PaneToVideo({101, 51}, 352, 288), (plat::Point{202, 102}));
    EXPECT_EQ(editor.VideoToPane({203, 103}, 352, 288), (plat::Point{101, 51}));
    EXPECT_EQ(editor.PaneToVideo({5, 5}, 0, -4), (plat::Point{3520, 2880}));  // sizes below 1 count as 1
    EXPECT_EQ(COverlayEditorBase::UnitToPane({0.5f, 0.25f}, 320, 240), (plat::Point{160, 60}));
    EXPECT_EQ(COverlayEditorBase::PaneToUnit({80, 60}, 320, 240), (UnitPoint{0.25f, 0.25f}));
    // A box in pane pixels, and on a surface twice the pane's size.
    EXPECT_EQ(COverlayEditorBase::UnitBoxToRect({0.5f, 0.5f}, 32, 32, 1, 1, 320, 240), (plat::Rect{144, 104, 176, 136}));
    EXPECT_EQ(COverlayEditorBase::UnitBoxToRect({0.5f, 0.5f}, 32, 32, 640, 480, 320, 240),
              (plat::Rect{288, 208, 352, 272}));
}

TEST(OverlayHitTest, FirstItemUnderThePointStartsADrag) {
    COverlayEditor editor;
    SetText(editor, "abc", 32, 64);  // video (32..80) x (64..96), pane (16..40) x (32..48) at half size
    struct Case {
        plat::Point point;
        bool hit;
    };
    const Case cases[] = {
        {{16, 33}, true},   // left edge inclusive
        {{39, 47}, true},
        {{40, 40}, false},  // right edge exclusive
        {{20, 32}, false},  // top edge exclusive: video y 64
        {{15, 40}, false},
    };
    for (const Case& c : cases) {
        editor.OnMouseDown(c.point, 352, 288);
        EXPECT_EQ(editor.IsDraggingItem(), c.hit) << c.point;
        EXPECT_EQ(editor.EndItemDrag(), c.hit) << c.point;
        EXPECT_FALSE(editor.IsDraggingItem());
    }
}

TEST(OverlayDrag, MovesBySnappedTravelInsideThePicture) {
    struct Case {
        const char* name;
        plat::Point to;  // the mouse goes down at (20, 40) of a 352 x 288 pane over the item at (32, 64)
        plat::Point position;
    };
    const Case cases[] = {
        {"a small move snaps", {27, 45}, {32, 64}},      // video (46, 74) snaps to (32, 64)
        {"right and down", {100, 140}, {192, 256}},      // video (192, 264) snaps to (192, 256)
        {"far left moves only vertically", {-100, 100}, {32, 176}},
        {"past the top moves only horizontally", {60, -60}, {112, 64}},
        {"below the bottom moves only horizontally", {60, 400}, {112, 64}},
        {"bottom edge: the item still fits", {60, 40 + 272 - 32}, {112, 544}},  // y 544 + 32 = 576
        {"past the right edge keeps x", {400, 40}, {32, 64}},
    };
    for (const Case& c : cases) {
        COverlayEditor editor;
        SetText(editor, "abc", 32, 64);
        editor.OnMouseDown({20, 40}, 352, 288);
        ASSERT_TRUE(editor.IsDraggingItem()) << c.name;
        editor.OnMouseMove(c.to, 352, 288);
        EXPECT_EQ(Position(editor), c.position) << c.name;
        editor.OnMouseUp(c.to, 352, 288);
        // Moves after the button is up change nothing.
        editor.OnMouseMove({0, 0}, 352, 288);
        EXPECT_EQ(Position(editor), c.position) << c.name;
    }
}

TEST(OverlayDrag, AMissedClickMovesNothing) {
    COverlayEditor editor;
    SetText(editor, "abc", 32, 64);
    editor.OnMouseDown({300, 200}, 352, 288);
    editor.OnMouseMove({100, 100}, 352, 288);
    EXPECT_EQ(Position(editor), (plat::Point{32, 64}));
}

TEST(FishBoxes, StoreShowAndClamp) {
    COverlayEditor editor;
    editor.SetFishBox(1, 0.0f, 0.5f, 0.3f, true, 320, 240, true);
    EXPECT_FLOAT_EQ(editor.GetFishBoxPos(1).x, 0.05f);  // 16 / 320
    editor.SetFishBox(-4, 0.2f, 0.2f, 0.5f, true, 320, 240, false);
    EXPECT_EQ(editor.CopyFishBoxes().boxes.back().id, 0);
    EXPECT_FLOAT_EQ(editor.GetFishBoxZoom(10), 0.5f);
    EXPECT_FLOAT_EQ(editor.GetFishBoxZoom(1), 0.3f);
    EXPECT_EQ(editor.GetFishBoxPos(2), (UnitPoint{}));

    editor.SetFishBox(2, 0.99f, 0.99f, 0.4f, true, 320, 240, false);
    editor.ShowOnlyFishBox(2, 320, 240);
    EXPECT_EQ(editor.GetCurrentBoxId(), 2);
    const FishBoxList list = editor.CopyFishBoxes();
    EXPECT_FALSE(list.Find(1)->show);
    EXPECT_TRUE(list.Find(2)->show);
    EXPECT_FLOAT_EQ(list.Find(2)->x, 1.0f - 16.0f / 320);  // held inside the pane
    EXPECT_FLOAT_EQ(list.Find(2)->y, 1.0f - 16.0f / 240);

    editor.MoveFishBoxZoom(1, {0.5f, 0.5f}, 0.9f, 320, 240);
    EXPECT_EQ(editor.GetFishBoxPos(1), (UnitPoint{0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(editor.GetFishBoxZoom(1), 0.9f);
    EXPECT_FALSE(editor.CopyFishBoxes().Find(1)->show);  // show kept
    editor.ShowFishBox(1, 320, 240);
    EXPECT_TRUE(editor.CopyFishBoxes().Find(1)->show);
}

TEST(FishBoxes, HitTestTakesTheLaterBoxAndSkipsHiddenOnes) {
    COverlayEditor editor;
    editor.SetFishBox(1, 0.5f, 0.5f, 0.5f, true, 320, 240, false);   // pane (144..176) x (104..136)
    editor.SetFishBox(2, 0.55f, 0.5f, 0.5f, true, 320, 240, false);  // pane (160..192)
    EXPECT_TRUE(editor.BoxMouseDown({165, 120}, 320, 240));
    EXPECT_EQ(editor.GetCurrentBoxId(), 2);
    EXPECT_FALSE(editor.BoxMouseDown({144, 120}, 320, 240));  // the edge is outside (strict)

    // Dragging moves the current box by the mouse's travel.
    EXPECT_TRUE(editor.BoxMouseDown({150, 120}, 320, 240));
    ASSERT_EQ(editor.GetCurrentBoxId(), 1);
    const UnitPoint dragged = editor.DraggedBoxPoint({182, 144}, 320, 240);
    EXPECT_FLOAT_EQ(dragged.x, 0.6f);
    EXPECT_FLOAT_EQ(dragged.y, 0.6f);
    editor.DragCurrentBox(dragged, 320, 240);
    EXPECT_EQ(editor.GetFishBoxPos(1), dragged);

    editor.ShowOnlyFishBox(1, 320, 240);
    EXPECT_FALSE(editor.BoxMouseDown({190, 120}, 320, 240));  // box 2 is hidden
    EXPECT_FALSE(editor.IsDraggingBox());
    EXPECT_EQ(editor.DraggedBoxPoint({10, 10}, 320, 240), (UnitPoint{}));
    EXPECT_FALSE(editor.BoxMouseDown({165, 120}, 0, 0));
}

}  // namespace
