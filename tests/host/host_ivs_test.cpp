// IVS rules end to end through zelvane-host --stdio with the simulated engine on its virtual
// clock: the page loads line and polygon rules, edits them with the mouse over live video and
// over a snapshot picture downloaded from the device, and reads them back.
#include "host_test_support.h"
#include "platform/image_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A horizontal line with id 3 at half height, from a quarter to three quarters of the width. In
// the 800 x 600 control it runs from about x 200 to x 600 at y 300, so both tests can aim at its
// middle, (400, 300).
const char* const kLines =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><SnapLineList><SnapLine><id>3</id><LineType>1</LineType>"
    "<color><r>0</r><g>255</g><b>0</b></color><Tips>door</Tips><StartPos><x>0.25</x><y>0.5</y></StartPos>"
    "<EndPos><x>0.75</x><y>0.5</y></EndPos></SnapLine></SnapLineList>";

class HostIvsTest : public HostSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.running());
        // The clock goes virtual before any stream or download starts, so the steps below decide
        // how far those get.
        ASSERT_EQ(Engine("clock virtual"), 0);
        // Input and Picture address control 1, so the new control must get that number.
        ASSERT_EQ(host_.request(Json{{"op", "create"}})["control"], 1);
        Call("ZVA_ArrangeWindow", {1});
        ASSERT_EQ(Call("ZVA_SetPlayModeType", {6}), 0);
    }
    // The zero-length pump after each input lets the host work through it before the next one is
    // sent.
    void Input(const char* type, int x, int y) {
        host_.request(Json{{"op", "input"}, {"control", 1}, {"type", type}, {"x", x}, {"y", y}});
        host_.request(Json{{"op", "pump"}, {"ms", 0}});
    }
    void Drag(int x0, int y0, int x1, int y1) {
        Input("lbuttondown", x0, y0);
        Input("mousemove", (x0 + x1) / 2, (y0 + y1) / 2);
        Input("mousemove", x1, y1);
        Input("lbuttonup", x1, y1);
        host_.request(Json{{"op", "pump"}, {"ms", 600}});  // the next press is no double click
    }
    // A drag of no length, so it also ends with the pause that keeps successive clicks from
    // pairing up.
    void Click(int x, int y) { Drag(x, y, x, y); }
    // Settles first so that late events are included, then empties the whole log, other events
    // too: each call returns what came since the previous one.
    std::vector<Json> PluginEvents() {
        host_.settle();
        std::vector<Json> found;
        for (const Json& event : host_.events()) {
            if (event["event"] == "PluginEventHandler") found.push_back(event["args"]);
        }
        host_.events().clear();
        return found;
    }
    // The control's picture, as the page would see it.
    plat::LoadedImage Picture() {
        const std::string path = home_.path() + "/picture.png";
        host_.request(Json{{"op", "snapshot"}, {"control", 1}, {"path", path}});
        return plat::loadImageFile(path);
    }
};

TEST_F(HostIvsTest, RulesAreEditedOverLiveVideoAndReadBack) {
    Call("SetServerInfo", {kSimServerInfo});
    ASSERT_EQ(Call("StartRealPlay", {1, 0}), 0);
    Step(200);
    ASSERT_EQ(Call("ZVA_SetSnapLineInfo", {kLines}), 0);
    ASSERT_EQ(Call("ZVA_SetSnapDrawMode", {0, 0}), 0);
    // Drops what loading the rules and starting the stream raised, so the front event below comes
    // from the drag.
    PluginEvents();
    // Pane 0's picture lies at (1, 1) of the control, 798 x 598: fractions are (x - 1) / 798 and
    // (y - 1) / 598.
    Drag(400, 300, 400, 360);  // the line's middle, 60 pixels down
    const std::vector<Json> events = PluginEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), (Json{67, 3, 1}));
    const std::string lines = Call("ZVA_GetSnapLineInfo").get<std::string>();
    // The start point moved along with the middle: 0.5 + 60 / 598 = 0.600334, with x unchanged.
    EXPECT_NE(lines.find("<StartPos><x>0.250000</x><y>0.600334</y></StartPos>"), std::string::npos) << lines;

    ASSERT_EQ(Call("ZVA_SetSnapDrawMode", {0, 2}), 0);
    // Three corners, then a click one pixel off the first, which closes the polygon instead of
    // adding a fourth point.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{160, 120}, {480, 120}, {480, 360}, {161, 121}}) {
        Click(x, y);
    }
    const std::string polygons = Call("ZVA_GetSnapPolygonInfo").get<std::string>();
    EXPECT_NE(polygons.find("<isClosed>true</isClosed>"), std::string::npos) << polygons;
    // The third corner, (479 / 798, 359 / 598), directly before the end of the list shows that the
    // closing click left no point.
    EXPECT_NE(polygons.find("<point><x>0.600251</x><y>0.600334</y></point></pointList>"), std::string::npos)
        << polygons;
    EXPECT_EQ(Call("ZVA_ClearSnapInfo", {4}), 0);
    EXPECT_EQ(Call("ZVA_GetSnapPolygonInfo"), "<?xml version=\"1.0\" encoding=\"utf-8\"?><SnapPolygonList/>");
}

TEST_F(HostIvsTest, RulesAreDrawnAndEditedOverADownloadedSnapshot) {
    ASSERT_EQ(Call("ZVA_StartSnapPicDownLoad",
                   {"http://127.0.0.1/PSIA/streaming/channels/101/picture", "", "scene.jpg", "", "viewpic"}),
              0);
    // Enough virtual time for the download to finish; its event must be the only one.
    Step(1100);
    EXPECT_EQ(PluginEvents(), (std::vector<Json>{Json{66, 0, 0}}));
    ASSERT_EQ(Call("ZVA_SnapLoadImage", {""}), 0);
    ASSERT_EQ(Call("ZVA_SetSnapLineInfo", {kLines}), 0);
    Step(200);
    plat::LoadedImage picture = Picture();
    ASSERT_TRUE(picture) << picture.message;
    const plat::Pixel onLine = picture.surface->at(400, 300);
    // The mask drops the top byte, leaving the colour alone.
    EXPECT_EQ(onLine & 0xFFFFFF, 0x00FF00u) << std::hex << onLine;  // the line, green
    const plat::Pixel aside = picture.surface->at(100, 100);
    EXPECT_GT(aside & 0xFF, 0x80u) << std::hex << aside;  // channel 1's blue picture

    ASSERT_EQ(Call("ZVA_SetSnapDrawMode", {0, 1}), 0);
    // Drawn from bottom right to top left, yet the points start at the top left: (159 / 798, 119 /
    // 598), then (559 / 798, 119 / 598).
    Drag(560, 480, 160, 120);
    const std::string polygons = Call("ZVA_GetSnapPolygonInfo").get<std::string>();
    EXPECT_NE(polygons.find("<polygonType>0</polygonType>"), std::string::npos) << polygons;
    EXPECT_NE(polygons.find("<point><x>0.199248</x><y>0.198997</y></point><point><x>0.700501</x><y>0.198997</y>"),
              std::string::npos)
        << polygons;
    EXPECT_EQ(Call("ZVA_DelSnapTestPic"), 0);
    // The same call succeeded above; with the picture deleted it fails.
    EXPECT_EQ(Call("ZVA_SnapLoadImage", {""}), -1);
}

}  // namespace
