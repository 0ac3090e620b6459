#include "request_line.h"

namespace {

using Json = nlohmann::ordered_json;

// Thrown from the parser's callback as soon as a container opens below the bound.
struct TooDeep {};

}  // namespace

bool ParseRequestLine(const std::string& line, Json& request, std::string& error) {
    // The parser itself keeps its levels on the heap; the callback stops it at the first array or
    // object that would open level kMaxRequestDepth + 1, so no deeper tree is ever built.
    const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= kMaxRequestDepth) {
            throw TooDeep{};
        }
        return true;
    };
    try {
        request = Json::parse(line, limitDepth);
        return true;
    } catch (const TooDeep&) {
        error = "nested deeper than " + std::to_string(kMaxRequestDepth) + " levels";
    } catch (const Json::exception& failure) {
        error = std::string("malformed JSON: ") + failure.what();
    } catch (const std::exception& failure) {
        error = std::string("the request could not be read: ") + failure.what();
    }
    request = Json();
    return false;
}
