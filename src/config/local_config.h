// CLocalConfig: the user's local settings of the control, kept in "localconfig.xml" in the folder
// "Parvex" under the user folder and exchanged with the page as XML text. One instance lives in the
// environment (CPluginEnv); every other part reads it from there. All texts inside are UTF-8.
//
// Only the user-interface thread reads and writes the settings.
#pragma once

#include <cstdint>
#include <string>

class XMLNode;

class CLocalConfig {
public:
    // Sets the defaults for the current user folder, then reads the settings file or creates it.
    CLocalConfig();
    virtual ~CLocalConfig();

    // Reads the file again (external edits are picked up): when it parses, its values are applied
    // and the text rebuilt; when it is missing or does not parse, the current settings are written
    // to it. Returns the settings as XML text in either case.
    std::string GetLocalConfig();

    // Applies an XML text and saves the result. 0, or -1 with the last error: 5 without text or
    // when the settings would make a file larger than kMaxFileSize (nothing changes), 22 when the
    // text does not parse (nothing changes), 603 when the settings folder cannot be made,
    // 11 when the file cannot be written (the new values stay in force).
    int SetLocalConfig(const char* xml);

    // Puts back every default for the current user folder and rebuilds the text; the file is not
    // touched.
    void SetDefaults();
    // Takes the values of a parsed document's "LocalConfigInfo" element; missing, empty and
    // out-of-range values leave their member as it is.
    void ApplyXml(const XMLNode& document);
    // Rebuilds the XML text from the members.
    void BuildXml();
    // Writes a document to the settings file, making and hiding the settings folder when needed.
    // 0, or -1 with last error 603 (folder) or 11 (file).
    int SaveFile(const XMLNode& document);

    int GetProtocolType() const { return m_iProtocolType; }
    int GetStreamType() const { return m_iStreamType; }
    int GetBuffNumberType() const { return m_iBuffNumberType; }
    // Display buffers for the engine: 0 -> 1, 1 -> 3, 2 -> 6, 3 -> 15, any other -> 6.
    int GetBufferCount() const;
    int GetPackgeSize() const { return m_iPackgeSize; }
    // Size above which a recording goes on in a new file: 256 MiB, 512 MiB or 1 GiB.
    std::uint32_t GetRecordPartSize() const { return m_uRecordPartSize; }
    int GetPlayWndType() const { return m_iPlayWndType; }
    int GetIVSMode() const { return m_iIVSMode; }

    const std::string& GetXml() const { return m_strXml; }
    const std::string& GetFilePath() const { return m_strFilePath; }
    const std::string& GetRecordPath() const { return m_strRecordPath; }
    const std::string& GetPlaybackFilePath() const { return m_strPlaybackFilePath; }
    const std::string& GetCapturePath() const { return m_strCapturePath; }
    const std::string& GetPlaybackPicPath() const { return m_strPlaybackPicPath; }
    const std::string& GetDownloadPath() const { return m_strDownloadPath; }
    const std::string& GetSnapScenePicPath() const { return m_strSnapScenePicPath; }
    const std::string& GetSnapViewPicPath() const { return m_strSnapViewPicPath; }
    const std::string& GetWebFolder() const { return m_strWebFolder; }

    // A settings file larger than this is not read (it cannot be one of ours); it is set aside
    // like a file that does not parse. Only regular files are read (through a non-blocking open);
    // a FIFO, a device or a link to one counts as unreadable and is replaced.
    static constexpr std::uint64_t kMaxFileSize = 1u << 20;

private:
    int m_iProtocolType = 0;
    int m_iStreamType = 0;
    int m_iBuffNumberType = 2;
    int m_iPackgeSize = 1;
    std::uint32_t m_uRecordPartSize = 536870912u;
    int m_iPlayWndType = 0;
    int m_iIVSMode = 1;
    std::string m_strXml;
    std::string m_strFilePath;
    std::string m_strRecordPath;
    std::string m_strPlaybackFilePath;
    std::string m_strCapturePath;
    std::string m_strPlaybackPicPath;
    std::string m_strDownloadPath;
    std::string m_strSnapScenePicPath;
    std::string m_strSnapViewPicPath;
    std::string m_strWebFolder;
};

// Names of the settings folder and file below the user folder.
inline constexpr const char* kSettingsFolderName = "Parvex";
inline constexpr const char* kSettingsFileName = "localconfig.xml";
// A settings file that did not parse is kept under its name with this ending before it is
// rewritten, so a hand edit with a typo is not lost.
inline constexpr const char* kSetAsideSuffix = ".bad";
