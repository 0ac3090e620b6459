/*
 * Converts between the on-screen-display document and an OverlayList. Reading parses the text,
 * takes the resolution before the items because each item is stamped with it, and hands every item
 * to the list's keyed Store. Writing walks the list in its stored order and builds the tree again.
 * Strings are repaired and converted to the system code page on the way in and back to UTF-8 on
 * the way out; the date/time text is formatted here and is not written.
 */
#include "overlay/text_overlay_xml.h"

#include "config/decimal_text.h"
#include "config/last_error.h"
#include "platform/codepage.h"
#include "platform/font.h"
#include "window/plugin_trace.h"
#include "xml/xml_node.h"

#include <cstring>

namespace {

// The text of a child element, or null when the element is missing or has no text.
const char* ChildText(const XMLNode& node, const char* name) {
    const char* text = node.childByName(name).textAt(0);
    // An empty text counts as missing, so callers need only test for null.
    return text && *text ? text : nullptr;
}

// A null text matches nothing, so the result of ChildText can be passed in untested.
bool IsExactly(const char* text, const char* value) { return text && std::strcmp(text, value) == 0; }

// "enabled": off only for exactly "false"; a missing element leaves the item off.
bool ReadEnabled(const XMLNode& node) {
    const char* text = ChildText(node, "enabled");
    return text && !IsExactly(text, "false");
}

// The position when both coordinates have texts, snapped down to 16 by truncating division.
void ReadPosition(const XMLNode& node, OverlayItem& item) {
    const char* x = ChildText(node, "positionX");
    const char* y = ChildText(node, "positionY");
    // With one coordinate missing neither is used, and a fresh item stays at 0, 0.
    if (!x || !y) return;
    // 50 becomes 50 / 16 * 16 = 48. The division truncates toward zero, so -10 becomes 0 and not
    // -16.
    item.x = LeadingInt(x) / kOverlaySnap * kOverlaySnap;
    item.y = LeadingInt(y) / kOverlaySnap * kOverlaySnap;
}

// A name or text of the document in the system code page; empty when missing.
std::string ReadText(const XMLNode& node, const char* name) {
    const char* text = ChildText(node, name);
    // The repair comes first, so that the code page conversion is given only well-formed UTF-8.
    return text ? plat::utf8ToLocal(RepairUtf8(text)) : std::string();
}

// The resolution is copied into the item, so a later change of the list's resolution does not
// alter items already stored.
OverlayItem FreshItem(std::int32_t kind, const OverlayList& list) {
    OverlayItem item;
    item.kind = kind;
    item.videoWidth = list.videoWidth;
    item.videoHeight = list.videoHeight;
    return item;
}

void AppendValue(XMLNode& parent, const char* name, const std::string& value) {
    parent.appendChild(name).appendText(value.c_str());
}

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

void AppendPosition(XMLNode& parent, const OverlayItem& item) {
    AppendValue(parent, "positionX", std::to_string(item.x));
    AppendValue(parent, "positionY", std::to_string(item.y));
}

// A name or text in UTF-8; an empty one gives an element without text.
void AppendText(XMLNode& parent, const char* name, const std::string& text) {
    XMLNode element = parent.appendChild(name);
    if (!text.empty()) element.appendText(plat::localToUtf8(text).c_str());
}

// Each continuation byte carries six bits and the lead byte the rest: U+00E9 becomes C3 A9 and
// U+20AC becomes E2 82 AC. Expects a code point of at most 10FFFF.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// Pure ASCII is already valid UTF-8 and is returned as it is. Any other text is decoded to code
// points and encoded again, which leaves well-formed characters unchanged.
std::string RepairUtf8(const std::string& text) {
    bool ascii = true;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return text;
    std::string out;
    // Only a starting size: one malformed byte can grow to the three bytes of U+FFFD.
    out.reserve(text.size());
    for (const char32_t c : plat::decodeUtf8(text)) AppendUtf8(out, c);
    return out;
}

const char* OverlayTimePattern(std::int32_t dateFormat, bool is24Hour, bool showWeekday) {
    static const char* const patterns[3][2][2] = {
        // {12-hour, 24-hour} x {no weekday, weekday}
        {{"%m-%d-%Y %I:%M:%S %p", "%m-%d-%Y %A %I:%M:%S %p"}, {"%m-%d-%Y %H:%M:%S", "%m-%d-%Y %A %H:%M:%S"}},
        {{"%d-%m-%Y %I:%M:%S %p", "%d-%m-%Y %A %I:%M:%S %p"}, {"%d-%m-%Y %H:%M:%S", "%d-%m-%Y %A %H:%M:%S"}},
        {{"%Y-%m-%d %I:%M:%S %p", "%Y-%m-%d %A %I:%M:%S %p"}, {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %A %H:%M:%S"}},
    };
    // Formats 1 and 3 put the month first, 4 and 5 the day, and every other value the year, so an
    // unknown index still selects a valid row.
    const int order = (dateFormat == 1 || dateFormat == 3) ? 0 : (dateFormat == 4 || dateFormat == 5) ? 1 : 2;
    // Format 4 with a 24-hour clock and no weekday takes patterns[1][1][0], which is %d-%m-%Y
    // %H:%M:%S.
    return patterns[order][is24Hour ? 1 : 0][showWeekday ? 1 : 0];
}

std::string FormatOverlayTime(const OverlayItem& item, std::time_t time) {
    std::tm local{};
    if (!localtime_r(&time, &local)) return std::string();
    char buffer[256];
    const std::size_t length = std::strftime(buffer, sizeof buffer,
                                             OverlayTimePattern(item.dateFormat, item.is24Hour != 0, item.showWeekday),
                                             &local);
    // strftime returns 0 when the result does not fit and leaves the buffer unspecified; building
    // the string from the length gives an empty text then.
    return std::string(buffer, length);
}

std::int32_t ReadTextOverlayXml(const char* text, OverlayList& list) {
    XMLResults results;
    const XMLNode document = XMLNode::parseString(text, nullptr, &results);
    if (results.error != kXMLNoError) {
        PluginTrace("XmlError:%d", static_cast<int>(results.error));
        SetPluginLastError(PLUGIN_ERROR_XML_PARSE);
        return -1;
    }
    const XMLNode osd = document.childByName("OSD");
    if (osd.isEmpty()) {
        SetPluginLastError(PLUGIN_ERROR_XML_ELEMENT);
        return -1;
    }

    // A resolution below 1 would reach the conversions that divide by it: it is read as
    // malformed, and the list keeps the resolution it has.
    const char* width = ChildText(osd, "videoResolutionWidth");
    const char* height = ChildText(osd, "videoResolutionHeight");
    // The pair is taken whole or not at all: a width of 1920 with a height of 0 leaves both old
    // values.
    if (width && height && LeadingInt(width) >= 1 && LeadingInt(height) >= 1) {
        list.videoWidth = LeadingInt(width);
        list.videoHeight = LeadingInt(height);
    }

    const XMLNode dateTime = osd.childByName("DateTimeOverlay");
    if (!dateTime.isEmpty()) {
        OverlayItem item = FreshItem(OVERLAY_DATETIME, list);
        item.enabled = ReadEnabled(dateTime);
        item.dateFormat = LeadingInt(ChildText(dateTime, "Type"));
        const char* clock = ChildText(dateTime, "clockType");
        // A missing clock type gives the 12-hour clock, and any text other than exactly "12hour"
        // gives the 24-hour one.
        item.is24Hour = clock && !IsExactly(clock, "12hour") ? 1 : 0;
        item.showWeekday = IsExactly(ChildText(dateTime, "displayWeek"), "true");
        // Has to follow the three settings above, since they choose the pattern.
        item.text = FormatOverlayTime(item, std::time(nullptr));
        ReadPosition(dateTime, item);
        // Store replaces the whole item, so an element missing from this document falls back to
        // its default instead of keeping the earlier value.
        list.Store(item);
    }

    const XMLNode channelName = osd.childByName("channelNameOverlay");
    if (!channelName.isEmpty()) {
        OverlayItem item = FreshItem(OVERLAY_CHANNEL_NAME, list);
        item.enabled = ReadEnabled(channelName);
        item.text = ReadText(channelName, "ChannelName");
        ReadPosition(channelName, item);
        list.Store(item);
    }

    const XMLNode textList = osd.childByName("TextOverlayList");
    const std::int32_t count = textList.childCount("TextOverlay");
    std::int32_t cursor = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        // The cursor carries the search position between calls, so each turn continues after the
        // previous match.
        const XMLNode textOverlay = textList.childByName("TextOverlay", &cursor);
        OverlayItem item = FreshItem(OVERLAY_TEXT, list);
        item.id = LeadingInt(ChildText(textOverlay, "id"));
        item.enabled = ReadEnabled(textOverlay);
        item.text = ReadText(textOverlay, "displayText");
        ReadPosition(textOverlay, item);
        // When two entries of one document share an id, the later one wins but takes the place of
        // the earlier.
        list.Store(item);
    }
    return 0;
}

std::string WriteTextOverlayXml(const OverlayList& list) {
    XMLNode top = XMLNode::createTopNode("xml", XMLElementKind::declaration);
    top.appendAttribute("version", "1.0");
    top.appendAttribute("encoding", "utf-8");
    // OSD hangs below the declaration node, so serialising top at the end gives the declaration
    // and the whole layout.
    XMLNode osd = top.appendChild("OSD");
    AppendValue(osd, "videoResolutionWidth", std::to_string(list.videoWidth));
    AppendValue(osd, "videoResolutionHeight", std::to_string(list.videoHeight));
    XMLNode textList;
    for (const OverlayItem& item : list.items) {
        if (item.kind == OVERLAY_DATETIME) {
            XMLNode node = osd.appendChild("DateTimeOverlay");
            AppendValue(node, "Type", std::to_string(item.dateFormat));
            AppendValue(node, "clockType", item.is24Hour ? "24hour" : "12hour");
            AppendValue(node, "displayWeek", TrueFalse(item.showWeekday));
            AppendValue(node, "enabled", TrueFalse(item.enabled));
            AppendPosition(node, item);
        } else if (item.kind == OVERLAY_CHANNEL_NAME) {
            XMLNode node = osd.appendChild("channelNameOverlay");
            AppendValue(node, "enabled", TrueFalse(item.enabled));
            AppendText(node, "ChannelName", item.text);
            AppendPosition(node, item);
        } else if (item.kind == OVERLAY_TEXT) {
            // Created with the first text item, so a list without texts gets no TextOverlayList,
            // and later texts join the same element even when other kinds stand between them.
            if (textList.isEmpty()) textList = osd.appendChild("TextOverlayList");
            XMLNode node = textList.appendChild("TextOverlay");
            AppendValue(node, "id", std::to_string(item.id));
            AppendValue(node, "enabled", TrueFalse(item.enabled));
            AppendText(node, "displayText", item.text);
            AppendPosition(node, item);
        }
    }
    return top.toXmlText(XMLLayout::unformatted);
}
