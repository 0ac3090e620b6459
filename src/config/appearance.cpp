/*
 * Turns parameter text into the numbers, play mode and colours that a CAppearance holds. Two name
 * tables, indexed by the header's enums, serve both directions of the play mode lookup and the
 * colour parsing. ReadProperties fetches each parameter through the caller's lookup and hands it
 * to the matching setter, so the setters hold the rules for odd values. Text that cannot be used
 * is replaced by a default and not reported.
 */
#include "config/appearance.h"

#include <algorithm>
#include <cstring>

namespace {

// Indexed by PlayMode value, so the order must follow that enum. If the count grew without a new
// word here, the last entry would be null and PlayModeFromWord would pass it to strcmp.
constexpr const char* playModeWords[kPlayModeCount] = {
    "normal", "motiondetect", "tamperdetect", "privacymask", "textoverlay",
    "osdsetting", "snapdraw", "fisheye", "linedetect", "fielddetect",
};

// Shares its index with AppearanceColor and defaultColors; SetColors pairs the arrays by position,
// so all three must change together.
constexpr const char* colorKeys[kAppearanceColorCount] = {
    "plugin-background",     "sub-background",     "sub-border",        "sub-border-select",
    "bar-background",        "bar-title-background", "bar-record-background", "bar-cur-time",
    "bar-scale-time",        "bar-mouse-time",     "bar-midline",       "bar-scaleline",
    "bar-schedule-record",   "bar-manual-record",  "bar-alarm-record",  "bar-command-record",
};

// Blue is the high byte: 0x00CCFF is red FF, green CC, blue 00, which a page would write as
// FFCC00.
constexpr AppearanceColors defaultColors = {
    0x201C17, 0x343434, 0x201C17, 0x00CCFF, 0x303030, 0x000000, 0x000000, 0xFFFFFF,
    0x808080, 0xE8E8E8, 0x00CCFF, 0x4E4E4E, 0xEC7D63, 0x05C7F7, 0x7E47F8, 0x9BB851,
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A plain unsigned decimal (surrounding spaces allowed) that fits 32 bits, or nothing.
std::optional<unsigned> unsignedFrom(const std::string& text) {
    std::size_t at = text.find_first_not_of(' ');
    const std::size_t end = text.find_last_not_of(' ');
    // Blank text makes both searches return npos, so this must come before the loop uses them as
    // bounds.
    if (at == std::string::npos) return std::nullopt;
    unsigned long long value = 0;
    for (; at <= end; ++at) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        value = value * 10 + unsigned(text[at] - '0');
        // Testing after each digit keeps value small enough that the 64-bit product cannot
        // overflow; 4294967296 is the first number refused.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return unsigned(value);
}

}  // namespace

const char* PlayModeWord(int mode) { return mode >= 0 && mode < kPlayModeCount ? playModeWords[mode] : nullptr; }

int PlayModeFromWord(const char* word) {
    if (!word) return -1;
    for (int mode = 0; mode < kPlayModeCount; ++mode)
        if (std::strcmp(word, playModeWords[mode]) == 0) return mode;
    return -1;
}

const char* AppearanceColorKey(int index) {
    return index >= 0 && index < kAppearanceColorCount ? colorKeys[index] : nullptr;
}

const AppearanceColors& DefaultAppearanceColors() { return defaultColors; }

// For "sub-border:171C20" and key "sub-border", found is 0, colon 10 and start 11; the channels
// become 17, 1C and 20, giving 0x201C17.
plat::COLORREF ParseAppearanceColor(const std::string& colors, const char* key, plat::COLORREF fallback) {
    if (!key || !*key) return fallback;
    const std::size_t found = colors.find(key);
    if (found == std::string::npos) return fallback;
    const std::size_t colon = found + std::strlen(key);
    if (colon >= colors.size() || colors[colon] != ':') return fallback;
    const std::size_t start = colon + 1;
    // Without a later ';' find returns npos, and min turns that into the end of the text. Since
    // start is at most the size, end - start cannot wrap.
    const std::size_t end = std::min(colors.find(';', start), colors.size());
    if (end - start < 6) return fallback;
    int channel[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hexDigit(colors[start + 2 * std::size_t(i)]);
        const int low = hexDigit(colors[start + 2 * std::size_t(i) + 1]);
        if (high < 0 || low < 0) return fallback;
        channel[i] = high * 16 + low;
    }
    return plat::rgb(std::uint8_t(channel[0]), std::uint8_t(channel[1]), std::uint8_t(channel[2]));
}

CAppearance::CAppearance() : m_colors(defaultColors) {}

CAppearance::~CAppearance() = default;

void CAppearance::ReadProperties(const std::function<std::optional<std::string>(const char*)>& lookup) {
    // Calling an empty std::function would throw, so the settings are left as they are.
    if (!lookup) return;
    auto number = [&](const char* name, unsigned fallback) {
        const std::optional<std::string> text = lookup(name);
        return text ? unsignedFrom(*text).value_or(fallback) : fallback;
    };
    SetActivexType(number("activextype", 1));
    SetWndType(number("wndtype", 1));
    SetNeedBorder(number("needborder", 1));
    // The temporary string lives until the end of this statement, and SetPlayMode only compares
    // the word, so no pointer outlives it.
    SetPlayMode(lookup("playmode").value_or("normal").c_str());
    SetColors(lookup("colors").value_or(""));
}

void CAppearance::SetWndType(unsigned wndType) { m_uWndType = wndType == 0 ? 1 : wndType; }

void CAppearance::SetActivexType(unsigned activexType) { m_uActivexType = activexType; }

void CAppearance::SetPlayMode(const char* word) {
    const int mode = PlayModeFromWord(word);
    m_iPlayMode = mode < 0 ? PLAYMODE_NORMAL : mode;
}

void CAppearance::SetNeedBorder(unsigned needBorder) { m_bNeedBorder = needBorder != 0; }

// A colour the text does not give returns to its default, even if an earlier call had set it.
void CAppearance::SetColors(const std::string& colors) {
    for (int i = 0; i < kAppearanceColorCount; ++i)
        m_colors[std::size_t(i)] = ParseAppearanceColor(colors, colorKeys[i], defaultColors[std::size_t(i)]);
}

plat::COLORREF CAppearance::GetColor(int index) const {
    return index >= 0 && index < kAppearanceColorCount ? m_colors[std::size_t(index)] : 0;
}
