/*
 * Runs the host program as a child process in a throwaway home folder and talks to it through two
 * pipes, one JSON text to a line. The constructor forks and starts the host; request numbers a
 * message, sends it and reads lines until the answer with that number arrives, storing events met
 * on the way. finish closes the input and collects the exit code, while the destructor kills a
 * host that is still running.
 */
#include "host_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// Only a host that hangs makes readLine wait this long; no test relies on the time.
constexpr int kHangGuardMs = 60000;

}  // namespace

TempHome::TempHome() {
    // mkdtemp writes the chosen name over the X letters, so this must be a writable array.
    char pattern[] = "/tmp/zelvane-host-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
}

TempHome::~TempHome() {
    // An error code is passed because a destructor must not throw. An empty path means that no
    // folder was made.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ModuleDirArguments() { return {"--module-dir", ZELVANE_MODULE_DIR}; }

HostProcess::HostProcess(const TempHome& home, const std::vector<std::string>& arguments, Transport transport) {
    int input[2];
    int output[2];
    // Close on exec keeps stray pipe ends out of this host and of others started later. A copy of
    // the writing end left open there would stop the host from seeing its input end.
    if (pipe2(input, O_CLOEXEC) != 0) return;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return;
    }
    std::vector<std::string> argv = {ZELVANE_HOST_PATH, "--virtual-clock"};
    if (transport == Transport::Stdio) argv.push_back("--stdio");
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid = fork();
    if (pid == 0) {
        // The copies made by dup2 do not carry the close on exec flag, so they survive execv.
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        setenv("HOME", home.path().c_str(), 1);
        setenv("USERPROFILE", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home.path() + "/.config").c_str(), 1);
#if defined(ZELVANE_GST_MODULE_DIR) && defined(ZELVANE_SOURCE_DIR)
        // On the GStreamer engine the sanitizer build's leak check needs the full unwinder to see
        // past GLib's allocator, and GLib's lifetime allocations listed (ignored by other builds).
        if (std::find(argv.begin(), argv.end(), std::string(ZELVANE_GST_MODULE_DIR)) != argv.end()) {
            setenv("ASAN_OPTIONS", "fast_unwind_on_malloc=0", 1);
            setenv("LSAN_OPTIONS", "suppressions=" ZELVANE_SOURCE_DIR "/tests/host/gst_engine_lsan.supp", 1);
        }
#endif
        // The pointers lead into the strings of argv, which must stay unchanged until execv.
        std::vector<char*> raw;
        for (std::string& item : argv) raw.push_back(item.data());
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        // Reached if execv fails. _exit skips the exit handlers and buffered output copied from
        // the test process.
        _exit(127);
    }
    close(input[0]);
    // The parent must drop its own writing end, or readLine would not see the end of output when
    // the host exits.
    close(output[1]);
    if (pid < 0) {
        close(input[1]);
        close(output[0]);
        return;
    }
    pid_ = pid;
    toHost_ = input[1];
    fromHost_ = output[0];
    // Writing to a host that has died then fails in sendLine instead of ending the test process.
    signal(SIGPIPE, SIG_IGN);
}

HostProcess::~HostProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (toHost_ >= 0) close(toHost_);
    if (fromHost_ >= 0) close(fromHost_);
}

void HostProcess::sendLine(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t sent = 0;
    while (toHost_ >= 0 && sent < text.size()) {
        // write may take part of the text, so the rest is sent from where it stopped.
        const ssize_t count = write(toHost_, text.data() + sent, text.size() - sent);
        if (count <= 0) break;
        sent += std::size_t(count);
    }
}

std::string HostProcess::readLine() {
    for (;;) {
        // A read can bring several lines or part of one. With "a\nb" in the buffer, "a" is
        // returned and "b" waits for its remainder.
        const std::size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        pollfd ready{fromHost_, POLLIN, 0};
        // Empty stands for a closed pipe, an error or a timeout. The time limit starts again with
        // each chunk that arrives.
        if (fromHost_ < 0 || poll(&ready, 1, kHangGuardMs) <= 0) return {};
        char chunk[65536];
        const ssize_t count = read(fromHost_, chunk, sizeof chunk);
        if (count <= 0) return {};
        buffer_.append(chunk, std::size_t(count));
    }
}

Json HostProcess::request(Json message) {
    const int id = nextId_++;
    message["id"] = id;
    sendLine(message.dump());
    for (;;) {
        const std::string line = readLine();
        if (line.empty()) return Json{{"ok", false}, {"error", "the host ended"}};
        Json answer = Json::parse(line, nullptr, false);
        if (answer.is_discarded()) return Json{{"ok", false}, {"error", "unreadable line: " + line}};
        if (answer.contains("event")) {
            events_.push_back(answer);
            continue;
        }
        // Answers with another id are passed over.
        if (answer.value("id", Json()) == Json(id)) return answer;
    }
}

// A pump of no time still has to be answered, so events written before that answer are in events_
// on return.
void HostProcess::settle() { request(Json{{"op", "pump"}, {"ms", 0}}); }

int HostProcess::finish() {
    if (toHost_ >= 0) close(toHost_);
    toHost_ = -1;
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    // Marks the process as collected, so the destructor does not signal a number the system may
    // have reused.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Expects the test to have created its control first, as number 1.
Json HostSessionTest::Call(const std::string& method, Json args) {
    const Json answer = host_.request(Json{{"op", "call"}, {"control", 1}, {"method", method}, {"args", args}});
    EXPECT_EQ(answer.value("ok", false), true) << method << ": " << answer;
    return answer.value("result", Json());
}

std::int64_t HostSessionTest::Engine(const std::string& text) {
    const Json answer = host_.request(Json{{"op", "engine"}, {"text", text}});
    // A refused request has no result and gives -1, which makes the check for 0 in Step fail.
    return answer.value("result", std::int64_t(-1));
}

void HostSessionTest::Step(std::int64_t ms) {
    ASSERT_EQ(Engine("advance " + std::to_string(ms)), 0);
    ASSERT_EQ(host_.request(Json{{"op", "pump"}, {"ms", ms}})["ok"], true);
}
