/*
 * Starts a child process with both of its standard streams on pipes and exchanges one JSON object
 * per line with it. The constructor sets the pid and both descriptors only when all of them are
 * usable, and every later call depends on that. Requests run one at a time: each gets a new id, is
 * written as a line, and lines are then read until one carries that id. The create, call and
 * engine helpers only shape a request and unpack its answer. Bytes read past a line stay buffered
 * for the next read.
 */
#include "control_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

// An early return leaves started() false. The folder name is stored first, so the destructor
// removes the folder even then.
ControlHost::ControlHost(const std::string& hostPath, const std::string& moduleDir) {
    char pattern[] = "/tmp/kovel-bench-host-XXXXXX";
    if (!mkdtemp(pattern)) return;
    home_ = pattern;
    int toHost[2], fromHost[2];
    if (pipe(toHost) != 0) return;
    if (pipe(fromHost) != 0) {
        close(toHost[0]);
        close(toHost[1]);
        return;
    }
    // The environment is made before the fork: the child of a threaded process only execs.
    std::vector<std::string> environment{"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/.config"};
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "HOME=", 5) != 0 && std::strncmp(*entry, "XDG_CONFIG_HOME=", 16) != 0)
            environment.emplace_back(*entry);
    // These pointers refer into the strings of environment, which must not grow or change from
    // here until execve.
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string moduleArgument = moduleDir;
    char* argv[] = {const_cast<char*>(hostPath.c_str()), const_cast<char*>("--stdio"),
                    const_cast<char*>("--module-dir"), const_cast<char*>(moduleArgument.c_str()), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
        // Linux ties this signal to the thread that called fork, so the object must be made on a
        // thread that outlives the host.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(toHost[0], STDIN_FILENO);
        dup2(fromHost[1], STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        // A copy of toHost[1] left open in the child would keep its own input from ever reaching
        // its end.
        for (int fd : {toHost[0], toHost[1], fromHost[0], fromHost[1], null}) close(fd);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(toHost[0]);
    // With this write end still open here, reading would not report the end of the host's output.
    close(fromHost[1]);
    if (pid_ < 0) {
        close(toHost[1]);
        close(fromHost[0]);
        return;
    }
    in_ = toHost[1];
    out_ = fromHost[0];
}

ControlHost::~ControlHost() {
    // The end of its input destroys every control and ends the host.
    if (in_ >= 0) close(in_);
    if (pid_ > 0) {
        int status;
        bool ended = false;
        for (int i = 0; i < 500 && !ended; ++i) {  // up to 10 s: the streams go down first
            // WNOHANG gives 0 while the host runs. Once its pid is returned it is reaped and must
            // not be signalled again.
            ended = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (out_ >= 0) close(out_);
    // An empty home_, left when mkdtemp failed, does not match and nothing is deleted.
    if (home_.rfind("/tmp/kovel-bench-host-", 0) == 0) {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
}

// With "a\nb" buffered this returns "a" and keeps "b" until its newline arrives. A timeout also
// keeps the partial line.
std::optional<std::string> ControlHost::readLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        const std::size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{out_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the deadline decides.
        if (poll(&ready, 1, int(left.count())) <= 0) continue;
        char chunk[65536];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffered_.append(chunk, std::size_t(n));
    }
}

std::optional<ControlHost::Json> ControlHost::request(Json request, int timeoutMs) {
    lastError_.clear();
    if (!started()) {
        lastError_ = "zelvane-host did not start";
        return std::nullopt;
    }
    const int id = nextId_++;
    request["id"] = id;
    const std::string line = request.dump() + "\n";
    // A host that has ended makes this fail with EPIPE only while SIGPIPE is ignored, as the
    // benchmark's main arranges.
    if (write(in_, line.data(), line.size()) != ssize_t(line.size())) {
        lastError_ = "zelvane-host does not read its input";
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // At least 1 ms is passed, so lines already buffered are still examined at the deadline.
        std::optional<std::string> answer = readLine(int(std::max<long long>(1, left.count())));
        if (!answer) {
            lastError_ = "no answer from zelvane-host to " + request.value("op", std::string("?"));
            return std::nullopt;
        }
        Json message = Json::parse(*answer, nullptr, false);
        // This also drops the late answer to an earlier request that timed out, since its id is
        // lower.
        if (message.is_discarded() || !message.contains("id") || message["id"] != id) continue;  // events
        if (message.value("ok", false)) return message;
        lastError_ = message.value("error", std::string("failed"));
        return std::nullopt;
    }
}

std::optional<int> ControlHost::createControl(int width, int height, int layoutType) {
    std::optional<Json> answer = request(
        {{"op", "create"}, {"params", {{"wndtype", std::to_string(layoutType)}}}, {"width", width}, {"height", height}});
    // Indexing a missing key inserts null, which fails the integer test.
    if (!answer || !(*answer)["control"].is_number_integer()) return std::nullopt;
    return (*answer)["control"].get<int>();
}

std::optional<ControlHost::Json> ControlHost::call(int control, const std::string& method, const Json& args) {
    std::optional<Json> answer = request({{"op", "call"}, {"control", control}, {"method", method}, {"args", args}});
    if (!answer) return std::nullopt;
    // An answer without a result yields a JSON null, distinct from the empty optional of a failed
    // request.
    return (*answer)["result"];
}

std::optional<int> ControlHost::engine(const std::string& text) {
    std::optional<Json> answer = request({{"op", "engine"}, {"text", text}});
    if (!answer || !(*answer)["result"].is_number_integer()) return std::nullopt;
    return (*answer)["result"].get<int>();
}
