// The five region document kinds: each read into the model and written back (a document that is
// already in the written form must come back as the same text), the model's fields after reading,
// and the documents that are refused, with their last errors.
#include "config/last_error.h"
#include "region/region_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Goes in front of the documents because one without a declaration is refused, and because replies
// start with the same text.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Writes the points in the order given and without white space, since the round trips compare
// whole strings.
std::string coordinates(const std::vector<std::pair<int, int>>& points) {
    std::string s = "<RegionCoordinatesList>";
    for (auto [x, y] : points) {
        s += "<RegionCoordinates><positionX>" + std::to_string(x) + "</positionX><positionY>" + std::to_string(y) +
             "</positionY></RegionCoordinates>";
    }
    return s + "</RegionCoordinatesList>";
}

// The corners run from (l, b) through (r, b) and (r, t) to (l, t), the order in which the editor
// stores a bounding box. Thus box(10, 20, 100, 200) gives 10,20 100,20 100,200 10,200 and survives
// a shelter document unchanged. Another starting corner would break the text comparison there.
std::string box(int l, int b, int r, int t) { return coordinates({{l, b}, {r, b}, {r, t}, {l, t}}); }

std::string detectionInfo(const std::string& body) { return kDecl + "<DetectionRegionInfo>" + body + "</DetectionRegionInfo>"; }

// Feeds a document in and returns the reply as a copy. A failed read is reported with its text but
// does not stop the test, and a null reply becomes "(none)", because building a string from null
// is undefined.
std::string read(CRegionEditor& editor, const std::string& text) {
    EXPECT_EQ(editor.SetRegionInfo(text.c_str()), 0) << text;
    const char* reply = editor.GetRegionInfo();
    return reply ? reply : "(none)";
}

// The texts must match the writer exactly, including the order of elements, the version attributes
// and the short form of an empty list, so a change in the writer shows up here first.
TEST(RegionDocuments, WrittenDocumentsReadBackAsTheSameText) {
    const std::string mapAll = [] {
        std::string m;
        // A row of 22 columns takes six hexadecimal digits of four columns each. Five "f" cover
        // columns 0 to 19, and "c", binary 1100, covers columns 20 and 21 with the last two bits
        // unused. The 18 rows give 108 digits.
        for (int r = 0; r < 18; ++r) m += "fffffc";
        return m;
    }();
    std::string mapSome(108, '0');
    // The highest bit of a digit is its leftmost column, so "8" in the first digit sets column 0.
    mapSome[0] = '8';  // row 0, column 0
    // The index is 6 * 17 + 5 = 107, the last digit of the map. It holds columns 20 to 23, and
    // "4", binary 0100, sets the second of them.
    mapSome[6 * 17 + 5] = '4';  // row 17, column 21
    const std::string motionHead = kDecl + "<MotionDetection version=\"2.0\"><id>1</id><enabled>true</enabled>"
                                           "<Grid><rowGranularity>18</rowGranularity><columnGranularity>22</columnGranularity></Grid>";
    // The PAL format goes with the 576 lines used by the box in the tamper row; the privacy row is
    // NTSC and stays below 480.
    const std::string tamperHead = kDecl + "<TamperDetectionChannel><id>1</id><enabled>false</enabled><videoFormat>PAL</videoFormat>";
    const std::string privacyHead = kDecl + "<PrivacyMask><enabled>true</enabled><videoFormat>NTSC</videoFormat>";
    // The shelter, tamper and privacy rows use upright boxes because those documents are reduced
    // to bounding boxes. The skewed shape needs the quadrilateral mode to come back point for
    // point.
    const struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"detection, two boxes",
         detectionInfo("<videoFormat>PAL</videoFormat><RegionType>roi</RegionType><ROI><HorizontalResolution>704</HorizontalResolution>"
                       "<VerticalResolution>576</VerticalResolution></ROI><DisplayMode>shelter</DisplayMode><MaxRegionNum>4</MaxRegionNum>"
                       "<DetectionRegionList><DetectionRegion>" + box(10, 20, 100, 200) + "</DetectionRegion><DetectionRegion>" +
                       box(300, 40, 400, 90) + "</DetectionRegion></DetectionRegionList>")},
        {"detection, NTSC quadrilateral",
         detectionInfo("<videoFormat>NTSC</videoFormat><RegionType>roi</RegionType><ROI><HorizontalResolution>1920</HorizontalResolution>"
                       "<VerticalResolution>1080</VerticalResolution></ROI><DisplayMode>quadrilateral</DisplayMode><MaxRegionNum>4294967295</MaxRegionNum>"
                       "<DetectionRegionList><DetectionRegion>" + coordinates({{10, 10}, {300, 40}, {280, 500}, {5, 450}}) +
                       "</DetectionRegion></DetectionRegionList>")},
        {"detection, grid",
         detectionInfo("<videoFormat>PAL</videoFormat><RegionType>grid</RegionType><Grid><rowGranularity>30</rowGranularity>"
                       "<columnGranularity>22</columnGranularity></Grid><DisplayMode>transparent</DisplayMode><MaxRegionNum>8</MaxRegionNum>"
                       "<DetectionRegionList/>")},
        {"move detection, all cells",
         kDecl + "<MoveDetection><videoFormat>PAL</videoFormat><RegionType>grid</RegionType><Grid><rowGranularity>18</rowGranularity>"
                 "<columnGranularity>22</columnGranularity></Grid><DisplayMode>transparent</DisplayMode><gridMap>" + mapAll +
                 "</gridMap></MoveDetection>"},
        {"move detection, two corners, NTSC",
         kDecl + "<MoveDetection><videoFormat>NTSC</videoFormat><RegionType>grid</RegionType><Grid><rowGranularity>18</rowGranularity>"
                 "<columnGranularity>22</columnGranularity></Grid><DisplayMode>transparent</DisplayMode><gridMap>" + mapSome +
                 "</gridMap></MoveDetection>"},
        {"motion", motionHead + "<MotionDetectionRegionList version=\"1.0\"><MotionDetectionRegion version=\"1.0\"><id>1</id>"
                                "<enabled>true</enabled><maskEnabled>false</maskEnabled><sensitivityLevel>50</sensitivityLevel>"
                                "<detectionThreshold>50</detectionThreshold>" + box(2, 3, 10, 12) +
                                "</MotionDetectionRegion></MotionDetectionRegionList></MotionDetection>"},
        {"tamper", tamperHead + "<TamperDetectionRegionList version=\"1.0\"><TamperDetectionRegion version=\"1.0\"><id>1</id>"
                                "<enabled>true</enabled><sensitivityLevel>50</sensitivityLevel>" + box(0, 0, 704, 576) +
                                "</TamperDetectionRegion></TamperDetectionRegionList></TamperDetectionChannel>"},
        {"privacy", privacyHead + "<PrivacyMaskRegionList version=\"1.0\"><PrivacyMaskRegion version=\"1.0\"><id>1</id>"
                                  "<enabled>true</enabled>" + box(1, 2, 3, 4) + "</PrivacyMaskRegion><PrivacyMaskRegion version=\"1.0\">"
                                  "<id>2</id><enabled>true</enabled>" + box(50, 60, 700, 470) +
                                  "</PrivacyMaskRegion></PrivacyMaskRegionList></PrivacyMask>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each row keeps one document's kind, sizes and kept XML out of the next.
        CRegionEditor editor;
        EXPECT_EQ(read(editor, c.text), c.text);
        // And again from the reply itself.
        const std::string again = editor.GetRegionInfo();
        // The second read goes into the same editor, so regions or cells that were added to the
        // old ones, instead of replacing them, would show up as a longer text.
        EXPECT_EQ(read(editor, again), c.text);
    }
}

TEST(RegionDocuments, ReadingFillsTheModel) {
    // The rows give the expected fields in the order of the members below. Many documents leave
    // elements out on purpose, to pin down the defaults: 704 by 576 for a roi, and 18 by 22 for a
    // grid.
    const struct Case {
        const char* name;
        std::string text;
        // The two sizes are width and height for region type 0, but rows and columns for type 1.
        // The PAL height is 576 and the NTSC height 480. The letter case of the format counts in a
        // detection document, where "ntsc" gives 576. In a tamper document "ntsc" gives 480 lines,
        // while the NTSC field stays 0.
        std::int32_t kind, regionType, first, second, displayMode, ntsc;
        // Unsigned, because 3000000000 has to be kept as it is, though it exceeds a signed 32-bit
        // value. -1 and 99999999999 both end as kRegionNoLimit. Motion, tamper and privacy
        // documents bring limits of their own: 8, 1 and 4.
        std::uint32_t maximum;
        // A record is four x, y pairs. In the shelter row the x values 10, 100, 90, 5 and the y
        // values 10, 20, 200, 150 reduce to the box from 5, 10 to 100, 200. In the row of faulty
        // values the first region has three points and is dropped; in the second, "x" becomes 0,
        // -3 is kept and 99999999999 stops at 2147483647.
        std::vector<RegionRecord> regions;
        // Becomes 1 when a roi document brings at least one region, and stays 0 for a grid or an
        // empty list.
        std::uint32_t current;
    } cases[] = {
        {"defaults: PAL roi, no limit",
         detectionInfo("<DetectionRegionList><DetectionRegion>" + box(1, 2, 3, 4) + "</DetectionRegion></DetectionRegionList>"),
         0, 0, 704, 576, 0, 0, kRegionNoLimit, {{1, 2, 3, 2, 3, 4, 1, 4}}, 1},
        {"NTSC takes 480 lines", detectionInfo("<videoFormat>NTSC</videoFormat>"), 0, 0, 704, 480, 0, 1, kRegionNoLimit, {}, 0},
        {"lower-case ntsc is PAL", detectionInfo("<videoFormat>ntsc</videoFormat>"), 0, 0, 704, 576, 0, 0, kRegionNoLimit, {}, 0},
        {"ROI needs both sizes", detectionInfo("<ROI><HorizontalResolution>100</HorizontalResolution></ROI>"), 0, 0, 704, 576, 0, 0,
         kRegionNoLimit, {}, 0},
        {"shelter stores the bounding box",
         detectionInfo("<DisplayMode>shelter</DisplayMode><DetectionRegionList><DetectionRegion>" +
                       coordinates({{10, 10}, {100, 20}, {90, 200}, {5, 150}}) + "</DetectionRegion></DetectionRegionList>"),
         0, 0, 704, 576, 1, 0, kRegionNoLimit, {{5, 10, 100, 10, 100, 200, 5, 200}}, 1},
        {"grid regions keep the current region at 0",
         detectionInfo("<RegionType>grid</RegionType><DetectionRegionList><DetectionRegion>" + box(0, 0, 4, 4) +
                       "</DetectionRegion></DetectionRegionList>"),
         0, 1, 18, 22, 0, 0, kRegionNoLimit, {{0, 0, 4, 0, 4, 4, 0, 4}}, 0},
        {"three points skip a region, missing values give 0, text gives 0",
         detectionInfo("<DetectionRegionList><DetectionRegion>" + coordinates({{1, 1}, {2, 2}, {3, 3}}) +
                       "</DetectionRegion><DetectionRegion><RegionCoordinatesList><RegionCoordinates><positionX>7</positionX>"
                       "</RegionCoordinates><RegionCoordinates><positionX>x</positionX><positionY>-3</positionY></RegionCoordinates>"
                       "<RegionCoordinates><positionX>99999999999</positionX><positionY>5</positionY></RegionCoordinates>"
                       "<RegionCoordinates><positionX>4</positionX><positionY>4</positionY></RegionCoordinates>"
                       "</RegionCoordinatesList></DetectionRegion></DetectionRegionList>"),
         0, 0, 704, 576, 0, 0, kRegionNoLimit, {{0, 0, 0, -3, 2147483647, 5, 4, 4}}, 1},
        {"motion grid", kDecl + "<MotionDetection><Grid><rowGranularity>18</rowGranularity><columnGranularity>22</columnGranularity>"
                                "</Grid></MotionDetection>", 1, 1, 18, 22, 0, 0, 8, {}, 0},
        {"motion grid of 19 rows keeps what was there", kDecl + "<MotionDetection><Grid><rowGranularity>19</rowGranularity>"
                                "<columnGranularity>22</columnGranularity></Grid></MotionDetection>", 1, 0, 0, 0, 0, 0, 8, {}, 0},
        {"tamper NTSC, boxes even after a transparent document",
         kDecl + "<TamperDetectionChannel><videoFormat>ntsc</videoFormat><TamperDetectionRegionList><TamperDetectionRegion>" +
             coordinates({{10, 400}, {5, 20}, {300, 30}, {200, 450}}) + "</TamperDetectionRegion></TamperDetectionRegionList></TamperDetectionChannel>",
         2, 0, 704, 480, 1, 0, 1, {{5, 20, 300, 20, 300, 450, 5, 450}}, 1},
        {"a maximum of -1 or above 32 bits is no limit", detectionInfo("<MaxRegionNum>-1</MaxRegionNum>"), 0, 0, 704, 576, 0, 0,
         kRegionNoLimit, {}, 0},
        {"a maximum above 32 bits", detectionInfo("<MaxRegionNum>99999999999</MaxRegionNum>"), 0, 0, 704, 576, 0, 0,
         kRegionNoLimit, {}, 0},
        {"a maximum of 3000000000", detectionInfo("<MaxRegionNum>3000000000</MaxRegionNum>"), 0, 0, 704, 576, 0, 0,
         3000000000u, {}, 0},
        {"privacy allows four", kDecl + "<PrivacyMask/>", 3, 0, 704, 576, 1, 0, 4, {}, 0},
        {"move detection sizes: 0 rows taken, 20 rows and -1 columns not",
         kDecl + "<MoveDetection><Grid><rowGranularity>0</rowGranularity><columnGranularity>-1</columnGranularity></Grid></MoveDetection>",
         6, 1, 0, 22, 0, 0, kRegionNoLimit, {}, 0},
        {"move detection keeps 18 rows for 20", kDecl + "<MoveDetection><Grid><rowGranularity>20</rowGranularity>"
                                                        "<columnGranularity>11</columnGranularity></Grid></MoveDetection>",
         6, 1, 18, 11, 0, 0, kRegionNoLimit, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row with a motion grid of 19 rows depends on a new editor: the unsupported grid is
        // ignored, and the expected sizes 0 and 0 are simply the starting values.
        CRegionEditor editor;
        // The odd values in these rows are still accepted documents, so the read must return 0;
        // checking the fields after a failed read would tell nothing.
        ASSERT_EQ(editor.SetRegionInfo(c.text.c_str()), 0);
        const CRegionModel& m = editor.Model();
        EXPECT_EQ(m.m_iKind, c.kind);
        EXPECT_EQ(m.m_iRegionType, c.regionType);
        EXPECT_EQ(m.m_iFirstSize, c.first);
        EXPECT_EQ(m.m_iSecondSize, c.second);
        EXPECT_EQ(m.m_iDisplayMode, c.displayMode);
        EXPECT_EQ(m.m_iNTSC, c.ntsc);
        EXPECT_EQ(m.m_uMaxRegions, c.maximum);
        EXPECT_EQ(m.m_Regions, c.regions);
        EXPECT_EQ(m.m_uCurRegion, c.current);
    }
}

TEST(RegionDocuments, GridMapsReadAndWriteCellByCell) {
    CRegionEditor editor;
    // Upper-case digits and other characters count as 0; a short map leaves the rest at 0.
    const std::string map = "8000F1" "x00004";
    const std::string reply = read(editor, kDecl + "<MoveDetection><gridMap>" + map + "</gridMap></MoveDetection>");
    // A reference to the editor's live model, so the checks further down see the state after the
    // later documents too.
    const CRegionModel& m = editor.Model();
    EXPECT_EQ(m.Cell(0, 0), 1);
    EXPECT_EQ(m.Cell(0, 1), 0);
    EXPECT_EQ(m.Cell(0, 16), 0);  // "F"
    EXPECT_EQ(m.Cell(0, 21), 0);  // "1" holds column 23, outside the grid
    EXPECT_EQ(m.Cell(1, 21), 1);
    std::string expected(108, '0');
    // The written map is rebuilt from the cells, not copied from the input. "F", "1" and "x"
    // therefore come back as "0", leaving the first digit and index 11, the last digit of row 1.
    expected[0] = '8';
    expected[11] = '4';
    EXPECT_NE(reply.find("<gridMap>" + expected + "</gridMap>"), std::string::npos) << reply;

    // No rows: nothing is read, the map is all "0", and the cells outside keep their values.
    const std::string none = read(editor, kDecl + "<MoveDetection><Grid><rowGranularity>0</rowGranularity>"
                                                 "<columnGranularity>22</columnGranularity></Grid><gridMap>ffffff</gridMap></MoveDetection>");
    EXPECT_NE(none.find("<gridMap>" + std::string(108, '0') + "</gridMap>"), std::string::npos) << none;
    // The cell was set by the "8" of the first map. The writer goes by the row count, which is now
    // 0, so the reply shows zeros although the cell itself is still 1.
    EXPECT_EQ(m.Cell(0, 0), 1);

    // A row of 10 columns writes its last two columns into a digit of their own.
    read(editor, kDecl + "<MoveDetection><Grid><rowGranularity>1</rowGranularity><columnGranularity>10</columnGranularity></Grid>"
                         "<gridMap>fff</gridMap></MoveDetection>");
    // Ten columns need two full digits and half of a third: "ff" for columns 0 to 7 and "c" for 8
    // and 9. The two surplus bits of the third "f" are dropped, and the map is still padded to 108
    // digits.
    const std::string narrow = editor.GetRegionInfo();
    EXPECT_NE(narrow.find("<gridMap>ffc" + std::string(105, '0') + "</gridMap>"), std::string::npos) << narrow;
}

TEST(RegionDocuments, RepliesOfTheKeptDocumentPutTheNewListLast) {
    CRegionEditor editor;
    // The list comes before the enabled element here, so a reply that merely filled it in place
    // would differ from the expected one, where it stands last and has gained its version
    // attribute.
    const std::string tamper = kDecl + "<TamperDetectionChannel><TamperDetectionRegionList/><enabled>true</enabled>"
                                       "</TamperDetectionChannel>";
    EXPECT_EQ(read(editor, tamper), kDecl + "<TamperDetectionChannel><enabled>true</enabled><TamperDetectionRegionList version=\"1.0\"/>"
                                            "</TamperDetectionChannel>");
    // A repeated list is written once: the reply reads back as itself, its region included (a
    // stale second copy left ahead of the new list used to be read back, and the region was lost).
    const std::string twice = kDecl + "<TamperDetectionChannel><TamperDetectionRegionList><TamperDetectionRegion>" +
                              coordinates({{10, 400}, {5, 20}, {300, 30}, {200, 450}}) +
                              "</TamperDetectionRegion></TamperDetectionRegionList><enabled>true</enabled>"
                              "<TamperDetectionRegionList version=\"1.0\"/></TamperDetectionChannel>";
    const std::string written = read(editor, twice);
    // The first and last occurrence are at the same position only if the tag does not occur twice.
    EXPECT_EQ(written.find("<TamperDetectionRegionList"), written.rfind("<TamperDetectionRegionList")) << written;
    EXPECT_EQ(read(editor, written), written);
    // Equal texts alone could also come from losing the region both times, so the count is checked
    // as well.
    EXPECT_EQ(editor.Model().m_Regions.size(), 1u);
    // Without its region list the kept document cannot be written: "" with 23, the reply kept.
    SetPluginLastError(0);
    // Reading succeeds without the list, and the gap shows only when the reply is built. The two
    // steps are therefore checked apart, here and below.
    ASSERT_EQ(editor.SetRegionInfo((kDecl + "<MotionDetection><enabled>true</enabled></MotionDetection>").c_str()), 0);
    EXPECT_STREQ(editor.GetRegionInfo(), "");
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_XML_ELEMENT);
    // The stored reply is still the tamper document from the last successful write, although the
    // caller was handed an empty string.
    EXPECT_NE(editor.Model().m_strReply.find("TamperDetectionChannel"), std::string::npos);
    // A region document afterwards leaves the kept document in place.
    read(editor, detectionInfo(""));
    // A detection reply is built from the model alone, so reading such a document has no need to
    // replace the XML kept from the motion document.
    EXPECT_FALSE(editor.Model().m_xmlKept.isEmpty());
}

TEST(RegionDocuments, BeforeAnyDocumentTheReplyIsAnEmptyRegionDocument) {
    CRegionEditor editor;
    // The sizes are 0 here because nothing has been read: the usual 704 by 576 is set by reading a
    // document, not by creating the editor.
    EXPECT_STREQ(editor.GetRegionInfo(),
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?><DetectionRegionInfo><videoFormat>PAL</videoFormat>"
                 "<RegionType>roi</RegionType><ROI><HorizontalResolution>0</HorizontalResolution><VerticalResolution>0"
                 "</VerticalResolution></ROI><DisplayMode>transparent</DisplayMode><MaxRegionNum>4294967295</MaxRegionNum>"
                 "<DetectionRegionList/></DetectionRegionInfo>");
}

// A refused document must leave the editor as it was. The regions and the reply are therefore
// compared with their state before the call, besides the return value and the error code.
TEST(RegionDocuments, RefusedDocumentsKeepTheRegionsTheUserDrew) {
    const std::string good = detectionInfo("<DetectionRegionList><DetectionRegion>" + box(1, 2, 30, 40) +
                                           "</DetectionRegion></DetectionRegionList>");
    // The codes follow how far reading gets: text that does not parse, then a missing declaration
    // or an unknown root, then sizes that cannot be used. In the last row "x" is read as 0 rows,
    // which a detection grid refuses, while a move detection document accepts 0 rows.
    const struct Case {
        const char* name;
        std::string text;
        std::int32_t error;
    } cases[] = {
        {"not XML", "\x01garbage<<<", PLUGIN_ERROR_XML_PARSE},
        {"end tags that do not match", kDecl + "<MotionDetection><a></b></MotionDetection>", PLUGIN_ERROR_XML_PARSE},
        {"no declaration", "<MotionDetection><Grid/></MotionDetection>", PLUGIN_ERROR_XML_ELEMENT},
        {"another letter case", kDecl + "<motiondetection/>", PLUGIN_ERROR_XML_ELEMENT},
        {"unknown kind", kDecl + "<SnapLineList/>", PLUGIN_ERROR_XML_ELEMENT},
        {"declaration only", kDecl, PLUGIN_ERROR_XML_ELEMENT},
        {"zero resolution", detectionInfo("<ROI><HorizontalResolution>0</HorizontalResolution><VerticalResolution>576"
                                          "</VerticalResolution></ROI>"), PLUGIN_ERROR_BAD_ARGUMENT},
        {"negative resolution", detectionInfo("<ROI><HorizontalResolution>704</HorizontalResolution><VerticalResolution>-5"
                                              "</VerticalResolution></ROI>"), PLUGIN_ERROR_BAD_ARGUMENT},
        {"zero grid", detectionInfo("<RegionType>grid</RegionType><Grid><rowGranularity>x</rowGranularity><columnGranularity>4"
                                    "</columnGranularity></Grid>"), PLUGIN_ERROR_BAD_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRegionEditor editor;
        ASSERT_EQ(editor.SetRegionInfo(good.c_str()), 0);
        // Copied into a string before the refused call, so the later comparison does not depend on
        // a buffer that belongs to the editor.
        const std::string before = editor.GetRegionInfo();
        // Cleared because consecutive rows expect the same code, and a leftover one would pass for
        // a new one.
        SetPluginLastError(0);
        EXPECT_EQ(editor.SetRegionInfo(c.text.c_str()), -1);
        EXPECT_EQ(GetPluginLastError(), c.error);
        // One region means that the box from the good document survived; a reader that emptied the
        // model before checking the new document would leave 0.
        EXPECT_EQ(editor.Model().RegionCount(), 1u);
        EXPECT_EQ(editor.GetRegionInfo(), before);
    }
}

TEST(RegionDocuments, NoTextEmptiesRegionsAndCellsOnly) {
    CRegionEditor editor;
    // With 108 digits of "f" the cells of the 18 by 22 grid are all on, so the cell checked below
    // has to be switched off by the null call.
    std::string map(108, 'f');
    ASSERT_EQ(editor.SetRegionInfo((kDecl + "<MoveDetection><gridMap>" + map + "</gridMap></MoveDetection>").c_str()), 0);
    // Null is accepted as a request to empty the editor and returns 0, unlike the malformed texts,
    // which return -1.
    EXPECT_EQ(editor.SetRegionInfo(nullptr), 0);
    EXPECT_EQ(editor.Model().Cell(3, 3), 0);
    // The document kind outlives the clearing, so the editor still holds a move detection
    // document, now with an empty map.
    EXPECT_EQ(editor.Model().m_iKind, REGION_KIND_MOVE_DETECTION);
}

// Guards against recursion or a fixed limit that depends on the number of regions: the list is far
// longer than the stated maximum of 4.
TEST(RegionDocuments, AHundredThousandRegionsAreReadAndWritten) {
    std::string list;
    const std::string one = "<DetectionRegion>" + box(1, 2, 3, 4) + "</DetectionRegion>";
    // The final length is known, so the space is reserved once and the loop does not reallocate a
    // growing string.
    list.reserve(one.size() * 100000);
    for (int i = 0; i < 100000; ++i) list += one;
    CRegionEditor editor;
    const std::string text = detectionInfo("<MaxRegionNum>4</MaxRegionNum><DetectionRegionList>" + list + "</DetectionRegionList>");
    ASSERT_EQ(editor.SetRegionInfo(text.c_str()), 0);
    // The maximum limits drawing, not reading.
    EXPECT_EQ(editor.Model().RegionCount(), 100000u);
    // The regions are written in the same form as they were read, so the reply holds the whole
    // list plus its surrounding elements. A reply cut down to the maximum would be far shorter.
    EXPECT_GT(std::string(editor.GetRegionInfo()).size(), list.size());
}

}  // namespace
