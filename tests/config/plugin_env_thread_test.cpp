// Engine threads route messages while the user-interface thread adds and removes controls.
#include "config/plugin_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

class CountingControl : public EngineMessageTarget {
public:
    explicit CountingControl(std::int32_t handle) : handle_(handle) {}
    int paneIndexOfPlayHandle(std::int32_t handle) const override { return handle == handle_ ? 1 : -1; }
    std::int32_t voiceTalkHandle() const override { return -1; }
    bool postToMainWindow(std::uint32_t, plat::WPARAM, plat::LPARAM) override {
        posts.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    std::atomic<int> posts{0};

private:
    const std::int32_t handle_;
};

TEST(PluginEnvThreads, RoutingWhileControlsComeAndGo) {
    CPluginEnv env;
    CountingControl resident(1);
    ASSERT_TRUE(env.AddControl(&resident));
    std::atomic<bool> stop{false};
    std::vector<std::thread> engineThreads;
    for (int t = 0; t < 3; ++t)
        engineThreads.emplace_back([&, t] {
            do {
                env.DispatchEngineMessage(1, 1);
                env.DispatchEngineMessage(2 + t % 2, 2);
            } while (!stop.load());
        });
    // Each control is destroyed right after it leaves the list: a router still using it would be
    // caught by the sanitizers.
    for (int round = 0; round < 2000; ++round) {
        auto passing = std::make_unique<CountingControl>(2 + round % 2);
        ASSERT_TRUE(env.AddControl(passing.get()));
        ASSERT_TRUE(env.RemoveControl(passing.get()));
    }
    stop.store(true);
    for (std::thread& t : engineThreads) t.join();
    EXPECT_GT(resident.posts.load(), 0);
    EXPECT_TRUE(env.RemoveControl(&resident));
    EXPECT_EQ(env.DispatchEngineMessage(1, 1), -1);
}

}  // namespace
