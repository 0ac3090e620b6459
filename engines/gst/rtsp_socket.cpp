/*
 * Finds this process's own TCP connection to a given port by walking its open descriptors, and
 * keeps a duplicate through which the connection can be shut down. claim() stores the duplicate
 * with its inode, shutDown() acts on it and release() gives both back. One process-wide mutex
 * covers these steps and the set of inodes that the instances share. The port to look for can be
 * taken from a URL by a parser that works on the text alone.
 */
#include "rtsp_socket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>

namespace kovel {

namespace {

constexpr std::uint8_t tcpEstablished = 1;  // the kernel's TCP_ESTABLISHED state

// Process-wide and never destroyed: detached stream threads may still release claims while the
// process exits.
std::mutex& claimsMutex = *new std::mutex;
std::set<unsigned long>& claimedInodes() {  // guarded by claimsMutex
    static auto* inodes = new std::set<unsigned long>;
    return *inodes;
}

// Gives the remote port in host byte order. The -1 for a failed query or another address family
// can't match in claim(), which turns away ports of 0 or less.
int peerPort(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return -1;
}

// An established TCP connection to the port on which nothing has been sent yet.
bool isFreshConnection(int fd, int port) {
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return false;
    if (peerPort(fd) != port) return false;
    tcp_info info{};
    length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
    return info.tcpi_state == tcpEstablished && info.tcpi_bytes_sent == 0;
}

}  // namespace

void RtspSocketClaim::claim(int port) {
    std::lock_guard lock(claimsMutex);
    if (fd_ >= 0 || port <= 0) return;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return;
    int candidate = -1;
    unsigned long candidateInode = 0;
    int found = 0;
    while (dirent* entry = ::readdir(folder)) {
        if (!std::isdigit((unsigned char)entry->d_name[0])) continue;
        int fd = std::atoi(entry->d_name);
        // The listing also contains the descriptor that opendir() itself uses.
        if (fd == ::dirfd(folder)) continue;
        struct stat status;
        if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) continue;
        // A duplicate has the same inode as its original, so one entry in the set hides both
        // descriptors of a claimed connection.
        if (claimedInodes().count(status.st_ino) || !isFreshConnection(fd, port)) continue;
        candidate = fd;
        candidateInode = status.st_ino;
        ++found;
    }
    ::closedir(folder);
    // Two streams that connected in the same instant cannot be told apart: claim neither.
    if (found != 1) return;
    // If duplication fails, fd_ stays -1 and the set is unchanged, so a later claim() can try
    // again.
    fd_ = ::fcntl(candidate, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return;
    inode_ = candidateInode;
    claimedInodes().insert(inode_);
}

void RtspSocketClaim::shutDown() {
    std::lock_guard lock(claimsMutex);
    // shutdown() acts on the connection rather than on one descriptor, so it also reaches the
    // original. The duplicate stays open until release().
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void RtspSocketClaim::release() {
    std::lock_guard lock(claimsMutex);
    if (fd_ < 0) return;
    ::close(fd_);
    // The kernel may reuse an inode number once its socket is gone; a stale entry would hide a
    // later connection.
    claimedInodes().erase(inode_);
    fd_ = -1;
    inode_ = 0;
}

int rtspPortOf(const std::string& url) {
    std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return 0;
    std::string name = url.substr(0, scheme);
    for (char& c : name) c = char(std::tolower((unsigned char)c));
    int defaultPort = name == "rtsps" ? 322 : name == "rtsp" || name == "rtspt" || name == "rtspu" ? 554 : 0;
    if (!defaultPort) return 0;
    std::size_t hostStart = scheme + 3;
    std::size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::string authority = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    // The last @ ends the user information, so an earlier one inside a password does no harm.
    std::size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    std::size_t colon = authority.rfind(':');
    std::size_t bracket = authority.rfind(']');
    // Colons before the closing bracket belong to an IPv6 address: in "[::1]" the last colon is at
    // 2 and the bracket at 4, so the default port applies.
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) return defaultPort;
    int port = std::atoi(authority.c_str() + colon + 1);
    return port > 0 && port < 65536 ? port : defaultPort;
}

}  // namespace kovel
