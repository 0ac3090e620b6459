#include "timeline/timeline_row.h"

#include <algorithm>

TimelineRow::TimelineRow(std::int32_t id, const char* label) : id_(id), label_(label ? label : "") {
    if (label_.size() > kMaxLabelBytes) label_.resize(kMaxLabelBytes);
}

void TimelineRow::SetSpans(const RecordList& list) {
    spans_.clear();
    for (const RecordSpan& span : list) {
        if (span.rowId == id_) spans_.push_back(span);
    }
    BuildIndex();
}

void TimelineRow::Clear() {
    spans_.clear();
    BuildIndex();
}

void TimelineRow::BuildIndex() {
    byStart_.clear();
    longestSpan_ = 0;
    for (std::uint32_t i = 0; i < spans_.size(); ++i) {
        const RecordSpan& span = spans_[i];
        if (span.end < span.start) continue;
        byStart_.push_back(i);
        longestSpan_ = std::max(longestSpan_, span.end - span.start);
    }
    std::stable_sort(byStart_.begin(), byStart_.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return spans_[a].start < spans_[b].start; });
}

void TimelineRow::SpansIn(std::int64_t from, std::int64_t to, std::vector<std::uint32_t>* out) const {
    out->clear();
    if (to < from || byStart_.empty()) return;
    // A span overlapping [from, to] starts no earlier than from - longest and no later than to.
    const auto startOf = [this](std::uint32_t index) { return spans_[index].start; };
    const auto first = std::lower_bound(byStart_.begin(), byStart_.end(), from - longestSpan_,
                                        [&](std::uint32_t index, std::int64_t t) { return startOf(index) < t; });
    const auto last = std::upper_bound(first, byStart_.end(), to,
                                       [&](std::int64_t t, std::uint32_t index) { return t < startOf(index); });
    const std::size_t candidates = std::size_t(last - first);
    if (candidates * 4 > byStart_.size()) {
        // Most of the row is in view: one pass in list order costs less than sorting positions.
        for (std::uint32_t i = 0; i < spans_.size(); ++i) {
            const RecordSpan& span = spans_[i];
            if (span.end >= span.start && span.end >= from && span.start <= to) out->push_back(i);
        }
        return;
    }
    for (auto it = first; it != last; ++it) {
        if (spans_[*it].end >= from) out->push_back(*it);
    }
    std::sort(out->begin(), out->end());
}
