/*
 * Keeps failures, call counts and hold times in three tables keyed by export name, all under one
 * mutex. onCall counts a call and hands back the failure it is to take, while holdOf only looks up
 * the wait and leaves the waiting to its caller, outside the lock. clear drops an export's failure
 * and hold but keeps its count, which only clearAll resets.
 */
#include "sim_faults.h"

namespace sim {

void Faults::set(const std::string& exportName, std::int32_t code, std::int32_t count, std::int32_t result) {
    std::lock_guard lock(mutex_);
    if (count == 0) {
        failures_.erase(exportName);
        return;
    }
    failures_[exportName] = Entry{InjectedFailure{code, result}, count};
}

void Faults::clear(const std::string& exportName) {
    std::lock_guard lock(mutex_);
    failures_.erase(exportName);
    holds_.erase(exportName);
}

void Faults::setHold(const std::string& exportName, std::int64_t ms) {
    std::lock_guard lock(mutex_);
    if (ms <= 0) holds_.erase(exportName);
    else holds_[exportName] = ms;
}

std::int64_t Faults::holdOf(const char* exportName) {
    std::lock_guard lock(mutex_);
    const auto found = holds_.find(exportName);
    return found == holds_.end() ? 0 : found->second;
}

void Faults::clearAll() {
    std::lock_guard lock(mutex_);
    failures_.clear();
    calls_.clear();
    holds_.clear();
}

std::optional<InjectedFailure> Faults::onCall(const char* exportName) {
    std::lock_guard lock(mutex_);
    auto counted = calls_.find(exportName);
    if (counted == calls_.end()) calls_.emplace(exportName, 1);
    else ++counted->second;
    auto found = failures_.find(exportName);
    if (found == failures_.end()) return std::nullopt;
    const InjectedFailure failure = found->second.failure;
    // A count of 2 runs 2, 1, 0: the second call still gets its failure from the copy above, and
    // the third finds no entry.
    if (found->second.remaining > 0 && --found->second.remaining == 0) failures_.erase(found);
    return failure;
}

std::int64_t Faults::calls(const std::string& exportName) {
    std::lock_guard lock(mutex_);
    auto found = calls_.find(exportName);
    return found == calls_.end() ? 0 : found->second;
}

}  // namespace sim
