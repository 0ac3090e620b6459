// Test helpers for the window system: a window class whose procedure records every message it
// receives, and a comparison of the record with a small expected table that prints both on a
// mismatch. A hook lets a test answer a message itself (refuse a creation, destroy a window from
// inside a handler, return a brush).
#pragma once

#include "platform/clock.h"
#include "platform/types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plat::test {

inline constexpr const char* recorderClass = "TestRecorder";
inline constexpr const char* recorderDoubleClickClass = "TestRecorderDblClk";

struct Received {
    HWND window;
    std::uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

struct Expected {
    HWND window;
    std::uint32_t message;
    friend bool operator==(const Expected&, const Expected&) = default;
};

// Hook of the recording procedure: a value answers the message, nullopt passes it on to
// defWindowProc. Called after the message was recorded.
using RecorderHook = std::function<std::optional<LRESULT>(HWND, std::uint32_t, WPARAM, LPARAM)>;

class MessageRecorder {
public:
    static std::vector<Received>& log();
    static void clear();
    static RecorderHook& hook();

    // The recorded (window, message) pairs, without the messages listed in `ignored`.
    static std::vector<Expected> sequence(const std::set<std::uint32_t>& ignored = {});
    // The recorded messages of one kind, in order.
    static std::vector<Received> only(std::uint32_t message);
};

LRESULT recordingWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);

// A readable name of a message id ("WM_CREATE", or the number).
std::string messageName(std::uint32_t message);
std::string describe(const std::vector<Expected>& sequence);

// Compares the recorded sequence (without `ignored`) with the expected one, printing both.
::testing::AssertionResult recordedSequenceIs(const std::vector<Expected>& expected,
                                              const std::set<std::uint32_t>& ignored = {});

// Registers the two recorder classes (the second with CS_DBLCLKS), installs a virtual clock and
// empties the record; on teardown destroys every remaining top-level window, drops what is
// queued, puts the default monitor and clock back and unregisters the classes.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A visible top-level recorder window.
    HWND topLevel(Rect rect, const char* className = recorderClass);
    // A visible child recorder window.
    HWND child(HWND parent, Rect rect, const char* className = recorderClass);

    std::int64_t now() const;
    void advance(std::int64_t ms);

private:
    std::unique_ptr<ScopedVirtualClock> clock_;
};

}  // namespace plat::test
