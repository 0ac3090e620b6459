// The settings document, as the settings file and as the page's text: whatever it holds, reading
// it gives the thirteen settings with their values in range, the text written back reads back the
// same, and the file left behind is one the next start reads again.
#include "config/local_config.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "local_config: %s\n", what);
        std::abort();
    }
}

// A user folder of the fuzzer's own, made once.
const std::string& userFolder() {
    static const std::string folder = [] {
        // In memory where there is such a file system: every input writes the file a few times.
        char shm[] = "/dev/shm/zelvane-fuzz-config-XXXXXX";
        char tmp[] = "/tmp/zelvane-fuzz-config-XXXXXX";
        const char* made = ::mkdtemp(shm);
        if (!made) made = ::mkdtemp(tmp);
        if (!made) std::abort();
        ::setenv("USERPROFILE", made, 1);
        return std::string(made);
    }();
    return folder;
}

void checkInRange(const CLocalConfig& config) {
    check(config.GetProtocolType() >= 0 && config.GetProtocolType() <= 4, "protocol type out of range");
    check(config.GetStreamType() >= 0 && config.GetStreamType() <= 2, "stream type out of range");
    check(config.GetPackgeSize() >= 0 && config.GetPackgeSize() <= 2, "package size out of range");
    check(config.GetPlayWndType() >= 0 && config.GetPlayWndType() <= 3, "play window type out of range");
    check(config.GetBuffNumberType() >= 0 && config.GetBuffNumberType() <= 3, "buffer number type out of range");
    check(config.GetIVSMode() == 0 || config.GetIVSMode() == 1, "IVS mode out of range");
    check(!config.GetRecordPath().empty() && !config.GetDownloadPath().empty(), "an empty folder was taken");
    check(config.GetXml().size() <= CLocalConfig::kMaxFileSize, "settings larger than the reader takes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string folder = userFolder();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string file = folder + "/Parvex/localconfig.xml";
    std::filesystem::create_directories(folder + "/Parvex");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    // The file as the control finds it at start.
    CLocalConfig config;
    checkInRange(config);
    const std::string text = config.GetXml();
    // The file left behind reads back to the same settings.
    check(CLocalConfig().GetXml() == text, "the file left behind reads back otherwise");

    // The same bytes as the page's text.
    const std::string page = bytes.substr(0, bytes.find('\0'));
    const int result = config.SetLocalConfig(page.c_str());
    checkInRange(config);
    if (result == 0) check(CLocalConfig().GetXml() == config.GetXml(), "saved settings read back otherwise");
    std::filesystem::remove(file + ".bad");
    return 0;
}
