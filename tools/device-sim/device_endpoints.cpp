/*
 * Answers the simulated device's HTTP requests. handle() picks the endpoint by path and method,
 * letting control requests through before it checks credentials. Small answers are built whole by
 * text(), while files and pictures go through streamed(), whose callback produces the body piece
 * by piece and can pace it, cut it short or stall. Uploads, configuration, upgrade state and the
 * refusal switch are shared between requests under one mutex; it is not recursive, so a method
 * that locks it must not be called with it held.
 */
#include "device_endpoints.h"

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

namespace devsim {

namespace {

// Taken from the steady clock, so a change of the system time can't disturb the upgrade's
// progress. Only differences between two values mean anything.
long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Turns every three bytes into four digits of six bits, so "a:b" becomes "YTpi". The casts to
// unsigned char keep bytes above 127 from spilling sign bits into their neighbours.
std::string base64Encode(const std::string& in) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for strings shorter than two
    // bytes.
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += table[v >> 6 & 63];
        out += table[v & 63];
    }
    // One byte left over: its 8 bits fill two digits, the last four bits being zero, and "=="
    // completes the group of four.
    if (i + 1 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16;
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        // Two bytes left over: 16 bits fill three digits, the last two bits being zero.
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += table[v >> 6 & 63];
        out += '=';
    }
    return out;
}

HttpResponse text(int status, const std::string& body, const std::string& type = "text/plain") {
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.contentType = type;
    return response;
}

// Each byte follows from its offset alone, so a receiver can check any part of a download without
// a reference file: offsets 0, 1 and 9 give 7, 38 and 30. The sequence repeats after 256 bytes.
char patternByte(std::uint64_t i) { return char((i * 31 + 7) & 0xFF); }

// A file that can't be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Encodes a single test frame to JPEG in a pipeline of its own and returns the bytes, or an empty
// string when the pipeline can't be built or delivers no frame.
std::string makePicture() {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "videotestsrc num-buffers=1 pattern=smpte ! video/x-raw,width=704,height=576 ! jpegenc "
        "! appsink name=out sync=false",
        &error);
    if (!pipeline) {
        g_clear_error(&error);
        return "";
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstSample* sample = nullptr;
    // Waits at most 10 seconds; sample stays null on a timeout or when the stream ends without a
    // frame.
    g_signal_emit_by_name(sink, "try-pull-sample", GstClockTime(10 * GST_SECOND), &sample);
    std::string data;
    if (sample) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // Copied out here because the mapped memory is valid only until the unmap.
            data.assign(reinterpret_cast<const char*>(map.data), map.size);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    // The pipeline has to be stopped before its last reference goes. The sink needs an unref of
    // its own because the lookup by name returned a new reference.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return data;
}

// Answers with size bytes produced by byteAt, sending only `send` of them, at most rate bytes a
// second (0: unlimited); after a short body it stalls for stallMs before closing.
HttpResponse streamed(std::uint64_t size, std::uint64_t send, std::uint64_t rate, int stallMs,
                      std::function<char(std::uint64_t)> byteAt, const std::string& type) {
    HttpResponse response;
    response.contentType = type;
    // Announces the full size even when fewer bytes will be sent; that is how a client can tell
    // that the body was cut.
    response.contentLength = size;
    // Captures by value, since the callback is run from the returned response, when this
    // function's parameters are gone.
    response.streamBody = [=](const BodyWriter& write) {
        // A limited rate is sent in steps of a twentieth of a second's bytes, each followed by a
        // 50 ms pause: rate 1000 sends 50 bytes at a time. The lower bound of 1 matters because a
        // step of 0 would never advance offset and the loop would not end.
        const std::uint64_t step = rate > 0 ? std::max<std::uint64_t>(1, rate / 20) : 65536;
        std::string chunk;
        for (std::uint64_t offset = 0; offset < send;) {
            std::uint64_t n = std::min(step, send - offset);
            chunk.resize(n);
            for (std::uint64_t i = 0; i < n; ++i) chunk[i] = byteAt(offset + i);
            // A false result from the writer ends the body at once, without the stall below.
            if (!write(chunk.data(), chunk.size())) return;
            offset += n;
            if (rate > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Runs only for a short body. The empty write sends no data, but its result ends the wait
        // early when the writer gives up; otherwise a stallMs of 30000 takes 600 rounds.
        for (int waited = 0; send < size && waited < stallMs && write(nullptr, 0); waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    return response;
}

}  // namespace

// Keeps a copy of the options but only a reference to the RTSP device, which must therefore
// outlive this object. The initial configuration carries the mark that the import checks for, so
// an exported file can be imported again unchanged.
DeviceEndpoints::DeviceEndpoints(const DeviceOptions& options, RtspDevice& rtsp, int upgradeMilliseconds)
    : options_(options), rtsp_(rtsp), upgradeMilliseconds_(upgradeMilliseconds) {
    config_ = "ZVCFG1\ndevice=device-sim\nchannels=" + std::to_string(options.channels) + "\n";
}

// Without a configured user every request passes, even while refusal is switched on. The mutex is
// released on return, which lets handle() lock it again for the endpoint.
bool DeviceEndpoints::authorised(const HttpRequest& request) {
    if (options_.user.empty()) return true;
    std::lock_guard lock(mutex_);
    if (refuseCredentials_) return false;
    return request.header("authorization") == "Basic " + base64Encode(options_.user + ":" + options_.password);
}

HttpResponse DeviceEndpoints::handle(const HttpRequest& request) {
    const std::string& path = request.path;
    // Comes before the credential check so that a test can still switch the refusal off while it
    // is in force. The numbers given to substr here and below are the lengths of the matched
    // prefixes.
    if (path.rfind("/control/", 0) == 0) return control(request, path.substr(9));
    if (!authorised(request)) {
        HttpResponse response = text(401, "authorisation required\n");
        response.headers["WWW-Authenticate"] = "Basic realm=\"device-sim\"";
        return response;
    }
    bool write = request.method == "PUT" || request.method == "POST";
    // A path whose method doesn't fit, such as a POST to a file, falls through to the 404 at the
    // end.
    if (path.rfind("/files/", 0) == 0 && (request.method == "GET" || request.method == "HEAD"))
        return files(request, path.substr(7));
    if (path.rfind("/PSIA/streaming/channels/", 0) == 0 && (request.method == "GET" || request.method == "HEAD"))
        return picture(request, path.substr(25));
    if (path.rfind("/upload/", 0) == 0 && write) {
        std::string name = path.substr(8);
        if (name.empty()) return text(400, "no name\n");
        std::lock_guard lock(mutex_);
        // A second upload under the same name replaces the first; an empty body is stored too.
        uploads_[name] = request.body;
        return text(201, "stored " + std::to_string(request.body.size()) + "\n");
    }
    if (path == "/upgrade" && write) {
        if (request.body.empty()) return text(400, "no firmware\n");
        std::lock_guard lock(mutex_);
        // Bad firmware fails at once. Otherwise only the start time is noted, and upgradeStatus()
        // works out the progress from it. A new upload restarts the upgrade from any state.
        upgradeState_ = request.body.rfind("BADFW", 0) == 0 ? "failed" : "upgrading";
        upgradeStartedMs_ = nowMs();
        return text(200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ResponseStatus><statusCode>1</statusCode>"
                         "</ResponseStatus>", "application/xml");
    }
    if (path == "/upgrade/status" && request.method == "GET") return upgradeStatus();
    if (path == "/config") {
        std::lock_guard lock(mutex_);
        if (request.method == "GET") return text(200, config_, "application/octet-stream");
        if (write) {
            // A rejected import leaves the current configuration in place.
            if (request.body.rfind("ZVCFG1", 0) != 0) return text(400, "not a configuration file\n");
            config_ = request.body;
            return text(200, "imported\n");
        }
        return text(405, "method\n");
    }
    if (path == "/log/search" && write) {
        std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><LogSearchResult>";
        // The search criteria are not looked at: every search gets these four entries. The quotes
        // and angle brackets in the descriptions are there to need escaping.
        const char* entries[][4] = {
            {"2024-01-01T08:00:00Z", "Alarm", "Motion", "Motion started, channel 1"},
            {"2024-01-01T08:00:20Z", "Alarm", "Motion", "Motion stopped, channel 1"},
            {"2024-01-01T09:12:05Z", "Operation", "Login", "User \"admin\" logged in"},
            {"2024-01-01T10:30:00Z", "Exception", "Disk", "Disk 1 <full>"},
        };
        for (const auto& entry : entries) {
            body += "<Log><time>" + std::string(entry[0]) + "</time><major>" + entry[1] + "</major><minor>" +
                    entry[2] + "</minor><description>";
            // Escapes character by character, so the ampersands it adds are not escaped a second
            // time. Only the description needs this; the other columns hold no special characters.
            for (const char* c = entry[3]; *c; ++c) {
                if (*c == '<') body += "&lt;";
                else if (*c == '>') body += "&gt;";
                else if (*c == '"') body += "&quot;";
                else if (*c == '&') body += "&amp;";
                else body += *c;
            }
            body += "</description></Log>";
        }
        body += "</LogSearchResult>";
        return text(200, body, "application/xml");
    }
    return text(404, "not found\n");
}

HttpResponse DeviceEndpoints::files(const HttpRequest& request, const std::string& name) {
    std::uint64_t rate = std::strtoull(request.param("rate", "0").c_str(), nullptr, 10);
    // Returns the number between prefix and ".bin", or 0 when the name doesn't fit. The 5 stands
    // for at least one character plus the four of the extension. For "blob-1000.bin" the substring
    // is 13 - 5 - 4 = 4 characters long, giving 1000. A size of 0 counts as no match, so
    // "blob-0.bin" ends in the 404.
    auto sized = [&](const std::string& prefix) -> std::uint64_t {
        if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 5 ||
            name.compare(name.size() - 4, 4, ".bin") != 0)
            return 0;
        return std::strtoull(name.substr(prefix.size(), name.size() - prefix.size() - 4).c_str(), nullptr, 10);
    };
    if (std::uint64_t size = sized("blob-"); size > 0)
        return streamed(size, size, rate, 0, patternByte, "application/octet-stream");
    // "cut-1000.bin" announces 1000 bytes, sends 500 and ends; "stall-1000.bin" does the same but
    // holds the connection for up to 30 seconds first.
    if (std::uint64_t size = sized("cut-"); size > 0)
        return streamed(size, size / 2, rate, 0, patternByte, "application/octet-stream");
    if (std::uint64_t size = sized("stall-"); size > 0)
        return streamed(size, size / 2, rate, 30000, patternByte, "application/octet-stream");
    std::string data;
    std::string type = "application/octet-stream";
    if (name == "archive.mp4") {
        data = readFile(archivePath());
        type = "video/mp4";
    } else if (name == "picture.jpg") {
        std::lock_guard lock(mutex_);
        // Encoded on the first request and kept. The mutex is held meanwhile, so requests that
        // need it wait; a failed encoding leaves the string empty and the next request tries
        // again.
        if (picture_.empty()) picture_ = makePicture();
        data = picture_;
        type = "image/jpeg";
    } else {
        return text(404, "no such file\n");
    }
    // The callback outlives this function and may be copied with the response, so its copies share
    // one buffer through the pointer.
    auto shared = std::make_shared<std::string>(std::move(data));
    return streamed(shared->size(), shared->size(), rate, 0, [shared](std::uint64_t i) { return (*shared)[i]; },
                    type);
}

// "<channel * 100 + stream>/picture": the channel's current picture as JPEG.
HttpResponse DeviceEndpoints::picture(const HttpRequest& request, const std::string& rest) {
    const std::size_t slash = rest.find('/');
    // Accepts one to six digits followed by exactly "/picture"; the digit limit keeps the number
    // within an int.
    if (slash == std::string::npos || slash == 0 || slash > 6 || rest.substr(slash) != "/picture" ||
        rest.find_first_not_of("0123456789") != slash)
        return text(404, "no such picture\n");
    // "102/picture" gives id 102, that is channel 1 and stream 2.
    const int id = std::atoi(rest.substr(0, slash).c_str());
    auto jpeg = std::make_shared<std::string>(channelPicture(id / 100, id % 100));
    if (jpeg->empty()) return text(404, "no such channel\n");
    std::uint64_t rate = std::strtoull(request.param("rate", "0").c_str(), nullptr, 10);
    return streamed(jpeg->size(), jpeg->size(), rate, 0, [jpeg](std::uint64_t i) { return (*jpeg)[i]; },
                    "image/jpeg");
}

// No timer drives the upgrade: the state moves from "upgrading" to "done" only when a status
// request finds the time used up. "idle" and "failed" report 0 percent.
HttpResponse DeviceEndpoints::upgradeStatus() {
    std::lock_guard lock(mutex_);
    int percent = 0;
    if (upgradeState_ == "upgrading") {
        long long elapsed = nowMs() - upgradeStartedMs_;
        // With a duration of 2000 ms, 500 ms elapsed gives 50000 / 2000 = 25. The lower bound of 1
        // avoids a division by zero when the duration is 0.
        percent = int(std::min<long long>(100, elapsed * 100 / std::max(1, upgradeMilliseconds_)));
        if (percent >= 100) upgradeState_ = "done";
    }
    if (upgradeState_ == "done") percent = 100;
    return text(200,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><UpgradeStatus><status>" + upgradeState_ +
                    "</status><percent>" + std::to_string(percent) + "</percent></UpgradeStatus>",
                "application/xml");
}

// Accepts any method, and action is the path without "/control/".
HttpResponse DeviceEndpoints::control(const HttpRequest& request, const std::string& action) {
    if (action == "stall") {
        rtsp_.stall(std::atoi(request.param("ms", "3000").c_str()));
        return text(200, "stalled\n");
    }
    if (action == "drop") {
        rtsp_.dropClients();
        return text(200, "dropped\n");
    }
    if (action == "refuse-auth") {
        // Any value but "0" switches the refusal on, as does leaving the parameter out.
        bool on = request.param("on", "1") != "0";
        {
            // HTTP and RTSP keep separate switches, so both are set. The inner scope releases the
            // mutex before the call into the RTSP device.
            std::lock_guard lock(mutex_);
            refuseCredentials_ = on;
        }
        rtsp_.setRefuseCredentials(on);
        return text(200, on ? "refusing\n" : "accepting\n");
    }
    if (action == "frames") {
        std::string body = "{";
        for (const auto& [mount, frames] : rtsp_.framesSent())
            body += (body.size() > 1 ? ",\"" : "\"") + std::to_string(mount) + "\":" + std::to_string(frames);
        return text(200, body + "}", "application/json");
    }
    if (action == "talk") {
        TalkStats stats = rtsp_.talkStats();
        return text(200,
                    "{\"sessions\":" + std::to_string(stats.sessions) + ",\"open\":" + std::to_string(stats.open) +
                        ",\"samples\":" + std::to_string(stats.samples) +
                        ",\"loudSamples\":" + std::to_string(stats.loudSamples) +
                        ",\"reports\":" + std::to_string(stats.reports) + "}\n",
                    "application/json");
    }
    if (action.rfind("upload/", 0) == 0) {
        std::lock_guard lock(mutex_);
        auto it = uploads_.find(action.substr(7));
        if (it == uploads_.end()) return text(404, "no such upload\n");
        return text(200, it->second, "application/octet-stream");
    }
    if (action == "config") {
        // Lets a test read the configuration back even while /config refuses its credentials.
        std::lock_guard lock(mutex_);
        return text(200, config_, "application/octet-stream");
    }
    return text(404, "unknown control\n");
}

}  // namespace devsim
