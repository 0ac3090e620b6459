// Editing the rules with the editor's own operations: picking and moving lines, dragging out
// rectangles and clicking polygons, with the hit rules and limits the editor applies. Points are
// video pixels of a 1000 x 1000 picture unless a case says otherwise, so 1 pixel is 0.001.

#include "ivs/snap_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::int32_t kSize = 1000;

std::string pos(const char* name, double x, double y) {
    return std::string("<") + name + "><x>" + std::to_string(x) + "</x><y>" + std::to_string(y) + "</y></" + name +
           ">";
}

// The line type follows from the id as id % 3, so ids 1, 2 and 3 have types 1, 2 and 0 and a test
// can tell from the type which line it got back.
std::string lineXml(int id, double x1, double y1, double x2, double y2) {
    return "<SnapLine><id>" + std::to_string(id) + "</id><LineType>" + std::to_string(id % 3) + "</LineType>" +
           pos("StartPos", x1, y1) + pos("EndPos", x2, y2) + "</SnapLine>";
}

void setLines(CSnapEditor& editor, const std::string& lines) {
    const std::string text = "<?xml version=\"1.0\"?><SnapLineList>" + lines + "</SnapLineList>";
    ASSERT_EQ(editor.SetSnapLineInfo(text.c_str()), 0);
}

// A type 1 polygon without points and with the given limits.
void setClickedLimits(CSnapEditor& editor, int minClosed, int maxPoints) {
    const std::string text = "<?xml version=\"1.0\"?><SnapPolygonList><SnapPolygon><polygonType>1</polygonType>"
                             "<MinClosed>" + std::to_string(minClosed) + "</MinClosed><PointNumMax>" +
                             std::to_string(maxPoints) + "</PointNumMax><pointList/></SnapPolygon></SnapPolygonList>";
    ASSERT_EQ(editor.SetSnapPolygonInfo(text.c_str()), 0);
}

TEST(SnapLineEditing, HitKindsAndTheirLimits) {
    struct Case {
        const char* name;
        plat::Point click;
        bool hit;
        std::int32_t kind;
    };
    // A line from (0.2, 0.5) to (0.6, 0.5).
    const Case cases[] = {
        {"0.01 right of the start picks the start", {210, 500}, true, SNAPHIT_START},
        {"0.01 left of the start picks the start", {190, 500}, true, SNAPHIT_START},
        {"0.015 left of the start misses", {185, 500}, false, SNAPHIT_NONE},
        {"near the end picks the end", {595, 505}, true, SNAPHIT_END},
        {"on the body", {400, 500}, true, SNAPHIT_BODY},
        {"off the body", {400, 520}, false, SNAPHIT_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSnapEditor editor;
        setLines(editor, lineXml(1, 0.2, 0.5, 0.6, 0.5));
        // The hit test also makes the selection, so its result, the selected line and the line's
        // edit mark have to agree, on a miss as well.
        EXPECT_EQ(editor.HitTestLine(c.click, kSize, kSize), c.hit);
        SnapLine picked;
        EXPECT_EQ(editor.GetSelectedLine(picked), c.hit);
        EXPECT_EQ(editor.Lines()[0].editMark, c.hit);
        if (c.hit) {
            // Moving by 0.1 shows which part was picked.
            EXPECT_EQ(editor.MoveSelectedLine(c.kind, 0.1f, 0.0f), 0);
            const SnapLine moved = editor.Lines()[0];
            // Moving the start gives 0.3 to 0.6, moving the end 0.2 to 0.7, and moving the body
            // shifts both ends, to 0.3 and 0.7.
            EXPECT_FLOAT_EQ(moved.start.x, c.kind == SNAPHIT_END ? 0.2f : 0.3f);
            EXPECT_FLOAT_EQ(moved.end.x, c.kind == SNAPHIT_START ? 0.6f : 0.7f);
        }
    }
}

TEST(SnapLineEditing, TheEarlierOfOverlappingLinesIsPickedAndNoSizeHitsNothing) {
    CSnapEditor editor;
    setLines(editor, lineXml(1, 0.2, 0.5, 0.6, 0.5) + lineXml(2, 0.3, 0.5, 0.7, 0.5) + lineXml(3, 0.4, 0.4, 0.4, 0.4));
    ASSERT_TRUE(editor.HitTestLine({450, 500}, kSize, kSize));
    std::int32_t id = -1;
    std::int32_t type = -1;
    ASSERT_TRUE(editor.GetSelectedLine(&id, &type));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(type, 1);
    // A line whose ends coincide is never hit, nor anything in a picture without size.
    EXPECT_FALSE(editor.HitTestLine({400, 400}, kSize, kSize));
    EXPECT_FALSE(editor.HitTestLine({450, 500}, 0, kSize));
    EXPECT_FALSE(editor.GetSelectedLine(&id, &type));
}

TEST(SnapLineEditing, ADragStopsAtTheEdgeAndResumes) {
    CSnapEditor editor;
    setLines(editor, lineXml(1, 0.2, 0.5, 0.6, 0.5));
    ASSERT_TRUE(editor.HitTestLine({400, 500}, kSize, kSize));
    editor.DragLine({700, 500}, kSize, kSize);  // +0.3: the end reaches 0.9
    EXPECT_FLOAT_EQ(editor.Lines()[0].end.x, 0.9f);
    // A step that would take an end out of the picture is refused whole, not cut short at the
    // edge, so the line keeps its length of 0.4.
    editor.DragLine({800, 500}, kSize, kSize);  // the end would pass 0.99999
    EXPECT_FLOAT_EQ(editor.Lines()[0].end.x, 0.9f);
    EXPECT_FLOAT_EQ(editor.Lines()[0].start.x, 0.5f);
    // The refused step does not become the new reference: counted from 0.7, the last accepted
    // position, 0.75 adds 0.05 and the end goes from 0.9 to 0.95. Counted from 0.8 it would have
    // gone back to 0.85.
    editor.DragLine({750, 400}, kSize, kSize);  // back inside: moves again, also in y
    EXPECT_FLOAT_EQ(editor.Lines()[0].end.x, 0.95f);
    EXPECT_FLOAT_EQ(editor.Lines()[0].start.y, 0.4f);
    // Ending needs no position or size. Only the first call finds a drag to end, and the line
    // stays where the last accepted step put it.
    EXPECT_TRUE(editor.EndLineDrag({}, 0, 0));
    EXPECT_FALSE(editor.EndLineDrag({}, 0, 0));
    editor.DragLine({400, 400}, kSize, kSize);  // no drag any more
    EXPECT_FLOAT_EQ(editor.Lines()[0].start.x, 0.55f);
    // The pick stays shown until the mode changes.
    EXPECT_TRUE(editor.Lines()[0].editMark);
    editor.ChangeMode(2);
    EXPECT_FALSE(editor.Lines()[0].editMark);
    EXPECT_EQ(editor.MoveSelectedLine(SNAPHIT_BODY, 0.01f, 0), -1);
}

TEST(SnapLineEditing, ClearingDuringADragDoesNotBringTheLineBack) {
    CSnapEditor editor;
    setLines(editor, lineXml(1, 0.2, 0.5, 0.6, 0.5));
    ASSERT_TRUE(editor.HitTestLine({400, 500}, kSize, kSize));
    EXPECT_EQ(editor.ClearLines(), 0);
    // A move that arrives after the clearing finds no line to change and must not add one.
    editor.DragLine({450, 500}, kSize, kSize);
    EXPECT_TRUE(editor.Lines().empty());
}

TEST(SnapLineEditing, ADragSurvivesAResizeOfThePicture) {
    CSnapEditor editor;
    setLines(editor, lineXml(1, 0.2, 0.5, 0.6, 0.5));
    ASSERT_TRUE(editor.HitTestLine({400, 500}, kSize, kSize));  // (0.4, 0.5)
    // Drag positions are compared as fractions of the picture, each with the size given in its own
    // call. The step is 0.5 - 0.4 = 0.1; in raw pixels, 250 against 400, the line would have gone
    // left.
    editor.DragLine({250, 250}, 500, 500);                      // (0.5, 0.5) in a smaller picture
    EXPECT_FLOAT_EQ(editor.Lines()[0].start.x, 0.3f);
    EXPECT_FLOAT_EQ(editor.Lines()[0].end.x, 0.7f);
}

TEST(SnapPolygonEditing, ARectangleIsStoredNormalisedAndClosed) {
    CSnapEditor editor;
    editor.StartRect({600, 700}, kSize, kSize);
    editor.TrackRect({400, 400}, kSize, kSize);
    // Each move replaces the corner opposite the start, so nothing of (0.4, 0.4) is left in the
    // result.
    editor.TrackRect({200, 100}, kSize, kSize);
    editor.EndRect({}, 0, 0);
    editor.TrackRect({900, 900}, kSize, kSize);  // after the end: ignored
    const SnapPolygon rect = editor.GetPolygonByType(SNAPPOLYGON_RECTANGLE);
    // A rectangle holds just its four corners, from the top left one clockwise, and is closed by
    // its flag alone, whereas a clicked polygon repeats its first point at the end.
    ASSERT_EQ(rect.pointCount, 4);
    EXPECT_TRUE(rect.closed);
    const SnapPoint expected[] = {{0.2f, 0.1f}, {0.6f, 0.1f}, {0.6f, 0.7f}, {0.2f, 0.7f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(rect.points[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(rect.points[i].y, expected[i].y) << i;
    }
    EXPECT_EQ(editor.Polygons().size(), 1u);
}

// Clicks on a type 1 polygon, each with the result the editor gives.
struct Click {
    plat::Point point;
    std::int32_t result;
};

TEST(SnapPolygonEditing, ClickedPointsCloseCrossAndLimit) {
    struct Case {
        const char* name;
        // Both limits count the closing point, which repeats the first: a triangle closes as 4
        // points, and a maximum of 5 leaves room for four corners and the closing point.
        int minClosed;
        int maxPoints;
        std::int32_t width;
        std::vector<Click> clicks;
        std::int32_t count;
        bool closed;
    };
    // A triangle (0.2, 0.2), (0.6, 0.2), (0.6, 0.6); "near" is 0.003 from the first point.
    const Click a{{200, 200}, 0}, b{{600, 200}, 0}, c{{600, 600}, 0};
    // The narrow picture closes at 105 / 500 = 0.21, which is 0.01 from the first point, while at
    // width 1000 a click 0.01 away becomes a fourth corner. In the crossing case the edge from
    // (0.4, 0.6) to (0.4, 0.1) would cut the first edge at (0.4, 0.2).
    const Case cases[] = {
        {"a click near the first point closes a triangle", 4, 21, kSize, {a, b, c, {{203, 200}, 0}}, 4, true},
        {"after two points such a click is a third point", 4, 21, kSize, {a, b, {{203, 200}, 0}}, 3, false},
        {"a minimum of 5 refuses closing a triangle", 5, 21, kSize, {a, b, c, {{203, 200}, -1}}, 3, false},
        {"a minimum of 5 closes after four points", 5, 21, kSize,
         {a, b, c, {{200, 600}, 0}, {{203, 200}, 0}}, 5, true},
        {"an edge crossing the first edge is refused", 4, 21, kSize, {a, b, {{400, 600}, 0}, {{400, 100}, -1}}, 3,
         false},
        {"with one slot left a far click is refused, a near one closes", 4, 5, kSize,
         {a, b, c, {{200, 600}, 0}, {{300, 400}, -1}, {{203, 200}, 0}}, 5, true},
        {"a narrow picture closes from 0.01", 4, 21, 500, {{{100, 200}, 0}, {{300, 200}, 0}, {{300, 600}, 0},
                                                           {{105, 200}, 0}}, 4, true},
        {"a wide picture does not", 4, 21, kSize, {a, b, c, {{210, 205}, 0}}, 4, false},
        {"a click after closing starts a new outline", 4, 21, kSize, {a, b, c, {{203, 200}, 0}, {{700, 700}, 0}}, 1,
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CSnapEditor editor;
        setClickedLimits(editor, k.minClosed, k.maxPoints);
        for (const Click& click : k.clicks) {
            // A refused click returns -1 and leaves the outline as it was, so the later clicks of
            // a case build on the points accepted so far.
            EXPECT_EQ(editor.AddPosToPolygon(click.point, k.width, kSize), click.result)
                << click.point.x << "," << click.point.y;
        }
        const SnapPolygon polygon = editor.GetPolygonByType(SNAPPOLYGON_CLICKED);
        EXPECT_EQ(polygon.pointCount, k.count);
        EXPECT_EQ(polygon.closed, k.closed);
        if (k.closed) {
            // The closing point is an exact copy of the first one, not the place clicked: (0.2,
            // 0.2) rather than (0.203, 0.2).
            EXPECT_EQ(polygon.points[polygon.pointCount - 1], polygon.points[0]);
        }
    }
}

TEST(SnapPolygonEditing, HoveringTellsWhenAClickWouldClose) {
    CSnapEditor editor;
    EXPECT_FALSE(editor.HoverPolygon({0, 0}, kSize, kSize));  // no point yet
    ASSERT_EQ(editor.AddPosToPolygon({200, 200}, kSize, kSize), 0);
    ASSERT_EQ(editor.AddPosToPolygon({600, 200}, kSize, kSize), 0);
    ASSERT_EQ(editor.AddPosToPolygon({600, 600}, kSize, kSize), 0);
    EXPECT_FALSE(editor.HoverPolygon({300, 500}, kSize, kSize));
    // The position is kept even when the answer is no.
    EXPECT_FLOAT_EQ(editor.CurMovePos().x, 0.3f);
    EXPECT_TRUE(editor.HoverPolygon({204, 200}, kSize, kSize));
    ASSERT_EQ(editor.AddPosToPolygon({204, 200}, kSize, kSize), 0);
    EXPECT_FALSE(editor.HoverPolygon({204, 200}, kSize, kSize));  // closed
}

TEST(SnapPolygonEditing, ClearingAndEditMarksByType) {
    CSnapEditor editor;
    editor.StartRect({100, 100}, kSize, kSize);
    editor.TrackRect({300, 300}, kSize, kSize);
    ASSERT_EQ(editor.AddPosToPolygon({500, 500}, kSize, kSize), 0);
    editor.SetPolygonEditMark(1, true);
    EXPECT_TRUE(editor.GetPolygonByType(1).editMark);
    // An unknown type is refused and both polygons stay.
    EXPECT_EQ(editor.ClearPolygons(5), -1);
    EXPECT_EQ(editor.Polygons().size(), 2u);
    EXPECT_EQ(editor.ClearPolygons(0), 0);
    ASSERT_EQ(editor.Polygons().size(), 1u);
    EXPECT_EQ(editor.Polygons()[0].polygonType, 1);
    // Type 2 succeeds and leaves no polygon at all; the pane's own clearing uses 2 for the lines
    // instead.
    EXPECT_EQ(editor.ClearPolygons(2), 0);
    EXPECT_TRUE(editor.Polygons().empty());
}

}  // namespace
