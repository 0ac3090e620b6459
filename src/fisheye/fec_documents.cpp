/*
 * Converts fisheye boxes, presets and cruises between XML text and numbers. Each reader parses the
 * text, finds its list or preset element, takes the numbers through one shared point reader and
 * then applies its own range test. The preset and cruise readers fill a local value and hand it
 * over only on success, while the box reader stores as it goes. The writers build a tree under an
 * XML declaration and print it unformatted.
 */
#include "fisheye/fec_documents.h"

#include "config/decimal_text.h"
#include "config/last_error.h"
#include "config/xml_find.h"
#include "window/plugin_trace.h"
#include "xml/xml_node.h"

#include <cstdio>
#include <cstdlib>

namespace {

const char* childText(const XMLNode& parent, const char* name) { return parent.childByName(name).textAt(0); }

// The parse result of a text, or an empty handle with last error 22.
XMLNode parseDocument(const char* text, const char* caller) {
    XMLResults results{};
    XMLNode document = XMLNode::parseString(text, nullptr, &results);
    // A parse can fail by error code or by yielding no node, and both cases give the caller the
    // same empty handle to test.
    if (results.error != kXMLNoError || document.isEmpty()) {
        PluginTrace("%s---parseString failed! XmlError:%d", caller, static_cast<int>(results.error));
        SetPluginLastError(PLUGIN_ERROR_XML_PARSE);
        return XMLNode();
    }
    return document;
}

// The declaration is the top node, so writers append their root element to it and print from it to
// get both in the text.
XMLNode newDocument() {
    XMLNode declaration = XMLNode::createTopNode("xml", XMLElementKind::declaration);
    declaration.appendAttribute("version", "1.0");
    declaration.appendAttribute("encoding", "utf-8");
    return declaration;
}

void appendText(XMLNode& parent, const char* name, const char* format, double value) {
    // Callers pass float values with %f, whose longest result is about 47 characters (sign, 39
    // digits, point, six decimals), so 64 bytes hold it.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    parent.appendChild(name).appendText(text);
}

// NaN fails both comparisons, so a text such as "nan", which atof accepts, is refused by this test
// and by the strict one below.
bool inUnitRange(float value) { return value >= 0.0f && value <= 1.0f; }
bool insideUnitRange(float value) { return value > 0.0f && value < 1.0f; }

// The three numbers of a preset element; false when one is missing.
bool readPoint(const XMLNode& element, FecPreset* preset) {
    const char* x = childText(element, "xPoint");
    const char* y = childText(element, "yPoint");
    const char* z = childText(element, "zPoint");
    if (!x || !y || !z) {
        return false;
    }
    // atof gives 0 for text without a leading number, so "abc" reads as 0: the inclusive range
    // accepts that, the strict cruise range refuses it. The preset is written only once all three
    // texts are present, and its seconds are left alone.
    preset->x = static_cast<float>(std::atof(x));
    preset->y = static_cast<float>(std::atof(y));
    preset->zoom = static_cast<float>(std::atof(z));
    return true;
}

}  // namespace

std::int32_t SetFishBoxListByXml(const char* text, FisheyeBoxes* boxes, std::int32_t width, std::int32_t height,
                                 FecDocumentResult* result) {
    // Every exit goes through this helper, so the optional detailed result and the 0 or -1 return
    // value cannot disagree.
    auto finish = [&](FecDocumentResult r) {
        if (result) *result = r;
        return r == FecDocumentResult::Ok ? 0 : -1;
    };
    if (!text) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return finish(FecDocumentResult::Absent);
    }
    const XMLNode document = parseDocument(text, "CMainWindow::SetFishBoxListByXml");
    if (document.isEmpty()) {
        return finish(FecDocumentResult::NotParsed);
    }
    const XMLNode list = FindTopElement(document, "FishBoxList");
    if (list.isEmpty() || list.childCount("PointPos") != 9) {
        return finish(FecDocumentResult::Invalid);
    }
    for (std::int32_t i = 0; i < 9; ++i) {
        const XMLNode pos = list.childByNameAt("PointPos", i);
        const char* id = childText(pos, "id");
        FecPreset point;
        if (!id || !readPoint(pos, &point) || !boxes) {
            return finish(FecDocumentResult::Invalid);
        }
        const std::int32_t boxId = LeadingInt(id);
        // The exact comparison works because the text is narrowed to float just as the literal is.
        // GetFishBoxPosList prints this zoom as "-0.050000", which reads back to the same float;
        // "-0.051" does not match and is refused as out of range.
        const bool noZoom = point.zoom == -0.05f;
        // Id 0 is accepted here although GetFishBoxPosList writes only 1 to 9. Ids need not be in
        // order or distinct; a repeated id is simply set again by the later entry.
        if (!inUnitRange(point.x) || !inUnitRange(point.y) || boxId < 0 || boxId > 9 ||
            (!noZoom && !inUnitRange(point.zoom))) {
            return finish(FecDocumentResult::Invalid);
        }
        boxes->SetFishBox(boxId, point.x, point.y, point.zoom, false, width, height, false);
    }
    return finish(FecDocumentResult::Ok);
}

std::string GetFishBoxPosList(FisheyeBoxes* boxes) {
    XMLNode document = newDocument();
    XMLNode list = document.appendChild("FishBoxList");
    for (std::int32_t id = 1; id <= 9; ++id) {
        XMLNode pos = list.appendChild("PointPos");
        char number[16];
        std::snprintf(number, sizeof number, "%d", static_cast<int>(id));
        pos.appendChild("id").appendText(number);
        const FecPoint centre = boxes ? boxes->GetFishBoxPos(id) : FecPoint{};
        // The fallback zoom prints as "0.000010", so six decimals still keep it above zero.
        const float zoom = boxes ? boxes->GetFishBoxZoom(id) : 0.00001f;
        appendText(pos, "xPoint", "%f", centre.x);
        appendText(pos, "yPoint", "%f", centre.y);
        appendText(pos, "zPoint", "%f", zoom);
    }
    return document.toXmlText(XMLLayout::unformatted);
}

FecDocumentResult ReadFecPreset(const char* text, FecPreset* preset) {
    if (!text) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return FecDocumentResult::Absent;
    }
    const XMLNode document = parseDocument(text, "CMainWindow::FEC_SetPreset");
    if (document.isEmpty()) {
        return FecDocumentResult::NotParsed;
    }
    // Reading into a local leaves the caller's preset untouched on failure. On success the whole
    // struct is copied, which also resets the caller's seconds to 0.
    FecPreset read;
    if (!readPoint(FindTopElement(document, "FishEyePreset"), &read) || !inUnitRange(read.x) ||
        !inUnitRange(read.y) || !inUnitRange(read.zoom)) {
        return FecDocumentResult::Invalid;
    }
    *preset = read;
    return FecDocumentResult::Ok;
}

std::string WriteFecPreset(float x, float y, float zoom) {
    XMLNode document = newDocument();
    XMLNode preset = document.appendChild("FishEyePreset");
    appendText(preset, "xPoint", "%f", x);
    appendText(preset, "yPoint", "%f", y);
    appendText(preset, "zPoint", "%f", zoom);
    return document.toXmlText(XMLLayout::unformatted);
}

FecDocumentResult ReadFecCruise(const char* text, std::vector<FecPreset>* presets) {
    if (!text) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return FecDocumentResult::Absent;
    }
    const XMLNode document = parseDocument(text, "CMainWindow::StartFECCruise");
    if (document.isEmpty()) {
        return FecDocumentResult::NotParsed;
    }
    const XMLNode list = FindTopElement(document, "FishEyePresetList");
    const std::int32_t count = list.childCount("Preset");
    // The lower bound is tested first, so the cast to an unsigned size never sees a negative
    // count.
    if (count < 1 || static_cast<std::size_t>(count) > kFecCruiseMaxPresets) {
        return FecDocumentResult::Invalid;
    }
    // Presets gather here and replace the caller's list only after the last one passes, so one bad
    // entry rejects the whole cruise and keeps the old list.
    std::vector<FecPreset> read;
    for (std::int32_t i = 0; i < count; ++i) {
        const XMLNode element = list.childByNameAt("Preset", i);
        FecPreset preset;
        const char* time = childText(element, "time");
        if (!time || !readPoint(element, &preset)) {
            return FecDocumentResult::Invalid;
        }
        preset.seconds = LeadingInt(time);
        // The bounds are exclusive, unlike those of a single preset: a zoom of "0" or "1" passes
        // ReadFecPreset but fails here. A time of 0 is allowed.
        if (!insideUnitRange(preset.x) || !insideUnitRange(preset.y) || !insideUnitRange(preset.zoom) ||
            preset.seconds < 0) {
            return FecDocumentResult::Invalid;
        }
        read.push_back(preset);
    }
    *presets = std::move(read);
    return FecDocumentResult::Ok;
}
