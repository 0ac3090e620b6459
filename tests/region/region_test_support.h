// Shared by the region tests: a fresh user folder for the test program, and a pane in a play mode
// of the region editor inside a top-level host window at the screen's origin, driven by mouse
// input injected at screen points and delivered by the message loop.
#pragma once

#include "pane/play_window.h"
#include "platform/clock.h"
#include "platform/types.h"
#include "region/region_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

std::ostream& operator<<(std::ostream& os, const RegionRecord& r);
// Records in failure messages as their four points.
void PrintTo(const RegionRecord& r, std::ostream* os);

namespace regiontest {

inline const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// The coordinates list of four points, and of a box given by its left, bottom, right and top.
std::string Coordinates(const RegionRecord& r);
std::string Box(int left, int bottom, int right, int top);
// A box record as the model stores it.
RegionRecord BoxRecord(int left, int bottom, int right, int top);

class RegionPaneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Play mode, pane size (the video window covers the pane in the editing modes) and the
    // region drawing switch.
    void Prepare(std::int32_t mode, std::int32_t width, std::int32_t height, bool drawing);
    void Resize(std::int32_t width, std::int32_t height);
    void Load(const std::string& document);

    // Input at pane points, each delivered at once. A press first waits out the double-click time
    // so that it is not taken for the second click of a double click.
    void Down(plat::Point p);
    void Move(plat::Point p);
    void Up(plat::Point p);
    void DoubleClick(plat::Point p);

    CRegionEditor& Editor();
    const CRegionModel& Model() { return Editor().Model(); }

    plat::HWND host_ = nullptr;
    CPlayWindow pane_;

private:
    std::unique_ptr<plat::ScopedVirtualClock> clock_;
};

}  // namespace regiontest
