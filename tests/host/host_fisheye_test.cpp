// Fisheye views end to end: zelvane-host --stdio with the simulated engine, a page that plays a
// fisheye camera in an arrangement of a panorama and three PTZ views, selects a view with a click,
// steers it with a drag, the wheel and the PTZ and zoom commands, stores and recalls a preset,
// runs a scan and a cruise (hearing the flags in the selection reports) and stops it all.
#include "host_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class HostFisheyeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.running());
        ASSERT_EQ(Engine("clock virtual"), 0);
    }
    void TearDown() override { EXPECT_EQ(host_.finish(), 0); }

    Json Call(const std::string& method, Json args = Json::array()) {
        const Json answer = host_.request(Json{{"op", "call"}, {"control", 1}, {"method", method}, {"args", args}});
        EXPECT_EQ(answer.value("ok", false), true) << method << ": " << answer;
        return answer.value("result", Json());
    }
    std::string Text(const std::string& method, Json args = Json::array()) {
        const Json result = Call(method, std::move(args));
        return result.is_string() ? result.get<std::string>() : std::string();
    }
    std::int64_t Engine(const std::string& text) {
        return host_.request(Json{{"op", "engine"}, {"text", text}}).value("result", std::int64_t(-1));
    }
    void Step(std::int64_t ms) {
        ASSERT_EQ(Engine("advance " + std::to_string(ms)), 0);
        ASSERT_EQ(host_.request(Json{{"op", "pump"}, {"ms", ms}})["ok"], true);
    }
    void Input(const char* type, int x, int y, int delta = 0) {
        Json input{{"op", "input"}, {"control", 1}, {"type", type}, {"x", x}, {"y", y}};
        if (delta) input["delta"] = delta;
        ASSERT_EQ(host_.request(input)["ok"], true);
    }
    // Pauses long enough that the next press is no double click.
    void Pause() { ASSERT_EQ(host_.request(Json{{"op", "pump"}, {"ms", 1000}})["ok"], true); }
    // The last selection report the page heard.
    std::string LastSelectInfo() {
        host_.settle();
        std::string last;
        for (const Json& event : host_.events())
            if (event["event"] == "GetSelectWndInfo") last = event["args"][0];
        return last;
    }

    TempHome home_;
    HostProcess host_{home_, ModuleDirArguments()};
};

TEST_F(HostFisheyeTest, APageSteersFisheyeViewsAndRunsPresetsScanAndCruise) {
    ASSERT_EQ(host_.request(Json{{"op", "create"},
                                 {"params", {{"activextype", "1"}, {"wndtype", "1"}, {"playmode", "fisheye"}}},
                                 {"width", 800},
                                 {"height", 600}})["control"],
              1);
    Call("ZVA_SetCorrectionType", {1});
    Call("ZVA_SetPlaceType", {1});
    Call("ZVA_ArrangeFECWindow", {6, ""});
    ASSERT_EQ(Call("ZVA_Play", {"rtsp://127.0.0.1:554/PSIA/streaming/channels/101", "", 0, "", ""}), 0);
    Step(200);
    // Pane 2 (bottom left) shows box 2: a click selects it.
    Input("lbuttondown", 200, 450);
    Input("lbuttonup", 200, 450);
    Step(100);
    EXPECT_NE(LastSelectInfo().find("<SelectWnd>2</SelectWnd><ChannelNumber>-1</ChannelNumber><IsFECScan>0</IsFECScan>"),
              std::string::npos)
        << LastSelectInfo();
    Pause();
    const std::string before = Text("ZVA_FECGetPreset");
    ASSERT_NE(before, "");
    // A drag inside the selected view, a wheel notch and the page's commands each move it.
    Input("lbuttondown", 200, 450);
    Input("mousemove", 240, 450);
    Input("lbuttonup", 240, 450);
    Step(100);
    const std::string dragged = Text("ZVA_FECGetPreset");
    EXPECT_NE(dragged, before);
    Pause();
    Input("wheel", 200, 450, 120);
    Step(100);
    EXPECT_NE(Text("ZVA_FECGetPreset"), dragged);
    EXPECT_EQ(Call("ZVA_FECPTZ", {0, 3}), 0);
    EXPECT_EQ(Call("ZVA_FECZoomIn", {2}), 0);
    EXPECT_EQ(Call("ZVA_FECZoomOut", {2}), 0);
    // A preset set is what the view reads back.
    const std::string preset = "<?xml version=\"1.0\" encoding=\"utf-8\"?><FishEyePreset><xPoint>0.250000</xPoint>"
                               "<yPoint>0.500000</yPoint><zPoint>0.400000</zPoint></FishEyePreset>";
    EXPECT_EQ(Call("ZVA_FECSetPreset", {preset}), true);
    EXPECT_EQ(Text("ZVA_FECGetPreset"), preset);
    // Scan, then a cruise (which stops the scan); the page's reports carry the flags.
    EXPECT_EQ(Call("ZVA_StartFECScan", {4}), 0);
    Step(250);
    EXPECT_NE(Text("ZVA_FECGetPreset"), preset);
    // Selecting another view and this one again reports the scan.
    Pause();
    Input("lbuttondown", 600, 450);
    Input("lbuttonup", 600, 450);
    Step(50);
    Pause();
    Input("lbuttondown", 200, 450);
    Input("lbuttonup", 200, 450);
    Step(50);
    EXPECT_NE(LastSelectInfo().find("<IsFECScan>1</IsFECScan><IsFECCruise>0</IsFECCruise>"), std::string::npos)
        << LastSelectInfo();
    EXPECT_EQ(Call("ZVA_StartFECCruise", {"<FishEyePresetList><Preset><xPoint>0.3</xPoint><yPoint>0.3</yPoint><zPoint>0.2"
                                          "</zPoint><time>1</time></Preset></FishEyePresetList>"}),
              0);
    Step(100);
    EXPECT_NE(Text("ZVA_FECGetPreset").find("<xPoint>0.300000</xPoint><yPoint>0.300000</yPoint>"), std::string::npos);
    EXPECT_EQ(Call("ZVA_StopFECCruise"), 0);
    EXPECT_NE(Text("ZVA_FECGetBoxPosList").find("<id>2</id><xPoint>0.300000</xPoint><yPoint>0.300000</yPoint>"),
              std::string::npos);
    EXPECT_EQ(Call("ZVA_Stop", {0}), 0);
    EXPECT_EQ(Engine("streams"), 0);
    EXPECT_EQ(Call("ZVA_FECPTZ", {0, 3}), -1);
}

}  // namespace
