// The reader of a device's log search answer: records become a table, and what a device may send
// instead (text that is not XML, nesting far deeper than any log) is written as it came, without
// exhausting the stack.
#include "log_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nested(int levels, const std::string& inside) {
    std::string text;
    text.reserve(std::size_t(levels) * 7 + inside.size());
    for (int i = 0; i < levels; ++i) text += "<a>";
    text += inside;
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text;
}

TEST(LogAnswer, RecordsBecomeATableAndAnythingElseIsWrittenAsItCame) {
    const std::string record = "<Log><time>08:00</time><major>Alarm</major></Log>";
    struct Case {
        const char* name;
        std::string answer;
        std::string text;  // file type 0
        std::string sheet;  // file type 1, after the byte order mark
    } cases[] = {
        {"records", "<R>" + record + record + "</R>", "time\tmajor\n08:00\tAlarm\n08:00\tAlarm\n",
         "time,major\r\n08:00,Alarm\r\n08:00,Alarm\r\n"},
        {"records a few levels down", "<R>" + nested(20, record) + "</R>", "time\tmajor\n08:00\tAlarm\n",
         "time,major\r\n08:00,Alarm\r\n"},
        {"not XML", "a, b\r\nc", "a, b\r\nc", "\"a, b\"\r\nc\r\n"},
        // Deeper than the reader goes: not read as a log, so nothing in it becomes a record.
        {"200,000 levels", nested(200000, record), nested(200000, record), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kovel::formatLogAnswer(c.answer, 0), c.text);
        std::string sheet = kovel::formatLogAnswer(c.answer, 1);
        ASSERT_EQ(sheet.rfind("\xEF\xBB\xBF", 0), 0u);
        if (!c.sheet.empty()) {
            EXPECT_EQ(sheet.substr(3), c.sheet);
        }
    }
}

}  // namespace
