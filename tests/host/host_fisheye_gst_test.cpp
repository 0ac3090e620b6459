// Fisheye views end to end on the GStreamer engine: zelvane-host --stdio with build/dist against
// the device simulator's fisheye channel (a floor with white lines and coloured discs seen through
// an equidistant lens, tools/device-sim/fisheye_scene.h). A page plays the channel in each of the
// twelve arrangements, every PTZ view on a box placed over a disc, and the control's picture shows
// each pane dewarped: a PTZ view with its disc large in its middle, a panorama or wide view with
// the floor unrolled (no black outside the circle), the whole picture as the circle itself. Then
// the page steers one view with a drag, the wheel and the PTZ command, and runs a preset, a scan
// and a cruise, each of which changes what the view shows.
#include "host_test_support.h"
#include "platform/image_file.h"

#include "../../tools/device-sim/fisheye_scene.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(DEVICE_SIM_PATH) && defined(ZELVANE_GST_MODULE_DIR)

namespace {

using Picture = std::shared_ptr<plat::Surface>;

// The simulator with one channel besides its fisheye one; stopped by pid with the test.
class DeviceSim {
public:
    DeviceSim() {
        char pattern[] = "/tmp/zelvane-fisheye-sim-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDERR_FILENO);
            execl(DEVICE_SIM_PATH, DEVICE_SIM_PATH, "--channels", "1", "--record-seconds", "2", "--work-dir",
                  dir_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        char line[256];
        while (out && std::fgets(line, sizeof line, out)) {
            std::sscanf(line, "RTSP_PORT=%d", &rtspPort_);
            if (std::strncmp(line, "READY", 5) == 0) break;
        }
        if (out) std::fclose(out);
    }
    ~DeviceSim() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    int rtspPort() const { return rtspPort_; }

private:
    pid_t pid_ = -1;
    int rtspPort_ = 0;
    std::string dir_;
};

struct Rgb {
    int r, g, b;
};
Rgb rgbOf(std::uint32_t p) { return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}; }

struct Cell {
    int x, y, width, height;
};

// Where a floor point shows on the fisheye picture (unit coordinates), by the lens' arithmetic.
void floorToPicture(double x, double y, double* u, double* v) {
    const double r = std::atan2(std::hypot(x, y), 1.0) / (M_PI / 2) * 0.5;
    const double bearing = std::atan2(y, x);
    *u = 0.5 + r * std::cos(bearing);
    *v = 0.5 + r * std::sin(bearing);
}

const devsim::FisheyeMarker& markerOfBox(int box) { return devsim::fisheyeMarkers[(box - 1) % 5]; }

bool isMarker(const Rgb& c, const devsim::FisheyeMarker& m) {
    return std::abs(c.r - m.red) < 70 && std::abs(c.g - m.green) < 70 && std::abs(c.b - m.blue) < 70;
}

// A disc of a marker's colour in a cell: its pixel count and centroid (inside the cell).
struct Spot {
    int pixels = 0;
    double x = 0, y = 0;
};
Spot findMarker(const plat::Surface& picture, const Cell& cell, const devsim::FisheyeMarker& marker) {
    Spot spot;
    for (int y = cell.y; y < cell.y + cell.height; ++y)
        for (int x = cell.x; x < cell.x + cell.width; ++x)
            if (isMarker(rgbOf(picture.at(x, y)), marker)) {
                ++spot.pixels;
                spot.x += x - cell.x;
                spot.y += y - cell.y;
            }
    if (spot.pixels) {
        spot.x /= spot.pixels;
        spot.y /= spot.pixels;
    }
    return spot;
}

// Shares of a cell's inner part (a border's width off each side) that are black (outside the
// lens' circle), white (the floor's lines) and floor grey.
struct Shares {
    double black = 0, white = 0, grey = 0;
};
Shares sharesOf(const plat::Surface& picture, const Cell& cell) {
    Shares s;
    int count = 0;
    for (int y = cell.y + 4; y < cell.y + cell.height - 4; ++y)
        for (int x = cell.x + 4; x < cell.x + cell.width - 4; ++x) {
            const Rgb c = rgbOf(picture.at(x, y));
            ++count;
            if (c.r < 20 && c.g < 20 && c.b < 20) s.black += 1;
            if (c.r > 200 && c.g > 200 && c.b > 200) s.white += 1;
            if (std::abs(c.r - 96) < 24 && std::abs(c.g - 96) < 24 && std::abs(c.b - 96) < 24) s.grey += 1;
        }
    if (count) {
        s.black /= count;
        s.white /= count;
        s.grey /= count;
    }
    return s;
}

// The grid cells of a fisheye arrangement with n panes in the control's client area.
Cell cellOf(int panes, int index, int width, int height) {
    switch (panes) {
        case 3:
            if (index == 0) return {0, 0, width, height / 2};
            return {(index - 1) * (width / 2), height / 2, width / 2, height / 2};
        case 4: return {(index % 2) * (width / 2), (index / 2) * (height / 2), width / 2, height / 2};
        case 9: {
            const int c = width / 3, r = height / 3;
            return {(index % 3) * c + (width - 3 * c) / 2, (index / 3) * r + (height - 3 * r) / 2, c, r};
        }
        default: return {0, 0, width, height};
    }
}

// What a pane of an arrangement shows: a PTZ view of a box, a panorama or wide view, or the
// whole fisheye picture.
enum class Shows { Ptz, Unrolled, Circle };
struct PaneRole {
    int pane;
    Shows shows;
    int box;
};
struct Arrangement {
    int number;
    int panes;
    std::vector<PaneRole> roles;
};

std::vector<PaneRole> ptzAround(int panes, int skip) {
    std::vector<PaneRole> roles;
    int box = 1;
    for (int i = 0; i < panes; ++i)
        if (i != skip) roles.push_back({i, Shows::Ptz, box++});
    return roles;
}
std::vector<PaneRole> with(std::vector<PaneRole> roles, PaneRole extra) {
    roles.push_back(extra);
    return roles;
}

// Arrangement 11 keeps the roles of the one before it: after arrangement 0, pane 0 plays the
// source as the whole picture. Arrangement 6 comes last, for the steering.
const std::vector<Arrangement> arrangements = {
    {0, 1, {{0, Shows::Circle, 0}}},
    {11, 1, {{0, Shows::Circle, 0}}},
    {1, 1, {{0, Shows::Unrolled, 0}}},
    {2, 1, {{0, Shows::Ptz, 1}}},
    {3, 1, {{0, Shows::Unrolled, 0}}},
    {4, 3, with(ptzAround(3, 0), {0, Shows::Unrolled, 0})},
    {5, 4, with(ptzAround(4, 1), {1, Shows::Circle, 0})},
    {7, 4, ptzAround(4, -1)},
    {8, 9, with(ptzAround(9, 4), {4, Shows::Circle, 0})},
    {9, 9, with(ptzAround(9, 4), {4, Shows::Unrolled, 0})},
    {10, 9, ptzAround(9, -1)},
    {6, 4, with(ptzAround(4, 1), {1, Shows::Unrolled, 0})},
};

// Boxes 1 to 9 over the discs (box n over disc (n - 1) mod 5), each with a zoom of 0.6.
std::string boxListOverMarkers() {
    std::string list = "<?xml version=\"1.0\" encoding=\"utf-8\"?><FishBoxList>";
    for (int box = 1; box <= 9; ++box) {
        double u, v;
        floorToPicture(markerOfBox(box).floorX, markerOfBox(box).floorY, &u, &v);
        char item[160];
        std::snprintf(item, sizeof item, "<PointPos><id>%d</id><xPoint>%.6f</xPoint><yPoint>%.6f</yPoint>"
                      "<zPoint>0.6</zPoint></PointPos>", box, u, v);
        list += item;
    }
    return list + "</FishBoxList>";
}

std::string presetOver(int markerIndex, double zoom) {
    double u, v;
    floorToPicture(devsim::fisheyeMarkers[markerIndex].floorX, devsim::fisheyeMarkers[markerIndex].floorY, &u, &v);
    char text[200];
    std::snprintf(text, sizeof text, "<?xml version=\"1.0\" encoding=\"utf-8\"?><FishEyePreset><xPoint>%.6f</xPoint>"
                  "<yPoint>%.6f</yPoint><zPoint>%.3f</zPoint></FishEyePreset>", u, v, zoom);
    return text;
}

constexpr int kWidth = 800, kHeight = 600;

// The host's environment while it starts: in the sanitizer build the leak checker gets the
// GStreamer engine's lifetime allocations to pass over, and the full unwinder it needs to see past
// those libraries' allocators (both are ignored by a build without sanitizers).
class HostEnvironment {
public:
    HostEnvironment() {
        keep("ASAN_OPTIONS", "fast_unwind_on_malloc=0");
        keep("LSAN_OPTIONS", "suppressions=" ZELVANE_SOURCE_DIR "/tests/host/gst_engine_lsan.supp");
    }
    ~HostEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    void keep(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value, 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class HostFisheyeGstTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.running());
        ASSERT_GT(sim_.rtspPort(), 0) << "the device simulator did not start";
    }
    void TearDown() override { EXPECT_EQ(host_.finish(), 0); }

    Json Call(const std::string& method, Json args = Json::array()) {
        const Json answer = host_.request(Json{{"op", "call"}, {"control", 1}, {"method", method}, {"args", args}});
        EXPECT_EQ(answer.value("ok", false), true) << method << ": " << answer;
        return answer.value("result", Json());
    }
    void Pump(int ms) { ASSERT_EQ(host_.request(Json{{"op", "pump"}, {"ms", ms}})["ok"], true); }
    void Input(const char* type, int x, int y, int delta = 0) {
        Json input{{"op", "input"}, {"control", 1}, {"type", type}, {"x", x}, {"y", y}};
        if (delta) input["delta"] = delta;
        ASSERT_EQ(host_.request(input)["ok"], true);
    }
    Picture Snapshot() {
        const std::string path = home_.path() + "/picture.png";
        const Json answer = host_.request(Json{{"op", "snapshot"}, {"control", 1}, {"path", path}});
        if (answer.value("ok", false) != true) return nullptr;
        Picture picture = plat::loadImageFile(path).surface;
        if (picture && (picture->width() != kWidth || picture->height() != kHeight)) return nullptr;
        return picture;
    }
    // Lets the control's timers run (its clock is virtual) and the engine's frames arrive (in real
    // time) until the picture passes the check; the last picture taken.
    Picture WaitForPicture(const std::function<bool(const plat::Surface&)>& check,
                           std::chrono::seconds limit = std::chrono::seconds(15)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        Picture picture;
        for (;;) {
            Pump(40);
            picture = Snapshot();
            if (picture && check(*picture)) return picture;
            if (std::chrono::steady_clock::now() > end) return picture;
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    }
    std::string Url() const {
        return "rtsp://127.0.0.1:" + std::to_string(sim_.rtspPort()) + "/PSIA/streaming/channels/9904";
    }

    DeviceSim sim_;
    TempHome home_;
    HostEnvironment environment_;
    HostProcess host_{home_, {"--module-dir", ZELVANE_GST_MODULE_DIR}};
};

// A PTZ view of a box shows the box's disc in its middle, larger than the whole picture would.
bool showsPtz(const plat::Surface& picture, const Cell& cell, int box, std::string* why) {
    const Spot spot = findMarker(picture, cell, markerOfBox(box));
    const bool ok = spot.pixels > 200 && std::abs(spot.x - cell.width / 2.0) < cell.width / 10.0 &&
                    std::abs(spot.y - cell.height / 2.0) < cell.height / 10.0;
    if (!ok && why) {
        *why = "box " + std::to_string(box) + ": " + std::to_string(spot.pixels) + " disc pixels at " +
               std::to_string(int(spot.x)) + "," + std::to_string(int(spot.y));
    }
    return ok;
}

// A panorama or wide view: the floor and its lines fill the pane, nothing outside the circle.
bool showsUnrolled(const plat::Surface& picture, const Cell& cell, std::string* why) {
    const Shares s = sharesOf(picture, cell);
    const bool ok = s.black < 0.01 && s.white > 0.01 && s.grey > 0.2;
    if (!ok && why) {
        *why = "unrolled: black " + std::to_string(s.black) + " white " + std::to_string(s.white) + " grey " +
               std::to_string(s.grey);
    }
    return ok;
}

// The whole picture: the circle with black around it and the floor inside.
bool showsCircle(const plat::Surface& picture, const Cell& cell, std::string* why) {
    const Shares s = sharesOf(picture, cell);
    const bool ok = s.black > 0.1 && s.grey > 0.2 && s.white > 0.005;
    if (!ok && why) {
        *why = "circle: black " + std::to_string(s.black) + " white " + std::to_string(s.white) + " grey " +
               std::to_string(s.grey);
    }
    return ok;
}

bool showsRoles(const plat::Surface& picture, const Arrangement& a, std::string* why) {
    for (const PaneRole& role : a.roles) {
        const Cell cell = cellOf(a.panes, role.pane, kWidth, kHeight);
        std::string reason;
        bool ok = false;
        switch (role.shows) {
            case Shows::Ptz: ok = showsPtz(picture, cell, role.box, &reason); break;
            case Shows::Unrolled: ok = showsUnrolled(picture, cell, &reason); break;
            case Shows::Circle: ok = showsCircle(picture, cell, &reason); break;
        }
        if (!ok) {
            if (why) *why = "pane " + std::to_string(role.pane) + " " + reason;
            return false;
        }
    }
    return true;
}

// Pixels of a cell that differ clearly between two pictures.
int changedPixels(const plat::Surface& a, const plat::Surface& b, const Cell& cell) {
    int changed = 0;
    for (int y = cell.y + 4; y < cell.y + cell.height - 4; ++y)
        for (int x = cell.x + 4; x < cell.x + cell.width - 4; ++x) {
            const Rgb p = rgbOf(a.at(x, y)), q = rgbOf(b.at(x, y));
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60) ++changed;
        }
    return changed;
}

TEST_F(HostFisheyeGstTest, EveryArrangementShowsDewarpedViewsThatThePageSteers) {
    ASSERT_EQ(host_.request(Json{{"op", "create"},
                                 {"params", {{"activextype", "1"}, {"wndtype", "1"}, {"playmode", "fisheye"}}},
                                 {"width", kWidth},
                                 {"height", kHeight}})["control"],
              1);
    Call("ZVA_SetCorrectionType", {1});
    Call("ZVA_SetPlaceType", {1});  // a ceiling mounting
    const std::string boxes = boxListOverMarkers();
    for (const Arrangement& a : arrangements) {
        SCOPED_TRACE("arrangement " + std::to_string(a.number));
        Call("ZVA_ArrangeFECWindow", {a.number, boxes});
        ASSERT_EQ(Call("ZVA_Play", {Url(), "", 0, "", ""}), 0) << Call("ZVA_GetLastError");
        std::string why;
        const Picture picture = WaitForPicture([&](const plat::Surface& p) { return showsRoles(p, a, &why); });
        ASSERT_TRUE(picture);
        EXPECT_TRUE(showsRoles(*picture, a, nullptr)) << why;
        if (a.number != 6) {
            ASSERT_EQ(Call("ZVA_Stop", {0}), 0);
        }
    }

    // Arrangement 6 plays on: pane 0 (top left) is the PTZ view of box 1 over the yellow disc.
    const Cell view = cellOf(4, 0, kWidth, kHeight);
    const devsim::FisheyeMarker& yellow = devsim::fisheyeMarkers[0];
    const int cx = view.x + view.width / 2, cy = view.y + view.height / 2;
    Input("lbuttondown", cx, cy);
    Input("lbuttonup", cx, cy);
    Pump(1000);  // the next press is no double click
    Picture before = Snapshot();
    ASSERT_TRUE(before);
    const Spot start = findMarker(*before, view, yellow);
    ASSERT_GT(start.pixels, 200);

    // Each step moves the disc in the view: a drag, the PTZ command, the wheel (the disc grows).
    auto discMoved = [&](const Spot& from, double distance) {
        return [&, from, distance](const plat::Surface& p) {
            const Spot now = findMarker(p, view, yellow);
            return now.pixels > 100 && std::hypot(now.x - from.x, now.y - from.y) > distance;
        };
    };
    Input("lbuttondown", cx, cy);
    Input("mousemove", cx + 30, cy);
    Input("mousemove", cx + 60, cy);
    Input("lbuttonup", cx + 60, cy);
    Picture dragged = WaitForPicture(discMoved(start, 30));
    Spot afterDrag = findMarker(*dragged, view, yellow);
    EXPECT_GT(std::hypot(afterDrag.x - start.x, afterDrag.y - start.y), 30) << "the drag did not move the view";
    Pump(1000);

    for (int step = 0; step < 4; ++step) EXPECT_EQ(Call("ZVA_FECPTZ", {1, 7}), 0);
    Picture moved = WaitForPicture(discMoved(afterDrag, 15));
    const Spot afterPtz = findMarker(*moved, view, yellow);
    EXPECT_GT(std::hypot(afterPtz.x - afterDrag.x, afterPtz.y - afterDrag.y), 15) << "the PTZ command did not move it";

    for (int notch = 0; notch < 3; ++notch) Input("wheel", cx, cy, 120);
    Picture zoomed = WaitForPicture([&](const plat::Surface& p) {
        return findMarker(p, view, yellow).pixels > afterPtz.pixels * 1.15;
    });
    EXPECT_GT(findMarker(*zoomed, view, yellow).pixels, afterPtz.pixels * 1.15) << "the wheel did not zoom in";

    // A preset over the red disc puts it in the view's middle.
    const devsim::FisheyeMarker& red = devsim::fisheyeMarkers[1];
    EXPECT_EQ(Call("ZVA_FECSetPreset", {presetOver(1, 0.6)}), true);
    auto centredOn = [&](const devsim::FisheyeMarker& marker) {
        return [&](const plat::Surface& p) {
            const Spot s = findMarker(p, view, marker);
            return s.pixels > 200 && std::abs(s.x - view.width / 2.0) < 12 && std::abs(s.y - view.height / 2.0) < 12;
        };
    };
    Picture preset = WaitForPicture(centredOn(red));
    EXPECT_TRUE(centredOn(red)(*preset)) << "the preset did not turn the view to the red disc";

    // A scan turns the view on: the red disc leaves the middle and the picture changes.
    EXPECT_EQ(Call("ZVA_StartFECScan", {7}), 0);
    Pump(2000);
    Picture scanned = WaitForPicture([&](const plat::Surface& p) {
        return !centredOn(red)(p) && changedPixels(*preset, p, view) > view.width * view.height / 20;
    });
    EXPECT_FALSE(centredOn(red)(*scanned)) << "the scan did not turn the view";
    EXPECT_GT(changedPixels(*preset, *scanned, view), view.width * view.height / 20);

    // A cruise (which ends the scan) goes to its preset over the blue disc and stays there.
    const devsim::FisheyeMarker& blue = devsim::fisheyeMarkers[4];
    std::string cruise = presetOver(4, 0.6);
    cruise = "<FishEyePresetList><Preset>" +
             cruise.substr(cruise.find("<xPoint>"), cruise.find("</FishEyePreset>") - cruise.find("<xPoint>")) +
             "<time>60</time></Preset></FishEyePresetList>";
    EXPECT_EQ(Call("ZVA_StartFECCruise", {cruise}), 0);
    Pump(100);
    Picture cruised = WaitForPicture(centredOn(blue));
    EXPECT_TRUE(centredOn(blue)(*cruised)) << "the cruise did not turn the view to the blue disc";
    Pump(2000);  // the scan stopped: the view stays
    Picture still = WaitForPicture(centredOn(blue), std::chrono::seconds(3));
    EXPECT_TRUE(centredOn(blue)(*still));
    EXPECT_EQ(Call("ZVA_StopFECCruise"), 0);

    EXPECT_EQ(Call("ZVA_Stop", {0}), 0);
    EXPECT_EQ(Call("ZVA_FECPTZ", {0, 3}), -1);
    host_.request(Json{{"op", "destroy"}, {"control", 1}});
}

}  // namespace

#endif
