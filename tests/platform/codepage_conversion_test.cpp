#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

class CodePageTest : public ::testing::Test {
protected:
    void TearDown() override { setSystemCodePage(""); }
};

TEST_F(CodePageTest, ConvertsBetweenLatin1AndUtf8) {
    struct Case {
        std::string latin1;
        std::string utf8;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\xC4\xD6\xDC/\xDF", "\xC3\x84\xC3\x96\xC3\x9C/\xC3\x9F"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convertText(c.latin1, "ISO-8859-1", "UTF-8"), c.utf8);
        EXPECT_EQ(convertText(c.utf8, "UTF-8", "ISO-8859-1"), c.latin1);
    }
}

TEST_F(CodePageTest, BadInputBecomesOneQuestionMarkPerSequence) {
    struct Case {
        std::string input;
        std::string latin1;
    } cases[] = {
        {"a\xFF" "b", "a?b"},                    // not UTF-8 at all
        {"a\xC3" "b", "a?b"},                    // lead byte without its continuation
        {"a\xE2\x82\xAC" "b", "a?b"},            // the euro sign has no Latin-1 form
        {"\xF0\x9F\x98\x80", "?"},               // nor has an emoji
        {"end\xE2\x82", "end?"},                 // sequence cut off at the end
    };
    for (const Case& c : cases) EXPECT_EQ(convertText(c.input, "UTF-8", "ISO-8859-1"), c.latin1);
}

TEST_F(CodePageTest, UnknownCharacterSetsGiveACopy) {
    EXPECT_EQ(convertText("caf\xE9", "NO-SUCH-SET", "UTF-8"), "caf\xE9");
    EXPECT_EQ(convertText("x", "UTF-8", "utf8"), "x");
}

TEST_F(CodePageTest, SystemCodePageConversionsFollowTheCharacterSet) {
    setSystemCodePage("ISO-8859-1");
    EXPECT_EQ(systemCodePage(), "ISO-8859-1");
    EXPECT_FALSE(systemCodePageIsUtf8());
    EXPECT_EQ(localToUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(utf8ToLocal("caf\xC3\xA9"), "caf\xE9");
    EXPECT_EQ(utf8ToLocal("\xE2\x82\xAC"), "?");

    // UTF-8 and the ASCII of the plain C locale pass bytes unchanged, broken ones included.
    for (const char* charset : {"UTF-8", "ANSI_X3.4-1968"}) {
        setSystemCodePage(charset);
        EXPECT_TRUE(systemCodePageIsUtf8()) << charset;
        EXPECT_EQ(localToUtf8("caf\xC3\xA9\xFF"), "caf\xC3\xA9\xFF") << charset;
        EXPECT_EQ(utf8ToLocal("caf\xC3\xA9\xFF"), "caf\xC3\xA9\xFF") << charset;
    }
}

TEST_F(CodePageTest, LocaleCharacterSetIsUsedWithoutOverride) {
    setSystemCodePage("");
    EXPECT_FALSE(systemCodePage().empty());
}

}  // namespace
}  // namespace plat
