// One row of the time bar: its id, its label and its own copy of the spans shown in it, with an
// index by start time so that drawing looks up the spans in view instead of scanning a long list.
#pragma once

#include "timeline/record_span.h"

#include <cstdint>
#include <string>
#include <vector>

class TimelineRow {
public:
    // Labels keep at most this many bytes.
    static constexpr std::size_t kMaxLabelBytes = 32;

    TimelineRow(std::int32_t id, const char* label);

    std::int32_t Id() const { return id_; }
    const std::string& Label() const { return label_; }
    const RecordList& Spans() const { return spans_; }

    // Replaces the spans by those of list whose row id is this row's, in list order.
    void SetSpans(const RecordList& list);
    void Clear();

    // Calls visit(span) for every drawable span (end >= start) that overlaps [from, to], in list
    // order.
    template <typename Visit>
    void ForEachSpanIn(std::int64_t from, std::int64_t to, Visit visit) const {
        SpansIn(from, to, &scratch_);
        for (std::uint32_t index : scratch_) visit(spans_[index]);
    }

private:
    // Positions (into spans_) of the drawable spans overlapping [from, to], ascending.
    void SpansIn(std::int64_t from, std::int64_t to, std::vector<std::uint32_t>* out) const;
    void BuildIndex();

    std::int32_t id_;
    std::string label_;
    RecordList spans_;
    std::vector<std::uint32_t> byStart_;  // positions of drawable spans, by start time
    std::int64_t longestSpan_ = 0;        // the longest drawable span, in seconds
    mutable std::vector<std::uint32_t> scratch_;
};
