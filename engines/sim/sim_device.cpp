/*
 * Answers for the simulated device and the machine it runs on: log and configuration files, the
 * last import error, and a list of network interfaces. The export methods build the whole content
 * in memory and hand it to writeWholeFile, which replaces the target in one step. Device keeps two
 * strings under mutex_, the imported configuration and the error text; importConfig updates them,
 * and exportConfig falls back to the factory text while no configuration has been imported. File
 * work is done without the lock.
 */
#include "sim_device.h"

#include "platform/file_nofollow.h"

#include "engine/kovel_api.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace sim {
namespace {

constexpr std::size_t maxConfigBytes = 4 * 1024 * 1024;
constexpr const char* configRoot = "<DeviceConfig";

std::string factoryConfig() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<DeviceConfig version=\"1.0\">\n"
           "  <deviceName>Simulated device</deviceName>\n"
           "  <videoInputChannels>4</videoInputChannels>\n"
           "  <rtspPort>554</rtspPort>\n"
           "  <httpPort>80</httpPort>\n"
           "</DeviceConfig>\n";
}

// One pass over the input, so the ampersand of an inserted entity is not escaped a second time.
std::string escapeXml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// One line of the fixed log. The time is an offset back from the moment of export, so the entries
// look recent whenever the log is fetched.
struct LogEntry {
    std::int64_t secondsBefore;
    const char* major;
    const char* minor;
    const char* text;
};

constexpr LogEntry logEntries[] = {
    {3600, "Operation", "Power On", "device started"},
    {3000, "Operation", "Remote Login", "user logged in from the web interface"},
    {2400, "Alarm", "Motion Detection Started", "channel 1"},
    {2390, "Alarm", "Motion Detection Stopped", "channel 1"},
    {1800, "Exception", "Network Disconnected", "port 1"},
    {1790, "Information", "Network Connected", "port 1"},
    {600, "Operation", "Remote Parameter Configuration", "recording schedule changed"},
    {60, "Information", "HDD Information", "disk 1 normal"},
};

std::string formatLocal(std::int64_t seconds) {
    std::time_t t = std::time_t(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

// Writes the data in full under the name with ".part" added and then renames it over the target,
// so a reader sees the old file or the complete new one. With diskFull set it fails before
// touching either file.
std::int32_t writeWholeFile(const std::string& fileName, const std::string& data, bool diskFull) {
    if (diskFull) return KV_ERR_DISK_FULL;
    const std::string temporary = fileName + ".part";
    // Created afresh: a link planted under the temporary name is removed, never followed.
    const int fd = plat::createPartFile(temporary);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        if (fd >= 0) ::close(fd);
        return KV_ERR_FILE;
    }
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    const int writeErrno = errno;
    // The order matters: fclose flushes and runs in every case, and the rename happens only when
    // both writing and closing succeeded. On failure the temporary file goes and the target stays
    // as it was.
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), fileName.c_str()) != 0) {
        std::remove(temporary.c_str());
        return writeErrno == ENOSPC ? KV_ERR_DISK_FULL : KV_ERR_FILE;
    }
    return 0;
}

std::string networkInfo(std::size_t maxLength) {
    struct Interface {
        std::vector<std::string> addresses;
        std::string mac;
    };
    std::map<std::string, Interface> interfaces;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            if (entry->ifa_name == nullptr) continue;
            // getifaddrs gives one entry per address, so an interface can turn up several times
            // and its entries are gathered here by name. One without an address is still listed.
            Interface& item = interfaces[entry->ifa_name];
            if (entry->ifa_addr == nullptr) continue;
            char text[INET6_ADDRSTRLEN] = {};
            const int family = entry->ifa_addr->sa_family;
            if (family == AF_INET) {
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
                item.addresses.push_back(text);
            } else if (family == AF_INET6) {
                inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr, text, sizeof text);
                item.addresses.push_back(text);
            } else if (family == AF_PACKET) {
                const auto* link = reinterpret_cast<sockaddr_ll*>(entry->ifa_addr);
                if (link->sll_halen == 6) {
                    char mac[18];
                    std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", link->sll_addr[0], link->sll_addr[1],
                                  link->sll_addr[2], link->sll_addr[3], link->sll_addr[4], link->sll_addr[5]);
                    item.mac = mac;
                }
            }
        }
        freeifaddrs(list);
    }
    const std::string head = "<NetworkInfo>", tail = "</NetworkInfo>";
    std::string out = head;
    for (const auto& [name, item] : interfaces) {
        std::string block = "<Interface><name>" + escapeXml(name) + "</name>";
        if (!item.mac.empty()) block += "<MACAddress>" + item.mac + "</MACAddress>";
        for (const std::string& address : item.addresses) block += "<ipAddress>" + address + "</ipAddress>";
        block += "</Interface>";
        // Room for the closing tag is counted in before a block is added. With 1023 bytes the
        // opening tag takes 13 and the closing one 14, which leaves 996 for blocks. The first one
        // that does not fit ends the list, even if a later one would.
        if (out.size() + block.size() + tail.size() > maxLength) break;
        out += block;
    }
    out += tail;
    // Empty when not even the two tags fit, that is below 27 bytes.
    return out.size() <= maxLength ? out : std::string();
}

std::int32_t Device::exportLog(const std::string& request, const std::string& fileName, std::int32_t fileType,
                               std::int64_t wallMs, bool diskFull) {
    if (fileType != 0 && fileType != 1) return KV_ERR_BAD_ARGUMENT;
    // Both formats carry the same rows, a header and logEntries, with times counted back from
    // wallMs cut to whole seconds.
    const std::int64_t now = wallMs / 1000;
    std::ostringstream out;
    if (fileType == 0) {
        out << "Time\tMajor Type\tMinor Type\tDescription\n";
        for (const LogEntry& entry : logEntries)
            out << formatLocal(now - entry.secondsBefore) << '\t' << entry.major << '\t' << entry.minor << '\t'
                << entry.text << '\n';
    } else {
        // A spreadsheet in the XML form that spreadsheet programs open as .xls.
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
            << "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
               "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n<Worksheet ss:Name=\"Log\"><Table>\n";
        auto row = [&](std::initializer_list<std::string> cells) {
            out << "<Row>";
            for (const std::string& cell : cells) out << "<Cell><Data ss:Type=\"String\">" << escapeXml(cell) << "</Data></Cell>";
            out << "</Row>\n";
        };
        row({"Time", "Major Type", "Minor Type", "Description"});
        for (const LogEntry& entry : logEntries)
            row({formatLocal(now - entry.secondsBefore), entry.major, entry.minor, entry.text});
        out << "</Table></Worksheet>\n</Workbook>\n";
    }
    (void)request;  // every simulated entry matches any search
    return writeWholeFile(fileName, out.str(), diskFull);
}

std::int32_t Device::exportConfig(const std::string& fileName, bool diskFull) {
    std::string config;
    {
        // Copies under the lock and writes after it, so a slow disk does not hold up other calls.
        std::lock_guard lock(mutex_);
        config = config_.empty() ? factoryConfig() : config_;
    }
    return writeWholeFile(fileName, config, diskFull);
}

// Reads and checks the file before taking the lock, then stores either the error or the data. A
// refused file leaves the current configuration in place; an accepted one clears the earlier
// error. The content check is a search for configRoot, not a parse.
std::int32_t Device::importConfig(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    std::string error;
    std::int32_t code = KV_ERR_BAD_ARGUMENT;
    std::string data;
    if (!in) {
        error = "the configuration file cannot be read";
        code = KV_ERR_FILE;
    } else {
        std::ostringstream buffer;
        buffer << in.rdbuf();
        data = buffer.str();
        if (data.empty()) error = "the configuration file is empty";
        else if (data.size() > maxConfigBytes) error = "the configuration file is too large";
        else if (data.find(configRoot) == std::string::npos) error = "the file is not a device configuration";
    }
    std::lock_guard lock(mutex_);
    if (!error.empty()) {
        importError_ = error;
        return code;
    }
    // Never empty here, since an empty file was refused above; exportConfig relies on that to tell
    // an import from the factory state.
    config_ = std::move(data);
    importError_.clear();
    return 0;
}

std::string Device::importError() {
    std::lock_guard lock(mutex_);
    return importError_;
}

void Device::setImportError(std::string text) {
    std::lock_guard lock(mutex_);
    importError_ = std::move(text);
}

// Emptying config_ brings back the factory configuration.
void Device::reset() {
    std::lock_guard lock(mutex_);
    config_.clear();
    importError_.clear();
}

}  // namespace sim
