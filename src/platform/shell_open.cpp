#include "platform/shell_open.h"

#include "platform/chooser.h"
#include "platform/files.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace plat {

ShellOpenResult openFolder(const std::string& path) {
    if (path.empty() || !isFolder(path)) return ShellOpenResult::NotFolder;
    // The absolute form: never read as an option or a URL by xdg-open.
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return ShellOpenResult::NotFolder;
    const std::string folder = resolved;
    const std::string program = findProgram("xdg-open");
    if (program.empty()) return ShellOpenResult::Failed;

    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()), nullptr};
    // The intermediate child starts xdg-open and leaves at once, so xdg-open (which may keep
    // running as long as the file manager) is nobody's child to reap. A close-on-exec pipe tells
    // whether the exec itself succeeded: it sees end of file after a successful exec, an errno
    // value otherwise.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return ShellOpenResult::Failed;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return ShellOpenResult::Failed;
    }
    if (child == 0) {
        ::close(fds[0]);
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::setsid();
            const int devNull = ::open("/dev/null", O_RDWR);
            if (devNull >= 0) {
                ::dup2(devNull, STDIN_FILENO);
                ::dup2(devNull, STDOUT_FILENO);
                ::dup2(devNull, STDERR_FILENO);
            }
            ::execv(program.c_str(), argv.data());
            const int error = errno;
            [[maybe_unused]] const ssize_t n = ::write(fds[1], &error, sizeof error);
            ::_exit(127);
        }
        if (grandchild < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t n = ::write(fds[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    while ((n = ::read(fds[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
    return n == 0 ? ShellOpenResult::Opened : ShellOpenResult::Failed;
}

}  // namespace plat
