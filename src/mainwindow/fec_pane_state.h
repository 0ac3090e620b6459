// What the main window keeps per pane for the fisheye views: the mouse state of a drag (play mode
// 7), and, for the box pane, the cruise (timer 7) and scan (timer 6) it runs. Window thread only.
#pragma once

#include "fisheye/fec_documents.h"
#include "fisheye/fisheye_boxes.h"
#include "pane/pane_drawer.h"
#include "platform/types.h"

#include <cstdint>
#include <vector>

class CMainWindow;

struct FecCruiseState {
    bool running = false;         // timer 7 is set
    std::int32_t playHandle = -1; // the view toured
    std::int32_t boxId = 0;
    std::int32_t index = -1;      // the preset shown last; -1 before the first step
    std::vector<FecPreset> presets;
};

// m_stFECScanParam.
struct FecScanState {
    bool running = false;         // timer 6 is set
    std::int32_t iPlayId = -1;
    std::int32_t boxId = 0;
    float x = 0.0f;               // the start centre, unchanged by the steps
    float y = 0.0f;
    float step = 0.0f;
};

struct FecPaneState {
    plat::Point downPoint{0, 0};
    FecPoint downCentre;
    float m_fFECWideScanOffset = 0.0f;
    bool boxHit = false;
    bool dragged = false;
    FecCruiseState cruise;
    FecScanState m_stFECScanParam;
};

// The fisheye input of one pane: hands the pane's mouse, wheel and timers 6 and 7 to the main
// window's fisheye handling.
class CFecPaneInput : public PaneFisheyeInput {
public:
    void Bind(CMainWindow* owner, std::int32_t index) {
        m_pOwner = owner;
        m_iIndex = index;
    }
    void OnButtonDown(plat::Point point, std::int32_t width, std::int32_t height) override;
    void OnDrag(plat::Point point, std::int32_t width, std::int32_t height) override;
    void OnButtonUp(plat::Point point, std::int32_t width, std::int32_t height) override;
    void OnWheel(std::int32_t delta) override;
    void OnTimer(std::uintptr_t timerId) override;

private:
    CMainWindow* m_pOwner = nullptr;
    std::int32_t m_iIndex = 0;
};
