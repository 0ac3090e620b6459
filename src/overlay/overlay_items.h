// The two models the overlay editor draws over a pane: the device's on-screen-display layout (one
// date/time item, one channel-name item, any number of text items, in video pixels) and the
// fisheye boxes (numbered squares in unit coordinates). Both are keyed lists kept in insertion
// order: storing an element replaces the one with the same key or appends it.
//
// A new kind of item joins by giving OverlayItem a kind value, a key rule in SameOverlayKey, and
// its reading, writing and painting where the other kinds have theirs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The video resolution the lists start with, until the page sends another.
constexpr std::int32_t kDefaultVideoWidth = 704;
constexpr std::int32_t kDefaultVideoHeight = 576;

// An item's cell in video pixels: 16 wide per character, 32 high; positions snap to 16.
constexpr std::int32_t kOverlayCharWidth = 16;
constexpr std::int32_t kOverlayItemHeight = 32;
constexpr std::int32_t kOverlaySnap = 16;

enum OverlayKind : std::int32_t {
    OVERLAY_DATETIME = 0,
    OVERLAY_CHANNEL_NAME = 1,
    OVERLAY_TEXT = 2,
};

// One on-screen-display item.
struct OverlayItem {
    std::int32_t kind = OVERLAY_DATETIME;
    std::int32_t id = 0;          // text items only; 0 for the other kinds
    std::int32_t dateFormat = 0;  // date/time item: the device's format index
    std::int32_t is24Hour = 0;    // date/time item: 1 for a 24-hour clock
    bool showWeekday = false;     // date/time item: the weekday name is part of the text
    bool enabled = false;
    std::int32_t x = 0;  // top left corner in video pixels
    std::int32_t y = 0;
    // Display text or channel name in the system code page; for the date/time item the time
    // formatted when the item was set, which fixes its frame's width.
    std::string text;
    std::int32_t videoWidth = kDefaultVideoWidth;  // the list's resolution when the item was set
    std::int32_t videoHeight = kDefaultVideoHeight;
};

// The characters of an item's text (code points of its UTF-8 form), which give its width.
std::int64_t OverlayTextLength(const std::string& text);

// Whether two items share a key: the kind, and for text items the id too.
bool SameOverlayKey(const OverlayItem& a, const OverlayItem& b);

struct OverlayList {
    std::vector<OverlayItem> items;
    std::string xml;  // the last document written from the list
    std::int32_t videoWidth = kDefaultVideoWidth;
    std::int32_t videoHeight = kDefaultVideoHeight;

    // Replaces the item with the same key or appends it.
    void Store(const OverlayItem& item);
};

// One fisheye box: a 32 x 32 pane-pixel square around its centre.
constexpr std::int32_t kFishBoxSize = 32;
constexpr float kFishBoxDefaultZoom = 0.5f;
constexpr std::int32_t kFishBoxFirstId = 1;
constexpr std::int32_t kFishBoxLastId = 9;

struct FishBox {
    std::int32_t id = 0;
    bool show = false;
    float x = 0.0f;  // centre in unit coordinates of the pane
    float y = 0.0f;
    float zoom = kFishBoxDefaultZoom;
    std::int32_t videoWidth = kDefaultVideoWidth;
    std::int32_t videoHeight = kDefaultVideoHeight;
};

struct FishBoxList {
    std::vector<FishBox> boxes;
    std::string xml;
    std::int32_t videoWidth = kDefaultVideoWidth;
    std::int32_t videoHeight = kDefaultVideoHeight;

    // Replaces the box with the same id or appends it.
    void Store(const FishBox& box);
    // The box with that id, or null.
    const FishBox* Find(std::int32_t id) const;
};

// Whether an id is one the box operations work with (1 to 9).
inline bool IsFishBoxId(std::int32_t id) { return id >= kFishBoxFirstId && id <= kFishBoxLastId; }

// A point in unit coordinates: 0 to 1 across the pane.
struct UnitPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const UnitPoint&, const UnitPoint&) = default;
};
