/*
 * Walks the system's interface list once, gathers the entries of each interface under its name,
 * and writes them out as one XML string. getifaddrs gives a separate entry for each address, so
 * the same interface turns up several times; the map merges them while a vector keeps the order of
 * first sight. The document is then built one interface at a time against the byte limit, with the
 * closing tag counted in before each addition.
 */
#include "machine_info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <vector>

namespace kovel {

namespace {

struct InterfaceInfo {
    bool up = false;
    std::string mac;
    std::vector<std::string> ipv4, netmask, ipv6;
};

// Meant for element text: quotes pass through unchanged, so the result does not suit an attribute
// value.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            default: out += c;
        }
    }
    return out;
}

// An address of another family gives an empty string, as the buffer starts empty and neither
// branch fills it.
std::string addressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

}  // namespace

std::string networkInfoDocument(std::size_t limit) {
    std::map<std::string, InterfaceInfo> interfaces;
    std::vector<std::string> order;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
            if (!entry->ifa_name) continue;
            std::string name = entry->ifa_name;
            if (!interfaces.count(name)) order.push_back(name);
            InterfaceInfo& info = interfaces[name];
            info.up = info.up || (entry->ifa_flags & IFF_UP);
            // The name and the up flag are already stored, so an interface without an address is
            // still listed.
            if (!entry->ifa_addr) continue;
            int family = entry->ifa_addr->sa_family;
            if (family == AF_PACKET) {
                auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
                char mac[32] = "";
                int at = 0;
                // Eight bytes take 2 + 7 * 3 = 23 characters, which leaves room in the 32 for the
                // terminator.
                for (int i = 0; i < link->sll_halen && i < 8; ++i)
                    at += std::snprintf(mac + at, sizeof mac - at, i ? ":%02x" : "%02x", link->sll_addr[i]);
                info.mac = mac;
            } else if (family == AF_INET) {
                info.ipv4.push_back(addressText(entry->ifa_addr));
                // Pushed even when empty, so that ipv4[i] and netmask[i] stay a pair for the
                // output loop.
                info.netmask.push_back(entry->ifa_netmask ? addressText(entry->ifa_netmask) : "");
            } else if (family == AF_INET6) {
                info.ipv6.push_back(addressText(entry->ifa_addr));
            }
        }
        freeifaddrs(list);
    }
    char host[256] = "";
    // One byte short of the buffer, so a name that is cut still ends in the zero set above.
    gethostname(host, sizeof host - 1);
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NetworkInfo><HostName>" + escape(host) +
                       "</HostName>";
    const std::string tail = "</NetworkInfo>";
    std::string body;
    for (const std::string& name : order) {
        const InterfaceInfo& info = interfaces[name];
        std::string element = "<Interface><Name>" + escape(name) + "</Name><Up>" + (info.up ? "true" : "false") + "</Up>";
        if (!info.mac.empty()) element += "<MAC>" + info.mac + "</MAC>";
        for (std::size_t i = 0; i < info.ipv4.size(); ++i)
            element += "<IPv4>" + info.ipv4[i] + "</IPv4><Netmask>" + info.netmask[i] + "</Netmask>";
        for (const std::string& address : info.ipv6) element += "<IPv6>" + address + "</IPv6>";
        element += "</Interface>";
        // An interface that does not fit is skipped, yet a later, shorter one may still go in.
        if (head.size() + body.size() + element.size() + tail.size() <= limit) body += element;
    }
    std::string document = head + body + tail;
    return document.size() <= limit ? document : std::string();
}

}  // namespace kovel
