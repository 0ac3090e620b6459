// Device file transfers of asynchronous calls run their engine call on a worker while this thread
// goes on calling the control and running the message loop. The simulated engine holds the calls
// for a while, as a slow device would. Run under ThreadSanitizer (label "threads").
#include "control_test_support.h"

#include "config/last_error.h"
#include "config/plugin_env.h"
#include "mainwindow/device_transfers.h"
#include "platform/message_loop.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DeviceTransferThreadTest : public ControlTest {
protected:
    void SetUp() override {
        folder_ = TestHome() + "/Web/DownloadFiles";
        fs::create_directories(folder_);
        // The module found no engine beside the test program: the simulated one is loaded here.
        if (engine("pass all") != 0) {
            ASSERT_EQ(GetPluginEnv().GetEngine().InitLib(ZELVANE_SIM_ENGINE_DIR), 0);
            ASSERT_EQ(engine("reset"), 0);
        }
        ASSERT_TRUE(control_->created());
    }
    void TearDown() override {
        engine("pass all");
        control_.reset();
        WaitForDeviceTransfers();
    }

    static std::int32_t engine(const char* text) { return GetPluginEnv().GetEngine().Command(text); }

    // Starts an export of the device's configuration to name as the host starts calls; the status.
    std::int32_t startExport(const std::string& name, std::vector<std::int32_t>& results) {
        const auto id = FindDispatchId("ZVA_ExportDeviceConfig");
        const std::vector<Variant> args = {Variant(std::string("http://device/config")), Variant(std::string("")),
                                           Variant(folder_ + "/" + name), Variant(std::int32_t(0))};
        Variant result;
        return control_->control().InvokeAsync(*id, InvokeKind::Method, args, result, [&](const Variant& ended) {
            results.push_back(ended.int32());
            errors_.push_back(GetPluginLastError());
        });
    }

    // Runs the message loop, calling the control in between, until count results came (or a guard
    // time that only a lost completion reaches).
    void pumpUntil(const std::vector<std::int32_t>& results, std::size_t count) {
        const auto guard = std::chrono::steady_clock::now() + 20s;
        while (results.size() < count && std::chrono::steady_clock::now() < guard) {
            control_->call("ZVA_GetLastError");
            control_->call("ArrangeWindow", {Variant(std::int32_t(4))});
            plat::pumpPending();
            std::this_thread::sleep_for(2ms);
        }
    }

    // Until the engine has seen count export calls (held calls are counted first).
    static void waitForEngineCalls(std::int32_t count) {
        const auto guard = std::chrono::steady_clock::now() + 20s;
        while (engine("count KV_ExportDeviceConfig") < count && std::chrono::steady_clock::now() < guard) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_GE(engine("count KV_ExportDeviceConfig"), count);
    }

    std::string folder_;
    std::vector<std::int32_t> errors_;  // the last error at each completion
    std::unique_ptr<HostedControl> control_ = std::make_unique<HostedControl>();
};

TEST_F(DeviceTransferThreadTest, ExportsRunOnAWorkerAndCompleteInCallOrder) {
    ASSERT_EQ(engine("hold KV_ExportDeviceConfig 150"), 0);
    std::vector<std::int32_t> results;
    EXPECT_EQ(startExport("one.bin", results), kInvokePending);
    EXPECT_EQ(startExport("two.bin", results), kInvokePending);
    // The second fails: its last error is the engine's right after its completion.
    waitForEngineCalls(1);
    ASSERT_EQ(engine("fail KV_ExportDeviceConfig 1011 1"), 0);
    EXPECT_EQ(control_->control().MainWindow().Transfers().Outstanding(), 2u);
    pumpUntil(results, 2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], -1);
    EXPECT_EQ(errors_[1], 1011);
    EXPECT_TRUE(fs::exists(folder_ + "/one.bin"));
    EXPECT_FALSE(fs::exists(folder_ + "/two.bin"));
    EXPECT_EQ(control_->control().MainWindow().Transfers().Outstanding(), 0u);
    // A call made without a completion still runs on the caller's thread and returns its result.
    ASSERT_EQ(engine("hold KV_ExportDeviceConfig 0"), 0);
    EXPECT_EQ(control_->call("ZVA_ExportDeviceConfig", {Variant(std::string("http://device/config")),
                                                        Variant(std::string("")), Variant(folder_ + "/three.bin"),
                                                        Variant(std::int32_t(0))}).int32(),
              0);
}

TEST_F(DeviceTransferThreadTest, DestroyingTheControlDropsItsTransfersWithoutCallingBack) {
    ASSERT_EQ(engine("hold KV_ExportDeviceConfig 200"), 0);
    std::vector<std::int32_t> results;
    EXPECT_EQ(startExport("a.bin", results), kInvokePending);
    EXPECT_EQ(startExport("b.bin", results), kInvokePending);
    waitForEngineCalls(1);
    control_.reset();  // while the first is held in the engine on its worker
    WaitForDeviceTransfers();
    plat::pumpPending();
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(RunningDeviceTransfers(), 0u);
    EXPECT_FALSE(fs::exists(folder_ + "/b.bin"));  // it waited, and was dropped
    // A new control works as before.
    control_ = std::make_unique<HostedControl>();
    ASSERT_EQ(engine("hold KV_ExportDeviceConfig 0"), 0);
    EXPECT_EQ(startExport("c.bin", results), kInvokePending);
    pumpUntil(results, 1);
    EXPECT_EQ(results, std::vector<std::int32_t>{0});
}

}  // namespace
