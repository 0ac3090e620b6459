/*
 * Checks how AppendSearchResult turns a device's XML search result into record spans, and how
 * ParseLocalTimeText reads the times in it. The helpers item and result assemble documents, and
 * span builds the expected entries through UtcTime. The main table pairs each document with the
 * spans and the error it must give; the other tests cover appending to a filled list, a very large
 * document and single time texts.
 */
#include "config/last_error.h"
#include "timeline/search_result_reader.h"
#include "timeline/time_text.h"
#include "timeline_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using SearchResultReaderTest = UtcTest;

// A null argument leaves its element out, and a null descriptor drops the whole metadataMatches
// block. An empty string still writes the element, so absent and empty values can be tested apart.
std::string item(const char* start, const char* end, const char* descriptor) {
    std::string text = "<searchMatchItem><timeSpan>";
    if (start) text += std::string("<startTime>") + start + "</startTime>";
    if (end) text += std::string("<endTime>") + end + "</endTime>";
    text += "</timeSpan>";
    if (descriptor) {
        text += std::string("<metadataMatches><metadataDescriptor>") + descriptor +
                "</metadataDescriptor></metadataMatches>";
    }
    return text + "</searchMatchItem>";
}

std::string result(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CMSearchResult version=\"1.0\"><responseStatus>true"
           "</responseStatus><matchList>" +
           items + "</matchList></CMSearchResult>";
}

// Spans are compared whole, so the leading 0 is also a check: the reader has to put 0 in that
// field for each span it adds.
RecordSpan span(const char* start, const char* end, std::int32_t kind) {
    return RecordSpan{0, UtcTime(start), UtcTime(end), kind};
}

TEST_F(SearchResultReaderTest, DocumentsToSpans) {
    const char* a = "2014-02-17T08:26:19Z";
    const char* b = "2014-02-17T09:00:00Z";
    const std::string prefix = "recordType.meta.std-cgi.com/";
    // For a failing document, spans holds what was read before the error. The kinds show an exact,
    // case-sensitive match: "manual" gives 4 and "timing" gives 1, with or without a prefix, while
    // "Manual", "motion", a missing and an empty descriptor give 2. In "x/y/timing" the text after
    // the first slash is "y/timing", so that is 2 as well.
    const struct {
        const char* what;
        std::string document;
        RecordList spans;
        std::int32_t error;
    } cases[] = {
        {"one scheduled item", result(item(a, b, (prefix + "timing").c_str())),
         {span("2014-02-17 08:26:19", "2014-02-17 09:00:00", 1)}, 0},
        {"kinds by the word after the first slash",
         result(item(a, b, (prefix + "manual").c_str()) + item(a, b, (prefix + "Manual").c_str()) +
                item(a, b, "timing") + item(a, b, (prefix + "motion").c_str()) + item(a, b, "x/y/timing") +
                item(a, b, nullptr) + item(a, b, "")),
         {span("2014-02-17 08:26:19", "2014-02-17 09:00:00", 4), span("2014-02-17 08:26:19", "2014-02-17 09:00:00", 2),
          span("2014-02-17 08:26:19", "2014-02-17 09:00:00", 1), span("2014-02-17 08:26:19", "2014-02-17 09:00:00", 2),
          span("2014-02-17 08:26:19", "2014-02-17 09:00:00", 2), span("2014-02-17 08:26:19", "2014-02-17 09:00:00", 2),
          span("2014-02-17 08:26:19", "2014-02-17 09:00:00", 2)},
         0},
        {"a space instead of T, no Z, names in any case, stop before start kept",
         "<cmsearchresult><MATCHLIST><SearchMatchItem><TIMESPAN><StartTime>2014-02-17 09:00:00</StartTime>"
         "<ENDTIME>2014-02-17 08:26:19</ENDTIME></TIMESPAN></SearchMatchItem></MATCHLIST></cmsearchresult>",
         {span("2014-02-17 09:00:00", "2014-02-17 08:26:19", 2)}, 0},
        {"times outside the bar's bounds are kept", result(item("1960-01-01T00:00:00Z", "2099-01-01T00:00:00Z", "timing")),
         {span("1960-01-01 00:00:00", "2099-01-01 00:00:00", 1)}, 0},
        {"no items", result(""), {}, 0},
        {"not XML", "this is not <xml", {}, PLUGIN_ERROR_XML_PARSE},
        {"empty text", "", {}, PLUGIN_ERROR_XML_ELEMENT},
        {"another document", "<ResponseStatus><statusCode>4</statusCode></ResponseStatus>", {},
         PLUGIN_ERROR_XML_ELEMENT},
        {"no matchList", "<CMSearchResult><numOfMatches>0</numOfMatches></CMSearchResult>", {},
         PLUGIN_ERROR_XML_ELEMENT},
        {"a missing end time stops at its item",
         result(item(a, b, "timing") + item(a, nullptr, "timing") + item(a, b, "timing")),
         {span("2014-02-17 08:26:19", "2014-02-17 09:00:00", 1)}, PLUGIN_ERROR_XML_ELEMENT},
        {"a malformed time stops at its item",
         result(item(a, b, "manual") + item("2014-02-30T08:00:00Z", b, "timing")),
         {span("2014-02-17 08:26:19", "2014-02-17 09:00:00", 4)}, PLUGIN_ERROR_BAD_ARGUMENT},
        {"a time that is not a time", result(item("yesterday", b, "timing")), {}, PLUGIN_ERROR_BAD_ARGUMENT},
    };
    for (const auto& c : cases) {
        RecordList list;
        // An error ends the reading but does not undo it. With a missing end time in the second of
        // three items, the first span stays, added is 1 and the valid third item is not read.
        const SearchResultStatus status = AppendSearchResult(c.document.c_str(), list);
        EXPECT_EQ(list, c.spans) << c.what;
        EXPECT_EQ(status.added, std::int32_t(c.spans.size())) << c.what;
        EXPECT_EQ(status.error, c.error) << c.what;
    }
}

TEST_F(SearchResultReaderTest, AppendsAfterWhatTheListHolds) {
    RecordList list = {span("2014-02-16 00:00:00", "2014-02-16 01:00:00", 4)};
    const RecordList before = list;
    // A document that fails to parse must leave earlier entries alone, since one list can collect
    // several results.
    AppendSearchResult("<garbage", list);
    EXPECT_EQ(list, before);
    AppendSearchResult(result(item("2014-02-17T08:26:19Z", "2014-02-17T09:00:00Z", "timing")).c_str(), list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], before[0]);
    EXPECT_EQ(list[1].kind, 1);
}

TEST_F(SearchResultReaderTest, ReadsAHundredThousandItemsInFiftyMegabytes) {
    // Each item carries a long element the reader ignores, as devices' playback URIs are.
    const std::string uri = "<playbackURI>rtsp://192.0.2.1/Streaming/tracks/101?" + std::string(400, 'x') + "</playbackURI>";
    const std::string one = "<searchMatchItem><timeSpan><startTime>2014-02-17T08:26:19Z</startTime><endTime>"
                            "2014-02-17T08:26:29Z</endTime></timeSpan>" + uri +
                            "<metadataMatches><metadataDescriptor>a/timing</metadataDescriptor></metadataMatches>"
                            "</searchMatchItem>";
    const int count = 100000;
    std::string items;
    items.reserve(std::size_t(count) * one.size());
    for (int i = 0; i < count; ++i) items += one;
    const std::string document = result(items);
    // Guards the premise of the test. 50 << 20 is 52,428,800 bytes, so an item needs about 525
    // characters; the filler gives 400 of them and the remaining markup takes each item to nearly
    // 690.
    ASSERT_GT(document.size(), std::size_t(50) << 20);
    RecordList list;
    const SearchResultStatus status = AppendSearchResult(document.c_str(), list);
    EXPECT_EQ(status.error, 0);
    ASSERT_EQ(list.size(), std::size_t(count));
    EXPECT_EQ(list.back(), span("2014-02-17 08:26:19", "2014-02-17 08:26:29", 1));
}

TEST_F(SearchResultReaderTest, TimeTexts) {
    // Seconds may be left out, and so may the whole time of day, but an hour without minutes is
    // refused. Dashes or slashes both work as date separators, though not mixed, and 29 February
    // passes only in a leap year: 2016 but not 2015.
    const struct {
        const char* text;
        const char* utc;  // nullptr: refused
    } cases[] = {
        {"2014-02-17T08:26:19Z", "2014-02-17 08:26:19"}, {"2014-02-17 08:26:19", "2014-02-17 08:26:19"},
        {" 2014/2/7 8:05 ", "2014-02-07 08:05:00"},      {"2014-02-17", "2014-02-17 00:00:00"},
        {"2016-02-29 23:59:59", "2016-02-29 23:59:59"},  {"2015-02-29 00:00:00", nullptr},
        {"2014-13-01 00:00:00", nullptr},                {"2014-02-17 24:00:00", nullptr},
        {"2014-02-17 08:60:00", nullptr},                {"2014-02-17 08", nullptr},
        {"2014-02/17", nullptr},                         {"", nullptr},
        {"2014-02-17 08:26:19 PM", nullptr},             {"20140217", nullptr},
    };
    for (const auto& c : cases) {
        // The 42 is a marker: after a refused text it must still be there, which shows that the
        // parser writes its output only on success.
        std::int64_t time = 42;
        ASSERT_EQ(ParseLocalTimeText(c.text, &time), c.utc != nullptr) << c.text;
        EXPECT_EQ(time, c.utc ? UtcTime(c.utc) : 42) << c.text;
    }
}

}  // namespace
