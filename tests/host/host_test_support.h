// A zelvane-host process spoken to through pipes, as a script speaks to it, and a temporary folder
// that stands in for the user's home and configuration folders.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>

#include <string>
#include <sys/types.h>
#include <vector>

using Json = nlohmann::json;

class TempHome {
public:
    TempHome();
    ~TempHome();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class HostProcess {
public:
    // Starts the host with --virtual-clock and the extra arguments (and --stdio unless told
    // otherwise), its home in home.
    enum class Transport { Stdio, NetworkOnly };
    HostProcess(const TempHome& home, const std::vector<std::string>& arguments,
                Transport transport = Transport::Stdio);
    ~HostProcess();

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Sends one line as it stands.
    void sendLine(const std::string& line);
    // The next line the host writes; empty at the end of its output (or after a guard time that
    // only a hung host reaches).
    std::string readLine();

    // Sends a request with the next id and returns its answer; events that come before the answer
    // are appended to events().
    Json request(Json request);
    // Handles what the last request posted: a zero pump, whose events are collected.
    void settle();

    std::vector<Json>& events() { return events_; }
    // Closes the host's input and waits for it; its exit code (-1 when it did not end normally).
    int finish();

private:
    pid_t pid_ = -1;
    int toHost_ = -1;
    int fromHost_ = -1;
    std::string buffer_;
    std::vector<Json> events_;
    int nextId_ = 1;
};

// --module-dir and the folder of the control library the host was built with.
std::vector<std::string> ModuleDirArguments();

// The "ServerInfo" a page gives for the simulated four-channel device on loopback.
inline constexpr const char* kSimServerInfo =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><ServerInfo><IP>127.0.0.1</IP><RTSPPort>554</RTSPPort>"
    "<TotalChannelNum>4</TotalChannelNum><AnalogChannelNum>4</AnalogChannelNum><Authorization></Authorization>"
    "</ServerInfo>";

// A host session in a temporary home, spoken to as a page speaks to its control 1. The host ends
// cleanly at the end of its input, stopping what still runs.
class HostSessionTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(host_.finish(), 0); }

    // Calls a method of control 1, expecting an answer; its result.
    Json Call(const std::string& method, Json args = Json::array());
    // An engine command's result (-1 without one).
    virtual std::int64_t Engine(const std::string& text);
    // Lets the engine's time and then the host's pass by the same span.
    void Step(std::int64_t ms);

    TempHome home_;
    HostProcess host_{home_, ModuleDirArguments()};
};
