// The overlay editor's paint of a frame, in a 1920 x 1080 surface on one core, against the 40 ms
// frame period of a 25 fps stream ("pct_of_frame": the paint's wall time in per cent of a period): the largest
// text overlay document a device sends (the date/time, the channel name and eight text overlays
// of 44 characters), the same with every item disabled (the floor: the lock, the brush, no
// text), a text of 100,000 characters, and the nine fisheye boxes with their numbers.
#include "overlay/overlay_editor.h"
#include "platform/dc.h"
#include "platform/surface.h"
#include "platform/window_surface.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kFramesPerSecond = 25;

std::string Item(const char* element, const std::string& inner, bool enabled, int x, int y) {
    return std::string("<") + element + ">" + inner + "<enabled>" + (enabled ? "true" : "false") +
           "</enabled><positionX>" + std::to_string(x) + "</positionX><positionY>" + std::to_string(y) +
           "</positionY></" + element + ">";
}

// The device's largest layout on a 1920 x 1080 picture.
std::string LargestDocument(bool enabled) {
    std::string body = "<videoResolutionWidth>1920</videoResolutionWidth><videoResolutionHeight>1080"
                       "</videoResolutionHeight>";
    body += Item("DateTimeOverlay", "<Type>0</Type><clockType>24hour</clockType><displayWeek>true</displayWeek>",
                 enabled, 32, 32);
    body += Item("channelNameOverlay", "<ChannelName>Camera 01 North entrance</ChannelName>", enabled, 1200, 960);
    body += "<TextOverlayList>";
    for (int i = 1; i <= 8; ++i) {
        std::string text = "Line " + std::to_string(i) + " of the site text, forty-four characters";
        text.resize(44, '.');
        body += Item("TextOverlay", "<id>" + std::to_string(i) + "</id><displayText>" + text + "</displayText>",
                     enabled, 32, 96 + 64 * i);
    }
    body += "</TextOverlayList>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><OSD>" + body + "</OSD>";
}

struct Frame {
    std::shared_ptr<plat::Surface> surface = std::make_shared<plat::Surface>(kWidth, kHeight);
    plat::HDC dc = plat::createSurfaceDC(surface);
    ~Frame() { plat::deleteDC(dc); }
};

using Clock = std::chrono::steady_clock;

// The time a paint took, in per cent of the frame period.
void ReportFrameShare(benchmark::State& state, Clock::time_point start) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double perPaint = state.iterations() ? seconds / double(state.iterations()) : 0;
    state.counters["pct_of_frame"] = perPaint * kFramesPerSecond * 100;
}

void PaintDocument(benchmark::State& state, const std::string& document) {
    COverlayEditor editor;
    if (editor.SetTextOverlayXml(document.c_str()) != 0) {
        state.SkipWithError("document refused");
        return;
    }
    Frame frame;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        editor.Draw(frame.dc, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    ReportFrameShare(state, start);
}

void BM_PaintLargestDocument(benchmark::State& state) { PaintDocument(state, LargestDocument(true)); }
void BM_PaintDisabledDocument(benchmark::State& state) { PaintDocument(state, LargestDocument(false)); }
void BM_PaintVeryLongText(benchmark::State& state) {
    PaintDocument(state, "<?xml version=\"1.0\" encoding=\"utf-8\"?><OSD><TextOverlayList>" +
                             Item("TextOverlay", "<id>1</id><displayText>" + std::string(100000, 'W') +
                                                     "</displayText>", true, 0, 0) +
                             "</TextOverlayList></OSD>");
}

void BM_PaintNineFishBoxes(benchmark::State& state) {
    COverlayEditor editor;
    for (int id = 1; id <= 9; ++id) {
        editor.SetFishBox(id, 0.1f * float(id), 0.5f, 0.5f, true, kWidth, kHeight, true);
    }
    Frame frame;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        editor.DrawFishBoxes(frame.dc, 1, 1);
        benchmark::ClobberMemory();
    }
    ReportFrameShare(state, start);
}

}  // namespace

BENCHMARK(BM_PaintLargestDocument);
BENCHMARK(BM_PaintDisabledDocument);
BENCHMARK(BM_PaintVeryLongText);
BENCHMARK(BM_PaintNineFishBoxes);
BENCHMARK_MAIN();
