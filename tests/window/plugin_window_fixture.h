// Shared pieces of the window layer's tests: a plugin window that records which operation each
// message reached and with which arguments, and a fixture with the class registered, a virtual
// clock and a visible 800 x 600 top-level host window at (0, 0) to be the parent.
#pragma once

#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/window_class.h"
#include "platform/window_tree.h"
#include "window/plugin_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class RecordingPluginWindow : public CPluginWindow {
public:
    std::vector<std::string> calls;

    void SetBrush(plat::HBRUSH brush) { m_hBkBrush = brush; }
    const plat::WindowPlacement& SavedPlacement() const { return m_wpSaved; }

    void OnCreate() override { calls.push_back("OnCreate"); }
    void OnDestroy() override { calls.push_back("OnDestroy"); }
    void OnLButtonDown(std::uint32_t flags, plat::Point p) override { note("OnLButtonDown", flags, p); }
    void OnPaint() override { calls.push_back("OnPaint"); }
    void OnLButtonDblClk(std::uint32_t flags, plat::Point p) override { note("OnLButtonDblClk", flags, p); }
    void OnRButtonUp(std::uint32_t flags, plat::Point p) override { note("OnRButtonUp", flags, p); }
    void OnTimer(std::uintptr_t id) override { calls.push_back("OnTimer " + std::to_string(id)); }
    void OnMouseMove(std::uint32_t flags, plat::Point p) override { note("OnMouseMove", flags, p); }
    void OnMouseWheel(std::uint32_t flags, std::uint32_t delta, plat::Point p) override {
        calls.push_back("OnMouseWheel " + std::to_string(flags) + " " + std::to_string(delta) + " " +
                        std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnLButtonUp(std::uint32_t flags, plat::Point p) override { note("OnLButtonUp", flags, p); }
    void OnSize(std::uint32_t type, std::int32_t width, std::int32_t height) override {
        calls.push_back("OnSize " + std::to_string(type) + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    void OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override {
        calls.push_back("OnKeyDown " + std::to_string(key) + " " + std::to_string(repeat) + " " +
                        std::to_string(flags));
    }
    void OnSubWndEvent(plat::WPARAM code, plat::LPARAM value) override {
        calls.push_back("OnSubWndEvent " + std::to_string(code) + " " + std::to_string(value));
    }
    void OnKovelEvent(plat::WPARAM code, plat::LPARAM value) override {
        calls.push_back("OnKovelEvent " + std::to_string(code) + " " + std::to_string(value));
    }

private:
    void note(const char* name, std::uint32_t flags, plat::Point p) {
        calls.push_back(std::string(name) + " " + std::to_string(flags) + " " + std::to_string(p.x) + "," +
                        std::to_string(p.y));
    }
};

class PluginWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_unique<plat::ScopedVirtualClock>(0);
        ASSERT_EQ(RegisterPluginWindowClass(), 1);
        ASSERT_EQ(host.Create("host", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 800, 600, nullptr), 1);
        plat::pumpPending();
        host.calls.clear();
    }

    void TearDown() override {
        host.Destroy();
        plat::pumpPending();
        UnregisterPluginWindowClass();
        clock_.reset();
    }

    RecordingPluginWindow host;

private:
    std::unique_ptr<plat::ScopedVirtualClock> clock_;
};

// Sets ZELVANE_TRACE for a scope and captures standard error.
class TraceCapture {
public:
    TraceCapture() {
        ::setenv("ZELVANE_TRACE", "1", 1);
        ::testing::internal::CaptureStderr();
    }
    ~TraceCapture() {
        if (!taken_) ::testing::internal::GetCapturedStderr();
        ::unsetenv("ZELVANE_TRACE");
    }
    std::string text() {
        taken_ = true;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool taken_ = false;
};
