// The time bar's costs on one core, each as a share of the 40 ms frame period of a 25 fps stream:
//
// - Repaint: one paint (erase, draw into the off-screen bitmap, copy to the window) of a 1920 x 60
//   bar holding 10,000 spans, one every 8.64 s over a day of all four kinds, at each span type
//   5..12 with the midline at noon. Goal: at most 1 ms, so that the 60 repaints a second of a drag
//   cost under 6 % of a core. The table gives the spans in view per pixel for each type.
// - AddFileList: reading a 10,000-item search result into a window's list and handing it to the
//   bar's row, once with full items as devices write them (about 6 MB) and once with only the
//   elements the reader looks at (about 2 MB). Goal: at most 20 ms.
// - Drag: 1,000 mouse steps of 2 pixels through the message loop, each handled and painted.
#include <benchmark/benchmark.h>

#include "frame_share.h"

#include "config/appearance.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/message_loop.h"
#include "platform/window_class.h"
#include "platform/window_paint.h"
#include "platform/window_tree.h"
#include "timeline/play_bar_time_ctrl_base.h"
#include "timeline/search_result_reader.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 60;
constexpr int kSpanCount = 10000;
constexpr std::int64_t kDay = 1392595200;  // 2014-02-17 00:00:00 UTC
constexpr std::int64_t kPeriod = 86400 * 1000 / kSpanCount;  // milliseconds between span starts

std::int32_t ignoreTime(std::int32_t, std::int64_t, void*) { return 1; }

plat::LRESULT parentProc(plat::HWND hwnd, std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) {
    return plat::defWindowProc(hwnd, message, wParam, lParam);
}

RecordList daySpans() {
    RecordList spans;
    for (int i = 0; i < kSpanCount; ++i) {
        const std::int64_t start = kDay + std::int64_t(i) * kPeriod / 1000;
        spans.push_back({0, start, start + 6, 1 + i % 4});
    }
    return spans;
}

// A device's search result: with full items (source, track, media descriptor and playback URI, about
// 600 bytes each, as devices write them) or with only what the reader looks at.
std::string searchResult(int items, bool full) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CMSearchResult version=\"1.0\"><searchID>C6A1D1E4"
                       "</searchID><responseStatus>true</responseStatus><numOfMatches>" +
                       std::to_string(items) + "</numOfMatches><matchList>";
    static const char* kinds[] = {"timing", "manual", "motion", "alarm"};
    for (int i = 0; i < items; ++i) {
        const std::time_t start = std::time_t(kDay + std::int64_t(i) * kPeriod / 1000);
        const std::time_t end = start + 6;
        char from[32], to[32];
        std::tm tm{};
        gmtime_r(&start, &tm);
        std::strftime(from, sizeof from, "%Y-%m-%dT%H:%M:%SZ", &tm);
        gmtime_r(&end, &tm);
        std::strftime(to, sizeof to, "%Y-%m-%dT%H:%M:%SZ", &tm);
        text += "<searchMatchItem>";
        if (full) text += "<sourceID>{00000000-0000-0000-0000-000000000000}</sourceID><trackID>101</trackID>";
        text += "<timeSpan><startTime>";
        text += from;
        text += "</startTime><endTime>";
        text += to;
        text += "</endTime></timeSpan>";
        if (full) {
            text += "<mediaSegmentDescriptor><contentType>video</contentType><codecType>H.264-BP"
                "</codecType><playbackURI>rtsp://192.0.2.1/Streaming/tracks/101?starttime=";
        text += from;
        text += "&amp;endtime=";
        text += to;
            text += "&amp;name=00000000001000000&amp;size=10485760</playbackURI></mediaSegmentDescriptor>";
        }
        text += "<metadataMatches><metadataDescriptor>recordType.meta.std-cgi.com/";
        text += kinds[i % 4];
        text += "</metadataDescriptor></metadataMatches></searchMatchItem>";
    }
    return text + "</matchList></CMSearchResult>";
}

// A bar of 1920 x 60 in a parent at the screen's origin, created as the control creates it.
class Bar {
public:
    Bar() {
        CPlayBarTimeCtrl_Base::RegisterWindowClass();
        plat::WindowClass parentClass;
        parentClass.name = "TimelineBenchParent";
        parentClass.windowProc = &parentProc;
        plat::registerClass(parentClass);
        parent_ = plat::createWindow("TimelineBenchParent", "", plat::WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr);
        bar_.Create({0, 0, kWidth, kHeight}, parent_, 291, &ignoreTime, nullptr);
        bar_.AddRow(0, "");
        bar_.SetSpantype(7);
        const AppearanceColors& colors = DefaultAppearanceColors();
        bar_.SetKindColor(1, colors[COLOR_BAR_SCHEDULE_RECORD]);
        bar_.SetKindColor(2, colors[COLOR_BAR_ALARM_RECORD]);
        bar_.SetKindColor(3, colors[COLOR_BAR_COMMAND_RECORD]);
        bar_.SetKindColor(4, colors[COLOR_BAR_MANUAL_RECORD]);
        plat::pumpPending();
    }
    ~Bar() {
        bar_.Destroy();
        plat::destroyWindow(parent_);
    }
    CPlayBarTimeCtrl_Base& operator*() { return bar_; }
    CPlayBarTimeCtrl_Base* operator->() { return &bar_; }

private:
    plat::HWND parent_ = nullptr;
    CPlayBarTimeCtrl_Base bar_;
};

std::map<int, double>& spansPerPixel() {
    static std::map<int, double> values;
    return values;
}

void BM_Repaint(benchmark::State& state) {
    const std::int32_t spanType = std::int32_t(state.range(0));
    plat::ScopedVirtualClock clock;
    Bar bar;
    const RecordList spans = daySpans();
    bar->SetFileList(spans, 0);
    bar->SetSpantype(spanType);
    bar->SetMidLineTime(kDay + 43200);
    plat::pumpPending();
    int inView = 0;
    for (const RecordSpan& span : spans) {
        inView += span.end >= bar->Scale().leftTime && span.start <= bar->Scale().rightTime ? 1 : 0;
    }
    spansPerPixel()[spanType] = double(inView) / kWidth;
    for (auto _ : state) {
        plat::invalidateRect(bar->GetHwnd(), nullptr, true);
        plat::updateWindow(bar->GetHwnd());
    }
    state.SetLabel("type " + std::to_string(spanType));
}

void BM_AddFileList(benchmark::State& state) {
    plat::ScopedVirtualClock clock;
    Bar bar;
    const bool full = state.range(0) == 1;
    const std::string document = searchResult(kSpanCount, full);
    for (auto _ : state) {
        RecordList list;
        const SearchResultStatus status = AppendSearchResult(document.c_str(), list);
        bar->SetFileList(list, 0);
        benchmark::DoNotOptimize(status);
    }
    state.SetLabel(std::string(full ? "full items, " : "short items, ") + std::to_string(document.size() / 1000) +
                   " kB");
}

void BM_Drag(benchmark::State& state) {
    plat::ScopedVirtualClock clock;
    Bar bar;
    bar->SetFileList(daySpans(), 0);
    bar->SetMidLineTime(kDay + 43200);
    plat::pumpPending();
    for (auto _ : state) {
        std::int32_t x = 1900;
        plat::injectMouseDown(plat::MouseButton::Left, {x, 50});
        plat::pumpPending();
        for (int step = 0; step < 1000; ++step) {
            x += step < 500 ? -2 : 2;
            plat::injectMouseMove({x, 50});
            plat::pumpPending();
        }
        plat::injectMouseUp(plat::MouseButton::Left, {x, 50});
        plat::pumpPending();
    }
    state.SetLabel("1000 steps");
}

BENCHMARK(BM_Repaint)->DenseRange(5, 12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddFileList)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drag)->Unit(benchmark::kMicrosecond);

// The timeline's table adds the spans in view per pixel for each span type and a drag's time per step.
void printShares(const zbench::FrameShareReporter& reporter) {
    std::printf("\nShare of the 40 ms frame period (25 fps). Goals: Repaint at most 1 ms (2.5 %%), "
                "AddFileList at most 20 ms (50 %%)\n");
    std::printf("%-28s %12s %10s %16s\n", "operation", "time (us)", "share", "spans per pixel");
    for (const auto& [name, microseconds] : reporter.times()) {
        std::string perPixel;
        const std::size_t type = name.find("type ");
        if (type != std::string::npos) {
            const int spanType = std::atoi(name.c_str() + type + 5);
            const auto found = spansPerPixel().find(spanType);
            if (found != spansPerPixel().end()) perPixel = std::to_string(found->second);
        }
        std::printf("%-28s %12.1f %9.3f%% %16s\n", name.c_str(), microseconds, zbench::FrameShare(microseconds),
                    perPixel.c_str());
        if (name.rfind("BM_Drag", 0) == 0) {
            std::printf("%-28s %12.1f %9.3f%%\n", "  per step", microseconds / 1000,
                        zbench::FrameShare(microseconds / 1000));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 0);
    tzset();
    return zbench::RunWithFrameShares(argc, argv, printShares);
}
