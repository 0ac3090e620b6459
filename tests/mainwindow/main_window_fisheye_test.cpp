// The main window's fisheye views against the simulated engine: one source and a dewarped view per
// view pane in every arrangement, the page's PTZ and zoom commands, mouse PTZ and the wheel, the
// box list, presets, cruise and scan on the box pane's timers, and the stop that ends them all.
#include "config/last_error.h"
#include "config/plugin_env.h"
#include "mainwindow_test_support.h"
#include "platform/message_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kUrl = "rtsp://d/PSIA/streaming/channels/101";

class FisheyeTest : public mwtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_EQ(engine().InitLib(ZELVANE_SIM_ENGINE_DIR), 0);
        ASSERT_EQ(engine().Command("reset"), 0);
        ASSERT_EQ(engine().Command("clock virtual 1709632800"), 0);
        createMain(640, 480, 1);
        mainWindow.SetCorrectionType(1);
        mainWindow.SetPlayMode(7);
    }
    void TearDown() override {
        mainWindow.ZVA_Stop(0);
        MainWindowTest::TearDown();
        engine().FiniLib();
    }
    static CKovelLib& engine() { return GetPluginEnv().GetEngine(); }

    // Arranges and plays; the panes' posted events are handled.
    void play(std::int32_t arrangement, const char* boxList = nullptr) {
        mainWindow.ZVA_ArrangeFECWindow(arrangement, boxList);
        plat::pumpPending();
        ASSERT_EQ(mainWindow.ZVA_Play(kUrl, "", 0, "", ""), 0) << GetPluginLastError();
        plat::pumpPending();
    }
    CPlayWindow& pane(std::int32_t i) { return *mainWindow.GetPlayWindow(i); }
    KV_FECParam viewParam(std::int32_t i) {
        KV_FECParam p{};
        EXPECT_EQ(engine().FEC_GetParam(pane(i).Fisheye().port, pane(i).GetPlayHandle(), &p), 0);
        return p;
    }
    FecPoint box(std::int32_t id) { return mainWindow.BoxesOf(mainWindow.GetBoxPane())->GetFishBoxPos(id); }
    float boxZoom(std::int32_t id) { return mainWindow.BoxesOf(mainWindow.GetBoxPane())->GetFishBoxZoom(id); }
    void select(std::int32_t i) {
        mainWindow.SelectWnd(i);
        plat::pumpPending();
    }
    // Window timers and the engine move on together.
    void advance(std::int64_t ms) {
        ASSERT_EQ(engine().Command(("advance " + std::to_string(ms)).c_str()), 0);
        clock->advance(ms);
        plat::pumpPending();
    }
};

TEST_F(FisheyeTest, EachArrangementPlaysTheSourceOnceWithAViewPerViewPane) {
    struct Case {
        std::int32_t arrangement;
        std::int32_t source;
        std::vector<std::int32_t> views;  // panes with a dewarped view
        std::int32_t boxPane;
    } cases[] = {
        {0, 0, {}, 0},           {1, 1, {0}, 0},           {2, 1, {0}, 1},        {3, 1, {0}, 0},
        {4, 3, {0, 1, 2}, 0},    {5, 1, {0, 2, 3}, 1},     {6, 4, {0, 1, 2, 3}, 1},
        {7, 4, {0, 1, 2, 3}, 4}, {8, 4, {0, 1, 2, 3, 5, 6, 7, 8}, 4},
        {9, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 4},  {10, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "arrangement " << c.arrangement);
        play(c.arrangement);
        EXPECT_EQ(mainWindow.GetSourcePane(), c.source);
        EXPECT_EQ(mainWindow.GetBoxPane(), c.boxPane);
        const std::int32_t port = pane(c.source).GetPlayHandle();
        ASSERT_GE(port, 0);
        EXPECT_EQ(mainWindow.GetSourceHandle(), port);
        EXPECT_EQ(engine().Command("streams"), std::int32_t(c.views.size()) + 1);
        for (std::int32_t i : c.views) {
            EXPECT_TRUE(pane(i).HasStream()) << i;
            EXPECT_EQ(pane(i).Fisheye().port, port) << i;
            // A PTZ view starts at its box, which without a box list is the arrangement's default.
            if (pane(i).Fisheye().viewType == 0) {
                const FecPoint b = box(pane(i).Fisheye().boxId);
                EXPECT_FLOAT_EQ(viewParam(i).centreX, b.x) << i;
                EXPECT_FLOAT_EQ(viewParam(i).centreY, b.y) << i;
            }
        }
        ASSERT_EQ(mainWindow.ZVA_Stop(5), 0);
        for (std::int32_t i = 0; i < 10; ++i) EXPECT_FALSE(pane(i).HasStream()) << i;
        EXPECT_EQ(engine().Command("streams"), 0);
        EXPECT_EQ(mainWindow.GetSourceHandle(), -1);
    }
    // Arrangement 10 without a list puts box 5 at (0.6, 0.6), not at the centre.
    play(10);
    EXPECT_FLOAT_EQ(box(5).x, 0.6f);
    EXPECT_FLOAT_EQ(viewParam(4).centreY, 0.6f);  // pane 4 shows box 5
}

TEST_F(FisheyeTest, WithoutFisheyeHandlingOrAValidArrangementNothingHappens) {
    mainWindow.SetCorrectionType(-1);
    mainWindow.ZVA_ArrangeFECWindow(5, nullptr);
    EXPECT_EQ(mainWindow.GetSourcePane(), -1);
    EXPECT_EQ(mainWindow.ZVA_FECPTZ(2, 3), -1);
    mainWindow.SetCorrectionType(1);
    mainWindow.ZVA_ArrangeFECWindow(12, nullptr);
    EXPECT_EQ(mainWindow.GetSourcePane(), -1);
    // No source pane yet: the fisheye play is refused.
    EXPECT_EQ(mainWindow.ZVA_Play(kUrl, "", 0, "", ""), -1);
    EXPECT_EQ(mainWindow.ZVA_FECZoom(1), -1);
    EXPECT_EQ(mainWindow.ZVA_FECGetPreset(), "");
}

TEST_F(FisheyeTest, ThePagesPtzAndZoomCommandsMoveTheViewAndItsBox) {
    mainWindow.ZVA_SetPlaceType(7);  // anything but 1 and 2: wall, the centre moves directly
    ASSERT_EQ(mainWindow.GetPlaceType(), 1);
    play(5);
    select(0);
    const FecPoint start = box(1);
    ASSERT_EQ(mainWindow.ZVA_FECPTZ(2, 3), 0);
    EXPECT_NEAR(viewParam(0).centreX, start.x - 0.02f, 1e-6);
    EXPECT_NEAR(box(1).x, start.x - 0.02f, 1e-6);
    for (std::int32_t speed : {0, 8}) {
        ASSERT_EQ(mainWindow.ZVA_FECPTZ(3, speed), 0);
        EXPECT_NEAR(viewParam(0).centreX, start.x - 0.02f, 1e-6) << speed;
    }
    EXPECT_EQ(mainWindow.ZVA_FECPTZ(4, 1), -1);
    // Zoom: in by 0.025 and out again; level 9 sends the zoom unchanged.
    ASSERT_EQ(mainWindow.ZVA_FECZoom(1), 0);
    EXPECT_FLOAT_EQ(viewParam(0).zoom, 0.025f);
    EXPECT_FLOAT_EQ(boxZoom(1), 0.025f);
    ASSERT_EQ(mainWindow.ZVA_FECZoom(9), 0);
    EXPECT_FLOAT_EQ(viewParam(0).zoom, 0.025f);
    ASSERT_EQ(mainWindow.ZVA_FECZoom(-1), 0);
    EXPECT_FLOAT_EQ(viewParam(0).zoom, 0.0f);
    // The whole fisheye picture is no PTZ view.
    select(1);
    EXPECT_EQ(mainWindow.ZVA_FECPTZ(2, 3), -1);
    EXPECT_EQ(mainWindow.ZVA_FECZoom(1), -1);
}

TEST_F(FisheyeTest, TheWideViewTurnsOnlySideways) {
    play(3);
    select(0);
    EXPECT_EQ(mainWindow.ZVA_FECPTZ(0, 1), -1);
    ASSERT_EQ(mainWindow.ZVA_FECPTZ(3, 1), 0);
    EXPECT_FLOAT_EQ(viewParam(0).angle, -0.25f);
    ASSERT_EQ(mainWindow.ZVA_FECPTZ(2, 7), 0);
    EXPECT_FLOAT_EQ(viewParam(0).angle, -0.25f + 1.45f);
}

TEST_F(FisheyeTest, DragAndWheelSteerTheSelectedPtzView) {
    mainWindow.ZVA_SetPlaceType(1);  // ceiling: drags go through the engine's mapping
    play(5);
    select(0);
    const KV_FECParam before = viewParam(0);
    mainWindow.FecButtonDown(0, {100, 100}, 320, 240);
    plat::pumpPending();  // events 12, 13, 8, 15: box 1 alone and current, boxes shown
    EXPECT_TRUE(pane(1).Fisheye().boxesVisible);
    mainWindow.FecDrag(0, {132, 100}, 320, 240);
    plat::pumpPending();
    const KV_FECParam after = viewParam(0);
    float x = 0, y = 0;
    const float centre[2] = {before.centreX, before.centreY}, from[2] = {100 / 320.0f, 100 / 240.0f},
                to[2] = {132 / 320.0f, 100 / 240.0f};
    ASSERT_EQ(engine().FEC_PTZ2Window(pane(0).Fisheye().port, pane(0).GetPlayHandle(), centre, from, to, &x, &y), 0);
    EXPECT_FLOAT_EQ(after.centreX, x);
    EXPECT_GT(after.centreX, before.centreX);
    EXPECT_NEAR(box(1).x, x, 1e-6);
    mainWindow.FecButtonUp(0, {132, 100}, 320, 240);
    plat::pumpPending();
    // A wheel notch forward raises the zoom by 0.05; above 1 the engine gets it (and holds it at
    // 1), the box does not.
    mainWindow.FecWheel(0, 120);
    EXPECT_FLOAT_EQ(pane(0).Fisheye().wheelZoom, before.zoom + 0.05f);
    EXPECT_FLOAT_EQ(boxZoom(1), before.zoom + 0.05f);
    for (int i = 0; i < 25; ++i) mainWindow.FecWheel(0, 120);
    EXPECT_FLOAT_EQ(pane(0).Fisheye().wheelZoom, 1.05f);
    EXPECT_EQ(viewParam(0).zoom, 1.0f);
    EXPECT_LE(boxZoom(1), 1.0f);
    mainWindow.FecWheel(0, -120);
    EXPECT_NEAR(pane(0).Fisheye().wheelZoom, viewParam(0).zoom, 1e-6);
}

TEST_F(FisheyeTest, ABoxDraggedOnTheWholePictureMovesItsView) {
    play(5);
    select(1);  // the source pane, the whole fisheye picture with the boxes
    plat::pumpPending();
    postPaneEvent(9, 1);  // boxes 1 to 3 shown
    const FecPoint b2 = box(2);
    const plat::Size size = pane(1).GetClientSize();
    const plat::Point down{static_cast<std::int32_t>(b2.x * size.cx), static_cast<std::int32_t>(b2.y * size.cy)};
    mainWindow.FecButtonDown(1, down, size.cx, size.cy);
    mainWindow.FecDrag(1, {down.x + 20, down.y + 10}, size.cx, size.cy);
    plat::pumpPending();
    // The box follows the mouse by 20 x 10 pixels from where it was grabbed.
    EXPECT_NEAR(viewParam(2).centreX, b2.x + 20.0f / size.cx, 1.0f / size.cx);
    EXPECT_NEAR(viewParam(2).centreY, b2.y + 10.0f / size.cy, 1.0f / size.cy);
    EXPECT_NEAR(box(2).x, viewParam(2).centreX, 1e-4);
}

TEST_F(FisheyeTest, TheBoxListPlacesTheBoxesOrTheDefaultsAreUsed) {
    std::string list = "<?xml version=\"1.0\" encoding=\"utf-8\"?><FishBoxList>";
    for (int i = 1; i <= 9; ++i) {
        list += "<PointPos><id>" + std::to_string(i) + "</id><xPoint>0.4</xPoint><yPoint>0." + std::to_string(i) +
                "</yPoint><zPoint>" + (i == 2 ? "0.3" : "-0.05") + "</zPoint></PointPos>";
    }
    list += "</FishBoxList>";
    play(5, list.c_str());
    EXPECT_FLOAT_EQ(box(3).y, 0.3f);
    EXPECT_FLOAT_EQ(viewParam(2).centreY, 0.2f);  // pane 2 shows box 2, with its zoom
    EXPECT_FLOAT_EQ(viewParam(2).zoom, 0.3f);
    const std::string reply = mainWindow.ZVA_FECGetBoxPosList();
    EXPECT_NE(reply.find("<id>2</id><xPoint>0.400000</xPoint><yPoint>0.200000</yPoint><zPoint>0.300000</zPoint>"),
              std::string::npos)
        << reply;
    ASSERT_EQ(mainWindow.ZVA_Stop(0), 0);
    // Eight boxes are refused as a whole: the arrangement's defaults are used.
    const std::string eight = list.substr(0, list.rfind("<PointPos>")) + "</FishBoxList>";
    mainWindow.ZVA_ArrangeFECWindow(5, eight.c_str());
    EXPECT_FLOAT_EQ(box(1).x, 0.5f);
    EXPECT_FLOAT_EQ(box(1).y, 1.0f / 3);
}

TEST_F(FisheyeTest, PresetsAreSetCalledAndReadBack) {
    play(5);
    select(0);
    const char* preset = "<?xml version=\"1.0\" encoding=\"utf-8\"?><FishEyePreset><xPoint>0</xPoint>"
                         "<yPoint>0.6</yPoint><zPoint>0.4</zPoint></FishEyePreset>";
    ASSERT_TRUE(mainWindow.ZVA_FECSetPreset(preset));
    EXPECT_FLOAT_EQ(viewParam(0).centreX, 0.0f);
    EXPECT_FLOAT_EQ(viewParam(0).zoom, 0.4f);
    const FecPoint b = box(1);  // held inside the box pane
    EXPECT_GT(b.x, 0.0f);
    EXPECT_FLOAT_EQ(b.y, 0.6f);
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><FishEyePreset><xPoint>%f</xPoint><yPoint>0.600000</yPoint>"
                  "<zPoint>0.400000</zPoint></FishEyePreset>",
                  b.x);
    EXPECT_EQ(mainWindow.ZVA_FECGetPreset(), expected);
    SetPluginLastError(0);
    EXPECT_FALSE(mainWindow.ZVA_FECSetPreset(nullptr));
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    EXPECT_FALSE(mainWindow.ZVA_FECSetPreset("<FishEyePreset>"));
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_XML_PARSE);
    EXPECT_FALSE(mainWindow.ZVA_FECSetPreset("<FishEyePreset><xPoint>2</xPoint><yPoint>0</yPoint><zPoint>0</zPoint></FishEyePreset>"));
    // A refusal by the engine is a failure, and the box stays.
    ASSERT_EQ(engine().Command("fail KV_FEC_UpDateParam 1004"), 0);
    EXPECT_FALSE(mainWindow.ZVA_FECSetPreset("<FishEyePreset><xPoint>0.9</xPoint><yPoint>0.9</yPoint><zPoint>0</zPoint></FishEyePreset>"));
    EXPECT_FLOAT_EQ(box(1).y, 0.6f);
    // The whole fisheye picture has no preset.
    select(1);
    EXPECT_EQ(mainWindow.ZVA_FECGetPreset(), "");
}

TEST_F(FisheyeTest, ACruiseToursItsPresetsOnTheBoxPanesTimer) {
    play(5);
    select(0);
    const std::string cruise =
        "<?xml version=\"1.0\"?><FishEyePresetList>"
        "<Preset><xPoint>0.3</xPoint><yPoint>0.3</yPoint><zPoint>0.2</zPoint><time>2</time></Preset>"
        "<Preset><xPoint>0.7</xPoint><yPoint>0.6</yPoint><zPoint>0.5</zPoint><time>0</time></Preset>"
        "</FishEyePresetList>";
    ASSERT_EQ(mainWindow.ZVA_StartFECCruise(cruise.c_str()), 0);
    EXPECT_TRUE(pane(0).Fisheye().cruising);
    advance(10);  // the first step comes at once: the shortest timer, 10 ms
    EXPECT_FLOAT_EQ(viewParam(0).centreX, 0.3f);
    EXPECT_FLOAT_EQ(box(1).x, 0.3f);
    advance(1999);
    EXPECT_FLOAT_EQ(viewParam(0).centreX, 0.3f);
    advance(1);
    EXPECT_FLOAT_EQ(viewParam(0).centreX, 0.7f);
    EXPECT_FLOAT_EQ(viewParam(0).zoom, 0.5f);
    advance(10);  // a dwell of 0 goes on as fast as the timer allows
    EXPECT_FLOAT_EQ(viewParam(0).centreX, 0.3f);
    // The same pane again fails; another pane's cruise stops this one.
    EXPECT_EQ(mainWindow.ZVA_StartFECCruise(cruise.c_str()), -1);
    select(2);
    ASSERT_EQ(mainWindow.ZVA_StartFECCruise(cruise.c_str()), 0);
    EXPECT_FALSE(pane(0).Fisheye().cruising);
    EXPECT_TRUE(pane(2).Fisheye().cruising);
    ASSERT_EQ(mainWindow.ZVA_StopFECCruise(), 0);
    EXPECT_FALSE(pane(2).Fisheye().cruising);
    const float stopped = viewParam(2).centreX;
    advance(3000);
    EXPECT_FLOAT_EQ(viewParam(2).centreX, stopped);
    // A second preset at x 0 refuses the whole tour; so does a list without presets.
    const std::string bad = "<FishEyePresetList><Preset><xPoint>0.3</xPoint><yPoint>0.3</yPoint><zPoint>0.2</zPoint>"
                            "<time>1</time></Preset><Preset><xPoint>0</xPoint><yPoint>0.3</yPoint><zPoint>0.2</zPoint>"
                            "<time>1</time></Preset></FishEyePresetList>";
    EXPECT_EQ(mainWindow.ZVA_StartFECCruise(bad.c_str()), -1);
    EXPECT_EQ(mainWindow.ZVA_StartFECCruise("<FishEyePresetList/>"), -1);
    EXPECT_FALSE(pane(2).Fisheye().cruising);
}

TEST_F(FisheyeTest, AScanSweepsTheViewEvery25MsUntilStopped) {
    play(5);
    select(0);
    const KV_FECParam start = viewParam(0);
    ASSERT_EQ(mainWindow.ZVA_StartFECScan(3), 0);
    EXPECT_TRUE(pane(0).Fisheye().scanning);
    advance(25);
    const KV_FECParam first = viewParam(0);
    EXPECT_NE(first.centreX, start.centreX);
    EXPECT_NEAR(box(1).x, first.centreX, 1e-6);
    advance(25);
    EXPECT_NE(viewParam(0).centreX, first.centreX);
    // A preset set on the scanning view stops the scan.
    ASSERT_TRUE(mainWindow.ZVA_FECSetPreset("<FishEyePreset><xPoint>0.5</xPoint><yPoint>0.5</yPoint><zPoint>0.1</zPoint></FishEyePreset>"));
    EXPECT_FALSE(pane(0).Fisheye().scanning);
    advance(100);
    EXPECT_FLOAT_EQ(viewParam(0).centreX, 0.5f);
    // Starting a cruise stops a scan; the stop commands need an arrangement other than 0 and 1.
    ASSERT_EQ(mainWindow.ZVA_StartFECScan(1), 0);
    EXPECT_EQ(mainWindow.ZVA_StopFECScan(), 0);
    EXPECT_FALSE(pane(0).Fisheye().scanning);
    ASSERT_EQ(mainWindow.ZVA_Stop(0), 0);
    play(1);
    EXPECT_EQ(mainWindow.ZVA_StopFECScan(), -1);
    EXPECT_EQ(mainWindow.ZVA_StopFECCruise(), -1);
}

TEST_F(FisheyeTest, StoppingTheSourceEndsViewsTimersAndFlags) {
    play(5);
    select(0);
    ASSERT_EQ(mainWindow.ZVA_StartFECScan(2), 0);
    ASSERT_EQ(mainWindow.ZVA_Stop(3), 0);
    EXPECT_FALSE(pane(0).Fisheye().scanning);
    EXPECT_EQ(engine().Command("streams"), 0);
    for (std::int32_t i = 0; i < 4; ++i) EXPECT_FALSE(pane(i).HasStream()) << i;
    EXPECT_FALSE(pane(1).Fisheye().boxesVisible);
    EXPECT_EQ(mainWindow.ZVA_FECPTZ(2, 3), -1);
    // It plays again afterwards.
    ASSERT_EQ(mainWindow.ZVA_Play(kUrl, "", 0, "", ""), 0);
    EXPECT_TRUE(pane(0).HasStream());
    // With correction type 0 stopping the source pane ends the views too.
    ASSERT_EQ(mainWindow.ZVA_Stop(0), 0);
    mainWindow.SetCorrectionType(0);
    play(5);
    ASSERT_EQ(mainWindow.ZVA_Stop(1), 0);
    for (std::int32_t i = 0; i < 4; ++i) EXPECT_FALSE(pane(i).HasStream()) << i;
    EXPECT_EQ(engine().Command("streams"), 0);
}

}  // namespace
