/*
 * Routes engine events to the control that owns their handle and holds the state the whole process
 * shares: engine binding, local settings, module folder and what the page told about itself. The
 * engine calls PluginEngineMessageCallback, which passes the event to the single CPluginEnv; that
 * looks the handle up in the control list and posts to the control's window, so the handling is
 * left to the window's message queue. The mutex covers only that list. The page's XML goes from
 * SetSpecialInfo to ParseWebVersion, and the getters hand out the results.
 */
#include "config/plugin_env.h"

#include "config/decimal_text.h"
#include "config/last_error.h"
#include "config/plugin_version.h"
#include "platform/messages.h"
#include "config/xml_find.h"
#include "xml/xml_node.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

// The header spells the number out without including the platform messages; this stops the build
// if the two values drift apart.
static_assert(WM_PLUGIN_ENGINE_MESSAGE == plat::WM_USER + 201);

namespace {

constexpr std::int32_t kVoiceTalkMessage = 3;  // KV_MSG_VOICE_TALK: the handle is a talk's
constexpr std::size_t kEngineTextSize = 1024;

// The file of the object holding this code: the library when linked into one, else the program.
std::string ownFileName() {
    Dl_info info{};
    // The callback only serves as an address inside this object for dladdr. realpath turns a
    // relative or linked name into the real file; if that fails, the name is used as the loader
    // gave it.
    if (::dladdr(reinterpret_cast<void*>(&PluginEngineMessageCallback), &info) != 0 && info.dli_fname &&
        *info.dli_fname) {
        char resolved[PATH_MAX];
        if (::realpath(info.dli_fname, resolved)) return resolved;
        return info.dli_fname;
    }
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the length; a failure
    // returns -1 and gives an empty name.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

}  // namespace

CPluginEnv::CPluginEnv() = default;

CPluginEnv::~CPluginEnv() = default;

bool CPluginEnv::AddControl(EngineMessageTarget* control) {
    if (!control) return false;
    std::lock_guard lock(m_controlsMutex);
    // The list does not own the control and does not look for duplicates: a control added twice
    // needs two removals.
    m_controls.push_back(control);
    return true;
}

bool CPluginEnv::RemoveControl(EngineMessageTarget* control) {
    if (!control) return false;
    std::lock_guard lock(m_controlsMutex);
    const auto found = std::find(m_controls.begin(), m_controls.end(), control);
    if (found == m_controls.end()) return false;
    m_controls.erase(found);
    return true;
}

int CPluginEnv::DispatchEngineMessage(std::int32_t handle, std::int32_t kind) {
    // The lock is held while posting as well, so that RemoveControl cannot return while the
    // control is still being used here. Posting only queues the message.
    std::lock_guard lock(m_controlsMutex);
    // Controls are asked in the order they were added, and the first match ends the search.
    for (EngineMessageTarget* control : m_controls) {
        int pane = -1;
        if (kind == kVoiceTalkMessage) {
            if (control->voiceTalkHandle() != handle) continue;
        } else {
            pane = control->paneIndexOfPlayHandle(handle);
            if (pane < 0) continue;
        }
        control->postToMainWindow(WM_PLUGIN_ENGINE_MESSAGE, plat::WPARAM(std::uint32_t(kind)), plat::LPARAM(pane));
        return 0;
    }
    return -1;
}

void CPluginEnv::SetUserAgent(const char* userAgent) { m_strUserAgent = userAgent ? userAgent : ""; }

bool CPluginEnv::IsIE() const { return true; }

// Chrome's user agent contains "Safari" as well, so it has to be ruled out.
bool CPluginEnv::IsSafari() const { return m_strUserAgent.find("Safari") != std::string::npos && !IsChrome(); }

bool CPluginEnv::IsChrome() const { return m_strUserAgent.find("Chrome") != std::string::npos; }

bool CPluginEnv::IsFirefox() const { return m_strUserAgent.find("Firefox") != std::string::npos; }

void CPluginEnv::SetModuleFolder(const char* folder) { m_strModuleFolder = folder ? folder : ""; }

std::string CPluginEnv::GetModuleFolder() {
    // Empty means not yet known: "/opt/app/libzelvane.so" then gives "/opt/app". Setting an empty
    // folder therefore brings the lookup back on the next call.
    if (m_strModuleFolder.empty()) {
        std::string file = ownFileName();
        const std::size_t slash = file.rfind('/');
        if (slash != std::string::npos) file.erase(slash);
        m_strModuleFolder = file;
    }
    return m_strModuleFolder;
}

CKovelLib& CPluginEnv::GetEngine() { return m_engine; }

CLocalConfig& CPluginEnv::GetLocalConfig() { return m_localConfig; }

int CPluginEnv::SetSpecialInfo(const char* xml, int kind) {
    if (!xml || !*xml) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }
    XMLResults results;
    const XMLNode document = XMLNode::parseString(xml, nullptr, &results);
    if (results.error != kXMLNoError && results.error != kXMLUnmatchedEndTagWarning) {
        SetPluginLastError(PLUGIN_ERROR_XML_PARSE);
        return -1;
    }
    if (kind != 0) return -1;
    return ParseWebVersion(document);
}

std::string CPluginEnv::GetSpecialInfo(int kind) { return kind == 0 ? BuildPluginVersion() : std::string(); }

// Null until a document with a "WebVersion" element has been taken. Later documents update the
// same object, so the pointer stays valid as long as the environment.
const WebVersionInfo* CPluginEnv::GetWebVersion() const { return m_pWebVersion.get(); }

int CPluginEnv::GetPlayWndType() const { return m_iPlayWndType; }

bool CPluginEnv::HasPlayWndType() const { return m_bHasPlayWndType; }

bool CPluginEnv::GetReservedFlag() const { return m_bReserved; }

std::string CPluginEnv::GetIpcImportErrorInfo() {
    // Zeroed first, so the result is empty if the engine writes nothing; the last byte is set to
    // zero again afterwards to end a text that fills the buffer.
    char buffer[kEngineTextSize] = {};
    m_engine.GetIpcImportErrorInfo(buffer);
    buffer[kEngineTextSize - 1] = '\0';
    return buffer;
}

int CPluginEnv::ParseWebVersion(const XMLNode& document) {
    const XMLNode information = FindTopElement(document, "Information");
    if (information.isEmpty()) return -1;
    const XMLNode webVersion = information.childByName("WebVersion");
    if (!webVersion.isEmpty()) {
        // The object is reused, so an element missing from a later document keeps its earlier
        // value.
        if (!m_pWebVersion) m_pWebVersion = std::make_unique<WebVersionInfo>();
        if (const char* type = webVersion.childByName("Type").textAt(0)) {
            // The comparison respects letter case: "dvr" is a DVR, "DVR" counts as other.
            m_pWebVersion->iDeviceType = std::strcmp(type, "dvr") == 0   ? WEB_DEVICE_DVR
                                         : std::strcmp(type, "ipc") == 0 ? WEB_DEVICE_IPC
                                                                         : WEB_DEVICE_OTHER;
        }
        if (const char* version = webVersion.childByName("Version").textAt(0)) m_pWebVersion->strVersion = version;
        if (const char* build = webVersion.childByName("Build").textAt(0)) m_pWebVersion->strBuild = build;
    }
    if (const char* type = information.childByName("PlayWndType").textAt(0)) {
        const int value = LeadingInt(type);
        // "2" is stored and sets the flag; "7" changes neither. The flag tells a 0 sent by the
        // page from the initial 0.
        if (value >= 0 && value <= 3) {
            m_iPlayWndType = value;
            m_bHasPlayWndType = true;
        }
    }
    return 0;
}

// The leading :: is needed because the member's name hides the free function of the same name.
std::string CPluginEnv::BuildPluginVersion() { return ::BuildPluginVersion(GetModuleFolder()); }

CPluginEnv& GetPluginEnv() {
    static CPluginEnv environment;
    return environment;
}

std::int32_t PluginEngineMessageCallback(std::int32_t handle, std::int32_t kind, void* /*user*/) {
    return GetPluginEnv().DispatchEngineMessage(handle, kind);
}
