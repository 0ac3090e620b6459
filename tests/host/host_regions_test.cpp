// The detection region editor end to end: zelvane-host --stdio with the simulated engine, a
// control of one pane playing a live stream, each kind of region document loaded by the page,
// a region drawn with the mouse, the edited document read back, and the regions in the picture.
#include "host_test_support.h"
#include "platform/image_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kServerInfo =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><ServerInfo><IP>127.0.0.1</IP><RTSPPort>554</RTSPPort>"
    "<TotalChannelNum>4</TotalChannelNum><AnalogChannelNum>4</AnalogChannelNum><Authorization></Authorization>"
    "</ServerInfo>";
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Lists the corners from left bottom through right bottom and right top to left top, without white
// space. The replies are searched for this exact text, so the order and spelling must match what
// the control writes.
std::string box(int l, int b, int r, int t) {
    const int p[4][2] = {{l, b}, {r, b}, {r, t}, {l, t}};
    std::string s = "<RegionCoordinatesList>";
    for (const auto& q : p) {
        s += "<RegionCoordinates><positionX>" + std::to_string(q[0]) + "</positionX><positionY>" + std::to_string(q[1]) +
             "</positionY></RegionCoordinates>";
    }
    return s + "</RegionCoordinatesList>";
}

class HostRegionsTest : public ::testing::Test {
protected:
    // A failure is recorded with EXPECT, because ASSERT cannot leave a function that returns a
    // value. The caller then gets null, which fails its own comparison with 0 as well.
    Json Call(const std::string& method, Json args = Json::array()) {
        const Json answer = host_.request(Json{{"op", "call"}, {"control", control_}, {"method", method}, {"args", args}});
        EXPECT_EQ(answer.value("ok", false), true) << method << ": " << answer;
        return answer.value("result", Json());
    }
    // Takes pixels counted from the top left, and settles so that the host has pumped before the
    // next input or call.
    void Input(const char* type, int x, int y) {
        const Json answer = host_.request(Json{{"op", "input"}, {"control", control_}, {"type", type}, {"x", x}, {"y", y}});
        ASSERT_EQ(answer.value("ok", false), true) << answer;
        host_.settle();
    }
    // The engine and the host are told the time separately, so both move by the same amount, the
    // engine first.
    void Step(std::int64_t ms) {
        ASSERT_EQ(host_.request(Json{{"op", "engine"}, {"text", "advance " + std::to_string(ms)}})["ok"], true);
        ASSERT_EQ(host_.request(Json{{"op", "pump"}, {"ms", ms}})["ok"], true);
    }

    // Must stay before host_: the host needs the path when it starts, and members are destroyed in
    // reverse order, so the process is gone before its folder is removed.
    TempHome home_;
    HostProcess host_{home_, ModuleDirArguments()};
    int control_ = 0;
};

TEST_F(HostRegionsTest, EachKindIsLoadedEditedWithTheMouseReadBackAndShownOverLiveVideo) {
    const std::string old = box(10, 10, 100, 100);
    // One gridMap row of 22 columns takes six hex digits, top row first. Rows 0 to 2 are blank,
    // then rows 3 to 5 hold 0000e0, whose set bits, counted from the left, are columns 16 to 18.
    const struct Case {
        const char* name;
        const char* playMode;
        std::string document;
        // Document y runs upwards in a picture 576 high, so y 100 and 200 become 476 and 376,
        // hence box(500, 376, 600, 476). A grid cell is 704 / 22 = 32 by 576 / 18 = 32 pixels: x
        // 500 and 600 round to columns 16 and 19, y 100 and 200 to rows 3 and 6, which counted
        // upwards are 15 and 12, hence box(16, 12, 19, 15).
        std::vector<std::string> inReply;     // after a drag from (500, 100) to (600, 200)
        // The tamper document holds one region, so the drawn one must replace the old one; the
        // detection and privacy lists keep theirs and gain a second.
        std::vector<std::string> notInReply;
        bool grey;  // the drawn region is a grey box in the picture (else a red frame or cells)
    } cases[] = {
        {"detection regions", "motiondetect",
         kDecl + "<DetectionRegionInfo><DisplayMode>shelter</DisplayMode><DetectionRegionList><DetectionRegion>" + old +
             "</DetectionRegion></DetectionRegionList></DetectionRegionInfo>",
         {old, box(500, 376, 600, 476)}, {}, true},
        {"motion grid regions", "motiondetect",
         kDecl + "<MotionDetection><Grid><rowGranularity>18</rowGranularity><columnGranularity>22</columnGranularity>"
                 "</Grid><MotionDetectionRegionList/></MotionDetection>",
         {"<MotionDetectionRegion version=\"1.0\"><id>1</id><enabled>true</enabled><maskEnabled>false</maskEnabled>"
          "<sensitivityLevel>50</sensitivityLevel><detectionThreshold>50</detectionThreshold>" + box(16, 12, 19, 15)},
         {}, false},
        {"tamper region", "tamperdetect",
         kDecl + "<TamperDetectionChannel><TamperDetectionRegionList><TamperDetectionRegion>" + old +
             "</TamperDetectionRegion></TamperDetectionRegionList></TamperDetectionChannel>",
         {"<id>1</id><enabled>true</enabled><sensitivityLevel>50</sensitivityLevel>" + box(500, 376, 600, 476)}, {old}, true},
        {"privacy masks", "privacymask",
         kDecl + "<PrivacyMask><PrivacyMaskRegionList><PrivacyMaskRegion>" + old +
             "</PrivacyMaskRegion></PrivacyMaskRegionList></PrivacyMask>",
         {old, "<id>2</id><enabled>true</enabled>" + box(500, 376, 600, 476)}, {}, true},
        {"motion grid cells", "motiondetect",
         kDecl + "<MoveDetection><Grid><rowGranularity>18</rowGranularity><columnGranularity>22</columnGranularity>"
                 "</Grid><gridMap></gridMap></MoveDetection>",
         {"<gridMap>000000000000000000" "0000e0" "0000e0" "0000e0" "000000"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json created = host_.request(Json{{"op", "create"},
                                                {"params", {{"wndtype", "1"}, {"playmode", c.playMode}}},
                                                {"width", 704},
                                                {"height", 576}});
        ASSERT_TRUE(created.value("ok", false)) << created;
        // The same host serves all cases and goes on counting its controls, so the number is taken
        // from the answer.
        control_ = created["control"];
        ASSERT_EQ(host_.request(Json{{"op", "engine"}, {"text", "clock virtual"}})["ok"], true);
        Call("SetServerInfo", {kServerInfo});
        ASSERT_EQ(Call("StartRealPlay", {1, 0}), 0);
        Step(1000);
        ASSERT_EQ(Call("ZVA_SetRegionInfo", {c.document}), 0);
        ASSERT_EQ(Call("ZVA_SetDrawStatus", {1}), 0);
        Input("mousemove", 500, 100);
        Input("lbuttondown", 500, 100);
        Input("mousemove", 520, 120);
        Input("mousemove", 600, 200);
        Input("lbuttonup", 600, 200);
        const std::string reply = Call("ZVA_GetRegionInfo");
        for (const std::string& part : c.inReply) EXPECT_NE(reply.find(part), std::string::npos) << part << "\n" << reply;
        for (const std::string& part : c.notInReply) EXPECT_EQ(reply.find(part), std::string::npos) << part << "\n" << reply;

        // The next frames show the regions over the video.
        Step(200);
        const std::string path = home_.path() + "/regions.png";
        ASSERT_EQ(host_.request(Json{{"op", "snapshot"}, {"control", control_}, {"path", path}})["ok"], true);
        const plat::LoadedImage picture = plat::loadImageFile(path);
        ASSERT_TRUE(picture);
        // The alpha byte is forced to opaque, so the comparisons look at the colour alone.
        const plat::Pixel inside = picture.surface->at(550, 150) | 0xFF000000u;
        // The corner is where the drag began, or for the grid kinds that point moved to the
        // nearest cell corner: 16 * 32 = 512 and 3 * 32 = 96.
        const plat::Pixel corner = picture.surface->at(c.grey ? 500 : 512, c.grey ? 100 : 96) | 0xFF000000u;
        if (c.grey) {
            EXPECT_EQ(inside, 0xFF646464u);
        } else {
            EXPECT_NE(inside, 0xFF646464u);
        }
        EXPECT_EQ(corner, 0xFFFF0000u);
        ASSERT_EQ(host_.request(Json{{"op", "destroy"}, {"control", control_}})["ok"], true);
        // Settling first collects events still on their way, so that clearing leaves none for the
        // next case.
        host_.settle();
        host_.events().clear();
    }
}

}  // namespace
