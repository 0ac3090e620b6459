// The box point list, preset and cruise documents: round trips, and what each reader refuses.
#include "config/last_error.h"
#include "fake_boxes.h"
#include "fisheye/fec_documents.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A point list of n PointPos; entry i gets id i + 1, and replace swaps in one entry's text.
std::string pointList(int n, int replaceAt = -1, const std::string& replacement = "") {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><FishBoxList>";
    for (int i = 0; i < n; ++i) {
        // The default index of -1 matches no entry, so the list comes out unmodified. A
        // replacement takes the place of one entry and keeps the total at n, so a refusal is due
        // to that entry and not to the count.
        if (i == replaceAt) {
            text += replacement;
            continue;
        }
        // The x text is the digits after "0.", so entries 1 to 9 get 0.1 to 0.9, while a tenth
        // gets "0.10", which is 0.1 again and still in range. The zoom of -0.05 is the one
        // negative value the tests see accepted.
        text += "<PointPos><id>" + std::to_string(i + 1) + "</id><xPoint>0." + std::to_string(i + 1) +
                "</xPoint><yPoint>0.5</yPoint><zPoint>-0.05</zPoint></PointPos>";
    }
    return text + "</FishBoxList>";
}

// The values are passed as text, so a case can write an empty id or a number outside its range
// exactly as it would stand in the document.
std::string pos(const char* id, const char* x, const char* y, const char* z) {
    return std::string("<PointPos><id>") + id + "</id><xPoint>" + x + "</xPoint><yPoint>" + y + "</yPoint><zPoint>" +
           z + "</zPoint></PointPos>";
}

}  // namespace

TEST(FecBoxList, NineBoxesRoundTripThroughThePointList) {
    FakeBoxes boxes;
    ASSERT_EQ(SetFishBoxListByXml(pointList(9).c_str(), &boxes, 320, 240), 0);
    ASSERT_EQ(boxes.boxes.size(), 9u);
    EXPECT_FLOAT_EQ(boxes.find(3)->x, 0.3f);
    // The list gave this box a zoom of -0.05, and storing it leaves the box hidden.
    EXPECT_FALSE(boxes.find(3)->show);
    // Changing the stored box directly shows that the reply is built from the store and is not the
    // earlier input text handed back.
    boxes.find(2)->zoom = 0.75f;
    const std::string reply = GetFishBoxPosList(&boxes);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the declaration, the root and box 1 must open the reply, with six decimals for each value.
    EXPECT_EQ(reply.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><FishBoxList><PointPos><id>1</id>"
                          "<xPoint>0.100000</xPoint><yPoint>0.500000</yPoint><zPoint>-0.050000</zPoint></PointPos>",
                          0),
              0u)
        << reply;
    EXPECT_NE(reply.find("<id>2</id><xPoint>0.200000</xPoint><yPoint>0.500000</yPoint><zPoint>0.750000</zPoint>"),
              std::string::npos);
    // A fresh store makes sure the values checked below come from the reply alone.
    FakeBoxes again;
    ASSERT_EQ(SetFishBoxListByXml(reply.c_str(), &again, 320, 240), 0);
    EXPECT_FLOAT_EQ(again.find(2)->zoom, 0.75f);
    EXPECT_FLOAT_EQ(again.find(9)->x, 0.9f);
}

TEST(FecBoxList, WithoutABoxPaneTheReplyStillListsNineEmptyBoxes) {
    // The zoom tells the two replies apart: 0.000010 when there is no pane at all, 0.500000 when a
    // pane exists but holds no boxes.
    const std::string reply = GetFishBoxPosList(nullptr);
    EXPECT_NE(reply.find("<id>9</id><xPoint>0.000000</xPoint><yPoint>0.000000</yPoint><zPoint>0.000010</zPoint>"),
              std::string::npos);
    FakeBoxes empty;
    EXPECT_NE(GetFishBoxPosList(&empty).find("<id>1</id><xPoint>0.000000</xPoint><yPoint>0.000000</yPoint>"
                                             "<zPoint>0.500000</zPoint>"),
              std::string::npos);
}

TEST(FecBoxList, ListsThatBreakARuleAreRefusedWithTheBoxesBeforeKept) {
    // Entries are stored one at a time as they pass, so the count kept equals the zero-based index
    // of the bad entry: replacing index 4 leaves boxes 1 to 4. The number of entries is checked
    // before that, so lists of eight or ten store nothing. Among these cases only unparsable text
    // sets the last error; a broken rule leaves it at 0.
    struct Case {
        const char* what;
        std::string text;
        std::int32_t lastError;  // 0: unchanged
        std::size_t kept;        // boxes stored before the refusal
    } cases[] = {
        {"eight boxes", pointList(8), 0, 0},
        {"ten boxes", pointList(10), 0, 0},
        {"zoom -0.06", pointList(9, 4, pos("5", "0.5", "0.5", "-0.06")), 0, 4},
        {"zoom 1.5", pointList(9, 0, pos("1", "0.5", "0.5", "1.5")), 0, 0},
        {"x above 1", pointList(9, 2, pos("3", "1.01", "0.5", "0.5")), 0, 2},
        {"id 10", pointList(9, 8, pos("10", "0.5", "0.5", "0.5")), 0, 8},
        {"no zPoint", pointList(9, 1, "<PointPos><id>2</id><xPoint>0.5</xPoint><yPoint>0.5</yPoint></PointPos>"), 0, 1},
        {"empty id", pointList(9, 1, pos("", "0.5", "0.5", "0.5")), 0, 1},
        {"not a list", "<?xml version=\"1.0\"?><Other/>", 0, 0},
        {"not XML", "<FishBoxList><PointPos>", PLUGIN_ERROR_XML_PARSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBoxes boxes;
        // The last error outlives a call, so it is cleared for each case; otherwise a code from an
        // earlier case could pass for this one's.
        SetPluginLastError(0);
        EXPECT_EQ(SetFishBoxListByXml(c.text.c_str(), &boxes, 320, 240), -1);
        EXPECT_EQ(GetPluginLastError(), c.lastError);
        EXPECT_EQ(boxes.boxes.size(), c.kept);
    }
    // The last case of the loop left the parse error behind, and clearing it lets the null
    // document show its own code.
    SetPluginLastError(0);
    FakeBoxes boxes;
    EXPECT_EQ(SetFishBoxListByXml(nullptr, &boxes, 320, 240), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(SetFishBoxListByXml(pointList(9).c_str(), nullptr, 320, 240), -1);  // no box pane
    // x of 1 and id 0 are in range (a box of id 0 is stored, never shown).
    EXPECT_EQ(SetFishBoxListByXml(pointList(9, 0, pos("0", "1", "0", "0")).c_str(), &boxes, 320, 240), 0);
    // The accepted list also carried a zoom of 0, so the lower end of the zoom range is covered by
    // the same call.
    EXPECT_NE(boxes.find(0), nullptr);
}

TEST(FecPresetDocument, APresetRoundTripsAndBadOnesAreRefused) {
    // Quarters are exact in binary floating point, so the six printed decimals can be compared as
    // literal text.
    const std::string text = WriteFecPreset(0.25f, 0.5f, 0.75f);
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"utf-8\"?><FishEyePreset><xPoint>0.250000</xPoint>"
                    "<yPoint>0.500000</yPoint><zPoint>0.750000</zPoint></FishEyePreset>");
    FecPreset preset;
    ASSERT_EQ(ReadFecPreset(text.c_str(), &preset), FecDocumentResult::Ok);
    EXPECT_FLOAT_EQ(preset.x, 0.25f);
    EXPECT_FLOAT_EQ(preset.zoom, 0.75f);
    // Both ends of the range, 0 and 1, are accepted for a preset, and the XML declaration may be
    // left out.
    EXPECT_EQ(ReadFecPreset("<FishEyePreset><xPoint>0</xPoint><yPoint>1</yPoint><zPoint>0</zPoint></FishEyePreset>",
                            &preset),
              FecDocumentResult::Ok);
    // Invalid means the text parsed but its content broke a rule, and it leaves the last error at
    // 0; the other two refusals set one. The "nan" case matters because every ordered comparison
    // with NaN is false, so a test for "below 0 or above 1" alone would let it through.
    struct Case {
        const char* what;
        const char* text;
        FecDocumentResult result;
        std::int32_t lastError;
    } cases[] = {
        {"absent", nullptr, FecDocumentResult::Absent, PLUGIN_ERROR_BAD_ARGUMENT},
        {"not XML", "<FishEyePreset><xPoint>", FecDocumentResult::NotParsed, PLUGIN_ERROR_XML_PARSE},
        {"no zoom", "<FishEyePreset><xPoint>0.1</xPoint><yPoint>0.1</yPoint></FishEyePreset>",
         FecDocumentResult::Invalid, 0},
        {"zoom above 1", "<FishEyePreset><xPoint>0.1</xPoint><yPoint>0.1</yPoint><zPoint>1.2</zPoint></FishEyePreset>",
         FecDocumentResult::Invalid, 0},
        {"not a number", "<FishEyePreset><xPoint>nan</xPoint><yPoint>0.1</yPoint><zPoint>0.2</zPoint></FishEyePreset>",
         FecDocumentResult::Invalid, 0},
        {"other root", "<Preset><xPoint>0.1</xPoint><yPoint>0.1</yPoint><zPoint>0.2</zPoint></Preset>",
         FecDocumentResult::Invalid, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetPluginLastError(0);
        EXPECT_EQ(ReadFecPreset(c.text, &preset), c.result);
        EXPECT_EQ(GetPluginLastError(), c.lastError);
    }
}

TEST(FecCruiseDocument, PresetsAreReadInOrderAndOneBadPresetRefusesTheTour) {
    // The y of 0.5 and zoom of 0.3 are fixed at valid values, so only the x or the time passed in
    // can make an entry fail.
    auto preset = [](const char* x, const char* time) {
        return std::string("<Preset><xPoint>") + x + "</xPoint><yPoint>0.5</yPoint><zPoint>0.3</zPoint><time>" + time +
               "</time></Preset>";
    };
    auto cruise = [](const std::string& presets) {
        return "<?xml version=\"1.0\"?><FishEyePresetList>" + presets + "</FishEyePresetList>";
    };
    std::vector<FecPreset> presets;
    // A time of 0 is accepted, and the differing x values show that the order of the document is
    // kept.
    ASSERT_EQ(ReadFecCruise(cruise(preset("0.2", "3") + preset("0.7", "0")).c_str(), &presets), FecDocumentResult::Ok);
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_FLOAT_EQ(presets[1].x, 0.7f);
    EXPECT_EQ(presets[0].seconds, 3);
    EXPECT_EQ(presets[1].seconds, 0);
    std::string many;
    // Each entry is valid by itself, so only the count, one above the limit of 256, can cause the
    // refusal.
    for (int i = 0; i < 257; ++i) many += preset("0.5", "1");
    // Unlike the single preset, a tour's x may not be 0. That case puts a good entry first, so the
    // reader must not leave it in the output when the second one fails.
    struct Case {
        const char* what;
        std::string text;
    } refused[] = {
        {"no presets", cruise("")},
        {"second x is 0", cruise(preset("0.2", "1") + preset("0", "1"))},
        {"negative time", cruise(preset("0.2", "-1"))},
        {"no time", cruise("<Preset><xPoint>0.2</xPoint><yPoint>0.5</yPoint><zPoint>0.3</zPoint></Preset>")},
        {"257 presets", cruise(many)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        // The accepted tour above left two presets in the vector; without clearing it, the check
        // for an empty result could not tell leftovers from newly read entries.
        presets.clear();
        EXPECT_EQ(ReadFecCruise(c.text.c_str(), &presets), FecDocumentResult::Invalid);
        EXPECT_TRUE(presets.empty());
    }
    EXPECT_EQ(ReadFecCruise(nullptr, &presets), FecDocumentResult::Absent);
    EXPECT_EQ(ReadFecCruise("<a>", &presets), FecDocumentResult::NotParsed);
}
