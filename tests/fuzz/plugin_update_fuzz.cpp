// The update check's required-versions document from the page: whatever it holds, the check
// answers without failing, and it reads no file outside the control's folder.
#include "config/plugin_version.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A module folder of the fuzzer's own with one file in it, made once; the check's messages go to
// the standard output, which the fuzzer does not need.
const std::string& moduleFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/zelvane-fuzz-update-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        std::ofstream(std::string(made) + "/libzelvane.so") << "no version record";
        if (!std::freopen("/dev/null", "w", stdout)) std::abort();
        return std::string(made);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    (void)CheckPluginUpdate(text.c_str(), moduleFolder());
    return 0;
}
