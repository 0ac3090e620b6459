/*
 * Checks CAppearance and its helper functions through tables of cases: colour text, the default
 * colours, the play mode words, and the properties read through a lookup function. Each row is
 * tried on a newly made object, so no setting carries over from the row before. Expected colours
 * are written as COLORREF values, with blue in the high byte and red in the low one, while the
 * colour text has red first.
 */
#include "config/appearance.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Example: "12ab9F" is red 12, green AB, blue 9F, so the value is 0x9FAB12; both letter cases are
// read. Where a key's first occurrence cannot be used, the default is expected, even if a good
// entry for the same key follows.
TEST(AppearanceColors, TheFirstOccurrenceOfAKeyDecides) {
    struct Case {
        const char* colors;
        int index;
        plat::COLORREF expected;
    } cases[] = {
        {"sub-background:FF0000", COLOR_SUB_BACKGROUND, 0x0000FF},
        {"sub-background:343434;sub-border:171C20", COLOR_SUB_BORDER, 0x201C17},
        {"a:1;sub-border:12ab9F;x", COLOR_SUB_BORDER, 0x9FAB12},
        // "sub-border" first occurs inside "sub-border-select", followed by "-": the default.
        {"sub-border-select:FFCC00;sub-border:000000", COLOR_SUB_BORDER, 0x201C17},
        {"sub-border-select:FFCC00;sub-border:000000", COLOR_SUB_BORDER_SELECT, 0x00CCFF},
        {"bar-midline:FFF;", COLOR_BAR_MIDLINE, 0x00CCFF},          // shorter than six
        {"bar-midline:", COLOR_BAR_MIDLINE, 0x00CCFF},              // empty value
        {"bar-midline FFFFFF", COLOR_BAR_MIDLINE, 0x00CCFF},        // no colon
        {"bar-midline:FFFFFFFF", COLOR_BAR_MIDLINE, 0xFFFFFF},      // only six are read
        {"bar-midline:GG0000", COLOR_BAR_MIDLINE, 0x00CCFF},        // not hexadecimal: the default
        {"bar-midline:0G0000", COLOR_BAR_MIDLINE, 0x00CCFF},
        {"bar-midline:0000 0", COLOR_BAR_MIDLINE, 0x00CCFF},
        {"bar-midline:-10000", COLOR_BAR_MIDLINE, 0x00CCFF},
        {"", COLOR_PLUGIN_BACKGROUND, 0x201C17},
        {"plugin-background:010203;plugin-background:FFFFFF", COLOR_PLUGIN_BACKGROUND, 0x030201},
        {"bar-command-record:ABCDEF", COLOR_BAR_COMMAND_RECORD, 0xEFCDAB},
    };
    for (const Case& c : cases) {
        CAppearance appearance;
        appearance.SetColors(c.colors);
        EXPECT_EQ(appearance.GetColor(c.index), c.expected) << c.colors << " [" << c.index << "]";
    }
}

TEST(AppearanceColors, DefaultsAreTheDocumentedTable) {
    // Listed in index order, so moving a colour index means moving its value here as well.
    const plat::COLORREF expected[kAppearanceColorCount] = {
        0x201C17, 0x343434, 0x201C17, 0x00CCFF, 0x303030, 0x000000, 0x000000, 0xFFFFFF,
        0x808080, 0xE8E8E8, 0x00CCFF, 0x4E4E4E, 0xEC7D63, 0x05C7F7, 0x7E47F8, 0x9BB851,
    };
    CAppearance appearance;
    for (int i = 0; i < kAppearanceColorCount; ++i) {
        EXPECT_EQ(appearance.GetColors()[std::size_t(i)], expected[i]) << AppearanceColorKey(i);
        // Every key is read from the colour text.
        CAppearance given;
        // The three bytes differ, so a swap of red and blue would show: 123456 must come back as
        // 0x563412.
        given.SetColors(std::string(AppearanceColorKey(i)) + ":123456");
        EXPECT_EQ(given.GetColor(i), 0x563412u) << AppearanceColorKey(i);
    }
    // The table has indexes 0 to 15; 16 is the first one past it and must give colour 0 and no
    // key.
    EXPECT_EQ(appearance.GetColor(16), 0u);
    EXPECT_EQ(AppearanceColorKey(16), nullptr);
}

TEST(PlayModes, WordsMatchExactly) {
    const std::pair<const char*, int> cases[] = {
        {"normal", 0},     {"motiondetect", 1}, {"tamperdetect", 2}, {"privacymask", 3}, {"textoverlay", 4},
        {"osdsetting", 5}, {"snapdraw", 6},     {"fisheye", 7},      {"linedetect", 8},  {"fielddetect", 9},
        {"Fisheye", -1},   {"fisheye ", -1},    {"", -1},
    };
    for (const auto& [word, mode] : cases) {
        EXPECT_EQ(PlayModeFromWord(word), mode) << word;
        CAppearance appearance;
        // Starting from mode 7 shows that an unknown word sets the mode back to 0 instead of
        // leaving the earlier one.
        appearance.SetPlayMode("fisheye");
        appearance.SetPlayMode(word);
        EXPECT_EQ(appearance.GetPlayMode(), mode < 0 ? 0 : mode) << word;
        // Unknown words have no mode to turn back into a word, so the way back is checked for
        // known ones alone.
        if (mode >= 0) {
            EXPECT_STREQ(PlayModeWord(mode), word);
        }
    }
    EXPECT_EQ(PlayModeFromWord(nullptr), -1);
    EXPECT_EQ(PlayModeWord(10), nullptr);
}

TEST(AppearanceProperties, AreReadWithTheirDefaults) {
    struct Case {
        std::map<std::string, std::string> given;
        // Expected results, in the order of the checks below. The timeline is expected just for
        // activextype 3, and any non-zero needborder, such as 7, counts as true. Blanks around a
        // number are accepted (" 3 " is 3), but 99999999999 does not fit 32 bits and leaves
        // wndtype at 1.
        unsigned activexType, wndType;
        bool needBorder, timeline;
        int playMode;
        plat::COLORREF subBackground;
    } cases[] = {
        {{}, 1, 1, true, false, 0, 0x343434},
        {{{"activextype", "3"}}, 3, 1, true, true, 0, 0x343434},
        {{{"activextype", "2"}, {"wndtype", "0"}}, 2, 1, true, false, 0, 0x343434},
        {{{"wndtype", "4"}, {"needborder", "0"}, {"playmode", "linedetect"}}, 1, 4, false, false, 8, 0x343434},
        {{{"colors", "sub-background:FF0000"}, {"needborder", "7"}}, 1, 1, true, false, 0, 0x0000FF},
        // Numbers that are not plain unsigned decimals keep the default.
        {{{"activextype", "x3"}, {"wndtype", "-2"}, {"needborder", ""}}, 1, 1, true, false, 0, 0x343434},
        {{{"wndtype", "99999999999"}, {"activextype", " 3 "}}, 3, 1, true, true, 0, 0x343434},
    };
    for (const Case& c : cases) {
        CAppearance appearance;
        // A missing property is nullopt, which differs from one given as an empty string; both
        // must lead to the default.
        appearance.ReadProperties([&](const char* name) -> std::optional<std::string> {
            const auto found = c.given.find(name);
            return found == c.given.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
        EXPECT_EQ(appearance.GetActivexType(), c.activexType);
        EXPECT_EQ(appearance.GetWndType(), c.wndType);
        EXPECT_EQ(appearance.GetNeedBorder(), c.needBorder);
        EXPECT_EQ(appearance.IsTimeline(), c.timeline);
        EXPECT_EQ(appearance.GetPlayMode(), c.playMode);
        EXPECT_EQ(appearance.GetColor(COLOR_SUB_BACKGROUND), c.subBackground);
    }
}

}  // namespace
