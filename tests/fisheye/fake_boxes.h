// A plain box store for the fisheye tests: the boxes by id in insertion order, the current box,
// clamping as the overlay editor does (a 32-pixel box kept inside a width x height pane), and a
// log of the operations that change boxes.
#pragma once

#include "fisheye/fisheye_boxes.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Keeps boxes in a vector and answers the FisheyeBoxes calls from it, while tests may read and
// fill the public members directly. A position is the box's centre as a fraction of the pane, so
// pixel sizes matter only for clamping and for the mouse. A drag goes through BoxMouseDown, which
// picks the box and remembers where it was grabbed, then DraggedBoxPoint, which turns the mouse
// position into a new centre, then DragCurrentBox, which stores it.
struct FakeBox {
    std::int32_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    float zoom = 0.5f;
    bool show = false;
};

class FakeBoxes : public FisheyeBoxes {
public:
    std::vector<FakeBox> boxes;
    std::int32_t current = 0;
    std::vector<std::string> log;

    const FakeBox* find(std::int32_t id) const {
        for (const FakeBox& b : boxes)
            if (b.id == id) return &b;
        return nullptr;
    }
    // The pointer goes into the vector, so it must not be kept across a store() that adds a box.
    FakeBox* find(std::int32_t id) {
        for (FakeBox& b : boxes)
            if (b.id == id) return &b;
        return nullptr;
    }
    static FecPoint clamp(FecPoint p, std::int32_t w, std::int32_t h) {
        // A pane without a size would divide by zero, so 352 x 288 stands in; the margin is then
        // 16 / 352, and x = 0 becomes about 0.045.
        if (w < 1 || h < 1) {
            w = 352;
            h = 288;
        }
        const float mx = 16.0f / float(w), my = 16.0f / float(h);
        return {std::clamp(p.x, mx, 1.0f - mx), std::clamp(p.y, my, 1.0f - my)};
    }
    // A known id is replaced in place, which keeps its position in the order that BoxMouseDown
    // searches.
    void store(const FakeBox& box) {
        if (FakeBox* b = find(box.id)) *b = box;
        else boxes.push_back(box);
    }

    void SetFishBox(std::int32_t id, float x, float y, float zoom, bool show, std::int32_t w, std::int32_t h,
                    bool clampIt) override {
        FecPoint p{x, y};
        if (clampIt) p = clamp(p, w, h);
        store({id < 1 ? 0 : id, p.x, p.y, zoom, show});
        log.push_back("set " + std::to_string(id));
    }
    void ShowOnlyFishBox(std::int32_t id, std::int32_t, std::int32_t) override {
        // An id outside 1 to 9 changes and logs nothing. An id in range without a box still hides
        // the others and becomes current.
        if (id < 1 || id > 9) return;
        for (FakeBox& b : boxes) b.show = b.id == id;
        current = id;
        log.push_back("only " + std::to_string(id));
    }
    void ShowFishBox(std::int32_t id, std::int32_t, std::int32_t) override {
        if (FakeBox* b = find(id)) b->show = true;
        log.push_back("show " + std::to_string(id));
    }
    void MoveFishBox(std::int32_t id, FecPoint p, std::int32_t w, std::int32_t h) override {
        if (FakeBox* b = find(id)) {
            const FecPoint c = clamp(p, w, h);
            b->x = c.x;
            b->y = c.y;
        }
        log.push_back("move " + std::to_string(id));
    }
    void MoveFishBoxZoom(std::int32_t id, FecPoint p, float zoom, std::int32_t w, std::int32_t h) override {
        // Clamping and the log entry come from MoveFishBox, so this appears in the log as a move.
        MoveFishBox(id, p, w, h);
        if (FakeBox* b = find(id)) b->zoom = zoom;
    }
    void SetFishBoxZoom(std::int32_t id, float zoom) override {
        if (FakeBox* b = find(id)) b->zoom = zoom;
    }
    float GetFishBoxZoom(std::int32_t id) override {
        const FakeBox* b = id >= 1 && id <= 9 ? find(id) : nullptr;
        return b ? b->zoom : 0.5f;
    }
    FecPoint GetFishBoxPos(std::int32_t id) override {
        const FakeBox* b = find(id);
        return b ? FecPoint{b->x, b->y} : FecPoint{};
    }
    std::int32_t GetCurrentBoxId() override { return current; }
    void MoveCurrentBox(FecPoint p, std::int32_t w, std::int32_t h) override { MoveFishBox(current, p, w, h); }
    bool BoxMouseDown(plat::Point point, std::int32_t w, std::int32_t h) override {
        // Searching from the back lets the box added last win where two overlap. At width 320 a
        // centre of 0.5 is pixel 160, hit from 144 to 176.
        for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
            const float px = it->x * float(w), py = it->y * float(h);
            if (it->id >= 1 && it->id <= 9 && it->show && std::abs(float(point.x) - px) <= 16 &&
                std::abs(float(point.y) - py) <= 16) {
                current = it->id;
                grabbed = point;
                grabbedCentre = {it->x, it->y};
                return true;
            }
        }
        return false;
    }
    FecPoint DraggedBoxPoint(plat::Point point, std::int32_t w, std::int32_t h) override {
        // Adding the mouse's travel to the old centre keeps the box from jumping to the pointer:
        // 32 pixels right at width 320 turn 0.5 into 0.6. Clamping follows when the point is
        // stored.
        return {grabbedCentre.x + float(point.x - grabbed.x) / float(w), grabbedCentre.y + float(point.y - grabbed.y) / float(h)};
    }
    void DragCurrentBox(FecPoint p, std::int32_t w, std::int32_t h) override { MoveCurrentBox(p, w, h); }
    void UpdateBoxDragOrigin(std::int32_t, std::int32_t) override { log.push_back("origin"); }

private:
    plat::Point grabbed{0, 0};
    FecPoint grabbedCentre;
};
