// The SnapLine and SnapPolygon documents: what a document leaves in the editor and what the
// editor writes back, refused documents, and merging by (id, type).

#include "config/last_error.h"
#include "ivs/snap_editor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Expected texts are compared character for character, so this must match the declaration the
// editor writes in front of its root element, down to the quotes and the missing line break.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Wraps both the input and the expected output of a case, so a case spells out only what stands
// inside the root element.
std::string lineDocument(const std::string& lines) {
    return std::string(kDeclaration) + "<SnapLineList>" + lines + "</SnapLineList>";
}

// Fits only a list with at least one polygon: for an empty list the editor writes the short form
// <SnapPolygonList/>, which this helper never gives.
std::string polygonDocument(const std::string& polygons) {
    return std::string(kDeclaration) + "<SnapPolygonList>" + polygons + "</SnapPolygonList>";
}

// Coordinates are passed as text, not numbers, so that a case can give "-0.5", "nan" or "1e30" and
// can tell the input "0.5" from the written "0.500000". The name goes into both tags, which lets a
// case vary its letter case.
std::string pos(const char* name, const char* x, const char* y) {
    return std::string("<") + name + "><x>" + x + "</x><y>" + y + "</y></" + name + ">";
}

// Keeps the points in the order given, which is the order of the polygon's edges. An empty list
// would give an opening and a closing tag, while the editor writes <pointList/>, so the cases with
// emptied polygons spell that out themselves.
std::string points(std::initializer_list<std::pair<const char*, const char*>> list) {
    std::string text = "<pointList>";
    for (const auto& [x, y] : list) text += pos("point", x, y);
    return text + "</pointList>";
}

TEST(SnapLineDocument, ReadsAndWritesBack) {
    struct Case {
        const char* name;
        std::string lines;    // inside SnapLineList
        std::string written;  // inside SnapLineList
    };
    // The written form has a fixed element order and six decimals, and fills in what the input
    // left out: LineType 0 and empty tips. A bad coordinate costs the whole point, not just one
    // axis: StartPos (1.0, 0.5) comes back as (0.000001, 0.000001), its good y lost too, while x
    // 0.999999 still counts as inside and keeps its y of 0.5.
    const Case cases[] = {
        {"every field",
         "<SnapLine><id>3</id><LineType>2</LineType><color><r>10</r><g>20</g><b>30</b></color><Tips>door</Tips>" +
             pos("StartPos", "0.25", "0.5") + pos("EndPos", "0.75", "0.125") + "</SnapLine>",
         "<SnapLine><id>3</id><LineType>2</LineType><tips>door</tips>" + pos("StartPos", "0.250000", "0.500000") +
             pos("EndPos", "0.750000", "0.125000") + "</SnapLine>"},
        {"a point on the edge is moved into the corner, one just inside stays",
         "<SnapLine><id>1</id>" + pos("StartPos", "1.0", "0.5") + pos("EndPos", "0.999999", "0.5") + "</SnapLine>",
         "<SnapLine><id>1</id><LineType>0</LineType><tips></tips>" + pos("StartPos", "0.000001", "0.000001") +
             pos("EndPos", "0.999999", "0.500000") + "</SnapLine>"},
        {"without EndPos neither point is read",
         "<SnapLine><id>1</id>" + pos("StartPos", "0.5", "0.5") + "</SnapLine>",
         "<SnapLine><id>1</id><LineType>0</LineType><tips></tips>" + pos("StartPos", "0.000001", "0.000001") +
             pos("EndPos", "0.000001", "0.000001") + "</SnapLine>"},
        {"negative, missing and non-numeric coordinates",
         "<SnapLine><id>2</id>" + pos("StartPos", "-0.5", "0.5") + "<EndPos><x>abc</x></EndPos></SnapLine>",
         "<SnapLine><id>2</id><LineType>0</LineType><tips></tips>" + pos("StartPos", "0.000001", "0.000001") +
             pos("EndPos", "0.000001", "0.000001") + "</SnapLine>"},
        {"the second of two rules with one key wins",
         "<SnapLine><id>4</id><LineType>1</LineType><Tips>a</Tips>" + pos("StartPos", "0.1", "0.1") +
             pos("EndPos", "0.2", "0.2") + "</SnapLine><SnapLine><id>4</id><LineType>1</LineType><Tips>b</Tips>" +
             pos("StartPos", "0.3", "0.3") + pos("EndPos", "0.4", "0.4") + "</SnapLine>",
         "<SnapLine><id>4</id><LineType>1</LineType><tips>b</tips>" + pos("StartPos", "0.300000", "0.300000") +
             pos("EndPos", "0.400000", "0.400000") + "</SnapLine>"},
        {"UTF-8 tips and element names in any letter case",
         "<snapline><ID>5</ID><linetype>0</linetype><TIPS>T\xC3\xBCr</TIPS>" + pos("startpos", "0.5", "0.5") +
             pos("ENDPOS", "0.6", "0.6") + "</snapline>",
         "<SnapLine><id>5</id><LineType>0</LineType><tips>T\xC3\xBCr</tips>" + pos("StartPos", "0.500000", "0.500000") +
             pos("EndPos", "0.600000", "0.600000") + "</SnapLine>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each case, since a document is merged into the rules already there: the
        // line with id 3 from the first case would otherwise show up in the text of the later
        // ones.
        CSnapEditor editor;
        ASSERT_EQ(editor.SetSnapLineInfo(lineDocument(c.lines).c_str()), 0);
        const std::string written = editor.GetSnapLineInfo();
        EXPECT_EQ(written, lineDocument(c.written));
        // What the editor writes reads back to the same text.
        CSnapEditor again;
        // Shows that one pass settles the text: corner points stay in the corner, six decimals
        // stay as they are, and the lower-case tips element is accepted on input.
        ASSERT_EQ(again.SetSnapLineInfo(written.c_str()), 0);
        EXPECT_EQ(again.GetSnapLineInfo(), written);
    }
}

// Red 300 comes down to 255, the negative green also ends at 255, and the absent blue is 0.
TEST(SnapLineDocument, ColourIsReadClampedAndNotWritten) {
    CSnapEditor editor;
    ASSERT_EQ(editor.SetSnapLineInfo(lineDocument("<SnapLine><id>1</id><color><r>300</r><g>-5</g></color>" +
                                                  pos("StartPos", "0.1", "0.1") + pos("EndPos", "0.2", "0.2") +
                                                  "</SnapLine>")
                                         .c_str()),
              0);
    // The colour has to be checked on the stored rule, because the written document leaves it out
    // for lines; polygons do write theirs.
    const auto lines = editor.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].red, 255);
    EXPECT_EQ(lines[0].green, 255);
    EXPECT_EQ(lines[0].blue, 0);
    EXPECT_EQ(editor.GetSnapLineInfo().find("color"), std::string::npos);
}

TEST(SnapPolygonDocument, ReadsAndWritesBack) {
    struct Case {
        const char* name;
        std::string polygons;
        std::string written;
        // Points held in the editor, which can be one more than the points written: closing a
        // polygon stores its first point again at the end.
        std::int32_t storedPoints;
    };
    const std::string square = points({{"0.2", "0.2"}, {"0.6", "0.2"}, {"0.6", "0.6"}, {"0.2", "0.6"}});
    // The same four corners as the editor prints them. The repeated first point of a closed square
    // does not appear here.
    const std::string squareWritten =
        points({{"0.200000", "0.200000"}, {"0.600000", "0.200000"}, {"0.600000", "0.600000"}, {"0.200000", "0.600000"}});
    // What the editor writes for id 1 and type 1 when the document gave neither colour nor tips:
    // black and an empty element.
    const std::string head = "<id>1</id><polygonType>1</polygonType><color><r>0</r><g>0</g><b>0</b></color><tips></tips>";
    // The value of isClosed is matched by letter case and by its beginning, so "tru" closes and
    // "True" does not. One bad point empties the whole list but keeps the polygon: in the crossing
    // case the edge from (0.4, 0.6) to (0.4, 0.1) meets the first edge, y 0.2 from x 0.2 to 0.6,
    // at (0.4, 0.2), and the three good points go as well. A point lacking y also loses its x: 0.5
    // is dropped and (0.1, 0.1) is stored twice.
    const Case cases[] = {
        {"a closed clicked square stores its first point again and writes four",
         "<SnapPolygon><id>1</id><polygonType>1</polygonType><color><r>1</r><g>2</g><b>3</b></color>"
         "<Tips>zone</Tips><isClosed>true</isClosed>" + square + "</SnapPolygon>",
         "<SnapPolygon><id>1</id><polygonType>1</polygonType><color><r>1</r><g>2</g><b>3</b></color>"
         "<tips>zone</tips><isClosed>true</isClosed>" + squareWritten + "</SnapPolygon>",
         5},
        {"a leading part of true is closed", "<SnapPolygon><id>1</id><polygonType>1</polygonType><isClosed>tru</isClosed>" +
             square + "</SnapPolygon>",
         "<SnapPolygon>" + head + "<isClosed>true</isClosed>" + squareWritten + "</SnapPolygon>", 5},
        {"True with a capital is open", "<SnapPolygon><id>1</id><polygonType>1</polygonType><isClosed>True</isClosed>" +
             square + "</SnapPolygon>",
         "<SnapPolygon>" + head + "<isClosed>false</isClosed>" + squareWritten + "</SnapPolygon>", 4},
        {"a fourth point crossing the first edge empties the polygon",
         "<SnapPolygon><id>1</id><polygonType>1</polygonType>" +
             points({{"0.2", "0.2"}, {"0.6", "0.2"}, {"0.4", "0.6"}, {"0.4", "0.1"}}) + "</SnapPolygon>",
         "<SnapPolygon>" + head + "<isClosed>false</isClosed><pointList/></SnapPolygon>", 0},
        {"points outside the picture empty the polygon",
         "<SnapPolygon><id>1</id><polygonType>1</polygonType>" + points({{"0.2", "0.2"}, {"-3", "0.2"}}) +
             "</SnapPolygon>",
         "<SnapPolygon>" + head + "<isClosed>false</isClosed><pointList/></SnapPolygon>", 0},
        {"huge and not-a-number points empty the polygon",
         "<SnapPolygon><id>1</id><polygonType>1</polygonType>" + points({{"1e30", "0.2"}, {"nan", "0.2"}}) +
             "</SnapPolygon>",
         "<SnapPolygon>" + head + "<isClosed>false</isClosed><pointList/></SnapPolygon>", 0},
        {"a point without y repeats the point before",
         "<SnapPolygon><id>1</id><polygonType>0</polygonType>"
         "<pointList><point><x>0.1</x><y>0.1</y></point><point><x>0.5</x></point></pointList></SnapPolygon>",
         "<SnapPolygon><id>1</id><polygonType>0</polygonType><color><r>0</r><g>0</g><b>0</b></color><tips></tips>"
         "<isClosed>false</isClosed>" + points({{"0.100000", "0.100000"}, {"0.100000", "0.100000"}}) +
             "</SnapPolygon>",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSnapEditor editor;
        ASSERT_EQ(editor.SetSnapPolygonInfo(polygonDocument(c.polygons).c_str()), 0);
        EXPECT_EQ(editor.GetSnapPolygonInfo(), polygonDocument(c.written));
        // An emptied polygon still takes its place in the list with its id, type and colour; only
        // its points are gone.
        ASSERT_EQ(editor.Polygons().size(), 1u);
        EXPECT_EQ(editor.Polygons()[0].pointCount, c.storedPoints);
        CSnapEditor again;
        // For the closed square this guards against a growing list: 5 points stored, 4 written,
        // and reading those 4 with isClosed true must again write 4.
        ASSERT_EQ(again.SetSnapPolygonInfo(editor.GetSnapPolygonInfo().c_str()), 0);
        EXPECT_EQ(again.GetSnapPolygonInfo(), editor.GetSnapPolygonInfo());
    }
}

// Both limits are adjusted on reading. A minClosed of 2 is raised to 4, while -1 is kept as it is
// and so is 6. A maximum of 30 or an empty one becomes kSnapMaxPolygonPoints, but 0 is kept and
// does not mean "no limit".
TEST(SnapPolygonDocument, LimitsAreReadAsTheEditorUsesThem) {
    struct Case {
        const char* minClosed;
        const char* pointNumMax;
        std::int32_t min;
        std::int32_t max;
    };
    const Case cases[] = {{"2", "5", 4, 5}, {"-1", "30", -1, kSnapMaxPolygonPoints}, {"6", "", 6, kSnapMaxPolygonPoints}, {"4", "0", 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minClosed);
        CSnapEditor editor;
        ASSERT_EQ(editor.SetSnapPolygonInfo(polygonDocument(std::string("<SnapPolygon><polygonType>1</polygonType>"
                                                                        "<MinClosed>") +
                                                            c.minClosed + "</MinClosed><PointNumMax>" + c.pointNumMax +
                                                            "</PointNumMax><pointList/></SnapPolygon>")
                                              .c_str()),
                  0);
        // The documents give no id, so the polygon is looked up by its type alone.
        const SnapPolygon polygon = editor.GetPolygonByType(1);
        EXPECT_EQ(polygon.minClosed, c.min);
        EXPECT_EQ(polygon.maxPoints, c.max);
    }
}

// Far too many points are not an error for the caller: the call returns 0 and the polygon is kept
// without points, rather than cut off at the maximum.
TEST(SnapPolygonDocument, HundredThousandPointsLeaveThePolygonEmpty) {
    std::string list = "<pointList>";
    for (int i = 0; i < 100000; ++i) {
        // Every point lies inside the picture, so the list is not emptied for a point outside it.
        // x alternates between 0.7 and 0.3, and y climbs from 0.1 to 0.1 + 999 * 0.0008 = 0.8992
        // before it starts again at each thousandth point.
        list += pos("point", i % 2 ? "0.3" : "0.7", std::to_string(0.1 + (i % 1000) * 0.0008).c_str());
    }
    list += "</pointList>";
    CSnapEditor editor;
    ASSERT_EQ(editor.SetSnapPolygonInfo(polygonDocument("<SnapPolygon><polygonType>0</polygonType>" + list +
                                                        "</SnapPolygon>")
                                            .c_str()),
              0);
    EXPECT_EQ(editor.GetPolygonByType(0).pointCount, 0);
}

TEST(SnapPolygonDocument, MissingPointListIsStoredEmptyWithLastError23) {
    CSnapEditor editor;
    // Cleared first so that the code checked below can only come from this call.
    SetPluginLastError(0);
    ASSERT_EQ(editor.SetSnapPolygonInfo(polygonDocument("<SnapPolygon><id>7</id><polygonType>1</polygonType>"
                                                        "<isClosed>true</isClosed></SnapPolygon>"
                                                        "<SnapPolygon><id>8</id><polygonType>0</polygonType>" +
                                                        points({{"0.1", "0.1"}}) + "</SnapPolygon>")
                                            .c_str()),
              0);
    // The call has returned 0 and still set the last error, so a caller who looks at the return
    // value alone does not learn that a list was missing.
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_XML_ELEMENT);
    const auto polygons = editor.Polygons();
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[0].pointCount, 0);
    // The document says isClosed true, but without a point list the polygon is stored open.
    EXPECT_FALSE(polygons[0].closed);
    // The missing list of the first polygon does not stop the reading: the one after it is stored
    // with its point.
    EXPECT_EQ(polygons[1].pointCount, 1);
}

TEST(SnapDocuments, RefusedDocumentsLeaveTheRulesAsTheyWere) {
    std::string many;
    // Runs up to and including kSnapMaxRules, which makes exactly one rule too many. The ids all
    // differ, because rules with the same key would merge into one and stay under the limit.
    for (std::size_t i = 0; i <= kSnapMaxRules; ++i) {
        many += "<SnapLine><id>" + std::to_string(i) + "</id></SnapLine>";
    }
    std::string manyPolygons;
    for (std::size_t i = 0; i <= kSnapMaxRules; ++i) {
        manyPolygons += "<SnapPolygon><id>" + std::to_string(i) + "</id><pointList/></SnapPolygon>";
    }
    struct Case {
        const char* name;
        std::string text;
        std::int32_t error;
    };
    // Text without any markup passes the parser and fails only for want of the root element, so
    // its code is the same as for a wrong root and not the parse error.
    const Case lineCases[] = {
        {"not XML", "<SnapLineList><", PLUGIN_ERROR_XML_PARSE},
        {"text without elements", "this is not a document", PLUGIN_ERROR_XML_ELEMENT},
        {"an unclosed element", lineDocument("<SnapLine><id>1</SnapLine>"), PLUGIN_ERROR_XML_PARSE},
        {"another root", std::string(kDeclaration) + "<SnapPolygonList/>", PLUGIN_ERROR_XML_ELEMENT},
        {"more rules than a list holds", lineDocument(many), PLUGIN_ERROR_BAD_ARGUMENT},
    };
    const Case polygonCases[] = {
        {"not XML", "<<<", PLUGIN_ERROR_XML_PARSE},
        {"another root", std::string(kDeclaration) + "<SnapLineList/>", PLUGIN_ERROR_XML_ELEMENT},
        {"more rules than a list holds", polygonDocument(manyPolygons), PLUGIN_ERROR_BAD_ARGUMENT},
    };
    // One editor serves all the refused documents on purpose: each must leave the rules of the one
    // before untouched, so a change made by any of them shows in the comparison.
    CSnapEditor editor;
    ASSERT_EQ(editor.SetSnapLineInfo(lineDocument("<SnapLine><id>9</id>" + pos("StartPos", "0.1", "0.1") +
                                                  pos("EndPos", "0.2", "0.2") + "</SnapLine>")
                                         .c_str()),
              0);
    ASSERT_EQ(editor.SetSnapPolygonInfo(polygonDocument("<SnapPolygon><id>9</id>" + points({{"0.1", "0.1"}}) +
                                                        "</SnapPolygon>")
                                            .c_str()),
              0);
    // Taken once before the first refusal. Comparing the whole written text also catches a rule
    // that was added or altered before the document was turned down.
    const std::string lines = editor.GetSnapLineInfo();
    const std::string polygons = editor.GetSnapPolygonInfo();
    for (const Case& c : lineCases) {
        SCOPED_TRACE(c.name);
        // Without this reset the code left by the case before could pass for this one's, as
        // neighbouring cases may expect the same error.
        SetPluginLastError(0);
        EXPECT_EQ(editor.SetSnapLineInfo(c.text.c_str()), -1);
        EXPECT_EQ(GetPluginLastError(), c.error);
        EXPECT_EQ(editor.GetSnapLineInfo(), lines);
    }
    for (const Case& c : polygonCases) {
        SCOPED_TRACE(c.name);
        SetPluginLastError(0);
        EXPECT_EQ(editor.SetSnapPolygonInfo(c.text.c_str()), -1);
        EXPECT_EQ(GetPluginLastError(), c.error);
        EXPECT_EQ(editor.GetSnapPolygonInfo(), polygons);
    }
}

TEST(SnapDocuments, DocumentsMergeByKeyAndANullTextEmpties) {
    CSnapEditor editor;
    // Builds a document with one line of the default type 0, so the id alone decides whether two
    // of them share a key.
    const auto line = [](const char* id) {
        return lineDocument(std::string("<SnapLine><id>") + id + "</id>" + pos("StartPos", "0.1", "0.1") +
                            pos("EndPos", "0.2", "0.2") + "</SnapLine>");
    };
    ASSERT_EQ(editor.SetSnapLineInfo(line("1").c_str()), 0);
    ASSERT_EQ(editor.SetSnapLineInfo(line("2").c_str()), 0);
    // The second document adds to the first instead of replacing it, and the new key goes to the
    // end of the list.
    ASSERT_EQ(editor.Lines().size(), 2u);
    EXPECT_EQ(editor.Lines()[0].id, 1);
    EXPECT_EQ(editor.Lines()[1].id, 2);
    // Null is not a refused document: it returns 0 and is the way to clear the list, since a
    // document with other keys leaves the old rules in place.
    ASSERT_EQ(editor.SetSnapLineInfo(nullptr), 0);
    EXPECT_TRUE(editor.Lines().empty());

    // A polygon with an empty point list gives the null call below something to remove.
    ASSERT_EQ(editor.SetSnapPolygonInfo(polygonDocument("<SnapPolygon><polygonType>0</polygonType><pointList/>"
                                                        "</SnapPolygon>").c_str()),
              0);
    ASSERT_EQ(editor.SetSnapPolygonInfo(nullptr), 0);
    EXPECT_TRUE(editor.Polygons().empty());
    // An empty list is still a full document, with the declaration and a self-closed root, not an
    // empty string.
    EXPECT_EQ(editor.GetSnapPolygonInfo(), std::string(kDeclaration) + "<SnapPolygonList/>");
}

}  // namespace
