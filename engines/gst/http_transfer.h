// Transfers with the device over HTTP(S), on libcurl: downloads with progress, uploads, firmware
// upgrades, configuration export and import, and the requests behind the log export.
//
// Every transfer answers Basic and Digest challenges with the credentials, follows redirects on
// the same host only with them, gives up after http-stall-seconds without a byte, and treats any
// answer from 400 up as a failure (401 and 403: KV_ERR_AUTH). Files are written under the name
// plus ".part" and renamed when complete; a failed or cancelled transfer leaves no file behind.
// A transfer given a total time (totalMs above 0) fails with KV_ERR_TRANSFER (KV_ERR_CONNECT when
// nothing answered) once that time is up, however the device trickles.
#pragma once

#include "credentials.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace kovel {

struct HttpProgress {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};  // 0 while unknown
    std::atomic<bool> cancel{false};
};

// GET (or POST of body when it is not empty) into the file path. 0 or a KV_ERR_* code.
int httpDownload(const std::string& url, const Credentials& credentials, const std::string& path,
                 const std::string& body, HttpProgress* progress, int totalMs = 0);

// Sends the file as the request body with PUT (post false) or POST. 0 or a KV_ERR_* code.
int httpUpload(const std::string& url, const Credentials& credentials, const std::string& path, bool post,
               const std::string& contentType, HttpProgress* progress, int totalMs = 0);

// One request with a body held in memory; the answer's body lands in response. method is "GET",
// "POST" or "PUT". 0 or a KV_ERR_* code.
int httpRequest(const std::string& url, const Credentials& credentials, const char* method,
                const std::string& body, const std::string& contentType, std::string& response, int totalMs = 0);

// The total time of the device file transfers that return their result to the caller.
int deviceFileTimeoutMs();

// A download on its own thread.
class DownloadJob {
public:
    DownloadJob(std::string url, Credentials credentials, std::string path, std::string body);
    ~DownloadJob();
    void start();
    void cancel();  // stops the transfer and waits for its thread
    // KV_STATUS_* and 0..100; the error code of a failure in *error.
    void status(int* status, int* progress, int* error);

private:
    std::string url_, path_, body_;
    Credentials credentials_;
    HttpProgress progress_;
    std::atomic<bool> finished_{false};
    std::atomic<int> result_{0};
    std::thread thread_;
};

// A firmware upgrade: sends the file to the upgrade URL, then polls the status URL until the
// device reports the end. The device's status document may be XML or JSON: the first "status"
// (or "state") value and the first "percent" (or "progress") number are read; statuses "done",
// "success", "succeeded", "complete", "completed", "finished" end it, "failed", "error" fail it.
class UpgradeJob {
public:
    UpgradeJob(std::string upgradeURL, std::string statusURL, Credentials credentials, std::string file);
    ~UpgradeJob();
    void start();
    void cancel();
    void status(int* status, int* progress, int* error);

    struct DeviceStatus {
        enum class State { Running, Done, Failed, Unknown } state = State::Unknown;
        int percent = -1;
    };
    static DeviceStatus parseStatus(const std::string& document);

private:
    void run();

    std::string upgradeURL_, statusURL_, file_;
    Credentials credentials_;
    HttpProgress sending_;
    std::atomic<int> progress_{0};
    std::atomic<int> result_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancelled_{false};
    std::mutex waitMutex_;
    std::thread thread_;
};

}  // namespace kovel
