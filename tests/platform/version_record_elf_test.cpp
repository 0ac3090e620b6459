/*
 * Builds small ELF files in memory, writes them to a temporary directory and checks what the
 * version reader makes of them. An ElfShape describes a file, buildElf lays it out with the help
 * of put, write stores it and returns the path, and readVersionRecord gets that path. The record
 * is a run of NUL-terminated strings, names and values in turn. Missing, damaged or cut-off input
 * has to end in noVersion or a short answer, without a failure.
 */
#include "platform/version_record.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace plat {
namespace {

using namespace std::string_literals;

// The defaults describe a readable 64-bit little-endian file, so a test changes only the field it
// is about, and buildElf({}) gives a good file.
struct ElfShape {
    bool is64 = true;
    bool bigEndian = false;
    bool withRecord = true;
    // The s suffix keeps the embedded NULs that a plain C string would stop at. The record is 12 +
    // 11 = 23 bytes long.
    std::string record = "FileVersion\0"s "1, 0, 0, 5\0"s;
    std::uint32_t recordType = 1;  // SHT_PROGBITS; 8 is SHT_NOBITS
};

// Overwrites bytes in place and does not grow the string, so the caller must have sized it first.
// For 0x0102 in two bytes, big-endian shifts by 8 and then 0, storing 01 02; little-endian stores
// 02 01.
void put(std::string& bytes, std::size_t at, std::uint64_t value, int size, bool bigEndian) {
    for (int i = 0; i < size; ++i) {
        const int shift = 8 * (bigEndian ? size - 1 - i : i);
        bytes[at + std::size_t(i)] = char((value >> shift) & 0xFF);
    }
}

// A minimal ELF file: header, section name table, record, then the section table with the null
// section, the name table, a ".data" section and (optionally) the record.
std::string buildElf(const ElfShape& shape) {
    const bool be = shape.bigEndian;
    const std::size_t headerSize = shape.is64 ? 64 : 52;
    const std::size_t entrySize = shape.is64 ? 64 : 40;
    const std::string names = "\0.shstrtab\0.data\0.zelvane_version\0"s;
    std::string file(headerSize, '\0');
    const std::size_t namesAt = file.size();
    file += names;
    const std::size_t recordAt = file.size();
    file += shape.record;
    const std::size_t tableAt = file.size();
    struct Entry {
        std::uint64_t name, type, offset, size;
    };
    // The first number of an entry is the offset of its name in the table above: ".shstrtab"
    // starts at 1, ".data" at 11 and ".zelvane_version" at 17. Changing a name there moves the
    // offsets after it.
    std::vector<Entry> entries{{0, 0, 0, 0}, {1, 3, namesAt, names.size()}, {11, 1, namesAt, 1}};
    if (shape.withRecord) entries.push_back({17, shape.recordType, recordAt, shape.record.size()});
    file.resize(tableAt + entries.size() * entrySize, '\0');
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = tableAt + i * entrySize;
        put(file, at, entries[i].name, 4, be);
        put(file, at + 4, entries[i].type, 4, be);
        // Name and type take 4 bytes in both classes, but flags and address widen to 8 in the
        // 64-bit layout, which pushes offset and size from 16 and 20 to 24 and 32.
        put(file, at + (shape.is64 ? 24 : 16), entries[i].offset, shape.is64 ? 8 : 4, be);
        put(file, at + (shape.is64 ? 32 : 20), entries[i].size, shape.is64 ? 8 : 4, be);
    }
    // The literal is split because "\x7FE" would read the E as another hex digit.
    file.replace(0, 4, "\x7F" "ELF");
    file[4] = char(shape.is64 ? 2 : 1);
    file[5] = char(be ? 2 : 1);
    file[6] = 1;
    put(file, 16, 3, 2, be);  // ET_DYN
    // These fields give the place of the section table, the size and number of its entries, and
    // the index of the name table, which is entry 1 above.
    if (shape.is64) {
        put(file, 0x28, tableAt, 8, be);
        put(file, 0x3A, entrySize, 2, be);
        put(file, 0x3C, entries.size(), 2, be);
        put(file, 0x3E, 1, 2, be);
    } else {
        put(file, 0x20, tableAt, 4, be);
        put(file, 0x2E, entrySize, 2, be);
        put(file, 0x30, entries.size(), 2, be);
        put(file, 0x32, 1, 2, be);
    }
    return file;
}

class VersionRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in this array, so it must be writable, and root_ is
        // taken from it only afterwards.
        char pattern[] = "/tmp/zelvane-version-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::string write(const std::string& bytes, const std::string& name = "lib.so") const {
        const std::string path = root_ + "/" + name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its path is returned. Writing the same name again replaces the earlier contents.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string root_;
};

TEST_F(VersionRecordTest, ReadsTheRecordOfEveryClassAndByteOrder) {
    for (bool is64 : {true, false})
        for (bool bigEndian : {false, true}) {
            ElfShape shape;
            shape.is64 = is64;
            shape.bigEndian = bigEndian;
            EXPECT_EQ(readVersionRecord(write(buildElf(shape))), "1, 0, 0, 5") << is64 << bigEndian;
        }
}

TEST_F(VersionRecordTest, RecordContentsDecideTheAnswer) {
    struct Case {
        std::string record;
        std::uint32_t type;
        const char* item;
        std::string expected;
    } cases[] = {
        {"\0\0\0CompanyName\0X\0FileVersion\0 2, 1\0"s, 1, "FileVersion", " 2, 1"},
        {"CompanyName\0X\0FileVersion\0 2, 1\0"s, 1, "CompanyName", "X"},
        {"FileVersion\0\0"s, 1, "FileVersion", ""},
        {"FileVersion\0" "1, 0, 0, 5\0"s, 1, "ProductVersion", noVersion},
        {"FileVersion\0" "1, 0"s, 1, "FileVersion", noVersion},  // value without its NUL
        {"FileVersion"s, 1, "FileVersion", noVersion},
        {"FileVersion\0" "1, 0, 0, 5\0"s, 8, "FileVersion", noVersion},  // no bytes in the file
    };
    for (const Case& c : cases) {
        ElfShape shape;
        shape.record = c.record;
        shape.recordType = c.type;
        EXPECT_EQ(readVersionRecord(write(buildElf(shape)), c.item), c.expected) << c.item;
    }
}

TEST_F(VersionRecordTest, FilesWithoutARecordReadAsZero) {
    ElfShape shape;
    shape.withRecord = false;
    EXPECT_EQ(readVersionRecord(write(buildElf(shape))), noVersion);
    EXPECT_EQ(readVersionRecord(write("not an ELF file at all, just text", "text")), noVersion);
    EXPECT_EQ(readVersionRecord(write("", "empty")), noVersion);
    // A directory, a missing file and an empty path are answered like a file without a record.
    EXPECT_EQ(readVersionRecord(root_), noVersion);
    EXPECT_EQ(readVersionRecord(root_ + "/missing"), noVersion);
    EXPECT_EQ(readVersionRecord(""), noVersion);
    EXPECT_EQ(readVersionRecord("/proc/self/exe"), noVersion);  // the test program is not stamped
    EXPECT_FALSE(findVersionItem(write(buildElf({})), "").has_value());
}

TEST_F(VersionRecordTest, TruncatedFilesReadAsZero) {
    const std::string whole = buildElf({});
    // The file is 64 + 34 + 23 + 4 * 64 = 377 bytes long and ends with the section entry of the
    // record, so losing even the last byte damages the table.
    for (std::size_t length = 0; length < whole.size(); ++length)
        EXPECT_EQ(readVersionRecord(write(whole.substr(0, length))), noVersion) << length;
}

TEST_F(VersionRecordTest, CorruptedBytesNeverLeadOutsideTheFile) {
    // Every byte replaced in turn by values that make offsets, sizes and counts absurd; the reader
    // must answer something and stay within the file (the sanitizer build checks the latter).
    const std::string whole = buildElf({});
    for (std::size_t at = 0; at < whole.size(); ++at)
        for (char value : {'\x00', '\x7F', '\xFF'}) {
            std::string corrupted = whole;
            corrupted[at] = value;
            const std::string answer = readVersionRecord(write(corrupted));
            // Many of the changed bytes do not matter to the reader, so a proper version may still
            // come back; only the length of the answer can be checked for all of them.
            EXPECT_LE(answer.size(), std::string("1, 0, 0, 5").size()) << at;
        }
}

}  // namespace
}  // namespace plat
