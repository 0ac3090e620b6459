// The overlay editor's own form of the fisheye box list: the video size and, per box, its id,
// whether it is shown and its centre, on one line with the XML declaration:
// <FishBoxList><videoResolutionWidth/><videoResolutionHeight/><FishBox><id/><show/><positionX/>
// <positionY/></FishBox>...</FishBoxList>.
#pragma once

#include "overlay/overlay_items.h"

#include <cstdint>
#include <string>

// The document of list.
std::string WriteFishBoxListXml(const FishBoxList& list);
// Reads a document into list: 0, or -1 with last error 22 (not XML) or 23 (no FishBoxList), the
// list unchanged. Every FishBox is stored as a fresh box (replacing one of the same id); centres
// are held within [0.00625, 0.99375] across and [0.008333334, 0.9916667] down.
std::int32_t ReadFishBoxListXml(const char* text, FishBoxList& list);
