// The device simulator's reader of HTTP/1.1 requests: the request line and header fields of one
// request (the text before the blank line), and the body length it announces. Outside input: any
// bytes give a request or a refusal, never a crash.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace devsim {

inline constexpr std::size_t maxHeaderBytes = 64 * 1024;

struct HttpRequest {
    std::string method;
    std::string path;   // percent-decoded, without the query
    std::string query;  // the text after '?', empty when none
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string header(const std::string& lowerName) const;
    // The value of one query parameter, or fallback.
    std::string param(const std::string& name, const std::string& fallback = "") const;
};

// Reads the head (request line and header lines, separated by CRLF, without the final blank line)
// into request. False for a request line without method, target and version.
bool parseRequestHead(const std::string& head, HttpRequest& request);

// The Content-Length of the request (0 without one). False when it exceeds maxBody.
bool requestBodyLength(const HttpRequest& request, std::uint64_t maxBody, std::uint64_t& length);

std::string percentDecode(const std::string& text);

}  // namespace devsim
