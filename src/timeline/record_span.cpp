/*
 * Picks a recording's kind from its descriptor; letter case counts, so "x/Timing" is an event, not
 * a schedule.
 */
#include "timeline/record_span.h"

std::int32_t RecordKindOfDescriptor(std::string_view descriptor) {
    const std::size_t slash = descriptor.find('/');
    const std::string_view word = slash == std::string_view::npos ? descriptor : descriptor.substr(slash + 1);
    if (word == "timing") return RECORD_KIND_SCHEDULE;
    if (word == "manual") return RECORD_KIND_MANUAL;
    return RECORD_KIND_EVENT;
}
