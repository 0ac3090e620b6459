// Reading the five region document kinds into the model.
#include "region/region_model.h"

#include "config/decimal_text.h"
#include "config/last_error.h"
#include "window/plugin_trace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The first text of the child of that name (names ignore letter case), or nullptr.
const char* childText(const XMLNode& parent, const char* name) { return parent.childByName(name).textAt(0); }

bool textIs(const char* text, const char* expected) { return text && std::strcmp(text, expected) == 0; }

// The maximum as an unsigned 32-bit number: the leading number, saturated to -2^31 .. 2^32 - 1
// and taken modulo 2^32, so that "-1" and the written "4294967295" both mean no limit.
std::uint32_t leadingUnsigned(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = std::min<std::int64_t>(value * 10 + (*text - '0'), std::int64_t{1} << 32);
    }
    if (negative) value = std::max<std::int64_t>(-value, INT32_MIN);
    return static_cast<std::uint32_t>(std::min<std::int64_t>(value, UINT32_MAX));
}

// The root names in the order they are tried, compared byte for byte.
struct RootKind {
    const char* name;
    std::int32_t kind;
};
constexpr RootKind kRootKinds[] = {
    {"DetectionRegionInfo", REGION_KIND_DETECTION_REGION_INFO},
    {"MotionDetection", REGION_KIND_MOTION_DETECTION},
    {"TamperDetectionChannel", REGION_KIND_TAMPER_DETECTION},
    {"PrivacyMask", REGION_KIND_PRIVACY_MASK},
    {"MoveDetection", REGION_KIND_MOVE_DETECTION},
};

constexpr std::int32_t kPalWidth = 704;
constexpr std::int32_t kPalHeight = 576;
constexpr std::int32_t kNtscHeight = 480;

}  // namespace

void CRegionModel::ClearRegions() {
    m_Regions.clear();
    for (auto& row : m_iCells) row.fill(0);
    m_uCurRegion = 0;
}

std::int32_t CRegionModel::Cell(std::int32_t row, std::int32_t column) const {
    if (row < 0 || row >= kRegionGridRows || column < 0 || column >= kRegionGridColumns) return 0;
    return m_iCells[row][column];
}

void CRegionModel::SetCell(std::int32_t row, std::int32_t column, std::int32_t value) {
    if (row < 0 || row >= kRegionGridRows || column < 0 || column >= kRegionGridColumns) return;
    m_iCells[row][column] = value;
}

std::int32_t CRegionModel::ReadDocument(const char* text) {
    if (!text) {
        ClearRegions();
        return 0;
    }
    XMLResults results;
    XMLNode document = XMLNode::parseString(text, nullptr, &results);
    // Code 1 (an end tag that closes an ancestor) still gives a tree, but the text is not what the
    // device wrote: refused like any other parse failure.
    if (results.error != kXMLNoError || document.isEmpty()) {
        PluginTrace("XmlError:%d", static_cast<int>(results.error));
        SetPluginLastError(PLUGIN_ERROR_XML_PARSE);
        return -1;
    }
    // The parser nests what follows the declaration inside it, so the root is the declaration's
    // first child; a text without the declaration has its root's first child here and is refused.
    const XMLNode root = document.childAt(0);
    const char* name = root.nodeName();
    for (const RootKind& kind : kRootKinds) {
        if (!textIs(name, kind.name)) continue;
        switch (kind.kind) {
            case REGION_KIND_DETECTION_REGION_INFO:
                return ReadDetectionRegionInfo(root);
            case REGION_KIND_MOTION_DETECTION:
                return ReadMotionDetection(document, root);
            case REGION_KIND_MOVE_DETECTION:
                return ReadMoveDetection(root);
            default:
                return ReadMaskDocument(document, root, kind.kind);
        }
    }
    SetPluginLastError(PLUGIN_ERROR_XML_ELEMENT);
    return -1;
}

std::int32_t CRegionModel::ReadDetectionRegionInfo(const XMLNode& root) {
    const std::int32_t ntsc = textIs(childText(root, "videoFormat"), "NTSC") ? 1 : 0;
    const std::int32_t regionType = textIs(childText(root, "RegionType"), "grid") ? REGION_TYPE_GRID : REGION_TYPE_FREE;
    std::int32_t first = 0;
    std::int32_t second = 0;
    const char* firstName = nullptr;
    const char* secondName = nullptr;
    XMLNode sizes;
    if (regionType == REGION_TYPE_FREE) {
        first = kPalWidth;
        second = ntsc ? kNtscHeight : kPalHeight;
        sizes = root.childByName("ROI");
        firstName = "HorizontalResolution";
        secondName = "VerticalResolution";
    } else {
        first = kRegionGridRows;
        second = kRegionGridColumns;
        sizes = root.childByName("Grid");
        firstName = "rowGranularity";
        secondName = "columnGranularity";
    }
    if (!sizes.childByName(firstName).isEmpty() && !sizes.childByName(secondName).isEmpty()) {
        if (const char* t = childText(sizes, firstName)) first = LeadingInt(t);
        if (const char* t = childText(sizes, secondName)) second = LeadingInt(t);
    }
    // A picture or grid without extent cannot hold a region, and every conversion divides by it.
    if (first < 1 || second < 1) {
        PluginTrace("CRegionModel::ReadDetectionRegionInfo sizes %d x %d", first, second);
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }

    m_iNTSC = ntsc;
    m_iRegionType = regionType;
    m_iFirstSize = first;
    m_iSecondSize = second;
    const char* display = childText(root, "DisplayMode");
    m_iDisplayMode = textIs(display, "shelter")         ? REGION_DISPLAY_SHELTER
                     : textIs(display, "quadrilateral") ? REGION_DISPLAY_QUADRILATERAL
                                                        : REGION_DISPLAY_TRANSPARENT;
    const char* maximum = childText(root, "MaxRegionNum");
    m_uMaxRegions = maximum ? leadingUnsigned(maximum) : kRegionNoLimit;
    m_uCurRegion = 0;
    m_Regions.clear();
    ReadRegionList(root.childByName("DetectionRegionList"), "DetectionRegion");
    m_iKind = REGION_KIND_DETECTION_REGION_INFO;
    return 0;
}

std::int32_t CRegionModel::ReadMotionDetection(const XMLNode& document, const XMLNode& root) {
    m_Regions.clear();
    m_xmlKept = document;
    const XMLNode grid = root.childByName("Grid");
    const char* rows = childText(grid, "rowGranularity");
    const char* columns = childText(grid, "columnGranularity");
    if (rows && columns) {
        const std::int32_t r = LeadingInt(rows);
        const std::int32_t c = LeadingInt(columns);
        if (r > 0 && r <= kRegionGridRows && c > 0 && c <= kRegionGridColumns) {
            m_iRegionType = REGION_TYPE_GRID;
            m_iFirstSize = r;
            m_iSecondSize = c;
        }
    }
    ReadRegionList(root.childByName("MotionDetectionRegionList"), "MotionDetectionRegion");
    m_iDisplayMode = REGION_DISPLAY_TRANSPARENT;
    m_uMaxRegions = 8;
    m_iKind = REGION_KIND_MOTION_DETECTION;
    return 0;
}

std::int32_t CRegionModel::ReadMaskDocument(const XMLNode& document, const XMLNode& root, std::int32_t kind) {
    const bool tamper = kind == REGION_KIND_TAMPER_DETECTION;
    m_Regions.clear();
    m_xmlKept = document;
    m_iRegionType = REGION_TYPE_FREE;
    m_iFirstSize = kPalWidth;
    const char* format = childText(root, "videoFormat");
    m_iSecondSize = (textIs(format, "NTSC") || textIs(format, "ntsc")) ? kNtscHeight : kPalHeight;
    // Masks are painted and handled as boxes, so the display mode is set before the regions are
    // read: every region is stored as its bounding box whatever document came before.
    m_iDisplayMode = REGION_DISPLAY_SHELTER;
    ReadRegionList(root.childByName(tamper ? "TamperDetectionRegionList" : "PrivacyMaskRegionList"),
                   tamper ? "TamperDetectionRegion" : "PrivacyMaskRegion");
    m_uMaxRegions = tamper ? 1 : 4;
    m_iKind = kind;
    return 0;
}

std::int32_t CRegionModel::ReadMoveDetection(const XMLNode& root) {
    m_Regions.clear();
    m_iNTSC = textIs(childText(root, "videoFormat"), "NTSC") ? 1 : 0;
    m_iKind = REGION_KIND_MOVE_DETECTION;
    m_iFirstSize = kRegionGridRows;
    m_iSecondSize = kRegionGridColumns;
    const XMLNode grid = root.childByName("Grid");
    if (!grid.childByName("rowGranularity").isEmpty() && !grid.childByName("columnGranularity").isEmpty()) {
        // Taken as unsigned: a negative number is too large and keeps the default.
        if (const char* rows = childText(grid, "rowGranularity");
            rows && static_cast<std::uint32_t>(LeadingInt(rows)) <= kRegionGridRows) {
            m_iFirstSize = LeadingInt(rows);
        }
        if (const char* columns = childText(grid, "columnGranularity");
            columns && static_cast<std::uint32_t>(LeadingInt(columns)) <= kRegionGridColumns) {
            m_iSecondSize = LeadingInt(columns);
        }
    }
    m_iDisplayMode = REGION_DISPLAY_TRANSPARENT;
    m_uMaxRegions = kRegionNoLimit;
    m_iRegionType = REGION_TYPE_GRID;
    const XMLNode map = root.childByName("gridMap");
    if (!map.isEmpty()) {
        // An element without text reads as a map of "0" digits.
        const char* text = map.textAt(0);
        ReadGridMap(*this, text ? text : "");
    }
    return 0;
}

void CRegionModel::ReadRegionList(const XMLNode& list, const char* regionName) {
    std::int32_t cursor = 0;
    for (XMLNode region = list.childByName(regionName, &cursor); !region.isEmpty();
         region = list.childByName(regionName, &cursor)) {
        const XMLNode coordinates = region.childByName("RegionCoordinatesList");
        if (coordinates.childCount("RegionCoordinates") < 4) continue;
        if (m_iRegionType != REGION_TYPE_GRID) m_uCurRegion = 1;
        std::int32_t x[4] = {};
        std::int32_t y[4] = {};
        std::int32_t pointCursor = 0;
        for (int i = 0; i < 4; ++i) {
            const XMLNode point = coordinates.childByName("RegionCoordinates", &pointCursor);
            const char* px = childText(point, "positionX");
            const char* py = childText(point, "positionY");
            if (px && py) {
                x[i] = LeadingInt(px);
                y[i] = LeadingInt(py);
            }
        }
        RegionRecord record{x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]};
        if (m_iDisplayMode == REGION_DISPLAY_SHELTER) {
            const std::int32_t left = *std::min_element(x, x + 4);
            const std::int32_t right = *std::max_element(x, x + 4);
            const std::int32_t bottom = *std::min_element(y, y + 4);
            const std::int32_t top = *std::max_element(y, y + 4);
            record = {left, bottom, right, bottom, right, top, left, top};
        }
        m_Regions.push_back(record);
    }
}
