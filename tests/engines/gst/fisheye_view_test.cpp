// Dewarped views of the device simulator's fisheye channel (a floor with straight lines and
// coloured markers seen through an equidistant lens, tools/device-sim/fisheye_scene.h): a PTZ view
// shows its marker where its parameters put it and the marker line straight, a drag turns it,
// four views share one source, a stop of the source ends every view, and bad requests are refused.
#include "engine_fixture.h"
#include "platform/messages.h"
#include "platform/window_tree.h"

#include "../../../tools/device-sim/fisheye_scene.h"
#include "../fisheye_mapping_cases.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace gsttest;
using namespace std::chrono_literals;

namespace {

constexpr const char* fisheyePath = "/PSIA/streaming/channels/9904";
constexpr int viewSide = 320;

std::atomic<int> drawCalls[8];

void countDraw(void* user, int32_t, int32_t, KV_HDC dc, int32_t width, int32_t height) {
    if (dc && width == viewSide && height == viewSide) ++*static_cast<std::atomic<int>*>(user);
}

// Where a floor point shows on the fisheye picture (unit coordinates): the lens' own arithmetic,
// written out independently of the engine's.
void floorToPicture(double x, double y, float* u, float* v) {
    const double offAxis = std::atan2(std::hypot(x, y), 1.0);
    const double r = offAxis / (M_PI / 2) * 0.5;
    const double bearing = std::atan2(y, x);
    *u = float(0.5 + r * std::cos(bearing));
    *v = float(0.5 + r * std::sin(bearing));
}

KV_FECParam positionRecord(float x, float y, float zoom) {
    KV_FECParam p{};
    p.type = 10;
    p.centreX = x;
    p.centreY = y;
    p.zoom = zoom;
    return p;
}

struct Spot {
    int pixels = 0;
    double x = 0, y = 0;
};

// The centroid of the pixels of a marker's colour in a window.
Spot findColour(const VideoWindow& window, const devsim::FisheyeMarker& marker) {
    Spot spot;
    for (int y = 0; y < viewSide; ++y) {
        for (int x = 0; x < viewSide; ++x) {
            const std::uint32_t p = window.pixel(x, y);
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            auto near = [](int value, int wanted) { return std::abs(value - wanted) < 70; };
            if (near(r, marker.red) && near(g, marker.green) && near(b, marker.blue)) {
                ++spot.pixels;
                spot.x += x;
                spot.y += y;
            }
        }
    }
    if (spot.pixels) {
        spot.x /= spot.pixels;
        spot.y /= spot.pixels;
    }
    // A marker covers a few thousand pixels; more is not a marker (a picture decoded before the
    // camera's key frame can be one colour all over).
    if (spot.pixels > 20000) spot = Spot{};
    return spot;
}

const devsim::FisheyeMarker& marker(int index) { return devsim::fisheyeMarkers[index]; }

class FisheyeDewarp : public ::testing::Test {
protected:
    void SetUp() override {
        ensureEngine();
        ASSERT_GT(device().rtspPort, 0);
        for (auto& c : drawCalls) c = 0;
    }
    void TearDown() override {
        if (source_ >= 0) KV_Stop(source_);
    }
    int playSource(KV_HWND window, int fisheyeFlag = 1) {
        source_ = KV_Play(device().rtsp(fisheyePath).c_str(), simAuth, 0, window, "", "", fisheyeFlag);
        return source_;
    }
    int openView(const VideoWindow& window, KV_FECParam param, int mount, int mode, int counter) {
        const int view = KV_FEC_Play(source_, window.handle(), &param, mount, mode);
        if (view >= 0) {
            EXPECT_EQ(KV_FECRigisterDrawFun(source_, view, countDraw, &drawCalls[counter]), 0);
        }
        return view;
    }
    int source_ = -1;
};

TEST_F(FisheyeDewarp, APtzViewShowsItsMarkerAtTheCentreAndTheMarkerLineStraight) {
    VideoWindow sourceWindow(256, 256), window(viewSide, viewSide);
    ASSERT_GE(playSource(sourceWindow.handle()), 0) << KV_GetLastError();
    float u, v;
    floorToPicture(marker(1).floorX, marker(1).floorY, &u, &v);  // red, at (1, 0) on the floor
    // Where yellow (at floor Y = -0.5, above red on the picture) shows, by the mounting's up: a
    // wall keeps the picture's up, a ceiling turns the picture's outward direction up and a table
    // the inward one, which puts yellow above, left of or right of red.
    struct Case {
        int mount;
        double yellowX, yellowY;  // direction from red, in view pixels
    } cases[] = {{1, 0, -1}, {2, -1, 0}, {3, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mount " << c.mount);
        const int view = openView(window, positionRecord(u, v, 0.2f), c.mount, 256, 0);
        ASSERT_GE(view, 0) << KV_GetLastError();
        // Frames decoded before the camera's next key frame may be grey: wait for the picture.
        Spot red, yellow, magenta;
        ASSERT_TRUE(waitUntil([&] {
            red = findColour(window, marker(1));
            yellow = findColour(window, marker(0));
            magenta = findColour(window, marker(2));
            return red.pixels > 100 && yellow.pixels > 50 && magenta.pixels > 50 &&
                   (yellow.x - red.x) * c.yellowX + (yellow.y - red.y) * c.yellowY > 60;
        }, 15s)) << "red " << red.pixels << " at " << red.x << "," << red.y << ", yellow " << yellow.pixels << " at "
                 << yellow.x << "," << yellow.y;
        EXPECT_NEAR(red.x, viewSide / 2.0, 3.0);
        EXPECT_NEAR(red.y, viewSide / 2.0, 3.0);
        // Yellow and magenta lie on the floor line X = 1 with red: in the view the three are in one
        // straight line (on the fisheye picture they bend away from it by about ten pixels).
        const double dx = magenta.x - yellow.x, dy = magenta.y - yellow.y;
        const double offLine = std::abs(dx * (red.y - yellow.y) - dy * (red.x - yellow.x)) / std::hypot(dx, dy);
        EXPECT_LT(offLine, 1.5);
        EXPECT_GT(std::hypot(dx, dy), 100.0);
        EXPECT_EQ(KV_Stop(view), 0);
    }
}

TEST_F(FisheyeDewarp, ADragTurnsTheViewAndTheMarkerMovesTheOtherWay) {
    VideoWindow sourceWindow(256, 256), window(viewSide, viewSide);
    ASSERT_GE(playSource(sourceWindow.handle()), 0) << KV_GetLastError();
    float u, v;
    floorToPicture(marker(1).floorX, marker(1).floorY, &u, &v);
    const int view = openView(window, positionRecord(u, v, 0.3f), 1, 256, 0);
    ASSERT_GE(view, 0) << KV_GetLastError();
    Spot before;
    ASSERT_TRUE(waitUntil([&] { return (before = findColour(window, marker(1))).pixels > 100; }, 15s));
    // Steps of a drag to the right and down, each from the centre reached by the one before.
    float centre[2] = {u, v};
    for (int step = 0; step < 5; ++step) {
        const float start[2] = {0.5f, 0.5f}, end[2] = {0.52f, 0.51f};
        float x, y;
        ASSERT_EQ(KV_FEC_PTZ2Window(source_, view, centre, start, end, &x, &y), 0);
        KV_FECParam move{};
        move.type = 8;
        move.centreX = x;
        move.centreY = y;
        ASSERT_EQ(KV_FEC_UpDateParam(source_, view, &move), 0);
        centre[0] = x;
        centre[1] = y;
    }
    KV_FECParam now{};
    ASSERT_EQ(KV_FEC_GetParam(source_, view, &now), 0);
    EXPECT_FLOAT_EQ(now.centreX, centre[0]);
    EXPECT_FLOAT_EQ(now.zoom, 0.3f);
    Spot after;
    EXPECT_TRUE(waitUntil([&] {
        after = findColour(window, marker(1));
        return after.pixels > 100 && std::abs(before.x - after.x - 0.1 * viewSide) < 5 &&
               std::abs(before.y - after.y - 0.05 * viewSide) < 5;
    }, 15s));
    // The view turned by 0.1 of its width and 0.05 of its height (within the turn's perspective).
    EXPECT_NEAR(before.x - after.x, 0.1 * viewSide, 5.0);
    EXPECT_NEAR(before.y - after.y, 0.05 * viewSide, 5.0);
}

TEST_F(FisheyeDewarp, FourViewsShareOneSourceAndStoppingItEndsThemAll) {
    VideoWindow sourceWindow(256, 256);
    std::vector<std::unique_ptr<VideoWindow>> windows;
    ASSERT_GE(playSource(sourceWindow.handle()), 0) << KV_GetLastError();
    const int markers[4] = {1, 3, 4, 0};
    std::vector<int> views;
    for (int i = 0; i < 4; ++i) {
        windows.push_back(std::make_unique<VideoWindow>(viewSide, viewSide));
        float u, v;
        floorToPicture(marker(markers[i]).floorX, marker(markers[i]).floorY, &u, &v);
        views.push_back(openView(*windows.back(), positionRecord(u, v, 0.5f), 2, 256, i));
        ASSERT_GE(views.back(), 0) << KV_GetLastError();
    }
    for (int i = 0; i < 4; ++i) {
        Spot spot;
        EXPECT_TRUE(waitUntil([&] { return (spot = findColour(*windows[std::size_t(i)], marker(markers[i]))).pixels > 100 &&
                                           std::abs(spot.x - viewSide / 2.0) < 4; }, 15s)) << i;
        EXPECT_NEAR(spot.x, viewSide / 2.0, 4.0) << i;
        EXPECT_NEAR(spot.y, viewSide / 2.0, 4.0) << i;
    }
    ASSERT_EQ(KV_Stop(source_), 0);
    source_ = -1;
    int counts[4];
    for (int i = 0; i < 4; ++i) counts[i] = drawCalls[i];
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(drawCalls[i], counts[i]) << "view " << i << " drew after its source stopped";
        KV_FECParam p{};
        EXPECT_EQ(KV_FEC_GetParam(-1, views[std::size_t(i)], &p), -1);
        EXPECT_EQ(KV_Stop(views[std::size_t(i)]), -1);
        EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_HANDLE);
    }
}

TEST_F(FisheyeDewarp, AHiddenSourceWindowIsNotDrawnWhileItsViewsGetEveryFrame) {
    VideoWindow sourceWindow(256, 256), window(viewSide, viewSide);
    plat::showWindow(static_cast<plat::HWND>(sourceWindow.handle()), plat::SW_HIDE);
    ASSERT_GE(playSource(sourceWindow.handle()), 0) << KV_GetLastError();
    const int view = openView(window, positionRecord(0.5f, 0.5f, 0.3f), 2, 256, 0);
    ASSERT_GE(view, 0) << KV_GetLastError();
    ASSERT_TRUE(waitUntil([&] { return drawCalls[0] > 10; }, 15s));
    EXPECT_EQ(framesDisplayed(source_), 0);
    // Shown again, the source's window gets the frames as well.
    plat::showWindow(static_cast<plat::HWND>(sourceWindow.handle()), plat::SW_SHOW);
    EXPECT_TRUE(waitUntil([&] { return framesDisplayed(source_) > 0; }, 15s));
}

TEST_F(FisheyeDewarp, ViewsOfAPictureFoundTooSmallEndWithTheStreamFailureMessage) {
    VideoWindow sourceWindow(128, 128), window(viewSide, viewSide);
    source_ = KV_Play(device().rtsp("/PSIA/streaming/channels/9905").c_str(), simAuth, 0, sourceWindow.handle(), "",
                      "", 1);
    ASSERT_GE(source_, 0) << KV_GetLastError();
    // Opened before the first picture, when its size is not known yet.
    const std::size_t mark = messageMark();
    const int view = openView(window, positionRecord(0.5f, 0.5f, 0.3f), 2, 256, 0);
    ASSERT_GE(view, 0) << KV_GetLastError();
    ASSERT_TRUE(waitForMessage(view, KV_MSG_STREAM_FAILED, 15s, mark));
    EXPECT_EQ(drawCalls[0], 0);
    KV_FECParam p{};
    EXPECT_EQ(KV_FEC_GetParam(source_, view, &p), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_HANDLE);
    // Now the size is known: a new view is refused at once; the source itself plays on.
    KV_FECParam good = positionRecord(0.5f, 0.5f, 0.3f);
    EXPECT_EQ(KV_FEC_Play(source_, window.handle(), &good, 2, 256), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_NOT_SUPPORTED);
    EXPECT_TRUE(waitUntil([&] { return framesDisplayed(source_) > 0; }, 15s));
    EXPECT_FALSE(hasMessage(source_, KV_MSG_STREAM_FAILED, mark));
}

TEST_F(FisheyeDewarp, BadRequestsAreRefusedWithAClearError) {
    VideoWindow plainWindow(160, 120), window(viewSide, viewSide);
    // A stream opened without the fisheye flag has no views.
    const int plain = KV_Play(device().rtsp("/PSIA/streaming/channels/101").c_str(), simAuth, 0, plainWindow.handle(),
                              "", "", 0);
    ASSERT_GE(plain, 0);
    KV_FECParam good = positionRecord(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(KV_FEC_Play(plain, window.handle(), &good, 1, 256), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_WRONG_STATE);
    EXPECT_EQ(KV_Stop(plain), 0);
    EXPECT_EQ(KV_FEC_Play(plain, window.handle(), &good, 1, 256), -1);  // stopped
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_HANDLE);

    ASSERT_GE(playSource(plainWindow.handle()), 0);
    EXPECT_EQ(KV_FEC_Play(source_, window.handle(), &good, 1, 300), -1);  // no such mode
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(KV_FEC_Play(source_, nullptr, &good, 1, 256), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_ARGUMENT);
    struct Case {
        const char* what;
        KV_FECParam record;
    } refused[] = {
        {"NaN centre", {8, 0, NAN, 0.5f, {}, 0, 0, {}}},
        {"infinite zoom", {2, 0, 0, 0, {}, INFINITY, 0, {}}},
        {"NaN angle", {4, 0, 0, 0, {}, 0, NAN, {}}},
        {"unknown flag", {16, 0, 0.5f, 0.5f, {}, 0, 0, {}}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        KV_FECParam record = c.record;
        EXPECT_EQ(KV_FEC_Play(source_, window.handle(), &record, 1, 256), -1);
        EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_ARGUMENT);
    }
    const int view = KV_FEC_Play(source_, window.handle(), &good, 1, 256);
    ASSERT_GE(view, 0);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        KV_FECParam record = c.record;
        EXPECT_EQ(KV_FEC_UpDateParam(source_, view, &record), -1);
        EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_ARGUMENT);
    }
    // Centres are held within the picture and zooms within 0..1; nothing refused changed the view.
    KV_FECParam far = positionRecord(-3.0f, 7.0f, 40.0f);
    ASSERT_EQ(KV_FEC_UpDateParam(source_, view, &far), 0);
    KV_FECParam now{};
    ASSERT_EQ(KV_FEC_GetParam(source_, view, &now), 0);
    EXPECT_EQ(now.centreX, 0.0f);
    EXPECT_EQ(now.centreY, 1.0f);
    EXPECT_EQ(now.zoom, 1.0f);
    KV_FECParam low = positionRecord(0.5f, 0.5f, -0.05f);
    ASSERT_EQ(KV_FEC_UpDateParam(source_, view, &low), 0);
    ASSERT_EQ(KV_FEC_GetParam(source_, view, &now), 0);
    EXPECT_EQ(now.zoom, 0.0f);
    // A view of another source, or none at all.
    EXPECT_EQ(KV_FEC_GetParam(plain, view, &now), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_HANDLE);
    EXPECT_EQ(KV_FEC_GetParam(source_, view, nullptr), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_ARGUMENT);
    const float centre[2] = {NAN, 0.5f}, point[2] = {0.5f, 0.5f};
    float x, y;
    EXPECT_EQ(KV_FEC_PTZ2Window(source_, view, centre, point, point, &x, &y), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_ARGUMENT);
    const float step = 0.01f;
    x = 0.75f;
    y = 0.5f;
    EXPECT_EQ(KV_FEC_TestScan(source_, view, &step, &x, &y, 2), 0);
    EXPECT_NEAR(std::hypot(x - 0.5f, y - 0.5f), 0.25f, 1e-4);
    // A panorama takes no drags.
    const int panorama = KV_FEC_Play(source_, window.handle(), nullptr, 2, 768);
    ASSERT_GE(panorama, 0);
    EXPECT_EQ(KV_FEC_PTZ2Window(source_, panorama, point, point, point, &x, &y), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_NOT_SUPPORTED);
}

TEST_F(FisheyeDewarp, ViewCentresMapAsTheSimulatedEngineMapsThem) {
    VideoWindow sourceWindow(128, 128), window(200, 200);
    ASSERT_GE(playSource(sourceWindow.handle()), 0) << KV_GetLastError();
    for (const fisheyecases::MappingCase& c : fisheyecases::mappingCases) {
        SCOPED_TRACE(testing::Message() << "mount " << c.mount << " zoom " << c.zoom << " centre " << c.centre[0]
                                        << "," << c.centre[1] << " to " << c.end[0] << "," << c.end[1]);
        KV_FECParam param = positionRecord(c.centre[0], c.centre[1], c.zoom);
        const int view = KV_FEC_Play(source_, window.handle(), &param, c.mount, 256);
        ASSERT_GE(view, 0);
        std::atomic<int> draws{0};
        ASSERT_EQ(KV_FECRigisterDrawFun(source_, view, [](void* user, int32_t, int32_t, KV_HDC, int32_t, int32_t) {
            ++*static_cast<std::atomic<int>*>(user);
        }, &draws), 0);
        ASSERT_TRUE(waitUntil([&] { return draws > 0; }, 15s));  // the view knows its window's shape
        KV_FECParam now{};
        ASSERT_EQ(KV_FEC_GetParam(source_, view, &now), 0);
        EXPECT_EQ(now.zoom, fisheyecases::heldZoom(c.zoom));
        const float start[2] = {0.5f, 0.5f};
        float x = -1, y = -1;
        ASSERT_EQ(KV_FEC_PTZ2Window(source_, view, c.centre, start, c.end, &x, &y), 0);
        EXPECT_NEAR(x, c.expected[0], c.tolerance);
        EXPECT_NEAR(y, c.expected[1], c.tolerance);
        ASSERT_EQ(KV_Stop(view), 0);
    }
}

}  // namespace
