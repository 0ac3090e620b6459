// zelvane-host: gives Zelvane controls to scripts and pages. With --stdio it speaks the host
// protocol (docs/host-protocol.md) as JSON Lines on standard input and output; with --listen it
// serves a page and the same protocol over a WebSocket on the loopback interface.
//
//   zelvane-host [--stdio] [--listen PORT [--origin ORIGIN]...] [--module-dir DIR] [--progid PROGID]
//                [--virtual-clock]
#include "allocator_limits.h"
#include "control_module.h"
#include "host_session.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "web_server.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifndef ZELVANE_DEFAULT_MODULE
#define ZELVANE_DEFAULT_MODULE ""
#endif

namespace {

// Longer request lines are refused (and skipped up to their end) instead of filling memory.
constexpr std::size_t kMaxLineBytes = 64u << 20;
// How long the loop waits for input before it looks at the messages again, in real time.
constexpr int kPollMs = 10;

struct Options {
    bool stdio = false;
    bool listen = false;
    std::uint16_t port = 0;
    std::vector<std::string> origins;
    bool virtualClock = false;
    std::string moduleDir;
    std::string progId = ZELVANE_PROGID_CONTROL;
};

void usage() {
    std::fprintf(stderr,
                 "usage: zelvane-host [--stdio] [--listen PORT [--origin ORIGIN]...] [--module-dir DIR]\n"
                 "                    [--progid PROGID] [--virtual-clock]\n"
                 "  --stdio          serve the host protocol as JSON Lines on standard input and output\n"
                 "  --listen PORT    serve a page and the protocol over a WebSocket on 127.0.0.1:PORT\n"
                 "                   (0: any free port); the page's address, with its token, is printed\n"
                 "  --origin ORIGIN  also accept WebSockets from pages of this origin\n"
                 "  --module-dir DIR load libzelvane.so from DIR instead of through the registry\n"
                 "  --progid PROGID  the control's ProgID in the registry (default " ZELVANE_PROGID_CONTROL ")\n"
                 "  --virtual-clock  time moves only with \"pump\" requests\n");
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--stdio") {
            options.stdio = true;
        } else if (argument == "--virtual-clock") {
            options.virtualClock = true;
        } else if ((argument == "--module-dir" || argument == "--progid") && i + 1 < argc) {
            (argument == "--module-dir" ? options.moduleDir : options.progId) = argv[++i];
        } else if (argument == "--listen" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long port = std::strtoul(argv[++i], &end, 10);
            if (!end || *end != '\0' || port > 65535) return false;
            options.listen = true;
            options.port = std::uint16_t(port);
        } else if (argument == "--origin" && i + 1 < argc) {
            options.origins.push_back(argv[++i]);
        } else {
            return false;
        }
    }
    return options.stdio || options.listen;
}

// Reads standard input line by line (when there is a stdio session) and serves the network (when
// there is a server) while the message loop keeps running in between.
int serve(HostSession* stdio, WebServer* web, bool virtualClock) {
    std::string pending;
    bool skipping = false;  // inside a line that was too long
    char buffer[65536];
    // Calls waiting on a device are completed from the message loop, even under a virtual clock
    // (posted messages run without letting time pass).
    const auto pumpAlways = [virtualClock] { return !virtualClock || HostSession::PendingCalls() > 0; };
    for (;;) {
        if (!stdio) {
            web->poll(kPollMs);
            if (pumpAlways()) plat::pumpPending();
            continue;
        }
        if (web) web->poll(0);
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, (virtualClock && !web && HostSession::PendingCalls() == 0) ? -1 : kPollMs);
        if (ready < 0 && errno != EINTR) return 1;
        if (ready > 0) {
            const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;  // end of input
            std::size_t start = 0;
            for (ssize_t i = 0; i < count; ++i) {
                if (buffer[i] != '\n') continue;
                if (!skipping) {
                    pending.append(buffer + start, std::size_t(i) - start);
                    stdio->handleLine(pending);
                    // Whatever the request posted runs now, without letting time pass.
                    plat::pumpPending();
                }
                skipping = false;
                pending.clear();
                start = std::size_t(i) + 1;
            }
            if (!skipping) pending.append(buffer + start, std::size_t(count) - start);
            if (!skipping && pending.size() > kMaxLineBytes) {
                stdio->rejectLine("request line too long");
                pending.clear();
                skipping = true;
            }
        }
        if (pumpAlways()) plat::pumpPending();
    }
    if (!skipping && !pending.empty()) stdio->handleLine(pending);
    stdio->closeAll();
    plat::pumpPending();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before the control, its engine or any thread allocates: the allocator's arenas are the
    // process's, and only the program (not a library it loads) may bound them.
    applyAllocatorLimits();
    Options options;
    if (!parseOptions(argc, argv, options)) {
        usage();
        return 2;
    }
    std::shared_ptr<plat::VirtualClock> clock;
    if (options.virtualClock) {
        clock = std::make_shared<plat::VirtualClock>();
        plat::installClock(clock);
    }
    // The protocol owns standard output: whatever the control, its engine or a library writes to
    // standard output goes to standard error instead, so it can never break a line of the protocol.
    const int protocolFd = dup(STDOUT_FILENO);
    if (protocolFd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("zelvane-host");
        return 1;
    }
    FILE* protocol = fdopen(protocolFd, "w");
    if (!protocol) {
        std::perror("zelvane-host");
        return 1;
    }
    ControlModule module;
    if (!module.load(options.moduleDir, options.progId, ZELVANE_DEFAULT_MODULE)) {
        std::fprintf(stderr, "zelvane-host: %s\n", module.error().c_str());
        return 1;
    }
    HostSession session(module, [protocol](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), protocol);
        std::fputc('\n', protocol);
        std::fflush(protocol);
    });
    std::unique_ptr<WebServer> web;
    if (options.listen) {
        web = std::make_unique<WebServer>(module, options.origins);
        std::string error;
        if (!web->listen(options.port, error)) {
            std::fprintf(stderr, "zelvane-host: %s\n", error.c_str());
            return 1;
        }
        // The address goes where a launcher reads it: the protocol's output when there is no
        // stdio session, else standard error.
        std::fprintf(options.stdio ? stderr : protocol, "zelvane-host: serving %s\n", web->pageUrl().c_str());
        std::fflush(options.stdio ? stderr : protocol);
    }
    return serve(options.stdio ? &session : nullptr, web.get(), options.virtualClock);
}
