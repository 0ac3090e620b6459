/*
 * Moves bodies between a device and local files or strings over HTTP with libcurl, and runs
 * downloads and firmware upgrades on threads of their own. Each transfer builds one Transfer on
 * its stack, lets prepare() set the common options, adds its own body options and blocks in
 * perform(), which turns curl's result and the HTTP status into 0 or a KV_ERR_* code. Meanwhile
 * curl calls onWrite, onRead and onProgress with the Transfer's address, so it must not move
 * before perform() returns. The job classes report through atomics: their thread stores the result
 * before finished_, and status() tests finished_ before it judges the result.
 */
#include "http_transfer.h"

#include "engine/kovel_api.h"
#include "engine_state.h"
#include "local_file.h"
#include "trace.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kovel {

namespace {

// The state of one request, shared with curl's callbacks. The fields that are set choose the
// route: with response set, received bytes go to memory, otherwise to fd. The destructor frees the
// curl objects but closes no descriptor; the function that opened one closes it.
struct Transfer {
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    HttpProgress* progress = nullptr;
    // Receiving into a file.
    int fd = -1;
    // Kept because curl reports just CURLE_WRITE_ERROR. It stays 0 when onWrite stopped for the
    // memory limit, and perform() tells the two cases apart by it.
    int writeErrno = 0;
    // Receiving into memory.
    std::string* response = nullptr;
    // Sending from a file or memory.
    int sendFd = -1;
    const std::string* sendBody = nullptr;
    std::size_t sendOffset = 0;

    // Runs on each return path, so either pointer can still be null: curl when curl_easy_init()
    // failed, headers when no header was added.
    ~Transfer() {
        if (headers) curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
    }
};

// Reads the status of the latest response, so callbacks can ask in the middle of a transfer.
// Before any response the status is 0, which counts as no success; after a challenge or a redirect
// the answer changes with the next response.
bool successStatus(CURL* curl) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status < 300;
}

// curl takes a return value other than the number of bytes offered as a failure, so returning 0
// ends the transfer with CURLE_WRITE_ERROR.
std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    // The bytes are dropped but reported as taken: a smaller count would end the transfer here,
    // and a 401 would never lead to the second request with credentials.
    if (!successStatus(t->curl)) return bytes;  // challenges and error pages are not content
    if (t->response) {
        // Memory answers are limited to 64 MiB (67108864 bytes). With 67108000 bytes held, a chunk
        // of 16384 would make 67124384, so it is refused whole; writeErrno stays 0 and perform()
        // returns KV_ERR_TRANSFER.
        if (t->response->size() + bytes > (64u << 20)) return 0;
        t->response->append(data, bytes);
        return bytes;
    }
    // write() may take less than it was offered: if 10000 of 16384 bytes go out, the next round
    // starts 10000 bytes further on with 6384 left.
    std::size_t left = bytes;
    while (left > 0) {
        ssize_t n = ::write(t->fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is counted as a full disk.
            t->writeErrno = n < 0 ? errno : ENOSPC;
            return 0;
        }
        data += n;
        left -= std::size_t(n);
    }
    return bytes;
}

std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t wanted = size * count;
    if (t->sendBody) {
        std::size_t n = std::min(wanted, t->sendBody->size() - t->sendOffset);
        std::memcpy(buffer, t->sendBody->data() + t->sendOffset, n);
        t->sendOffset += n;
        return n;
    }
    ssize_t n;
    do n = ::read(t->sendFd, buffer, wanted);
    while (n < 0 && errno == EINTR);
    // 0 bytes at the end of the file tell curl that the body is complete; a read error has to stop
    // the transfer instead, or it would look like that end.
    return n < 0 ? CURL_READFUNC_ABORT : std::size_t(n);
}

// curl calls this while data moves and also while it waits, which makes it the place where a
// cancel is noticed. A non-zero return ends curl_easy_perform().
int onProgress(void* user, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal,
               curl_off_t uploadNow) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->progress) return 0;
    if (t->sendFd >= 0 || t->sendBody) {
        t->progress->total = std::uint64_t(std::max<curl_off_t>(uploadTotal, 0));
        t->progress->done = std::uint64_t(std::max<curl_off_t>(uploadNow, 0));
    } else if (successStatus(t->curl)) {
        // Counted for a 2xx answer alone, so the length of a challenge or an error page does not
        // show up as the download's size.
        t->progress->total = std::uint64_t(std::max<curl_off_t>(downloadTotal, 0));
        t->progress->done = std::uint64_t(std::max<curl_off_t>(downloadNow, 0));
    }
    return t->progress->cancel.load() ? 1 : 0;
}

// Sets what all transfers share; false means that curl gave no handle. curl copies string options,
// so the temporary from stripUserInfo() may go at once, but it keeps the bare pointer to t.
bool prepare(Transfer& t, const std::string& url, const Credentials& credentials, int totalMs) {
    t.curl = curl_easy_init();
    if (!t.curl) return false;
    CURL* c = t.curl;
    curl_easy_setopt(c, CURLOPT_URL, stripUserInfo(url).c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two schemes, so an answer cannot send the transfer on to a
    // file: or ftp: address.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // Without this curl may use signals for its timeouts, which does not work in a process with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    // With totalMs at 0 the whole transfer has no time limit, just the connect and stall limits.
    // Otherwise the connect limit shrinks with it: 3000 gives 3000 ms, 60000 gives 10000 ms.
    if (totalMs > 0) {
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(totalMs));
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(std::min(totalMs, 10000)));
    }
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Fewer than 1 byte per second for this many seconds ends the transfer as a timeout. The lower
    // bound of 1 matters because 0 would switch the check off.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(std::max(1, settings().httpStallSeconds.load())));
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Zelvane");
    if (credentials.present()) {
        // With two methods allowed, curl first sends a request without credentials and then picks
        // the stronger one the server offers, Digest before Basic.
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        curl_easy_setopt(c, CURLOPT_USERNAME, credentials.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, credentials.password.c_str());
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // curl leaves the progress function uncalled by default, and a cancel would then go unnoticed.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    return true;
}

int perform(Transfer& t, const std::string& url) {
    CURLcode result = curl_easy_perform(t.curl);
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    int code = 0;
    switch (result) {
        case CURLE_OK:
            // curl returns CURLE_OK for a completed exchange whatever its status, so the status
            // decides: 204 gives 0, 401 KV_ERR_AUTH, 404 KV_ERR_TRANSFER.
            if (status == 401 || status == 403) code = KV_ERR_AUTH;
            else if (status < 200 || status >= 300) code = KV_ERR_TRANSFER;
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
            // Status 0 means that no response arrived at all; a timeout after a status line is a
            // broken transfer, not a failed connection.
            code = status == 0 ? KV_ERR_CONNECT : KV_ERR_TRANSFER;
            break;
        case CURLE_WRITE_ERROR:
            code = t.writeErrno == ENOSPC || t.writeErrno == EDQUOT ? KV_ERR_DISK_FULL
                   : t.writeErrno           ? KV_ERR_FILE
                                            : KV_ERR_TRANSFER;
            break;
        case CURLE_READ_ERROR:
            code = KV_ERR_FILE;
            break;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            code = KV_ERR_BAD_ARGUMENT;
            break;
        default:
            code = KV_ERR_TRANSFER;
            break;
    }
    if (code) trace("transfer %s: %s (HTTP %ld)", redactURL(url).c_str(), curl_easy_strerror(result), status);
    return code;
}

int errorForErrno(int error) { return error == ENOSPC || error == EDQUOT ? KV_ERR_DISK_FULL : KV_ERR_FILE; }

}  // namespace

// Receives into path plus ".part" and renames at the end, so path is replaced in one step by a
// complete file. Once the part file exists, failures run through the same closing and unlinking
// below.
int httpDownload(const std::string& url, const Credentials& credentials, const std::string& path,
                 const std::string& body, HttpProgress* progress, int totalMs) {
    Transfer t;
    t.progress = progress;
    if (!prepare(t, url, credentials, totalMs)) return KV_ERR_INTERNAL;
    std::string partial = path + ".part";
    t.fd = createLocalPartFile(partial);
    // A negative result is taken as a negated errno, so a full disk here already gives
    // KV_ERR_DISK_FULL.
    if (t.fd < 0) return errorForErrno(-t.fd);
    if (!body.empty()) {
        t.headers = curl_slist_append(t.headers, body[0] == '<' ? "Content-Type: application/xml"
                                                                 : "Content-Type: text/plain");
        curl_easy_setopt(t.curl, CURLOPT_HTTPHEADER, t.headers);
        // Turns the request into a POST. curl does not copy this body, so the caller's string must
        // live until perform() returns; the explicit size lets it contain zero bytes.
        curl_easy_setopt(t.curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(t.curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    }
    int code = perform(t, url);
    if (!code) {
        // A body shorter than announced is a failure even when the server closed cleanly.
        curl_off_t announced = -1, received = 0;
        curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        curl_easy_getinfo(t.curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
        // announced stays -1 when the server names no length, as with chunked answers, and the
        // check is skipped. 1000 announced and 600 received is a failure.
        if (announced >= 0 && received != announced) code = KV_ERR_TRANSFER;
    }
    // close() can report a write error that was held back, so its result counts too, but it does
    // not replace an earlier code.
    if (::close(t.fd) != 0 && !code) code = errorForErrno(errno);
    t.fd = -1;
    if (!code && std::rename(partial.c_str(), path.c_str()) != 0) code = KV_ERR_FILE;
    if (code) ::unlink(partial.c_str());
    return code;
}

int httpUpload(const std::string& url, const Credentials& credentials, const std::string& path, bool post,
               const std::string& contentType, HttpProgress* progress, int totalMs) {
    Transfer t;
    t.progress = progress;
    std::string ignored;
    // Gives onWrite somewhere to put the answer's body; without it the bytes would go to fd, which
    // is -1 in an upload.
    t.response = &ignored;
    if (!prepare(t, url, credentials, totalMs)) return KV_ERR_INTERNAL;
    t.sendFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (t.sendFd < 0) return KV_ERR_FILE;
    struct stat status;
    // The size from fstat() is announced as the body's length and the file may have to be rewound,
    // so pipes, devices and directories are refused.
    if (::fstat(t.sendFd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(t.sendFd);
        return KV_ERR_FILE;
    }
    std::string type = "Content-Type: " + (contentType.empty() ? std::string("application/octet-stream") : contentType);
    t.headers = curl_slist_append(t.headers, type.c_str());
    // A header without a value removes curl's own "Expect: 100-continue", so the body does not
    // wait for an interim answer.
    t.headers = curl_slist_append(t.headers, "Expect:");
    curl_easy_setopt(t.curl, CURLOPT_HTTPHEADER, t.headers);
    curl_easy_setopt(t.curl, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(t.curl, CURLOPT_READDATA, &t);
    if (post) {
        // POST without POSTFIELDS makes curl take the body from onRead, as UPLOAD does for PUT
        // below.
        curl_easy_setopt(t.curl, CURLOPT_POST, 1L);
        curl_easy_setopt(t.curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(status.st_size));
    } else {
        curl_easy_setopt(t.curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(t.curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(status.st_size));
    }
    // Digest needs the body sent again after the challenge; the file is rewound for it.
    curl_easy_setopt(t.curl, CURLOPT_SEEKFUNCTION,
                     +[](void* user, curl_off_t offset, int origin) -> int {
                         auto* transfer = static_cast<Transfer*>(user);
                         return ::lseek(transfer->sendFd, offset, origin) < 0 ? CURL_SEEKFUNC_FAIL : CURL_SEEKFUNC_OK;
                     });
    curl_easy_setopt(t.curl, CURLOPT_SEEKDATA, &t);
    int code = perform(t, url);
    ::close(t.sendFd);
    t.sendFd = -1;
    return code;
}

// Appends to response without clearing it, so the caller passes an empty string. A status outside
// 2xx adds nothing to it. For GET, body and contentType are ignored.
int httpRequest(const std::string& url, const Credentials& credentials, const char* method, const std::string& body,
                const std::string& contentType, std::string& response, int totalMs) {
    Transfer t;
    t.response = &response;
    if (!prepare(t, url, credentials, totalMs)) return KV_ERR_INTERNAL;
    if (std::strcmp(method, "GET") != 0) {
        std::string type = "Content-Type: " + (contentType.empty() ? std::string("application/xml") : contentType);
        t.headers = curl_slist_append(t.headers, type.c_str());
        t.headers = curl_slist_append(t.headers, "Expect:");
        curl_easy_setopt(t.curl, CURLOPT_HTTPHEADER, t.headers);
        // POSTFIELDS alone would send a POST; this replaces the method word, so "PUT" can carry a
        // body from memory too.
        curl_easy_setopt(t.curl, CURLOPT_CUSTOMREQUEST, method);
        curl_easy_setopt(t.curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(t.curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    }
    return perform(t, url);
}

// At least 1, since prepare() takes 0 as no limit.
int deviceFileTimeoutMs() { return std::max(1, settings().deviceFileTimeoutMs.load()); }

// ---- Downloads ---------------------------------------------------------------------------------

DownloadJob::DownloadJob(std::string url, Credentials credentials, std::string path, std::string body)
    : url_(std::move(url)), path_(std::move(path)), body_(std::move(body)), credentials_(std::move(credentials)) {}

DownloadJob::~DownloadJob() { cancel(); }

// The thread works on this object's members, so the object has to outlive it; the destructor
// ensures that by joining. To be called once: assigning over a running std::thread ends the
// process.
void DownloadJob::start() {
    thread_ = std::thread([this] {
        result_ = httpDownload(url_, credentials_, path_, body_, &progress_);
        if (result_ && !progress_.cancel) setLastError(result_.load());
        finished_ = true;
    });
}

// The flag comes before join(), which would otherwise wait for the transfer's natural end. A
// second call finds no thread left to join.
void DownloadJob::cancel() {
    progress_.cancel = true;
    if (thread_.joinable()) thread_.join();
}

void DownloadJob::status(int* status, int* progress, int* error) {
    std::uint64_t total = progress_.total.load(), done = progress_.done.load();
    // 500 of 2000 bytes gives 25. 2000 of 2000 gives 99, because 100 is kept for the moment when
    // the file is closed and renamed; an unknown total gives 0.
    int percent = total > 0 ? int(std::min<std::uint64_t>(99, done * 100 / total)) : 0;
    *error = 0;
    if (!finished_) {
        *status = KV_STATUS_OK;
        *progress = percent;
    } else if (result_ == 0) {
        *status = KV_STATUS_OK;
        *progress = 100;
    } else {
        *status = KV_STATUS_FAILED;
        *progress = percent;
        *error = progress_.cancel ? KV_ERR_WRONG_STATE : result_.load();
    }
}

// ---- Upgrades ----------------------------------------------------------------------------------

UpgradeJob::UpgradeJob(std::string upgradeURL, std::string statusURL, Credentials credentials, std::string file)
    : upgradeURL_(std::move(upgradeURL)),
      statusURL_(std::move(statusURL)),
      file_(std::move(file)),
      credentials_(std::move(credentials)) {}

UpgradeJob::~UpgradeJob() { cancel(); }

void UpgradeJob::start() {
    thread_ = std::thread([this] { run(); });
}

// Needs both flags: sending_.cancel breaks off the upload, cancelled_ ends the polling loop. A
// sleep or status request under way is not interrupted, so the join lasts until it ends.
void UpgradeJob::cancel() {
    cancelled_ = true;
    sending_.cancel = true;
    if (thread_.joinable()) thread_.join();
}

// Searches the lower-cased text for keys instead of parsing it, so one routine serves all three
// notations. What is not found stays Unknown or -1.
UpgradeJob::DeviceStatus UpgradeJob::parseStatus(const std::string& document) {
    DeviceStatus result;
    std::string text = document;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The value after a key written as <key>value</key>, "key": value or key=value.
    auto valueOf = [&](const char* key) -> std::string {
        std::size_t at = 0;
        std::string k = key;
        // In "<status>Done</status>" the key is found at 1 and followed by '>', so the value
        // "done" is read from 8. In "<statuscode>" a 'c' follows, none of the three forms fits,
        // and the search goes on behind it.
        while ((at = text.find(k, at)) != std::string::npos) {
            std::size_t pos = at + k.size();
            bool tag = at > 0 && text[at - 1] == '<' && pos < text.size() && text[pos] == '>';
            bool json = at > 0 && text[at - 1] == '"' && pos < text.size() && text[pos] == '"';
            bool pair = pos < text.size() && text[pos] == '=';
            if (tag || json || pair) {
                pos += 1;
                while (pos < text.size() && (text[pos] == ' ' || text[pos] == ':' || text[pos] == '"')) ++pos;
                std::size_t end = pos;
                while (end < text.size() && (std::isalnum((unsigned char)text[end]) || text[end] == '.')) ++end;
                // A key with an empty value does not count; a later occurrence may still supply
                // one.
                if (end > pos) return text.substr(pos, end - pos);
            }
            at = pos;
        }
        return "";
    };
    std::string state = valueOf("status");
    // A numeric status is taken for a result code, not a state: {"status":200,"state":"done"}
    // gives "done".
    if (state.empty() || std::isdigit((unsigned char)state[0])) state = valueOf("state");
    static const char* done[] = {"done", "success", "succeeded", "complete", "completed", "finished"};
    static const char* failed[] = {"failed", "failure", "error"};
    // Any word counts as Running until one of the lists below claims it, so "rebooting" keeps the
    // polling going.
    if (!state.empty()) result.state = DeviceStatus::State::Running;
    for (const char* word : done)
        if (state == word) result.state = DeviceStatus::State::Done;
    for (const char* word : failed)
        if (state == word) result.state = DeviceStatus::State::Failed;
    std::string percent = valueOf("percent");
    if (percent.empty()) percent = valueOf("progress");
    if (!percent.empty() && std::isdigit((unsigned char)percent[0]))
        result.percent = std::clamp(std::atoi(percent.c_str()), 0, 100);
    return result;
}

// Uploads the file, then polls until the device reports an end, refuses the credentials or makes
// no progress for too long. progress_ holds the device's own percentage, so it stays 0 during the
// upload.
void UpgradeJob::run() {
    int code = httpUpload(upgradeURL_, credentials_, file_, false, "application/octet-stream", &sending_);
    if (!code) {
        auto lastChange = std::chrono::steady_clock::now();
        // Equal to the percent of an answer that names none, so such answers do not count as
        // progress before a first percentage.
        int lastPercent = -1;
        while (!cancelled_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(10, settings().upgradePollMs.load())));
            if (cancelled_) break;
            std::string answer;
            int pollCode = httpRequest(statusURL_, credentials_, "GET", "", "", answer);
            // The credentials stay the same, so asking again would not help. Other request errors
            // are tolerated until the timeout below.
            if (pollCode == KV_ERR_AUTH) {
                code = pollCode;
                break;
            }
            auto now = std::chrono::steady_clock::now();
            if (!pollCode) {
                DeviceStatus device = parseStatus(answer);
                if (device.percent >= 0) progress_ = device.percent;
                if (device.state == DeviceStatus::State::Done) {
                    progress_ = 100;
                    break;
                }
                if (device.state == DeviceStatus::State::Failed) {
                    code = KV_ERR_TRANSFER;
                    break;
                }
                // A changed percentage is the only thing that restarts the clock: answers of 40,
                // 40, 40 leave it at the first 40, whatever state they name.
                if (device.percent != lastPercent) {
                    lastPercent = device.percent;
                    lastChange = now;
                }
            }
            // A device that reboots during the upgrade may not answer for a while.
            if (now - lastChange > std::chrono::milliseconds(settings().upgradeTimeoutMs.load())) {
                // Reached by a device that answers with a percentage that stands still as well as
                // by one that is silent.
                code = KV_ERR_TRANSFER;
                break;
            }
        }
    }
    // A cancel during the polling leaves code at 0, which would read as success. An upload broken
    // off by the cancel brings its own code and keeps it.
    if (cancelled_ && !code) code = KV_ERR_WRONG_STATE;
    result_ = code;
    if (code && !cancelled_) setLastError(code);
    // Stored last: status() looks at result_ once this is set, so the result has to be in place
    // before.
    finished_ = true;
}

void UpgradeJob::status(int* status, int* progress, int* error) {
    *progress = progress_.load();
    *error = 0;
    if (!finished_ || result_ == 0) {
        *status = KV_STATUS_OK;
    } else {
        *status = KV_STATUS_FAILED;
        *error = result_.load();
    }
}

}  // namespace kovel
