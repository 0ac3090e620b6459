// CSnapEditorBase: the IVS rules of one pane and their editing with the mouse. Line rules are
// picked by an end or their body and dragged; polygons are dragged out as rectangles (type 0) or
// clicked point by point and closed near their first point (type 1). The page exchanges the rules
// as documents (snap_documents.h).
//
// Threads: every operation runs on the user-interface thread except the drawing steps of the
// derived editor, which run on an engine render thread. m_lock guards the two lists and the
// rubber-line end (m_CurMovePos); the selection and the drag state belong to the user-interface
// thread alone.
//
// Mouse points are video pixels with the video width and height; the editor keeps fractions of
// the picture, so a drag survives a resize of the pane.
#pragma once

#include "ivs/snap_rules.h"
#include "pane/pane_drawer.h"
#include "window/plugin_lock.h"

#include <cstdint>
#include <string>
#include <vector>

// Hit kinds of a line pick.
enum SnapHitKind : std::int32_t {
    SNAPHIT_NONE = -1,
    SNAPHIT_BODY = 0,
    SNAPHIT_START = 1,
    SNAPHIT_END = 2,
};

class CSnapEditorBase : public PaneRuleEditor {
public:
    CSnapEditorBase();
    ~CSnapEditorBase() override;
    CSnapEditorBase(const CSnapEditorBase&) = delete;
    CSnapEditorBase& operator=(const CSnapEditorBase&) = delete;

    // The pane calls the editor's own operations; the generic mouse calls do nothing.
    void OnMouseDown(plat::Point, std::int32_t, std::int32_t) override {}
    void OnMouseUp(plat::Point, std::int32_t, std::int32_t) override {}
    void OnMouseMove(plat::Point, std::int32_t, std::int32_t) override {}

    // Lines
    // Picks the first line (in list order) whose start, end or body lies under the point and
    // starts dragging it; true on a hit. Every edit mark is cleared first.
    bool HitTestLine(plat::Point point, std::int32_t width, std::int32_t height);
    // Ends a line or rectangle drag; whether one was running.
    bool EndLineDrag(plat::Point point, std::int32_t width, std::int32_t height);
    // Moves the picked line (or one of its ends) with the pointer while dragging.
    void DragLine(plat::Point point, std::int32_t width, std::int32_t height);
    // Moves the picked line by (dx, dy) from where it was picked: kind 1 its start, 2 its end,
    // 0 both. -1 without a picked line or when a coordinate would leave [0.00001, 0.99999]; the
    // line then stays where it last was.
    std::int32_t MoveSelectedLine(std::int32_t kind, float dx, float dy);
    // Clears every edit mark of the lines.
    void SetAllLineNoEdit();
    // The picked line; false when none is picked.
    bool GetSelectedLine(SnapLine& line) const;

    // Polygons
    // A rectangle drag: the fixed corner, the moving corner (the type 0 polygon follows), the end.
    void StartRect(plat::Point point, std::int32_t width, std::int32_t height);
    void TrackRect(plat::Point point, std::int32_t width, std::int32_t height);
    void EndRect(plat::Point point, std::int32_t width, std::int32_t height) override;
    // Adds a clicked point to the type 1 polygon (a click after it was closed starts it anew):
    // 0 when stored, -1 when the point rule refuses it.
    std::int32_t AddPosToPolygon(plat::Point point, std::int32_t width, std::int32_t height);
    // The rubber line of an open type 1 polygon follows the pointer; true when the pointer is
    // close enough to the first point to close the polygon.
    bool HoverPolygon(plat::Point point, std::int32_t width, std::int32_t height);
    // The first polygon of a type, or a fresh record standing for it.
    SnapPolygon GetPolygonByType(std::int32_t type);
    // Sets the edit mark of the polygon of a type and stores it.
    void SetPolygonEditMark(std::int32_t type, bool mark);

    // Coordinates: (x / width, y / height), and (trunc(width x), trunc(height y)).
    static SnapPoint PixelToFraction(plat::Point point, std::int32_t width, std::int32_t height);
    static plat::Point FractionToPixel(SnapPoint point, std::int32_t width, std::int32_t height);

    // Copies of the lists and of the rubber-line end, taken under the lock.
    std::vector<SnapLine> Lines();
    std::vector<SnapPolygon> Polygons();
    SnapPoint CurMovePos();

    // PaneRuleEditor
    bool HitTest(plat::Point point, std::int32_t width, std::int32_t height) override;
    void DragRule(plat::Point point, std::int32_t width, std::int32_t height) override;
    void EndRuleDrag(plat::Point point, std::int32_t width, std::int32_t height) override;
    void BeginRect(plat::Point point, std::int32_t width, std::int32_t height) override;
    void DragRect(plat::Point point, std::int32_t width, std::int32_t height) override;
    void AddPolygonPoint(plat::Point point, std::int32_t width, std::int32_t height) override;
    bool HoverTest(plat::Point point, std::int32_t width, std::int32_t height) override;
    void ChangeMode(std::int32_t mode) override;
    std::int32_t SetSnapLineInfo(const char* text) override;
    std::string GetSnapLineInfo() override;
    std::int32_t SetSnapPolygonInfo(const char* text) override;
    std::string GetSnapPolygonInfo() override;
    std::int32_t ClearLines() override;
    std::int32_t ClearPolygons(std::int32_t type) override;
    bool GetSelectedLine(std::int32_t* id, std::int32_t* lineType) override;

protected:
    // Holds the lock for a scope.
    class Locked {
    public:
        explicit Locked(CPluginLock& lock) : lock_(lock) { lock_.Lock(); }
        ~Locked() { lock_.Unlock(); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        CPluginLock& lock_;
    };

    CPluginLock m_lock;
    std::vector<SnapLine> m_lines;        // guarded by m_lock
    std::vector<SnapPolygon> m_polygons;  // guarded by m_lock
    SnapPoint m_CurMovePos;               // guarded by m_lock; fractions

private:
    // Ends any drag and forgets the pick (the lines it referred to were replaced).
    void DropSelection();
    // Stores a line or polygon into its list under the lock.
    void StoreLineLocked(const SnapLine& line);
    void StorePolygonLocked(const SnapPolygon& polygon);

    SnapLine m_selectedLine;         // copy of the picked line; picked while its edit mark is set
    std::int32_t m_iMode = SNAPHIT_NONE;
    SnapPoint m_mouseOrigin;         // pointer at the pick
    SnapPoint m_lineOriginStart;     // the picked line's ends at the pick
    SnapPoint m_lineOriginEnd;
    SnapPoint m_rectCorner;          // fixed corner of a rectangle drag (fractions)
    bool m_bDragging = false;
};
