/*
 * Searches both keyed lists from the front, so a replaced element keeps its place and a new one
 * goes last.
 */
#include "overlay/overlay_items.h"

#include "platform/codepage.h"

std::int64_t OverlayTextLength(const std::string& text) {
    // Under a UTF-8 code page (the usual case) count the lead bytes without a copy.
    const std::string utf8 = plat::systemCodePageIsUtf8() ? std::string() : plat::localToUtf8(text);
    const std::string& s = plat::systemCodePageIsUtf8() ? text : utf8;
    std::int64_t count = 0;
    for (const char c : s) {
        // Continuation bytes have the form 10xxxxxx, so the two-byte letter C3 A9 adds 1, not 2.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

bool SameOverlayKey(const OverlayItem& a, const OverlayItem& b) {
    if (a.kind != b.kind) return false;
    // The id is ignored for the other kinds, so Store keeps at most one item of each.
    return a.kind != OVERLAY_TEXT || a.id == b.id;
}

void OverlayList::Store(const OverlayItem& item) {
    for (OverlayItem& stored : items) {
        if (SameOverlayKey(stored, item)) {
            stored = item;
            return;
        }
    }
    items.push_back(item);
}

void FishBoxList::Store(const FishBox& box) {
    for (FishBox& stored : boxes) {
        if (stored.id == box.id) {
            stored = box;
            return;
        }
    }
    boxes.push_back(box);
}

const FishBox* FishBoxList::Find(std::int32_t id) const {
    for (const FishBox& box : boxes) {
        // Points into the vector: a later Store that appends can invalidate it.
        if (box.id == id) return &box;
    }
    return nullptr;
}
