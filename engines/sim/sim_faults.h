// Injected failures: "fail <export> <code> [<count>|always] [result <value>]" makes the next
// calls of an export fail with that engine code (and return -1, or the given value) before they
// do anything; "hold <export> <ms>" makes its calls wait in real time. Every export call is also counted, for tests that check how often the control
// called the engine. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sim {

struct InjectedFailure {
    std::int32_t code = 0;
    std::int32_t result = -1;
};

class Faults {
public:
    // count < 0: every call until cleared.
    void set(const std::string& exportName, std::int32_t code, std::int32_t count, std::int32_t result);
    void clear(const std::string& exportName);
    void clearAll();
    // Counts the call; the failure it is to take, if one was injected.
    std::optional<InjectedFailure> onCall(const char* exportName);
    std::int64_t calls(const std::string& exportName);
    // Real milliseconds every call of the export waits before it does anything (0: none), as a
    // slow device makes a call wait; "pass" clears it with the failures.
    void setHold(const std::string& exportName, std::int64_t ms);
    std::int64_t holdOf(const char* exportName);

private:
    struct Entry {
        InjectedFailure failure;
        std::int32_t remaining = 0;  // < 0: always
    };
    std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> failures_;
    std::map<std::string, std::int64_t, std::less<>> calls_;
    std::map<std::string, std::int64_t, std::less<>> holds_;
};

}  // namespace sim
