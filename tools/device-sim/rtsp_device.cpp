#include "rtsp_device.h"

#include "archive_cache.h"
#include "fisheye_scene.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/rtsp-server/rtsp-server.h>
// These headers lack C linkage declarations.
extern "C" {
#include <gst/rtsp-server/rtsp-onvif-media-factory.h>
#include <gst/rtsp-server/rtsp-onvif-media.h>
#include <gst/rtsp-server/rtsp-onvif-server.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

namespace devsim {

namespace {

constexpr std::uint64_t ntpEpochOffsetSeconds = 2208988800ull;  // 1900-01-01 to 1970-01-01

struct DeviceState {
    DeviceOptions options;
    GstRTSPServer* server = nullptr;
    GstRTSPAuth* auth = nullptr;
    std::string basicToken;
    std::atomic<std::int64_t> stallUntilMs{0};
    std::atomic<std::uint64_t> corruptCounter{0};
    std::mutex talkMutex;
    TalkStats talk;  // guarded by talkMutex
    std::string archiveH264;
    std::string archiveH265;
    GstClockTime archiveDuration = 0;
    // Pictures stamped and coded on each live mount, by channel*100+stream; the map is filled while
    // mounting, before any media runs, so readers on other threads see a fixed set of counters.
    std::map<int, std::unique_ptr<std::atomic<std::uint64_t>>> framesSent;
};

// Kept for the whole process and never destroyed: GStreamer's streaming threads still run the
// probes (frame counters, stalls) while the process exits, after static objects are destroyed.
DeviceState& state() {
    static DeviceState* instance = new DeviceState;
    return *instance;
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Drops media while a stall is in force: the connection stays open, nothing arrives.
GstPadProbeReturn stallProbe(GstPad*, GstPadProbeInfo*, gpointer) {
    return nowMs() < state().stallUntilMs.load() ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

// Flips bytes in the payload of every fifth packet.
GstPadProbeReturn corruptProbe(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || state().corruptCounter.fetch_add(1) % 5 != 0) return GST_PAD_PROBE_OK;
    buffer = gst_buffer_make_writable(buffer);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (gst_rtp_buffer_map(buffer, GST_MAP_READWRITE, &rtp)) {
        guint size = gst_rtp_buffer_get_payload_len(&rtp);
        auto* payload = static_cast<guint8*>(gst_rtp_buffer_get_payload(&rtp));
        for (guint i = 2; i < size; i += 7) payload[i] ^= 0x5A;
        gst_rtp_buffer_unmap(&rtp);
    }
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

void addStallProbes(GstElement* element) {
    for (int i = 0; i < 4; ++i) {
        std::string name = "pay" + std::to_string(i);
        GstElement* pay = gst_bin_get_by_name(GST_BIN(element), name.c_str());
        if (!pay) continue;
        GstPad* pad = gst_element_get_static_pad(pay, "src");
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          stallProbe, nullptr, nullptr);
        gst_object_unref(pad);
        gst_object_unref(pay);
    }
}

// Counts and stores what a back channel receives; a stalled device takes nothing.
GstFlowReturn onTalkSample(GstAppSink* sink, gpointer user) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_EOS;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (nowMs() >= state().stallUntilMs.load() && buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        auto* samples = reinterpret_cast<const gint16*>(map.data);
        std::size_t count = map.size / 2;
        std::uint64_t loud = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (samples[i] > 300 || samples[i] < -300) ++loud;
        {
            std::lock_guard lock(state().talkMutex);
            state().talk.samples += count;
            state().talk.loudSamples += loud;
        }
        auto* file = static_cast<std::FILE*>(user);
        if (file) std::fwrite(map.data, 1, map.size, file);
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// A live media is shared, and a client sets up only the streams it wants: a talk sets up the back
// channel alone. The RTP session output of a stream nobody set up leads nowhere, and a packet
// pushed there fails as "not linked". That error marks the media's bin as failed, so the state
// change to PLAYING that the server makes at PLAY stops at that bin and never reaches the sources
// it has just added to receive the back channel (a udpsrc, or the appsrc fed from the TCP
// connection): they stay stopped and nothing the client sends is read. Such packets are dropped
// at the session's output instead. The probe is not a blocking one, so it sees packets only once
// the server has released the streams at PLAY, and it lets everything pass once a client's
// transport is linked.
GstPadProbeReturn unlinkedSendProbe(GstPad* pad, GstPadProbeInfo*, gpointer) {
    return gst_pad_is_linked(pad) ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

// A stalled device sends no RTCP either: no sender reports, and no receiver reports on what a back
// channel receives. Reports that leave on a client's transport of a media with a back channel are
// counted (the talk's only set-up stream is its back channel).
GstPadProbeReturn rtcpProbe(GstPad* pad, GstPadProbeInfo*, gpointer talkMedia) {
    if (nowMs() < state().stallUntilMs.load()) return GST_PAD_PROBE_DROP;
    if (talkMedia && gst_pad_is_linked(pad)) {
        std::lock_guard lock(state().talkMutex);
        ++state().talk.reports;
    }
    return GST_PAD_PROBE_OK;
}

void onSessionPadAdded(GstElement*, GstPad* pad, gpointer talkMedia) {
    auto type = GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);
    if (g_str_has_prefix(GST_PAD_NAME(pad), "send_rtp_src_"))
        gst_pad_add_probe(pad, type, unlinkedSendProbe, nullptr, nullptr);
    else if (g_str_has_prefix(GST_PAD_NAME(pad), "send_rtcp_src_"))
        gst_pad_add_probe(pad, type, rtcpProbe, talkMedia, nullptr);
}

void onPipelineElementAdded(GstBin*, GstElement* element, gpointer talkMedia) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "rtpbin") == 0)
        g_signal_connect(element, "pad-added", G_CALLBACK(onSessionPadAdded), talkMedia);
}

// The device reports on what its back channel receives twice a second (RTCP receiver reports; the
// RTP sessions default to at least 5 s between reports), so that a client notices soon when the
// reports stop.
void onTalkMediaPrepared(GstRTSPMedia* media, gpointer) {
    for (guint i = 0; i < gst_rtsp_media_n_streams(media); ++i) {
        GstRTSPStream* stream = gst_rtsp_media_get_stream(media, i);
        if (!stream || !gst_rtsp_stream_is_receiver(stream)) continue;
        if (GObject* session = gst_rtsp_stream_get_rtpsession(stream)) {
            g_object_set(session, "rtcp-min-interval", guint64(500 * GST_MSECOND), nullptr);
            g_object_unref(session);
        }
    }
}

// The server adds its RTP session manager to the media's pipeline when it prepares the media.
void watchSessions(GstElement* mediaElement, bool talkMedia) {
    GstObject* pipeline = gst_object_get_parent(GST_OBJECT(mediaElement));
    if (!pipeline || !GST_IS_BIN(pipeline)) {
        std::fprintf(stderr, "device-sim: a live media without its pipeline\n");
        if (pipeline) gst_object_unref(pipeline);
        return;
    }
    g_signal_connect(pipeline, "element-added", G_CALLBACK(onPipelineElementAdded),
                     talkMedia ? GINT_TO_POINTER(1) : nullptr);
    gst_object_unref(pipeline);
}

void onLiveMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer corrupt) {
    GstElement* element = gst_rtsp_media_get_element(media);
    addStallProbes(element);
    if (corrupt) {
        GstElement* pay = gst_bin_get_by_name(GST_BIN(element), "pay0");
        GstPad* pad = gst_element_get_static_pad(pay, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, corruptProbe, nullptr, nullptr);
        gst_object_unref(pad);
        gst_object_unref(pay);
    }
    GstElement* talk = gst_bin_get_by_name(GST_BIN(element), "talksink");
    watchSessions(element, talk != nullptr);
    if (talk) {
        int session;
        {
            std::lock_guard lock(state().talkMutex);
            session = ++state().talk.sessions;
            ++state().talk.open;
        }
        g_object_weak_ref(
            G_OBJECT(media),
            [](gpointer, GObject*) {
                std::lock_guard lock(state().talkMutex);
                --state().talk.open;
            },
            nullptr);
        g_signal_connect(media, "prepared", G_CALLBACK(onTalkMediaPrepared), nullptr);
        std::FILE* file = nullptr;
        if (!state().options.workDir.empty()) {
            std::string path = state().options.workDir + "/talk-" + std::to_string(session) + ".raw";
            file = std::fopen(path.c_str(), "wb");
        }
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = onTalkSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(talk), &callbacks, file,
                                   [](gpointer f) { if (f) std::fclose(static_cast<std::FILE*>(f)); });
        gst_object_unref(talk);
    }
    gst_object_unref(element);
}

// A live stream has no timeline to place a PLAY in: a Range in npt (ffmpeg sends "npt=0.000-" with
// every PLAY) would make the server seek the shared live media. That seek blocks the media's
// streams and waits for each to reach its block while holding the media's lock; with other clients
// of the mount starting at the same time the media stays paused and every client of the mount,
// and every new one, stalls for good (seen with 16 to 64 clients connecting at once). Live mounts
// play from now, as a camera does; recordings keep their clock ranges (ONVIF replay).
GstRTSPStatusCode onPrePlayRequest(GstRTSPClient*, GstRTSPContext* context, gpointer) {
    if (!context || !context->request || !context->uri || !context->uri->abspath ||
        !g_str_has_prefix(context->uri->abspath, "/PSIA/streaming/channels/"))
        return GST_RTSP_STS_OK;
    gchar* range = nullptr;
    while (gst_rtsp_message_get_header(context->request, GST_RTSP_HDR_RANGE, &range, 0) == GST_RTSP_OK && range) {
        while (*range == ' ') ++range;
        if (!g_str_has_prefix(range, "npt")) break;
        gst_rtsp_message_remove_header(context->request, GST_RTSP_HDR_RANGE, 0);
    }
    return GST_RTSP_STS_OK;
}

void onClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer) {
    g_signal_connect(client, "pre-play-request", G_CALLBACK(onPrePlayRequest), nullptr);
}

void addRole(GstRTSPMediaFactory* factory) {
    if (state().options.user.empty()) return;
    gst_rtsp_media_factory_add_role(factory, "user", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                    GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
}

// A key frame a second. With a bitrate the encoders keep to it (constant bitrate); without one they
// use their own default, which the plain patterns stay far below. The busy picture is coded in H.264
// as cameras code it: High profile (the caps after the encoder ask for it; without them the encoder
// settles on Constrained Baseline, which has no CABAC), CABAC and deblocking (the ultrafast preset
// leaves both out, which makes decoding unusually cheap), one slice a picture, no B-frames. The plain
// patterns keep ultrafast, Constrained Baseline. H.265 has CABAC and deblocking at every preset.
std::string encoderChain(bool h265, int fps, int kbps, bool busy) {
    std::string bitrate = kbps > 0 ? " bitrate=" + std::to_string(kbps) : "";
    if (h265)
        return "x265enc tune=zerolatency speed-preset=ultrafast key-int-max=" + std::to_string(fps) + bitrate +
               " ! h265parse ! rtph265pay name=pay0 pt=96 config-interval=-1";
    return "x264enc tune=zerolatency speed-preset=" + std::string(busy ? "superfast" : "ultrafast") +
           " bframes=0 threads=1 key-int-max=" + std::to_string(fps) + bitrate +
           (busy ? " ! video/x-h264,profile=high" : "") + " ! h264parse ! rtph264pay name=pay0 pt=96 config-interval=-1";
}

// The live picture before its stamp. Plain: one test pattern. Busy, like a camera's picture: a
// detailed, coloured still background (two patterns blended), light noise that changes every frame
// (generated at half size and scaled up, so its grain is two pixels), and two moving objects (balls
// in their own panes, a fifth of the width each). Still patterns are drawn once; the noise and the
// objects are drawn anew for every frame.
std::string videoSource(VideoPattern pattern, int channel, int width, int height, int fps) {
    if (pattern == VideoPattern::plain)
        return "videotestsrc is-live=true pattern=" + std::string(channel % 3 == 0 ? "smpte" : "ball");
    auto caps = [fps](int w, int h) {
        return "video/x-raw,format=I420,width=" + std::to_string(std::max(2, w & ~1)) +
               ",height=" + std::to_string(std::max(2, h & ~1)) + ",framerate=" + std::to_string(fps) + "/1";
    };
    const std::string full = caps(width, height);
    const std::string object = caps(width / 5, height / 4);
    return "videotestsrc is-live=true pattern=colors ! " + full + " ! mix. "
           "videotestsrc is-live=true pattern=zone-plate kx2=8 ky2=8 ! " + full + " ! mix. "
           "videotestsrc is-live=true pattern=snow ! " + caps(width / 2, height / 2) + " ! mix. "
           "videotestsrc is-live=true pattern=ball motion=sweep ! " + object + " ! mix. "
           "videotestsrc is-live=true pattern=ball motion=wavy ! " + object + " ! mix. "
           "compositor name=mix sink_1::alpha=0.6 sink_2::alpha=0.1 sink_2::width=" + std::to_string(width) +
           " sink_2::height=" + std::to_string(height) + " sink_3::xpos=" + std::to_string(width * 11 / 16) +
           " sink_3::ypos=" + std::to_string(height * 9 / 16) + " sink_4::xpos=" + std::to_string(width / 6) +
           " sink_4::ypos=" + std::to_string(height / 5);
}

// The sender's wall clock at capture, drawn into every live picture before it is encoded so that a
// receiver can measure camera-to-screen latency from the picture alone. A band over the top tenth of
// the picture holds 32 equal cells, white or black: cell 0 white and cell 1 black (markers), cells
// 2..25 the wall-clock milliseconds modulo 2^24 (most significant bit first, white is 1), cells 26..31
// a check: the XOR of the four 6-bit groups of that number and 42. Large cells survive scaling down to
// 240x135 and compression.
constexpr int stampCells = 32;

std::uint32_t stampCheck(std::uint32_t value) {
    return ((value >> 18) ^ (value >> 12) ^ (value >> 6) ^ value ^ 42u) & 63u;
}

// What a live mount's stamp probe needs: the picture size and the mount's frame counter. One per
// mount, made while mounting and kept for the process.
struct StampTarget {
    int width;
    int height;
    std::atomic<std::uint64_t>* frames;
};

GstPadProbeReturn stampProbe(GstPad*, GstPadProbeInfo* info, gpointer user) {
    const auto* target = static_cast<const StampTarget*>(user);
    const int width = target->width;
    const int height = target->height;
    target->frames->fetch_add(1, std::memory_order_relaxed);
    const int band = std::max(8, height / 10) & ~1;
    if (width < stampCells || height < band) return GST_PAD_PROBE_OK;
    // I420 laid out as GStreamer lays it out without a video meta.
    const int yStride = (width + 3) & ~3;
    const int cStride = (((width + 1) / 2) + 3) & ~3;
    const std::size_t uOffset = std::size_t(yStride) * std::size_t((height + 1) & ~1);
    const std::size_t vOffset = uOffset + std::size_t(cStride) * std::size_t((height + 1) / 2);
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_PAD_PROBE_OK;
    if (map.size >= vOffset + std::size_t(cStride) * std::size_t((height + 1) / 2)) {
        const std::uint32_t value = std::uint32_t((g_get_real_time() / 1000) & 0xFFFFFF);
        const std::uint32_t check = stampCheck(value);
        for (int cell = 0; cell < stampCells; ++cell) {
            bool white = cell == 0 || (cell >= 2 && cell < 26 && ((value >> (25 - cell)) & 1u)) ||
                         (cell >= 26 && ((check >> (31 - cell)) & 1u));
            const int left = cell * width / stampCells;
            const int right = (cell + 1) * width / stampCells;
            for (int y = 0; y < band; ++y)
                std::memset(map.data + std::size_t(y) * yStride + left, white ? 235 : 16, std::size_t(right - left));
        }
        for (int y = 0; y < band / 2; ++y) {
            std::memset(map.data + uOffset + std::size_t(y) * cStride, 128, std::size_t((width + 1) / 2));
            std::memset(map.data + vOffset + std::size_t(y) * cStride, 128, std::size_t((width + 1) / 2));
        }
    }
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

void onStampedMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer target) {
    GstElement* element = gst_rtsp_media_get_element(media);
    if (GstElement* stamp = gst_bin_get_by_name(GST_BIN(element), "stamp")) {
        GstPad* pad = gst_element_get_static_pad(stamp, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, stampProbe, target, nullptr);
        gst_object_unref(pad);
        gst_object_unref(stamp);
    }
    gst_object_unref(element);
}

void mountLive(GstRTSPMountPoints* mounts, int channel, int stream) {
    const DeviceOptions& o = state().options;
    bool h265 = channel % 2 == 0;
    int width = stream == 1 ? o.width : o.width / 2;
    int height = stream == 1 ? o.height : o.height / 2;
    const bool busy = o.pattern == VideoPattern::busy;
    const int kbps = stream == 1 ? o.bitrateKbps : (o.bitrateKbps + 3) / 4;
    std::string launch =
        "( " + videoSource(o.pattern, channel, width, height, o.fps) +
        " ! capsfilter name=stamp caps=video/x-raw,format=I420,width=" + std::to_string(width) +
        ",height=" + std::to_string(height) + ",framerate=" + std::to_string(o.fps) +
        "/1 ! clockoverlay halignment=left valignment=bottom "
        "time-format=\"%Y-%m-%d %H:%M:%S\" text=\"CH" + std::to_string(channel) + "\" ! queue ! " +
        encoderChain(h265, o.fps, kbps, busy) +
        "  audiotestsrc is-live=true wave=sine freq=440 volume=0.2 samplesperbuffer=320 "
        "! audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay name=pay1 pt=0 )";
    GstRTSPMediaFactory* factory = gst_rtsp_onvif_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    gst_rtsp_media_factory_set_media_gtype(factory, GST_TYPE_RTSP_ONVIF_MEDIA);
    gst_rtsp_onvif_media_factory_set_backchannel_launch(
        GST_RTSP_ONVIF_MEDIA_FACTORY(factory),
        "( capsfilter caps=\"application/x-rtp,media=audio,payload=0,clock-rate=8000,encoding-name=PCMU\" "
        "name=depay_backchannel ! rtppcmudepay ! mulawdec ! appsink name=talksink async=false sync=false )");
    gst_rtsp_onvif_media_factory_set_backchannel_bandwidth(GST_RTSP_ONVIF_MEDIA_FACTORY(factory), 64000);
    g_signal_connect(factory, "media-configure", G_CALLBACK(onLiveMediaConfigure), nullptr);
    auto& frames = state().framesSent[channel * 100 + stream];
    frames = std::make_unique<std::atomic<std::uint64_t>>(0);
    auto* target = new StampTarget{width, height, frames.get()};
    g_signal_connect(factory, "media-configure", G_CALLBACK(onStampedMediaConfigure), target);
    addRole(factory);
    std::string path = "/PSIA/streaming/channels/" + std::to_string(channel * 100 + stream);
    gst_rtsp_mount_points_add_factory(mounts, path.c_str(), factory);
}

void mountFault(GstRTSPMountPoints* mounts, const char* path, const std::string& launch, bool corrupt) {
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    g_signal_connect(factory, "media-configure", G_CALLBACK(onLiveMediaConfigure),
                     corrupt ? GINT_TO_POINTER(1) : nullptr);
    addRole(factory);
    gst_rtsp_mount_points_add_factory(mounts, path, factory);
}

// ---- Device analytics ------------------------------------------------------------------------
// /PSIA/streaming/channels/9903: H.264 video (pay0) and an ONVIF metadata track (pay1, RTP encoding
// VND.ONVIF.METADATA, 90 kHz). Five times a second a tt:MetadataStream document with one
// tt:VideoAnalytics frame of two objects, split over packets of at most metadataChunk bytes (the
// marker bit on the last one), timestamped from the wall clock:
// - object 1, "Human": a still box, left -0.5, top 0.5, right 0, bottom -0.25 (ONVIF's normalized
//   coordinates, y up), that is x 25 %..50 % and y 25 %..62.5 % of the picture;
// - object 2, "Vehicle": a box 0.3 wide from y -0.4 to -0.8 whose left edge sweeps from 0.2 to 0.6
//   and back every 4 s of wall-clock time, with a triangle (tt:Polygon) inside it.
constexpr std::size_t metadataChunk = 400;
constexpr int metadataPeriodMs = 200;

struct MetadataSender {
    std::uint16_t sequence = 0;
};

std::string metadataDocument(std::int64_t wallMs) {
    char utc[64];
    std::time_t seconds = std::time_t(wallMs / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    std::snprintf(utc, sizeof utc, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, int(wallMs % 1000));
    const double phase = double(wallMs % 4000) / 2000.0;  // 0..2
    const double left = 0.2 + 0.4 * (phase <= 1 ? phase : 2 - phase);
    const double right = left + 0.3;
    char moving[640];
    std::snprintf(moving, sizeof moving,
                  "<tt:Object ObjectId=\"2\"><tt:Appearance><tt:Shape>"
                  "<tt:BoundingBox left=\"%.4f\" top=\"-0.4\" right=\"%.4f\" bottom=\"-0.8\"/>"
                  "<tt:CenterOfGravity x=\"%.4f\" y=\"-0.6\"/>"
                  "<tt:Polygon><tt:Point x=\"%.4f\" y=\"-0.8\"/><tt:Point x=\"%.4f\" y=\"-0.8\"/>"
                  "<tt:Point x=\"%.4f\" y=\"-0.4\"/></tt:Polygon></tt:Shape>"
                  "<tt:Class><tt:Type Likelihood=\"0.8\">Vehicle</tt:Type></tt:Class></tt:Appearance></tt:Object>",
                  left, right, (left + right) / 2, left, right, (left + right) / 2);
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<tt:MetadataStream xmlns:tt=\"http://www.onvif.org/ver10/schema\">"
                       "<tt:VideoAnalytics><tt:Frame UtcTime=\"") +
           utc +
           "\"><tt:Object ObjectId=\"1\"><tt:Appearance><tt:Shape>"
           "<tt:BoundingBox left=\"-0.5\" top=\"0.5\" right=\"0.0\" bottom=\"-0.25\"/>"
           "<tt:CenterOfGravity x=\"-0.25\" y=\"0.125\"/></tt:Shape>"
           "<tt:Class><tt:Type Likelihood=\"0.9\">Human</tt:Type></tt:Class></tt:Appearance></tt:Object>" +
           moving + "</tt:Frame></tt:VideoAnalytics></tt:MetadataStream>";
}

// appsrc's need-data, on its streaming thread: waits for the next period of the wall clock, then
// pushes that moment's document.
void onMetadataNeeded(GstElement* source, guint, gpointer user) {
    auto* sender = static_cast<MetadataSender*>(user);
    std::int64_t wallMs = g_get_real_time() / 1000;
    const std::int64_t dueMs = (wallMs / metadataPeriodMs + 1) * metadataPeriodMs;
    g_usleep(gulong((dueMs - wallMs) * 1000));
    wallMs = dueMs;
    const std::string document = metadataDocument(wallMs);
    const auto rtpTime = std::uint32_t(std::uint64_t(wallMs) * 90);
    for (std::size_t offset = 0; offset < document.size(); offset += metadataChunk) {
        const std::size_t size = std::min(metadataChunk, document.size() - offset);
        GstBuffer* buffer = gst_rtp_buffer_new_allocate(guint(size), 0, 0);
        GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
        if (!gst_rtp_buffer_map(buffer, GST_MAP_WRITE, &rtp)) {
            gst_buffer_unref(buffer);
            return;
        }
        gst_rtp_buffer_set_payload_type(&rtp, 107);
        gst_rtp_buffer_set_ssrc(&rtp, 0x4D455441);
        gst_rtp_buffer_set_seq(&rtp, sender->sequence++);
        gst_rtp_buffer_set_timestamp(&rtp, rtpTime);
        gst_rtp_buffer_set_marker(&rtp, offset + size == document.size());
        std::memcpy(gst_rtp_buffer_get_payload(&rtp), document.data() + offset, size);
        gst_rtp_buffer_unmap(&rtp);
        GstFlowReturn result = GST_FLOW_OK;
        g_signal_emit_by_name(source, "push-buffer", buffer, &result);
        gst_buffer_unref(buffer);
        if (result != GST_FLOW_OK) return;
    }
}

// The server reads a stream's payload type from its payloader's "pt" property: the metadata
// source is an appsrc with that property added (element "zelvanemetadatasrc").
constexpr guint metadataPayloadType = 107;

void metadataSourceGetProperty(GObject* object, guint id, GValue* value, GParamSpec* property) {
    if (id == 1) g_value_set_uint(value, metadataPayloadType);
    else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
}

void metadataSourceClassInit(gpointer klass, gpointer) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->get_property = metadataSourceGetProperty;
    g_object_class_install_property(objectClass, 1,
                                    g_param_spec_uint("pt", "Payload type", "The payload type of the packets", 0,
                                                      127, metadataPayloadType, G_PARAM_READABLE));
}

bool registerMetadataSource() {
    GstElement* probe = gst_element_factory_make("appsrc", nullptr);
    if (!probe) return false;
    const GType parent = G_OBJECT_TYPE(probe);
    gst_object_unref(probe);
    GTypeQuery query;
    g_type_query(parent, &query);
    const GType type = g_type_register_static_simple(parent, "ZelvaneMetadataSrc", query.class_size,
                                                     metadataSourceClassInit, query.instance_size, nullptr,
                                                     GTypeFlags(0));
    return gst_element_register(nullptr, "zelvanemetadatasrc", GST_RANK_NONE, type);
}

void onAnalyticsMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer) {
    GstElement* element = gst_rtsp_media_get_element(media);
    if (GstElement* source = gst_bin_get_by_name(GST_BIN(element), "pay1")) {
        g_signal_connect_data(source, "need-data", G_CALLBACK(onMetadataNeeded), new MetadataSender,
                              [](gpointer sender, GClosure*) { delete static_cast<MetadataSender*>(sender); },
                              GConnectFlags(0));
        gst_object_unref(source);
    }
    gst_object_unref(element);
}

void mountAnalytics(GstRTSPMountPoints* mounts) {
    if (!registerMetadataSource()) {
        std::fprintf(stderr, "device-sim: no appsrc, /PSIA/streaming/channels/9903 is not served\n");
        return;
    }
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(
        factory,
        "( videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=240,framerate=25/1 "
        "! x264enc tune=zerolatency speed-preset=ultrafast bframes=0 key-int-max=25 ! h264parse "
        "! rtph264pay name=pay0 pt=96 config-interval=-1 "
        "  zelvanemetadatasrc name=pay1 is-live=true format=time do-timestamp=true max-buffers=64 block=false "
        "caps=\"application/x-rtp,media=application,payload=107,clock-rate=90000,"
        "encoding-name=VND.ONVIF.METADATA\" )");
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    g_signal_connect(factory, "media-configure", G_CALLBACK(onLiveMediaConfigure), nullptr);
    g_signal_connect(factory, "media-configure", G_CALLBACK(onAnalyticsMediaConfigure), nullptr);
    addRole(factory);
    gst_rtsp_mount_points_add_factory(mounts, "/PSIA/streaming/channels/9903", factory);
}

// ---- Recorded tracks -------------------------------------------------------------------------
// The archive is one recording from recordStart for recordSeconds, served from an MP4 file. The
// replay timeline is absolute, in nanoseconds since 1900 (the ONVIF clock ranges): seeks coming
// from the server are moved into the file's timeline and everything flowing out is moved back.

GstClockTime archiveOrigin() {
    return (std::uint64_t(state().options.recordStartUnix) + ntpEpochOffsetSeconds) * GST_SECOND;
}

GstPadProbeReturn replayUpstreamProbe(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstClockTime origin = archiveOrigin();
    GstClockTime duration = state().archiveDuration;
    if (info->type & GST_PAD_PROBE_TYPE_QUERY_UPSTREAM) {
        GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
        if (GST_QUERY_TYPE(query) == GST_QUERY_SEEKING) {
            gst_query_set_seeking(query, GST_FORMAT_TIME, TRUE, gint64(origin), gint64(origin + duration));
            return GST_PAD_PROBE_HANDLED;
        }
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEEK) return GST_PAD_PROBE_OK;
    gdouble rate;
    GstFormat format;
    GstSeekFlags flags;
    GstSeekType startType, stopType;
    gint64 start, stop;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    if (format != GST_FORMAT_TIME) return GST_PAD_PROBE_OK;
    auto toFile = [&](gint64 t) -> gint64 {
        if (t < 0) return t;
        if (GstClockTime(t) <= origin) return 0;
        return gint64(std::min<GstClockTime>(GstClockTime(t) - origin, duration));
    };
    gint64 fileStart = startType == GST_SEEK_TYPE_SET ? toFile(start) : start;
    gint64 fileStop = stopType == GST_SEEK_TYPE_SET ? toFile(stop) : stop;
    // A reverse range arrives as it is written on the wire, from its later end to its earlier one.
    if (startType == GST_SEEK_TYPE_SET && stopType == GST_SEEK_TYPE_SET && fileStart > fileStop)
        std::swap(fileStart, fileStop);
    GstEvent* translated = gst_event_new_seek(rate, format, flags, startType, fileStart, stopType, fileStop);
    gst_event_set_seqnum(translated, gst_event_get_seqnum(event));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = translated;
    return GST_PAD_PROBE_OK;
}

// Frames outside the current segment have no stream time and are dropped (the archive is all
// key frames, so no frame depends on a dropped one).
GstPadProbeReturn replayDownstreamProbe(GstPad*, GstPadProbeInfo* info, gpointer user) {
    GstClockTime origin = archiveOrigin();
    auto* fileSegment = static_cast<GstSegment*>(user);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer* original = GST_PAD_PROBE_INFO_BUFFER(info);
        if (fileSegment->format == GST_FORMAT_TIME && GST_BUFFER_PTS_IS_VALID(original) &&
            !gst_segment_clip(fileSegment, GST_FORMAT_TIME, GST_BUFFER_PTS(original), GST_BUFFER_PTS(original),
                              nullptr, nullptr))
            return GST_PAD_PROBE_DROP;
        GstBuffer* buffer = gst_buffer_make_writable(original);
        if (GST_BUFFER_PTS_IS_VALID(buffer)) GST_BUFFER_PTS(buffer) += origin;
        if (GST_BUFFER_DTS_IS_VALID(buffer)) GST_BUFFER_DTS(buffer) += origin;
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return GST_PAD_PROBE_OK;
    const GstSegment* incoming;
    gst_event_parse_segment(event, &incoming);
    gst_segment_copy_into(incoming, fileSegment);
    GstSegment segment;
    gst_segment_copy_into(incoming, &segment);
    if (segment.format == GST_FORMAT_TIME) {
        segment.start += origin;
        if (GST_CLOCK_TIME_IS_VALID(segment.stop)) segment.stop += origin;
        else segment.stop = origin + state().archiveDuration;
        segment.time += origin;
        if (GST_CLOCK_TIME_IS_VALID(segment.position)) segment.position += origin;
        segment.duration = GST_CLOCK_TIME_NONE;
    }
    GstEvent* translated = gst_event_new_segment(&segment);
    gst_event_set_seqnum(translated, gst_event_get_seqnum(event));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = translated;
    return GST_PAD_PROBE_OK;
}

void onDemuxPad(GstElement*, GstPad* pad, gpointer queueSink) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const char* name = gst_structure_get_name(s);
    if (g_str_has_prefix(name, "video/") && !gst_pad_is_linked(static_cast<GstPad*>(queueSink)))
        gst_pad_link(pad, static_cast<GstPad*>(queueSink));
    gst_caps_unref(caps);
}

struct TrackFactory {
    GstRTSPOnvifMediaFactory parent;
};
struct TrackFactoryClass {
    GstRTSPOnvifMediaFactoryClass parent_class;
};

GType trackFactoryType();

GstElement* trackCreateElement(GstRTSPMediaFactory* factory, const GstRTSPUrl*) {
    bool h265 = g_object_get_data(G_OBJECT(factory), "h265") != nullptr;
    GstElement* top = gst_bin_new(nullptr);
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* demux = gst_element_factory_make("qtdemux", nullptr);
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    GstElement* payBin = gst_bin_new("pay0");
    GstElement* parse = gst_element_factory_make(h265 ? "h265parse" : "h264parse", nullptr);
    GstElement* pay = gst_element_factory_make(h265 ? "rtph265pay" : "rtph264pay", nullptr);
    GstElement* stamp = gst_element_factory_make("rtponviftimestamp", nullptr);
    GstElement* outQueue = gst_element_factory_make("queue", nullptr);
    g_object_set(source, "location", (h265 ? state().archiveH265 : state().archiveH264).c_str(), nullptr);
    g_object_set(pay, "config-interval", -1, "pt", 96, nullptr);
    g_object_set(stamp, "ntp-offset", G_GUINT64_CONSTANT(0), "set-e-bit", FALSE, "set-t-bit", FALSE,
                 "drop-out-of-segment", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(payBin), parse, pay, stamp, outQueue, nullptr);
    gst_element_link_many(parse, pay, stamp, outQueue, nullptr);
    GstPad* parseSink = gst_element_get_static_pad(parse, "sink");
    gst_element_add_pad(payBin, gst_ghost_pad_new("sink", parseSink));
    gst_object_unref(parseSink);
    GstPad* outSrc = gst_element_get_static_pad(outQueue, "src");
    gst_element_add_pad(payBin, gst_ghost_pad_new("src", outSrc));
    gst_object_unref(outSrc);
    gst_bin_add_many(GST_BIN(top), source, demux, queue, payBin, nullptr);
    gst_element_link(source, demux);
    gst_element_link(queue, payBin);
    GstPad* queueSink = gst_element_get_static_pad(queue, "sink");
    g_signal_connect_data(demux, "pad-added", G_CALLBACK(onDemuxPad), queueSink,
                          [](gpointer pad, GClosure*) { gst_object_unref(pad); }, GConnectFlags(0));
    gst_pad_add_probe(queueSink, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_UPSTREAM | GST_PAD_PROBE_TYPE_QUERY_UPSTREAM),
                      replayUpstreamProbe, nullptr, nullptr);
    gst_pad_add_probe(queueSink, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER),
                      replayDownstreamProbe, gst_segment_new(),
                      [](gpointer segment) { gst_segment_free(static_cast<GstSegment*>(segment)); });
    gst_element_set_clock(stamp, gst_system_clock_obtain());
    return top;
}

void trackFactoryClassInit(gpointer klass, gpointer) {
    GST_RTSP_MEDIA_FACTORY_CLASS(klass)->create_element = trackCreateElement;
}

GType trackFactoryType() {
    static GType type = 0;
    if (type == 0) {
        GTypeInfo info{};
        info.class_size = sizeof(TrackFactoryClass);
        info.class_init = trackFactoryClassInit;
        info.instance_size = sizeof(TrackFactory);
        type = g_type_register_static(GST_TYPE_RTSP_ONVIF_MEDIA_FACTORY, "DevSimTrackFactory", &info, GTypeFlags(0));
    }
    return type;
}

void onTrackMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer) {
    GstElement* element = gst_rtsp_media_get_element(media);
    addStallProbes(element);
    gst_object_unref(element);
}

void mountTrack(GstRTSPMountPoints* mounts, int channel, int stream) {
    auto* factory = GST_RTSP_MEDIA_FACTORY(g_object_new(trackFactoryType(), nullptr));
    if (channel % 2 == 0) g_object_set_data(G_OBJECT(factory), "h265", GINT_TO_POINTER(1));
    gst_rtsp_media_factory_set_media_gtype(factory, GST_TYPE_RTSP_ONVIF_MEDIA);
    gst_rtsp_onvif_media_factory_set_replay_support(GST_RTSP_ONVIF_MEDIA_FACTORY(factory), TRUE);
    gst_rtsp_media_factory_set_shared(factory, FALSE);
    g_signal_connect(factory, "media-configure", G_CALLBACK(onTrackMediaConfigure), nullptr);
    addRole(factory);
    std::string path = "/PSIA/streaming/tracks/" + std::to_string(channel * 100 + stream);
    gst_rtsp_mount_points_add_factory(mounts, path.c_str(), factory);
}

// Encodes the archive once at start: a moving pattern with its own time in the picture. With a
// cache folder, an archive an earlier start encoded the same way is copied instead.
bool makeArchive(const std::string& path, bool h265) {
    const DeviceOptions& o = state().options;
    int frames = o.recordSeconds * o.fps;
    int gop = 1;  // every frame a key frame: exact frame steps and reverse play need no decoding chains
    std::string encoder = h265 ? "x265enc speed-preset=ultrafast key-int-max=" + std::to_string(gop) + " ! h265parse"
                               : "x264enc speed-preset=ultrafast bframes=0 key-int-max=" + std::to_string(gop) +
                                     " ! h264parse";
    std::string encoding = "videotestsrc num-buffers=" + std::to_string(frames) +
                           " pattern=ball ! video/x-raw,width=" + std::to_string(o.width) +
                           ",height=" + std::to_string(o.height) + ",framerate=" + std::to_string(o.fps) +
                           "/1 ! timeoverlay halignment=left valignment=bottom ! " + encoder + " ! mp4mux";
    if (!o.archiveCache.empty() && takeCachedArchive(o.archiveCache, encoding, path)) return true;
    std::string description = encoding + " ! filesink location=\"" + path + "\"";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        std::fprintf(stderr, "device-sim: archive pipeline: %s\n", error ? error->message : "?");
        g_clear_error(&error);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!ok) std::fprintf(stderr, "device-sim: could not encode the archive %s\n", path.c_str());
    if (ok && !o.archiveCache.empty()) storeCachedArchive(o.archiveCache, encoding, path);
    return ok;
}

// Loads the plugins of every element the mounts use before the first client comes: loading them
// while a back channel is being set up made the server ignore that talk's packets.
void loadPlugins() {
    const char* names[] = {"videotestsrc", "clockoverlay", "queue", "x264enc", "x265enc", "h264parse", "h265parse",
                           "rtph264pay", "rtph265pay", "audiotestsrc", "mulawenc", "rtppcmupay", "capsfilter",
                           "compositor", "rtppcmudepay", "mulawdec", "appsink", "filesrc", "qtdemux",
                           "rtponviftimestamp", "vp8enc", "rtpvp8pay", "rtpbin", "udpsrc", "udpsink", "multiudpsink", "appsrc",
                           "rtpjitterbuffer", "rtpptdemux", "rtpssrcdemux", "rtpsession", "funnel", "tee"};
    for (const char* name : names) {
        GstElement* element = gst_element_factory_make(name, nullptr);
        if (element) gst_object_unref(element);
    }
}

}  // namespace

const std::string& archivePath() { return state().archiveH264; }

std::string channelPicture(int channel, int stream) {
    const DeviceOptions& o = state().options;
    if (channel < 1 || channel > o.channels || (stream != 1 && stream != 2)) return "";
    const int width = stream == 1 ? o.width : o.width / 2;
    const int height = stream == 1 ? o.height : o.height / 2;
    // The live picture's source and label, taken once and coded as JPEG.
    const std::string description =
        videoSource(o.pattern, channel, width, height, o.fps) + " ! video/x-raw,format=I420,width=" +
        std::to_string(width) + ",height=" + std::to_string(height) +
        " ! clockoverlay halignment=left valignment=bottom time-format=\"%Y-%m-%d %H:%M:%S\" text=\"CH" +
        std::to_string(channel) + "\" ! jpegenc ! appsink name=out sync=false max-buffers=1";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        g_clear_error(&error);
        return "";
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstSample* sample = nullptr;
    g_signal_emit_by_name(sink, "try-pull-sample", GstClockTime(10 * GST_SECOND), &sample);
    std::string data;
    if (sample) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            data.assign(reinterpret_cast<const char*>(map.data), map.size);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return data;
}

bool RtspDevice::start(const DeviceOptions& options) {
    DeviceState& s = state();
    s.options = options;
    s.archiveH264 = options.workDir + "/archive-h264.mp4";
    s.archiveH265 = options.workDir + "/archive-h265.mp4";
    s.archiveDuration = GstClockTime(options.recordSeconds) * GST_SECOND;
    bool ok264 = false, ok265 = false;
    std::thread other([&] { ok265 = makeArchive(s.archiveH265, true); });
    ok264 = makeArchive(s.archiveH264, false);
    other.join();
    if (!ok264 || !ok265) return false;
    loadPlugins();

    s.server = gst_rtsp_onvif_server_new();
    gst_rtsp_server_set_address(s.server, "127.0.0.1");
    gst_rtsp_server_set_service(s.server, std::to_string(options.rtspPort).c_str());
    if (!options.user.empty()) {
        s.auth = gst_rtsp_auth_new();
        gst_rtsp_auth_set_supported_methods(s.auth, GstRTSPAuthMethod(GST_RTSP_AUTH_BASIC | GST_RTSP_AUTH_DIGEST));
        gchar* basic = gst_rtsp_auth_make_basic(options.user.c_str(), options.password.c_str());
        s.basicToken = basic;
        g_free(basic);
        setRefuseCredentials(false);
        gst_rtsp_server_set_auth(s.server, s.auth);
    }
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(s.server);
    for (int channel = 1; channel <= options.channels; ++channel) {
        for (int stream = 1; stream <= 2; ++stream) {
            mountLive(mounts, channel, stream);
            mountTrack(mounts, channel, stream);
        }
    }
    mountFault(mounts, "/PSIA/streaming/channels/9901",
               "( videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=10/1 "
               "! vp8enc deadline=1 ! rtpvp8pay name=pay0 pt=96 )",
               false);
    mountFault(mounts, "/PSIA/streaming/channels/9902",
               "( videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=240,framerate=25/1 "
               "! x264enc tune=zerolatency speed-preset=ultrafast bframes=0 key-int-max=25 ! h264parse "
               "! rtph264pay name=pay0 pt=96 config-interval=-1 )",
               true);
    mountAnalytics(mounts);
    GstRTSPMediaFactory* fisheye = fisheyeFactory(options.fisheyeSize, options.fps);
    addRole(fisheye);
    gst_rtsp_mount_points_add_factory(mounts, "/PSIA/streaming/channels/9904", fisheye);
    // The same scene in a picture too small to dewarp.
    GstRTSPMediaFactory* tinyFisheye = fisheyeFactory(fisheyeTinySize, options.fps);
    addRole(tinyFisheye);
    gst_rtsp_mount_points_add_factory(mounts, "/PSIA/streaming/channels/9905", tinyFisheye);
    g_object_unref(mounts);
    // Many clients connect at once (a grid of panes, a benchmark's peers): the default backlog of 5
    // made the kernel drop their connection requests while the main loop was busy, and each then
    // waited for its SYN to be sent again (1 s, 3 s, 7 s ...).
    gst_rtsp_server_set_backlog(s.server, 256);
    g_signal_connect(s.server, "client-connected", G_CALLBACK(onClientConnected), nullptr);
    if (gst_rtsp_server_attach(s.server, nullptr) == 0) {
        std::fprintf(stderr, "device-sim: cannot listen on 127.0.0.1:%u\n", unsigned(options.rtspPort));
        return false;
    }
    port_ = std::uint16_t(gst_rtsp_server_get_bound_port(s.server));
    return true;
}

void RtspDevice::stall(int milliseconds) { state().stallUntilMs = nowMs() + milliseconds; }

void RtspDevice::dropClients() {
    // Client connections belong to the main context: close them there.
    g_main_context_invoke(
        nullptr,
        [](gpointer) -> gboolean {
            gst_rtsp_server_client_filter(
                state().server, [](GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; },
                nullptr);
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

void RtspDevice::setRefuseCredentials(bool refuse) {
    DeviceState& s = state();
    if (!s.auth) return;
    gst_rtsp_auth_remove_basic(s.auth, s.basicToken.c_str());
    gst_rtsp_auth_remove_digest(s.auth, s.options.user.c_str());
    if (refuse) return;
    GstRTSPToken* token =
        gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "user", nullptr);
    gst_rtsp_auth_add_basic(s.auth, s.basicToken.c_str(), token);
    gst_rtsp_auth_add_digest(s.auth, s.options.user.c_str(), s.options.password.c_str(), token);
    gst_rtsp_token_unref(token);
}

std::map<int, std::uint64_t> RtspDevice::framesSent() {
    std::map<int, std::uint64_t> counts;
    for (const auto& [mount, frames] : state().framesSent) counts[mount] = frames->load(std::memory_order_relaxed);
    return counts;
}

TalkStats RtspDevice::talkStats() {
    std::lock_guard lock(state().talkMutex);
    return state().talk;
}

}  // namespace devsim
