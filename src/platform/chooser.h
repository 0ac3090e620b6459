// File and folder choosers. The control asks through showChooser; what answers is a provider:
// by default zenity, run as a separate program when a display is there and zenity is installed,
// otherwise an answer of "cancelled". Tests install a scripted provider.
//
// The call blocks the calling (user-interface) thread until the user has chosen.
#pragma once

#include "platform/types.h"

#include <memory>
#include <string>
#include <vector>

namespace plat {

struct FileFilter {
    std::string description;  // "Text files"
    std::string pattern;      // "*.txt"; "*.*" means every file
};

enum class ChooserKind { OpenFile, SaveFile, Folder };

struct ChooserRequest {
    ChooserKind kind = ChooserKind::OpenFile;
    HWND owner = nullptr;
    std::string title;
    std::vector<FileFilter> filters;  // ignored for folders
    int selectedFilter = 0;           // index into filters preselected
    std::string defaultExtension;     // added to a saved name that has none ("txt", no dot)
    bool confirmOverwrite = false;    // save: ask before replacing an existing file
    std::string initialFolder;        // empty: the current folder
};

struct ChooserResult {
    bool chosen = false;  // false: cancelled or no chooser available
    std::string path;
    int filterIndex = -1;  // index of the filter the chosen file matches (or the preselected one)
    static ChooserResult cancelled() { return {}; }
};

class ChooserProvider {
public:
    virtual ~ChooserProvider() = default;
    virtual ChooserResult choose(const ChooserRequest& request) = 0;
};

// Asks the current provider.
ChooserResult showChooser(const ChooserRequest& request);

// Installs a provider for the process; reset brings back the default one.
void setChooserProvider(std::shared_ptr<ChooserProvider> provider);
void resetChooserProvider();

// The default provider: zenity when DISPLAY or WAYLAND_DISPLAY is set and a zenity program is on
// PATH, run with fork and exec and an argument vector (never through a shell); otherwise cancelled.
class ZenityChooser : public ChooserProvider {
public:
    ChooserResult choose(const ChooserRequest& request) override;

    // The argument vector zenity is run with (without the program itself).
    static std::vector<std::string> arguments(const ChooserRequest& request);
};

// Index of the first filter whose pattern matches the file name, or fallback.
int matchingFilter(const std::vector<FileFilter>& filters, const std::string& fileName, int fallback);

// The full path of an executable program of that name on PATH, or empty.
std::string findProgram(const std::string& name);

}  // namespace plat
