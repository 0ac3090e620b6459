// The recordings a device search found, as the timeline keeps them: one span per recording with
// its row and kind, in the order the search gave them (later spans are drawn over earlier ones).
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <string_view>
#include <vector>

// Record kinds and what produces them.
enum RecordKind : std::int32_t {
    RECORD_KIND_NONE = -1,
    RECORD_KIND_SCHEDULE = 1,  // "timing"
    RECORD_KIND_EVENT = 2,     // every other descriptor, or none
    RECORD_KIND_COMMAND = 3,   // no descriptor produces it
    RECORD_KIND_MANUAL = 4,    // "manual"
};

// The colour of a span whose kind has no colour of its own: pure red.
inline constexpr plat::COLORREF kUnknownKindColor = 0x0000FF;

struct RecordSpan {
    std::int32_t rowId = -1;  // the timeline row; 0 once the span is complete
    std::int64_t start = 0;   // seconds since 1970-01-01 UTC
    std::int64_t end = 0;
    std::int32_t kind = RECORD_KIND_NONE;
    friend bool operator==(const RecordSpan&, const RecordSpan&) = default;
};

// One playback window's list of spans, in list order.
using RecordList = std::vector<RecordSpan>;

// The kind a search result's metadata descriptor gives: the text after its first '/' (the whole
// text without one) compared exactly: "timing" 1, "manual" 4, anything else 2.
std::int32_t RecordKindOfDescriptor(std::string_view descriptor);
