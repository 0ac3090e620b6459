// CPluginEnv: the process-wide environment shared by every control the library serves. It owns
// the engine binding and the local settings, keeps the list of live controls so that the engine's
// messages reach the right one, knows the folder the library was loaded from, and holds what the
// page tells it about itself (ZVA_SetSpecialInfo). The process-wide last error lives beside it
// (config/last_error.h).
#pragma once

#include "config/local_config.h"
#include "engine/kovel_lib.h"
#include "platform/types.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class XMLNode;

// Posted to a control's main window for an engine message: wParam is the message kind, lParam the
// pane index (-1 for voice talk messages).
constexpr std::uint32_t WM_PLUGIN_ENGINE_MESSAGE = 0x0400 + 201;  // WM_USER + 201 = 1225

// What the environment needs from a control to route engine messages to it. The control
// implements it for its main window. paneIndexOfPlayHandle and voiceTalkHandle are called on
// engine threads while the user-interface thread may change the handles: implementations read them
// atomically. postToMainWindow must only post.
class EngineMessageTarget {
public:
    virtual ~EngineMessageTarget() = default;
    // Index 0..63 of the pane whose play handle is handle, or -1.
    virtual int paneIndexOfPlayHandle(std::int32_t handle) const = 0;
    // The running voice talk's handle, or -1.
    virtual std::int32_t voiceTalkHandle() const = 0;
    // Posts the message to the main window; false when it could not be posted.
    virtual bool postToMainWindow(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) = 0;
};

// What the page says about its device.
struct WebVersionInfo {
    int iDeviceType = 0;  // 0 other, 1 "dvr", 2 "ipc"
    std::string strVersion;
    std::string strBuild;
};

enum WebDeviceType : int { WEB_DEVICE_OTHER = 0, WEB_DEVICE_DVR = 1, WEB_DEVICE_IPC = 2 };

class CPluginEnv {
public:
    // Builds the engine binding (not yet loaded) and the local settings, which read or create the
    // settings file of the current user.
    CPluginEnv();
    virtual ~CPluginEnv();
    CPluginEnv(const CPluginEnv&) = delete;
    CPluginEnv& operator=(const CPluginEnv&) = delete;

    // False for nullptr; else appends the control and returns true.
    virtual bool AddControl(EngineMessageTarget* control);
    // False for nullptr or a control not in the list; else removes it and returns true. When it
    // returns, no engine thread uses the control any more.
    virtual bool RemoveControl(EngineMessageTarget* control);
    // Routes an engine message (any thread): kind 3 to the first control whose voice talk handle
    // is handle (pane -1), any other kind to the first control with a pane playing handle. Posts
    // WM_PLUGIN_ENGINE_MESSAGE; 0 when posted, -1 when no control owns the handle (dropped).
    virtual int DispatchEngineMessage(std::int32_t handle, std::int32_t kind);
    virtual void SetUserAgent(const char* userAgent);
    virtual bool IsIE() const;
    virtual bool IsSafari() const;
    virtual bool IsChrome() const;
    virtual bool IsFirefox() const;
    virtual void SetModuleFolder(const char* folder);
    // The folder of the library holding this code (found once with dladdr, cut at the last '/').
    virtual std::string GetModuleFolder();
    virtual CKovelLib& GetEngine();
    virtual CLocalConfig& GetLocalConfig();
    // Kind 0: the page information document (UTF-8) through ParseWebVersion. -1 with last error 5
    // without text, 22 when it does not parse; any other kind -1, last error unchanged.
    virtual int SetSpecialInfo(const char* xml, int kind);
    // Kind 0: BuildPluginVersion; any other kind "".
    virtual std::string GetSpecialInfo(int kind);
    virtual const WebVersionInfo* GetWebVersion() const;
    virtual int GetPlayWndType() const;
    virtual bool HasPlayWndType() const;
    virtual bool GetReservedFlag() const;
    virtual std::string GetIpcImportErrorInfo();
    // Reads "Information" with "WebVersion" (Type, Version, Build) and "PlayWndType"; -1 when
    // there is no "Information", else 0.
    virtual int ParseWebVersion(const XMLNode& document);
    virtual std::string BuildPluginVersion();

private:
    // Guards m_controls: engine threads look up and post while the user-interface thread adds and
    // removes controls.
    mutable std::mutex m_controlsMutex;
    std::vector<EngineMessageTarget*> m_controls;
    std::string m_strModuleFolder;
    CKovelLib m_engine;
    CLocalConfig m_localConfig;
    std::unique_ptr<WebVersionInfo> m_pWebVersion;
    std::string m_strUserAgent;
    int m_iPlayWndType = 0;
    bool m_bHasPlayWndType = false;
    bool m_bReserved = false;
};

// The one environment of the process, built on first use (the control's module start makes that
// happen when the library is loaded) and destroyed when the library is unloaded.
CPluginEnv& GetPluginEnv();

// The engine message handler to register with KV_SetMessageHandler (user value unused): passes
// handle and kind to GetPluginEnv().DispatchEngineMessage. Runs on engine threads.
std::int32_t PluginEngineMessageCallback(std::int32_t handle, std::int32_t kind, void* user);
