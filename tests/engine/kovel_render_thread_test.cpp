// The simulated engine's threads against the control's: callbacks replaced, streams stopped and
// handlers cleared while frames render and messages flow, also from inside the callbacks; many
// streams at once. Run under ThreadSanitizer.
#include "engine/kovel_lib.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace enginetest {
namespace {

constexpr const char* liveURL = "rtsp://192.0.2.7:554/PSIA/streaming/channels/101";
constexpr auto waitBound = std::chrono::seconds(20);

// What a pane keeps for its draw callback. Callbacks after the pane let go of the stream are
// counted as faults; the pane is freed right after, so a late callback would also touch freed
// memory (which the sanitizers report).
struct Pane {
    std::mutex mutex;
    std::condition_variable frameSeen;
    int frames = 0;
    std::atomic<bool> released{false};
    std::atomic<int> lateCallbacks{0};
    std::vector<int> drawn;  // touched by the callback: the data a drawer guards

    static void draw(std::int32_t, KV_HDC, void* user) {
        auto* pane = static_cast<Pane*>(user);
        if (pane->released.load()) pane->lateCallbacks.fetch_add(1);
        std::lock_guard lock(pane->mutex);
        pane->drawn.push_back(pane->frames);
        ++pane->frames;
        pane->frameSeen.notify_all();
    }

    bool waitForFrames(int count) {
        std::unique_lock lock(mutex);
        return frameSeen.wait_for(lock, waitBound, [&] { return frames >= count; });
    }
};

// Real clock, many frames a second: the render threads run freely against the test thread.
class RenderThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(lib.InitLib(simFolder().c_str()), 0);
        ASSERT_EQ(lib.Command("rate 200"), 0);
    }
    void TearDown() override { EXPECT_EQ(lib.FiniLib(), 0); }
    CKovelLib lib;
};

TEST_F(RenderThreadTest, UnregisterAndStopRaceTheRenderThreads) {
    constexpr int streams = 6;
    std::vector<std::unique_ptr<TestWindow>> windows;
    std::vector<std::int32_t> handles;
    for (int i = 0; i < streams; ++i) {
        windows.push_back(std::make_unique<TestWindow>(48, 32));
        handles.push_back(lib.Play(liveURL, "", 0, windows.back()->handle(), "", "", 0));
        ASSERT_GE(handles.back(), 0);
    }
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < streams; ++i) {
            auto pane = std::make_unique<Pane>();
            ASSERT_EQ(lib.RigisterDrawFun(handles[std::size_t(i)], Pane::draw, pane.get()), 0);
            ASSERT_TRUE(pane->waitForFrames(2));
            // The pane's order when it stops: unregister, then let go.
            ASSERT_EQ(lib.RigisterDrawFun(handles[std::size_t(i)], nullptr, nullptr), 0);
            pane->released = true;
            EXPECT_EQ(pane->lateCallbacks.load(), 0);
        }
    }
    // Stopping with the callback still registered: nothing runs after Stop returns.
    for (int i = 0; i < streams; ++i) {
        auto pane = std::make_unique<Pane>();
        ASSERT_EQ(lib.RigisterDrawFun(handles[std::size_t(i)], Pane::draw, pane.get()), 0);
        ASSERT_TRUE(pane->waitForFrames(1));
        ASSERT_EQ(lib.Stop(handles[std::size_t(i)]), 0);
        pane->released = true;
        EXPECT_EQ(pane->lateCallbacks.load(), 0);
    }
    EXPECT_EQ(lib.Command("streams"), 0);
}

// A callback that stops or unregisters its own stream, on the render thread.
struct SelfStopper {
    CKovelLib* lib = nullptr;
    std::int32_t handle = -1;
    bool stop = true;  // else unregister
    std::mutex mutex;
    std::condition_variable done;
    int calls = 0;
    int result = -99;

    static void draw(std::int32_t, KV_HDC, void* user) {
        auto* self = static_cast<SelfStopper*>(user);
        std::unique_lock lock(self->mutex);
        if (++self->calls > 1) return;
        lock.unlock();
        const int result = self->stop ? self->lib->Stop(self->handle) : self->lib->RigisterDrawFun(self->handle, nullptr, nullptr);
        lock.lock();
        self->result = result;
        self->done.notify_all();
    }
};

TEST_F(RenderThreadTest, ACallbackStopsOrUnregistersItsOwnStream) {
    for (const bool stop : {true, false}) {
        TestWindow window(48, 32);
        SelfStopper self;
        self.lib = &lib;
        self.stop = stop;
        self.handle = lib.Play(liveURL, "", 0, window.handle(), "", "", 0);
        ASSERT_GE(self.handle, 0);
        ASSERT_EQ(lib.RigisterDrawFun(self.handle, SelfStopper::draw, &self), 0);
        {
            std::unique_lock lock(self.mutex);
            ASSERT_TRUE(self.done.wait_for(lock, waitBound, [&] { return self.result != -99; }));
            EXPECT_EQ(self.result, 0);
        }
        if (stop) {
            EXPECT_EQ(lib.Command("streams"), 0);
        } else {
            ASSERT_EQ(lib.Command("sync"), 0);
            EXPECT_EQ(lib.Stop(self.handle), 0);
        }
        std::lock_guard lock(self.mutex);
        EXPECT_EQ(self.calls, 1) << (stop ? "stop" : "unregister");
    }
}

// Messages keep coming while the handler is cleared: none reaches the old handler afterwards.
struct Listener {
    std::atomic<bool> released{false};
    std::atomic<int> late{0};
    std::atomic<int> heard{0};
    static std::int32_t callback(std::int32_t, std::int32_t, void* user) {
        auto* self = static_cast<Listener*>(user);
        if (self->released.load()) self->late.fetch_add(1);
        self->heard.fetch_add(1);
        return 0;
    }
};

TEST_F(RenderThreadTest, ClearingTheHandlerWaitsForARunningDelivery) {
    for (int round = 0; round < 20; ++round) {
        auto listener = std::make_unique<Listener>();
        ASSERT_EQ(lib.SetMessageHandler(Listener::callback, listener.get()), 0);
        for (int i = 0; i < 20; ++i) ASSERT_EQ(lib.Command("emit 1 5"), 0);
        ASSERT_EQ(lib.SetMessageHandler(nullptr, nullptr), 0);
        listener->released = true;
        ASSERT_EQ(lib.Command("sync"), 0);
        EXPECT_EQ(listener->late.load(), 0);
    }
}

// 64 panes at 25 frames a second on the virtual clock, advanced from another thread while this
// one stops the streams.
TEST(RenderThreadVirtualClock, SixtyFourPanesAtTwentyFiveFramesASecond) {
    CKovelLib lib;
    ASSERT_EQ(lib.InitLib(simFolder().c_str()), 0);
    ASSERT_EQ(lib.Command("clock virtual"), 0);
    constexpr int paneCount = 64;
    std::vector<std::unique_ptr<TestWindow>> windows;
    std::vector<std::unique_ptr<Pane>> panes;
    std::vector<std::int32_t> handles;
    for (int i = 0; i < paneCount; ++i) {
        windows.push_back(std::make_unique<TestWindow>(40, 30));
        panes.push_back(std::make_unique<Pane>());
        handles.push_back(lib.Play(liveURL, "", 0, windows.back()->handle(), "", "", 0));
        ASSERT_GE(handles.back(), 0);
    }
    ASSERT_EQ(lib.Command("sync"), 0);
    for (int i = 0; i < paneCount; ++i)
        ASSERT_EQ(lib.RigisterDrawFun(handles[std::size_t(i)], Pane::draw, panes[std::size_t(i)].get()), 0);
    for (int step = 0; step < 25; ++step) ASSERT_EQ(lib.Command("advance 40"), 0);
    for (const auto& pane : panes) {
        std::lock_guard lock(pane->mutex);
        EXPECT_EQ(pane->frames, 25);
    }

    std::atomic<bool> stopping{false};
    std::thread clock([&] {
        while (!stopping.load()) lib.Command("advance 40");
    });
    for (int i = 0; i < paneCount; ++i) {
        ASSERT_EQ(lib.Stop(handles[std::size_t(i)]), 0);
        panes[std::size_t(i)]->released = true;
    }
    stopping = true;
    clock.join();
    for (const auto& pane : panes) EXPECT_EQ(pane->lateCallbacks.load(), 0);
    EXPECT_EQ(lib.Command("streams"), 0);
    EXPECT_EQ(lib.FiniLib(), 0);
}

}  // namespace
}  // namespace enginetest
