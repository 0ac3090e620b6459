/*
 * Turns lists of line and polygon rules into XML text and back. A reader parses the text, finds
 * the root, builds one rule per element and stores it in a copy of the caller's list; the copy
 * replaces that list only after the last element was accepted. Absent fields fall back to defaults
 * instead of failing the document, while bad coordinates are replaced for lines and empty the
 * polygon they belong to. The writers build a tree below an XML declaration and print it
 * unformatted, using the same helpers for numbers, points and tips.
 */
#include "ivs/snap_documents.h"

#include "config/decimal_text.h"
#include "config/last_error.h"
#include "config/xml_find.h"
#include "platform/codepage.h"
#include "xml/xml_node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Line points are kept strictly inside the picture; one outside becomes this corner.
constexpr float kLinePointMin = 0.000001f;
constexpr float kLinePointMax = 0.999999f;

// May return null, so each caller tests the pointer or hands it to TrueText, which accepts null.
const char* TextOf(const XMLNode& parent, const char* name) {
    return parent.childByName(name).textAt(0);
}

// The absent value stands in only for missing text; text that is present goes through LeadingInt
// even when it is no number.
std::int32_t IntOf(const XMLNode& parent, const char* name, std::int32_t absent) {
    const char* text = TextOf(parent, name);
    return text ? LeadingInt(text) : absent;
}

// The text must not be null. Text without a number gives 0, and "nan" or "inf" are parsed as such,
// so the range checks of the callers have to cope with them.
float FloatOf(const char* text) {
    return static_cast<float>(std::strtod(text, nullptr));
}

// True when the text is a non-empty leading part of "true" ("t", "tr", "tru", "true").
bool TrueText(const char* text) {
    // Null counts as length 0 and gives false. The limit of 4 is needed because strncmp compares
    // only length characters; the comparison is case-sensitive, so "True" is false.
    const std::size_t length = text ? std::strlen(text) : 0;
    return length > 0 && length <= 4 && std::strncmp(text, "true", length) == 0;
}

// The colour element: a missing component is 0, one outside 0..255 becomes 255.
void ReadColor(const XMLNode& parent, std::int32_t& red, std::int32_t& green, std::int32_t& blue) {
    const XMLNode color = parent.childByName("color");
    // Without the element the three outputs keep what the caller had in them, so a rule keeps its
    // initial colour.
    if (color.isEmpty()) {
        return;
    }
    const auto component = [&](const char* name) {
        const std::int32_t value = IntOf(color, name, 0);
        // Both sides go to 255, so -5 and 300 give the same result; this is not a clamp to the
        // nearest bound.
        return value < 0 || value > 255 ? 255 : value;
    };
    red = component("r");
    green = component("g");
    blue = component("b");
}

std::string ReadTips(const XMLNode& parent) {
    const char* text = TextOf(parent, "Tips");
    return text ? plat::utf8ToLocal(text) : std::string();
}

// A point element's "x" and "y" when both have text.
bool ReadPoint(const XMLNode& point, SnapPoint& value) {
    // On false the value is left untouched. ReadLine and ReadPolygon ignore the result and rely on
    // that to keep the earlier coordinates.
    const char* x = TextOf(point, "x");
    const char* y = TextOf(point, "y");
    if (!x || !y) {
        return false;
    }
    value = {FloatOf(x), FloatOf(y)};
    return true;
}

// Parses a document and finds its root. -1 with the last error when either fails.
std::int32_t FindRoot(const char* text, const char* rootName, XMLNode& root) {
    XMLResults results;
    const XMLNode document = XMLNode::parseString(text, nullptr, &results);
    // The parser's error is checked as well as the node, so a tree that comes with an error is
    // refused too.
    if (results.error != kXMLNoError || document.isEmpty()) {
        SetPluginLastError(PLUGIN_ERROR_XML_PARSE);
        return -1;
    }
    // The root is assigned even when the search fails, so callers may use it only after a return
    // of 0.
    root = FindTopElement(document, rootName);
    if (root.isEmpty()) {
        SetPluginLastError(PLUGIN_ERROR_XML_ELEMENT);
        return -1;
    }
    return 0;
}

// One bad coordinate replaces both: (0.5, 1.2) becomes (0.000001, 0.000001). A NaN fails both
// comparisons and ends in the corner as well.
SnapPoint AcceptedLinePoint(SnapPoint point) {
    const auto inside = [](float v) { return v >= kLinePointMin && v <= kLinePointMax; };
    if (inside(point.x) && inside(point.y)) {
        return point;
    }
    return {kLinePointMin, kLinePointMin};
}

SnapLine ReadLine(const XMLNode& element) {
    SnapLine line;
    line.id = IntOf(element, "id", 0);
    line.lineType = IntOf(element, "LineType", 0);
    ReadColor(element, line.red, line.green, line.blue);
    line.tips = ReadTips(element);
    const XMLNode start = element.childByName("StartPos");
    const XMLNode end = element.childByName("EndPos");
    // Both ends must be there before either is read; otherwise both keep the record's initial
    // points, which still pass through the check below.
    if (!start.isEmpty() && !end.isEmpty()) {
        ReadPoint(start, line.start);
        ReadPoint(end, line.end);
    }
    line.start = AcceptedLinePoint(line.start);
    line.end = AcceptedLinePoint(line.end);
    return line;
}

// Only the count and the closed flag are reset. Identity, type, colour and tips stay, so the
// polygon is still stored, just without points.
void EmptyPolygon(SnapPolygon& polygon) {
    polygon.pointCount = 0;
    polygon.closed = false;
}

// The point rule of documents: the close distance 0.005, a closed polygon is not started anew,
// and a point outside the picture (or not a number) is refused like one the rule refuses.
bool AddDocumentPoint(SnapPolygon& polygon, SnapPoint q) {
    // The bounds are inclusive here, unlike those of lines: 0 and 1 are valid polygon coordinates.
    // The rule is not consulted for a point that fails this test.
    const auto inside = [](float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; };
    return inside(q.x) && inside(q.y) && AddPointByRule(polygon, q, kSnapCloseDistance);
}

SnapPolygon ReadPolygon(const XMLNode& element) {
    SnapPolygon polygon;
    polygon.checkFlag = TrueText(TextOf(element, "CheckGon"));
    const std::int32_t minClosed = IntOf(element, "MinClosed", kSnapDefaultMinClosed);
    // Values 0 to 3 are replaced by the default; all others are stored as read.
    polygon.minClosed = minClosed >= 0 && minClosed <= 3 ? kSnapDefaultMinClosed : minClosed;
    // The record holds at most kSnapMaxPolygonPoints points; a larger maximum is limited to it.
    polygon.maxPoints = std::min(IntOf(element, "PointNumMax", kSnapMaxPolygonPoints), kSnapMaxPolygonPoints);
    // Flag, limits and type are set before the points, because AddPointByRule is handed the
    // polygon with these fields in it.
    polygon.closed = TrueText(TextOf(element, "isClosed"));
    polygon.editMark = false;
    polygon.id = IntOf(element, "id", 0);
    ReadColor(element, polygon.red, polygon.green, polygon.blue);
    polygon.polygonType = IntOf(element, "polygonType", 0);
    polygon.tips = ReadTips(element);

    const XMLNode list = element.childByName("pointList");
    if (list.isEmpty()) {
        SetPluginLastError(PLUGIN_ERROR_XML_ELEMENT);
        EmptyPolygon(polygon);
        return polygon;
    }
    // Declared outside the loop on purpose: a point element lacking "x" or "y" repeats the
    // coordinates of the one before it, and the point rule then judges that repetition.
    SnapPoint previous;
    std::int32_t cursor = 0;
    for (XMLNode point = list.childByName("point", &cursor); !point.isEmpty();
         point = list.childByName("point", &cursor)) {
        ReadPoint(point, previous);
        // One refused point discards the points already taken as well, so a polygon is never kept
        // half read.
        if (!AddDocumentPoint(polygon, previous)) {
            EmptyPolygon(polygon);
            return polygon;
        }
    }
    // The written form leaves out the repeated first point of a closed clicked polygon, so it is
    // added again here. If the rule refuses it, the polygon ends up empty and open.
    if (polygon.closed && polygon.polygonType == SNAPPOLYGON_CLICKED && polygon.pointCount > 0 &&
        !AddDocumentPoint(polygon, polygon.first)) {
        EmptyPolygon(polygon);
    }
    return polygon;
}

// The declaration node doubles as the parent of the root, so printing it yields both.
XMLNode NewDocument() {
    XMLNode declaration = XMLNode::createTopNode("xml", XMLElementKind::declaration);
    declaration.appendAttribute("version", "1.0");
    declaration.appendAttribute("encoding", "utf-8");
    return declaration;
}

void AppendText(XMLNode& parent, const char* name, const char* text) {
    parent.appendChild(name).appendText(text);
}

// The longest value, -2147483648, takes 11 characters plus the terminator and fits in 16.
void AppendInt(XMLNode& parent, const char* name, std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    AppendText(parent, name, text);
}

// Six decimals are just enough for the line limits: kLinePointMin is written as 0.000001 and is
// accepted again when read. The largest float needs 47 characters with its sign, within the 64.
void AppendPoint(XMLNode& parent, const char* name, SnapPoint point) {
    XMLNode element = parent.appendChild(name);
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(point.x));
    AppendText(element, "x", text);
    std::snprintf(text, sizeof text, "%f", static_cast<double>(point.y));
    AppendText(element, "y", text);
}

void AppendTips(XMLNode& parent, const std::string& tips) {
    AppendText(parent, "tips", plat::localToUtf8(tips).c_str());
}

}  // namespace

std::int32_t ReadSnapLineDocument(const char* text, std::vector<SnapLine>& lines) {
    if (!text) {
        lines.clear();
        return 0;
    }
    XMLNode root;
    if (FindRoot(text, "SnapLineList", root) != 0) {
        return -1;
    }
    std::vector<SnapLine> merged = lines;
    std::int32_t cursor = 0;
    for (XMLNode element = root.childByName("SnapLine", &cursor); !element.isEmpty();
         element = root.childByName("SnapLine", &cursor)) {
        StoreLine(merged, ReadLine(element));
        // Checked after storing, since an element that matches a stored (id, type) does not
        // lengthen the list. The limit counts the rules that were there before too.
        if (merged.size() > kSnapMaxRules) {
            SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
            return -1;
        }
    }
    lines = std::move(merged);
    return 0;
}

std::int32_t ReadSnapPolygonDocument(const char* text, std::vector<SnapPolygon>& polygons) {
    if (!text) {
        polygons.clear();
        return 0;
    }
    XMLNode root;
    if (FindRoot(text, "SnapPolygonList", root) != 0) {
        return -1;
    }
    std::vector<SnapPolygon> merged = polygons;
    std::int32_t cursor = 0;
    for (XMLNode element = root.childByName("SnapPolygon", &cursor); !element.isEmpty();
         element = root.childByName("SnapPolygon", &cursor)) {
        // ReadPolygon may set the last error and still deliver a polygon, so a return of 0 does
        // not mean the last error is unset.
        StorePolygon(merged, ReadPolygon(element));
        if (merged.size() > kSnapMaxRules) {
            SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
            return -1;
        }
    }
    polygons = std::move(merged);
    return 0;
}

std::string WriteSnapLineDocument(const std::vector<SnapLine>& lines) {
    XMLNode document = NewDocument();
    XMLNode root = document.appendChild("SnapLineList");
    for (const SnapLine& line : lines) {
        XMLNode element = root.appendChild("SnapLine");
        AppendInt(element, "id", line.id);
        AppendInt(element, "LineType", line.lineType);
        AppendTips(element, line.tips);
        AppendPoint(element, "StartPos", line.start);
        AppendPoint(element, "EndPos", line.end);
    }
    return document.toXmlText(XMLLayout::unformatted);
}

std::string WriteSnapPolygonDocument(const std::vector<SnapPolygon>& polygons) {
    XMLNode document = NewDocument();
    XMLNode root = document.appendChild("SnapPolygonList");
    for (const SnapPolygon& polygon : polygons) {
        XMLNode element = root.appendChild("SnapPolygon");
        AppendInt(element, "id", polygon.id);
        AppendInt(element, "polygonType", polygon.polygonType);
        XMLNode color = element.appendChild("color");
        AppendInt(color, "r", polygon.red);
        AppendInt(color, "g", polygon.green);
        AppendInt(color, "b", polygon.blue);
        AppendTips(element, polygon.tips);
        AppendText(element, "isClosed", polygon.closed ? "true" : "false");
        XMLNode list = element.appendChild("pointList");
        // The clamp keeps the indexing below inside the points array whatever count the record
        // carries.
        std::int32_t count = std::clamp(polygon.pointCount, 0, kSnapMaxPolygonPoints);
        // A closed clicked polygon repeats its first point at the end; the document does not.
        if (polygon.closed && polygon.polygonType == SNAPPOLYGON_CLICKED && count > 0 &&
            polygon.points[count - 1] == polygon.first) {
            // Four corners stored as five points, with points[4] equal to first, are written as
            // four.
            --count;
        }
        for (std::int32_t i = 0; i < count; ++i) {
            AppendPoint(list, "point", polygon.points[i]);
        }
    }
    return document.toXmlText(XMLLayout::unformatted);
}
