// The soak's three phases, driven through one zelvane-host as a page drives its control: start
// and stop cycles of 16 live streams, long viewing of 64 streams, and the same with recording.
#pragma once

#include "soak_process.h"

#include <string>
#include <vector>

namespace soak {

struct SoakOptions {
    int cycles = 200;            // (a) start and stop cycles
    double viewMinutes = 10;     // (b) long viewing
    double recordMinutes = 10;   // (c) long viewing with recording
    double sampleSeconds = 10;   // (b), (c): memory sampled this often
    double splitSeconds = 60;    // (c): each recording moves on to a new file this often
    double playSeconds = 2;      // (a): how long a cycle's streams play after all show pictures
    double pictureSeconds = 15;  // how long streams may take to show their first pictures
    double settleSeconds = 15;   // after a stop: how long the host may take to end the streams' threads
    int simChannels = 4;         // channels of the simulator (the panes play them in turn)
    int recordStreams = 4;       // (c): streams recorded
    std::string phases = "abc";
};

// The host's figures after one stop of phase (a), or one sample of phases (b) and (c).
struct CycleFigures {
    int cycle = 0;
    ProcessFigures playing;    // just before the stop
    ProcessFigures stopped;    // once the stop has settled
    int pictures = 0;          // panes that showed a picture before the stop
    double settleMs = 0;       // from the stop until threads and descriptors were back (or the limit)
};

struct TimeSample {
    double seconds = 0;  // since the phase's streams were started
    ProcessFigures figures;
};

struct ViewFigures {
    std::vector<TimeSample> samples;
    int streams = 0;
    int pictures = 0;               // panes showing pictures after the first minute
    ProcessFigures stopped;         // after the phase's stop had settled
    double settleMs = 0;
    long long recordedBytes = 0;    // (c): bytes of the recordings written
    int recordedFiles = 0;          // (c): files with bytes in them
    int failedSplits = 0;           // (c): splits the control refused
};

struct SoakFigures {
    ProcessFigures cold;    // the control created, nothing played yet
    // After one stream was played and stopped: the engine is up, with what GLib keeps for the life
    // of the process once used (its worker thread, the settings backend's thread, their wake-up
    // descriptors). The counts the stops are judged against.
    ProcessFigures before;
    std::vector<CycleFigures> cycles;
    ViewFigures view;
    ViewFigures record;
    std::vector<std::string> failures;  // what could not be measured
};

// Runs the phases of options.phases against a host and a simulator already started, printing each
// cycle's and sample's figures (with the machine's load at the start of each phase) as it goes.
void runSoak(HostLink& host, int rtspPort, const std::string& home, const SoakOptions& options,
             SoakFigures& figures);

}  // namespace soak
