// The text overlay document: documents read into the editor's list and written back, the field
// rules, the refusals that leave the list alone, and the date/time patterns.

#include "config/last_error.h"
#include "overlay/overlay_editor.h"
#include "overlay/text_overlay_xml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Kept apart from Osd so that a case can put another root behind it or leave it out, since a
// document without the declaration is refused.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Adds no white space or line breaks, because the results of GetTextOverlayXml are compared with
// these strings byte for byte.
std::string Osd(const std::string& body) { return kDecl + "<OSD>" + body + "</OSD>"; }

// Gives two sibling elements without a wrapper, so it is joined in front of the items inside the
// body. Width comes before height, as in the written form.
std::string Resolution(int width, int height) {
    return "<videoResolutionWidth>" + std::to_string(width) + "</videoResolutionWidth><videoResolutionHeight>" +
           std::to_string(height) + "</videoResolutionHeight>";
}

// The text goes in as markup, so a caller escapes it himself ("Hall &amp; stairs"). The enabled
// value is a string and not a bool so that spellings such as "False" can be tried. The field order
// is the one the editor writes, which the round trip depends on.
std::string Text(int id, const std::string& text, const std::string& enabled, int x, int y) {
    return "<TextOverlay><id>" + std::to_string(id) + "</id><enabled>" + enabled + "</enabled><displayText>" + text +
           "</displayText><positionX>" + std::to_string(x) + "</positionX><positionY>" + std::to_string(y) +
           "</positionY></TextOverlay>";
}

std::string TextList(const std::string& items) { return "<TextOverlayList>" + items + "</TextOverlayList>"; }

std::string Channel(const std::string& name, const std::string& enabled, int x, int y) {
    return "<channelNameOverlay><enabled>" + enabled + "</enabled><ChannelName>" + name +
           "</ChannelName><positionX>" + std::to_string(x) + "</positionX><positionY>" + std::to_string(y) +
           "</positionY></channelNameOverlay>";
}

class TextOverlayXmlTest : public ::testing::Test {
protected:
    // The zone is fixed because the formatted times are compared with literal hours. The last
    // error is cleared so that a code left by an earlier test is not taken for one of this test.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        SetPluginLastError(0);
    }
    COverlayEditor editor;
};

// An editor that has read no document already has a size, 704 x 576, and leaves out the item
// elements when there is nothing to put in them.
TEST_F(TextOverlayXmlTest, AnEmptyListWritesOnlyTheResolution) {
    EXPECT_EQ(editor.GetTextOverlayXml(), Osd(Resolution(704, 576)));
}

// Documents whose written form is the document itself: every field and kind survives the trip.
TEST_F(TextOverlayXmlTest, DocumentsRoundTripUnchanged) {
    const std::string dateTime =
        "<DateTimeOverlay><Type>4</Type><clockType>24hour</clockType><displayWeek>true</displayWeek>"
        "<enabled>true</enabled><positionX>16</positionX><positionY>32</positionY></DateTimeOverlay>";
    // The round trip holds because each document is already in written form: positions are
    // multiples of 16, which reading would otherwise snap, the ampersand is escaped, and the
    // accented, Chinese and euro characters stand as raw UTF-8 bytes and not as character
    // references.
    const std::string documents[] = {
        Osd(Resolution(704, 576) + dateTime),
        Osd(Resolution(1920, 1080) + Channel("Front door", "false", 480, 512)),
        Osd(Resolution(704, 576) + TextList(Text(1, "Gate", "true", 0, 0) + Text(7, "Hall &amp; stairs", "true", 64, 96))),
        Osd(Resolution(704, 576) + dateTime + Channel("Caf\xC3\xA9 \xE5\x8C\x97", "true", 16, 16) +
            TextList(Text(2, "\xE2\x82\xAC 5", "false", 32, 48))),
        // An empty name gives an element without text.
        Osd(Resolution(704, 576) + "<channelNameOverlay><enabled>true</enabled><ChannelName/><positionX>0"
                                   "</positionX><positionY>0</positionY></channelNameOverlay>"),
    };
    for (const std::string& document : documents) {
        // A new editor for each document, since items merge into the list that is there and those
        // of the document before would be written too.
        COverlayEditor fresh;
        ASSERT_EQ(fresh.SetTextOverlayXml(document.c_str()), 0) << document;
        EXPECT_EQ(fresh.GetTextOverlayXml(), document);
    }
}

TEST_F(TextOverlayXmlTest, FieldsReadByTheirRules) {
    struct Case {
        const char* name;
        std::string body;
        OverlayItem expected;
    };
    // Fills in just what a text item uses. The date and time fields keep their defaults and are
    // not compared below.
    auto text = [](std::int32_t id, bool enabled, std::int32_t x, std::int32_t y, const char* s) {
        OverlayItem item;
        item.kind = OVERLAY_TEXT;
        item.id = id;
        item.enabled = enabled;
        item.x = x;
        item.y = y;
        item.text = s;
        return item;
    };
    // Snapping goes toward zero: 37 becomes 32 and -20 becomes -16, not -32. A leading plus is
    // accepted, so "+40" is read as 40 and snaps to 32, while "abc" and "x3" give 0. The single
    // bad byte FF becomes the three bytes EF BF BD, the replacement character; the literals are
    // split there because a following b would be read as part of the hex escape.
    const Case cases[] = {
        {"positions snap down to 16", TextList(Text(1, "a", "true", 37, -20)), text(1, true, 32, -16, "a")},
        {"enabled is off only for exactly false", TextList(Text(1, "a", "False", 0, 0)), text(1, true, 0, 0, "a")},
        {"missing enabled is off", TextList("<TextOverlay><id>5</id><displayText>b</displayText></TextOverlay>"),
         text(5, false, 0, 0, "b")},
        {"one coordinate alone is no position",
         TextList("<TextOverlay><id>2</id><positionX>64</positionX></TextOverlay>"), text(2, false, 0, 0, "")},
        {"decimals that do not start with digits read as 0",
         TextList("<TextOverlay><id>x3</id><enabled>true</enabled><displayText>c</displayText><positionX>abc"
                  "</positionX><positionY>+40</positionY></TextOverlay>"),
         text(0, true, 0, 32, "c")},
        {"unknown fields are ignored",
         TextList("<TextOverlay><id>4</id><colour>red</colour><enabled>true</enabled><displayText>d</displayText>"
                  "</TextOverlay><Other/>"),
         text(4, true, 0, 0, "d")},
        {"broken UTF-8 is repaired", TextList(Text(6, "a\xFF" "b", "true", 0, 0)),
         text(6, true, 0, 0, "a\xEF\xBF\xBD" "b")},
    };
    for (const Case& c : cases) {
        COverlayEditor fresh;
        ASSERT_EQ(fresh.SetTextOverlayXml(Osd(c.body).c_str()), 0) << c.name;
        const OverlayList list = fresh.CopyTextOverlays();
        // Stops the test before items[0] is read from an empty list, and shows that the unknown
        // Other element gives no item of its own.
        ASSERT_EQ(list.items.size(), 1u) << c.name;
        const OverlayItem& item = list.items[0];
        EXPECT_EQ(item.kind, c.expected.kind) << c.name;
        EXPECT_EQ(item.id, c.expected.id) << c.name;
        EXPECT_EQ(item.enabled, c.expected.enabled) << c.name;
        EXPECT_EQ(item.x, c.expected.x) << c.name;
        EXPECT_EQ(item.y, c.expected.y) << c.name;
        EXPECT_EQ(item.text, c.expected.text) << c.name;
    }
}

TEST_F(TextOverlayXmlTest, DateTimeSettingsAndTheirDefaults) {
    struct Case {
        const char* body;
        std::int32_t dateFormat;
        std::int32_t is24Hour;
        bool weekday;
    };
    // The two switches treat odd spellings differently. A clockType that is present but not
    // "12hour" counts as 24-hour, so "24HOUR" gives 1, while a missing one gives 0. The weekday
    // needs exactly "true", so "TRUE" leaves it off.
    const Case cases[] = {
        {"", 0, 0, false},  // everything missing: format 0, 12-hour, no weekday
        {"<Type>3</Type><clockType>12hour</clockType><displayWeek>true</displayWeek>", 3, 0, true},
        {"<clockType>24HOUR</clockType><displayWeek>TRUE</displayWeek>", 0, 1, false},  // exact texts only
        {"<Type>x</Type><clockType>24hour</clockType>", 0, 1, false},
    };
    for (const Case& c : cases) {
        COverlayEditor fresh;
        const std::string body = std::string("<DateTimeOverlay>") + c.body + "</DateTimeOverlay>";
        ASSERT_EQ(fresh.SetTextOverlayXml(Osd(body).c_str()), 0) << c.body;
        const OverlayItem item = fresh.CopyTextOverlays().items.at(0);
        EXPECT_EQ(item.kind, OVERLAY_DATETIME);
        EXPECT_EQ(item.dateFormat, c.dateFormat) << c.body;
        EXPECT_EQ(item.is24Hour, c.is24Hour) << c.body;
        EXPECT_EQ(item.showWeekday, c.weekday) << c.body;
        // The text is the time when the document was set, in the item's pattern.
        EXPECT_EQ(item.text.size(), FormatOverlayTime(item, std::time(nullptr)).size()) << c.body;
        // Comparing lengths above allows for a second passing between the two formattings, but two
        // empty strings would also pass, so emptiness is ruled out here.
        EXPECT_FALSE(item.text.empty());
    }
}

// Formats 1 and 3 put the month first, 4 and 5 the day, and 2 and the unknown -7 the year. The
// weekday goes between date and time, and the 12-hour clock needs %p at the end to tell morning
// from evening.
TEST_F(TextOverlayXmlTest, TimePatternsByFormatClockAndWeekday) {
    EXPECT_STREQ(OverlayTimePattern(1, true, false), "%m-%d-%Y %H:%M:%S");
    EXPECT_STREQ(OverlayTimePattern(3, false, true), "%m-%d-%Y %A %I:%M:%S %p");
    EXPECT_STREQ(OverlayTimePattern(5, false, false), "%d-%m-%Y %I:%M:%S %p");
    EXPECT_STREQ(OverlayTimePattern(4, true, true), "%d-%m-%Y %A %H:%M:%S");
    EXPECT_STREQ(OverlayTimePattern(2, true, false), "%Y-%m-%d %H:%M:%S");
    EXPECT_STREQ(OverlayTimePattern(-7, false, true), "%Y-%m-%d %A %I:%M:%S %p");
    OverlayItem item;
    item.dateFormat = 4;
    item.is24Hour = 0;
    item.showWeekday = true;
    // 1709632800 is 10:00:00 UTC on 5 March 2024. Adding 13 hours and 5 seconds gives 23:00:05,
    // which is 11:00:05 PM on the 12-hour clock, and format 4 puts the day first.
    EXPECT_EQ(FormatOverlayTime(item, 1709632800 + 13 * 3600 + 5), "05-03-2024 Tuesday 11:00:05 PM");
}

TEST_F(TextOverlayXmlTest, ItemsMergeByKeyAcrossDocuments) {
    const std::string res = Resolution(704, 576);
    ASSERT_EQ(editor.SetTextOverlayXml(Osd(res + TextList(Text(3, "three", "true", 0, 0))).c_str()), 0);
    ASSERT_EQ(editor.SetTextOverlayXml(Osd(Channel("cam", "true", 16, 16)).c_str()), 0);
    ASSERT_EQ(editor.SetTextOverlayXml(Osd(TextList(Text(4, "four", "true", 0, 32))).c_str()), 0);
    // Id 3 is in the list already, so its text and position are replaced where it stands and it
    // stays ahead of id 4. Items that a document does not mention remain, which is why the channel
    // name is still written.
    ASSERT_EQ(editor.SetTextOverlayXml(Osd(TextList(Text(3, "THREE", "true", 48, 64))).c_str()), 0);
    // The text list stands where the first text item was first stored.
    EXPECT_EQ(editor.GetTextOverlayXml(),
              Osd(res + TextList(Text(3, "THREE", "true", 48, 64) + Text(4, "four", "true", 0, 32)) +
                  Channel("cam", "true", 16, 16)));
}

TEST_F(TextOverlayXmlTest, RefusedDocumentsLeaveTheListAlone) {
    // The size differs from the default 704 x 576, so a refused document that reset the size would
    // show up as well as one that lost the item.
    const std::string good = Osd(Resolution(1280, 720) + TextList(Text(1, "kept", "true", 16, 16)));
    ASSERT_EQ(editor.SetTextOverlayXml(good.c_str()), 0);
    const std::string before = editor.GetTextOverlayXml();
    struct Case {
        const char* name;
        std::string text;
        std::int32_t error;
    };
    // The first two cases fail in the parser. The other two are well-formed XML and are refused
    // for their content, hence the different error code.
    const Case cases[] = {
        {"not XML", "this is <not xml", PLUGIN_ERROR_XML_PARSE},
        {"unclosed element", kDecl + "<OSD><TextOverlayList>", PLUGIN_ERROR_XML_PARSE},
        {"no declaration", "<OSD>" + TextList(Text(1, "lost", "true", 0, 0)) + "</OSD>", PLUGIN_ERROR_XML_ELEMENT},
        {"another document", kDecl + "<ZoneList><Zone/></ZoneList>", PLUGIN_ERROR_XML_ELEMENT},
    };
    for (const Case& c : cases) {
        SetPluginLastError(0);
        EXPECT_EQ(editor.SetTextOverlayXml(c.text.c_str()), -1) << c.name;
        EXPECT_EQ(GetPluginLastError(), c.error) << c.name;
        EXPECT_EQ(editor.GetTextOverlayXml(), before) << c.name;
    }
    // An absent text empties the list.
    EXPECT_EQ(editor.SetTextOverlayXml(nullptr), 0);
    // The call counts as a success and removes the items, but the size from the earlier document
    // stays.
    EXPECT_EQ(editor.GetTextOverlayXml(), Osd(Resolution(1280, 720)));
}

TEST_F(TextOverlayXmlTest, ResolutionsBelowOneKeepTheListsSize) {
    // One bad side is enough to drop the pair, and zero counts as bad just as a negative number
    // does.
    for (const auto& [width, height] : {std::pair{0, 576}, {704, -3}, {-1, -1}}) {
        COverlayEditor fresh;
        ASSERT_EQ(fresh.SetTextOverlayXml(Osd(Resolution(width, height)).c_str()), 0);
        EXPECT_EQ(fresh.GetTextOverlayXml(), Osd(Resolution(704, 576))) << width << " x " << height;
        // The conversions keep working on the size kept.
        EXPECT_EQ(fresh.PaneToVideo({176, 144}, 352, 288), (plat::Point{352, 288}));
    }
    COverlayEditor huge;
    ASSERT_EQ(huge.SetTextOverlayXml(Osd(Resolution(2000000000, 2000000000)).c_str()), 0);
    // 1000000000 * 1920 is far beyond 32 bits, so the product has to be formed in a wider type
    // before the division by 2000000000 brings it back to 960.
    EXPECT_EQ(huge.VideoToPane({1000000000, 2000000000}, 1920, 1080), (plat::Point{960, 1080}));
}

TEST_F(TextOverlayXmlTest, AVeryLongTextIsKeptWhole) {
    const std::string longText(100000, 'x');
    ASSERT_EQ(editor.SetTextOverlayXml(Osd(TextList(Text(9, longText, "true", 0, 0))).c_str()), 0);
    // Reading and writing are checked apart: first the stored length, then the whole text within
    // the written document, so that a cut on either side is noticed.
    EXPECT_EQ(editor.CopyTextOverlays().items.at(0).text.size(), longText.size());
    EXPECT_NE(editor.GetTextOverlayXml().find(longText), std::string::npos);
}

}  // namespace
