// The ServerInfo document of the page: whatever it holds, the main window takes its values without
// failing, and the live start that builds a stream URL from them stays within its bounds.
#include "config/last_error.h"
#include "mainwindow/main_window.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "server_info: %s\n", what);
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
    static CMainWindow* mainWindow = new CMainWindow();  // no window: SetServerInfo needs none
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    mainWindow->SetServerInfo(text.c_str());
    check(mainWindow->GetPageCount() >= 0, "negative page count");
    check(mainWindow->GetDeviceIP().size() <= text.size(), "an address longer than the document");
    // No engine is loaded: the start fails, after building and checking the URL.
    check(mainWindow->StartRealPlay(1, 0) == -1, "a live start without an engine succeeded");
    check(mainWindow->StartRealPlay(mainWindow->GetTotalChannels(), 63) == -1, "a live start without an engine succeeded");
    return 0;
}
