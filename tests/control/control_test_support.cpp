/*
 * Sets up the process for the control tests and hosts a control in a page window. The environment
 * object redirects the user's folders and starts the module before the first test, and ends it
 * after the last. HostedControl then creates a page, puts a control in it and forwards calls by
 * name.
 */
#include "control_test_support.h"

#include "control/module.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/window_class.h"
#include "platform/window_tree.h"

#include <cstdlib>
#include <filesystem>

namespace {

constexpr const char* kPageClass = "ControlTestPage";

plat::LRESULT pageProc(plat::HWND window, std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) {
    return plat::defWindowProc(window, message, wParam, lParam);
}

// Points the user's folders at a temporary folder before anything reads them, and starts the
// module the way loading libzelvane.so does.
class ControlEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("USERPROFILE", TestHome().c_str(), 1);
        setenv("HOME", TestHome().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (TestHome() + "/.config").c_str(), 1);
        plat::WindowClass page;
        page.name = kPageClass;
        page.windowProc = &pageProc;
        plat::registerClass(page);
        zelvane_module::Start();
    }
    void TearDown() override {
        zelvane_module::End();
        plat::unregisterClass(kPageClass);
        std::error_code ignored;
        std::filesystem::remove_all(TestHome(), ignored);
    }
};

// Registered during static initialisation, before the tests run; googletest owns the object and
// deletes it.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new ControlEnvironment);

}  // namespace

const std::string& TestHome() {
    static const std::string home = [] {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/zelvane-control-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return home;
}

HostedControl::HostedControl(const Params& parameters, std::int32_t width,
                             std::int32_t height)
    : control_(std::make_unique<CZelvaneCtrl>()) {
    // Parameters and sink come before the window, so the property exchange finds the parameters
    // and events fired during creation are recorded.
    for (const auto& [name, value] : parameters) control_->SetPageParameter(name, value);
    control_->SetEventSink(&sink_);
    page_ = plat::createWindow(kPageClass, "page", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, width, height, nullptr);
    control_->DoPropExchange();
    created_ = control_->CreateControlWindow(page_, 0, 0, width, height);
    plat::pumpPending();
}

HostedControl::~HostedControl() {
    // Released by hand while the page still exists; left to member order, sink_ would be destroyed
    // before the control that points to it.
    control_.reset();
    if (page_) plat::destroyWindow(page_);
    plat::pumpPending();
}

Variant HostedControl::call(const char* name, std::vector<Variant> args, std::int32_t* status) {
    const auto id = FindDispatchId(name);
    EXPECT_TRUE(id.has_value()) << name;
    if (!id) return {};
    Variant result;
    const std::int32_t code = control_->Invoke(*id, InvokeKind::Method, args, result);
    // A caller that passes status judges the code itself; otherwise anything but DISPATCH_OK fails
    // the test.
    if (status) {
        *status = code;
    } else {
        EXPECT_EQ(code, DISPATCH_OK) << name;
    }
    return result;
}
