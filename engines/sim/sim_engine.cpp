/*
 * Carries out the engine's calls for streams, transfer jobs, device files and texts, through one
 * shared Engine object. A call checks its arguments, then registers a stream, starts a job or
 * answers at once; a worker thread started by initLib moves the jobs on, delivers messages to the
 * handler and joins streams stopped from callbacks. mutex_ guards the stream table, the talk slot,
 * the paths and the key, scheduler_.mutex() the worker's queues, and handlerMutex_ the handler.
 * initLib must come before play, and finiLib ends things in order: streams, jobs, worker, handler.
 */
#include "sim_engine.h"

#include "sim_fisheye.h"
#include "sim_jpeg.h"
#include "sim_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace sim {
namespace {
// Initial-exec: the engine is loaded with dlopen, and the dynamic TLS block of an unloaded library
// stays in the thread's vector, where the sanitizer build's leak checker trips on it at exit.
__attribute__((tls_model("initial-exec"))) thread_local bool engineThread = false;

constexpr std::size_t outputBufferSize = 1024;  // the control's text buffers
constexpr std::size_t maxStreams = 512;
constexpr std::size_t maxRequestLength = 64 * 1024;
constexpr const char* cipherKeyVariable = "ZELVANE_SIM_CIPHER_KEY";

bool validProtocol(std::int32_t protocolType) { return protocolType >= 0 && protocolType <= 4; }

bool endsWithPictureExtension(const std::string& name) {
    // Compares from the end and ignores case, so "A.JPG" counts as a picture. The length check
    // keeps the comparison from running past the start of a short name, and the casts keep tolower
    // within its defined range for bytes above 127.
    auto endsWith = [&](std::string_view suffix) {
        if (name.size() < suffix.size()) return false;
        return std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
    };
    return endsWith(".jpg") || endsWith(".jpeg");
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies a text into one of the control's 1024-byte buffers; false when it does not fit.
bool copyOut(const std::string& text, char* output) {
    // The NUL needs a place as well: 1023 characters fit, 1024 do not.
    if (text.size() >= outputBufferSize) return false;
    std::memcpy(output, text.c_str(), text.size() + 1);
    return true;
}
}  // namespace

Engine& Engine::instance() {
    static Engine engine;
    return engine;
}

// Jobs report through postMessage, so their messages reach the handler by way of the worker's
// queue.
Engine::Engine() : transfers_([this](std::int32_t handle, std::int32_t kind) { postMessage(handle, kind); }) {
    resetSettings();
}

Engine::~Engine() {
    // Unloaded or at exit without KV_FiniLib: end the threads before their code goes.
    if (!onEngineThread()) finiLib();
}

// The flag is per thread: a marked thread must not wait for itself, so finiLib refuses to run on
// it and stop leaves the joining to the worker.
void Engine::markEngineThread() { engineThread = true; }
bool Engine::onEngineThread() { return engineThread; }

bool Engine::initialised() {
    std::lock_guard lock(mutex_);
    return initialised_;
}

// Sets the defaults at construction and on the "reset" command. Clearing cipherKeyFromCommand_
// lets the next start read the environment again; until then the default key applies, even if the
// variable is set.
void Engine::resetSettings() {
    frameRate_ = 25;
    pictureWidth_ = 704;
    pictureHeight_ = 576;
    displayBuffers_ = 6;
    recordRate_ = 256 * 1024;
    transferRate_ = 4 * 1024 * 1024;
    downloadSize_ = 1024 * 1024;
    upgradeWriteMs_ = 3000;
    diskFull_ = false;
    std::lock_guard lock(mutex_);
    deviceFolder_.clear();
    talkFile_.clear();
    cipherKeyFromCommand_ = false;
    cipherKey_ = *parseCipherKey(defaultCipherKeyHex);
}

std::int32_t Engine::newHandle() {
    // Handles are not reused; after 2^31 of them the count starts again at 0.
    std::int32_t handle = nextHandle_.fetch_add(1);
    if (handle < 0) {
        nextHandle_.store(1);
        handle = 0;
    }
    return handle;
}

// Taken anew for each tick, so a changed rate or a full disk is passed on to jobs already running.
JobSettings Engine::jobSettings() const {
    JobSettings settings;
    settings.bytesPerSecond = transferRate_.load();
    settings.upgradeWriteMs = upgradeWriteMs_.load();
    settings.diskFull = diskFull_.load();
    return settings;
}

std::string Engine::deviceFile(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (deviceFolder_.empty() || name.empty()) return {};
    return deviceFolder_ + "/" + name;
}

// A copy of the table's pointers: the caller can work on the streams without mutex_, and one
// removed meanwhile lives at least until the copy goes.
std::vector<std::shared_ptr<Stream>> Engine::allStreams() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Stream>> streams;
    for (auto& [handle, stream] : streams_) streams.push_back(stream);
    return streams;
}

CipherKey Engine::cipherKey() {
    std::lock_guard lock(mutex_);
    return cipherKey_;
}

// Start and end -------------------------------------------------------------------------------

std::int32_t Engine::initLib(const char* folder) {
    if (!boundedText(folder)) return fail(KV_ERR_BAD_ARGUMENT);
    {
        std::lock_guard lock(mutex_);
        if (initialised_) return 0;
        // A key set by command before the start takes precedence over the environment, and that
        // over the default.
        if (!cipherKeyFromCommand_) {
            // The key comes from the environment when set there; a malformed value keeps the default.
            const char* fromEnvironment = std::getenv(cipherKeyVariable);
            const auto key = fromEnvironment != nullptr ? parseCipherKey(fromEnvironment) : std::nullopt;
            cipherKey_ = key ? *key : *parseCipherKey(defaultCipherKeyHex);
        }
        initialised_ = true;
    }
    startWorker();
    return 0;
}

// Clearing initialised_ and emptying the table under one lock means that play either gets its
// stream into the swapped table or is refused. Streams and jobs end before the worker does, and
// the handler is forgotten last, when the worker can no longer deliver anything to it.
std::int32_t Engine::finiLib() {
    // An engine thread cannot wait for itself.
    if (onEngineThread()) return fail(KV_ERR_WRONG_STATE);
    std::map<std::int32_t, std::shared_ptr<Stream>> streams;
    {
        std::lock_guard lock(mutex_);
        if (!initialised_) return 0;
        initialised_ = false;
        streams.swap(streams_);
        talkHandle_ = -1;
    }
    // All are asked to stop before the first is joined, so they wind down together and the wait is
    // about that of the slowest, not the sum.
    for (auto& [handle, stream] : streams) stream->requestStop();
    for (auto& [handle, stream] : streams) stream->join();
    transfers_.clear();
    stopWorker();
    {
        std::lock_guard lock(handlerMutex_);
        handler_ = nullptr;
        handlerUser_ = nullptr;
    }
    return 0;
}

// A fresh participant and a cleared stop flag let initLib follow an earlier finiLib. Both must be
// set before the thread runs, as workerRun uses them at once.
void Engine::startWorker() {
    {
        std::lock_guard lock(scheduler_.mutex());
        workerStop_ = false;
        workerParticipant_ = Participant{};
    }
    scheduler_.add(&workerParticipant_);
    worker_ = std::thread([this] { workerRun(); });
}

void Engine::stopWorker() {
    if (!worker_.joinable()) return;
    {
        // The flag and the wake share one lock, and workerRun holds that lock from its check of
        // the flag to its wait, so the wake cannot fall in between.
        std::lock_guard lock(scheduler_.mutex());
        workerStop_ = true;
        scheduler_.wakeLocked(&workerParticipant_);
    }
    worker_.join();
    scheduler_.remove(&workerParticipant_);
    std::vector<std::shared_ptr<Stream>> leftover;
    {
        // The worker leaves its loop at the flag without emptying the queues: streams still
        // waiting are joined here, and messages not yet delivered are dropped.
        std::lock_guard lock(scheduler_.mutex());
        leftover.swap(toJoin_);
        messages_.clear();
    }
    for (auto& stream : leftover) stream->join();
}

// Each round does one kind of work and starts over: join stopped streams, deliver one message,
// tick due jobs, or else sleep until the next job is due. The lock is let go during the work,
// because postMessage and stop take the same mutex and can be called from a handler or a job.
void Engine::workerRun() {
    markEngineThread();
    std::unique_lock lock(scheduler_.mutex());
    workerParticipant_.thread = std::this_thread::get_id();
    while (!workerStop_) {
        if (!toJoin_.empty()) {
            std::vector<std::shared_ptr<Stream>> streams;
            streams.swap(toJoin_);
            lock.unlock();
            for (auto& stream : streams) stream->join();
            streams.clear();
            lock.lock();
            continue;
        }
        if (!messages_.empty()) {
            const Message message = messages_.front();
            messages_.pop_front();
            lock.unlock();
            deliver(message);
            lock.lock();
            continue;
        }
        const std::int64_t now = scheduler_.nowLocked();
        const std::int64_t due = transfers_.nextDue();
        // With now at 1000, a job due at 1000 or earlier is ticked; one due at 1500 makes the
        // worker sleep until then or until it is woken.
        if (due <= now) {
            lock.unlock();
            transfers_.tick(now, jobSettings());
            lock.lock();
            continue;
        }
        scheduler_.idleWait(lock, workerParticipant_, due);
    }
    scheduler_.finishLocked(workerParticipant_);
}

// Without a running worker the message is dropped, as nothing would deliver it. It locks
// scheduler_.mutex() itself, so callers come without that lock.
void Engine::postMessage(std::int32_t handle, std::int32_t kind) {
    std::lock_guard lock(scheduler_.mutex());
    if (!worker_.joinable() || workerStop_) return;
    messages_.push_back(Message{handle, kind});
    scheduler_.wakeLocked(&workerParticipant_);
}

// The handler runs under handlerMutex_, so a setMessageHandler call from another thread waits for
// it, and the old callback is not entered after that call returns.
void Engine::deliver(const Message& message) {
    std::lock_guard lock(handlerMutex_);
    if (handler_ != nullptr) handler_(message.handle, message.kind, handlerUser_);
}

std::int32_t Engine::setMessageHandler(KV_MessageCallback callback, void* user) {
    std::lock_guard lock(handlerMutex_);
    handler_ = callback;
    handlerUser_ = user;
    return 0;
}

// Streams -----------------------------------------------------------------------------------------

std::int32_t Engine::play(const char* url, const char* auth, std::int32_t protocolType, KV_HWND window,
                          const char* startTime, const char* stopTime, std::int32_t fisheyeSource, bool reverse) {
    const auto urlText = boundedText(url);
    if (!urlText || urlText->empty()) return fail(KV_ERR_BAD_ARGUMENT);
    if (auth != nullptr && !boundedText(auth)) return fail(KV_ERR_BAD_ARGUMENT);
    if (!validProtocol(protocolType) || window == nullptr || (fisheyeSource != 0 && fisheyeSource != 1))
        return fail(KV_ERR_BAD_ARGUMENT);
    // An unreadable time is refused; a negative result stands for a time not given. Reverse play
    // needs both times, ordinary playback needs a start and may leave the stop open, and with
    // neither time the setup keeps its default kind. Equal times are accepted.
    const auto start = parseTimeText(startTime);
    const auto stop = parseTimeText(stopTime);
    if (!start || !stop) return fail(KV_ERR_BAD_ARGUMENT);
    if (*start >= 0 && *stop >= 0 && *stop < *start) return fail(KV_ERR_BAD_ARGUMENT);

    StreamSetup setup;
    if (reverse) {
        if (*start < 0 || *stop < 0) return fail(KV_ERR_BAD_ARGUMENT);
        setup.kind = StreamKind::Reverse;
    } else if (*start >= 0) {
        setup.kind = StreamKind::Playback;
    } else if (*stop >= 0) {
        return fail(KV_ERR_BAD_ARGUMENT);  // a stop time without a start time
    }
    const ChannelRef channel = channelFromURL(*urlText);
    setup.channel = channel.channel;
    setup.streamNumber = channel.stream;
    setup.window = window;
    setup.rangeStartMs = *start;
    setup.rangeStopMs = *stop;
    setup.fisheyeSource = fisheyeSource == 1;
    setup.displayBuffers = displayBuffers_.load();
    setup.frameRate = frameRate_.load();
    setup.pictureWidth = pictureWidth_.load();
    setup.pictureHeight = pictureHeight_.load();

    std::shared_ptr<Stream> stream;
    {
        // The check, the limit and the insertion share one lock, so finiLib cannot slip in between
        // them. The stream is started after the lock is released.
        std::lock_guard lock(mutex_);
        if (!initialised_) return fail(KV_ERR_NOT_INITIALISED);
        if (streams_.size() >= maxStreams) return fail(KV_ERR_WRONG_STATE);
        const std::int32_t handle = newHandle();
        stream = std::make_shared<Stream>(*this, handle, setup);
        streams_[handle] = stream;
    }
    stream->start();
    return stream->handle();
}

// Opens a dewarped view on an open fisheye stream; a view cannot be the source of another view.
// There is no check of initialised_, as the table is empty in that state and the lookup fails with
// KV_ERR_BAD_HANDLE. The view starts with the source's present picture size but the engine's
// default frame rate.
std::int32_t Engine::fisheyePlay(std::int32_t sourceHandle, KV_HWND window, const KV_FECParam* param,
                                 std::int32_t mountType, std::int32_t viewMode) {
    if (window == nullptr || !validViewMode(viewMode)) return fail(KV_ERR_BAD_ARGUMENT);
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(mutex_);
        auto found = streams_.find(sourceHandle);
        if (found == streams_.end()) return fail(KV_ERR_BAD_HANDLE);
        const std::shared_ptr<Stream>& source = found->second;
        if (source->kind() == StreamKind::FisheyeView || !source->fisheyeSource()) return fail(KV_ERR_WRONG_STATE);
        if (streams_.size() >= maxStreams) return fail(KV_ERR_WRONG_STATE);
        StreamSetup setup;
        setup.kind = StreamKind::FisheyeView;
        setup.window = window;
        setup.frameRate = frameRate_.load();
        source->pictureSize(&setup.pictureWidth, &setup.pictureHeight);
        setup.displayBuffers = displayBuffers_.load();
        setup.sourceHandle = sourceHandle;
        setup.viewParam = initialViewParam(param);
        setup.mountType = mountType;
        setup.viewMode = viewMode;
        const std::int32_t handle = newHandle();
        stream = std::make_shared<Stream>(*this, handle, setup, source);
        streams_[handle] = stream;
    }
    stream->start();
    return stream->handle();
}

// Sets the last error itself, so a caller that gets null need only return its failure value.
std::shared_ptr<Stream> Engine::stream(std::int32_t handle) {
    std::lock_guard lock(mutex_);
    auto found = streams_.find(handle);
    if (found == streams_.end()) {
        setLastError(KV_ERR_BAD_HANDLE);
        return nullptr;
    }
    return found->second;
}

// A view is reached only through its own source: the handle of an ordinary stream, or of another
// source's view, counts as a bad handle.
std::shared_ptr<Stream> Engine::view(std::int32_t sourceHandle, std::int32_t viewHandle) {
    auto found = stream(viewHandle);
    if (found && (found->kind() != StreamKind::FisheyeView || found->sourceHandle() != sourceHandle)) {
        setLastError(KV_ERR_BAD_HANDLE);
        return nullptr;
    }
    return found;
}

// Taking the stream out of the table first makes a second stop of the same handle fail with
// KV_ERR_BAD_HANDLE. Off the engine's threads it returns once the streams are joined; from a
// callback it returns earlier and leaves the join to the worker.
std::int32_t Engine::stop(std::int32_t handle) {
    std::vector<std::shared_ptr<Stream>> stopping;
    {
        std::lock_guard lock(mutex_);
        auto found = streams_.find(handle);
        if (found == streams_.end()) return fail(KV_ERR_BAD_HANDLE);
        stopping.push_back(found->second);
        streams_.erase(found);
        // The dewarped views of a fisheye stream end with it.
        for (auto it = streams_.begin(); it != streams_.end();) {
            if (it->second->kind() == StreamKind::FisheyeView && it->second->sourceHandle() == handle) {
                stopping.push_back(it->second);
                it = streams_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& stream : stopping) stream->requestStop();
    if (onEngineThread()) {
        // From a callback: the render threads may be waiting for this one, so the worker joins them.
        std::lock_guard lock(scheduler_.mutex());
        for (auto& stream : stopping) toJoin_.push_back(stream);
        scheduler_.wakeLocked(&workerParticipant_);
        return 0;
    }
    for (auto& stream : stopping) stream->join();
    return 0;
}

std::int32_t Engine::openSound(std::int32_t handle) {
    auto target = stream(handle);
    if (!target) return -1;
    // One stream is heard at a time.
    for (auto& other : allStreams()) other->setSound(other == target);
    return 0;
}

std::int32_t Engine::closeSound() {
    for (auto& stream : allStreams()) stream->setSound(false);
    return 0;
}

std::int32_t Engine::setDisplayBuffers(std::int32_t count) {
    // Only these four counts are accepted. The value goes into the setup of streams opened later
    // and is not pushed to open ones here.
    if (count != 1 && count != 3 && count != 6 && count != 15) return fail(KV_ERR_BAD_ARGUMENT);
    displayBuffers_ = count;
    return 0;
}

// Transfers ----------------------------------------------------------------------------------

std::int32_t Engine::startDownload(const char* url, const char* auth, const char* fileName, const char* info,
                                   JobKind kind) {
    const auto urlText = boundedText(url);
    const auto target = fileNameText(fileName);
    if (!urlText || urlText->empty() || !target) return fail(KV_ERR_BAD_ARGUMENT);
    if ((auth != nullptr && !boundedText(auth)) || (info != nullptr && !boundedText(info)))
        return fail(KV_ERR_BAD_ARGUMENT);
    JobSource source;
    // The source is picked in this order: a local file named by the URL, a rendered picture when
    // the target ends in .jpg or .jpeg, else filler bytes of the set download size.
    if (auto path = localPathFromURL(*urlText)) {
        source.path = std::move(path);
    } else if (endsWithPictureExtension(*target)) {
        // A picture from the device: the camera's current test picture.
        PictureState state;
        const ChannelRef channel = channelFromURL(*urlText);
        state.channel = std::max(channel.channel, 1);
        state.streamNumber = channel.stream;
        state.pictureWidth = pictureWidth_.load();
        state.pictureHeight = pictureHeight_.load();
        state.frameNumber = 1;
        state.clockMs = scheduler_.wallNow();
        plat::Surface picture(state.pictureWidth, state.pictureHeight);
        renderWholePicture(state, picture);
        const std::vector<unsigned char> jpeg = encodeJpeg(picture);
        source.generated.assign(jpeg.begin(), jpeg.end());
    } else {
        source.fillerSize = std::uint64_t(std::clamp<std::int64_t>(downloadSize_.load(), 0, 1LL << 30));
    }
    const std::int32_t handle = newHandle();
    const std::int32_t code = transfers_.start(handle, kind, source, *target, false, scheduler_.now());
    if (code != 0) return fail(code);
    // The worker may be asleep until an older job's time, or with no job at all; the wake makes it
    // ask nextDue again with the new job counted.
    std::lock_guard lock(scheduler_.mutex());
    scheduler_.wakeLocked(&workerParticipant_);
    // Only a plain download hands its handle to the caller; a background one answers 0.
    return kind == JobKind::Download ? handle : 0;
}

std::int32_t Engine::transferStatus(std::int32_t handle, JobKind kind, std::int32_t* status, std::int32_t* progress) {
    return result(transfers_.status(handle, kind, status, progress));
}

std::int32_t Engine::stopTransfer(std::int32_t handle, JobKind kind) {
    const std::int32_t code = transfers_.stop(handle, kind);
    if (code == 0 && kind == JobKind::VoiceTalk) {
        std::lock_guard lock(mutex_);
        // Forgets the talk only if it is still the current one, so stopping an old handle does not
        // free the slot of a newer talk.
        if (talkHandle_ == handle) talkHandle_ = -1;
    }
    return result(code);
}

std::int32_t Engine::startUpgrade(const char* upgradeURL, const char* statusURL, const char* auth,
                                  const char* firmware) {
    const auto urlText = boundedText(upgradeURL);
    const auto file = fileNameText(firmware);
    if (!urlText || urlText->empty() || !file) return fail(KV_ERR_BAD_ARGUMENT);
    if ((statusURL != nullptr && !boundedText(statusURL)) || (auth != nullptr && !boundedText(auth)))
        return fail(KV_ERR_BAD_ARGUMENT);
    JobSource source;
    source.path = *file;
    const std::int32_t handle = newHandle();
    const std::int32_t code =
        transfers_.start(handle, JobKind::Upgrade, source, deviceFile("firmware.bin"), false, scheduler_.now());
    if (code != 0) return fail(code);
    std::lock_guard lock(scheduler_.mutex());
    scheduler_.wakeLocked(&workerParticipant_);
    return handle;
}

// Starts an upload job whose target is the file's base name in the device folder, or an empty path
// when no folder is set. The caller gets 0 rather than a handle.
std::int32_t Engine::upload(const char* url, const char* auth, const char* fileName, const char* info, std::int32_t) {
    const auto urlText = boundedText(url);
    const auto file = fileNameText(fileName);
    if (!urlText || urlText->empty() || !file) return fail(KV_ERR_BAD_ARGUMENT);
    if ((auth != nullptr && !boundedText(auth)) || (info != nullptr && !boundedText(info)))
        return fail(KV_ERR_BAD_ARGUMENT);
    JobSource source;
    source.path = *file;
    const std::int32_t code =
        transfers_.start(newHandle(), JobKind::Upload, source, deviceFile(baseName(*file)), false, scheduler_.now());
    if (code != 0) return fail(code);
    std::lock_guard lock(scheduler_.mutex());
    scheduler_.wakeLocked(&workerParticipant_);
    return 0;
}

std::int32_t Engine::startVoiceTalk(const char* url, const char* auth, const char* param1, const char* param2,
                                    std::int32_t) {
    const auto urlText = boundedText(url);
    if (!urlText || urlText->empty() || !boundedText(auth)) return fail(KV_ERR_BAD_ARGUMENT);
    if ((param1 != nullptr && !boundedText(param1)) || (param2 != nullptr && !boundedText(param2)))
        return fail(KV_ERR_BAD_ARGUMENT);
    std::string talkFile;
    std::int32_t handle;
    {
        // The slot is taken before the job starts and given back below if the start fails. A talk
        // that is no longer running does not block a new one, even if it was never stopped.
        std::lock_guard lock(mutex_);
        // The device has one audio back channel.
        if (talkHandle_ >= 0 && transfers_.running(talkHandle_)) return fail(KV_ERR_WRONG_STATE);
        talkFile = talkFile_;
        handle = newHandle();
        talkHandle_ = handle;
    }
    const std::int32_t code = transfers_.start(handle, JobKind::VoiceTalk, JobSource{}, talkFile, true, scheduler_.now());
    if (code != 0) {
        std::lock_guard lock(mutex_);
        talkHandle_ = -1;
        return fail(code);
    }
    std::lock_guard lock(scheduler_.mutex());
    scheduler_.wakeLocked(&workerParticipant_);
    return handle;
}

// Device files ----------------------------------------------------------------------------------

std::int32_t Engine::exportDeviceLog(const char* request, const char* fileName, std::int32_t fileType) {
    const auto requestText = boundedText(request, maxRequestLength);
    const auto file = fileNameText(fileName);
    if (!requestText || requestText->empty() || !file) return fail(KV_ERR_BAD_ARGUMENT);
    return result(device_.exportLog(std::string(*requestText), *file, fileType, scheduler_.wallNow(), diskFull()));
}

std::int32_t Engine::exportDeviceConfig(const char* url, const char* auth, const char* fileName) {
    const auto urlText = boundedText(url);
    const auto file = fileNameText(fileName);
    if (!urlText || urlText->empty() || !file || (auth != nullptr && !boundedText(auth)))
        return fail(KV_ERR_BAD_ARGUMENT);
    return result(device_.exportConfig(*file, diskFull()));
}

std::int32_t Engine::importDeviceConfig(const char* url, const char* auth, const char* fileName) {
    const auto urlText = boundedText(url);
    const auto file = fileNameText(fileName);
    if (!urlText || urlText->empty() || !file || (auth != nullptr && !boundedText(auth)))
        return fail(KV_ERR_BAD_ARGUMENT);
    return result(device_.importConfig(*file));
}

// Texts ----------------------------------------------------------------------------------------------

std::int32_t Engine::encrypt(std::int32_t mode, const char* source, char* output, std::int32_t* outputLength,
                             std::int32_t flag) {
    // Mode must be 1; flag 0 enciphers and 1 deciphers.
    const auto text = boundedText(source);
    if (mode != 1 || !text || output == nullptr || (flag != 0 && flag != 1)) return fail(KV_ERR_BAD_ARGUMENT);
    const CipherKey key = cipherKey();
    const auto converted = flag == 0 ? encipherText(key, *text) : decipherText(key, *text);
    // Output is written only when the result fits in 1023 characters. 737 bytes of plain text
    // become 765 with nonce and tag and 1020 as base64; 738 would give 1024 and be refused. A
    // refusal leaves output and outputLength untouched.
    if (!converted || !copyOut(*converted, output)) return fail(KV_ERR_BAD_ARGUMENT);
    if (outputLength != nullptr) *outputLength = std::int32_t(converted->size());
    return 0;
}

std::int32_t Engine::networkInfo(char* output) {
    if (output == nullptr) return fail(KV_ERR_BAD_ARGUMENT);
    const std::string text = sim::networkInfo(outputBufferSize - 1);
    if (!copyOut(text, output)) return fail(KV_ERR_INTERNAL);
    return 0;
}

std::int32_t Engine::importErrorInfo(char* output) {
    if (output == nullptr) return fail(KV_ERR_BAD_ARGUMENT);
    std::string text = device_.importError();
    // A long error text is cut to 1023 characters rather than refused, so copyOut always has room
    // for it.
    if (text.size() >= outputBufferSize) text.resize(outputBufferSize - 1);
    copyOut(text, output);
    return 0;
}

}  // namespace sim
