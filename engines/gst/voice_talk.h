// A voice talk: audio sent to the device through the RTSP back channel of one of its streams
// (the ONVIF back channel), encoded as the device's offer asks (G.711 mu-law or A-law).
//
// KV_StartVoiceTalk(url, auth, encoding, source, protocolType):
//   url            RTSP URL of a stream that offers a back channel
//   auth           authentication text, as for KV_Play
//   encoding       "G.711ulaw" / "PCMU" or "G.711alaw" / "PCMA": the preference when the device
//                  offers both; the device's offer decides
//   source         "tone" for a 440 Hz test tone, "silence" for silence; anything else (empty,
//                  "default", ...) the machine's default capture device (see chooseCapture)
//   protocolType   as for KV_Play
// Audio goes out in packets of 20 ms (160 samples at 8 kHz). A failure within the start's wait is
// the start's result; a later one (the device refused, closed the connection or stopped sending
// its receiver reports) is reported once as KV_MSG_VOICE_TALK for the talk handle.
#pragma once

#include "credentials.h"

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kovel {

// The source elements (a gst-launch description) for what the talk sends, and how it is named in
// traces. "tone" and "silence" are test signals; anything else is the default capture device: the
// PulseAudio server's default source when a server answers, else ALSA's default capture device
// (or the first one listed) when the machine has one, else the test tone.
struct TalkSource {
    std::string description;
    std::string name;
};
TalkSource chooseTalkSource(const std::string& source);

class VoiceTalk : public std::enable_shared_from_this<VoiceTalk> {
public:
    VoiceTalk(int handle, std::string url, Credentials credentials, std::string encoding, std::string source,
              int protocolType);
    ~VoiceTalk();

    // Connects; waits a few seconds for the back channel or a refusal. 0 or a KV_ERR_* code.
    int start();
    // Ends the talk; when it returns the connection is closed and no message for the talk follows
    // (also when called from the talk's own message).
    void stop();
    // Audio packets the back channel took so far.
    long long packetsSent() const { return packetsSent_.load(); }

    struct Callbacks;

private:
    void run();
    int buildSender();  // 0 or a KV_ERR_* code
    void teardown();

    const int handle_;
    std::string url_, encoding_, source_;
    Credentials credentials_;
    int protocolType_;
    std::mutex mutex_;
    std::condition_variable wake_;
    GstElement* pipeline_ = nullptr;      // the RTSP side; guarded by mutex_
    GstElement* rtsp_ = nullptr;          // guarded by mutex_
    GstElement* sender_ = nullptr;        // the audio's pipeline; guarded by mutex_
    GstCaps* backchannelCaps_ = nullptr;  // guarded by mutex_
    guint backchannelId_ = 0;             // guarded by mutex_
    int startResult_ = -1;                // guarded by mutex_: -1 while the start waits
    bool startReturned_ = false;          // guarded by mutex_: later failures are messages
    bool stopRequested_ = false;          // guarded by mutex_
    std::atomic<long long> packetsSent_{0};
    // Receiver reports from the device, counted by the RTP session (any thread).
    std::atomic<long long> reportsReceived_{0};
    std::thread thread_;
};

}  // namespace kovel
