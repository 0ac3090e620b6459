#include "voice_talk.h"

#include "engine/kovel_api.h"
#include "engine_state.h"
#include "trace.h"

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace kovel {

struct VoiceTalk::Callbacks {
    // Only the back channel is set up; the device's own streams are not asked for.
    static gboolean selectStream(GstElement*, guint id, GstCaps* caps, gpointer self) {
        auto* talk = static_cast<VoiceTalk*>(self);
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        if (!gst_structure_has_field(s, "a-sendonly")) return FALSE;
        std::lock_guard lock(talk->mutex_);
        if (talk->backchannelCaps_) return FALSE;
        talk->backchannelCaps_ = gst_caps_copy(caps);
        talk->backchannelId_ = id;
        trace("talk %d: back channel is stream %u", talk->handle_, id);
        return TRUE;
    }
    static GstFlowReturn onSample(GstAppSink* sink, gpointer self) {
        auto* talk = static_cast<VoiceTalk*>(self);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_OK;
        GstElement* rtsp = nullptr;
        guint id = 0;
        {
            std::lock_guard lock(talk->mutex_);
            if (talk->rtsp_ && !talk->stopRequested_) rtsp = GST_ELEMENT(gst_object_ref(talk->rtsp_));
            id = talk->backchannelId_;
        }
        if (!rtsp) {
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }
        // The action takes the sample over.
        GstFlowReturn result = GST_FLOW_OK;
        g_signal_emit_by_name(rtsp, "push-backchannel-sample", id, sample, &result);
        if (result == GST_FLOW_OK) ++talk->packetsSent_;
        gst_object_unref(rtsp);
        return GST_FLOW_OK;
    }
};

VoiceTalk::VoiceTalk(int handle, std::string url, Credentials credentials, std::string encoding, std::string source,
                     int protocolType)
    : handle_(handle),
      url_(std::move(url)),
      encoding_(std::move(encoding)),
      source_(std::move(source)),
      credentials_(std::move(credentials)),
      protocolType_(protocolType) {}

VoiceTalk::~VoiceTalk() {
    stop();
    if (backchannelCaps_) gst_caps_unref(backchannelCaps_);
}

int VoiceTalk::start() {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* rtsp = gst_element_factory_make("rtspsrc", nullptr);
    if (!pipeline || !rtsp) return KV_ERR_INTERNAL;
    guint protocols = protocolType_ == 1 ? 1 : protocolType_ == 2 ? 2 : protocolType_ == 3 ? 20
                      : protocolType_ == 4                            ? 7
                                                                      : 4;
    g_object_set(rtsp, "location", url_.c_str(), "backchannel", 1 /* onvif */, "protocols", protocols, "tcp-timeout",
                 guint64(5000000), "user-agent", "Zelvane", nullptr);
    // Nothing comes back on a send-only session: no fallback to another transport for silence.
    g_object_set(rtsp, "timeout", guint64(0), nullptr);
    if (credentials_.present())
        g_object_set(rtsp, "user-id", credentials_.user.c_str(), "user-pw", credentials_.password.c_str(), nullptr);
    g_signal_connect(rtsp, "select-stream", G_CALLBACK(Callbacks::selectStream), this);
    gst_bin_add(GST_BIN(pipeline), rtsp);
    {
        std::lock_guard lock(mutex_);
        pipeline_ = pipeline;
        rtsp_ = rtsp;
    }
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::seconds(3), [this] { return startResult_ != -1; });
    return startResult_ > 0 ? startResult_ : 0;
}

bool VoiceTalk::buildSender() {
    GstCaps* caps;
    {
        std::lock_guard lock(mutex_);
        caps = gst_caps_ref(backchannelCaps_);
    }
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const char* name = gst_structure_get_string(s, "encoding-name");
    int payload = 0;
    gst_structure_get_int(s, "payload", &payload);
    std::string encoding = name ? name : "PCMU";
    bool alaw = strcasecmp(encoding.c_str(), "PCMA") == 0;
    if (!alaw && strcasecmp(encoding.c_str(), "PCMU") != 0) {
        trace("talk %d: the back channel wants %s, which is not offered", handle_, encoding.c_str());
        gst_caps_unref(caps);
        return false;
    }
    bool silence = source_ == "silence";
    std::string description = std::string("audiotestsrc is-live=true samplesperbuffer=160 freq=440 volume=0.4 wave=") +
                              (silence ? "silence" : "sine") +
                              " ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! " +
                              (alaw ? "alawenc ! rtppcmapay" : "mulawenc ! rtppcmupay") + " pt=" +
                              std::to_string(payload) + " ! appsink name=out sync=false";
    gst_caps_unref(caps);
    GError* error = nullptr;
    GstElement* sender = gst_parse_launch(description.c_str(), &error);
    if (!sender) {
        g_clear_error(&error);
        return false;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(sender), "out");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = Callbacks::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    gst_object_unref(sink);
    {
        std::lock_guard lock(mutex_);
        sender_ = sender;
    }
    gst_element_set_state(sender, GST_STATE_PLAYING);
    trace("talk %d: sending %s", handle_, silence ? "silence" : "a tone");
    return true;
}

void VoiceTalk::run() {
    GstElement* pipeline;
    {
        std::lock_guard lock(mutex_);
        pipeline = pipeline_;
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    int code = 0;
    bool senderUp = false;
    std::optional<std::chrono::steady_clock::time_point> playingSince;
    while (true) {
        GstMessage* message = gst_bus_timed_pop(bus, 100 * GST_MSECOND);
        if (message) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                const GstStructure* details = nullptr;
                gst_message_parse_error_details(message, &details);
                guint status = 0;
                if (details) gst_structure_get_uint(details, "rtsp-status-code", &status);
                code = status == 401 || status == 403 ||
                               (error && error->domain == GST_RESOURCE_ERROR &&
                                error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED)
                           ? KV_ERR_AUTH
                       : status == 551 || status == 461 ? KV_ERR_NOT_SUPPORTED
                                                        : KV_ERR_CONNECT;
                trace("talk %d: %s", handle_, error ? error->message : "error");
                g_clear_error(&error);
            } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_PROGRESS) {
                GstProgressType type;
                gchar *progressCode = nullptr, *text = nullptr;
                gst_message_parse_progress(message, &type, &progressCode, &text);
                // Audio is sent once the device has answered PLAY: earlier packets can make it
                // ignore the whole talk.
                if (type == GST_PROGRESS_TYPE_COMPLETE && g_strcmp0(progressCode, "request") == 0 && text &&
                    std::strstr(text, "PLAY"))
                    playingSince = std::chrono::steady_clock::now();
                g_free(progressCode);
                g_free(text);
            } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
                code = KV_ERR_CONNECT;
            }
            gst_message_unref(message);
        }
        bool stop, haveCaps;
        {
            std::lock_guard lock(mutex_);
            stop = stopRequested_;
            haveCaps = backchannelCaps_ != nullptr;
        }
        if (stop) break;
        if (!code && haveCaps && !senderUp) {
            if (playingSince) {
                senderUp = buildSender();
                if (!senderUp) code = KV_ERR_NOT_SUPPORTED;
                std::lock_guard lock(mutex_);
                if (senderUp && startResult_ == -1) startResult_ = 0;
                wake_.notify_all();
            }
        }
        if (code) {
            bool reported;
            {
                std::lock_guard lock(mutex_);
                reported = startResult_ != -1;
                if (!reported) startResult_ = code;
                wake_.notify_all();
            }
            setLastError(code);
            // A failure after the start is a message; one during the start is the start's result.
            if (reported) {
                std::lock_guard lock(mutex_);
                if (!stopRequested_) postMessage(handle_, KV_MSG_VOICE_TALK);
            }
            break;
        }
    }
    gst_object_unref(bus);
}

void VoiceTalk::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    GstElement *pipeline, *sender;
    {
        std::lock_guard lock(mutex_);
        pipeline = pipeline_;
        sender = sender_;
        pipeline_ = rtsp_ = sender_ = nullptr;
    }
    if (sender) {
        gst_element_set_state(sender, GST_STATE_NULL);
        gst_object_unref(sender);
    }
    if (pipeline) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
}

}  // namespace kovel
