// The appearance settings a page gives a control through its parameters: what kind of control it
// is, how the grid starts, whether panes have borders, the play mode the panes start in, and the
// 16 colours of the panes, the main window and the time bar. Also the table of play modes shared
// by the "playmode" parameter and ZVA_SetPlayModeType.
#pragma once

#include "platform/types.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

// Play modes: one for all panes of a control; it selects the editor that draws and takes the mouse.
enum PlayMode : int {
    PLAYMODE_NORMAL = 0,
    PLAYMODE_MOTIONDETECT = 1,
    PLAYMODE_TAMPERDETECT = 2,
    PLAYMODE_PRIVACYMASK = 3,
    PLAYMODE_TEXTOVERLAY = 4,
    PLAYMODE_OSDSETTING = 5,
    PLAYMODE_SNAPDRAW = 6,
    PLAYMODE_FISHEYE = 7,
    PLAYMODE_LINEDETECT = 8,
    PLAYMODE_FIELDDETECT = 9,
};
constexpr int kPlayModeCount = 10;

// The word of a play mode ("normal" ... "fielddetect"), or nullptr outside 0..9.
const char* PlayModeWord(int mode);
// The play mode a word names, compared exactly (letter case counts), or -1 for any other word.
int PlayModeFromWord(const char* word);

// "activextype" 3: the control is a playback time bar.
constexpr unsigned kActivexTypeTimeline = 3;

// Indexes of the colour table.
enum AppearanceColor : int {
    COLOR_PLUGIN_BACKGROUND = 0,
    COLOR_SUB_BACKGROUND,
    COLOR_SUB_BORDER,
    COLOR_SUB_BORDER_SELECT,
    COLOR_BAR_BACKGROUND,
    COLOR_BAR_TITLE_BACKGROUND,
    COLOR_BAR_RECORD_BACKGROUND,
    COLOR_BAR_CUR_TIME,
    COLOR_BAR_SCALE_TIME,
    COLOR_BAR_MOUSE_TIME,
    COLOR_BAR_MIDLINE,
    COLOR_BAR_SCALELINE,
    COLOR_BAR_SCHEDULE_RECORD,
    COLOR_BAR_MANUAL_RECORD,
    COLOR_BAR_ALARM_RECORD,
    COLOR_BAR_COMMAND_RECORD,
};
constexpr int kAppearanceColorCount = 16;
using AppearanceColors = std::array<plat::COLORREF, kAppearanceColorCount>;

// The key of a colour in the "colors" text ("plugin-background" ...), or nullptr.
const char* AppearanceColorKey(int index);
// The default colours (COLORREF, 0x00BBGGRR).
const AppearanceColors& DefaultAppearanceColors();

// The colour given for key in a colour text such as "sub-background:343434;sub-border:171C20":
// the first occurrence of the key anywhere in the text decides; it must be followed by ':' and at
// least six characters before the next ';' (or the end), the first six being hexadecimal digits
// RRGGBB. In every other case (no occurrence, no colon, a shorter value, a character that is not
// a hexadecimal digit) the result is fallback.
plat::COLORREF ParseAppearanceColor(const std::string& colors, const char* key, plat::COLORREF fallback);

class CAppearance {
public:
    CAppearance();
    virtual ~CAppearance();

    // Reads "activextype", "wndtype", "needborder", "playmode" and "colors" through lookup, which
    // answers a parameter's text or nothing when the page did not give it. Numbers that are not
    // plain unsigned decimals keep the default.
    void ReadProperties(const std::function<std::optional<std::string>(const char* name)>& lookup);

    void SetWndType(unsigned wndType);          // 0 is stored as 1
    void SetActivexType(unsigned activexType);
    void SetPlayMode(const char* word);         // an unknown word gives play mode 0
    void SetNeedBorder(unsigned needBorder);
    void SetColors(const std::string& colors);  // every colour from the text or its default

    unsigned GetWndType() const { return m_uWndType; }
    unsigned GetActivexType() const { return m_uActivexType; }
    bool IsTimeline() const { return m_uActivexType == kActivexTypeTimeline; }
    int GetPlayMode() const { return m_iPlayMode; }
    bool GetNeedBorder() const { return m_bNeedBorder; }
    const AppearanceColors& GetColors() const { return m_colors; }
    plat::COLORREF GetColor(int index) const;

private:
    unsigned m_uWndType = 1;
    unsigned m_uActivexType = 1;
    int m_iPlayMode = PLAYMODE_NORMAL;
    bool m_bNeedBorder = true;
    AppearanceColors m_colors;
};
