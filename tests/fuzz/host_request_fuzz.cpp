// The host's request lines: any bytes are read with the depth bound; a line that is read must nest
// no deeper than the bound, copy and print with the host's own functions to what the library's
// recursive ones give (invalid UTF-8 replaced), and a printed request must read back the same.
#include "request_line.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "host_request: %s\n", what);
        std::abort();
    }
}

// The deepest level of arrays and objects, counted without recursion.
int depthOf(const Json& root) {
    int deepest = 0;
    std::vector<std::pair<const Json*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        for (const Json& child : *value) pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    Json request;
    std::string error;
    const bool read = ParseRequestLine(line, request, error);
    check(read == error.empty(), "result and error disagree");
    if (!read) {
        check(request.is_null(), "a refused line left a value");
        return 0;
    }
    check(depthOf(request) <= kMaxRequestDepth, "a line deeper than the bound was read");
    // The answer echoes the "id": the host's own copy and print must give what the library's do.
    const Json echoed = RequestId(request);
    const Json direct = request.is_object() && request.contains("id") ? request["id"] : Json();
    check(PrintJson(echoed) == direct.dump(-1, ' ', false, Json::error_handler_t::replace), "the id copies otherwise");
    const std::string whole = PrintJson(CopyJson(request));
    check(whole == request.dump(-1, ' ', false, Json::error_handler_t::replace), "the request prints otherwise");
    Json again;
    std::string againError;
    check(ParseRequestLine(whole, again, againError), "a printed request does not read back");
    check(again.dump(-1, ' ', false, Json::error_handler_t::replace) == whole, "a printed request reads back otherwise");
    return 0;
}
