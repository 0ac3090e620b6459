// The three small documents in which the main window tells the page about its panes: RealPlayInfo
// (the selected pane), RealPlayAllInfo (all 64 panes) and ZeroChanInfo (a zero-channel pane's
// enlargement). Each is an "xml" declaration with version 1.0 holding one root element, numbers
// written as decimal text, the whole written unformatted on one line.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// What the documents say about one pane.
struct PaneStateRow {
    std::int32_t index = 0;
    std::int32_t channel = -1;
    bool realPlaying = false;
    bool recording = false;
    bool fecScan = false;
    bool fecCruise = false;
};

// Whether RealPlayInfo carries the fisheye scan and cruise flags (a fisheye correction type above 0).
enum class FisheyeFlags { Omit, Include };

// <RealPlayInfo> with SelectWnd, ChannelNumber, [IsFECScan, IsFECCruise,] RealPlaying, Recording.
std::string buildRealPlayInfo(const PaneStateRow& pane, FisheyeFlags fisheye);

// <RealPlayAllInfo> with one PlayWndInfo (PlayWndIndex, ChannelNumber, RealPlaying, Recording) per
// pane, in the order given.
std::string buildRealPlayAllInfo(std::span<const PaneStateRow> panes);

// <ZeroChanInfo> with BeState (1 when enlarged), MCP_x and MCP_y (per mille of the video window).
std::string buildZeroChanInfo(bool enlarged, std::int32_t clickX, std::int32_t clickY);
