// The detection region methods reach pane 0's region editor: documents in and out, drawing on and
// off, clearing, and the refusals with their last errors.
#include "config/last_error.h"
#include "control_test_support.h"

#include <string>

namespace {

// One rectangular region with the corners (1, 2), (30, 2), (30, 40) and (1, 40) on a 704 by 576
// grid. Element order and spacing match what the control writes, since the tests compare the
// returned text as a whole.
const std::string kDocument =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><DetectionRegionInfo><videoFormat>PAL</videoFormat><RegionType>roi"
    "</RegionType><ROI><HorizontalResolution>704</HorizontalResolution><VerticalResolution>576</VerticalResolution>"
    "</ROI><DisplayMode>shelter</DisplayMode><MaxRegionNum>4</MaxRegionNum><DetectionRegionList><DetectionRegion>"
    "<RegionCoordinatesList><RegionCoordinates><positionX>1</positionX><positionY>2</positionY></RegionCoordinates>"
    "<RegionCoordinates><positionX>30</positionX><positionY>2</positionY></RegionCoordinates><RegionCoordinates>"
    "<positionX>30</positionX><positionY>40</positionY></RegionCoordinates><RegionCoordinates><positionX>1</positionX>"
    "<positionY>40</positionY></RegionCoordinates></RegionCoordinatesList></DetectionRegion></DetectionRegionList>"
    "</DetectionRegionInfo>";

class MethodsRegionsTest : public ControlTest {};

TEST_F(MethodsRegionsTest, DocumentsGoInAndComeBackThroughPaneZero) {
    HostedControl hosted;
    ASSERT_TRUE(hosted.created());
    EXPECT_EQ(hosted.call("ZVA_SetRegionInfo", {Variant(kDocument)}), Variant(std::int32_t(0)));
    // Whole-text equality means that no element may be dropped, reordered or reformatted on the
    // way through the editor.
    EXPECT_EQ(hosted.call("ZVA_GetRegionInfo"), Variant(kDocument));
    EXPECT_EQ(hosted.call("ZVA_SetDrawStatus", {Variant(std::int32_t(1))}), Variant(std::int32_t(0)));
    // Clearing empties the list; the kind and sizes stay.
    EXPECT_EQ(hosted.call("ZVA_ClearRegion"), Variant(std::int32_t(0)));
    const std::string cleared = hosted.call("ZVA_GetRegionInfo").string();
    // The self-closed element is how an empty list is written, so finding it means that no region
    // is left.
    EXPECT_NE(cleared.find("<DetectionRegionList/>"), std::string::npos) << cleared;
    EXPECT_NE(cleared.find("<MaxRegionNum>4</MaxRegionNum>"), std::string::npos) << cleared;
}

TEST_F(MethodsRegionsTest, RefusalsSetTheLastErrorAndAMissingDocumentEmptiesTheRegions) {
    HostedControl hosted;
    ASSERT_EQ(hosted.call("ZVA_SetRegionInfo", {Variant(kDocument)}), Variant(std::int32_t(0)));
    // The two texts fail at different stages: the first is not well-formed XML, while the second
    // parses but lacks the elements the editor needs.
    const struct {
        const char* text;
        std::int32_t error;
    } cases[] = {{"not a document <", PLUGIN_ERROR_XML_PARSE}, {"<DetectionRegionInfo/>", PLUGIN_ERROR_XML_ELEMENT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hosted.call("ZVA_SetRegionInfo", {Variant(c.text)}), Variant(std::int32_t(-1)));
        // The error is read through the control itself and directly after the refused call, before
        // another method could change it.
        EXPECT_EQ(hosted.call("ZVA_GetLastError"), Variant(c.error));
        EXPECT_EQ(hosted.call("ZVA_GetRegionInfo"), Variant(kDocument));  // the regions are kept
    }
    // An empty text is accepted here and removes the regions, whereas ZVA_SetTextOverlay refuses
    // one as a bad argument. The document set at the start is still in place until this call, so
    // the empty list below is its doing.
    EXPECT_EQ(hosted.call("ZVA_SetRegionInfo", {Variant("")}), Variant(std::int32_t(0)));
    EXPECT_NE(hosted.call("ZVA_GetRegionInfo").string().find("<DetectionRegionList/>"), std::string::npos);
}

}  // namespace
