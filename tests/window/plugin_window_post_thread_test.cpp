#include "plugin_window_fixture.h"

#include "window/plugin_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class EventCounter : public CPluginWindow {
public:
    std::thread::id handledOn;
    int kovelEvents = 0;
    int paneEvents = 0;
    void OnKovelEvent(plat::WPARAM, plat::LPARAM value) override {
        handledOn = std::this_thread::get_id();
        ++kovelEvents;
        if (value == 63) plat::postQuitMessage(0);
    }
    void OnSubWndEvent(plat::WPARAM, plat::LPARAM) override { ++paneEvents; }
};

TEST_F(PluginWindowTest, EngineEventsPostedFromAnotherThreadRunOnTheWindowThread) {
    EventCounter window;
    ASSERT_EQ(window.Create("", plat::WS_CHILD, 0, 0, 10, 10, host.GetHwnd()), 1);
    std::thread engine([hwnd = window.GetHwnd()] {
        for (int i = 0; i < 20; ++i) plat::postMessage(hwnd, WM_SUBWND_EVENT, 0, i);
        plat::postMessage(hwnd, WM_KOVEL_EVENT, 201, 63);
    });
    plat::runMessageLoop();
    engine.join();
    EXPECT_EQ(window.handledOn, std::this_thread::get_id());
    EXPECT_EQ(window.kovelEvents, 1);
    EXPECT_EQ(window.paneEvents, 20);
    window.Destroy();
}

TEST(PluginLock, ReentrantForItsHolderAndBusyForOthers) {
    CPluginLock lock;
    EXPECT_EQ(lock.Lock(), 0);
    EXPECT_EQ(lock.TryLock(), 0);  // the holder may enter again
    std::atomic<int> fromOther{1};
    std::thread([&] { fromOther = lock.TryLock(); }).join();
    EXPECT_EQ(fromOther.load(), -1);
    EXPECT_EQ(lock.Unlock(), 0);
    EXPECT_EQ(lock.Unlock(), 0);
    std::thread([&] {
        fromOther = lock.TryLock();
        if (fromOther == 0) lock.Unlock();
    }).join();
    EXPECT_EQ(fromOther.load(), 0);
}

TEST(PluginLock, GuardsDataSharedWithADrawingThread) {
    CPluginLock lock;
    int shared = 0;
    std::thread drawer([&] {
        for (int i = 0; i < 1000; ++i) {
            lock.Lock();
            ++shared;
            lock.Unlock();
        }
    });
    for (int i = 0; i < 1000; ++i) {
        lock.Lock();
        ++shared;
        lock.Unlock();
    }
    drawer.join();
    EXPECT_EQ(shared, 2000);
}

}  // namespace
