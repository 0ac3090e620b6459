// The ONVIF metadata reader on any bytes, as one document and as RTP payloads joined by the
// assembler: it must not crash, and every shape it gives must lie in the picture (0..1) with a
// box whose corners are in order and a polygon of 3 to maxPolygonPoints points.
#include "onvif_metadata.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "onvif_metadata: %s\n", what);
        std::abort();
    }
}

bool inPicture(const kovel::ShapePoint& p) { return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1; }

void checkShapes(std::string_view text) {
    auto shapes = kovel::parseMetadataDocument(text);
    if (!shapes) return;
    check(shapes->size() <= kovel::maxAnalyticsShapes, "too many shapes");
    for (const kovel::AnalyticsShape& shape : *shapes) {
        check(inPicture(shape.topLeft) && inPicture(shape.bottomRight), "box outside the picture");
        check(shape.topLeft.x <= shape.bottomRight.x && shape.topLeft.y <= shape.bottomRight.y, "box corners");
        check(shape.polygon.empty() || (shape.polygon.size() >= 3 && shape.polygon.size() <= kovel::maxPolygonPoints),
              "polygon size");
        for (const kovel::ShapePoint& p : shape.polygon) check(inPicture(p), "polygon point outside the picture");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    checkShapes(text);
    // The same bytes as packets of at most 97 bytes, the first byte choosing where sequence gaps
    // and markers fall.
    kovel::MetadataAssembler assembler;
    std::uint16_t sequence = 0;
    const std::uint8_t pattern = size ? data[0] : 0;
    for (std::size_t at = 0, packet = 0; at < size; ++packet) {
        std::size_t length = std::min<std::size_t>(97, size - at);
        bool marker = at + length == size || (pattern >> (packet % 8) & 1);
        sequence = std::uint16_t(sequence + ((pattern & 0x80) && packet == 3 ? 2 : 1));
        if (auto document = assembler.push(data + at, length, sequence, marker)) {
            check(!document->empty() && document->size() <= kovel::maxMetadataDocumentBytes, "document size");
            checkShapes(*document);
        }
        at += length;
    }
    return 0;
}
