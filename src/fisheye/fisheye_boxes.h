// The fisheye boxes as the fisheye commands use them: the box pane's overlay editor stores them
// (its lock guards them against the painting on render threads). The main window hands the
// commands an adapter over that editor; tests use a plain store. Centres are unit coordinates of
// the box pane; width x height is the box pane's size, inside which operations that clamp keep a
// 32-pixel box.
#pragma once

#include "platform/types.h"

#include <cstdint>

struct FecPoint {
    float x = 0.0f;
    float y = 0.0f;
};

class FisheyeBoxes {
public:
    virtual ~FisheyeBoxes() = default;
    // Stores a box with these values (ids below 1 store id 0), clamped first when clamp is set.
    virtual void SetFishBox(std::int32_t id, float x, float y, float zoom, bool show, std::int32_t width,
                            std::int32_t height, bool clamp) = 0;
    // Only this box shown; it becomes the current box.
    virtual void ShowOnlyFishBox(std::int32_t id, std::int32_t width, std::int32_t height) = 0;
    virtual void ShowFishBox(std::int32_t id, std::int32_t width, std::int32_t height) = 0;
    virtual void MoveFishBox(std::int32_t id, FecPoint point, std::int32_t width, std::int32_t height) = 0;
    virtual void MoveFishBoxZoom(std::int32_t id, FecPoint point, float zoom, std::int32_t width,
                                 std::int32_t height) = 0;
    virtual void SetFishBoxZoom(std::int32_t id, float zoom) = 0;
    // 0.5 for a missing box.
    virtual float GetFishBoxZoom(std::int32_t id) = 0;
    // (0, 0) for a missing box.
    virtual FecPoint GetFishBoxPos(std::int32_t id) = 0;
    // The current box (the one last hit or shown alone).
    virtual std::int32_t GetCurrentBoxId() = 0;
    virtual void MoveCurrentBox(FecPoint point, std::int32_t width, std::int32_t height) = 0;
    // Box hit test at a point of the pane; a hit becomes current and starts a drag.
    virtual bool BoxMouseDown(plat::Point point, std::int32_t width, std::int32_t height) = 0;
    // While dragging: where the mouse has taken the current box's centre.
    virtual FecPoint DraggedBoxPoint(plat::Point point, std::int32_t width, std::int32_t height) = 0;
    virtual void DragCurrentBox(FecPoint point, std::int32_t width, std::int32_t height) = 0;
    virtual void UpdateBoxDragOrigin(std::int32_t width, std::int32_t height) = 0;
};
