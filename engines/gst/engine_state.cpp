#include "engine_state.h"

#include "trace.h"

#include <curl/curl.h>
#include <gst/gst.h>

namespace kovel {

namespace {

std::atomic<int> lastErrorCode{0};
std::atomic<int> handleCounter{0};
std::mutex initMutex;
int initCount = 0;  // guarded by initMutex
std::mutex handlerMutex;
KV_MessageCallback messageCallback = nullptr;  // guarded by handlerMutex
void* messageUser = nullptr;                   // guarded by handlerMutex
std::string audioSink = "fakesink";            // written once, at the first initialisation

std::string chooseAudioSink() {
    GstElement* pulse = gst_element_factory_make("pulsesink", nullptr);
    if (!pulse) return "fakesink";
    bool answers = gst_element_set_state(pulse, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
    gst_element_set_state(pulse, GST_STATE_NULL);
    gst_object_unref(pulse);
    return answers ? "pulsesink" : "fakesink";
}

}  // namespace

void shutdownEverything();  // engine_shutdown.cpp

Settings& settings() {
    static Settings instance;
    return instance;
}

void setLastError(int code) { lastErrorCode.store(code); }
int lastError() { return lastErrorCode.load(); }

void postMessage(int handle, int kind) {
    std::lock_guard lock(handlerMutex);
    if (messageCallback) messageCallback(handle, kind, messageUser);
}

void setMessageHandler(KV_MessageCallback callback, void* user) {
    std::lock_guard lock(handlerMutex);
    messageCallback = callback;
    messageUser = user;
}

int newHandle() { return handleCounter.fetch_add(1); }

namespace {
// Initial-exec, as in the simulated engine: the engine is loaded with dlopen, and the dynamic TLS
// block of an unloaded library stays in the thread's vector, where the sanitizer build's leak
// checker trips on it.
__attribute__((tls_model("initial-exec"))) thread_local int callbackHandle = -1;
}  // namespace

int streamInCallback() { return callbackHandle; }

StreamCallbackMark::StreamCallbackMark(int handle) : previous_(callbackHandle) { callbackHandle = handle; }

StreamCallbackMark::~StreamCallbackMark() { callbackHandle = previous_; }

bool isInitialised() {
    std::lock_guard lock(initMutex);
    return initCount > 0;
}

bool initialise() {
    std::lock_guard lock(initMutex);
    if (initCount++ > 0) return true;
    static bool once = [] {
        if (!gst_is_initialized()) gst_init(nullptr, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
        audioSink = chooseAudioSink();
        trace("audio goes to %s", audioSink.c_str());
        return true;
    }();
    (void)once;
    return true;
}

bool finalise() {
    {
        std::lock_guard lock(initMutex);
        if (initCount == 0) return false;
        if (--initCount > 0) return true;
    }
    shutdownEverything();
    return true;
}

const std::string& audioSinkName() { return audioSink; }

}  // namespace kovel
