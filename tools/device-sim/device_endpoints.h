// The simulated device's HTTP side: the endpoints that the engine's transfers talk to, and a control
// endpoint through which tests and the demo inject faults.
//
//   GET  /files/<name>[?rate=B]   downloads: archive.mp4, picture.jpg, blob-<N>.bin (N bytes of a
//                                 known pattern), cut-<N>.bin (closes after half), stall-<N>.bin
//                                 (stops sending after half); rate limits to B bytes a second
//   GET  /PSIA/streaming/channels/<channel*100+stream>/picture[?rate=B]
//                                 a JPEG of the channel's current picture (404 for other channels)
//   PUT|POST /upload/<name>       stores the body; GET /control/upload/<name> gives it back
//   PUT|POST /upgrade             receives firmware (a body starting "BADFW" fails the upgrade)
//   GET  /upgrade/status          <UpgradeStatus><status>idle|upgrading|done|failed</status>
//                                 <percent>N</percent></UpgradeStatus>
//   GET  /config, PUT|POST /config  configuration export and import (a valid file starts "ZVCFG1")
//   POST /log/search              answers a log search with a <LogSearchResult> document
//   POST /control/stall?ms=N, /control/drop, /control/refuse-auth?on=0|1
//   GET  /control/talk            {"sessions":N,"open":N,"samples":N,"loudSamples":N,"reports":N}:
//                                 back channels opened and open now, 16-bit samples received, those
//                                 of them above the silence threshold, RTCP packets sent to talkers
//   GET  /control/frames          {"101":N,...}: pictures coded so far on each live mount
//
// With a user configured, every endpoint except /control/ asks for HTTP Basic authentication.
#pragma once

#include "http_server.h"
#include "rtsp_device.h"

#include <map>
#include <mutex>
#include <string>

namespace devsim {

class DeviceEndpoints {
public:
    DeviceEndpoints(const DeviceOptions& options, RtspDevice& rtsp, int upgradeMilliseconds);

    HttpResponse handle(const HttpRequest& request);

private:
    HttpResponse files(const HttpRequest& request, const std::string& name);
    HttpResponse picture(const HttpRequest& request, const std::string& rest);
    HttpResponse upgradeStatus();
    HttpResponse control(const HttpRequest& request, const std::string& action);
    bool authorised(const HttpRequest& request);

    DeviceOptions options_;
    RtspDevice& rtsp_;
    int upgradeMilliseconds_;
    std::mutex mutex_;
    bool refuseCredentials_ = false;                 // guarded by mutex_
    std::map<std::string, std::string> uploads_;     // guarded by mutex_
    std::string config_;                             // guarded by mutex_
    std::string upgradeState_ = "idle";              // guarded by mutex_
    long long upgradeStartedMs_ = 0;                 // guarded by mutex_
    std::string picture_;                            // guarded by mutex_
};

}  // namespace devsim
