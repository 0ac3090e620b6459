// Reads the device's search result ("CMSearchResult" holding "matchList" holding any number of
// "searchMatchItem") into record spans:
//
//   <CMSearchResult><matchList><searchMatchItem>
//     <timeSpan><startTime>2014-02-17T08:26:19Z</startTime><endTime>...</endTime></timeSpan>
//     <metadataMatches><metadataDescriptor>recordType.meta.std-cgi.com/timing</metadataDescriptor>
//     </metadataMatches>
//   </searchMatchItem></matchList></CMSearchResult>
//
// Element names match regardless of letter case; other elements and all attributes are ignored.
// Times are read as local time (ParseLocalTimeText). Spans are not sorted, merged or checked
// against each other: one whose end lies before its start is kept and never drawn.
#pragma once

#include "timeline/record_span.h"

#include <cstdint>

struct SearchResultStatus {
    std::int32_t added = 0;  // spans appended to the list
    // 0, or the last error the reading ends with: 22 the text does not parse, 23 no
    // "CMSearchResult" or "matchList", or an item without a start or end time, 5 an item whose
    // time cannot be read.
    std::int32_t error = 0;
    // True when reading stopped at an item (error 23 or 5), false when the document as a whole
    // could not be read or everything was read.
    bool itemRefused = false;
};

// Appends one complete span (row id 0) per item, in document order, to list. Reading stops at
// the first item whose times are missing or unreadable: the items before it stay appended, the
// item itself is not. A text that does not parse, or lacks the two outer elements, adds nothing.
SearchResultStatus AppendSearchResult(const char* text, RecordList& list);
