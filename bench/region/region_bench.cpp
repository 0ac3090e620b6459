// The detection region editor's costs on one core: one Draw of the largest documents into a
// 1920 x 1080 frame (the full 18 x 22 motion grid selected; the most regions each kind allows:
// 8 motion grid regions, 1 tamper box, 4 privacy boxes; 64 quadrilaterals that together cover
// nearly the whole frame, and the same 64 at a sixteenth of the area), and a read
// (SetRegionInfo) and a write (GetRegionInfo) of each document kind. The run ends with every
// time as a share of the 40 ms frame period of a 25 fps stream; the goal for a Draw is 2 %.
#include <benchmark/benchmark.h>

#include "frame_share.h"

#include "platform/dc.h"
#include "platform/surface.h"
#include "platform/window_surface.h"
#include "region/region_editor.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

std::string coordinates(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3) {
    const int p[4][2] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    std::string s = "<RegionCoordinatesList>";
    for (const auto& q : p) {
        s += "<RegionCoordinates><positionX>" + std::to_string(q[0]) + "</positionX><positionY>" + std::to_string(q[1]) +
             "</positionY></RegionCoordinates>";
    }
    return s + "</RegionCoordinatesList>";
}

std::string boxes(const char* element, int count, int width, int height) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        const int l = (i % 8) * width / 8, b = (i / 8) * height / 8;
        const int r = l + width / 8 - 2, t = b + height / 8 - 2;
        s += std::string("<") + element + "><id>" + std::to_string(i + 1) + "</id>" + coordinates(l, b, r, b, r, t, l, t) +
             "</" + element + ">";
    }
    return s;
}

// Eight grid regions of 5 columns by 9 rows, in two rows of four, over the 18 x 22 grid.
std::string motionBoxes() {
    std::string s;
    for (int i = 0; i < 8; ++i) {
        const int l = (i % 4) * 5, b = (i / 4) * 9;
        s += "<MotionDetectionRegion><id>" + std::to_string(i + 1) + "</id>" +
             coordinates(l, b, l + 5, b, l + 5, b + 9, l, b + 9) + "</MotionDetectionRegion>";
    }
    return s;
}

struct Document {
    const char* name;
    std::string text;
};

const std::vector<Document>& documents() {
    static const std::vector<Document> all = [] {
        std::string quads;
        for (int i = 0; i < 64; ++i) {
            const int l = (i % 8) * 88, b = (i / 8) * 72;
            quads += "<DetectionRegion>" + coordinates(l + 5, b + 2, l + 80, b + 8, l + 84, b + 70, l + 2, b + 64) +
                     "</DetectionRegion>";
        }
        // The same 64 quadrilaterals at a quarter of the width and height (a sixteenth of the area).
        std::string smallQuads;
        for (int i = 0; i < 64; ++i) {
            const int l = (i % 8) * 88, b = (i / 8) * 72;
            smallQuads += "<DetectionRegion>" + coordinates(l + 1, b + 1, l + 20, b + 2, l + 21, b + 18, l + 1, b + 16) +
                          "</DetectionRegion>";
        }
        return std::vector<Document>{
            {"grid", kDecl + "<MoveDetection><videoFormat>PAL</videoFormat><Grid><rowGranularity>18</rowGranularity>"
                             "<columnGranularity>22</columnGranularity></Grid><gridMap>" +
                         [] {
                             std::string m;
                             for (int r = 0; r < 18; ++r) m += "fffffc";
                             return m;
                         }() +
                         "</gridMap></MoveDetection>"},
            {"motion", kDecl + "<MotionDetection version=\"2.0\"><id>1</id><enabled>true</enabled><Grid><rowGranularity>18"
                               "</rowGranularity><columnGranularity>22</columnGranularity></Grid><MotionDetectionRegionList>" +
                           motionBoxes() + "</MotionDetectionRegionList></MotionDetection>"},
            {"tamper", kDecl + "<TamperDetectionChannel><id>1</id><enabled>true</enabled><TamperDetectionRegionList>" +
                           boxes("TamperDetectionRegion", 1, 704, 576) + "</TamperDetectionRegionList></TamperDetectionChannel>"},
            {"privacy", kDecl + "<PrivacyMask><enabled>true</enabled><PrivacyMaskRegionList>" +
                            boxes("PrivacyMaskRegion", 4, 704, 576) + "</PrivacyMaskRegionList></PrivacyMask>"},
            {"quads", kDecl + "<DetectionRegionInfo><DisplayMode>quadrilateral</DisplayMode><MaxRegionNum>64</MaxRegionNum>"
                              "<DetectionRegionList>" + quads + "</DetectionRegionList></DetectionRegionInfo>"},
            {"quads-small", kDecl + "<DetectionRegionInfo><DisplayMode>quadrilateral</DisplayMode><MaxRegionNum>64"
                                    "</MaxRegionNum><DetectionRegionList>" + smallQuads +
                                "</DetectionRegionList></DetectionRegionInfo>"},
        };
    }();
    return all;
}

void BM_Draw(benchmark::State& state) {
    const Document& document = documents()[static_cast<std::size_t>(state.range(0))];
    CRegionEditor editor;
    if (editor.SetRegionInfo(document.text.c_str()) != 0) {
        state.SkipWithError("document refused");
        return;
    }
    auto surface = std::make_shared<plat::Surface>(1920, 1080);
    surface->fill(0xFF203040);  // an opaque frame, as the engine renders video
    plat::HDC dc = plat::createSurfaceDC(surface);
    for (auto _ : state) {
        editor.Draw(dc, 1920, 1080);
        benchmark::ClobberMemory();
    }
    plat::deleteDC(dc);
    state.SetLabel(document.name);
}

void BM_Read(benchmark::State& state) {
    const Document& document = documents()[static_cast<std::size_t>(state.range(0))];
    CRegionEditor editor;
    for (auto _ : state) benchmark::DoNotOptimize(editor.SetRegionInfo(document.text.c_str()));
    state.SetLabel(document.name);
}

void BM_Write(benchmark::State& state) {
    const Document& document = documents()[static_cast<std::size_t>(state.range(0))];
    CRegionEditor editor;
    editor.SetRegionInfo(document.text.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(editor.GetRegionInfo());
    state.SetLabel(document.name);
}

BENCHMARK(BM_Draw)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return zbench::RunWithFrameShares(argc, argv, [](const zbench::FrameShareReporter& reporter) {
        reporter.printShares("Share of the 40 ms frame period (25 fps); Draw goal: at most 2 % (0.5 ms)");
    });
}
