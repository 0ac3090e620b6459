/*
 * Turns the head of one HTTP request into an HttpRequest and answers lookups on it.
 * parseRequestHead fills the fields that header(), param() and requestBodyLength() read, so it has
 * to run first. The path is decoded while parsing, but the query stays encoded until param() has
 * split it. The functions share no state beyond the request passed to them.
 */
#include "http_request.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace devsim {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return "";
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Expects a hex digit of either case, which percentDecode checks first: 'F' gives 'f' - 'a' + 10 =
// 15.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return std::tolower((unsigned char)c) - 'a' + 10;
}

}  // namespace

std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must lie inside the text, or the '%' is copied as it stands: "%41" gives
        // 4 * 16 + 1 = 65, 'A', while "%4" stays "%4".
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1]) &&
            std::isxdigit((unsigned char)text[i + 2])) {
            out.push_back(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else if (text[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string HttpRequest::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

// Splits before decoding, so an escaped separator stays in its value: in "a=1&b=x%26y", b is
// "x&y". The first match wins, and a name without '=' gives an empty string, not the fallback.
std::string HttpRequest::param(const std::string& name, const std::string& fallback) const {
    std::size_t pos = 0;
    while (pos <= query.size()) {
        std::size_t end = query.find('&', pos);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(pos, end - pos);
        std::size_t eq = pair.find('=');
        std::string key = percentDecode(pair.substr(0, eq));
        if (key == name) return eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1));
        pos = end + 1;
    }
    return fallback;
}

bool parseRequestHead(const std::string& head, HttpRequest& request) {
    std::size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    std::size_t space1 = requestLine.find(' ');
    std::size_t space2 = requestLine.find(' ', space1 == std::string::npos ? 0 : space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos) return false;
    request.method = requestLine.substr(0, space1);
    std::string target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    std::size_t question = target.find('?');
    request.path = percentDecode(target.substr(0, question));
    if (question != std::string::npos) request.query = target.substr(question + 1);
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(pos, end - pos);
        std::size_t colon = line.find(':');
        // Of repeated names the last value stays; a line without a colon is skipped.
        if (colon != std::string::npos) request.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
        pos = end + 2;
    }
    return true;
}

bool requestBodyLength(const HttpRequest& request, std::uint64_t maxBody, std::uint64_t& length) {
    length = 0;
    std::string text = request.header("content-length");
    // Text that does not start with a number counts as 0; an overflowing one becomes the largest
    // value and fails a smaller maxBody.
    if (!text.empty()) length = std::strtoull(text.c_str(), nullptr, 10);
    return length <= maxBody;
}

}  // namespace devsim
