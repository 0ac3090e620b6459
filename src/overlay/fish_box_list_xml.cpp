/*
 * Converts the fisheye box list to a compact XML document and back. The writer builds a tree whose
 * top node is the XML declaration and turns that whole tree into text. The reader parses the text,
 * finds the root element and only then touches the caller's list, first the video size and then
 * box by box. A failure is recorded as the plugin's last error and returned as -1.
 */
#include "overlay/fish_box_list_xml.h"

#include "config/decimal_text.h"
#include "config/last_error.h"
#include "config/xml_find.h"
#include "window/plugin_trace.h"
#include "xml/xml_node.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* childText(const XMLNode& parent, const char* name) { return parent.childByName(name).textAt(0); }

void appendText(XMLNode& parent, const char* name, const char* text) { parent.appendChild(name).appendText(text); }

void appendNumber(XMLNode& parent, const char* name, std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    appendText(parent, name, text);
}

void appendFraction(XMLNode& parent, const char* name, float value) {
    // The largest float prints as 39 digits, a point and six decimals, which with sign and
    // terminator fits in 64 bytes.
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    appendText(parent, name, text);
}

}  // namespace

std::string WriteFishBoxListXml(const FishBoxList& list) {
    XMLNode declaration = XMLNode::createTopNode("xml", XMLElementKind::declaration);
    declaration.appendAttribute("version", "1.0");
    declaration.appendAttribute("encoding", "utf-8");
    XMLNode root = declaration.appendChild("FishBoxList");
    appendNumber(root, "videoResolutionWidth", list.videoWidth);
    appendNumber(root, "videoResolutionHeight", list.videoHeight);
    for (const FishBox& box : list.boxes) {
        XMLNode element = root.appendChild("FishBox");
        appendNumber(element, "id", box.id);
        appendText(element, "show", box.show ? "true" : "false");
        appendFraction(element, "positionX", box.x);
        appendFraction(element, "positionY", box.y);
    }
    return declaration.toXmlText(XMLLayout::unformatted);
}

// Both failure checks come before the first write to list, which is what keeps it unchanged on -1.
std::int32_t ReadFishBoxListXml(const char* text, FishBoxList& list) {
    XMLResults results{};
    const XMLNode document = XMLNode::parseString(text, nullptr, &results);
    if (results.error != kXMLNoError || document.isEmpty()) {
        PluginTrace("XmlError:%d", static_cast<int>(results.error));
        SetPluginLastError(PLUGIN_ERROR_XML_PARSE);
        return -1;
    }
    const XMLNode root = FindTopElement(document, "FishBoxList");
    if (root.isEmpty()) {
        SetPluginLastError(PLUGIN_ERROR_XML_ELEMENT);
        return -1;
    }
    const char* width = childText(root, "videoResolutionWidth");
    const char* height = childText(root, "videoResolutionHeight");
    // The size is taken only as a pair; if either half is missing, the list keeps its earlier size
    // and the boxes below are given that one.
    if (width && height) {
        list.videoWidth = LeadingInt(width);
        list.videoHeight = LeadingInt(height);
    }
    const std::int32_t count = root.childCount("FishBox");
    for (std::int32_t i = 0; i < count; ++i) {
        const XMLNode element = root.childByNameAt("FishBox", i);
        FishBox box;
        box.videoWidth = list.videoWidth;
        box.videoHeight = list.videoHeight;
        if (const char* id = childText(element, "id")) box.id = LeadingInt(id);
        const char* show = childText(element, "show");
        // A missing element hides the box, while any text other than exactly "false" shows it.
        box.show = show && std::strcmp(show, "false") != 0;
        const char* x = childText(element, "positionX");
        const char* y = childText(element, "positionY");
        if (x && y) {
            // A value that is no number (nan) counts as the lower bound.
            const float fx = static_cast<float>(std::atof(x));
            const float fy = static_cast<float>(std::atof(y));
            // The limits also absorb the writer's rounding to six decimals: 0.008333334 is written
            // as 0.008333, reads back just below the lower limit and is lifted to 0.008333334
            // again.
            box.x = fx >= 0.00625f ? std::min(fx, 0.99375f) : 0.00625f;
            box.y = fy >= 0.008333334f ? std::min(fy, 0.9916667f) : 0.008333334f;
        }
        list.Store(box);
    }
    return 0;
}
