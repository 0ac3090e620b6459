// Shared by the control's tests: a process set up like a page's (the user's folders in a temporary
// folder, the module started on a virtual clock), a host window to put controls in, and a sink that
// records the events a control fires.
#pragma once

#include "control/event_sink.h"
#include "control/zelvane_ctrl.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The temporary folder that stands in for the user's home and configuration folder.
const std::string& TestHome();

struct RecordedEvent {
    std::int32_t id = 0;
    std::vector<Variant> args;
    friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
};

class RecordingSink : public ZelvaneEventSink {
public:
    void onEvent(std::int32_t eventId, std::span<const Variant> args) override {
        events.push_back({eventId, std::vector<Variant>(args.begin(), args.end())});
    }
    std::vector<RecordedEvent> events;
};

// The page's object parameters.
using Params = std::vector<std::pair<std::string, std::string>>;

// A control in a page window of its own, created with the given parameters.
class HostedControl {
public:
    explicit HostedControl(const Params& parameters = {},
                           std::int32_t width = 800, std::int32_t height = 600);
    ~HostedControl();

    bool created() const { return created_; }
    CZelvaneCtrl& control() { return *control_; }
    RecordingSink& sink() { return sink_; }
    plat::HWND page() const { return page_; }

    // Calls a method by name (the test fails for an unknown name); status goes to *status when given.
    Variant call(const char* name, std::vector<Variant> args = {}, std::int32_t* status = nullptr);

private:
    std::unique_ptr<CZelvaneCtrl> control_;
    RecordingSink sink_;
    plat::HWND page_ = nullptr;
    bool created_ = false;
};

// Each test runs on a fresh virtual clock.
class ControlTest : public ::testing::Test {
protected:
    plat::ScopedVirtualClock clock_;
};
