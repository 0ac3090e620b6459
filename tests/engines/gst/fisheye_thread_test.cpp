// Dewarped views while their parameters change: one thread steers two views of the simulator's
// fisheye channel (updates, reads, drags, scan steps) and another opens and stops a third, while
// the source's dewarp thread renders them and calls their draw callbacks. No callback may come
// after the view's (or the source's) stop returned; in the ThreadSanitizer build every access
// the threads share is checked. The strips a dewarp thread shares with its helpers give the
// same view as one thread does.
#include "engine_fixture.h"
#include "fisheye_strips.h"

#include "platform/draw.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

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

// Views of odd and even sizes, rebuilt and remapped round after round by a pool of three helpers,
// byte for byte as the table built and applied in one pass on one thread.
TEST(FisheyeStrips, StripsSharedByHelpersGiveTheViewOneThreadGives) {
    using namespace kovel::fec;
    const int side = 512, half = side / 2;
    std::vector<std::uint8_t> planes[3] = {std::vector<std::uint8_t>(std::size_t(side) * side),
                                           std::vector<std::uint8_t>(std::size_t(half) * half),
                                           std::vector<std::uint8_t>(std::size_t(half) * half)};
    for (int p = 0; p < 3; ++p)
        for (std::size_t i = 0; i < planes[p].size(); ++i) planes[p][i] = std::uint8_t((i * (7 + p * 5)) ^ (i >> 9));
    StripPool pool(3);
    Mesh mesh, oneMesh;
    RemapTable table, oneTable;
    const struct {
        int width, height;
        ViewMode mode;
    } views[] = {{301, 203, ViewMode::ptz}, {640, 360, ViewMode::panorama}, {33, 65, ViewMode::wide}};
    for (int round = 0; round < 12; ++round) {
        // Every fourth round shows a new frame with the view of the round before: the table stays.
        const bool build = round % 4 != 3;
        const int shape = build ? round : round - 1;
        const auto& view = views[shape % 3];
        const int chromaWidth = (view.width + 1) / 2, chromaHeight = (view.height + 1) / 2;
        const ViewParams params{0.3f + 0.03f * float(shape), 0.6f, 0.1f * float(shape % 5), 0.2f * float(shape)};
        std::vector<std::uint8_t> out[3] = {std::vector<std::uint8_t>(std::size_t(view.width) * view.height),
                                            std::vector<std::uint8_t>(std::size_t(chromaWidth) * chromaHeight),
                                            std::vector<std::uint8_t>(std::size_t(chromaWidth) * chromaHeight)};
        ViewFrame frame;
        frame.build = build;
        frame.mode = view.mode;
        frame.mount = Mount::ceiling;
        frame.params = params;
        frame.pictureWidth = frame.pictureHeight = side;
        for (int p = 0; p < 3; ++p) {
            frame.source[p] = planes[p].data();
            frame.out[p] = out[p].data();
        }
        frame.lumaStride = side;
        frame.chromaStride = half;
        frame.width = view.width;
        frame.height = view.height;
        dewarpInStrips(pool, frame, mesh, table);

        buildMesh(view.mode, Mount::ceiling, params, view.width, view.height, side, side, oneMesh);
        buildRemapTable(oneMesh, view.width, view.height, side, side, side, half, oneTable);
        std::vector<std::uint8_t> expected[3] = {out[0], out[1], out[2]};
        remapPlane(oneTable.luma, planes[0].data(), side, expected[0].data(), view.width);
        remapPlane(oneTable.chroma, planes[1].data(), half, expected[1].data(), chromaWidth);
        remapPlane(oneTable.chroma, planes[2].data(), half, expected[2].data(), chromaWidth);
        for (int p = 0; p < 3; ++p) EXPECT_EQ(out[p], expected[p]) << "round " << round << " plane " << p;
        // The next frame differs, so that a reused table is applied to new pixels.
        for (auto& plane : planes)
            for (std::uint8_t& value : plane) value = std::uint8_t(value * 5 + 1);
    }
}

}  // namespace

