// A voice talk: audio sent to the device through the RTSP back channel of one of its streams
// (the ONVIF back channel). This machine has no capture device to rely on, so what is sent is a
// test tone (440 Hz) or silence, encoded as the device's SDP asks (G.711 mu-law or A-law).
//
// KV_StartVoiceTalk(url, auth, encoding, source, protocolType):
//   url            RTSP URL of a stream that offers a back channel
//   auth           authentication text, as for KV_Play
//   encoding       "G.711ulaw" / "PCMU" or "G.711alaw" / "PCMA": the preference when the device
//                  offers both; the device's offer decides
//   source         "tone" (or empty) for the test tone, "silence" for silence
//   protocolType   as for KV_Play
// A failure or the end of the talk is reported once as KV_MSG_VOICE_TALK for the talk handle.
#pragma once

#include "credentials.h"

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kovel {

class VoiceTalk {
public:
    VoiceTalk(int handle, std::string url, Credentials credentials, std::string encoding, std::string source,
              int protocolType);
    ~VoiceTalk();

    // Connects; waits a few seconds for the back channel or a refusal. 0 or a KV_ERR_* code.
    int start();
    void stop();
    // Audio packets the back channel took so far.
    long long packetsSent() const { return packetsSent_.load(); }

    struct Callbacks;

private:
    void run();
    bool buildSender();

    const int handle_;
    std::string url_, encoding_, source_;
    Credentials credentials_;
    int protocolType_;
    std::mutex mutex_;
    std::condition_variable wake_;
    GstElement* pipeline_ = nullptr;  // the RTSP side; guarded by mutex_
    GstElement* rtsp_ = nullptr;      // guarded by mutex_
    GstElement* sender_ = nullptr;    // the tone's pipeline; guarded by mutex_
    GstCaps* backchannelCaps_ = nullptr;  // guarded by mutex_
    guint backchannelId_ = 0;             // guarded by mutex_
    int startResult_ = -1;                // guarded by mutex_
    bool stopRequested_ = false;          // guarded by mutex_
    std::atomic<long long> packetsSent_{0};
    std::thread thread_;
};

}  // namespace kovel
