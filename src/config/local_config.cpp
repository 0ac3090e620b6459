#include "config/local_config.h"

#include "config/decimal_text.h"
#include "config/file_utils.h"
#include "config/last_error.h"
#include "platform/file_nofollow.h"
#include "platform/files.h"
#include "config/xml_find.h"
#include "xml/xml_node.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// Integer elements in the order they are written, with the range a value must lie in to be taken.
struct IntegerElement {
    const char* name;
    int CLocalConfig::*member;
    int low;
    int high;
};

std::string withoutTrailingSlashes(std::string folder) {
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
}

std::uint32_t partSizeFor(int packageSize) {
    switch (packageSize) {
        case 0: return 268435456u;
        case 2: return 1073741824u;
        default: return 536870912u;
    }
}

// Adds the name, once, to the ".hidden" list of the parent folder, which file managers honour.
void hideInParent(const std::string& folder) {
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return;
    const std::string listPath = folder.substr(0, slash) + "/.hidden";
    const std::string name = folder.substr(slash + 1);
    std::string list;
    {
        std::ifstream in(listPath, std::ios::binary);
        list.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t end = std::min(list.find('\n', start), list.size());
        if (list.compare(start, end - start, name) == 0 && end - start == name.size()) return;
        start = end + 1;
    }
    const int fd = ::open(listPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;  // the folder stays visible; nothing else depends on it
    const std::string entry = (list.empty() || list.back() == '\n' ? "" : "\n") + name + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, entry.data(), entry.size());
    ::close(fd);
}

// The writer puts a UTF-8 byte-order mark before the declaration it writes.
constexpr std::size_t kWrittenPrefixSize = 3;

}  // namespace

CLocalConfig::CLocalConfig() {
    SetDefaults();
    GetLocalConfig();
}

CLocalConfig::~CLocalConfig() = default;

void CLocalConfig::SetDefaults() {
    m_iProtocolType = 0;
    m_iStreamType = 0;
    m_iBuffNumberType = 2;
    m_iPackgeSize = 1;
    m_uRecordPartSize = partSizeFor(m_iPackgeSize);
    m_iPlayWndType = 0;
    m_iIVSMode = 1;
    const std::string user = withoutTrailingSlashes(LocalToUtf8String(GetUserFolder().c_str()));
    m_strFilePath = user + "/" + kSettingsFolderName + "/" + kSettingsFileName;
    m_strWebFolder = user + "/Web";
    m_strRecordPath = user + "/Web/RecordFiles";
    m_strPlaybackFilePath = user + "/Web/PlaybackFiles";
    m_strCapturePath = user + "/Web/CaptureFiles";
    m_strPlaybackPicPath = user + "/Web/PlaybackPics";
    m_strDownloadPath = user + "/Web/DownloadFiles";
    m_strSnapScenePicPath = user + "/Web/SecenPics";
    m_strSnapViewPicPath = user + "/Web/ViewPics";
    BuildXml();
}

int CLocalConfig::GetBufferCount() const {
    switch (m_iBuffNumberType) {
        case 0: return 1;
        case 1: return 3;
        case 3: return 15;
        default: return 6;
    }
}

void CLocalConfig::ApplyXml(const XMLNode& document) {
    const XMLNode info = FindTopElement(document, "LocalConfigInfo");
    if (info.isEmpty()) return;
    static const IntegerElement integers[] = {
        {"ProtocolType", &CLocalConfig::m_iProtocolType, 0, 4},
        {"StreamType", &CLocalConfig::m_iStreamType, 0, 2},
        {"PackgeSize", &CLocalConfig::m_iPackgeSize, 0, 2},
        {"PlayWndType", &CLocalConfig::m_iPlayWndType, 0, 3},
        {"BuffNumberType", &CLocalConfig::m_iBuffNumberType, 0, 3},
    };
    for (const IntegerElement& e : integers) {
        const char* text = info.childByName(e.name).textAt(0);
        if (!text) continue;
        const int value = LeadingInt(text);
        if (value >= e.low && value <= e.high) this->*e.member = value;
    }
    m_uRecordPartSize = partSizeFor(m_iPackgeSize);
    if (const char* text = info.childByName("IVSMode").textAt(0)) {
        const int value = LeadingInt(text);
        m_iIVSMode = value == 0 || value == 1 ? value : 1;
    }
    const std::pair<const char*, std::string CLocalConfig::*> paths[] = {
        {"RecordPath", &CLocalConfig::m_strRecordPath},
        {"CapturePath", &CLocalConfig::m_strCapturePath},
        {"PlaybackFilePath", &CLocalConfig::m_strPlaybackFilePath},
        {"PlaybackPicPath", &CLocalConfig::m_strPlaybackPicPath},
        {"DownloadPath", &CLocalConfig::m_strDownloadPath},
        {"SnapScenePicPath", &CLocalConfig::m_strSnapScenePicPath},
        {"SnapViewPicPath", &CLocalConfig::m_strSnapViewPicPath},
    };
    for (const auto& [name, member] : paths) {
        const char* text = info.childByName(name).textAt(0);
        if (text && *text) this->*member = text;
    }
}

void CLocalConfig::BuildXml() {
    XMLNode declaration = XMLNode::createTopNode("xml", XMLElementKind::declaration);
    declaration.appendAttribute("version", "1.0");
    declaration.appendAttribute("encoding", "utf-8");
    XMLNode info = declaration.appendChild("LocalConfigInfo");
    auto add = [&](const char* name, const std::string& text) { info.appendChild(name).appendText(text.c_str()); };
    add("ProtocolType", std::to_string(m_iProtocolType));
    add("StreamType", std::to_string(m_iStreamType));
    add("PackgeSize", std::to_string(m_iPackgeSize));
    add("PlayWndType", std::to_string(m_iPlayWndType));
    add("BuffNumberType", std::to_string(m_iBuffNumberType));
    add("RecordPath", m_strRecordPath);
    add("CapturePath", m_strCapturePath);
    add("PlaybackFilePath", m_strPlaybackFilePath);
    add("PlaybackPicPath", m_strPlaybackPicPath);
    add("DownloadPath", m_strDownloadPath);
    add("SnapScenePicPath", m_strSnapScenePicPath);
    add("SnapViewPicPath", m_strSnapViewPicPath);
    add("IVSMode", std::to_string(m_iIVSMode));
    m_strXml = declaration.toXmlText();
}

int CLocalConfig::SaveFile(const XMLNode& document) {
    const std::string local = Utf8ToLocalString(m_strFilePath.c_str());
    const std::size_t slash = local.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string folder = local.substr(0, slash);
        const plat::MakeFolderResult made = plat::makeFolder(folder);
        if (made == plat::MakeFolderResult::Failed) {
            SetPluginLastError(PLUGIN_ERROR_FOLDER);
            return -1;
        }
        if (made == plat::MakeFolderResult::Created) hideInParent(folder);
    }
    // A file the user made read-only stays as it is.
    struct stat old{};
    const bool replacing = ::stat(local.c_str(), &old) == 0;
    if (replacing && ::access(local.c_str(), W_OK) != 0) {
        SetPluginLastError(PLUGIN_ERROR_CONFIG_NOT_WRITABLE);
        return -1;
    }
    // Written beside the file and renamed over it, so a failed write (a full disk) leaves the
    // previous settings whole. Whatever lies under the temporary name (one left by a crash, a
    // planted link) is removed first and the file created exclusively without following a link,
    // so the write can never land elsewhere.
    const std::string temporary = local + ".tmp";
    const int fd = plat::createPartFile(temporary);
    bool ok = fd >= 0 && document.writeToDescriptor(fd) == kXMLNoError;
    if (ok && replacing && S_ISREG(old.st_mode)) ::chmod(temporary.c_str(), old.st_mode & 07777);
    ok = ok && plat::rename(temporary, local);
    if (!ok) {
        plat::remove(temporary);
        SetPluginLastError(PLUGIN_ERROR_CONFIG_NOT_WRITABLE);
        return -1;
    }
    return 0;
}

std::string CLocalConfig::GetLocalConfig() {
    const std::string local = Utf8ToLocalString(m_strFilePath.c_str());
    // Opened without blocking and checked before anything is read: only a regular file within the
    // size limit is read, so a FIFO cannot stall the control and a link to a device such as
    // /dev/zero cannot exhaust its memory. Anything else counts as unreadable and is replaced.
    const int fd = ::open(local.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st{};
    const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bool setAside = regular && std::uint64_t(st.st_size) > kMaxFileSize;
    if (regular && !setAside) {
        // The library reads the file through the descriptor checked above, so the file read is
        // the one that was checked even if the name is replaced meanwhile.
        const std::string opened = "/proc/self/fd/" + std::to_string(fd);
        XMLResults results;
        const XMLNode document = XMLNode::parseFile(opened.c_str(), nullptr, &results);
        const bool parsed = results.error == kXMLNoError || results.error == kXMLUnmatchedEndTagWarning;
        if (parsed && !FindTopElement(document, "LocalConfigInfo").isEmpty()) {
            ::close(fd);
            ApplyXml(document);
            BuildXml();
            return m_strXml;
        }
        // A file that does not parse, or holds no settings, is set aside and replaced; empty and
        // unreadable files hold nothing worth keeping.
        setAside = st.st_size > 0 && results.error != kXMLFileNotFound;
    }
    if (fd >= 0) ::close(fd);
    if (setAside) plat::rename(local, local + kSetAsideSuffix);
    SaveFile(XMLNode::parseString(m_strXml.c_str()));
    return m_strXml;
}

int CLocalConfig::SetLocalConfig(const char* xml) {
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
    // Settings that would make a file larger than the reader takes would be lost at the next
    // start: they are refused, and the members and the file stay as they were.
    const CLocalConfig before = *this;
    ApplyXml(document);
    BuildXml();
    if (m_strXml.size() + kWrittenPrefixSize > kMaxFileSize) {
        *this = before;
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }
    return SaveFile(XMLNode::parseString(m_strXml.c_str()));
}
