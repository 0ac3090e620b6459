#include "log_export.h"

#include "credentials.h"
#include "engine/kovel_api.h"
#include "http_transfer.h"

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

bool isRecord(const pugi::xml_node& node) {
    bool any = false;
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            if (std::string(child.value()).find_first_not_of(" \t\r\n") != std::string::npos) return false;
            continue;
        }
        if (child.type() != pugi::node_element) continue;
        if (child.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; })) return false;
        any = true;
    }
    return any;
}

void collect(const pugi::xml_node& node, std::map<std::string, std::vector<pugi::xml_node>>& records,
             std::vector<std::string>& order) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (isRecord(child)) {
            if (!records.count(child.name())) order.push_back(child.name());
            records[child.name()].push_back(child);
        } else {
            collect(child, records, order);
        }
    }
}

std::string csvField(const std::string& text) {
    bool quote = text.find_first_of(",\"\r\n;") != std::string::npos ||
                 (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string textField(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

bool writeFileWhole(const std::string& path, const std::string& content, int& code) {
    std::string partial = path + ".part";
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        code = errno == ENOSPC ? KV_ERR_DISK_FULL : KV_ERR_FILE;
        return false;
    }
    const char* data = content.data();
    std::size_t left = content.size();
    int error = 0;
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        data += n;
        left -= std::size_t(n);
    }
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

std::string formatLogAnswer(const std::string& answer, int fileType) {
    pugi::xml_document document;
    std::map<std::string, std::vector<pugi::xml_node>> records;
    std::vector<std::string> order;
    if (document.load_buffer(answer.data(), answer.size())) collect(document, records, order);
    const std::vector<pugi::xml_node>* rows = nullptr;
    for (const std::string& name : order)
        if (!rows || records[name].size() > rows->size()) rows = &records[name];
    const char* separator = fileType == 1 ? "," : "\t";
    const char* newline = fileType == 1 ? "\r\n" : "\n";
    auto field = [&](const std::string& text) { return fileType == 1 ? csvField(text) : textField(text); };
    std::string out = fileType == 1 ? "\xEF\xBB\xBF" : "";
    if (!rows) {
        if (fileType != 1) return answer;
        std::istringstream lines(answer);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out += csvField(line) + newline;
        }
        return out;
    }
    std::vector<std::string> columns;
    for (const pugi::xml_node& row : *rows)
        for (pugi::xml_node child : row.children())
            if (child.type() == pugi::node_element &&
                std::find(columns.begin(), columns.end(), child.name()) == columns.end())
                columns.push_back(child.name());
    for (std::size_t i = 0; i < columns.size(); ++i) out += (i ? separator : "") + field(columns[i]);
    out += newline;
    for (const pugi::xml_node& row : *rows) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            out += (i ? separator : "") + field(row.child(columns[i].c_str()).text().as_string());
        out += newline;
    }
    return out;
}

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
        pugi::xml_node element = bodyNode.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
        if (element) {
            std::ostringstream raw;
            element.print(raw, "", pugi::format_raw);
            body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + raw.str();
        } else {
            body = bodyNode.text().as_string();
        }
    } else {
        std::size_t end = text.find_first_of(" \r\n");
        url = text.substr(0, end);
    }
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return KV_ERR_BAD_ARGUMENT;
    std::string answer;
    int code = httpRequest(url, parseCredentials(auth.c_str(), url), body.empty() ? "GET" : "POST", body,
                           "application/xml", answer);
    if (code) return code;
    if (!writeFileWhole(fileName, formatLogAnswer(answer, fileType), code)) return code;
    return 0;
}

}  // namespace kovel
