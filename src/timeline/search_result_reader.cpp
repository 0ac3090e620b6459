/*
 * Parses the search answer into a tree, finds the match list and appends a span per item until one
 * cannot be read.
 */
#include "timeline/search_result_reader.h"

#include "config/last_error.h"
#include "config/xml_find.h"
#include "timeline/time_text.h"
#include "xml/xml_node.h"

#include <cstring>

namespace {

// The first text item of the named child, or nullptr when the child or its text is missing.
const char* childText(const XMLNode& node, const char* name) { return node.childByName(name).textAt(0); }

}  // namespace

SearchResultStatus AppendSearchResult(const char* text, RecordList& list) {
    SearchResultStatus status;
    XMLResults results{};
    // Null text is handled like an empty string.
    const XMLNode document = XMLNode::parseString(text ? text : "", nullptr, &results);
    if (document.isEmpty()) {
        status.error = PLUGIN_ERROR_XML_PARSE;
        return status;
    }
    const XMLNode matchList = FindTopElement(document, "CMSearchResult").childByName("matchList");
    if (matchList.isEmpty()) {
        status.error = PLUGIN_ERROR_XML_ELEMENT;
        return status;
    }
    list.reserve(list.size() + std::size_t(matchList.childCount("searchMatchItem")));
    // childByName advances this position, so each call gives the next item instead of the first
    // again.
    std::int32_t cursor = 0;
    for (XMLNode item = matchList.childByName("searchMatchItem", &cursor); !item.isEmpty();
         item = matchList.childByName("searchMatchItem", &cursor)) {
        const XMLNode timeSpan = item.childByName("timeSpan");
        const char* startText = childText(timeSpan, "startTime");
        const char* endText = childText(timeSpan, "endTime");
        // One check covers a missing time span, element or text, since childText gives null for
        // each.
        if (!startText || !endText) {
            status.error = PLUGIN_ERROR_XML_ELEMENT;
            status.itemRefused = true;
            return status;
        }
        // Built in a local and appended only once both times are read, so the list never receives
        // a half-filled span.
        RecordSpan span;
        if (!ParseLocalTimeText(startText, &span.start) || !ParseLocalTimeText(endText, &span.end)) {
            status.error = PLUGIN_ERROR_BAD_ARGUMENT;
            status.itemRefused = true;
            return status;
        }
        const char* descriptor = childText(item.childByName("metadataMatches"), "metadataDescriptor");
        // A missing descriptor is no error: the empty text makes the recording an event.
        span.kind = RecordKindOfDescriptor(descriptor ? descriptor : "");
        span.rowId = 0;
        list.push_back(span);
        ++status.added;
    }
    return status;
}
