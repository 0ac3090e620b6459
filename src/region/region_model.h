// CRegionModel: the detection regions of one pane and the documents they come from and go back to.
// The page hands in the device's region document (five kinds, see docs/region.md), the user edits
// the regions over the video, and the page reads the document back with the edited regions.
//
// Coordinates are region units: free regions in the picture's resolution (first size x second
// size), grid regions in grid lines (columns x rows); in both y counts upwards from the lower edge.
// A box is stored counter-clockwise from its lower left corner: p0 lower left, p1 lower right, p2
// upper right, p3 upper left.
//
// The model has no lock of its own: the editor that contains it guards it (see region_editor_base.h).
#pragma once

#include "xml/xml_node.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One region: four points, in the order above.
struct RegionRecord {
    std::int32_t x0 = 0, y0 = 0;
    std::int32_t x1 = 0, y1 = 0;
    std::int32_t x2 = 0, y2 = 0;
    std::int32_t x3 = 0, y3 = 0;
    friend bool operator==(const RegionRecord&, const RegionRecord&) = default;
};

// The "MoveDetection" grid: 18 rows of 22 cells.
constexpr std::int32_t kRegionGridRows = 18;
constexpr std::int32_t kRegionGridColumns = 22;
// The maximum that never limits (compared unsigned).
constexpr std::uint32_t kRegionNoLimit = 0xFFFFFFFFu;

// Region types.
enum RegionType : std::int32_t { REGION_TYPE_FREE = 0, REGION_TYPE_GRID = 1 };
// Display modes: transparent outline, filled box ("shelter"), filled free quadrilateral.
enum RegionDisplayMode : std::int32_t {
    REGION_DISPLAY_TRANSPARENT = 0,
    REGION_DISPLAY_SHELTER = 1,
    REGION_DISPLAY_QUADRILATERAL = 2,
};
// Document kinds.
enum RegionDocumentKind : std::int32_t {
    REGION_KIND_DETECTION_REGION_INFO = 0,
    REGION_KIND_MOTION_DETECTION = 1,
    REGION_KIND_TAMPER_DETECTION = 2,
    REGION_KIND_PRIVACY_MASK = 3,
    REGION_KIND_MOVE_DETECTION = 6,
};

class CRegionModel {
public:
    CRegionModel() = default;
    virtual ~CRegionModel() = default;
    CRegionModel(const CRegionModel&) = delete;
    CRegionModel& operator=(const CRegionModel&) = delete;

    // Reads a region document (UTF-8) into the model: 0, or -1 with the last error set (22 not
    // XML, 23 no known root element, 5 a resolution or grid size below 1). A refused document
    // changes nothing. Without a text (nullptr) the regions, the cells and the current region are
    // emptied and 0 returned.
    std::int32_t ReadDocument(const char* text);
    // Builds the reply for the kind read last and keeps it as the reply text, which the returned
    // pointer shows until the next reply. "" (the kept reply unchanged) with last error 23 when the
    // kept device document lacks its root or region list; nullptr with last error 5 for an unknown
    // kind.
    const char* BuildReply();

    // Empties the region list, clears every cell and the current region.
    void ClearRegions();
    std::uint32_t RegionCount() const { return static_cast<std::uint32_t>(m_Regions.size()); }
    // The cell at row, column; 0 outside the 18 x 22 grid.
    std::int32_t Cell(std::int32_t row, std::int32_t column) const;
    void SetCell(std::int32_t row, std::int32_t column, std::int32_t value);

    // Fields in the order the editor and the documents use them.
    std::array<std::array<std::int32_t, kRegionGridColumns>, kRegionGridRows> m_iCells{};  // 1 = selected
    std::uint32_t m_uCurRegion = 0;          // 1-based position of the region worked on; 0 none
    std::string m_strReply;                  // the last reply built
    std::vector<RegionRecord> m_Regions;     // in the order read or added
    std::uint32_t m_uMaxRegions = kRegionNoLimit;  // regions that may be added by drawing
    std::int32_t m_iRegionType = REGION_TYPE_FREE;
    std::int32_t m_iFirstSize = 0;   // free: horizontal resolution; grid: rows
    std::int32_t m_iSecondSize = 0;  // free: vertical resolution; grid: columns
    std::int32_t m_iDisplayMode = REGION_DISPLAY_TRANSPARENT;
    std::int32_t m_iNTSC = 0;
    std::int32_t m_iKind = REGION_KIND_DETECTION_REGION_INFO;
    XMLNode m_xmlKept;               // the device's document of kinds 1 to 3

private:
    // The readers of the five kinds, given the parsed text and its root element. A reader checks
    // what it refuses before it changes the model.
    std::int32_t ReadDetectionRegionInfo(const XMLNode& root);
    std::int32_t ReadMotionDetection(const XMLNode& document, const XMLNode& root);
    std::int32_t ReadMaskDocument(const XMLNode& document, const XMLNode& root, std::int32_t kind);
    std::int32_t ReadMoveDetection(const XMLNode& root);
    // Appends the regions of the children named regionName of list, in order, with the region
    // type and display mode the model has at this moment.
    void ReadRegionList(const XMLNode& list, const char* regionName);

    // The replies: a new document (kinds 0 and 6) or the kept one with new region lists.
    std::string BuildNewDocument() const;
    bool BuildKeptDocument(std::string& reply);
};

// The "gridMap" text of rows x columns cells (six lower-case hexadecimal digits a row, 18 rows)
// and the reading of one into the cells.
std::string WriteGridMap(const CRegionModel& model);
void ReadGridMap(CRegionModel& model, const char* text);
