/*
 * Sends audio from a capture device or a generated tone to an RTSP device's back channel as G.711
 * packets. Two GStreamer pipelines share the work: one holds the RTSP client, the other captures,
 * encodes and packetises, and its appsink hands each packet to the client. A talk thread runs the
 * first pipeline, builds the second once PLAY is answered and the back channel is known, then
 * watches both for failures. GStreamer's threads, the talk thread and the callers of start and
 * stop share the pipeline pointers and start state under one mutex. Teardown belongs to the talk
 * thread, with the destructor as fallback.
 */
#include "voice_talk.h"

#include "engine/kovel_api.h"
#include "engine_state.h"
#include "trace.h"

#include <gst/app/gstappsink.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace kovel {

namespace {

// Packets of 20 ms: 160 samples at 8 kHz.
constexpr int samplesPerPacket = 160;
// In nanoseconds, 20,000,000, the unit the payloader's ptime properties take.
constexpr guint64 packetNs = 20 * GST_MSECOND;
// How long KV_StartVoiceTalk waits for the back channel or a refusal.
constexpr auto startWait = std::chrono::seconds(3);

// True when the element can open its device (a PulseAudio server that answers, an ALSA device).
bool opens(const char* factory, const char* device) {
    // READY is enough to make a source open its device without capturing anything. The element
    // goes back to NULL before the unref, as GStreamer requires, which also frees the device for
    // the real pipeline. A missing plugin counts as a device that does not open.
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element) return false;
    if (device) g_object_set(element, "device", device, nullptr);
    bool ok = gst_element_set_state(element, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
    return ok;
}

// The first capture device that /proc/asound/pcm lists ("CC-DD: id : name : ... : capture 1"),
// as an ALSA name that converts formats; empty when the machine has none.
std::string firstAlsaCapture() {
    std::ifstream in("/proc/asound/pcm");
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("capture") == std::string::npos) continue;
        int card = 0, device = 0;
        // The numbers are read as decimals, so a line starting "01-02:" gives "plughw:1,2". A
        // capture line without both numbers is passed over and the search goes on.
        if (std::sscanf(line.c_str(), "%d-%d", &card, &device) == 2)
            return "plughw:" + std::to_string(card) + "," + std::to_string(device);
    }
    return "";
}

// Maps a bus error to the API's code. The RTSP status counts when the message carries one;
// otherwise it stays 0 and the GStreamer error decides. A 403 gives KV_ERR_AUTH and a 461 gives
// KV_ERR_NOT_SUPPORTED, while an error matching neither group becomes KV_ERR_CONNECT. The details
// structure belongs to the message and is not freed; the GError is a copy and is.
int errorCode(GstMessage* message) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(message, &details);
    guint status = 0;
    if (details) gst_structure_get_uint(details, "rtsp-status-code", &status);
    bool resource = error && error->domain == GST_RESOURCE_ERROR;
    // The RTSP client reports a device that cannot describe the stream with a back channel, or
    // cannot set it up, as a settings error.
    int code = status == 401 || status == 403 || (resource && error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED)
                   ? KV_ERR_AUTH
               : status == 551 || status == 461 || (resource && error->code == GST_RESOURCE_ERROR_SETTINGS)
                   ? KV_ERR_NOT_SUPPORTED
                   : KV_ERR_CONNECT;
    g_clear_error(&error);
    return code;
}

}  // namespace

// Returns a pipeline fragment and a name for the trace. Any value other than "silence" or "tone"
// leads to probing: PulseAudio first, then ALSA's default, then the first listed capture device.
TalkSource chooseTalkSource(const std::string& source) {
    // is-live makes the generator keep real time. The sender's sink does not wait for the clock,
    // so without it the tone would be produced as fast as the machine allows.
    const std::string test = "audiotestsrc is-live=true samplesperbuffer=" + std::to_string(samplesPerPacket) +
                             " freq=440 volume=0.4 wave=";
    if (source == "silence") return {test + "silence", "silence"};
    if (source == "tone") return {test + "sine", "the test tone"};
    if (opens("pulsesrc", nullptr)) return {"pulsesrc", "the PulseAudio server's default source"};
    // ALSA is tried only when the kernel lists a capture device, even for the name "default".
    std::string alsa = firstAlsaCapture();
    if (!alsa.empty()) {
        if (opens("alsasrc", "default")) return {"alsasrc device=default", "ALSA's default capture device"};
        if (opens("alsasrc", alsa.c_str())) return {"alsasrc device=" + alsa, "the ALSA capture device " + alsa};
    }
    return {test + "sine", "the test tone (no capture device answers)"};
}

// GStreamer calls these on its own threads with a raw VoiceTalk pointer, so the pipelines must be
// stopped before the object goes. Shared members are therefore read under the mutex, and the
// counters are updated without it.
struct VoiceTalk::Callbacks {
    // Only the back channel is set up; the device's own streams are not asked for.
    static gboolean selectStream(GstElement*, guint id, GstCaps* caps, gpointer self) {
        auto* talk = static_cast<VoiceTalk*>(self);
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        if (!gst_structure_has_field(s, "a-sendonly")) return FALSE;
        std::lock_guard lock(talk->mutex_);
        // The first matching stream wins; a second one is refused so that the caps and the id keep
        // belonging together.
        if (talk->backchannelCaps_) return FALSE;
        talk->backchannelCaps_ = gst_caps_copy(caps);
        talk->backchannelId_ = id;
        trace("talk %d: back channel is stream %u", talk->handle_, id);
        return TRUE;
    }
    // The device's receiver reports show that it still takes the audio.
    static void onSsrcActive(GstElement*, guint, guint, gpointer self) {
        ++static_cast<VoiceTalk*>(self)->reportsReceived_;
    }
    static void onNewManager(GstElement*, GstElement* manager, gpointer self) {
        // The signal is looked up first because connecting to one the manager's type does not have
        // makes GLib log a warning.
        if (g_signal_lookup("on-ssrc-active", G_OBJECT_TYPE(manager)))
            g_signal_connect(manager, "on-ssrc-active", G_CALLBACK(onSsrcActive), self);
    }
    // Runs for each finished RTP packet on the sender pipeline's streaming thread and passes it to
    // the RTSP client.
    static GstFlowReturn onSample(GstAppSink* sink, gpointer self) {
        auto* talk = static_cast<VoiceTalk*>(self);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_OK;
        GstElement* rtsp = nullptr;
        guint id = 0;
        {
            // A reference of its own keeps the client alive after the lock is released, even if
            // teardown clears rtsp_ meanwhile. The lock is not held during the push, which may
            // block on the network. After a stop request packets are dropped.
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
        // A failed push is only left out of the count. Returning an error here would stop the
        // audio pipeline, whereas a lost connection is noticed by run().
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
    if (thread_.joinable()) {
        // The thread's own shared pointer can be the last one, and then the destructor runs on
        // that thread, where a join would wait for itself.
        if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
        else thread_.join();
    }
    // Does nothing after run() has torn down, because the pointers are null by then. The caps are
    // released afterwards, when no stream selection can still write them.
    teardown();
    if (backchannelCaps_) gst_caps_unref(backchannelCaps_);
}

// Starts the talk and waits up to startWait for a verdict. Returns 0 when audio is being sent, and
// also when the wait runs out undecided; the talk then goes on, and a later failure is posted as a
// message.
int VoiceTalk::start() {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* rtsp = gst_element_factory_make("rtspsrc", nullptr);
    if (!pipeline || !rtsp) {
        if (pipeline) gst_object_unref(pipeline);
        if (rtsp) gst_object_unref(rtsp);
        return KV_ERR_INTERNAL;
    }
    // A bit mask of rtspsrc's transports: 1 is UDP, 2 multicast, 4 TCP and 16 HTTP tunnelling.
    // Type 3 thus gives 20, TCP or HTTP, type 4 gives 7, and any value outside 1 to 4 means TCP
    // alone.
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
    g_signal_connect(rtsp, "new-manager", G_CALLBACK(Callbacks::onNewManager), this);
    gst_bin_add(GST_BIN(pipeline), rtsp);
    {
        // The bin owns the client, so rtsp_ is a borrowed pointer that is valid only as long as
        // pipeline_ is. Both are set before the thread starts, since run() reads pipeline_ first.
        std::lock_guard lock(mutex_);
        pipeline_ = pipeline;
        rtsp_ = rtsp;
    }
    // The thread keeps the talk alive until it has released the pipelines.
    thread_ = std::thread([self = shared_from_this()] { self->run(); });
    pthread_setname_np(thread_.native_handle(), "kv-talk");
    std::unique_lock lock(mutex_);
    // A startResult_ of -1 means undecided. The wait releases the mutex, which the stream
    // selection and run() need to reach a verdict.
    wake_.wait_for(lock, startWait, [this] { return startResult_ != -1; });
    startReturned_ = true;
    return startResult_ > 0 ? startResult_ : 0;
}

// Picks the G.711 format from the back channel's caps, then builds and starts the audio pipeline.
// Called on the talk thread once backchannelCaps_ is set. Returns 0 or an error code.
int VoiceTalk::buildSender() {
    GstCaps* caps;
    {
        std::lock_guard lock(mutex_);
        caps = gst_caps_ref(backchannelCaps_);
    }
    // The device's offer decides; of several G.711 formats, the preferred one is taken.
    bool preferAlaw = strcasestr(encoding_.c_str(), "alaw") || strcasecmp(encoding_.c_str(), "PCMA") == 0;
    std::string offered;
    int payload = -1;
    bool alaw = false;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        const char* name = gst_structure_get_string(s, "encoding-name");
        int pt = 0;
        if (!name || !gst_structure_get_int(s, "payload", &pt)) continue;
        if (!offered.empty()) offered += ",";
        offered += name;
        bool isAlaw = strcasecmp(name, "PCMA") == 0;
        if (!isAlaw && strcasecmp(name, "PCMU") != 0) continue;
        // The first G.711 format is kept as a fallback and a preferred one replaces it. With A-law
        // preferred and an offer of PCMU 0, then PCMA 8, payload goes from 0 to 8 and the loop
        // ends; with PCMU alone it stays 0.
        if (payload < 0 || isAlaw == preferAlaw) {
            payload = pt;
            alaw = isAlaw;
        }
        if (isAlaw == preferAlaw) break;
    }
    gst_caps_unref(caps);
    if (payload < 0) {
        trace("talk %d: the back channel takes %s, not G.711", handle_, offered.empty() ? "nothing" : offered.c_str());
        return KV_ERR_NOT_SUPPORTED;
    }
    TalkSource source = chooseTalkSource(source_);
    // Equal minimum and maximum ptime make the payloader cut packets of exactly 20 ms, 160 bytes
    // of G.711, whatever buffer size the source delivers. The leaky queue drops its oldest audio
    // beyond 200 ms, so a slow network costs sound rather than growing delay.
    std::string ptime = std::to_string(packetNs);
    std::string description = source.description +
                              " ! queue max-size-time=200000000 leaky=downstream ! audioconvert ! audioresample"
                              " ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! " +
                              (alaw ? "alawenc ! rtppcmapay" : "mulawenc ! rtppcmupay") + " pt=" +
                              std::to_string(payload) + " min-ptime=" + ptime + " max-ptime=" + ptime +
                              " ! appsink name=out sync=false";
    GError* error = nullptr;
    GstElement* sender = gst_parse_launch(description.c_str(), &error);
    if (!sender) {
        trace("talk %d: no audio pipeline: %s", handle_, error ? error->message : "?");
        g_clear_error(&error);
        return KV_ERR_INTERNAL;
    }
    // gst_parse_launch can report a recoverable problem and still return a pipeline, so the error
    // is cleared on success too.
    g_clear_error(&error);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(sender), "out");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = Callbacks::onSample;
    // Set before PLAYING so that the first packet already finds its callback.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    gst_object_unref(sink);
    {
        // Stored before the state change: if starting fails, teardown() still finds the pipeline
        // and releases it.
        std::lock_guard lock(mutex_);
        sender_ = sender;
    }
    if (gst_element_set_state(sender, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        trace("talk %d: %s does not start", handle_, source.name.c_str());
        return KV_ERR_INTERNAL;
    }
    trace("talk %d: sending %s as %s", handle_, source.name.c_str(), alaw ? "A-law" : "mu-law");
    return 0;
}

// The talk thread's whole life: plays the RTSP pipeline, starts the sender, watches for failure or
// stop, and tears both pipelines down. The first nonzero code ends the loop.
void VoiceTalk::run() {
    GstElement* pipeline;
    {
        // No extra reference is needed: the pipeline is released only by teardown(), which this
        // thread calls last, and the destructor cannot run while the thread holds its shared
        // pointer.
        std::lock_guard lock(mutex_);
        pipeline = pipeline_;
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    int code = 0;
    GstBus* senderBus = nullptr;  // once the audio's pipeline runs
    bool played = false;
    // The device's receiver reports: once they come, a silence of three stall timeouts is a loss.
    long long reports = 0;
    auto reportAt = std::chrono::steady_clock::now();
    while (true) {
        // The timeout bounds each turn, so the checks below run at least about every 100 ms even
        // on a silent bus.
        GstMessage* message = gst_bus_timed_pop(bus, 100 * GST_MSECOND);
        if (message) {
            switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR: {
                code = errorCode(message);
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                trace("talk %d: %s", handle_, error ? error->message : "error");
                g_clear_error(&error);
                break;
            }
            case GST_MESSAGE_WARNING: {
                // The RTSP client only warns when the device closes the connection or it breaks.
                GError* error = nullptr;
                gst_message_parse_warning(message, &error, nullptr);
                trace("talk %d: %s", handle_, error ? error->message : "warning");
                if (error && error->domain == GST_RESOURCE_ERROR &&
                    (error->code == GST_RESOURCE_ERROR_READ || error->code == GST_RESOURCE_ERROR_WRITE))
                    code = KV_ERR_CONNECT;
                g_clear_error(&error);
                break;
            }
            case GST_MESSAGE_PROGRESS: {
                GstProgressType type;
                gchar *progressCode = nullptr, *text = nullptr;
                gst_message_parse_progress(message, &type, &progressCode, &text);
                // Audio is sent once the device has answered PLAY.
                if (type == GST_PROGRESS_TYPE_COMPLETE && g_strcmp0(progressCode, "request") == 0 && text &&
                    std::strstr(text, "PLAY"))
                    played = true;
                g_free(progressCode);
                g_free(text);
                break;
            }
            case GST_MESSAGE_EOS:
                trace("talk %d: end of stream", handle_);
                code = KV_ERR_CONNECT;
                break;
            default:
                break;
            }
            gst_message_unref(message);
        }
        bool stop, haveCaps;
        {
            // Copied under the lock and used after it, because buildSender() takes the same mutex.
            std::lock_guard lock(mutex_);
            stop = stopRequested_;
            haveCaps = backchannelCaps_ != nullptr;
        }
        if (stop) break;
        // Runs once: success sets senderBus, and failure sets a code that ends the loop in this
        // turn.
        if (!code && played && !senderBus) {
            if (!haveCaps) {
                trace("talk %d: the stream has no back channel", handle_);
                code = KV_ERR_NOT_SUPPORTED;
            } else if (!(code = buildSender())) {
                std::lock_guard lock(mutex_);
                senderBus = gst_element_get_bus(sender_);
                if (startResult_ == -1) startResult_ = 0;
                wake_.notify_all();
            }
        }
        // The capture device can fail while the talk runs (unplugged, its server gone).
        if (GstMessage* failure = senderBus ? gst_bus_pop_filtered(senderBus, GST_MESSAGE_ERROR) : nullptr) {
            GError* error = nullptr;
            gst_message_parse_error(failure, &error, nullptr);
            trace("talk %d: the audio source failed: %s", handle_, error ? error->message : "?");
            g_clear_error(&error);
            gst_message_unref(failure);
            // An earlier code is kept, as it names the first cause.
            if (!code) code = KV_ERR_INTERNAL;
        }
        auto now = std::chrono::steady_clock::now();
        // The silence is timed from the turn that last saw the count change; a stall timeout of
        // 5000 ms allows 15 s. A device that has never sent a report is not judged by this.
        if (long long seen = reportsReceived_.load(); seen != reports) {
            reports = seen;
            reportAt = now;
        } else if (!code && reports > 0 &&
                   now - reportAt > 3 * std::chrono::milliseconds(settings().stallTimeoutMs.load())) {
            trace("talk %d: the device sends no more reports", handle_);
            code = KV_ERR_CONNECT;
        }
        if (code) {
            bool post;
            {
                // Reading startReturned_ and setting startResult_ under one lock keeps a failure
                // during the start from being posted as well as returned. The message itself goes
                // out after the lock is released, since its handler may call stop(), which takes
                // the mutex.
                std::lock_guard lock(mutex_);
                post = startReturned_ && !stopRequested_;
                if (startResult_ == -1) startResult_ = code;
                wake_.notify_all();
            }
            setLastError(code);
            // A failure after the start is a message; one during the start is the start's result.
            if (post) postMessage(handle_, KV_MSG_VOICE_TALK);
            break;
        }
    }
    gst_object_unref(bus);
    if (senderBus) gst_object_unref(senderBus);
    trace("talk %d: ends after %lld packets and %lld reports from the device", handle_, packetsSent_.load(),
          reportsReceived_.load());
    teardown();
}

// Stops and releases both pipelines; a second call finds null pointers and does nothing.
void VoiceTalk::teardown() {
    GstElement *pipeline, *sender;
    {
        // The pointers are taken under the lock but the pipelines stopped outside it. Going to
        // NULL waits for the streaming threads, and one of them may be in onSample waiting for
        // this mutex.
        std::lock_guard lock(mutex_);
        pipeline = pipeline_;
        sender = sender_;
        pipeline_ = rtsp_ = sender_ = nullptr;
    }
    // The sender goes first, so no packet is still on its way to the RTSP client when that is shut
    // down.
    if (sender) {
        gst_element_set_state(sender, GST_STATE_NULL);
        gst_object_unref(sender);
    }
    if (pipeline) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
}

// Ends the talk and, unless called on the talk thread, returns only after the pipelines are
// released. No message is posted for a failure found after the request.
void VoiceTalk::stop() {
    GstBus* bus = nullptr;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        // The bus reference is taken under the lock, before teardown can release the pipeline, and
        // stays valid for the post below.
        if (pipeline_) bus = gst_element_get_bus(pipeline_);
    }
    wake_.notify_all();
    // Wakes the talk's thread at once.
    if (bus) {
        gst_bus_post(bus, gst_message_new_application(nullptr, gst_structure_new_empty("kovel-talk-stop")));
        gst_object_unref(bus);
    }
    // True when start() never got as far as its thread, or after an earlier stop.
    if (!thread_.joinable()) return;
    // Called from the talk's own message: the thread ends once the message handler returns.
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Joining itself would fail. The shared pointer held by the thread keeps the object alive
        // until run() has finished its teardown.
        thread_.detach();
        return;
    }
    thread_.join();
}

}  // namespace kovel
