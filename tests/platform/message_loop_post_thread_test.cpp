/*
 * Checks posting and sending to windows from threads that don't own them. Worker threads post
 * while the test thread, which owns the windows, runs the message loop and counts what arrives
 * through the recorder's hook. The loop ends only when a handler posts a quit message, so each
 * looping test arranges for a last message that triggers it. Workers are joined before their
 * results are read.
 */
#include "message_recorder.h"

#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/system_error.h"
#include "platform/window_surface.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace plat {
namespace {

using test::MessageRecorder;

constexpr std::uint32_t WM_FROM_THREAD = WM_USER + 201;

class CrossThreadPosting : public test::WindowTest {};

TEST_F(CrossThreadPosting, MessagesFromOtherThreadsAreHandledOnTheOwnerThreadInOrder) {
    HWND w = topLevel({0, 0, 16, 16});
    pumpPending();
    constexpr int threads = 4;
    constexpr int perThread = 200;
    const std::thread::id owner = std::this_thread::get_id();
    // Neither this map nor allOnOwner has a lock, because only the hook touches them while the
    // loop runs, and it is expected to run on this thread.
    std::map<WPARAM, std::vector<LPARAM>> received;  // owner thread only
    bool allOnOwner = true;
    MessageRecorder::hook() = [&](HWND, std::uint32_t message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_FROM_THREAD) return std::nullopt;
        allOnOwner = allOnOwner && std::this_thread::get_id() == owner;
        received[wParam].push_back(lParam);
        int total = 0;
        for (const auto& entry : received) total += int(entry.second.size());
        // Quits on message 4 * 200 = 800, whichever thread sent it.
        if (total == threads * perThread) postQuitMessage(0);
        return 0;
    };

    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([w, t] {
            for (int i = 0; i < perThread; ++i) {
                // Render threads also look up the window's surface while they post.
                if (auto surface = windowSurface(w)) {
                    // The lock ends with this block, so it isn't held during the post. Each thread
                    // writes its own pixel in row 0, which needs a window at least as wide as the
                    // number of threads.
                    SurfaceLock lock(surface->mutex());
                    surface->set(t, 0, 0xFF000000u | Pixel(i));
                }
                EXPECT_TRUE(postMessage(w, WM_FROM_THREAD, WPARAM(t), LPARAM(i)));
            }
        });
    }
    EXPECT_EQ(runMessageLoop(), 0);
    for (auto& poster : posters) poster.join();

    EXPECT_TRUE(allOnOwner);
    ASSERT_EQ(received.size(), std::size_t(threads));
    for (const auto& [thread, values] : received) {
        ASSERT_EQ(values.size(), std::size_t(perThread));
        // Order is promised only within one thread; messages of different threads may interleave
        // freely.
        for (int i = 0; i < perThread; ++i) EXPECT_EQ(values[std::size_t(i)], i) << "thread " << thread;
    }
}

TEST_F(CrossThreadPosting, PostsRacingWithDestructionAreDroppedOrRefused) {
    HWND w = topLevel({0, 0, 8, 8});
    HWND keeper = topLevel({0, 0, 8, 8});
    pumpPending();
    std::atomic<bool> refused{false};
    std::atomic<int> accepted{0};
    std::thread poster([&] {
        while (postMessage(w, WM_FROM_THREAD, 0, 0)) accepted.fetch_add(1);
        refused = true;
        // Posted after the last attempt on w, so the loop keeps running until the poster has seen
        // the refusal. Without it nothing would end the loop.
        postMessage(keeper, WM_USER, 0, 0);  // tells the owner the poster is done
    });
    int handled = 0;
    MessageRecorder::hook() = [&](HWND target, std::uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Destroys the window from inside its own handler at the 50th message. Posts still queued
        // for it must then be dropped, so the count has to stay at 50.
        if (target == w && message == WM_FROM_THREAD && ++handled == 50) destroyWindow(w);
        if (target == keeper && message == WM_USER) postQuitMessage(0);
        return std::nullopt;
    };
    runMessageLoop();
    poster.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(handled, 50);
    // The poster may have queued more than were handled before the window went.
    EXPECT_GE(accepted.load(), 50);
    EXPECT_FALSE(isWindow(w));
    pumpPending();
    EXPECT_EQ(handled, 50);
}

TEST_F(CrossThreadPosting, SendingFromAnotherThreadIsRefused) {
    HWND w = topLevel({0, 0, 8, 8});
    pumpPending();
    MessageRecorder::clear();
    // Starts at -1 so that the expected 0 can only come from the call.
    LRESULT result = -1;
    std::uint32_t error = 0;
    std::thread other([&] {
        result = sendMessage(w, WM_USER, 0, 0);
        // Read on the thread that made the failed call, directly after it.
        error = getLastError();
    });
    other.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, ERROR_WINDOW_OF_OTHER_THREAD);
    EXPECT_TRUE(MessageRecorder::log().empty());
}

}  // namespace
}  // namespace plat
