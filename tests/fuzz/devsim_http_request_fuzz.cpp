// The device simulator's HTTP request reader on any bytes: the head up to the first blank line (or
// all of it), the announced body length and a few query parameters. It must not crash, a parsed
// request has a method and names its headers in lower case.
#include "http_request.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "devsim_http_request: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string head = bytes.substr(0, bytes.find("\r\n\r\n"));
    devsim::HttpRequest request;
    if (!devsim::parseRequestHead(head, request)) return 0;
    check(head.find(' ') != std::string::npos, "a request line without a space was read");
    for (const auto& [name, value] : request.headers) {
        for (char c : name) check(!std::isupper((unsigned char)c), "a header name not in lower case");
        (void)value;
    }
    std::uint64_t length = 0;
    if (devsim::requestBodyLength(request, 256u << 20, length)) check(length <= (256u << 20), "body length");
    for (const char* name : {"rate", "ms", "on", ""}) request.param(name, "fallback");
    devsim::percentDecode(request.query);
    return 0;
}
