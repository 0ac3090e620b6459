// The page's information document (ZVA_SetSpecialInfo): whatever it holds, the environment takes
// the web version and play window type without failing, keeps the play window type in 0..3, and
// answers with a plugin version document that parses.
#include "config/plugin_env.h"
#include "xml/xml_node.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "special_info: %s\n", what);
        std::abort();
    }
}

}  // namespace

// The user folder of the fuzzer's own, so that the settings the environment reads and writes are
// not the user's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/zelvane-fuzz-user-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) std::abort();
    ::setenv("USERPROFILE", made, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CPluginEnv* env = new CPluginEnv();
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    const int result = env->SetSpecialInfo(text.c_str(), size % 2 ? 0 : 1);
    check(result == 0 || result == -1, "a result other than 0 or -1");
    check(env->GetPlayWndType() >= 0 && env->GetPlayWndType() <= 3, "play window type out of range");
    if (const WebVersionInfo* version = env->GetWebVersion()) {
        check(version->iDeviceType >= 0 && version->iDeviceType <= 2, "device type out of range");
    }
    check(!XMLNode::parseString(env->GetSpecialInfo(0).c_str()).isEmpty(), "the version document does not parse");
    return 0;
}
