// Reading one request of the host protocol: a JSON object on one line (or in one WebSocket text
// message), with a bound on how deeply its arrays and objects nest.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Deeper requests are refused before they are built. The protocol's own requests nest three levels
// at most; the bound keeps every later copy and print of a request (the answer echoes its "id")
// to a few dozen nested calls, where a line thousands of levels deep would overflow the stack.
constexpr int kMaxRequestDepth = 64;

// Parses the line into request. False, with the reason in error, when it is not JSON or nests
// arrays and objects more than kMaxRequestDepth levels deep; never throws.
bool ParseRequestLine(const std::string& line, nlohmann::ordered_json& request, std::string& error);
