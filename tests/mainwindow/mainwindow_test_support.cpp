/*
 * Builds the window tree for the main window tests, drives it through the message loop and reads
 * back pane positions and received events. SetUp must run before createMain, which hooks up the
 * receiver; postPaneEvent then feeds in messages, and the receiver's list is compared with records
 * made by valueEvent and textEvent. Both sides carry the same context pointer, so whole records
 * can be compared. matchesGolden stands apart from the fixture and needs only a surface and a
 * name.
 */
#include "mainwindow_test_support.h"
#include "isolated_home.h"

#include "platform/image_file.h"
#include "platform/image_png.h"
#include "platform/message_loop.h"
#include "platform/monitor.h"
#include "platform/window_tree.h"
#include "window/plugin_window.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

// A namespace-scope object, so it is built with the program's statics, not per test, and lasts
// until exit.
const testsupport::IsolatedHome isolatedHome("/tmp/zelvane-mainwindow-home-XXXXXX");

}  // namespace

namespace plat {
// Declared in plat so that argument-dependent lookup finds it when a failed assertion prints a
// Rect.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace plat

namespace mwtest {

// The context is compared by == but not printed, so two records that differ only there look alike
// in a failure message.
std::ostream& operator<<(std::ostream& os, const Heard& heard) {
    os << "{kind " << static_cast<int>(heard.kind) << ", ";
    if (!heard.text.empty()) {
        os << "\"" << heard.text << "\", ";
    }
    return os << heard.value1 << ", " << heard.value2 << ", " << heard.value3 << "}";
}

void RecordingReceiver::receiveEvent(const EventRecord& record, void* context) {
    Heard h;
    h.kind = record.kind;
    // A std::string must not be built from a null pointer. Null and empty text therefore end up
    // the same in the list.
    h.text = record.text ? record.text : "";
    h.value1 = record.value1;
    h.value2 = record.value2;
    h.value3 = record.value3;
    h.context = context;
    heard.push_back(h);
}

void MainWindowTest::SetUp() {
    // The virtual clock goes in before the window class and comes out last in TearDown, so windows
    // are created and destroyed under virtual time.
    clock = std::make_unique<plat::ScopedVirtualClock>(1000);
    ASSERT_EQ(RegisterPluginWindowClass(), 1);
}

void MainWindowTest::TearDown() {
    // The child main window goes before its host, which the sweep over parentless windows below
    // removes.
    mainWindow.Destroy();
    plat::releaseCapture();
    plat::setFocus(nullptr);
    for (plat::HWND window : plat::getChildren(nullptr)) {
        plat::destroyWindow(window);
    }
    // Handles what the destroyed windows left in the queue while the class is still registered.
    plat::pumpPending();
    plat::resetMonitors();
    // Repeats until the result is no longer positive, so the next SetUp can again expect exactly
    // 1.
    while (UnregisterPluginWindowClass() > 0) {
    }
    clock.reset();
}

void MainWindowTest::createMain(std::int32_t width, std::int32_t height, std::int32_t type) {
    host = plat::createWindow(PLUGIN_WINDOW_CLASS, "control", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, width,
                              height, nullptr);
    // A fatal assertion leaves only this helper; the calling test runs on unless it checks for the
    // failure itself.
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(mainWindow.Create("", plat::WS_CHILD, 0, 0, width, height, host, MainWindowColors{}), 1);
    // Set before showing and arranging, so events raised by those steps are recorded too.
    mainWindow.SetEventCallback(&receiver, context());
    mainWindow.SetPlayMode(0);
    mainWindow.SetNeedBorder(1);
    mainWindow.ShowWindow();
    mainWindow.ArrangeWindow(type);
    plat::pumpPending();
}

void MainWindowTest::postPaneEvent(std::int32_t code, std::int32_t value) {
    // The event is posted, so it takes effect only when the queue is pumped; on return the handler
    // has run.
    ASSERT_TRUE(plat::postMessage(mainWindow.GetHwnd(), WM_SUBWND_EVENT, plat::WPARAM(code), plat::LPARAM(value)));
    plat::pumpPending();
}

plat::Rect MainWindowTest::paneRect(std::int32_t index) {
    CPlayWindow* pane = mainWindow.GetPlayWindow(index);
    plat::Rect rect;
    plat::getWindowRect(pane->GetHwnd(), &rect);
    plat::Point origin{0, 0};
    // Window rectangles are in screen coordinates. With the client origin at (10, 20), a pane
    // whose left top is (110, 70) is returned as (100, 50).
    plat::clientToScreen(mainWindow.GetHwnd(), &origin);
    return {rect.left - origin.x, rect.top - origin.y, rect.right - origin.x, rect.bottom - origin.y};
}

bool MainWindowTest::paneVisible(std::int32_t index) {
    return plat::isWindowVisible(mainWindow.GetPlayWindow(index)->GetHwnd());
}

// Indexes come out in ascending order, so a test can compare with a plain sorted list.
std::vector<std::int32_t> MainWindowTest::visiblePanes() {
    std::vector<std::int32_t> shown;
    for (std::int32_t i = 0; i < kPaneCount; ++i) {
        if (paneVisible(i)) {
            shown.push_back(i);
        }
    }
    return shown;
}

// The text stays empty, so a received record that also carries text does not match.
Heard MainWindowTest::valueEvent(EventKind kind, std::int32_t v1, std::int32_t v2, std::int32_t v3) {
    Heard h;
    h.kind = kind;
    h.value1 = v1;
    h.value2 = v2;
    h.value3 = v3;
    h.context = context();
    return h;
}

// The three values stay 0 and must be 0 in the received record as well.
Heard MainWindowTest::textEvent(EventKind kind, const std::string& text) {
    Heard h;
    h.kind = kind;
    h.text = text;
    h.context = context();
    return h;
}

std::string idleSelectInfo(std::int32_t index) {
    return "<?xml version=\"1.0\"?><RealPlayInfo><SelectWnd>" + std::to_string(index) +
           "</SelectWnd><ChannelNumber>-1</ChannelNumber><RealPlaying>0</RealPlaying>"
           "<Recording>0</Recording></RealPlayInfo>";
}

::testing::AssertionResult matchesGolden(const plat::Surface& actual, const std::string& name) {
    const std::string golden = std::string(ZELVANE_GOLDEN_DIR) + "/" + name + ".png";
    const char* update = std::getenv("ZELVANE_UPDATE_GOLDEN");
    // Only the exact value 1 updates; anything else compares. An update run returns before any
    // comparison.
    if (update && std::string(update) == "1") {
        if (!plat::writePng(actual, golden)) {
            return ::testing::AssertionFailure() << "cannot write " << golden;
        }
        return ::testing::AssertionSuccess();
    }
    const plat::LoadedImage expected = plat::loadPng(golden);
    if (!expected) {
        return ::testing::AssertionFailure() << "cannot read " << golden << " (" << expected.message
                                             << "); regenerate with ZELVANE_UPDATE_GOLDEN=1";
    }
    const plat::Surface& want = *expected.surface;
    std::int64_t differing = 0;
    std::int32_t firstX = -1;
    std::int32_t firstY = -1;
    // If the sizes differ, every pixel of the actual picture counts as differing: 4 x 3 against 5
    // x 3 reports 12.
    const bool sameSize = want.width() == actual.width() && want.height() == actual.height();
    plat::Surface diff(actual.width(), actual.height());
    for (std::int32_t y = 0; y < actual.height(); ++y) {
        for (std::int32_t x = 0; x < actual.width(); ++x) {
            // Alpha is forced to opaque on both sides, so a difference in alpha alone is ignored.
            const plat::Pixel a = actual.at(x, y) | 0xFF000000u;
            const plat::Pixel e = want.at(x, y) | 0xFF000000u;
            if (!sameSize || a != e) {
                // The scan goes row by row, so the first difference is the leftmost one in the
                // topmost differing row.
                if (differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
                diff.set(x, y, 0xFFFF0000u);
            } else {
                // A faded copy of the picture where it matches.
                const auto fade = [](plat::Pixel p, int shift) { return ((((p >> shift) & 0xFF) + 0x1FE) / 3) << shift; };
                // Each channel becomes (c + 510) / 3: 0 turns into 170 and 255 stays 255. The
                // result fits in 8 bits, so no channel spills into the next.
                diff.set(x, y, 0xFF000000u | fade(a, 16) | fade(a, 8) | fade(a, 0));
            }
        }
    }
    if (differing == 0) {
        return ::testing::AssertionSuccess();
    }
    plat::writePng(actual, name + ".actual.png");
    plat::writePng(diff, name + ".diff.png");
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    if (!sameSize) {
        failure << "size " << actual.width() << " x " << actual.height() << ", golden " << want.width() << " x "
                << want.height() << "; ";
    }
    char pixels[64];
    // Prints the raw values, so alpha may differ here without having counted. The text takes 28
    // characters plus the terminator.
    std::snprintf(pixels, sizeof pixels, "%08X instead of %08X", static_cast<unsigned>(actual.at(firstX, firstY)),
                  static_cast<unsigned>(want.at(firstX, firstY)));
    return failure << differing << " pixels differ from " << golden << ", first at (" << firstX << ", " << firstY
                   << "): " << pixels << "; wrote " << name << ".actual.png and " << name << ".diff.png";
}

}  // namespace mwtest
