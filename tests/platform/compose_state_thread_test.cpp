// The host's frame pusher reads the tree's state on the user-interface thread while an engine
// thread draws into a window's surface: the state is read without locks and must follow.
#include "message_recorder.h"

#include "platform/compose.h"
#include "platform/window_surface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace plat {
namespace {

class ComposeStateThreads : public test::WindowTest {};

TEST_F(ComposeStateThreads, DrawingOnAnotherThreadChangesTheStampTheUiThreadReads) {
    HWND root = topLevel({0, 0, 32, 32});
    HWND pane = child(root, {0, 0, 16, 16});
    std::shared_ptr<Surface> surface = windowSurface(pane);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread engine([&] {
        while (!stop.load()) {
            {
                SurfaceLock lock(surface->mutex());
                surface->fill(0xFF000000u | Pixel(frames.load()));
            }
            surface->markDirty();
            frames.fetch_add(1);
        }
    });
    std::uint64_t last = windowTreeState(root).stamp;
    int changes = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (changes < 20 && std::chrono::steady_clock::now() < deadline) {
        const TreeState state = windowTreeState(root);
        if (state.stamp != last) ++changes;
        last = state.stamp;
        EXPECT_TRUE(composeWindowTree(root));
    }
    stop.store(true);
    engine.join();
    EXPECT_GT(changes, 0);
}

}  // namespace
}  // namespace plat
