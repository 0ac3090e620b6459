/*
 * Answers file and folder requests through one replaceable, process-wide provider, which is zenity
 * unless another was installed. showChooser hands the request to that provider; ZenityChooser
 * finds the program, turns the request into arguments, runs it as a child process and reads the
 * chosen path from its output. A missing display, a missing program, a failed run and an empty
 * answer all come back as the same cancelled result. The filter index is worked out afterwards by
 * matching the chosen name against the request's patterns.
 */
#include "platform/chooser.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace plat {

namespace {

std::mutex providerMutex;
std::shared_ptr<ChooserProvider>& currentProvider() {
    static std::shared_ptr<ChooserProvider> provider = std::make_shared<ZenityChooser>();
    return provider;
}

// A variable that is set but empty counts as not set.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// zenity reads "*.*" literally; every file is "*" here.
std::string zenityPattern(const std::string& pattern) { return pattern == "*.*" ? "*" : pattern; }

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs the program with the arguments, its standard output collected; the exit status, or -1 when
// it could not be run.
int runCollectingOutput(const std::string& program, const std::vector<std::string>& arguments,
                        std::string& output) {
    // The vector is built before the fork because allocating memory in the child is not
    // async-signal-safe. It only borrows the strings' buffers, so program and arguments must stay
    // unchanged until the child has started.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps both pipe ends out of the program that is run; the copy dup2 makes on
    // standard output does not inherit the flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::dup2(fds[1], STDOUT_FILENO);
        // Messages on standard error are dropped; if /dev/null cannot be opened, the child keeps
        // the inherited one.
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) ::dup2(devNull, STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[4096];
    // Reading ends when the last write end is closed, which is why the parent gave up its own copy
    // first. The pipe is drained before waitpid, since a child blocked on a full pipe would never
    // exit.
    while (true) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A failed exec shows up as exit status 127, and death by a signal as -1, so a caller that
    // tests for 0 rejects both.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ChooserResult showChooser(const ChooserRequest& request) {
    std::shared_ptr<ChooserProvider> provider;
    {
        // The lock covers only the copy of the pointer. The dialog can stay open for long, and the
        // copy keeps the provider alive if another one is installed meanwhile.
        std::lock_guard lock(providerMutex);
        provider = currentProvider();
    }
    return provider ? provider->choose(request) : ChooserResult::cancelled();
}

void setChooserProvider(std::shared_ptr<ChooserProvider> provider) {
    std::lock_guard lock(providerMutex);
    currentProvider() = provider ? std::move(provider) : std::make_shared<ZenityChooser>();
}

void resetChooserProvider() { setChooserProvider(nullptr); }

int matchingFilter(const std::vector<FileFilter>& filters, const std::string& fileName, int fallback) {
    const std::string name = baseName(fileName);
    // The first match wins, so with "*.txt" before "*.*" the name "a.txt" gives 0 and "a.log"
    // gives 1. Matching is case-sensitive and looks at the last path component only.
    for (std::size_t i = 0; i < filters.size(); ++i)
        if (::fnmatch(zenityPattern(filters[i].pattern).c_str(), name.c_str(), 0) == 0) return int(i);
    return fallback;
}

std::string findProgram(const std::string& name) {
    auto runnable = [](const std::string& path) {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (name.empty()) return {};
    // A name with a slash is taken as a path and is not searched for on PATH.
    if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
    const char* pathVariable = std::getenv("PATH");
    const std::string path = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t colon = std::min(path.find(':', start), path.size());
        const std::string folder = path.substr(start, colon - start);
        // An empty entry would mean the current folder; programs are never looked for there.
        if (!folder.empty() && folder[0] == '/' && runnable(folder + "/" + name)) return folder + "/" + name;
        start = colon + 1;
    }
    return {};
}

std::vector<std::string> ZenityChooser::arguments(const ChooserRequest& request) {
    std::vector<std::string> args{"--file-selection"};
    if (!request.title.empty()) args.push_back("--title=" + request.title);
    if (request.kind == ChooserKind::Folder) args.push_back("--directory");
    if (request.kind == ChooserKind::SaveFile) {
        args.push_back("--save");
        if (request.confirmOverwrite) args.push_back("--confirm-overwrite");
    }
    if (!request.initialFolder.empty()) {
        const std::string& folder = request.initialFolder;
        // The trailing slash makes zenity open the folder itself instead of preselecting it as an
        // entry in its parent.
        args.push_back("--filename=" + (folder.back() == '/' ? folder : folder + "/"));
    }
    if (request.kind != ChooserKind::Folder) {
        // zenity preselects its first filter: the preselected one goes first.
        const int count = int(request.filters.size());
        // An index out of range falls back to the first filter. The loop then wraps round: three
        // filters with 1 selected are passed in the order 1, 2, 0. With no filters it does not
        // run, so the modulo never sees a zero count.
        const int first = request.selectedFilter >= 0 && request.selectedFilter < count ? request.selectedFilter : 0;
        for (int n = 0; n < count; ++n) {
            const FileFilter& f = request.filters[std::size_t((first + n) % count)];
            std::string description = f.description.empty() ? f.pattern : f.description;
            for (char& c : description)
                if (c == '|') c = '/';  // zenity's separator between name and patterns
            args.push_back("--file-filter=" + description + " | " + zenityPattern(f.pattern));
        }
    }
    return args;
}

ChooserResult ZenityChooser::choose(const ChooserRequest& request) {
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) return ChooserResult::cancelled();
    const std::string program = findProgram("zenity");
    if (program.empty()) return ChooserResult::cancelled();
    std::string output;
    // zenity exits with 0 only when the user confirmed a choice.
    if (runCollectingOutput(program, arguments(request), output) != 0) return ChooserResult::cancelled();
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    if (output.empty()) return ChooserResult::cancelled();

    ChooserResult result;
    result.chosen = true;
    result.path = output;
    if (request.kind == ChooserKind::Folder) return result;
    const int preselected = request.filters.empty() ? -1 : request.selectedFilter;
    result.filterIndex = matchingFilter(request.filters, result.path, preselected);
    // Only the last component is searched for a dot, so one in a folder name does not count. With
    // the extension "txt", "/a.b/report" becomes "/a.b/report.txt", and the filter is matched
    // again because the name has changed.
    if (request.kind == ChooserKind::SaveFile && !request.defaultExtension.empty() &&
        baseName(result.path).find('.') == std::string::npos) {
        result.path += "." + request.defaultExtension;
        result.filterIndex = matchingFilter(request.filters, result.path, preselected);
    }
    return result;
}

}  // namespace plat
