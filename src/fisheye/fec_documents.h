// The fisheye documents the page exchanges, each on one line with the XML declaration:
// - the box point list <FishBoxList> of nine <PointPos> (id, xPoint, yPoint, zPoint), read into and
//   written from the box pane's boxes;
// - the preset <FishEyePreset> (xPoint, yPoint, zPoint) of one PTZ view;
// - the cruise <FishEyePresetList> of <Preset> (xPoint, yPoint, zPoint, time in seconds).
// Numbers are decimal texts; the readers take the leading number of a text as atof and atoi do.
#pragma once

#include "fisheye/fisheye_boxes.h"

#include <cstdint>
#include <string>
#include <vector>

// What a reader made of a document.
enum class FecDocumentResult {
    Ok,
    Absent,      // no text: last error 5
    NotParsed,   // not XML: last error 22
    Invalid,     // a missing element or text, a value out of range, too few or too many entries
};

// Reads the point list into boxes (hidden, unclamped), box by box in document order: 0, or -1 with
// the last error as the result says (Invalid leaves it alone). A null boxes (no box pane) fails
// at the first box. Boxes stored before a failing one stay stored.
std::int32_t SetFishBoxListByXml(const char* text, FisheyeBoxes* boxes, std::int32_t width, std::int32_t height,
                                 FecDocumentResult* result = nullptr);
// The point list of boxes 1 to 9 of boxes ((0, 0) and zoom 0.00001 each without a box pane).
std::string GetFishBoxPosList(FisheyeBoxes* boxes);

struct FecPreset {
    float x = 0.0f;
    float y = 0.0f;
    float zoom = 0.0f;
    std::int32_t seconds = 0;  // dwell time (cruise only)
};

// A preset document: x, y and zoom each within 0 to 1 inclusive. Sets the last error as the
// result says.
FecDocumentResult ReadFecPreset(const char* text, FecPreset* preset);
std::string WriteFecPreset(float x, float y, float zoom);

// The most presets a cruise holds; a longer list is refused.
constexpr std::size_t kFecCruiseMaxPresets = 256;
// A cruise document: one to 256 presets, x, y and zoom each strictly between 0 and 1, time 0 or
// more. Sets the last error as the result says.
FecDocumentResult ReadFecCruise(const char* text, std::vector<FecPreset>* presets);
