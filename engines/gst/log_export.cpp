/*
 * Sends one request to a device and saves the formatted reply. The request is either XML carrying
 * a URL, credentials and a body, or a bare URL, and both lead to the same HTTP call. The file is
 * touched only after that call succeeds, so a failed request leaves an existing file alone.
 */
#include "log_export.h"

#include "credentials.h"
#include "engine/kovel_api.h"
#include "http_transfer.h"
#include "local_file.h"

#include <pugixml.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

namespace kovel {

namespace {

// Writes beside the target and renames last, so path keeps its old content until the new one is
// written. code is set only on failure.
bool writeFileWhole(const std::string& path, const std::string& content, int& code) {
    std::string partial = path + ".part";
    int fd = createLocalPartFile(partial);
    if (fd < 0) {
        code = -fd == ENOSPC ? KV_ERR_DISK_FULL : KV_ERR_FILE;
        return false;
    }
    const char* data = content.data();
    std::size_t left = content.size();
    int error = 0;
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write returning 0 sets no errno, so it is counted as a full disk.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        data += n;
        left -= std::size_t(n);
    }
    // close can report a late write error, but an earlier error takes precedence.
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && std::rename(partial.c_str(), path.c_str()) != 0) error = errno ? errno : EIO;
    if (error) {
        ::unlink(partial.c_str());
        code = error == ENOSPC || error == EDQUOT ? KV_ERR_DISK_FULL : KV_ERR_FILE;
        return false;
    }
    return true;
}

}  // namespace

int exportDeviceLog(const char* request, const char* fileName, int fileType) {
    if (!request || !*request || !fileName || !*fileName || (fileType != 0 && fileType != 1))
        return KV_ERR_BAD_ARGUMENT;
    std::string text = request;
    std::string url, auth, body;
    pugi::xml_document document;
    if (document.load_string(request)) {
        pugi::xml_node root = document.document_element();
        url = root.child("URL").text().as_string();
        auth = root.child("Authentication").text().as_string();
        pugi::xml_node bodyNode = root.child("Body");
        // An element inside Body is serialised again under a new declaration; otherwise the text
        // of Body is sent.
        pugi::xml_node element = bodyNode.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
        if (element) {
            std::ostringstream raw;
            element.print(raw, "", pugi::format_raw);
            body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + raw.str();
        } else {
            body = bodyNode.text().as_string();
        }
    } else {
        // Without a space or line break, end is npos and substr takes the whole text.
        std::size_t end = text.find_first_of(" \r\n");
        url = text.substr(0, end);
    }
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return KV_ERR_BAD_ARGUMENT;
    std::string answer;
    int code = httpRequest(url, parseCredentials(auth.c_str(), url), body.empty() ? "GET" : "POST", body,
                           "application/xml", answer, deviceFileTimeoutMs());
    if (code) return code;
    if (!writeFileWhole(fileName, formatLogAnswer(answer, fileType), code)) return code;
    return 0;
}

}  // namespace kovel
