// The engine's messages through the environment's router: from the engine's worker thread to a
// post aimed at the control that owns the handle.
#include "config/plugin_env.h"
#include "engine/kovel_lib.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <tuple>
#include <vector>

namespace enginetest {
namespace {

// Plays the part of a control in the engine's message route and checks what arrives. The test
// registers PluginEngineMessageCallback as the engine's handler and emits messages by command. The
// environment finds the owner of a handle by asking the added control, and the result comes back
// through postToMainWindow. That call runs off the test thread, so the posts are kept under a
// mutex and the handles are atomic; the test issues "sync" before it reads them.
class FakeControl : public EngineMessageTarget {
public:
    std::atomic<std::int32_t> playHandle{-1};
    std::atomic<std::int32_t> talkHandle{-1};
    static constexpr int paneOfStream = 5;

    int paneIndexOfPlayHandle(std::int32_t handle) const override {
        return handle == playHandle.load() ? paneOfStream : -1;
    }
    std::int32_t voiceTalkHandle() const override { return talkHandle.load(); }
    bool postToMainWindow(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) override {
        std::lock_guard lock(mutex_);
        posts_.emplace_back(message, wParam, lParam);
        return true;
    }
    std::vector<std::tuple<std::uint32_t, plat::WPARAM, plat::LPARAM>> posts() {
        std::lock_guard lock(mutex_);
        return posts_;
    }

private:
    std::mutex mutex_;
    std::vector<std::tuple<std::uint32_t, plat::WPARAM, plat::LPARAM>> posts_;
};

TEST(KovelMessageRouter, EngineMessagesArePostedToTheOwningControl) {
    // The environment reads the user's settings: give it a home of its own.
    ScratchFolder home;
    ::setenv("USERPROFILE", home.path().c_str(), 1);
    ::setenv("HOME", home.path().c_str(), 1);
    CKovelLib& lib = GetPluginEnv().GetEngine();
    ASSERT_EQ(lib.InitLib(simFolder().c_str()), 0);
    ASSERT_EQ(lib.Command("clock virtual"), 0);
    ASSERT_EQ(lib.SetMessageHandler(PluginEngineMessageCallback, nullptr), 0);

    FakeControl control;
    ASSERT_TRUE(GetPluginEnv().AddControl(&control));
    TestWindow window(32, 32);
    const std::int32_t stream = lib.Play("rtsp://h/PSIA/streaming/channels/101", "", 0, window.handle(), "", "", 0);
    ASSERT_GE(stream, 0);
    // The handle exists only after Play, so the control learns it here, before the first message
    // is emitted; until then its -1 matches no stream.
    control.playHandle = stream;
    const std::int32_t talk = lib.StartVoiceTalk("http://h/talk", "auth", "G.711ulaw", "", 0);
    ASSERT_GE(talk, 0);
    control.talkHandle = talk;

    ASSERT_EQ(lib.Command(("emit 1 " + std::to_string(stream)).c_str()), 0);
    ASSERT_EQ(lib.Command(("emit 3 " + std::to_string(talk)).c_str()), 0);
    ASSERT_EQ(lib.Command("emit 4 99999"), 0);  // nobody's handle: dropped
    ASSERT_EQ(lib.Command("sync"), 0);

    const auto posts = control.posts();
    ASSERT_EQ(posts.size(), 2u);
    // The message kind travels in wParam and the pane index in lParam: kind 1 on the stream gives
    // 5, while the talk handle belongs to no pane and gives -1.
    EXPECT_EQ(posts[0], std::make_tuple(WM_PLUGIN_ENGINE_MESSAGE, plat::WPARAM(1), plat::LPARAM(FakeControl::paneOfStream)));
    EXPECT_EQ(posts[1], std::make_tuple(WM_PLUGIN_ENGINE_MESSAGE, plat::WPARAM(3), plat::LPARAM(-1)));

    // A control that left hears nothing more.
    ASSERT_TRUE(GetPluginEnv().RemoveControl(&control));
    // The stream is still open, so only the removal of the control keeps the count at 2.
    ASSERT_EQ(lib.Command(("emit 1 " + std::to_string(stream)).c_str()), 0);
    ASSERT_EQ(lib.Command("sync"), 0);
    EXPECT_EQ(control.posts().size(), 2u);

    EXPECT_EQ(lib.FiniLib(), 0);
}

}  // namespace
}  // namespace enginetest
