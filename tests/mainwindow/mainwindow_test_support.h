// Shared by the main window tests: a temporary user folder for the whole program, a fixture with
// a virtual clock, the plugin window class and a control-like host window holding a CMainWindow,
// a receiver that records every event record, and the golden picture comparison.
#pragma once

#include "mainwindow/event_receiver.h"
#include "mainwindow/main_window.h"
#include "platform/clock.h"
#include "platform/surface.h"
#include "platform/types.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace plat {
std::ostream& operator<<(std::ostream& os, const Rect& r);
}  // namespace plat

namespace mwtest {

// One record as the control got it; the text is copied because it lives only during the call.
struct Heard {
    EventKind kind = EventKind::SelectInfo;
    std::string text;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::int32_t value3 = 0;
    void* context = nullptr;
    friend bool operator==(const Heard&, const Heard&) = default;
};
std::ostream& operator<<(std::ostream& os, const Heard& heard);

class RecordingReceiver : public EventReceiver {
public:
    void receiveEvent(const EventRecord& record, void* context) override;
    std::vector<Heard> heard;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the main window over a host of that size the way a control does: event receiver,
    // play mode 0, borders, shown, arranged by type; then handles what is pending.
    void createMain(std::int32_t width, std::int32_t height, std::int32_t type);
    // Posts a pane event to the main window and handles it.
    void postPaneEvent(std::int32_t code, std::int32_t value);
    // A pane's rectangle in the main window's client coordinates.
    plat::Rect paneRect(std::int32_t index);
    bool paneVisible(std::int32_t index);
    // The indexes of the visible panes.
    std::vector<std::int32_t> visiblePanes();

    void* context() { return &contextValue_; }
    // What the receiver should get for a value record and for a text record.
    Heard valueEvent(EventKind kind, std::int32_t v1, std::int32_t v2, std::int32_t v3);
    Heard textEvent(EventKind kind, const std::string& text);

    std::unique_ptr<plat::ScopedVirtualClock> clock;
    plat::HWND host = nullptr;
    CMainWindow mainWindow;
    RecordingReceiver receiver;

private:
    int contextValue_ = 42;
};

// The RealPlayInfo text of a pane without stream.
std::string idleSelectInfo(std::int32_t index);

// Compares a picture with tests/mainwindow/golden/<name>.png exactly. On a mismatch writes
// <name>.actual.png and <name>.diff.png (differing pixels red over a faded copy) into the working
// folder. With ZELVANE_UPDATE_GOLDEN=1 it rewrites the golden file and passes.
::testing::AssertionResult matchesGolden(const plat::Surface& actual, const std::string& name);

}  // namespace mwtest
