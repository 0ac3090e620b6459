#include "timeline/timeline_row.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// What the lookup must give: every drawable span overlapping [from, to], in list order.
std::vector<RecordSpan> scanned(const RecordList& spans, std::int64_t from, std::int64_t to) {
    std::vector<RecordSpan> found;
    for (const RecordSpan& span : spans) {
        if (span.end >= span.start && span.end >= from && span.start <= to) found.push_back(span);
    }
    return found;
}

TEST(TimelineRowTest, LookupsGiveWhatAScanGivesInListOrder) {
    std::mt19937 random(14);
    // Many short spans and a few long ones, unsorted, some ending before they start, some of
    // another row: windows of every size, from one that holds a handful to one holding all.
    RecordList list;
    for (int i = 0; i < 5000; ++i) {
        const std::int64_t start = std::int64_t(random() % 86400);
        const std::int64_t length = i % 500 == 0 ? std::int64_t(random() % 40000) : std::int64_t(random() % 60);
        const std::int32_t row = i % 97 == 0 ? 1 : 0;
        list.push_back({row, start, i % 211 == 0 ? start - 5 : start + length, 1 + i % 4});
    }
    TimelineRow row(0, "");
    row.SetSpans(list);
    RecordList own;
    for (const RecordSpan& span : list) {
        if (span.rowId == 0) own.push_back(span);
    }
    ASSERT_EQ(row.Spans(), own);
    for (const std::int64_t width : {0, 1, 30, 600, 3600, 21600, 86400, 300000}) {
        for (int k = 0; k < 20; ++k) {
            const std::int64_t from = std::int64_t(random() % 100000) - 5000;
            std::vector<RecordSpan> looked;
            row.ForEachSpanIn(from, from + width, [&](const RecordSpan& span) { looked.push_back(span); });
            ASSERT_EQ(looked, scanned(own, from, from + width)) << from << " + " << width;
        }
    }
}

TEST(TimelineRowTest, LabelsAreCutAt32BytesAndClearingEmptiesTheRow) {
    TimelineRow row(3, "a label that is longer than thirty-two bytes");
    EXPECT_EQ(row.Label().size(), 32u);
    EXPECT_EQ(TimelineRow(0, nullptr).Label(), "");
    row.SetSpans({{3, 10, 20, 1}, {0, 10, 20, 1}});
    EXPECT_EQ(row.Spans().size(), 1u);
    row.Clear();
    std::size_t visited = 0;
    row.ForEachSpanIn(0, 100, [&](const RecordSpan&) { ++visited; });
    EXPECT_EQ(visited, 0u);
}

}  // namespace
