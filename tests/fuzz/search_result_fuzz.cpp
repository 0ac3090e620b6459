// Any bytes as a device's search result for AddFileList: the reader appends complete spans or
// nothing, never touches what the list held before, and every span it gives maps to columns
// inside the axis of a bar whose width and span type come from the same bytes.
#include "timeline/search_result_reader.h"
#include "timeline/time_scale.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "search_result: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    setenv("TZ", "UTC", 0);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const RecordSpan earlier{0, 1392625579, 1392629179, RECORD_KIND_MANUAL};
    RecordList list = {earlier};
    const SearchResultStatus status = AppendSearchResult(text.c_str(), list);
    check(list.front() == earlier, "the span the list held changed");
    check(list.size() == std::size_t(status.added) + 1, "the count of added spans is wrong");

    auto byteAt = [&](std::size_t i) { return size ? std::int32_t(data[i % size]) : 0; };
    TimeScale scale;
    const std::int32_t spanType = 5 + byteAt(0) % 8;
    const std::int32_t width = byteAt(1) * 8;
    scale.step = StepOfSpanType(spanType);
    scale.tickWidth = TickWidthFor(spanType, width, 0);
    scale.midlineX = width / 2;
    scale.clientRight = width;
    for (const RecordSpan& span : list) {
        check(span.rowId == 0, "a span is not complete");
        check(span.kind == RECORD_KIND_SCHEDULE || span.kind == RECORD_KIND_EVENT || span.kind == RECORD_KIND_MANUAL,
              "a span has a kind no descriptor gives");
        scale.midlineTime = span.start < kTimelineEarliestTime || span.start > kTimelineLatestTime
                                ? kTimelineEarliestTime
                                : span.start;
        scale.Layout();
        std::int32_t x1 = 0, x2 = 0;
        if (!scale.SpanToX(span.start, span.end, 1, &x1, &x2)) continue;
        check(x1 >= scale.leftX && x1 <= scale.rightX, "a span starts outside the axis");
        check(x2 > x1 && x2 <= scale.rightX + 1, "a span ends outside the axis");
    }
    return 0;
}
