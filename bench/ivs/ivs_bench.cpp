// The IVS rule editor's costs on one core: one paint of the largest documents (as many lines and
// polygons as a list holds, every polygon closed with the most points a polygon holds, every rule
// with a tip text) into a 1920 x 1080 frame, for each play mode that draws rules (6: polygons and
// coloured lines; 8: direction lines; 9: polygons), and a read (SetSnap...Info) and a write
// (GetSnap...Info) of each document. The run ends with every time as a share of the 40 ms frame
// period of a 25 fps stream; the goal for a paint is 0.5 ms (1.25 %).
#include <benchmark/benchmark.h>

#include "frame_share.h"

#include "ivs/snap_editor.h"
#include "platform/dc.h"
#include "platform/surface.h"
#include "platform/window_surface.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

std::string pos(const char* name, double x, double y) {
    char text[128];
    std::snprintf(text, sizeof text, "<%s><x>%f</x><y>%f</y></%s>", name, x, y, name);
    return text;
}

// kSnapMaxRules lines across the picture, of every direction type.
std::string lineDocument() {
    std::string text = kDecl + "<SnapLineList>";
    for (std::size_t i = 0; i < kSnapMaxRules; ++i) {
        const double y = 0.05 + 0.9 * double(i) / kSnapMaxRules;
        text += "<SnapLine><id>" + std::to_string(i) + "</id><LineType>" + std::to_string(i % 3) +
                "</LineType><color><r>255</r><g>" + std::to_string(i * 7 % 256) + "</g><b>0</b></color><Tips>rule " +
                std::to_string(i) + "</Tips>" + pos("StartPos", 0.05 + 0.01 * (i % 5), y) +
                pos("EndPos", 0.95 - 0.01 * (i % 7), y + 0.02) + "</SnapLine>";
    }
    return text + "</SnapLineList>";
}

// kSnapMaxRules closed polygons of 20 points (21 stored), one in each cell of an 8 x 4 grid.
std::string polygonDocument() {
    std::string text = kDecl + "<SnapPolygonList>";
    for (std::size_t i = 0; i < kSnapMaxRules; ++i) {
        const double cx = (double(i % 8) + 0.5) / 8;
        const double cy = (double(i / 8) + 0.5) / 4;
        text += "<SnapPolygon><id>" + std::to_string(i) + "</id><polygonType>1</polygonType><color><r>0</r><g>200"
                "</g><b>255</b></color><Tips>area " + std::to_string(i) + "</Tips><isClosed>true</isClosed><pointList>";
        for (int k = 0; k < kSnapMaxPolygonPoints - 1; ++k) {
            const double angle = 2 * M_PI * k / (kSnapMaxPolygonPoints - 1);
            text += pos("point", cx + 0.055 * std::cos(angle), cy + 0.11 * std::sin(angle));
        }
        text += "</pointList></SnapPolygon>";
    }
    return text + "</SnapPolygonList>";
}

const std::string& lines() {
    static const std::string text = lineDocument();
    return text;
}

const std::string& polygons() {
    static const std::string text = polygonDocument();
    return text;
}

// The editor with both documents, checked to hold what the benchmark means to draw.
bool loaded(CSnapEditor& editor) {
    if (editor.SetSnapLineInfo(lines().c_str()) != 0 || editor.SetSnapPolygonInfo(polygons().c_str()) != 0) {
        return false;
    }
    const auto all = editor.Polygons();
    if (editor.Lines().size() != kSnapMaxRules || all.size() != kSnapMaxRules) return false;
    for (const SnapPolygon& polygon : all) {
        if (polygon.pointCount != kSnapMaxPolygonPoints || !polygon.closed) return false;
    }
    return true;
}

enum Mode { Snapdraw = 6, LineDetect = 8, FieldDetect = 9 };

void BM_Paint(benchmark::State& state) {
    CSnapEditor editor;
    if (!loaded(editor)) {
        state.SkipWithError("documents not held as meant");
        return;
    }
    auto surface = std::make_shared<plat::Surface>(kWidth, kHeight);
    surface->fill(0xFF203040);  // an opaque frame, as the engine renders video
    plat::HDC dc = plat::createSurfaceDC(surface);
    const auto mode = static_cast<Mode>(state.range(0));
    for (auto _ : state) {
        if (mode == Snapdraw || mode == FieldDetect) editor.DrawPolygons(dc, kWidth, kHeight);
        if (mode == Snapdraw) editor.DrawColouredLines(dc, kWidth, kHeight);
        if (mode == LineDetect) editor.DrawDirectionLines(dc, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    plat::deleteDC(dc);
    state.SetLabel(mode == Snapdraw ? "mode6" : mode == LineDetect ? "mode8" : "mode9");
}

void BM_ReadLines(benchmark::State& state) {
    for (auto _ : state) {
        CSnapEditor editor;
        benchmark::DoNotOptimize(editor.SetSnapLineInfo(lines().c_str()));
    }
    state.SetLabel("lines");
}

void BM_ReadPolygons(benchmark::State& state) {
    for (auto _ : state) {
        CSnapEditor editor;
        benchmark::DoNotOptimize(editor.SetSnapPolygonInfo(polygons().c_str()));
    }
    state.SetLabel("polygons");
}

void BM_WriteLines(benchmark::State& state) {
    CSnapEditor editor;
    editor.SetSnapLineInfo(lines().c_str());
    for (auto _ : state) benchmark::DoNotOptimize(editor.GetSnapLineInfo());
    state.SetLabel("lines");
}

void BM_WritePolygons(benchmark::State& state) {
    CSnapEditor editor;
    editor.SetSnapPolygonInfo(polygons().c_str());
    for (auto _ : state) benchmark::DoNotOptimize(editor.GetSnapPolygonInfo());
    state.SetLabel("polygons");
}

BENCHMARK(BM_Paint)->Arg(Snapdraw)->Arg(LineDetect)->Arg(FieldDetect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPolygons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WritePolygons)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return zbench::RunWithFrameShares(argc, argv, [](const zbench::FrameShareReporter& reporter) {
        reporter.printShares("Share of the 40 ms frame period (25 fps); paint goal: at most 0.5 ms (1.25 %)");
    });
}
