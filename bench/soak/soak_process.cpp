/*
 * Starts the simulator and the host as child processes, talks to the host and reads process
 * figures from /proc. Both children go through fork and execChild, with pipes in place of their
 * standard streams. Requests leave as one JSON text per line; whatever comes back gathers in
 * buffer_, which readLine and idle share, so a line cut off in one is completed in the other.
 * HostLink::finish must come last, as it closes the host's input.
 */
#include "soak_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace soak {

namespace {

// Of a type that a signal handler may write; it is never reset, so a stop holds for the rest of
// the run.
volatile std::sig_atomic_t stopFlag = 0;

// Ends a child: SIGTERM, up to timeoutMs to go, then SIGKILL.
int endChild(pid_t pid, int timeoutMs) {
    int status = 0;
    // No signal is sent until the time is up: ~DeviceSim sends SIGTERM before calling, while
    // HostLink::finish closes the host's input instead.
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait ends, and it reaps the child so that no zombie stays
    // behind.
    waitpid(pid, &status, 0);
    return -1;
}

// In the child: standard input, output and error as given (-1: /dev/null), the environment
// entries added, then the program. The child ends with the soak.
[[noreturn]] void execChild(const std::vector<std::string>& argv, int in, int out,
                            const std::vector<std::string>& environment) {
    // The setting survives execv. Linux sends the signal when the thread that forked ends, so that
    // thread has to outlive the child.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    // dup2 leaves close-on-exec off on the copies, so these three stay open in the program while
    // the pipes' own descriptors close.
    dup2(in >= 0 ? in : null, STDIN_FILENO);
    dup2(out >= 0 ? out : null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // putenv keeps the pointer rather than a copy; the strings last because this function never
    // returns.
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> raw;
    for (const std::string& item : argv) raw.push_back(const_cast<char*>(item.c_str()));
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output inherited
    // from the soak.
    _exit(127);
}

}  // namespace

void requestStop() { stopFlag = 1; }
bool stopRequested() { return stopFlag != 0; }

std::optional<ProcessFigures> sampleProcess(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream status(base + "/status");
    if (!status) return std::nullopt;
    ProcessFigures figures;
    bool rss = false, threads = false;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            figures.rssMb = std::atof(line.c_str() + 6) / 1024.0;  // the kernel gives kB
            rss = true;
        } else if (line.rfind("Threads:", 0) == 0) {
            figures.threads = std::atoi(line.c_str() + 8);
            threads = true;
        }
    }
    std::ifstream stat(base + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos) {
        // The command may itself hold spaces and parentheses, as in "12 (a) b) S 1", so the last
        // parenthesis counts; two characters on, the state is read with i = 3.
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14) ticks += std::atof(field.c_str());
        figures.cpuSeconds = ticks / double(sysconf(_SC_CLK_TCK));
    }
    DIR* fds = opendir((base + "/fd").c_str());
    // A process that has ended but is not yet reaped has no VmRSS line, so it too counts as gone.
    if (!rss || !threads || !fds) {
        if (fds) closedir(fds);
        return std::nullopt;
    }
    for (dirent* entry; (entry = readdir(fds)) != nullptr;)
        if (entry->d_name[0] != '.') ++figures.descriptors;
    closedir(fds);
    return figures;
}

TempFolder::TempFolder(const char* prefix) {
    // mkdtemp writes the final name over the X's in place; if it fails, path_ stays empty and the
    // destructor removes nothing.
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

DeviceSim::DeviceSim(const std::string& program, int channels, int width, int height, const std::string& workDir) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t pid = fork();
    if (pid == 0)
        execChild({program, "--channels", std::to_string(channels), "--width", std::to_string(width), "--height",
                   std::to_string(height), "--record-seconds", "2", "--work-dir", workDir},
                  -1, fds[1], {});
    // With the soak's copy of the write end closed, fgets sees the end of the output if the
    // simulator ends before READY.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    pid_ = pid;
    FILE* out = fdopen(fds[0], "r");
    char line[256];
    while (out && std::fgets(line, sizeof line, out)) {
        // Other lines leave rtspPort_ alone, so without a port line it stays 0 and started() is
        // false.
        std::sscanf(line, "RTSP_PORT=%d", &rtspPort_);
        if (std::strncmp(line, "READY", 5) == 0) break;
    }
    if (out) std::fclose(out);
}

DeviceSim::~DeviceSim() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    endChild(pid_, 5000);
}

HostLink::HostLink(const std::string& program, const std::string& moduleDir, const std::string& home,
                   const std::vector<std::string>& environment) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0) return;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return;
    }
    std::vector<std::string> env = environment;
    // These come after the caller's entries, and putenv replaces earlier values, so the host's
    // home wins over any HOME given in environment.
    env.push_back("HOME=" + home);
    env.push_back("USERPROFILE=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    const pid_t pid = fork();
    if (pid == 0) execChild({program, "--stdio", "--module-dir", moduleDir}, input[0], output[1], env);
    close(input[0]);
    close(output[1]);
    if (pid < 0) {
        close(input[1]);
        close(output[0]);
        return;
    }
    // Writing to an ended host would otherwise kill the soak; now write fails and request()
    // returns an error. This applies to the whole process, and is set after the fork so that this
    // host does not inherit it.
    signal(SIGPIPE, SIG_IGN);
    pid_ = pid;
    toHost_ = input[1];
    fromHost_ = output[0];
}

HostLink::~HostLink() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (toHost_ >= 0) close(toHost_);
    if (fromHost_ >= 0) close(fromHost_);
}

// Returns a line without its newline, or an empty string on timeout, end of output or error. A
// partial line stays in buffer_ for the next call.
std::string HostLink::readLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fromHost_, POLLIN, 0};
        if (fromHost_ < 0 || left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0) return {};
        char chunk[65536];
        const ssize_t count = read(fromHost_, chunk, sizeof chunk);
        if (count <= 0) return {};
        buffer_.append(chunk, std::size_t(count));
    }
}

Json HostLink::request(Json message, int timeoutMs) {
    const int id = nextId_++;
    message["id"] = id;
    const std::string text = message.dump() + "\n";
    // A pipe may take only part of a long request, so writing goes on from where it stopped.
    for (std::size_t sent = 0; toHost_ >= 0 && sent < text.size();) {
        const ssize_t count = write(toHost_, text.data() + sent, text.size() - sent);
        if (count <= 0) return Json{{"ok", false}, {"error", "the host does not read its input"}};
        sent += std::size_t(count);
    }
    for (;;) {
        const std::string line = readLine(timeoutMs);
        if (line.empty()) return Json{{"ok", false}, {"error", "no answer from the host (ended or hung)"}};
        Json answer = Json::parse(line, nullptr, false);
        if (answer.is_discarded() || answer.contains("event")) continue;
        // A late answer to an earlier request that timed out carries a smaller id and is dropped
        // here.
        if (answer.value("id", Json()) == Json(id)) return answer;
    }
}

std::optional<Json> HostLink::call(const std::string& method, Json args) {
    const Json answer = request(Json{{"op", "call"}, {"control", 1}, {"method", method}, {"args", args}});
    if (!answer.value("ok", false)) {
        lastError_ = method + ": " + answer.value("error", std::string("failed"));
        return std::nullopt;
    }
    // An answer without a result gives a null Json, which still differs from the empty optional of
    // a failed call.
    return answer.value("result", Json());
}

void HostLink::idle(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        if (fromHost_ < 0) {
            std::this_thread::sleep_for(left);
            return;
        }
        pollfd ready{fromHost_, POLLIN, 0};
        if (poll(&ready, 1, int(left.count())) > 0) {
            char chunk[65536];
            const ssize_t count = read(fromHost_, chunk, sizeof chunk);
            if (count <= 0) {
                // At the end of the output poll would return at once each time, so the rest is
                // slept to keep the caller's timing.
                std::this_thread::sleep_for(left);
                return;
            }
            buffer_.append(chunk, std::size_t(count));
            // Whole lines are events nobody asked for; a partial one waits for its end.
            const std::size_t end = buffer_.rfind('\n');
            // For example, "a\nb\npar" leaves "par", which the next read completes.
            if (end != std::string::npos) buffer_.erase(0, end + 1);
        }
    }
}

int HostLink::finish(int timeoutMs) {
    if (toHost_ >= 0) close(toHost_);
    toHost_ = -1;
    if (pid_ <= 0) return -1;
    const int status = endChild(pid_, timeoutMs);
    // The child is reaped and its pid may be reused, so the destructor must not signal it.
    pid_ = -1;
    return status;
}

}  // namespace soak
