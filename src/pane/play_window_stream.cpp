// The pane's stream: opening live and recorded streams through the engine, steering playback,
// reading times and volume back, the 3D zoom switch and the per-frame draw callback.

#include "config/last_error.h"
#include "config/plugin_env.h"
#include "pane/play_window.h"
#include "platform/window_paint.h"
#include "window/plugin_trace.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The longest live URL StartRealPlay builds (its buffer holds 512 characters with the end).
constexpr std::size_t kLiveUrlMax = 511;
// How much of a URL the stream kind is judged on.
constexpr std::size_t kKindUrlMax = 1024;

// The engine wants texts; an absent time is an empty one.
const char* orEmpty(const char* text) {
    return text ? text : "";
}

}  // namespace

// The stream number is the channel times 100, plus 2 for stream type 1 and plus 1 for any other
// type: channel 3 gives 302 or 301. With port 554 the latter ends in
// ":554/PSIA/streaming/channels/301".
std::string CPlayWindow::LiveUrl(const char* address, std::int32_t port, std::int32_t channel,
                                 std::int32_t streamType) {
    // 64-bit, so that every channel number gives its own stream number.
    const std::int64_t streamNumber = static_cast<std::int64_t>(channel) * 100 + (streamType == 1 ? 2 : 1);
    // Only the low 16 bits of the port are kept, so 66090 becomes 554 and at most five digits are
    // printed.
    const unsigned portNumber = static_cast<std::uint32_t>(port) & 0xFFFFu;
    std::string url = "rtsp://";
    url += orEmpty(address);
    // The longest tail has a five-digit port and a 13-character negative stream number, 44
    // characters in all, so 64 bytes hold it with its end.
    char tail[64];
    std::snprintf(tail, sizeof tail, ":%u/PSIA/streaming/channels/%" PRId64, portNumber, streamNumber);
    url += tail;
    return url;
}

// Returns 0 for a live stream, 1 for a recorded one and 2 when no known word is found or the URL
// is null. The first match wins, so a URL holding both "channels" and "tracks" is kind 0.
std::int32_t CPlayWindow::StreamKindFromUrl(const char* url) {
    if (!url) {
        return 2;
    }
    // Words beyond the first kKindUrlMax characters are not seen. The lambda below takes unsigned
    // char because tolower is undefined for negative values other than EOF.
    std::string lower(url, strnlen(url, kKindUrlMax));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto has = [&lower](const char* word) { return lower.find(word) != std::string::npos; };
    if (has("channels") || has("corvane")) {
        return 0;
    }
    // "sdk/playback" has to be tested before "sdk/play", which it contains; the other way round,
    // recorded streams would be taken for live ones.
    if (has("tracks") || has("vod") || has("sdk/playback")) {
        return 1;
    }
    if (has("sdk/play")) {
        return 0;
    }
    return 2;
}

// Maps the page's 0 to 100 onto the engine's 16-bit scale, clamping first: 150 counts as 100 and
// -5 as 0. A volume of 50 comes to about 32767.499 and truncates to 32767.
std::int32_t CPlayWindow::EngineVolume(std::int32_t volume) {
    const std::int32_t clamped = std::clamp(volume, 0, 100);
    // The factor is held in single precision but the products are formed in double, as the
    // device's own arithmetic does: 100 lands just below 65535 and truncates to 65534.
    const float single = static_cast<float>(clamped);
    const float factor = 0.01f;
    const double engine = static_cast<double>(single) * static_cast<double>(factor) * 65535.0;
    return static_cast<std::int32_t>(engine);
}

// Goes back from the low 16 bits to 0 to 100; the constant is 1/65535. Rounding looks at the first
// decimal, which makes up for the truncation in EngineVolume: 32767 gives 49.999, whole 49 and
// tenths 499, so the result is 50. Likewise 65534 gives 100.
std::int32_t CPlayWindow::PageVolume(std::int32_t engineVolume) {
    const std::int32_t low = engineVolume & 0xFFFF;
    const double x = static_cast<double>(low) * 100.0 * 1.5259021896696422e-5;
    const auto whole = static_cast<std::int32_t>(x);
    const auto tenths = static_cast<std::int64_t>(x * 10.0);
    return tenths % 10 >= 5 ? whole + 1 : whole;
}

// Takes year, month, day, hour, minute and second as local time and returns seconds since 1970, or
// 0 when they cannot be used. The casts to unsigned turn negative fields into huge values, so the
// upper bounds reject those as well.
std::int32_t CPlayWindow::OsdSeconds(const std::int32_t dateTime[6]) {
    const auto year = static_cast<std::uint32_t>(dateTime[0]);
    const auto month = static_cast<std::uint32_t>(dateTime[1]);
    const auto day = static_cast<std::uint32_t>(dateTime[2]);
    const auto hour = static_cast<std::uint32_t>(dateTime[3]);
    const auto minute = static_cast<std::uint32_t>(dateTime[4]);
    const auto second = static_cast<std::uint32_t>(dateTime[5]);
    // The day is not checked against its month: mktime carries the excess over, so 31 February
    // 2023 becomes 3 March.
    if (year < 1970 || year > 2037 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 60 ||
        minute > 60 || second > 60) {
        return 0;
    }
    std::tm local{};
    local.tm_year = static_cast<int>(year) - 1900;
    local.tm_mon = static_cast<int>(month) - 1;
    local.tm_mday = static_cast<int>(day);
    local.tm_hour = static_cast<int>(hour);
    local.tm_min = static_cast<int>(minute);
    local.tm_sec = static_cast<int>(second);
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    // mktime reports failure as -1, and the range test keeps the narrowing below from changing the
    // value.
    if (seconds == static_cast<std::time_t>(-1) || seconds < INT32_MIN || seconds > INT32_MAX) {
        return 0;
    }
    return static_cast<std::int32_t>(seconds);
}

// Sets the last error but leaves the return value to the caller: control calls answer -1, the
// reading calls and Stop answer 0.
bool CPlayWindow::RequireStream() {
    if (HasStream()) {
        return true;
    }
    SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
    return false;
}

// Common path of Play, PlayFisheyeSource and ReversePlay. The start callable gets the engine and
// the configured protocol and returns a handle, negative on failure. The URL given here serves
// only to judge the stream kind. A pane holds one stream at a time, so a running one must be
// stopped first.
template <typename StartCall>
std::int32_t CPlayWindow::OpenStream(const char* url, std::int32_t state, bool sendIvsSwitch, StartCall start) {
    if (HasStream()) {
        SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
        return -1;
    }
    CPluginEnv& env = GetPluginEnv();
    CKovelLib& engine = env.GetEngine();
    const CLocalConfig& config = env.GetLocalConfig();
    engine.SetDisplayBuf(config.GetBufferCount());
    const std::int32_t handle = start(engine, config.GetProtocolType());
    if (handle < 0) {
        // The engine's negative answer stays: the pane has no stream, the state stays idle.
        m_lPlayHandle.store(handle, std::memory_order_release);
        PluginTrace("CPlayWindow::OpenStream[%d] failed %d", m_iWndIndex, GetPluginLastError());
        return -1;
    }
    // The callback is registered before the handle is published, so a frame may be drawn while the
    // pane still shows no stream. DrawOverVideo copes with that, as it does not read the handle.
    engine.RigisterDrawFun(handle, &CPlayWindow::DrawCallback, this);
    if (sendIvsSwitch) {
        engine.EnableIVS(handle, config.GetIVSMode() == 1 ? 1 : 0);
    }
    m_lPlayHandle.store(handle, std::memory_order_release);
    m_iStreamKind = StreamKindFromUrl(url);
    m_iPlayState = state;
    return 0;
}

std::int32_t CPlayWindow::StartRealPlay(const char* address, std::int32_t port, const char* auth,
                                        std::int32_t channel) {
    const std::string url = LiveUrl(address, port, channel, GetPluginEnv().GetLocalConfig().GetStreamType());
    PluginTrace("CPlayWindow::StartRealPlay[%d] %s", m_iWndIndex, url.c_str());
    // A URL of 511 characters still passes; 512 is refused before the engine is asked.
    if (url.size() > kLiveUrlMax) {
        // A cut URL would open another stream than the one asked for.
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        m_iChannel = -1;
        return -1;
    }
    if (Play(url.c_str(), auth, nullptr, nullptr) != 0) {
        m_iChannel = -1;
        return -1;
    }
    // Kept only once the stream is open, since PrepareLocalFile builds default file names from the
    // address and channel.
    m_strDeviceAddr = orEmpty(address);
    m_iChannel = channel;
    return 0;
}

std::int32_t CPlayWindow::Play(const char* url, const char* auth, const char* startTime, const char* stopTime) {
    return OpenStream(url, PLAYSTATE_PLAYING, true, [&](CKovelLib& engine, std::int32_t protocol) {
        return engine.Play(url, orEmpty(auth), protocol, m_hVideoWnd, orEmpty(startTime), orEmpty(stopTime), 0);
    });
}

// Differs from Play only in the last engine argument, 1 instead of 0.
std::int32_t CPlayWindow::PlayFisheyeSource(const char* url, const char* auth, const char* startTime,
                                            const char* stopTime) {
    return OpenStream(url, PLAYSTATE_PLAYING, true, [&](CKovelLib& engine, std::int32_t protocol) {
        return engine.Play(url, orEmpty(auth), protocol, m_hVideoWnd, orEmpty(startTime), orEmpty(stopTime), 1);
    });
}

// Opens in the reverse state and, unlike the two forward calls, does not send the IVS switch.
std::int32_t CPlayWindow::ReversePlay(const char* url, const char* auth, const char* startTime,
                                      const char* stopTime) {
    return OpenStream(url, PLAYSTATE_REVERSE, false, [&](CKovelLib& engine, std::int32_t protocol) {
        return engine.ReversePlay(url, orEmpty(auth), protocol, m_hVideoWnd, orEmpty(startTime), orEmpty(stopTime));
    });
}

// Stopping a pane without a stream returns 0, though the last error is set. What depends on the
// stream is wound down before the stream itself is released.
std::int32_t CPlayWindow::Stop() {
    if (!RequireStream()) {
        return 0;
    }
    PluginTrace("CPlayWindow::Stop[%d]", m_iWndIndex);
    if (IsFullScreen()) {
        RestoreWindow();
    }
    // Must come before ReleaseStream: StopRecord hands the play handle to the engine, and that
    // handle is -1 afterwards.
    if (m_bRecording) {
        StopRecord();
    }
    if (m_bZoomEnabled.load(std::memory_order_relaxed)) {
        DisableZoom();
    }
    ReleaseStream();
    m_iChannel = -1;
    if (m_hVideoWnd) {
        plat::invalidateRect(m_hVideoWnd, nullptr, true);
    }
    m_iPlayState = PLAYSTATE_IDLE;
    return 0;
}

// Gives back only the stream; recording, zoom and channel are Stop's part. A negative handle,
// whether -1 or the engine's answer to a failed start, means there is nothing to release, so a
// repeated call does nothing.
void CPlayWindow::ReleaseStream() {
    const std::int32_t handle = GetPlayHandle();
    if (handle < 0) {
        return;
    }
    CKovelLib& engine = GetPluginEnv().GetEngine();
    // Once the callback is cleared the engine calls it no more, so the pane may go afterwards.
    engine.RigisterDrawFun(handle, nullptr, nullptr);
    engine.Stop(handle);
    m_lPlayHandle.store(-1, std::memory_order_release);
    m_iPlayState = PLAYSTATE_IDLE;
}

// Common path of the playback controls. The new state is stored only if the engine answers 0, so a
// refused Pause leaves the pane in its former state. The current state is not checked first;
// whether a step is allowed is left to the engine.
template <typename ControlCall>
std::int32_t CPlayWindow::ControlStream(const char* name, std::int32_t state, ControlCall call) {
    if (!RequireStream()) {
        return -1;
    }
    if (call(GetPluginEnv().GetEngine(), GetPlayHandle()) != 0) {
        PluginTrace("CPlayWindow::%s[%d] failed %d", name, m_iWndIndex, GetPluginLastError());
        return -1;
    }
    m_iPlayState = state;
    return 0;
}

std::int32_t CPlayWindow::Pause() {
    return ControlStream("Pause", PLAYSTATE_PAUSED, [](CKovelLib& e, std::int32_t h) { return e.Pause(h); });
}

std::int32_t CPlayWindow::Resume() {
    return ControlStream("Resume", PLAYSTATE_PLAYING, [](CKovelLib& e, std::int32_t h) { return e.Resume(h); });
}

// Fast and Slow both record the playing state, so a paused pane counts as playing again once
// either succeeds.
std::int32_t CPlayWindow::Fast() {
    return ControlStream("Fast", PLAYSTATE_PLAYING, [](CKovelLib& e, std::int32_t h) { return e.Fast(h); });
}

std::int32_t CPlayWindow::Slow() {
    return ControlStream("Slow", PLAYSTATE_PLAYING, [](CKovelLib& e, std::int32_t h) { return e.Slow(h); });
}

std::int32_t CPlayWindow::FrameForward() {
    return ControlStream("FrameForward", PLAYSTATE_FRAME_STEPPING,
                         [](CKovelLib& e, std::int32_t h) { return e.FrameForward(h); });
}

std::int32_t CPlayWindow::ChangeRange(const char* startTime, const char* stopTime) {
    return ControlStream("ChangeRange", PLAYSTATE_PLAYING, [&](CKovelLib& e, std::int32_t h) {
        return e.ChangeRange(h, orEmpty(startTime), orEmpty(stopTime));
    });
}

// Sound does not affect playback, so the current state is passed in and stored back unchanged;
// SetVolume does the same.
std::int32_t CPlayWindow::OpenSound() {
    return ControlStream("OpenSound", m_iPlayState, [](CKovelLib& e, std::int32_t h) { return e.OpenSound(h); });
}

std::int32_t CPlayWindow::GetPlayedTime() {
    if (!RequireStream()) {
        return 0;
    }
    return GetPluginEnv().GetEngine().GetPlayedTime(GetPlayHandle());
}

// Returns 0 without a stream, when the engine fails, or when the time is out of range. The array
// starts as zeros, and a year of 0 is rejected by OsdSeconds.
std::int32_t CPlayWindow::GetOSDTime() {
    if (!RequireStream()) {
        return 0;
    }
    std::int32_t dateTime[6] = {};
    if (GetPluginEnv().GetEngine().GetOSDTime(GetPlayHandle(), dateTime) != 0) {
        return 0;
    }
    return OsdSeconds(dateTime);
}

std::int32_t CPlayWindow::SetVolume(std::int32_t volume) {
    const std::int32_t engineVolume = EngineVolume(volume);
    return ControlStream("SetVolume", m_iPlayState,
                         [engineVolume](CKovelLib& e, std::int32_t h) { return e.SetVolume(h, engineVolume); });
}

// Gives back the page's scale: a volume set as 50 is stored as 32767 and read as 50.
std::int32_t CPlayWindow::GetVolume() {
    if (!RequireStream()) {
        return 0;
    }
    return PageVolume(GetPluginEnv().GetEngine().GetVolume(GetPlayHandle()));
}

// Refused without a stream or when zoom is already on. A pane without a zoom editor still gets the
// flag. The editor receives the play handle only in mode 0, and -1 in the other modes.
std::int32_t CPlayWindow::EnableZoom(std::int32_t mode) {
    if (!HasStream() || m_bZoomEnabled.load(std::memory_order_relaxed)) {
        return -1;
    }
    if (m_editors.zoom &&
        !m_editors.zoom->Enable(mode, &CPlayWindow::ZoomResult, this, mode == 0 ? GetPlayHandle() : -1)) {
        return -1;
    }
    m_bZoomEnabled.store(true, std::memory_order_relaxed);
    return 0;
}

// The flag is cleared even if the editor reports a failure, so zoom can be enabled again; the
// editor's result still reaches the caller.
std::int32_t CPlayWindow::DisableZoom() {
    const std::int32_t result = m_editors.zoom ? m_editors.zoom->Disable() : 0;
    m_bZoomEnabled.store(false, std::memory_order_relaxed);
    return result;
}

// The user pointer is the pane that EnableZoom passed along. Only records with status 1 are
// forwarded; others are dropped silently.
void CPlayWindow::ZoomResult(const ZoomResultRecord* record, void* user) {
    auto* pane = static_cast<CPlayWindow*>(user);
    if (pane && record && record->status == 1) {
        pane->NotifyZoom(0, record->text);
    }
}

// Static entry for the engine; the user pointer is the pane registered in OpenStream, and
// ReleaseStream clears both.
void CPlayWindow::DrawCallback(std::int32_t /*reserved*/, void* dc, void* user) {
    if (user) {
        static_cast<CPlayWindow*>(user)->DrawOverVideo(static_cast<plat::HDC>(dc));
    }
}

// Called by the engine for each frame, and by OnSnapRepaint when there is no stream. The play mode
// decides which editor draws, and a missing editor draws nothing. Size, mode and flags are
// atomics, so they can be read here while another thread changes them.
void CPlayWindow::DrawOverVideo(plat::HDC dc) {
    const std::int32_t width = m_iDrawWidth.load(std::memory_order_relaxed);
    const std::int32_t height = m_iDrawHeight.load(std::memory_order_relaxed);
    const PaneEditors& editors = m_editors;
    switch (m_iPlayMode.load(std::memory_order_relaxed)) {
        case 0:
            // Zoom draws only while the mouse button is held, so its shape disappears from the
            // next frame after release.
            if (editors.zoom && m_bZoomEnabled.load(std::memory_order_relaxed) &&
                m_bMouseDown.load(std::memory_order_relaxed)) {
                editors.zoom->Draw(dc, width, height);
            }
            break;
        case 1:
        case 2:
        case 3:
            if (editors.region) {
                editors.region->Draw(dc, width, height);
            }
            break;
        case 4:
        case 5:
            if (editors.overlay) {
                editors.overlay->Draw(dc, width, height);
            }
            break;
        case 6:
            if (editors.rules) {
                editors.rules->DrawPolygons(dc, width, height);
                editors.rules->DrawColouredLines(dc, width, height);
            }
            break;
        case 7: {
            // The view attributes as the window thread last published them.
            const std::uint32_t view = m_uFisheyeDraw.load(std::memory_order_acquire);
            // Needs view type 3 in the low byte and bit 16 set, as in 0x10003. View types 0 and 2
            // are drawn by FecDrawCallback.
            if (editors.overlay && static_cast<std::int8_t>(view & 0xFF) == 3 && (view & (1u << 16)) != 0) {
                editors.overlay->DrawFishBoxes(dc, 1, 1);
            }
            break;
        }
        case 8:
            if (editors.rules) {
                editors.rules->DrawDirectionLines(dc, width, height);
            }
            break;
        case 9:
            if (editors.rules) {
                editors.rules->DrawPolygons(dc, width, height);
            }
            break;
        default:
            break;
    }
}

void CPlayWindow::FecDrawCallback(void* user, std::int32_t /*reserved1*/, std::int32_t /*reserved2*/, void* dc,
                                  std::int32_t width, std::int32_t height) {
    auto* pane = static_cast<CPlayWindow*>(user);
    if (!pane || !pane->m_editors.overlay) {
        return;
    }
    // The view attributes as the window thread last published them (PublishFisheyeView).
    const std::uint32_t view = pane->m_uFisheyeDraw.load(std::memory_order_acquire);
    // One atomic load supplies all the fields, so they belong to the same published view. The low
    // byte is the view type, the next the box number, both signed, so 0xFF reads as -1; bits 16 to
    // 18 are flags. For 0x60500 the type is 0, the box is 5 and highlighted is true, so number 5
    // is drawn.
    const std::int32_t viewType = static_cast<std::int8_t>(view & 0xFF);
    const std::int32_t boxId = static_cast<std::int8_t>((view >> 8) & 0xFF);
    const bool boxesVisible = (view & (1u << 16)) != 0;
    const bool highlighted = (view & (1u << 17)) != 0 && (view & (1u << 18)) != 0;
    const auto hdc = static_cast<plat::HDC>(dc);
    // Type 0 draws just the number of the highlighted box, type 2 draws the boxes if visible; any
    // other combination leaves the picture as it is.
    if (viewType == 0 && highlighted) {
        pane->m_editors.overlay->DrawBoxNumber(hdc, width, height, boxId);
    } else if (viewType == 2 && boxesVisible) {
        pane->m_editors.overlay->DrawFishBoxes(hdc, width, height);
    }
}
