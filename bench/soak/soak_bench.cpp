// The soak: zelvane-host on the GStreamer engine against the device simulator, a 1920x1080 control
// in layout 16, as a recorder's page uses it all day:
// (a) cycles of 16 live 704x576 streams started (StartRealPlay) and stopped (StopRealPlayAll),
//     the host's resident memory, threads and open descriptors after each stop;
// (b) 64 live streams for minutes, memory sampled every 10 s;
// (c) the same with local recording on 4 of them, on to a new file every minute.
// Prints the figures and the goals' verdicts and writes soak-cycles.png, soak-time.png and CSV files
// of the figures. Asserts nothing; exits 1 when something could not be measured.
//
//   soak_bench [--cycles N] [--view-minutes M] [--record-minutes M] [--phases abc] [--out DIR]
//              [--sample-seconds S] [--split-seconds S] [--play-seconds S] [--settle-seconds S]
//              [--sim-channels N] [--env NAME=VALUE]... [--host PROGRAM]
#include "soak_phases.h"
#include "soak_plot.h"
#include "soak_process.h"

#include <csignal>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace soak;

// The limit of the verdict in reportCycles and also the half-width of the band in the cycles plot.
// The printed goal texts spell out their percentages themselves, so a change here or to
// kViewTolerance needs them edited too.
constexpr double kCycleTolerance = 0.10;  // memory after a stop against the first stop's
constexpr double kViewTolerance = 0.05;   // memory while viewing against the first minute's
// Both users subtract half a second, so a sample at 59.5 s already counts as the first one after
// the minute.
constexpr double kSettledAfterSeconds = 60;

struct Arguments {
    SoakOptions soak;
    std::string out = ".";
    std::vector<std::string> environment;
    std::string host = ZELVANE_HOST_PATH;
};

void usage() {
    std::fprintf(stderr,
                 "usage: soak_bench [--cycles N] [--view-minutes M] [--record-minutes M] [--phases abc]\n"
                 "                  [--out DIR] [--sample-seconds S] [--split-seconds S] [--play-seconds S]\n"
                 "                  [--settle-seconds S] [--sim-channels N] [--env NAME=VALUE]...\n"
                 "                  [--host PROGRAM]\n"
                 "  --env NAME=VALUE  set for zelvane-host only (MALLOC_ARENA_MAX=8, for instance)\n"
                 "  --host PROGRAM    another zelvane-host build to measure (default: this build's)\n");
}

// Accepts a text only when strtod reads all of it and the number is finite and within low to high,
// both ends included: "5s", "" and "nan" are refused. value is overwritten even on a refusal, so
// it may be used only after true.
bool positive(const char* text, double& value, double low, double high) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end && end != text && *end == '\0' && std::isfinite(value) && value >= low && value <= high;
}

// Every option takes exactly one value, so names and values are read in pairs and a name left
// alone at the end fails the parse. A repeated option replaces its earlier value, except that
// --env entries add up.
bool parse(int argc, char** argv, Arguments& arguments) {
    SoakOptions& s = arguments.soak;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return false;
        const char* text = argv[++i];
        double value = 0;
        // The range check is part of each numeric branch's condition, so a known option with a bad
        // number matches no branch and ends in the final return false, just like an unknown name.
        // Cycles and channels are cut to whole numbers: 2.9 cycles run as 2.
        if (name == "--out") arguments.out = text;
        else if (name == "--host") arguments.host = text;
        else if (name == "--phases") {
            s.phases = text;
            // Letters may come in any order or twice; runSoak only looks whether each is present,
            // so "ca" still runs (a) before (c).
            if (s.phases.empty() || s.phases.find_first_not_of("abc") != std::string::npos) return false;
        } else if (name == "--env") {
            if (!std::strchr(text, '=') || text[0] == '=') return false;
            arguments.environment.push_back(text);
        } else if (name == "--cycles" && positive(text, value, 1, 100000)) s.cycles = int(value);
        else if (name == "--view-minutes" && positive(text, value, 0.05, 24 * 60)) s.viewMinutes = value;
        else if (name == "--record-minutes" && positive(text, value, 0.05, 24 * 60)) s.recordMinutes = value;
        else if (name == "--sample-seconds" && positive(text, value, 1, 3600)) s.sampleSeconds = value;
        else if (name == "--split-seconds" && positive(text, value, 5, 3600)) s.splitSeconds = value;
        else if (name == "--play-seconds" && positive(text, value, 0, 600)) s.playSeconds = value;
        else if (name == "--settle-seconds" && positive(text, value, 1, 600)) s.settleSeconds = value;
        else if (name == "--sim-channels" && positive(text, value, 4, 64)) s.simChannels = int(value);
        else return false;
    }
    return true;
}

std::string verdict(bool met) { return met ? "met" : "MISSED"; }

// (a): memory after every stop from the second on within 10 % of the first stop's; threads and
// descriptors after every stop back at the counts before the first start.
bool reportCycles(const SoakFigures& f) {
    // No rows means phase (a) was not asked for or ended before its first cycle was complete. True
    // keeps that from counting as a missed goal; main judges an aborted run by its failures
    // instead.
    if (f.cycles.empty()) return true;
    const double base = f.cycles.front().stopped.rssMb;
    double low = base, high = base, worst = 0;
    int threadMisses = 0, fdMisses = 0, pictureMisses = 0, maxThreads = 0, maxFds = 0;
    for (const CycleFigures& c : f.cycles) {
        // The departure is taken both ways, as a share of the first stop's memory: with 200 MB
        // after the first stop, 185 MB and 215 MB both give 0.075, within the 0.10 allowed. The
        // first cycle is the base itself and is left out.
        if (c.cycle > 1) worst = std::max(worst, std::fabs(c.stopped.rssMb - base) / base);
        low = std::min(low, c.stopped.rssMb), high = std::max(high, c.stopped.rssMb);
        // Exact equality is asked: ending with fewer threads or descriptors than before the first
        // start is a miss too, although settle stops waiting as soon as neither count is higher.
        if (c.stopped.threads != f.before.threads) ++threadMisses;
        if (c.stopped.descriptors != f.before.descriptors) ++fdMisses;
        if (c.pictures < 16) ++pictureMisses;
        maxThreads = std::max(maxThreads, c.playing.threads);
        maxFds = std::max(maxFds, c.playing.descriptors);
    }
    const CycleFigures& last = f.cycles.back();
    std::printf("\nbefore any stream the host had %d threads and %d descriptors; after the first stream was played"
                " and stopped %d and %d (what stays for the life of the process once the engine ran)\n",
                f.cold.threads, f.cold.descriptors, f.before.threads, f.before.descriptors);
    std::printf("\n(a) %zu cycles: after the stops %.1f to %.1f MB (first %.1f, last %.1f); largest departure"
                " from the first after it %.1f %%\n",
                f.cycles.size(), low, high, base, last.stopped.rssMb, worst * 100);
    std::printf("    while playing up to %d threads and %d descriptors; cycles with fewer than 16 panes showing"
                " pictures: %d\n", maxThreads, maxFds, pictureMisses);
    const bool memory = worst <= kCycleTolerance;
    std::printf("    goal: memory after every stop within 10 %% of the first stop's: %s\n", verdict(memory).c_str());
    std::printf("    goal: threads after every stop back to %d: %s (%d stops missed)\n", f.before.threads,
                verdict(threadMisses == 0).c_str(), threadMisses);
    std::printf("    goal: descriptors after every stop back to %d: %s (%d stops missed)\n", f.before.descriptors,
                verdict(fdMisses == 0).c_str(), fdMisses);
    return memory && threadMisses == 0 && fdMisses == 0;
}

// (b), (c): every sample after the first minute within 5 % of the first one taken after it.
bool reportView(const char* label, const ViewFigures& v, const ProcessFigures& before, bool recording) {
    if (v.samples.empty()) return true;
    const TimeSample* base = nullptr;
    double low = 0, high = 0, worst = 0;
    for (const TimeSample& s : v.samples) {
        if (s.seconds < kSettledAfterSeconds - 0.5) continue;
        // The comma operators keep all three assignments under the if, so low and high start from
        // the base sample and not from 0. base points into v.samples, which does not change here,
        // so it stays valid to the end of the function.
        if (!base) base = &s, low = high = s.figures.rssMb;
        worst = std::max(worst, std::fabs(s.figures.rssMb - base->figures.rssMb) / base->figures.rssMb);
        low = std::min(low, s.figures.rssMb), high = std::max(high, s.figures.rssMb);
    }
    int maxThreads = 0;
    for (const TimeSample& s : v.samples) maxThreads = std::max(maxThreads, s.figures.threads);
    const TimeSample& first = v.samples.front();
    const TimeSample& end = v.samples.back();
    // Processor seconds used between the first and last sample over the time between them: 300 s
    // of processor time in 600 s is 0.50 cores. A single sample spans no time, and the check
    // avoids dividing by zero.
    const double cores = end.seconds > first.seconds
                             ? (end.figures.cpuSeconds - first.figures.cpuSeconds) / (end.seconds - first.seconds)
                             : 0;
    std::printf("\n%s %d streams, %.0f s: %d of them showed pictures; up to %d threads; the host used %.2f cores\n",
                label, v.streams, end.seconds, v.pictures, maxThreads, cores);
    if (recording)
        std::printf("    recorded %d files with %.1f MB in all; refused splits: %d\n", v.recordedFiles,
                    double(v.recordedBytes) / 1e6, v.failedSplits);
    // Stays true when no sample reached the minute, so a short run is judged by its threads,
    // descriptors and recordings alone.
    bool memory = true;
    if (base) {
        std::printf("    after the first minute %.1f to %.1f MB (at %.0f s %.1f MB); largest departure %.1f %%\n",
                    low, high, base->seconds, base->figures.rssMb, worst * 100);
        memory = worst <= kViewTolerance;
        std::printf("    goal: memory within 5 %% after the first minute: %s\n", verdict(memory).c_str());
    } else {
        std::printf("    shorter than a minute: the memory goal is not judged\n");
    }
    const bool threads = v.stopped.threads == before.threads, fds = v.stopped.descriptors == before.descriptors;
    std::printf("    goal: after the stop %d threads (before %d) and %d descriptors (before %d): %s\n",
                v.stopped.threads, before.threads, v.stopped.descriptors, before.descriptors,
                verdict(threads && fds).c_str());
    // A recording run must also have left at least one file with bytes in it and have had no
    // refused split; without recording both are ignored.
    return memory && threads && fds && (!recording || (v.recordedFiles > 0 && v.failedSplits == 0));
}

void writeCsv(const Arguments& arguments, const SoakFigures& f) {
    if (!f.cycles.empty()) {
        std::ofstream csv(arguments.out + "/soak-cycles.csv");
        csv << "cycle,stopped_mb,stopped_threads,stopped_fds,playing_mb,playing_threads,pictures,settle_ms\n";
        for (const CycleFigures& c : f.cycles)
            csv << c.cycle << ',' << c.stopped.rssMb << ',' << c.stopped.threads << ',' << c.stopped.descriptors << ','
                << c.playing.rssMb << ',' << c.playing.threads << ',' << c.pictures << ',' << c.settleMs << '\n';
    }
    for (const auto& [name, view] : {std::pair{"soak-view.csv", &f.view}, std::pair{"soak-record.csv", &f.record}}) {
        if (view->samples.empty()) continue;
        std::ofstream csv(arguments.out + "/" + name);
        csv << "seconds,mb,threads,fds\n";
        for (const TimeSample& s : view->samples)
            csv << s.seconds << ',' << s.figures.rssMb << ',' << s.figures.threads << ',' << s.figures.descriptors << '\n';
    }
}

// A picture that cannot be written is reported on the output but changes neither the verdict nor
// the exit code. Both long phases share one picture, with their times turned into minutes.
void writePlots(const Arguments& arguments, const SoakFigures& f) {
    if (!f.cycles.empty()) {
        Plot plot{"(a) resident memory of zelvane-host after each StopRealPlayAll", "cycle", "MB", {}, std::nullopt};
        PlotSeries stopped{"after the stop", 0x00B05010, {}};
        PlotSeries playing{"16 streams playing", 0x002080E0, {}};
        for (const CycleFigures& c : f.cycles) {
            stopped.points.push_back({double(c.cycle), c.stopped.rssMb});
            playing.points.push_back({double(c.cycle), c.playing.rssMb});
        }
        const double base = f.cycles.front().stopped.rssMb;
        // The PlotPoint serves here as a pair of lower and upper limit, not as a place in the
        // plot: a first stop at 200 MB gives 180 and 220.
        plot.band = PlotPoint{base * (1 - kCycleTolerance), base * (1 + kCycleTolerance)};
        plot.series = {stopped, playing};
        const std::string path = arguments.out + "/soak-cycles.png";
        std::printf("%s %s\n", writePlot(plot, path) ? "wrote" : "could not write", path.c_str());
    }
    Plot plot{"(b), (c) resident memory of zelvane-host, 64 streams", "minutes", "MB", {}, std::nullopt};
    PlotSeries view{"viewing", 0x00B05010, {}};
    PlotSeries record{"viewing, recording 4", 0x000000D0, {}};
    for (const TimeSample& s : f.view.samples) view.points.push_back({s.seconds / 60, s.figures.rssMb});
    for (const TimeSample& s : f.record.samples) record.points.push_back({s.seconds / 60, s.figures.rssMb});
    // The band comes from the viewing phase alone, around the same sample reportView takes as its
    // base, so a run of only (c) has none. A base of 400 MB gives 380 to 420.
    for (const TimeSample& s : f.view.samples)
        if (s.seconds >= kSettledAfterSeconds - 0.5) {
            plot.band = PlotPoint{s.figures.rssMb * (1 - kViewTolerance), s.figures.rssMb * (1 + kViewTolerance)};
            break;
        }
    if (!view.points.empty()) plot.series.push_back(view);
    if (!record.points.empty()) plot.series.push_back(record);
    if (plot.series.empty()) return;
    const std::string path = arguments.out + "/soak-time.png";
    std::printf("%s %s\n", writePlot(plot, path) ? "wrote" : "could not write", path.c_str());
}

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// SIGINT and SIGTERM end the soak at its next look at the host, cleaning up as at its end.
void onStopSignal(int) { requestStop(); }

}  // namespace

int main(int argc, char** argv) {
    // Set before the simulator and the host are started, so that a signal during start-up goes
    // through onStopSignal and does not end the process at once, which would skip the destructors
    // of the locals below.
    signal(SIGINT, onStopSignal);
    signal(SIGTERM, onStopSignal);
    Arguments arguments;
    if (!parse(argc, argv, arguments)) {
        usage();
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(arguments.out, error);
    // Declared before the simulator and the host, which use them: locals are destroyed in reverse
    // order, so the folders outlive both.
    TempFolder simDir("zelvane-soak-sim"), home("zelvane-soak-home");
    if (simDir.path().empty() || home.path().empty()) {
        std::printf("FAILED: no temporary folders\n");
        return 1;
    }
    std::printf("soak: load %s; host environment:%s\n", loadAverage().c_str(),
                arguments.environment.empty() ? " as inherited" : "");
    for (const std::string& entry : arguments.environment) std::printf(" %s", entry.c_str());
    if (!arguments.environment.empty()) std::printf("\n");
    DeviceSim sim(DEVICE_SIM_PATH, arguments.soak.simChannels, 704, 576, simDir.path());
    if (!sim.started()) {
        std::printf("FAILED: the device simulator did not start\n");
        return 1;
    }
    HostLink host(arguments.host, ZELVANE_DIST_DIR, home.path(), arguments.environment);
    if (!host.running()) {
        std::printf("FAILED: zelvane-host did not start\n");
        return 1;
    }
    SoakFigures figures;
    // An Abort does not come out of this call: after one, figures holds what was measured up to
    // then and the reason in failures, and the reports below still print it.
    runSoak(host, sim.rtspPort(), home.path(), arguments.soak, figures);
    const int status = host.finish();
    std::printf("\nsoak: load at the end %s\n", loadAverage().c_str());
    bool met = reportCycles(figures);
    // The report stands left of && so that it runs and prints even when an earlier goal was
    // missed.
    met = reportView("(b)", figures.view, figures.before, false) && met;
    met = reportView("(c)", figures.record, figures.before, true) && met;
    writeCsv(arguments, figures);
    writePlots(arguments, figures);
    for (const std::string& failure : figures.failures) std::printf("FAILED: %s\n", failure.c_str());
    if (status != 0) std::printf("FAILED: zelvane-host ended with status %d at the end of its input\n", status);
    // A missed goal still exits with 0; the verdict is text only. When a phase aborted or the host
    // ended with another status than 0, the closing line gives no verdict, however good the
    // figures above it look.
    const bool measured = figures.failures.empty() && status == 0;
    std::printf("soak: goals %s\n", !measured ? "not judged (the run did not finish)" : met ? "met" : "MISSED");
    return measured ? 0 : 1;
}
