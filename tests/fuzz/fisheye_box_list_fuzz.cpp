// Any bytes as a fisheye box point list: the reader accepts or refuses them cleanly, never stores
// a box out of range, and an accepted list's reply reads back to the same reply.
#include "../fisheye/fake_boxes.h"
#include "fisheye/fec_documents.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition, const char* what, const std::string& detail = "") {
    if (!condition) {
        std::fprintf(stderr, "fisheye_box_list: %s\n%s\n", what, detail.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    FakeBoxes boxes;
    const std::int32_t result = SetFishBoxListByXml(text.c_str(), &boxes, 320, 240);
    check(boxes.boxes.size() <= 9, "more boxes than a list holds");
    for (const FakeBox& box : boxes.boxes) {
        check(box.id >= 0 && box.id <= 9 && box.x >= 0 && box.x <= 1 && box.y >= 0 && box.y <= 1,
              "a box out of range was stored", text);
        check(box.zoom == -0.05f || (box.zoom >= 0 && box.zoom <= 1), "a zoom out of range was stored", text);
    }
    if (result != 0) return 0;
    const std::string reply = GetFishBoxPosList(&boxes);
    FakeBoxes again;
    check(SetFishBoxListByXml(reply.c_str(), &again, 320, 240) == 0, "the reply is refused", reply);
    check(GetFishBoxPosList(&again) == reply, "the reply does not read back the same", reply);
    return 0;
}
