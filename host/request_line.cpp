#include "request_line.h"

#include <utility>
#include <vector>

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

Json CopyJson(const Json& value) {
    Json root;
    // Each entry: a source container and the copy whose children are still to be filled.
    std::vector<std::pair<const Json*, Json*>> pending{{&value, &root}};
    while (!pending.empty()) {
        const auto [source, target] = pending.back();
        pending.pop_back();
        if (source->is_array()) {
            *target = Json::array();
            // Every element is placed first, so the addresses taken below stay valid.
            for (std::size_t i = 0; i < source->size(); ++i) target->push_back(Json());
            for (std::size_t i = 0; i < source->size(); ++i) pending.emplace_back(&(*source)[i], &(*target)[i]);
        } else if (source->is_object()) {
            *target = Json::object();
            for (auto item = source->begin(); item != source->end(); ++item) target->emplace(item.key(), Json());
            // The copy keeps the source's order, so its members pair up one by one.
            auto copy = target->begin();
            for (auto item = source->begin(); item != source->end(); ++item, ++copy) {
                pending.emplace_back(&item.value(), &copy.value());
            }
        } else {
            *target = *source;  // a scalar: no children
        }
    }
    return root;
}

std::string PrintJson(const Json& value) {
    const auto leaf = [](const Json& scalar) { return scalar.dump(-1, ' ', false, Json::error_handler_t::replace); };
    std::string out;
    // Each entry: a container being written and the position of its next child.
    struct Level {
        const Json* container;
        Json::const_iterator next;
    };
    std::vector<Level> levels;
    const auto open = [&](const Json& node) {
        if (!node.is_structured()) {
            out += leaf(node);
            return;
        }
        out += node.is_array() ? '[' : '{';
        levels.push_back({&node, node.cbegin()});
    };
    open(value);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.container->cend()) {
            out += level.container->is_array() ? ']' : '}';
            levels.pop_back();
            continue;
        }
        if (level.next != level.container->cbegin()) out += ',';
        const auto child = level.next++;
        if (level.container->is_object()) {
            out += leaf(Json(child.key()));
            out += ':';
        }
        open(*child);  // may add a level: `level` is not used after this
    }
    return out;
}

Json RequestId(const Json& request) {
    if (!request.is_object()) return Json();
    const auto id = request.find("id");
    return id == request.end() ? Json() : CopyJson(*id);
}
