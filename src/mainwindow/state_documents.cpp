/*
 * Builds the pane state documents as node trees and returns them as text. Each builder starts from
 * a fresh declaration, hangs one root below it, adds its numbers in a fixed order and serializes
 * from the declaration, so the root is written inside it. Flags go out as 1 or 0.
 */
#include "mainwindow/state_documents.h"

#include "xml/xml_node.h"

#include <cstdio>

namespace {

// The declaration every document starts with; the root goes inside it.
XMLNode newDocument() {
    XMLNode declaration = XMLNode::createTopNode("xml", XMLElementKind::declaration);
    declaration.appendAttribute("version", "1.0");
    return declaration;
}

void appendNumber(XMLNode& parent, const char* name, std::int32_t value) {
    // The longest value, -2147483648, takes 11 characters and a terminator, so 16 are enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    parent.appendChild(name).appendText(text);
}

}  // namespace

std::string buildRealPlayInfo(const PaneStateRow& pane, FisheyeFlags fisheye) {
    XMLNode document = newDocument();
    XMLNode root = document.appendChild("RealPlayInfo");
    appendNumber(root, "SelectWnd", pane.index);
    appendNumber(root, "ChannelNumber", pane.channel);
    // The two flags sit between ChannelNumber and RealPlaying; with Omit the elements are absent
    // rather than 0.
    if (fisheye == FisheyeFlags::Include) {
        appendNumber(root, "IsFECScan", pane.fecScan ? 1 : 0);
        appendNumber(root, "IsFECCruise", pane.fecCruise ? 1 : 0);
    }
    appendNumber(root, "RealPlaying", pane.realPlaying ? 1 : 0);
    appendNumber(root, "Recording", pane.recording ? 1 : 0);
    return document.toXmlText(XMLLayout::unformatted);
}

std::string buildRealPlayAllInfo(std::span<const PaneStateRow> panes) {
    XMLNode document = newDocument();
    XMLNode root = document.appendChild("RealPlayAllInfo");
    for (const PaneStateRow& pane : panes) {
        // A handle into the document's tree, so numbers added through it appear in the final text.
        // An empty span leaves the root without any PlayWndInfo.
        XMLNode info = root.appendChild("PlayWndInfo");
        appendNumber(info, "PlayWndIndex", pane.index);
        appendNumber(info, "ChannelNumber", pane.channel);
        appendNumber(info, "RealPlaying", pane.realPlaying ? 1 : 0);
        appendNumber(info, "Recording", pane.recording ? 1 : 0);
    }
    return document.toXmlText(XMLLayout::unformatted);
}

// The click position is written as given, with no range check, even when enlarged is false.
std::string buildZeroChanInfo(bool enlarged, std::int32_t clickX, std::int32_t clickY) {
    XMLNode document = newDocument();
    XMLNode root = document.appendChild("ZeroChanInfo");
    appendNumber(root, "BeState", enlarged ? 1 : 0);
    appendNumber(root, "MCP_x", clickX);
    appendNumber(root, "MCP_y", clickY);
    return document.toXmlText(XMLLayout::unformatted);
}
