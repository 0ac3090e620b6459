// The fisheye boxes of a pane's overlay editor, as the fisheye commands use them.
#pragma once

#include "fisheye/fisheye_boxes.h"
#include "overlay/overlay_editor_base.h"

// Adapter that lets fisheye code work with an overlay editor through the FisheyeBoxes interface.
// It keeps no box state: calls go straight to the bound editor, and only the point types are
// converted on the way.
class COverlayFisheyeBoxes : public FisheyeBoxes {
public:
    // Must be given an editor before any box method is called, since those use the pointer without
    // testing it. Binding null makes IsBound false again.
    void Bind(COverlayEditorBase* editor) { m_pEditor = editor; }
    bool IsBound() const { return m_pEditor != nullptr; }

    void SetFishBox(std::int32_t id, float x, float y, float zoom, bool show, std::int32_t width, std::int32_t height,
                    bool clamp) override {
        m_pEditor->SetFishBox(id, x, y, zoom, show, width, height, clamp);
    }
    void ShowOnlyFishBox(std::int32_t id, std::int32_t width, std::int32_t height) override {
        m_pEditor->ShowOnlyFishBox(id, width, height);
    }
    void ShowFishBox(std::int32_t id, std::int32_t width, std::int32_t height) override {
        m_pEditor->ShowFishBox(id, width, height);
    }
    void MoveFishBox(std::int32_t id, FecPoint point, std::int32_t width, std::int32_t height) override {
        // The braces build the editor's point type from the same two numbers: {0.25, 0.5} stays
        // {0.25, 0.5}, with no scaling by width or height.
        m_pEditor->MoveFishBox(id, {point.x, point.y}, width, height);
    }
    void MoveFishBoxZoom(std::int32_t id, FecPoint point, float zoom, std::int32_t width, std::int32_t height) override {
        m_pEditor->MoveFishBoxZoom(id, {point.x, point.y}, zoom, width, height);
    }
    void SetFishBoxZoom(std::int32_t id, float zoom) override { m_pEditor->SetFishBoxZoom(id, zoom); }
    float GetFishBoxZoom(std::int32_t id) override { return m_pEditor->GetFishBoxZoom(id); }
    FecPoint GetFishBoxPos(std::int32_t id) override {
        const UnitPoint p = m_pEditor->GetFishBoxPos(id);
        return {p.x, p.y};
    }
    std::int32_t GetCurrentBoxId() override { return m_pEditor->GetCurrentBoxId(); }
    void MoveCurrentBox(FecPoint point, std::int32_t width, std::int32_t height) override {
        m_pEditor->MoveCurrentBox({point.x, point.y}, width, height);
    }
    // Mouse positions come in as plat::Point and are passed on unchanged. DraggedBoxPoint turns
    // such a position into the FecPoint form that DragCurrentBox accepts.
    bool BoxMouseDown(plat::Point point, std::int32_t width, std::int32_t height) override {
        return m_pEditor->BoxMouseDown(point, width, height);
    }
    FecPoint DraggedBoxPoint(plat::Point point, std::int32_t width, std::int32_t height) override {
        const UnitPoint p = m_pEditor->DraggedBoxPoint(point, width, height);
        return {p.x, p.y};
    }
    void DragCurrentBox(FecPoint point, std::int32_t width, std::int32_t height) override {
        m_pEditor->DragCurrentBox({point.x, point.y}, width, height);
    }
    void UpdateBoxDragOrigin(std::int32_t width, std::int32_t height) override {
        m_pEditor->UpdateBoxDragOrigin(width, height);
    }

private:
    // Not owned: nothing here deletes the editor, so it has to outlive its use through this
    // object.
    COverlayEditorBase* m_pEditor = nullptr;
};
