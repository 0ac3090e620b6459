// Shared by the stream and input tests of the pane: the simulated engine loaded through the
// environment's binding on its virtual clock, local settings for streams, an owner window that
// records the events its panes post, and editors that log what the pane asks of them.
#pragma once

#include "pane/pane_drawer.h"
#include "pane/play_window.h"
#include "pane_test_support.h"
#include "window/plugin_window.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace panetest {

// Applies a LocalConfigInfo document made of the given elements and values.
void SetLocalSettings(const std::vector<std::pair<std::string, std::string>>& values);

// A plugin window that records the pane events posted to it (code, payload).
class RecordingOwner : public CPluginWindow {
public:
    void OnSubWndEvent(plat::WPARAM code, plat::LPARAM value) override {
        events.emplace_back(static_cast<std::int32_t>(code), static_cast<std::int64_t>(value));
    }
    std::vector<std::pair<std::int32_t, std::int64_t>> events;
};

// Editors that log their mouse calls ("region.down 10 20 398 298") and count their drawing calls,
// which arrive on render threads.
class LoggingEditors {
public:
    enum Draw { RegionDraw, OverlayDraw, FishBoxes, BoxNumber, Polygons, ColouredLines, DirectionLines, ZoomDraw,
                DrawKinds };
    LoggingEditors();
    ~LoggingEditors();
    PaneEditors editors();

    // What the rule editor's hit and hover tests answer.
    bool ruleHit = false;
    bool hoverHit = false;
    // The zoom drawer's Enable arguments, its result receiver and whether it is on.
    std::int32_t zoomMode = -99;
    std::int32_t zoomHandle = -99;
    ZoomResultCallback zoomCallback = nullptr;
    void* zoomUser = nullptr;
    bool zoomOn = false;

    std::vector<std::string> takeLog();
    int drawCount(Draw kind) const { return draws_[kind].load(); }
    // The size the last drawing call was given.
    std::pair<std::int32_t, std::int32_t> lastDrawSize() const { return {lastWidth_.load(), lastHeight_.load()}; }

    void log(const std::string& entry);
    void logPoint(const std::string& what, plat::Point p, std::int32_t width, std::int32_t height);
    void countDraw(Draw kind, std::int32_t width, std::int32_t height);

private:
    class Region;
    class Overlay;
    class Rules;
    class Zoom;
    class Fisheye;
    std::unique_ptr<Region> region_;
    std::unique_ptr<Overlay> overlay_;
    std::unique_ptr<Rules> rules_;
    std::unique_ptr<Zoom> zoom_;
    std::unique_ptr<Fisheye> fisheye_;
    std::mutex mutex_;
    std::vector<std::string> log_;
    std::array<std::atomic<int>, DrawKinds> draws_{};
    std::atomic<std::int32_t> lastWidth_{0};
    std::atomic<std::int32_t> lastHeight_{0};
};

// A pane of index 3 in a 400 x 300 owner at (0, 0) of the screen, with the simulated engine loaded
// (virtual clock at 2024-03-05 10:00:00 UTC) and the stream settings at their defaults.
class StreamPaneTest : public PaneTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs an engine command; its result.
    std::int32_t engine(const std::string& command);
    // Moves the engine's clock on, a second at most per step.
    void advance(std::int64_t milliseconds);
    // Delivers what was posted; the owner's recorded events since the last call.
    std::vector<std::pair<std::int32_t, std::int64_t>> takeEvents();

    // The pane goes before the editors it draws with, and before its owner.
    RecordingOwner owner;
    LoggingEditors editors;
    CPlayWindow pane;
    bool engineLoaded = false;
};

// A recorded stream of channel 3 that the simulated engine plays from its start time.
inline constexpr const char* kTrackUrl = "rtsp://192.0.2.1:554/PSIA/streaming/tracks/301";
inline constexpr const char* kTrackStart = "2024-03-05 09:00:00";
inline constexpr const char* kTrackStop = "2024-03-05 09:30:00";

}  // namespace panetest
