// Files: round trips with and without byte-order marks, UTF-16, and the failure codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "xml/xml_node.h"

namespace {

// Sends XMLNode trees to real files and back, checking the exact bytes on disk as well as the tree
// that is read. A folder of its own is made before each test and removed after it, so fixed file
// names cannot clash. The byte helpers go around the XML code, so a mistake shared by reader and
// writer still shows up against the raw content. The last two tests provoke failures and check the
// code reported for each.
class XMLFiles : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs this writable string;
        // folder_ is set only once the folder exists.
        std::string pattern = testing::TempDir() + "/xml_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

    std::string path(const char* name) const { return folder_ + "/" + name; }
    void writeBytes(const std::string& file, const std::string& bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before a test parses it. Streaming a std::string also keeps the zero bytes that UTF-16
        // text contains.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    std::string readBytes(const std::string& file) const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Stores the low byte first, so U+20AC gives AC 20. A character above U+FFFF is already two
    // units in the string and needs no special case.
    static std::string utf16LittleEndian(const std::u16string& text) {
        std::string bytes;
        for (char16_t unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    }

    std::string folder_;
};

const char kBom[] = "\xEF\xBB\xBF";
const char kHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

TEST_F(XMLFiles, ElementWithoutDeclarationGetsTheHeader) {
    XMLNode config = XMLNode::createTopNode("LocalConfigInfo");
    config.appendChild("RecordPath").appendText("/home/u/R\xC3\xA9");
    std::string file = path("localconfig.xml");
    ASSERT_EQ(config.writeToFile(file.c_str()), kXMLNoError);
    EXPECT_EQ(readBytes(file), std::string(kBom) + kHeader +
                                   "<LocalConfigInfo><RecordPath>/home/u/R\xC3\xA9</RecordPath>"
                                   "</LocalConfigInfo>");
    // The fives must be overwritten: parseFile sets the position to 0 on success, whereas
    // parseString leaves the caller's values alone.
    XMLResults results{kXMLNoError, 5, 5};
    XMLNode back = XMLNode::parseFile(file.c_str(), "LocalConfigInfo", &results);
    EXPECT_EQ(results.error, kXMLNoError);
    EXPECT_EQ(results.line, 0);
    EXPECT_EQ(results.column, 0);
    EXPECT_EQ(back.toXmlText(), config.toXmlText());
}

TEST_F(XMLFiles, DeclarationTopGetsOnlyTheByteOrderMark) {
    XMLNode reply = XMLNode::createTopNode("xml", XMLElementKind::declaration);
    reply.appendAttribute("version", "1.0");
    reply.appendChild("R").appendText("1");
    std::string file = path("reply.xml");
    ASSERT_EQ(reply.writeToFile(file.c_str(), XMLLayout::formatted), kXMLNoError);
    // The top is itself a declaration, so no second header is added, and R is written at the same
    // depth although it is a child.
    EXPECT_EQ(readBytes(file), std::string(kBom) + "<?xml version=\"1.0\"?>\n<R>\n\t1\n</R>\n");
    EXPECT_EQ(XMLNode::parseFile(file.c_str()).toXmlText(), reply.toXmlText());
}

TEST_F(XMLFiles, ReadsUtf8WithAndWithoutByteOrderMark) {
    for (const std::string& prefix : {std::string(), std::string(kBom)}) {
        std::string file = path("plain.xml");
        writeBytes(file, prefix + "<A>\xE2\x82\xAC</A>");
        XMLResults results;
        XMLNode a = XMLNode::parseFile(file.c_str(), nullptr, &results);
        EXPECT_EQ(results.error, kXMLNoError);
        EXPECT_STREQ(a.textAt(0), "\xE2\x82\xAC");
    }
}

TEST_F(XMLFiles, ConvertsUtf16LittleEndianWithAndWithoutByteOrderMark) {
    std::string body = utf16LittleEndian(u"<?xml version=\"1.0\"?><A b=\"\u00e9\">\u20ac\U0001F600</A>");
    // Without the mark the file starts with 3C 00, so the encoding has to be found from the
    // content.
    for (const std::string& prefix : {std::string(), std::string("\xFF\xFE")}) {
        std::string file = path("wide.xml");
        writeBytes(file, prefix + body);
        XMLResults results;
        XMLNode a = XMLNode::parseFile(file.c_str(), "A", &results);
        EXPECT_EQ(results.error, kXMLNoError);
        EXPECT_STREQ(a.attributeValue("b"), "\xC3\xA9");
        EXPECT_STREQ(a.textAt(0), "\xE2\x82\xAC\xF0\x9F\x98\x80");
    }
    // An unpaired surrogate becomes U+FFFD instead of failing the file.
    writeBytes(path("broken.xml"), "\xFF\xFE" + utf16LittleEndian(u"<A>") + std::string("\x00\xD8", 2) +
                                       utf16LittleEndian(u"</A>"));
    // D800 is stored as 00 D8, which is why the string above is built with an explicit length of
    // 2: stopping at the zero byte would lose it.
    EXPECT_STREQ(XMLNode::parseFile(path("broken.xml").c_str()).textAt(0), "\xEF\xBF\xBD");
}

TEST_F(XMLFiles, ReadFailures) {
    XMLResults results;
    EXPECT_TRUE(XMLNode::parseFile(path("missing.xml").c_str(), nullptr, &results).isEmpty());
    EXPECT_EQ(results.error, kXMLFileNotFound);
    // A directory gives the same code as a missing file.
    EXPECT_TRUE(XMLNode::parseFile(folder_.c_str(), nullptr, &results).isEmpty());
    EXPECT_EQ(results.error, kXMLFileNotFound);

    // An empty file is an error here, although parseString accepts an empty text.
    writeBytes(path("empty.xml"), "");
    EXPECT_TRUE(XMLNode::parseFile(path("empty.xml").c_str(), nullptr, &results).isEmpty());
    EXPECT_EQ(results.error, kXMLNoData);

    writeBytes(path("bom-only.xml"), "\xFF\xFE");
    EXPECT_TRUE(XMLNode::parseFile(path("bom-only.xml").c_str(), nullptr, &results).isEmpty());
    EXPECT_EQ(results.error, kXMLCharacterConversion);
    EXPECT_EQ(results.line, 0);

    writeBytes(path("bad.xml"), "<A>\n</B>");
    EXPECT_TRUE(XMLNode::parseFile(path("bad.xml").c_str(), nullptr, &results).isEmpty());
    EXPECT_EQ(results.error, kXMLUnmatchedEndTag);
    EXPECT_EQ(results.line, 2);
    EXPECT_EQ(results.column, 5);
}

TEST_F(XMLFiles, WriteFailures) {
    XMLNode a = XMLNode::createTopNode("A");
    EXPECT_EQ(a.writeToFile(path("no/such/folder.xml").c_str()), kXMLCannotOpenForWriting);

    // Nothing to write: the file holds the byte-order mark and the header, and 17 is reported.
    std::string file = path("empty-handle.xml");
    EXPECT_EQ(XMLNode().writeToFile(file.c_str()), kXMLCannotWrite);
    EXPECT_EQ(readBytes(file), std::string(kBom) + kHeader);

    struct stat info {};
    // Opening this device succeeds but writes to it fail as on a full disk, so the code must come
    // from the write. Systems without it skip the check.
    if (stat("/dev/full", &info) == 0) {
        EXPECT_EQ(a.writeToFile("/dev/full"), kXMLCannotWrite);
    }
}

}  // namespace
