// Any bytes as a fisheye preset and as a cruise document: the readers accept or refuse them
// cleanly, what they accept is in range (and a cruise holds 1 to 256 presets), and an accepted
// preset written out reads back to the same values.
#include "fisheye/fec_documents.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition, const char* what, const std::string& detail = "") {
    if (!condition) {
        std::fprintf(stderr, "fisheye_preset: %s\n%s\n", what, detail.c_str());
        std::abort();
    }
}

bool unit(float v) { return v >= 0 && v <= 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    FecPreset preset;
    if (ReadFecPreset(text.c_str(), &preset) == FecDocumentResult::Ok) {
        check(unit(preset.x) && unit(preset.y) && unit(preset.zoom), "a preset out of range", text);
        const std::string written = WriteFecPreset(preset.x, preset.y, preset.zoom);
        FecPreset back;
        check(ReadFecPreset(written.c_str(), &back) == FecDocumentResult::Ok, "a written preset is refused", written);
        check(std::abs(back.x - preset.x) < 1e-6f && std::abs(back.y - preset.y) < 1e-6f &&
                  std::abs(back.zoom - preset.zoom) < 1e-6f,
              "a written preset reads back otherwise", written);
    }
    std::vector<FecPreset> presets;
    if (ReadFecCruise(text.c_str(), &presets) == FecDocumentResult::Ok) {
        check(!presets.empty() && presets.size() <= kFecCruiseMaxPresets, "a cruise of the wrong length", text);
        for (const FecPreset& p : presets) {
            check(p.x > 0 && p.x < 1 && p.y > 0 && p.y < 1 && p.zoom > 0 && p.zoom < 1 && p.seconds >= 0,
                  "a cruise preset out of range", text);
        }
    } else {
        check(presets.empty(), "a refused cruise left presets");
    }
    return 0;
}
