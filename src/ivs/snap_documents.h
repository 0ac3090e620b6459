// The two documents the page exchanges the IVS rules in: "SnapLineList" with one "SnapLine" per
// line rule, and "SnapPolygonList" with one "SnapPolygon" per polygon rule. Documents are UTF-8;
// tip texts inside the rules are in the system code page. Coordinates are written with "%f".
//
// The readers merge what a document holds into a list by (id, type); rules the document does not
// name stay. They work on the list they are given: on a failure (-1, with the last error set) the
// caller's list is left as it was, so a refused document changes no drawn rule.
#pragma once

#include "ivs/snap_rules.h"

#include <cstdint>
#include <string>
#include <vector>

// Reads a line document into lines. 0 on success; -1 with last error 22 for text that does not
// parse cleanly, 23 without "SnapLineList", 5 when the list would hold more than kSnapMaxRules
// rules. A null text empties the list (0).
std::int32_t ReadSnapLineDocument(const char* text, std::vector<SnapLine>& lines);

// Reads a polygon document into polygons; failures as for lines. A "SnapPolygon" without
// "pointList" is stored without points and sets last error 23, and reading goes on (0). A point
// the point rule refuses leaves its polygon empty and open. A null text removes every polygon.
std::int32_t ReadSnapPolygonDocument(const char* text, std::vector<SnapPolygon>& polygons);

// The documents of the lists, on one line: the declaration, then the root.
std::string WriteSnapLineDocument(const std::vector<SnapLine>& lines);
std::string WriteSnapPolygonDocument(const std::vector<SnapPolygon>& polygons);
