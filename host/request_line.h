// Reading one request of the host protocol: a JSON object on one line (or in one WebSocket text
// message), with a bound on how deeply its arrays and objects nest; and copying and printing such
// values without recursion, so that no depth of a value the host holds can run out of stack.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Deeper requests are refused before they are built. The protocol's own requests nest three levels
// at most. The library's own copy and print recurse once per level; the host copies and prints
// request values (the answer echoes the "id") only with CopyJson and PrintJson below.
constexpr int kMaxRequestDepth = 64;

// Parses the line into request. False, with the reason in error, when it is not JSON or nests
// arrays and objects more than kMaxRequestDepth levels deep; never throws.
bool ParseRequestLine(const std::string& line, nlohmann::ordered_json& request, std::string& error);

// A deep copy of value, made with a stack on the heap.
nlohmann::ordered_json CopyJson(const nlohmann::ordered_json& value);

// value as compact JSON text, the same text as value.dump() with texts that are not valid UTF-8
// written with the replacement character; made with a stack on the heap.
std::string PrintJson(const nlohmann::ordered_json& value);

// The request's "id" (null when it has none or is no object), copied without recursion.
nlohmann::ordered_json RequestId(const nlohmann::ordered_json& request);
