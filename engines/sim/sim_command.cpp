// KV_Command: the simulated engine's text commands for tests and demos (README.md lists them).
// A command that is understood returns 0, a query its value; anything else -1 with
// KV_ERR_BAD_ARGUMENT.
#include "sim_engine.h"
#include "sim_text.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace sim {
namespace {

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// Accepts a number only when it uses up the whole word: "25" passes, "25fps" and "+25" do not, and
// a value too large for Number is refused. A refused word may still have changed value, so it is
// valid only after true.
template <typename Number>
bool number(const std::string& text, Number& value) {
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end;
}

// The rest of the command after its first `count` words, as written.
std::string restAfter(std::string_view text, std::size_t count) {
    // For "device folder /a b" and a count of 2, at moves over both words to 14 and the rest is
    // "/a b", inner blanks kept. A command that ends with its last counted word gives an empty
    // text.
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        at = text.find_first_not_of(" \t", at);
        at = text.find_first_of(" \t", at);
        if (at == std::string_view::npos) return {};
    }
    at = text.find_first_not_of(" \t", at);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(at));
}

}  // namespace

// Handles the verbs that take one handle. "break" tries the transfer jobs first, since jobs and
// streams draw their handles from the same counter; a handle that no job claims is then looked up
// among the streams.
std::int32_t Engine::streamCommand(const std::string& verb, std::int32_t handle) {
    if (verb == "break" && transfers_.breakJob(handle)) {
        std::lock_guard lock(scheduler_.mutex());
        scheduler_.wakeLocked(&workerParticipant_);
        return 0;
    }
    auto target = stream(handle);
    if (!target) return fail(KV_ERR_BAD_HANDLE);
    if (verb == "frames") return std::int32_t(target->frames());
    if (verb == "sound") return target->sound() ? 1 : 0;
    if (verb == "ivs") return target->ivsEnabled() ? 1 : 0;
    if (verb == "buffers") return target->displayBuffers();
    // Level 0 reads as 16, level 1 as 32 and level -2 as 4, which keeps the slower speeds whole
    // numbers.
    if (verb == "speed") return std::int32_t(16.0 * std::ldexp(1.0, target->speedLevel()));
    if (verb == "lose") {
        target->lose();
        postMessage(handle, KV_MSG_STREAM_LOST);
        return 0;
    }
    if (verb == "reconnect") {
        target->reconnect();
        postMessage(handle, KV_MSG_STREAM_RECONNECTED);
        return 0;
    }
    if (verb == "break") {
        target->fail();
        postMessage(handle, KV_MSG_STREAM_FAILED);
        return 0;
    }
    return fail(KV_ERR_BAD_ARGUMENT);
}

// Works down a chain of tests, each checking verb, word count and number ranges at once; a command
// that fits none of them reaches the last line and is refused. The numbers a, b and handle mean
// something only in the branch whose test filled them.
std::int32_t Engine::command(const char* text) {
    const auto bounded = boundedText(text);
    if (!bounded) return fail(KV_ERR_BAD_ARGUMENT);
    const std::vector<std::string> w = words(*bounded);
    const std::size_t n = w.size();
    if (n == 0) return fail(KV_ERR_BAD_ARGUMENT);
    const std::string& verb = w[0];
    std::int64_t a = 0, b = 0;
    std::int32_t handle = -1;

    if (verb == "clock" && n >= 2) {
        if (w[1] == "real" && n == 2) {
            scheduler_.setMode(ClockMode::Real);
            return 0;
        }
        if (w[1] == "virtual" && (n == 2 || (n == 3 && number(w[2], a) && a >= 0))) {
            scheduler_.setMode(ClockMode::Virtual, n == 3 ? a : -1);
            return 0;
        }
    }
    if (verb == "advance" && n == 2 && number(w[1], a) && a >= 0)
        return scheduler_.advance(a) ? 0 : fail(KV_ERR_WRONG_STATE);
    if (verb == "sync" && n == 1) return scheduler_.sync() ? 0 : fail(KV_ERR_WRONG_STATE);

    if (verb == "rate" && (n == 2 || n == 3) && number(w[1], a) && a >= 1 && a <= 240) {
        if (n == 3) {
            if (!number(w[2], handle)) return fail(KV_ERR_BAD_ARGUMENT);
            auto target = stream(handle);
            if (!target) return -1;
            target->setFrameRate(std::int32_t(a));
            return 0;
        }
        // Without a handle the rate becomes the default for streams opened later and is also
        // applied to the open ones, views included.
        frameRate_ = std::int32_t(a);
        for (auto& s : allStreams()) s->setFrameRate(std::int32_t(a));
        return 0;
    }
    if (verb == "picture" && (n == 3 || n == 4) && number(w[1], a) && number(w[2], b) && a >= 16 && b >= 16 &&
        a <= 8192 && b <= 8192) {
        if (n == 4) {
            if (!number(w[3], handle)) return fail(KV_ERR_BAD_ARGUMENT);
            auto target = stream(handle);
            if (!target) return -1;
            target->setPictureSize(std::int32_t(a), std::int32_t(b));
            return 0;
        }
        pictureWidth_ = std::int32_t(a);
        pictureHeight_ = std::int32_t(b);
        for (auto& s : allStreams()) s->setPictureSize(std::int32_t(a), std::int32_t(b));
        return 0;
    }
    if (n == 3 && number(w[2], a) && a >= 0) {
        // The comma expression stores the value and returns 0. A value outside its limits, such as
        // "transfer rate 5", matches nothing and ends in the refusal at the bottom.
        if (verb == "record" && w[1] == "rate") return recordRate_ = a, 0;
        if (verb == "transfer" && w[1] == "rate" && a >= 10) return transferRate_ = a, 0;
        if (verb == "download" && w[1] == "size" && a <= (1LL << 30)) return downloadSize_ = a, 0;
        if (verb == "upgrade" && w[1] == "time") return upgradeWriteMs_ = a, 0;
    }
    if (verb == "disk" && n == 2 && (w[1] == "full" || w[1] == "ok")) {
        diskFull_ = w[1] == "full";
        return 0;
    }

    if (verb == "fail" && n >= 3) {
        // The words are: fail, KV_ name, code, then optionally "always" or a count, then
        // optionally "result" and a value. "fail KV_Play 7 2 result -5" gives code 7, count 2 and
        // result -5, with next at 6, equal to n. Left out, the count is 1 and the result -1;
        // "always" is passed on as count -1.
        std::int32_t code = 0, count = 1, resultValue = -1;
        std::size_t next = 3;
        if (!number(w[2], code)) return fail(KV_ERR_BAD_ARGUMENT);
        if (next < n && w[next] == "always") count = -1, ++next;
        else if (next < n && number(w[next], count) && count > 0) ++next;
        if (next + 1 < n && w[next] == "result" && number(w[next + 1], resultValue)) next += 2;
        // A leftover word, such as a count of 0, keeps next below n, and the command is refused
        // before faults_ is touched.
        if (next != n || w[1].rfind("KV_", 0) != 0) return fail(KV_ERR_BAD_ARGUMENT);
        faults_.set(w[1], code, count, resultValue);
        return 0;
    }
    if (verb == "hold" && n == 3 && w[1].rfind("KV_", 0) == 0 && number(w[2], a) && a >= 0 && a <= 60000) {
        faults_.setHold(w[1], a);
        return 0;
    }
    if (verb == "pass" && n == 2) {
        if (w[1] == "all") faults_.clearAll();
        else faults_.clear(w[1]);
        return 0;
    }
    if (verb == "count" && n == 2) return std::int32_t(std::min<std::int64_t>(faults_.calls(w[1]), INT32_MAX));

    if (verb == "emit" && n == 3 && number(w[1], a) && a >= 0 && a <= INT32_MAX && number(w[2], handle)) {
        postMessage(handle, std::int32_t(a));
        return 0;
    }
    if (n == 2 && number(w[1], handle) &&
        (verb == "lose" || verb == "reconnect" || verb == "break" || verb == "frames" || verb == "sound" ||
         verb == "ivs" || verb == "buffers" || verb == "speed"))
        return streamCommand(verb, handle);
    if (verb == "streams" && n == 1) {
        std::lock_guard lock(mutex_);
        return std::int32_t(streams_.size());
    }
    if (verb == "jobs" && n == 2) {
        if (w[1] == "download") return transfers_.count(JobKind::Download) + transfers_.count(JobKind::BackgroundDownload);
        if (w[1] == "upload") return transfers_.count(JobKind::Upload);
        if (w[1] == "upgrade") return transfers_.count(JobKind::Upgrade);
        if (w[1] == "talk") return transfers_.count(JobKind::VoiceTalk);
    }

    if (verb == "cipher" && n == 3 && w[1] == "key") {
        const auto key = parseCipherKey(w[2]);
        if (!key) return fail(KV_ERR_BAD_ARGUMENT);
        std::lock_guard lock(mutex_);
        cipherKey_ = *key;
        // Marks the key as chosen by command, so a later initLib does not replace it with the one
        // from the environment.
        cipherKeyFromCommand_ = true;
        return 0;
    }
    if (verb == "cipher" && n == 2 && w[1] == "default") {
        std::lock_guard lock(mutex_);
        // The default counts as a choice too and so wins over the environment variable until
        // "reset" clears the mark.
        cipherKey_ = *parseCipherKey(defaultCipherKeyHex);
        cipherKeyFromCommand_ = true;
        return 0;
    }
    if ((verb == "device" || verb == "talk") && n >= 3 && w[1] == (verb == "device" ? "folder" : "file")) {
        // Taken from the raw text rather than from w, so a path may contain blanks. "none" clears
        // the setting; otherwise the path must be absolute and within maxPathLength.
        std::string path = restAfter(*bounded, 2);
        if (path == "none") path.clear();
        if (!path.empty() && (path.front() != '/' || path.size() > maxPathLength)) return fail(KV_ERR_BAD_ARGUMENT);
        std::lock_guard lock(mutex_);
        (verb == "device" ? deviceFolder_ : talkFile_) = path;
        return 0;
    }
    if (verb == "import" && n >= 2 && w[1] == "error") {
        device_.setImportError(restAfter(*bounded, 2));
        return 0;
    }
    if (verb == "reset" && n == 1) {
        // Open streams keep the rate and size they have, and the clock mode is not touched.
        // resetSettings locks mutex_ itself, so it is called without the lock.
        faults_.clearAll();
        device_.reset();
        resetSettings();
        return 0;
    }
    return fail(KV_ERR_BAD_ARGUMENT);
}

}  // namespace sim
