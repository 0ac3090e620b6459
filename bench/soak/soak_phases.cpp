/*
 * Drives one host process through the soak and fills the caller's SoakFigures. runSoak creates the
 * control, plays one warm-up stream and takes the thread and descriptor counts after it as the
 * baseline; the chosen phases then run on that same control and measure their stops against it.
 * The phases reach the host through two helpers, one that sends a call and one that samples the
 * process, and both throw Abort when that fails. runSoak catches it, so the figures gathered
 * before stay with the caller.
 */
#include "soak_phases.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace soak {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGridPanes = 16;   // layout 4: 4 x 4 panes
constexpr int kLongPanes = 64;   // every pane of the control
constexpr int kPollMs = 100;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string serverInfo(int rtspPort, int channels) {
    const std::string count = std::to_string(channels);
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><ServerInfo><IP>127.0.0.1</IP><RTSPPort>" +
           std::to_string(rtspPort) + "</RTSPPort><TotalChannelNum>" + count + "</TotalChannelNum><AnalogChannelNum>" +
           count + "</AnalogChannelNum><Authorization></Authorization></ServerInfo>";
}

// The soak stops at the first thing it cannot measure: a host that ended or a call it refused.
struct Abort {
    std::string what;
};

// Looks at the stop request before it reads the figures, so a signal ends the soak wherever a
// phase samples: in the settling loops, after each play and at each row of the long phases.
ProcessFigures sample(HostLink& host) {
    if (stopRequested()) throw Abort{"stopped by a signal"};
    const std::optional<ProcessFigures> figures = sampleProcess(host.pid());
    if (!figures) throw Abort{"the host's /proc entry cannot be read (it ended?)"};
    return *figures;
}

// Throws only when the call itself fails. A call that comes back with a non-zero result is
// returned like any other, so callers that care compare the result with 0 themselves.
Json call(HostLink& host, const std::string& method, Json args = Json::array()) {
    const std::optional<Json> result = host.call(method, std::move(args));
    if (!result) throw Abort{host.lastError()};
    return *result;
}

// Waits until each of the first `panes` panes has shown a picture (its shown time is known), up to
// the limit; the number that have.
int waitForPictures(HostLink& host, int panes, double limitSeconds) {
    std::vector<bool> shown(std::size_t(panes), false);
    int count = 0;
    const Clock::time_point start = Clock::now();
    for (;;) {
        for (int pane = 0; pane < panes; ++pane) {
            if (shown[std::size_t(pane)]) continue;
            const Json time = call(host, "ZVA_GetOSDTime", Json::array({pane}));
            if (time.is_number_integer() && time.get<long long>() != 0) {
                shown[std::size_t(pane)] = true;
                ++count;
            }
        }
        // Checked only after a pass over the panes, so a limit of 0 still asks each pane once;
        // longViewing uses that to count without waiting.
        if (count == panes || secondsSince(start) >= limitSeconds) return count;
        host.idle(kPollMs);
    }
}

// After a stop the engine takes its pipelines down in the background: waits until the host's
// threads and descriptors are back at the counts before the first start, up to the limit. The
// milliseconds that took (the limit when they did not come back).
double settle(HostLink& host, const ProcessFigures& before, double limitSeconds) {
    const Clock::time_point start = Clock::now();
    for (;;) {
        const ProcessFigures now = sample(host);
        const double ms = secondsSince(start) * 1000;
        // Both counts must be at or below the baseline in the same sample. With a limit of 20 s
        // the wait gives up at the first sample at or after 20000 ms and returns that time without
        // an error; the caller's next sample shows what remained.
        if ((now.threads <= before.threads && now.descriptors <= before.descriptors) || ms >= limitSeconds * 1000)
            return ms;
        host.idle(kPollMs);
    }
}

// Waits until the host's threads and descriptors have not changed for two seconds (up to the limit).
void settleQuiet(HostLink& host, double limitSeconds) {
    const Clock::time_point start = Clock::now();
    ProcessFigures last = sample(host);
    Clock::time_point since = Clock::now();
    while (secondsSince(start) < limitSeconds && secondsSince(since) < 2) {
        host.idle(kPollMs);
        const ProcessFigures now = sample(host);
        // Any change restarts the two seconds: with the last change seen at 3.0 s the wait ends at
        // about 5.0 s. settle cannot do this job for the warm-up, since there is no baseline to
        // compare with yet.
        if (now.threads != last.threads || now.descriptors != last.descriptors) since = Clock::now();
        last = now;
    }
}

// Starts the live streams of the first `panes` panes, the simulator's channels in turn, as a page
// starts a page of its grid.
void startPanes(HostLink& host, int panes, int channels) {
    for (int pane = 0; pane < panes; ++pane) {
        // Panes count from 0 and channels from 1. With 4 channels, panes 0 to 3 get channels 1 to
        // 4 and pane 4 gets channel 1 again.
        const Json result = call(host, "StartRealPlay", Json::array({pane % channels + 1, pane}));
        if (result != Json(0)) throw Abort{"StartRealPlay refused pane " + std::to_string(pane)};
    }
}

void printFigures(const char* label, const ProcessFigures& f) {
    std::printf("%s %.1f MB resident, %d threads, %d descriptors\n", label, f.rssMb, f.threads, f.descriptors);
}

void startStopCycles(HostLink& host, const SoakOptions& options, SoakFigures& figures) {
    std::printf("\n(a) %d cycles: %d live streams started (channels 1..%d in turn), %.1f s of pictures,"
                " StopRealPlayAll (load %s)\n", options.cycles, kGridPanes, options.simChannels, options.playSeconds,
                loadAverage().c_str());
    std::printf("%6s %10s %8s %5s | %10s %8s %9s %9s\n", "cycle", "stopped MB", "threads", "fds", "playing MB",
                "threads", "pictures", "settle ms");
    for (int cycle = 1; cycle <= options.cycles; ++cycle) {
        CycleFigures row;
        row.cycle = cycle;
        startPanes(host, kGridPanes, options.simChannels);
        row.pictures = waitForPictures(host, kGridPanes, options.pictureSeconds);
        host.idle(int(options.playSeconds * 1000));
        row.playing = sample(host);
        call(host, "StopRealPlayAll");
        row.settleMs = settle(host, figures.before, options.settleSeconds);
        row.stopped = sample(host);
        // Added only once the cycle is complete; an Abort halfway leaves the earlier rows and
        // drops this one.
        figures.cycles.push_back(row);
        std::printf("%6d %10.1f %8d %5d | %10.1f %8d %6d/%d %9.0f\n", cycle, row.stopped.rssMb, row.stopped.threads,
                    row.stopped.descriptors, row.playing.rssMb, row.playing.threads, row.pictures, kGridPanes,
                    row.settleMs);
        std::fflush(stdout);
    }
}

// Recorded files below the home folder with bytes in them, and their bytes.
void countRecordings(const std::string& home, ViewFigures& view) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(home, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error) || it->path().extension() != ".mp4") continue;
        const auto size = std::filesystem::file_size(it->path(), error);
        if (error || size == 0) continue;
        ++view.recordedFiles;
        view.recordedBytes += static_cast<long long>(size);
    }
}

std::string recordName(int channel, int part) {
    return "soak-ch" + std::to_string(channel) + "-part" + std::to_string(part);
}

// (b) and (c): every pane plays (channels in turn), sampled every sampleSeconds for `minutes`; with
// recordStreams > 0 the first channels are recorded, on to a new file every splitSeconds.
void longViewing(HostLink& host, const std::string& home, const SoakOptions& options, double minutes,
                 int recordStreams, const ProcessFigures& before, ViewFigures& view) {
    std::printf("\n(%c) %d live streams for %.1f minutes%s, sampled every %.0f s (load %s)\n",
                recordStreams ? 'c' : 'b', kLongPanes, minutes,
                recordStreams ? (", recording " + std::to_string(recordStreams) + " of them split every " +
                                 std::to_string(int(options.splitSeconds)) + " s").c_str()
                              : "",
                options.sampleSeconds, loadAverage().c_str());
    view.streams = kLongPanes;
    // Times count from before the first StartRealPlay, so starting the streams and waiting for
    // pictures are part of the phase's minutes.
    const Clock::time_point start = Clock::now();
    startPanes(host, kLongPanes, options.simChannels);
    int part = 1;
    if (recordStreams > 0) {
        // A recording starts on a stream that shows pictures.
        waitForPictures(host, recordStreams, options.pictureSeconds);
        for (int channel = 1; channel <= recordStreams; ++channel)
            if (call(host, "StartRecord", Json::array({channel, recordName(channel, part)})) != Json(0))
                throw Abort{"StartRecord refused channel " + std::to_string(channel)};
    }
    const double total = minutes * 60;
    double nextSample = 0, nextSplit = options.splitSeconds;
    bool counted = false;
    std::printf("%8s %10s %8s %5s\n", "seconds", "MB", "threads", "fds");
    for (;;) {
        const double now = secondsSince(start);
        // No split is made at or after the end. With 10 minutes and a split every 60 s they fall
        // due at 60 to 540 s, nine in all, so recording four streams names 40 files.
        if (recordStreams > 0 && now >= nextSplit && now < total) {
            ++part;
            for (int channel = 1; channel <= recordStreams; ++channel) {
                // The old file is stopped before the new one starts. A refusal here does not abort
                // the soak: a channel with one or both calls refused adds one to failedSplits,
                // which reportView judges.
                const bool stopped = call(host, "StopRecord", Json::array({channel})) == Json(0);
                const bool started =
                    call(host, "StartRecord", Json::array({channel, recordName(channel, part)})) == Json(0);
                if (!stopped || !started) ++view.failedSplits;
            }
            // A fixed step from the planned time keeps delays from adding up; the loop then reads
            // the clock again, as the calls took time.
            nextSplit += options.splitSeconds;
            continue;
        }
        if (now >= nextSample) {
            TimeSample row{now, sample(host)};
            view.samples.push_back(row);
            std::printf("%8.0f %10.1f %8d %5d\n", row.seconds, row.figures.rssMb, row.figures.threads,
                        row.figures.descriptors);
            std::fflush(stdout);
            // Counted once, at the first sample from 60 s on; a shorter phase is counted after the
            // loop instead.
            if (!counted && now >= 60) {
                view.pictures = waitForPictures(host, kLongPanes, 0);
                counted = true;
            }
            if (now >= total) break;
            // Capped at the end so that the last sample falls there: 60 s sampled every 25 s gives
            // rows at about 0, 25, 50 and 60 s, and the break above follows the last.
            nextSample = std::min(nextSample + options.sampleSeconds, total);
            continue;
        }
        const double wait = std::min(nextSample, recordStreams > 0 ? nextSplit : nextSample) - now;
        // At least 1 ms, since a shorter wait would be cut to 0 and the loop could spin until the
        // next sample or split is due.
        host.idle(std::max(1, int(wait * 1000)));
    }
    if (!counted) view.pictures = waitForPictures(host, kLongPanes, 0);
    if (recordStreams > 0) call(host, "StopRecordAll");
    call(host, "StopRealPlayAll");
    view.settleMs = settle(host, before, options.settleSeconds);
    view.stopped = sample(host);
    printFigures("after the stop:", view.stopped);
    if (recordStreams > 0) countRecordings(home, view);
}

}  // namespace

void runSoak(HostLink& host, int rtspPort, const std::string& home, const SoakOptions& options, SoakFigures& figures) {
    try {
        // Creating the control is a request of its own and not a method call on it, so it bypasses
        // the call helper and its ok field is checked here.
        const Json created = host.request(Json{{"op", "create"},
                                               {"params",
                                                {{"activextype", "1"},
                                                 {"wndtype", "2"},
                                                 {"playmode", "normal"},
                                                 {"needborder", "1"}}},
                                               {"width", 1920},
                                               {"height", 1080}});
        if (!created.value("ok", false)) throw Abort{"create: " + created.value("error", std::string("failed"))};
        call(host, "SetServerInfo", Json::array({serverInfo(rtspPort, options.simChannels)}));
        call(host, "ArrangeWindow", Json::array({4}));
        host.idle(1000);
        figures.cold = sample(host);
        printFigures("the control created, nothing played:", figures.cold);
        // The warm-up brings up what the engine keeps for the life of the process. Without it the
        // first real start would add those threads and descriptors, and the stops after it would
        // seem to miss the baseline.
        call(host, "StartRealPlay", Json::array({1, 0}));
        if (waitForPictures(host, 1, options.pictureSeconds) != 1) throw Abort{"the warm-up stream showed no picture"};
        call(host, "StopRealPlayAll");
        settleQuiet(host, options.settleSeconds);
        figures.before = sample(host);
        printFigures("after one stream played and stopped (the counts before the first start):", figures.before);
        if (options.phases.find('a') != std::string::npos) startStopCycles(host, options, figures);
        if (options.phases.find('b') != std::string::npos)
            longViewing(host, home, options, options.viewMinutes, 0, figures.before, figures.view);
        if (options.phases.find('c') != std::string::npos)
            longViewing(host, home, options, options.recordMinutes, options.recordStreams, figures.before,
                        figures.record);
    } catch (const Abort& abort) {
        // Not rethrown: main reads the reason from failures and then withholds the verdict.
        figures.failures.push_back(abort.what);
    }
}

}  // namespace soak
