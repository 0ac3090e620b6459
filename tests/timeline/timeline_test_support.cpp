#include "timeline_test_support.h"

#include "config/appearance.h"
#include "platform/message_loop.h"
#include "platform/window_class.h"
#include "platform/window_tree.h"

#include <cstdlib>
#include <ctime>

namespace {

constexpr const char* kParentClass = "TimelineTestParent";

plat::LRESULT parentProc(plat::HWND hwnd, std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == plat::WM_NCCREATE) {
        const auto* create = reinterpret_cast<const plat::CreateStruct*>(lParam);
        plat::setUserData(hwnd, reinterpret_cast<std::intptr_t>(create->createParams));
    }
    if (message == WM_PLAYBAR_MOVE_END) {
        ++*reinterpret_cast<std::int32_t*>(plat::getUserData(hwnd));
        return 0;
    }
    return plat::defWindowProc(hwnd, message, wParam, lParam);
}

std::int32_t recordTime(std::int32_t code, std::int64_t time, void* owner) {
    if (code == kPlayBarTimeMoved) static_cast<std::vector<std::int64_t>*>(owner)->push_back(time);
    return 1;
}

}  // namespace

std::int64_t UtcTime(const char* text) {
    std::tm utc{};
    if (!strptime(text, "%Y-%m-%d %H:%M:%S", &utc)) return -1;
    return std::int64_t(timegm(&utc));
}

void UtcTest::SetUp() {
    setenv("TZ", "UTC", 1);
    tzset();
}

void BarTest::SetUp() {
    UtcTest::SetUp();
    CPlayBarTimeCtrl_Base::RegisterWindowClass();
    plat::WindowClass parentClass;
    parentClass.name = kParentClass;
    parentClass.windowProc = &parentProc;
    plat::registerClass(parentClass);
}

void BarTest::TearDown() {
    bar_.reset();
    if (parent_) plat::destroyWindow(parent_);
    plat::unregisterClass(kParentClass);
    CPlayBarTimeCtrl_Base::UnregisterWindowClass();
}

void BarTest::CreateBar(std::int32_t width, std::int32_t height, std::int32_t spanType) {
    parent_ = plat::createWindow(kParentClass, "", plat::WS_VISIBLE, 0, 0, width, height, nullptr, 0, &releases_);
    ASSERT_NE(parent_, nullptr);
    bar_ = std::make_unique<CPlayBarTimeCtrl_Base>();
    ASSERT_TRUE(bar_->Create({0, 0, width, height}, parent_, 291, &recordTime, &reported_));
    bar_->AddRow(0, "");
    bar_->SetSpantype(spanType);
    const AppearanceColors& colors = DefaultAppearanceColors();
    bar_->SetKindColor(1, colors[COLOR_BAR_SCHEDULE_RECORD]);
    bar_->SetKindColor(2, colors[COLOR_BAR_ALARM_RECORD]);
    bar_->SetKindColor(3, colors[COLOR_BAR_COMMAND_RECORD]);
    bar_->SetKindColor(4, colors[COLOR_BAR_MANUAL_RECORD]);
    Settle();
}

void BarTest::Settle() { plat::pumpPending(); }
