/*
 * Turns RTP payloads into shapes in three steps: MetadataAssembler joins packets into a document,
 * parseMetadataDocument reads boxes, polygons and class names from its latest frame, and
 * AnalyticsShapes keeps the last result with its arrival time for a reader on another thread. The
 * parser's two empty answers differ: nothing means the document is silent about shapes, while an
 * empty list means there are none now. Bad input is dropped at the smallest level that still
 * leaves a true picture: a polygon, an object, a frame or the document.
 */
#include "onvif_metadata.h"

#include "device_document.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kovel {

namespace {

// A longer name is cut to this many bytes; the object itself is kept.
constexpr std::size_t maxClassNameBytes = 64;
// ONVIF's normalized range, with room for rounding in the device's own arithmetic.
constexpr double rangeSlack = 1e-6;

// The element's name without its namespace prefix: devices use tt:, or other prefixes, or none.
std::string_view localName(const pugi::xml_node& node) {
    // The view points into the parsed document and is valid no longer than that document.
    std::string_view name = node.name();
    std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Gives the first match, or an empty node. Looking in an empty node finds nothing again, so
// callers can chain lookups and test just the last result.
pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c) == name) return c;
    return {};
}

std::string_view trimmed(std::string_view text) {
    const char* space = " \t\r\n";
    std::size_t first = text.find_first_not_of(space);
    // Text of white space alone: without this return, substr would get npos as its start and
    // throw.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// A finite number that is the whole attribute (xs:float allows "+1.5" and "1e-1" too).
std::optional<double> number(const pugi::xml_node& node, const char* attribute) {
    pugi::xml_attribute a = node.attribute(attribute);
    if (!a) return std::nullopt;
    std::string_view text = trimmed(a.value());
    // from_chars does not accept a leading plus sign, though xs:float does.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "0.5px". from_chars also reads "inf" and "nan",
    // which isfinite stops.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// tt:Transformation of a frame: coordinates are scaled, then translated, into the normalized range.
struct Transformation {
    // The defaults leave a point where it is, which is what a frame without a Transformation
    // needs.
    double translateX = 0;
    double translateY = 0;
    double scaleX = 1;
    double scaleY = 1;
};

// A missing element, or a missing half of it, keeps the defaults. A half that is there but
// unreadable gives nothing, because shapes placed with a partial transformation would land in the
// wrong spot.
std::optional<Transformation> transformationOf(const pugi::xml_node& frame) {
    Transformation t;
    pugi::xml_node node = child(frame, "Transformation");
    if (!node) return t;
    if (pugi::xml_node translate = child(node, "Translate")) {
        auto x = number(translate, "x"), y = number(translate, "y");
        if (!x || !y) return std::nullopt;
        t.translateX = *x;
        t.translateY = *y;
    }
    if (pugi::xml_node scale = child(node, "Scale")) {
        auto x = number(scale, "x"), y = number(scale, "y");
        if (!x || !y) return std::nullopt;
        t.scaleX = *x;
        t.scaleY = *y;
    }
    return t;
}

// A normalized point (-1..1, y up) to picture-relative coordinates (0..1, y down).
std::optional<ShapePoint> toPicture(double x, double y, const Transformation& t) {
    // With scale 0.5 and translation 0.25, x = 0.5 stays 0.5 and ends at (0.5 + 1) / 2 = 0.75 of
    // the picture's width.
    x = x * t.scaleX + t.translateX;
    y = y * t.scaleY + t.translateY;
    // A value such as 1.0000005 passes thanks to the slack, and the clamp below brings it back to
    // the edge.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1 + rangeSlack || std::fabs(y) > 1 + rangeSlack)
        return std::nullopt;
    // The y axis turns over here: y = 1 becomes 0, the top edge, and y = -1 becomes 1.
    return ShapePoint{std::clamp((x + 1) / 2, 0.0, 1.0), std::clamp((1 - y) / 2, 0.0, 1.0)};
}

std::optional<AnalyticsShape> shapeOf(const pugi::xml_node& object, const Transformation& t) {
    pugi::xml_node appearance = child(object, "Appearance");
    pugi::xml_node shape = child(appearance, "Shape");
    pugi::xml_node box = child(shape, "BoundingBox");
    if (!box) return std::nullopt;
    auto left = number(box, "left"), top = number(box, "top"), right = number(box, "right"),
         bottom = number(box, "bottom");
    if (!left || !top || !right || !bottom) return std::nullopt;
    auto a = toPicture(*left, *top, t), b = toPicture(*right, *bottom, t);
    if (!a || !b) return std::nullopt;
    AnalyticsShape result;
    // Devices disagree on which of top and bottom is the larger; the box is the same either way.
    result.topLeft = {std::min(a->x, b->x), std::min(a->y, b->y)};
    result.bottomRight = {std::max(a->x, b->x), std::max(a->y, b->y)};
    // A polygon with a bad point is left out; the box still stands.
    if (pugi::xml_node polygon = child(shape, "Polygon")) {
        bool good = true;
        for (pugi::xml_node p = polygon.first_child(); p && good; p = p.next_sibling()) {
            if (p.type() != pugi::node_element || localName(p) != "Point") continue;
            // Points past the limit are ignored without spoiling the polygon: the first ones stay.
            if (result.polygon.size() == maxPolygonPoints) break;
            auto x = number(p, "x"), y = number(p, "y");
            std::optional<ShapePoint> point = x && y ? toPicture(*x, *y, t) : std::nullopt;
            if (point) result.polygon.push_back(*point);
            else good = false;
        }
        // Fewer than three points enclose no area.
        if (!good || result.polygon.size() < 3) result.polygon.clear();
    }
    // tt:Class belongs in tt:Appearance; some devices put it beside it.
    pugi::xml_node classNode = child(appearance, "Class");
    if (!classNode) classNode = child(object, "Class");
    pugi::xml_node type = child(classNode, "Type");
    // Without a direct Type, the first ClassCandidate's type is taken.
    if (!type) type = child(child(classNode, "ClassCandidate"), "Type");
    std::string_view name = trimmed(type.child_value());
    // Copied, since the view would dangle once the document is gone.
    result.className.assign(name.substr(0, maxClassNameBytes));
    return result;
}

}  // namespace

std::optional<std::vector<AnalyticsShape>> parseMetadataDocument(std::string_view text) {
    if (text.empty() || text.size() > maxMetadataDocumentBytes) return std::nullopt;
    pugi::xml_document document;
    // No entity expansion beyond XML's own five, no external anything: pugixml reads no DTD.
    if (!document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
        return std::nullopt;
    if (!documentDepthWithin(document)) return std::nullopt;
    pugi::xml_node root = document.document_element();
    if (localName(root) != "MetadataStream") return std::nullopt;
    // The latest frame of the document: one frame is one moment, later frames supersede earlier ones.
    pugi::xml_node lastFrame;
    bool analytics = false;
    for (pugi::xml_node va = root.first_child(); va; va = va.next_sibling()) {
        if (va.type() != pugi::node_element || localName(va) != "VideoAnalytics") continue;
        analytics = true;
        for (pugi::xml_node frame = va.first_child(); frame; frame = frame.next_sibling())
            if (frame.type() == pugi::node_element && localName(frame) == "Frame") lastFrame = frame;
    }
    if (!analytics) return std::nullopt;
    std::vector<AnalyticsShape> shapes;
    // Analytics without a frame gives an empty list, not nothing, so the caller replaces the
    // shapes it has. A frame whose transformation cannot be read is treated alike.
    if (!lastFrame) return shapes;
    std::optional<Transformation> transformation = transformationOf(lastFrame);
    if (!transformation) return shapes;
    for (pugi::xml_node object = lastFrame.first_child(); object && shapes.size() < maxAnalyticsShapes;
         object = object.next_sibling()) {
        if (object.type() != pugi::node_element || localName(object) != "Object") continue;
        if (auto shape = shapeOf(object, *transformation)) shapes.push_back(std::move(*shape));
    }
    return shapes;
}

std::optional<std::string> MetadataAssembler::push(const std::uint8_t* payload, std::size_t size,
                                                   std::uint16_t sequence, bool marker) {
    // The cast wraps like the RTP counter: after 65535 the expected number is 0, so that is no
    // gap. After a real gap the packet in hand is dropped too, since the lost one may have carried
    // the start of its document.
    if (lastSequence_ && sequence != std::uint16_t(*lastSequence_ + 1)) {
        document_.clear();
        dropping_ = true;
    }
    lastSequence_ = sequence;
    if (!dropping_) {
        // Tested before the append, so document_ never grows past the limit.
        if (document_.size() + size > maxMetadataDocumentBytes) {
            document_.clear();
            dropping_ = true;
        } else if (size > 0 && payload) {
            document_.append(reinterpret_cast<const char*>(payload), size);
        }
    }
    if (!marker) return std::nullopt;
    std::optional<std::string> result;
    // The marker ends a dropped document as well; it yields no result, but the next packet starts
    // afresh.
    if (!dropping_ && !document_.empty()) result = std::move(document_);
    // A moved-from string has unspecified contents, so it is emptied before the next document.
    document_.clear();
    dropping_ = false;
    return result;
}

void MetadataAssembler::reset() {
    document_.clear();
    // With no last number, the next packet counts as in order whatever its sequence is.
    lastSequence_.reset();
    dropping_ = false;
}

void AnalyticsShapes::update(std::vector<AnalyticsShape> shapes, std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    shapes_ = std::move(shapes);
    arrivedMs_ = nowMs;
    any_ = true;
}

std::vector<AnalyticsShape> AnalyticsShapes::fresh(std::int64_t nowMs) const {
    std::lock_guard lock(mutex_);
    // any_ keeps the initial arrival time of zero from passing for a real one. An age of exactly
    // analyticsFreshMs still counts as fresh.
    if (!any_ || nowMs - arrivedMs_ > analyticsFreshMs) return {};
    return shapes_;
}

void AnalyticsShapes::clear() {
    std::lock_guard lock(mutex_);
    shapes_.clear();
    any_ = false;
}

}  // namespace kovel
