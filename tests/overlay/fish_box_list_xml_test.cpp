// The overlay editor's own form of the fisheye box list: a round trip through the editor, the
// bounds a read centre is held within, and what is refused.
#include "config/last_error.h"
#include "overlay/overlay_editor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The size elements come before the boxes, and callers that pass only boxes get 1280 x 720.
std::string document(const std::string& boxes, const char* size = "<videoResolutionWidth>1280</videoResolutionWidth>"
                                                                   "<videoResolutionHeight>720</videoResolutionHeight>") {
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><FishBoxList>") + size + boxes + "</FishBoxList>";
}

// A null show, x or y leaves its element out altogether, which is different from an empty element.
std::string box(const char* id, const char* show, const char* x, const char* y) {
    std::string text = std::string("<FishBox><id>") + id + "</id>";
    if (show) text += std::string("<show>") + show + "</show>";
    if (x) text += std::string("<positionX>") + x + "</positionX>";
    if (y) text += std::string("<positionY>") + y + "</positionY>";
    return text + "</FishBox>";
}

}  // namespace

TEST(FishBoxListXml, TheEditorsBoxesRoundTripWithTheirVideoSize) {
    COverlayEditor editor;
    ASSERT_EQ(editor.SetFishBoxListXml(document(box("2", "true", "0.25", "0.5") + box("5", "false", "0.75", "0.4")).c_str()), 0);
    const std::string text = editor.GetFishBoxListXml();
    // Positions are written with six decimals, so 0.25 comes back as 0.250000 and the expected
    // boxes are spelled out instead of built with box().
    EXPECT_EQ(text, document("<FishBox><id>2</id><show>true</show><positionX>0.250000</positionX><positionY>0.500000"
                             "</positionY></FishBox><FishBox><id>5</id><show>false</show><positionX>0.750000</positionX>"
                             "<positionY>0.400000</positionY></FishBox>"));
    COverlayEditor again;
    ASSERT_EQ(again.SetFishBoxListXml(text.c_str()), 0);
    // Reading the written text and writing it again must give the same text, so repeated saving
    // does not drift.
    EXPECT_EQ(again.GetFishBoxListXml(), text);
    // The size is given once per document but stored in the box.
    EXPECT_EQ(again.CopyFishBoxes().boxes.at(0).videoWidth, 1280);
}

// x is held within 0.00625 to 0.99375 and y within 0.008333334 to 0.9916667, so a y of -3 becomes
// 0.008333334. A missing y discards the given x of 0.5 as well, and that box stays at 0, 0 without
// being pulled to the bounds. Any show text here other than "false" shows the box, but a missing
// element leaves it hidden.
TEST(FishBoxListXml, ReadCentresAreHeldInsideAndShowIsFalseOnlyForFalse) {
    struct Case {
        const char* what;
        std::string boxes;
        float x, y;
        bool show;
    } cases[] = {
        {"x of 1", box("1", "true", "1", "0.5"), 0.99375f, 0.5f, true},
        {"below the bounds", box("1", "yes", "0", "-3"), 0.00625f, 0.008333334f, true},
        {"above the bounds", box("1", "TRUE", "7", "1"), 0.99375f, 0.9916667f, true},
        {"no position: a fresh box at 0, 0", box("1", "false", "0.5", nullptr), 0.0f, 0.0f, false},
        {"no show", box("1", nullptr, "0.5", "0.5"), 0.5f, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new editor for each case, so no box carries over into the size check.
        COverlayEditor editor;
        ASSERT_EQ(editor.SetFishBoxListXml(document(c.boxes).c_str()), 0);
        const FishBoxList list = editor.CopyFishBoxes();
        ASSERT_EQ(list.boxes.size(), 1u);
        EXPECT_FLOAT_EQ(list.boxes[0].x, c.x);
        EXPECT_FLOAT_EQ(list.boxes[0].y, c.y);
        EXPECT_EQ(list.boxes[0].show, c.show);
    }
}

TEST(FishBoxListXml, ABadDocumentLeavesTheListAndANullTextEmptiesIt) {
    COverlayEditor editor;
    ASSERT_EQ(editor.SetFishBoxListXml(document(box("3", "true", "0.5", "0.5") + box("3", "true", "0.2", "0.2")).c_str()), 0);
    ASSERT_EQ(editor.CopyFishBoxes().boxes.size(), 1u);  // the same id is replaced
    // Clears the error so that the code read below must come from the failed call.
    SetPluginLastError(0);
    EXPECT_EQ(editor.SetFishBoxListXml("<FishBoxList><FishBox>"), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_XML_PARSE);
    // Well-formed XML with the wrong root gives the element error, not the parse error.
    EXPECT_EQ(editor.SetFishBoxListXml("<?xml version=\"1.0\"?><Other/>"), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_XML_ELEMENT);
    EXPECT_EQ(editor.CopyFishBoxes().boxes.size(), 1u);
    // Null is not an error: it returns 0 and clears the list, unlike the two refused documents.
    EXPECT_EQ(editor.SetFishBoxListXml(nullptr), 0);
    EXPECT_TRUE(editor.CopyFishBoxes().boxes.empty());
}
