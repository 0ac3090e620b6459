// The replies of the region model: a new document for kinds 0 and 6, the device's own document
// with new region lists for kinds 1 to 3, and the grid map text.
#include "region/region_model.h"

#include "config/last_error.h"
#include "config/xml_find.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Each digit holds four columns, so 22 columns need six digits and leave the two lowest bits of
// the sixth unused.
constexpr std::size_t kGridMapDigitsPerRow = 6;
constexpr std::size_t kGridMapLength = kGridMapDigitsPerRow * kRegionGridRows;  // 108

std::string decimal(std::int32_t value) { return std::to_string(value); }

void appendTextChild(XMLNode& parent, const char* name, const std::string& text) {
    // Text is appended to the node that appendChild returns, which is already part of the parent's
    // tree.
    parent.appendChild(name).appendText(text.c_str());
}

// "RegionCoordinatesList" with the four points in record order.
void appendCoordinates(XMLNode& parent, const RegionRecord& r) {
    XMLNode list = parent.appendChild("RegionCoordinatesList");
    // All four points are written even for a plain box, because ReadRegionList skips a region with
    // fewer than four.
    const std::int32_t points[4][2] = {{r.x0, r.y0}, {r.x1, r.y1}, {r.x2, r.y2}, {r.x3, r.y3}};
    for (const auto& point : points) {
        XMLNode coordinates = list.appendChild("RegionCoordinates");
        appendTextChild(coordinates, "positionX", decimal(point[0]));
        appendTextChild(coordinates, "positionY", decimal(point[1]));
    }
}

// Any character that is not a digit or a lower-case a to f counts as 0, so a damaged map reads as
// unselected cells instead of failing.
std::int32_t hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;  // upper-case letters too
}

// The names of a kept document's kind.
struct KeptNames {
    const char* root;
    const char* list;
    const char* region;
};

}  // namespace

// The map starts as all zeros and has its full length whatever the grid size, so rows and columns
// beyond the model's sizes stay 0. Within a digit the leftmost column is the highest bit: columns
// 0 and 2 selected give 8 + 2, written as "a".
std::string WriteGridMap(const CRegionModel& model) {
    static const char kDigits[] = "0123456789abcdef";
    std::string map(kGridMapLength, '0');
    // The sizes are capped at the cell array's bounds, since a model can hold larger ones from a
    // DetectionRegionInfo document. A size of 0 or less skips the loop.
    const std::int32_t rows = std::min(model.m_iFirstSize, kRegionGridRows);
    const std::int32_t columns = std::min(model.m_iSecondSize, kRegionGridColumns);
    for (std::int32_t r = 0; r < rows; ++r) {
        std::int32_t digit = 0;
        for (std::int32_t c = 0; c < columns; ++c) {
            if (model.m_iCells[r][c] != 0) digit |= 1 << (3 - c % 4);
            // A row whose last digit holds fewer than four columns still gets that digit, at its
            // own position, so that no bit runs over into the next row.
            if (c % 4 == 3 || c == columns - 1) {
                map[kGridMapDigitsPerRow * r + c / 4] = kDigits[digit];
                digit = 0;
            }
        }
    }
    return map;
}

// Reverses WriteGridMap with the same digit positions and bit order. The model's sizes must be set
// before the call, as they decide which cells are written; cells outside them keep their values.
// The text must not be null.
void ReadGridMap(CRegionModel& model, const char* text) {
    const std::size_t length = std::strlen(text);
    const std::int32_t rows = std::min(model.m_iFirstSize, kRegionGridRows);
    const std::int32_t columns = std::min(model.m_iSecondSize, kRegionGridColumns);
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c) {
            // Positions are counted from the start of the text with nothing skipped, so a space or
            // line break would shift the cells after it. Row 1, column 5 reads digit 6 + 1 = 7,
            // and there the bit of value 4.
            const std::size_t position = kGridMapDigitsPerRow * r + c / 4;
            // A text that ends early leaves the remaining cells at 0.
            const std::int32_t digit = position < length ? hexValue(text[position]) : 0;
            model.m_iCells[r][c] = (digit >> (3 - c % 4)) & 1;
        }
    }
}

const char* CRegionModel::BuildReply() {
    switch (m_iKind) {
        case REGION_KIND_DETECTION_REGION_INFO:
        case REGION_KIND_MOVE_DETECTION:
            m_strReply = BuildNewDocument();
            return m_strReply.c_str();
        case REGION_KIND_MOTION_DETECTION:
        case REGION_KIND_TAMPER_DETECTION:
        case REGION_KIND_PRIVACY_MASK: {
            // Built in a local string first, so that a failure leaves the previous reply, and
            // pointers to it, intact.
            std::string reply;
            if (!BuildKeptDocument(reply)) {
                SetPluginLastError(PLUGIN_ERROR_XML_ELEMENT);
                return "";
            }
            m_strReply = std::move(reply);
            return m_strReply.c_str();
        }
        default:
            SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
            return nullptr;
    }
}

std::string CRegionModel::BuildNewDocument() const {
    const bool move = m_iKind == REGION_KIND_MOVE_DETECTION;
    // The root goes inside the declaration node because ReadDocument looks for it as the first
    // child there; a reply can therefore be read back in.
    XMLNode declaration = XMLNode::createTopNode("xml", XMLElementKind::declaration);
    declaration.appendAttribute("version", "1.0");
    declaration.appendAttribute("encoding", "utf-8");
    XMLNode root = declaration.appendChild(move ? "MoveDetection" : "DetectionRegionInfo");
    appendTextChild(root, "videoFormat", m_iNTSC ? "NTSC" : "PAL");
    const bool grid = m_iRegionType == REGION_TYPE_GRID;
    // The reader takes any value other than "grid" as free, so "roi" comes back as
    // REGION_TYPE_FREE.
    appendTextChild(root, "RegionType", grid ? "grid" : "roi");
    if (grid) {
        XMLNode sizes = root.appendChild("Grid");
        appendTextChild(sizes, "rowGranularity", decimal(m_iFirstSize));
        appendTextChild(sizes, "columnGranularity", decimal(m_iSecondSize));
    } else if (m_iRegionType == REGION_TYPE_FREE) {
        XMLNode sizes = root.appendChild("ROI");
        appendTextChild(sizes, "HorizontalResolution", decimal(m_iFirstSize));
        appendTextChild(sizes, "VerticalResolution", decimal(m_iSecondSize));
    }
    // A MoveDetection reply has no quadrilateral mode: every mode but transparent is written as
    // "shelter".
    const char* display = m_iDisplayMode == REGION_DISPLAY_TRANSPARENT ? "transparent"
                          : (!move && m_iDisplayMode == REGION_DISPLAY_QUADRILATERAL) ? "quadrilateral"
                                                                                     : "shelter";
    appendTextChild(root, "DisplayMode", display);
    if (move) {
        appendTextChild(root, "gridMap", WriteGridMap(*this));
    } else {
        // Sixteen characters hold the largest value, ten digits and the terminator. It is printed
        // unsigned, not through decimal(), so that kRegionNoLimit appears as 4294967295, which the
        // reader turns back into no limit.
        char maximum[16];
        std::snprintf(maximum, sizeof maximum, "%u", m_uMaxRegions);
        appendTextChild(root, "MaxRegionNum", maximum);
        XMLNode list = root.appendChild("DetectionRegionList");
        for (const RegionRecord& region : m_Regions) {
            XMLNode element = list.appendChild("DetectionRegion");
            appendCoordinates(element, region);
        }
    }
    return declaration.toXmlText(XMLLayout::unformatted);
}

// Edits m_xmlKept in place, so the kept tree afterwards holds the new list, and a further call
// finds that list and replaces it again.
bool CRegionModel::BuildKeptDocument(std::string& reply) {
    KeptNames names{};
    switch (m_iKind) {
        case REGION_KIND_MOTION_DETECTION:
            names = {"MotionDetection", "MotionDetectionRegionList", "MotionDetectionRegion"};
            break;
        case REGION_KIND_TAMPER_DETECTION:
            names = {"TamperDetectionChannel", "TamperDetectionRegionList", "TamperDetectionRegion"};
            break;
        // BuildReply calls this for kinds 1 to 3 only, so what is left here is the privacy mask.
        default:
            names = {"PrivacyMask", "PrivacyMaskRegionList", "PrivacyMaskRegion"};
            break;
    }
    XMLNode root = FindTopElement(m_xmlKept, names.root);
    XMLNode oldList = root.childByName(names.list);
    // Both are checked before anything is deleted, so a false return leaves the kept document as
    // it was.
    if (root.isEmpty() || oldList.isEmpty()) return false;
    // The new list goes behind every other child of the root. A device document that repeats the
    // list loses every copy: a second copy left ahead of the new list would be the one read back,
    // and the written regions would be lost on the next read.
    for (XMLNode copy = oldList; !copy.isEmpty(); copy = root.childByName(names.list)) copy.deleteContent();
    XMLNode list = root.appendChild(names.list);
    list.appendAttribute("version", "1.0");
    // Ids are given anew from 1 in list order: after the first of three regions is removed, the
    // other two become 1 and 2.
    std::int32_t index = 1;
    for (const RegionRecord& region : m_Regions) {
        XMLNode element = list.appendChild(names.region);
        element.appendAttribute("version", "1.0");
        appendTextChild(element, "id", decimal(index++));
        appendTextChild(element, "enabled", "true");
        // The kinds differ in their fields: motion regions get all three settings, tamper regions
        // only the sensitivity, and privacy masks none of them. The values are constants, not
        // taken from the list just deleted.
        if (m_iKind == REGION_KIND_MOTION_DETECTION) appendTextChild(element, "maskEnabled", "false");
        if (m_iKind != REGION_KIND_PRIVACY_MASK) appendTextChild(element, "sensitivityLevel", "50");
        if (m_iKind == REGION_KIND_MOTION_DETECTION) appendTextChild(element, "detectionThreshold", "50");
        appendCoordinates(element, region);
    }
    // Serialised from the kept top node, so the device's other elements go back along with the new
    // list.
    reply = m_xmlKept.toXmlText(XMLLayout::unformatted);
    return true;
}
