/*
 * Provides the simulated surroundings in which stream and input tests run a pane. The pane calls
 * the nested editor classes, which pass everything to the shared LoggingEditors object: mouse and
 * command calls become text entries, drawing calls become counters. The fixture loads the engine,
 * fixes its clock and applies settings before it creates the windows, and takes these down in
 * reverse. Tests then move the engine's clock with advance and collect results with takeEvents and
 * takeLog.
 */
#include "stream_test_support.h"

#include "config/last_error.h"
#include "config/plugin_env.h"
#include "platform/message_loop.h"
#include "platform/messages.h"

#include <algorithm>

namespace panetest {

// Puts the pairs into one document, so StreamType with 0 becomes <StreamType>0</StreamType> inside
// LocalConfigInfo. Names and values go in unescaped and must not contain markup characters. A
// failed ASSERT leaves this function but not its caller.
void SetLocalSettings(const std::vector<std::pair<std::string, std::string>>& values) {
    std::string xml = "<LocalConfigInfo>";
    for (const auto& [name, value] : values) {
        xml += "<" + name + ">" + value + "</" + name + ">";
    }
    xml += "</LocalConfigInfo>";
    ASSERT_EQ(GetPluginEnv().GetLocalConfig().SetLocalConfig(xml.c_str()), 0) << xml;
}

class LoggingEditors::Region : public PaneRegionEditor {
public:
    explicit Region(LoggingEditors& log) : log_(log) {}
    // Drawing is counted and not logged, so the number of repaints does not disturb the sequence
    // of entries that a test compares.
    void Draw(plat::HDC, std::int32_t width, std::int32_t height) override { log_.countDraw(RegionDraw, width, height); }
    void OnMouseDown(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("region.down", p, w, h); }
    void OnMouseUp(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("region.up", p, w, h); }
    void OnMouseMove(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("region.move", p, w, h); }
    void OnDoubleClick() override { log_.log("region.dblclk"); }
    void SetDrawStatus(std::int32_t flag) override { log_.log("region.status " + std::to_string(flag)); }
    // The answer is a string literal, so the returned pointer stays valid after the call.
    const char* GetRegionInfo() override {
        log_.log("region.get");
        return "<?xml version=\"1.0\"?><DetectionRegionInfo/>";
    }
    std::int32_t SetRegionInfo(const char* text) override {
        // Null is logged as (none), because building a std::string from a null pointer is
        // undefined.
        log_.log(std::string("region.set ") + (text ? text : "(none)"));
        return 0;
    }
    std::int32_t ClearRegion() override {
        log_.log("region.clear");
        return 0;
    }

private:
    LoggingEditors& log_;
};

class LoggingEditors::Overlay : public PaneOverlayEditor {
public:
    explicit Overlay(LoggingEditors& log) : log_(log) {}
    void Draw(plat::HDC, std::int32_t width, std::int32_t height) override { log_.countDraw(OverlayDraw, width, height); }
    void OnMouseDown(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("overlay.down", p, w, h); }
    void OnMouseUp(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("overlay.up", p, w, h); }
    void OnMouseMove(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("overlay.move", p, w, h); }
    void DrawFishBoxes(plat::HDC, std::int32_t width, std::int32_t height) override {
        log_.countDraw(FishBoxes, width, height);
    }
    void DrawBoxNumber(plat::HDC, std::int32_t width, std::int32_t height, std::int32_t) override {
        log_.countDraw(BoxNumber, width, height);
    }

private:
    LoggingEditors& log_;
};

// The three general mouse calls log one common entry without coordinates, while the specific calls
// such as DragRule and BeginRect log their own names. The log therefore shows which of the two
// routes the pane took.
class LoggingEditors::Rules : public PaneRuleEditor {
public:
    explicit Rules(LoggingEditors& log) : log_(log) {}
    void Draw(plat::HDC, std::int32_t, std::int32_t) override {}
    void OnMouseDown(plat::Point, std::int32_t, std::int32_t) override { log_.log("rules.cpanedrawer"); }
    void OnMouseUp(plat::Point, std::int32_t, std::int32_t) override { log_.log("rules.cpanedrawer"); }
    void OnMouseMove(plat::Point, std::int32_t, std::int32_t) override { log_.log("rules.cpanedrawer"); }
    void DrawPolygons(plat::HDC, std::int32_t width, std::int32_t height) override { log_.countDraw(Polygons, width, height); }
    void DrawColouredLines(plat::HDC, std::int32_t width, std::int32_t height) override {
        log_.countDraw(ColouredLines, width, height);
    }
    void DrawDirectionLines(plat::HDC, std::int32_t width, std::int32_t height) override {
        log_.countDraw(DirectionLines, width, height);
    }
    // The answer comes from ruleHit, which a test sets beforehand to steer what the pane does
    // after the mouse press; HoverTest uses hoverHit in the same way.
    bool HitTest(plat::Point p, std::int32_t w, std::int32_t h) override {
        log_.logPoint("rules.hit", p, w, h);
        return log_.ruleHit;
    }
    void DragRule(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("rules.drag", p, w, h); }
    void EndRuleDrag(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("rules.enddrag", p, w, h); }
    void BeginRect(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("rules.rect", p, w, h); }
    void DragRect(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("rules.dragrect", p, w, h); }
    void EndRect(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("rules.endrect", p, w, h); }
    void AddPolygonPoint(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("rules.point", p, w, h); }
    bool HoverTest(plat::Point p, std::int32_t w, std::int32_t h) override {
        log_.logPoint("rules.hover", p, w, h);
        return log_.hoverHit;
    }
    void ChangeMode(std::int32_t mode) override { log_.log("rules.mode " + std::to_string(mode)); }
    // The documents and the canvas are the IVS rule editor's own tests' business.
    std::int32_t SetSnapLineInfo(const char*) override { return 0; }
    std::string GetSnapLineInfo() override { return {}; }
    std::int32_t SetSnapPolygonInfo(const char*) override { return 0; }
    std::string GetSnapPolygonInfo() override { return {}; }
    std::int32_t ClearLines() override { return 0; }
    std::int32_t ClearPolygons(std::int32_t) override { return 0; }
    bool GetSelectedLine(std::int32_t*, std::int32_t*) override { return false; }
    std::int32_t LoadCanvas(const std::string&, plat::HDC, std::int32_t, std::int32_t) override { return -1; }
    bool ShowCanvas(plat::HDC, std::int32_t, std::int32_t) override { return false; }

private:
    LoggingEditors& log_;
};

class LoggingEditors::Zoom : public PaneZoomDrawer {
public:
    explicit Zoom(LoggingEditors& log) : log_(log) {}
    void Draw(plat::HDC, std::int32_t width, std::int32_t height) override { log_.countDraw(ZoomDraw, width, height); }
    void OnMouseDown(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("zoom.down", p, w, h); }
    void OnMouseUp(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("zoom.up", p, w, h); }
    void OnMouseMove(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("zoom.move", p, w, h); }
    // Keeps the arguments so that a test can inspect them or call the receiver itself. While zoom
    // is on, a second call returns false and leaves the stored values of the first untouched.
    bool Enable(std::int32_t mode, ZoomResultCallback callback, void* user, std::int32_t playHandle) override {
        if (log_.zoomOn) {
            return false;
        }
        log_.zoomOn = true;
        log_.zoomMode = mode;
        log_.zoomHandle = playHandle;
        log_.zoomCallback = callback;
        log_.zoomUser = user;
        return true;
    }
    // Logs even when zoom is already off, and keeps the stored mode, handle and receiver; just the
    // on flag is cleared.
    std::int32_t Disable() override {
        log_.log("zoom.disable");
        log_.zoomOn = false;
        return 0;
    }

private:
    LoggingEditors& log_;
};

class LoggingEditors::Fisheye : public PaneFisheyeInput {
public:
    explicit Fisheye(LoggingEditors& log) : log_(log) {}
    void OnButtonDown(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("fisheye.down", p, w, h); }
    void OnDrag(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("fisheye.drag", p, w, h); }
    void OnButtonUp(plat::Point p, std::int32_t w, std::int32_t h) override { log_.logPoint("fisheye.up", p, w, h); }
    void OnWheel(std::int32_t delta) override { log_.log("fisheye.wheel " + std::to_string(delta)); }

private:
    LoggingEditors& log_;
};

// The editors receive a reference to an object still under construction. mutex_ and log_ are
// declared after them and do not exist yet, so the editor constructors may store the reference but
// must not log. The same holds for their destructors, which run after the log is gone.
LoggingEditors::LoggingEditors()
    : region_(std::make_unique<Region>(*this)),
      overlay_(std::make_unique<Overlay>(*this)),
      rules_(std::make_unique<Rules>(*this)),
      zoom_(std::make_unique<Zoom>(*this)),
      fisheye_(std::make_unique<Fisheye>(*this)) {}

// Defined here because the nested classes are complete only in this file, and unique_ptr needs the
// complete type to delete them.
LoggingEditors::~LoggingEditors() = default;

// Hands out plain pointers and keeps ownership, so this object must outlive a pane that has them
// attached.
PaneEditors LoggingEditors::editors() {
    return {region_.get(), overlay_.get(), rules_.get(), zoom_.get(), fisheye_.get()};
}

// Moves the entries out under the lock and leaves an empty log, so each call returns what was
// added since the one before.
std::vector<std::string> LoggingEditors::takeLog() {
    std::lock_guard lock(mutex_);
    return std::exchange(log_, {});
}

void LoggingEditors::log(const std::string& entry) {
    std::lock_guard lock(mutex_);
    log_.push_back(entry);
}

// Writes name, x, y, width and height separated by spaces. It must not hold mutex_ itself, since
// log takes it and the mutex is not recursive.
void LoggingEditors::logPoint(const std::string& what, plat::Point p, std::int32_t width, std::int32_t height) {
    log(what + " " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(width) + " " +
        std::to_string(height));
}

// Works without the lock, since the fields are atomic. The size is shared by all kinds of drawing,
// so lastDrawSize describes the latest call of whichever kind.
void LoggingEditors::countDraw(Draw kind, std::int32_t width, std::int32_t height) {
    lastWidth_ = width;
    lastHeight_ = height;
    ++draws_[kind];
}

void StreamPaneTest::SetUp() {
    PaneTest::SetUp();
    CKovelLib& lib = GetPluginEnv().GetEngine();
    // Recorded before the assertion, because googletest runs TearDown even after a fatal failure
    // in SetUp, and TearDown needs to know whether there is an engine to release.
    engineLoaded = lib.InitLib(ZELVANE_SIM_ENGINE_DIR) == 0;
    ASSERT_TRUE(engineLoaded) << "no simulated engine in " << ZELVANE_SIM_ENGINE_DIR;
    // Clears what an earlier test may have left in the engine before the clock is set.
    ASSERT_EQ(engine("reset"), 0);
    ASSERT_EQ(engine("clock virtual 1709632800"), 0);  // 2024-03-05 10:00:00 UTC
    SetLocalSettings({{"StreamType", "0"}, {"BuffNumberType", "2"}, {"IVSMode", "0"}, {"ProtocolType", "0"}});
    ASSERT_EQ(owner.Create("owner", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 400, 300, nullptr), 1);
    // Made small and then placed, as the main window does with its panes.
    ASSERT_EQ(pane.Create("pane", plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, 11, 12, owner.GetHwnd(), 3,
                          kPaneBackgroundColor, kPaneBorderColor, kPaneBorderSelectColor),
              1);
    pane.MoveWindow(0, 0, 400, 300, true);
    // 400 x 300 is exactly 4:3, so the picture fills the pane and just the one pixel inset
    // remains. Mouse and drawing sizes are thus 398 x 298 in these tests.
    ASSERT_EQ(pane.GetVideoRect(), (plat::Rect{1, 1, 399, 299}));
    pane.AttachEditors(editors.editors());
    plat::pumpPending();
    // Creating and placing the windows may have posted events. They are pumped first and then
    // dropped, so a test sees its own events and starts with last error 0.
    owner.events.clear();
    SetPluginLastError(0);
}

void StreamPaneTest::TearDown() {
    // The pane stops while the engine is still loaded, and its window goes before the owner that
    // receives its events. The engine is released last.
    pane.Stop();
    pane.Destroy();
    owner.Destroy();
    if (engineLoaded) {
        engine("reset");
        GetPluginEnv().GetEngine().FiniLib();
    }
    PaneTest::TearDown();
}

std::int32_t StreamPaneTest::engine(const std::string& command) {
    return GetPluginEnv().GetEngine().Command(command.c_str());
}

// Splits the time into steps of at most 1000, so 2500 runs as 1000, 1000 and 500. Zero or a
// negative value does nothing, and a failed step ends the loop.
void StreamPaneTest::advance(std::int64_t milliseconds) {
    while (milliseconds > 0) {
        const std::int64_t step = std::min<std::int64_t>(milliseconds, 1000);
        ASSERT_EQ(engine("advance " + std::to_string(step)), 0);
        milliseconds -= step;
    }
}

std::vector<std::pair<std::int32_t, std::int64_t>> StreamPaneTest::takeEvents() {
    // What a handler posts is handled in a later round.
    while (plat::pumpPending() > 0) {
    }
    // Reached once a pumping round has handled nothing, so events posted by other handlers are
    // included. The owner's list is left empty for the next call.
    return std::exchange(owner.events, {});
}

}  // namespace panetest
