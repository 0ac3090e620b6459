// Dewarped views while their parameters change: one thread steers two views of the simulator's
// fisheye channel (updates, reads, drags, scan steps) and another opens and stops a third, while
// the source's dewarp thread renders them and calls their draw callbacks. No callback may come
// after the view's (or the source's) stop returned; in the ThreadSanitizer build every access
// the threads share is checked.
#include "engine_fixture.h"

#include "platform/draw.h"

#include <atomic>
#include <thread>

using namespace gsttest;
using namespace std::chrono_literals;

namespace {

struct ViewWatch {
    std::atomic<bool> stopped{false};
    std::atomic<int> draws{0};
    std::atomic<int> late{0};
};

void drawMark(void* user, int32_t, int32_t, KV_HDC dc, int32_t, int32_t) {
    auto* watch = static_cast<ViewWatch*>(user);
    if (watch->stopped.load()) ++watch->late;
    if (dc) plat::setPixel(static_cast<plat::HDC>(dc), 0, 0, 0x0000FF);
    ++watch->draws;
}

TEST(FisheyeThreads, ParameterChangesMeetRenderingViewsSafely) {
    ensureEngine();
    VideoWindow sourceWindow(128, 128), first(240, 180), second(200, 200), third(160, 120);
    const int source =
        KV_Play(device().rtsp("/PSIA/streaming/channels/9904").c_str(), simAuth, 0, sourceWindow.handle(), "", "", 1);
    ASSERT_GE(source, 0) << KV_GetLastError();
    KV_FECParam start{};
    start.type = 10;
    start.centreX = 0.7f;
    start.centreY = 0.4f;
    start.zoom = 0.3f;
    ViewWatch watches[3];
    const int a = KV_FEC_Play(source, first.handle(), &start, 2, 256);
    const int b = KV_FEC_Play(source, second.handle(), &start, 1, 256);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_EQ(KV_FECRigisterDrawFun(source, a, drawMark, &watches[0]), 0);
    ASSERT_EQ(KV_FECRigisterDrawFun(source, b, drawMark, &watches[1]), 0);
    ASSERT_TRUE(waitUntil([&] { return watches[0].draws > 0 && watches[1].draws > 0; }, 15s));

    std::atomic<bool> done{false};
    std::thread steering([&] {
        float x = 0.7f, y = 0.4f;
        int round = 0;
        while (!done) {
            KV_FECParam p{};
            p.type = (round % 3 == 0) ? 2 : 8;
            p.zoom = float(round % 10) / 10;
            p.centreX = x;
            p.centreY = y;
            KV_FEC_UpDateParam(source, round % 2 ? a : b, &p);
            KV_FECParam read{};
            KV_FEC_GetParam(source, a, &read);
            const float centre[2] = {read.centreX, read.centreY}, from[2] = {0.5f, 0.5f}, to[2] = {0.51f, 0.5f};
            KV_FEC_PTZ2Window(source, a, centre, from, to, &x, &y);
            const float step = 0.01f;
            float sx = 0.7f, sy = 0.4f;
            KV_FEC_TestScan(source, b, &step, &sx, &sy, 2);
            ++round;
            std::this_thread::sleep_for(2ms);
        }
    });
    std::thread churn([&] {
        for (int i = 0; i < 5; ++i) {
            const int c = KV_FEC_Play(source, third.handle(), &start, 3, i % 2 ? 768 : 256);
            if (c < 0) continue;
            watches[2].stopped = false;
            KV_FECRigisterDrawFun(source, c, drawMark, &watches[2]);
            std::this_thread::sleep_for(150ms);
            EXPECT_EQ(KV_Stop(c), 0);
            watches[2].stopped = true;
            std::this_thread::sleep_for(50ms);
        }
    });
    churn.join();
    const int drawsBefore = watches[0].draws;
    EXPECT_TRUE(waitUntil([&] { return watches[0].draws > drawsBefore + 3; }, 10s));
    done = true;
    steering.join();
    ASSERT_EQ(KV_Stop(source), 0);
    watches[0].stopped = true;
    watches[1].stopped = true;
    std::this_thread::sleep_for(200ms);
    for (const ViewWatch& w : watches) EXPECT_EQ(w.late, 0);
    EXPECT_GT(watches[2].draws, 0);
}

}  // namespace
