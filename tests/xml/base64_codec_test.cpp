#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/base64_codec.h"

namespace {

std::vector<unsigned char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string encode(const std::string& text, XMLLayout layout = XMLLayout::unformatted) {
    return Base64Codec::encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                               layout);
}

TEST(Base64Codec, EncodesTheStandardVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(encode(plain), coded);
        XMLError error = kBase64IllegalCharacter;
        EXPECT_EQ(Base64Codec::decode(coded, &error), bytesOf(plain));
        EXPECT_EQ(error, kXMLNoError);
    }
}

TEST(Base64Codec, ReservedSizes) {
    EXPECT_EQ(Base64Codec::encodedSize(0), 5);
    EXPECT_EQ(Base64Codec::encodedSize(1), 5);
    EXPECT_EQ(Base64Codec::encodedSize(3), 5);
    EXPECT_EQ(Base64Codec::encodedSize(4), 9);
    EXPECT_EQ(Base64Codec::encodedSize(54, XMLLayout::formatted), 74);
    EXPECT_EQ(Base64Codec::encodedSize(57, XMLLayout::formatted), 78);
    EXPECT_EQ(Base64Codec::encodedSize(53, XMLLayout::formatted), 74);  // 18 groups, the last partial
    for (int n = 1; n < 200; ++n) {
        std::string plain(static_cast<std::size_t>(n), 'x');
        EXPECT_LE(encode(plain, XMLLayout::formatted).size() + 1,
                  static_cast<std::size_t>(Base64Codec::encodedSize(n, XMLLayout::formatted)));
    }
}

TEST(Base64Codec, FormattedBreaksLinesAfter18Groups) {
    std::string coded = encode(std::string(57, 'a'), XMLLayout::formatted);
    EXPECT_EQ(coded.find('\n'), 72u);
    EXPECT_EQ(coded.size(), 77u);
    EXPECT_EQ(encode(std::string(54, 'a'), XMLLayout::formatted).back(), '\n');
    EXPECT_EQ(Base64Codec::decode(coded.c_str()), bytesOf(std::string(57, 'a')));
}

TEST(Base64Codec, DecodedSizes) {
    XMLError error = kXMLNoError;
    EXPECT_EQ(Base64Codec::decodedSize("Zm9vYmFy", &error), 6);
    EXPECT_EQ(error, kXMLNoError);
    EXPECT_EQ(Base64Codec::decodedSize(" Zm9v\r\nYg==\t", &error), 4);
    EXPECT_EQ(Base64Codec::decodedSize("Zm9vY", &error), 3);
    EXPECT_EQ(error, kBase64LengthWarning);
    EXPECT_EQ(Base64Codec::decodedSize("", &error), 0);
    EXPECT_EQ(Base64Codec::decodedSize("Zm9v!", &error), 0);
    EXPECT_EQ(error, kBase64IllegalCharacter);
}

TEST(Base64Codec, DecodeErrorsAndWarnings) {
    struct Case {
        const char* text;
        std::int32_t capacity;
        XMLError error;
        const char* bytes;
    };
    const Case cases[] = {
        {"Zm9v Ym\nFy", 6, kXMLNoError, "foobar"},
        {"Zm9vYmE", 6, kBase64TruncatedWarning, "fooba"},
        {"Zm9vYg", 6, kBase64TruncatedWarning, "foob"},
        {"Zm9vY", 6, kBase64TruncatedWarning, "foo"},
        {"Zm9=", 6, kXMLNoError, "fo"},
        {"Zm9vYmFy", 5, kBase64OutputTooSmall, "fooba"},
        {"Zm9*", 6, kBase64IllegalCharacter, ""},
        {"Zm=v", 6, kBase64IllegalCharacter, ""},
        {"Zg==Zg==", 6, kBase64IllegalCharacter, "f"},
        {"=Zg=", 6, kBase64IllegalCharacter, ""},
    };
    for (const Case& c : cases) {
        unsigned char out[8] = {};
        std::int32_t written = -1;
        EXPECT_EQ(Base64Codec::decode(c.text, out, c.capacity, &written), c.error) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(written)), c.bytes)
            << c.text;
    }
}

}  // namespace
