// The simulated device's RTSP side, on gst-rtsp-server, bound to 127.0.0.1:
// - live test patterns at /PSIA/streaming/channels/<channel*100+stream> (odd channels H.264, even
//   channels H.265, stream 2 at half size), each with the wall-clock time in the picture, a G.711
//   audio track and an ONVIF audio back channel that records what it receives;
// - recorded tracks at /PSIA/streaming/tracks/<channel*100+stream> that honour ONVIF replay
//   (absolute clock ranges, Scale for speed and direction);
// - two fault mounts: /PSIA/streaming/channels/9901 (VP8, a codec the engine refuses) and
//   /PSIA/streaming/channels/9902 (H.264 with corrupted packets);
// - a fisheye camera's picture at /PSIA/streaming/channels/9904 (fisheye_scene.h), and the same
//   in a picture too small to dewarp (fisheyeTinySize square) at /PSIA/streaming/channels/9905.
// Faults on demand: stall all media for a while (nothing is sent, RTCP included, and what a back
// channel receives is ignored), drop every client, refuse every credential.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace devsim {

// The live pictures: the plain test patterns (cheap to encode, far below a camera's bitrate), or a
// busy picture like a camera's: a detailed coloured background, light noise on every frame and two
// moving objects, coded with the tools a camera uses (CABAC, deblocking).
enum class VideoPattern { plain, busy };

struct DeviceOptions {
    int channels = 4;
    int width = 320;
    int height = 240;
    int fps = 25;
    VideoPattern pattern = VideoPattern::plain;
    int bitrateKbps = 0;   // main streams (sub streams a quarter); 0: the encoders' own default
    std::string user;      // empty: no authentication
    std::string password;
    std::int64_t recordStartUnix = 1704067200;  // 2024-01-01 00:00:00 UTC
    int recordSeconds = 20;
    std::string workDir;   // generated archives and received talk audio
    std::string archiveCache;  // encoded archives kept across starts (archive_cache.h); empty: none
    std::uint16_t rtspPort = 0;
    int fisheyeSize = 1024;  // the fisheye channel's picture, square
};

struct TalkStats {
    int sessions = 0;             // back channels opened
    int open = 0;                 // back channels open now
    std::uint64_t samples = 0;    // 16-bit samples received
    std::uint64_t loudSamples = 0;  // samples above the silence threshold
    std::uint64_t reports = 0;      // RTCP packets sent to talking clients
};

class RtspDevice {
public:
    // Generates the archives and attaches the server to the default main context. False on failure
    // (with a message on standard error).
    bool start(const DeviceOptions& options);
    std::uint16_t port() const { return port_; }

    // Thread-safe controls.
    void stall(int milliseconds);
    void dropClients();
    void setRefuseCredentials(bool refuse);
    TalkStats talkStats();
    // Pictures stamped and coded so far on each live mount (channel*100+stream): what every client
    // of that shared mount is sent, but for stalls.
    std::map<int, std::uint64_t> framesSent();

private:
    std::uint16_t port_ = 0;
};

// Shared with the HTTP side: the generated H.264 archive file (a plain MP4).
const std::string& archivePath();
// A JPEG of the live picture of a channel's stream (1 main, 2 sub) as it is now, at the stream's
// size; "" for a channel or stream the device does not have.
std::string channelPicture(int channel, int stream);

}  // namespace devsim
