// What the simulated device and machine answer: the machine's network interfaces, the device's
// log and configuration as files, and the report of the last failed configuration import.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace sim {

// A text naming each network interface of the machine with its addresses (getifaddrs), as
// "<NetworkInfo>" XML, cut at whole interfaces to fit maxLength bytes.
std::string networkInfo(std::size_t maxLength);

// The simulated device's files. Thread-safe.
class Device {
public:
    // The device's log for the search request (UTF-8), written to fileName as text (fileType 0)
    // or as a spreadsheet (1); 0 or a KV_ERR_* code.
    std::int32_t exportLog(const std::string& request, const std::string& fileName, std::int32_t fileType,
                           std::int64_t wallMs, bool diskFull);
    // The device's configuration, the last one imported or the factory one; 0 or a KV_ERR_* code.
    std::int32_t exportConfig(const std::string& fileName, bool diskFull);
    // Takes a configuration file made by exportConfig (or edited from one); a file that is not one
    // is refused with KV_ERR_BAD_ARGUMENT and described by importError().
    std::int32_t importConfig(const std::string& fileName);
    std::string importError();
    void setImportError(std::string text);
    void reset();

private:
    std::mutex mutex_;
    std::string config_;       // empty: the factory configuration
    std::string importError_;
};

// Writes data to fileName through a temporary file renamed over it; 0 or a KV_ERR_* code.
std::int32_t writeWholeFile(const std::string& fileName, const std::string& data, bool diskFull);

}  // namespace sim
