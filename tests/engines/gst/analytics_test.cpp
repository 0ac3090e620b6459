// Device analytics (KV_EnableIVS): ONVIF metadata documents become shapes (what a device may send,
// well or badly formed), RTP packets join into documents, and against the simulator's analytics
// stream the shapes are outlined in the window only while the switch is on.
#include "engine_fixture.h"
#include "onvif_metadata.h"

#include <algorithm>

using namespace gsttest;
using namespace std::chrono_literals;

namespace {

std::string stream(const std::string& frame, const std::string& extra = "") {
    return "<?xml version=\"1.0\"?><tt:MetadataStream xmlns:tt=\"http://www.onvif.org/ver10/schema\">" + extra +
           "<tt:VideoAnalytics>" + frame + "</tt:VideoAnalytics></tt:MetadataStream>";
}

std::string object(const std::string& box, const std::string& inShape = "", const std::string& inAppearance = "") {
    return "<tt:Object ObjectId=\"1\"><tt:Appearance><tt:Shape><tt:BoundingBox " + box + "/>" + inShape +
           "</tt:Shape>" + inAppearance + "</tt:Appearance></tt:Object>";
}

const std::string goodBox = "left=\"-0.5\" top=\"0.5\" right=\"0.0\" bottom=\"-0.25\"";

TEST(AnalyticsParse, DocumentsGiveShapesAndAnythingBadGivesNothing) {
    const std::string padding(kovel::maxMetadataDocumentBytes, ' ');
    std::string many;
    for (int i = 0; i < 200; ++i) many += object(goodBox);
    struct Case {
        const char* name;
        std::string text;
        bool document;  // a usable document (analytics present)
        std::size_t shapes;
    } cases[] = {
        {"two objects", stream("<tt:Frame UtcTime=\"2024-01-01T00:00:00Z\">" + object(goodBox) +
                               object("left=\"0.2\" top=\"-0.4\" right=\"0.5\" bottom=\"-0.8\"") + "</tt:Frame>"),
         true, 2},
        {"default namespace",
         "<MetadataStream xmlns=\"http://www.onvif.org/ver10/schema\"><VideoAnalytics><Frame><Object><Appearance>"
         "<Shape><BoundingBox left=\"-1\" top=\"1\" right=\"1\" bottom=\"-1\"/></Shape></Appearance></Object>"
         "</Frame></VideoAnalytics></MetadataStream>",
         true, 1},
        {"a frame without objects clears", stream("<tt:Frame/>"), true, 0},
        {"events only", "<tt:MetadataStream xmlns:tt=\"x\"><tt:Event/></tt:MetadataStream>", false, 0},
        {"another root", "<tt:Other xmlns:tt=\"x\"><tt:VideoAnalytics/></tt:Other>", false, 0},
        {"broken XML", stream("<tt:Frame>" + object(goodBox)).substr(0, 150), false, 0},
        {"not XML", "\x01\x02garbage", false, 0},
        {"empty", "", false, 0},
        {"missing bottom", stream("<tt:Frame>" + object("left=\"0\" top=\"0\" right=\"0.5\"") + "</tt:Frame>"), true,
         0},
        {"no bounding box", stream("<tt:Frame><tt:Object><tt:Appearance/></tt:Object></tt:Frame>"), true, 0},
        {"NaN", stream("<tt:Frame>" + object("left=\"nan\" top=\"0\" right=\"0.5\" bottom=\"0\"") + "</tt:Frame>"),
         true, 0},
        {"infinity",
         stream("<tt:Frame>" + object("left=\"0\" top=\"inf\" right=\"0.5\" bottom=\"0\"") + "</tt:Frame>"), true, 0},
        {"out of range",
         stream("<tt:Frame>" + object("left=\"0\" top=\"0\" right=\"1.5\" bottom=\"0\"") + "</tt:Frame>"), true, 0},
        {"trailing text",
         stream("<tt:Frame>" + object("left=\"0\" top=\"0\" right=\"0.5x\" bottom=\"0\"") + "</tt:Frame>"), true, 0},
        {"over the size cap", stream("<tt:Frame>" + object(goodBox) + "</tt:Frame>", "<!--" + padding + "-->"), false,
         0},
        {"a bad object beside a good one",
         stream("<tt:Frame>" + object("left=\"x\" top=\"0\" right=\"0\" bottom=\"0\"") + object(goodBox) +
                "</tt:Frame>"),
         true, 1},
        {"many objects are capped", stream("<tt:Frame>" + many + "</tt:Frame>"), true, kovel::maxAnalyticsShapes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto shapes = kovel::parseMetadataDocument(c.text);
        ASSERT_EQ(shapes.has_value(), c.document);
        if (shapes) {
            EXPECT_EQ(shapes->size(), c.shapes);
        }
    }
}

TEST(AnalyticsParse, NormalizedCoordinatesMapToThePictureWithPolygonClassAndTransformation) {
    auto shapes = kovel::parseMetadataDocument(stream(
        "<tt:Frame>" +
        object(goodBox,
               "<tt:Polygon><tt:Point x=\"-1\" y=\"1\"/><tt:Point x=\"1\" y=\"1\"/><tt:Point x=\"0\" y=\"-1\"/>"
               "</tt:Polygon>",
               "<tt:Class><tt:Type Likelihood=\"0.9\"> Human </tt:Type></tt:Class>") +
        object("left=\"0\" top=\"0\" right=\"0.5\" bottom=\"0.5\"",
               "<tt:Polygon><tt:Point x=\"0\" y=\"0\"/><tt:Point x=\"9\" y=\"0\"/><tt:Point x=\"0\" y=\"1\"/>"
               "</tt:Polygon>") +
        "</tt:Frame>"));
    ASSERT_TRUE(shapes);
    ASSERT_EQ(shapes->size(), 2u);
    const kovel::AnalyticsShape& a = (*shapes)[0];
    EXPECT_DOUBLE_EQ(a.topLeft.x, 0.25);
    EXPECT_DOUBLE_EQ(a.topLeft.y, 0.25);
    EXPECT_DOUBLE_EQ(a.bottomRight.x, 0.5);
    EXPECT_DOUBLE_EQ(a.bottomRight.y, 0.625);
    EXPECT_EQ(a.className, "Human");
    ASSERT_EQ(a.polygon.size(), 3u);
    EXPECT_DOUBLE_EQ(a.polygon[1].x, 1.0);
    EXPECT_DOUBLE_EQ(a.polygon[1].y, 0.0);
    EXPECT_DOUBLE_EQ(a.polygon[2].x, 0.5);
    EXPECT_DOUBLE_EQ(a.polygon[2].y, 1.0);
    // A polygon with a point out of range is left out; its box stays. Top and bottom may come either way.
    const kovel::AnalyticsShape& b = (*shapes)[1];
    EXPECT_TRUE(b.polygon.empty());
    EXPECT_DOUBLE_EQ(b.topLeft.y, 0.25);
    EXPECT_DOUBLE_EQ(b.bottomRight.y, 0.5);
    EXPECT_TRUE(b.className.empty());

    // Pixel coordinates of a 320x240 picture, mapped by the frame's transformation.
    auto pixels = kovel::parseMetadataDocument(stream(
        "<tt:Frame><tt:Transformation><tt:Translate x=\"-1\" y=\"1\"/><tt:Scale x=\"0.00625\" y=\"-0.0083333333\"/>"
        "</tt:Transformation>" +
        object("left=\"80\" top=\"60\" right=\"160\" bottom=\"150\"") + "</tt:Frame>"));
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->size(), 1u);
    EXPECT_NEAR((*pixels)[0].topLeft.x * 320, 80, 0.01);
    EXPECT_NEAR((*pixels)[0].topLeft.y * 240, 60, 0.01);
    EXPECT_NEAR((*pixels)[0].bottomRight.x * 320, 160, 0.01);
    EXPECT_NEAR((*pixels)[0].bottomRight.y * 240, 150, 0.01);
}

TEST(AnalyticsAssembly, PacketsJoinUntilTheMarkerAndGapsOrOversizeDropTheDocument) {
    kovel::MetadataAssembler assembler;
    auto push = [&](const std::string& text, std::uint16_t sequence, bool marker) {
        return assembler.push(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), sequence, marker);
    };
    EXPECT_FALSE(push("<a>", 10, false));
    EXPECT_FALSE(push("x", 11, false));
    EXPECT_EQ(push("</a>", 12, true).value_or(""), "<a>x</a>");
    // A lost packet: that document is dropped, the next one comes whole.
    EXPECT_FALSE(push("<b>", 13, false));
    EXPECT_FALSE(push("</b>", 15, true));
    EXPECT_EQ(push("<b/>", 16, true).value_or(""), "<b/>");
    // After a reset (a discontinuity) any number follows; sequence numbers wrap.
    EXPECT_FALSE(push("<c>", 40, false));
    assembler.reset();
    EXPECT_FALSE(push("<c>", 65535, false));
    EXPECT_EQ(push("</c>", 0, true).value_or(""), "<c></c>");
    // Past the cap nothing is kept up to the marker.
    const std::string chunk(64 * 1024, 'z');
    std::uint16_t sequence = 1;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(push(chunk, sequence++, false));
    EXPECT_FALSE(push("end", sequence++, true));
    EXPECT_EQ(push("<d/>", sequence++, true).value_or(""), "<d/>");

    kovel::AnalyticsShapes store;
    EXPECT_TRUE(store.fresh(0).empty());
    store.update({kovel::AnalyticsShape{}}, 5000);
    EXPECT_EQ(store.fresh(5000 + kovel::analyticsFreshMs).size(), 1u);
    EXPECT_TRUE(store.fresh(5001 + kovel::analyticsFreshMs).empty());
}

// ---- Against the simulator -------------------------------------------------------------------

// The outline's colour is written as it is. Decoded pictures can hold single pixels of it too
// (chroma fringes clipped at a ball's edge), never a straight run: outlines are found as rows with
// a run of at least 16 such pixels.
bool outlineColour(std::uint32_t p) { return p == 0xFF00FF00; }

int outlineRows(const VideoWindow& window, int top, int bottom) {
    int rows = 0;
    for (int y = top; y < bottom; ++y) {
        int run = 0, longest = 0;
        for (int x = 0; x < 320; ++x) {
            run = outlineColour(window.pixel(x, y)) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        rows += longest >= 16;
    }
    return rows;
}

class Analytics : public ::testing::Test {
protected:
    void SetUp() override {
        ensureEngine();
        ASSERT_GT(device().rtspPort, 0);
    }
    int play(int number, KV_HWND window) {
        return KV_Play(device().rtsp("/PSIA/streaming/channels/" + std::to_string(number)).c_str(), simAuth, 0, window,
                       "", "", 0);
    }
};

TEST_F(Analytics, TheDevicesBoxesAreOutlinedOnlyWhileTheSwitchIsOn) {
    // The picture (320x240) fills a window of its size: the simulator's still box, x 25 %..50 % and
    // y 25 %..62.5 %, has its outline at x 80..159 and y 60..149; its moving box stays in y 70 %..90 %.
    VideoWindow window(320, 240);
    int handle = play(9903, window.handle());
    ASSERT_GE(handle, 0) << KV_GetLastError();
    ASSERT_TRUE(waitUntil([&] { return framesDisplayed(handle) >= 5; }, 15s));
    EXPECT_EQ(outlineRows(window, 0, 240), 0);

    ASSERT_EQ(KV_EnableIVS(handle, 1), 0);
    const struct {
        int x, y;
    } edges[] = {{85, 60}, {120, 61}, {155, 60}, {80, 70}, {81, 140}, {159, 100}, {158, 75}, {120, 149}, {100, 148}};
    auto boxShown = [&] {
        for (const auto& e : edges)
            if (!outlineColour(window.pixel(e.x, e.y))) return false;
        return true;
    };
    ASSERT_TRUE(waitUntil(boxShown, 10s));
    EXPECT_EQ(outlineRows(window, 62, 148), 0);  // an outline, not a fill
    EXPECT_EQ(outlineRows(window, 150, 166), 0);
    EXPECT_TRUE(waitUntil([&] { return outlineRows(window, 166, 218) >= 4; }, 10s));

    // Off: the shown picture is drawn again without them at once, and so are the next ones.
    ASSERT_EQ(KV_EnableIVS(handle, 0), 0);
    EXPECT_EQ(outlineRows(window, 0, 240), 0);
    const int frames = framesDisplayed(handle);
    ASSERT_TRUE(waitUntil([&] { return framesDisplayed(handle) >= frames + 5; }, 10s));
    EXPECT_EQ(outlineRows(window, 0, 240), 0);
    EXPECT_EQ(KV_Stop(handle), 0);
}

TEST_F(Analytics, AStreamWithoutMetadataDrawsNothing) {
    VideoWindow window(320, 240);
    int handle = play(101, window.handle());
    ASSERT_GE(handle, 0) << KV_GetLastError();
    ASSERT_EQ(KV_EnableIVS(handle, 1), 0);
    ASSERT_TRUE(waitUntil([&] { return framesDisplayed(handle) >= 15; }, 15s));
    EXPECT_EQ(outlineRows(window, 0, 240), 0);
    EXPECT_EQ(KV_Stop(handle), 0);
}

}  // namespace
