/*
 * Runs the path, text, folder, disk space and firmware search helpers against real temporary
 * folders and a controlled environment. Firmware inputs come from FirmwareFile, which scrambles a
 * header with the same routine the search uses to read it, and FindUpgradeFile is then expected to
 * return the matching path or leave its output alone. The code page, the free space provider and
 * the header key are process-wide, so a test that sets one has to change it back before it ends.
 * Environment changes are undone by ScopedEnvironment.
 */
#include "config/file_utils.h"

#include "config_test_support.h"
#include "platform/codepage.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace {

using configtest::ReadFile;
using configtest::ScopedEnvironment;
using configtest::TemporaryFolder;
using configtest::WriteFile;

TEST(UserFolder, ComesFromUserProfileThenHomeThenTheUserDatabase) {
    ScopedEnvironment env;
    env.Set("USERPROFILE", "/profile");
    env.Set("HOME", "/home/user");
    EXPECT_EQ(GetUserFolder(), "/profile");
    // An empty variable counts like an unset one, so the lookup moves on to HOME instead of
    // returning an empty folder.
    env.Set("USERPROFILE", "");
    EXPECT_EQ(GetUserFolder(), "/home/user");
    env.Set("USERPROFILE", nullptr);
    EXPECT_EQ(GetUserFolder(), "/home/user");
    env.Set("HOME", "");
    // Both variables are empty here. The answer is kept so that the same lookup with HOME unset
    // can be compared with it, without knowing which account runs the test.
    const std::string fromDatabase = GetUserFolder();
    env.Set("HOME", nullptr);
    EXPECT_EQ(GetUserFolder(), fromDatabase);
    EXPECT_FALSE(fromDatabase.empty());
    EXPECT_EQ(fromDatabase[0], '/');
}

// The pointer forms answer null for null and for empty text alike, so their callers must check
// before use. The String forms turn the same cases into an empty string.
TEST(TextConversion, MissingAndEmptyTextsGiveNothing) {
    EXPECT_EQ(Utf8ToLocal(nullptr), nullptr);
    EXPECT_EQ(Utf8ToLocal(""), nullptr);
    EXPECT_EQ(LocalToUtf8(nullptr), nullptr);
    EXPECT_EQ(LocalToUtf8(""), nullptr);
    EXPECT_EQ(LocalToUtf8String(""), "");
    EXPECT_EQ(LocalToUtf8String(nullptr), "");
    EXPECT_EQ(Utf8ToLocalString(nullptr), "");
}

TEST(TextConversion, GoesThroughTheSystemCodePage) {
    // In ISO-8859-1 the accented letter is the single byte E9, in UTF-8 the pair C3 A9, so a
    // conversion that was skipped shows up in the bytes.
    plat::setSystemCodePage("ISO-8859-1");
    EXPECT_STREQ(LocalToUtf8("caf\xE9").get(), "caf\xC3\xA9");
    EXPECT_STREQ(Utf8ToLocal("caf\xC3\xA9").get(), "caf\xE9");
    EXPECT_EQ(LocalToUtf8String("\xE9t\xE9"), "\xC3\xA9t\xC3\xA9");
    // The three bytes are the euro sign, which ISO-8859-1 lacks. One character becomes one
    // question mark, not one for each byte.
    EXPECT_EQ(Utf8ToLocalString("\xE2\x82\xAC"), "?");
    plat::setSystemCodePage("UTF-8");
    EXPECT_EQ(Utf8ToLocalString("caf\xC3\xA9"), "caf\xC3\xA9");
    plat::setSystemCodePage("");
}

TEST(ToLowerText, ChangesAsciiLettersInPlace) {
    // The text is an array because ToLower writes into its argument. C3 84 is a capital letter in
    // UTF-8 and has to stay: changing bytes outside ASCII one by one could break multi-byte
    // characters.
    char text[] = "Zelvane.OCX \xC3\x84 ABC-xyz";
    EXPECT_EQ(ToLower(text), text);
    EXPECT_STREQ(text, "zelvane.ocx \xC3\x84 abc-xyz");
    EXPECT_EQ(ToLower(nullptr), nullptr);
}

class MakeDirsTest : public ::testing::Test {
protected:
    TemporaryFolder root_;
};

TEST_F(MakeDirsTest, CreatesTheMissingLevelsInOrder) {
    // Three levels exist beforehand, so the call below must accept a, b and c as they are and add
    // just d and e.
    ASSERT_TRUE(std::filesystem::create_directories(root_ / "a/b/c"));
    EXPECT_EQ(MakeDirs((root_ / "a/b/c/d/e").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "a/b/c/d/e"));
    // A path that already exists is a success, and the slash at its end does not count as another,
    // nameless level.
    EXPECT_EQ(MakeDirs((root_ / "a/b/c/d/e/").c_str()), 0);
    EXPECT_EQ(MakeDirs((root_ / "x//y/").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "x/y"));
    EXPECT_EQ(MakeDirs("/"), 0);
}

TEST_F(MakeDirsTest, StopsAtALevelThatCannotBeMade) {
    WriteFile(root_ / "file", "x");
    EXPECT_EQ(MakeDirs((root_ / "file/below").c_str()), -1);  // continues below a file
    EXPECT_EQ(MakeDirs((root_ / "file").c_str()), -1);        // the folder itself is a file
    EXPECT_EQ(MakeDirs(nullptr), -1);
    EXPECT_EQ(MakeDirs(""), -1);
    // The root and a slash come on top of kMaxPathLength letters, so the path is over that length
    // whatever the temporary folder is called.
    const std::string tooLong = root_.path() + "/" + std::string(kMaxPathLength, 'a');
    EXPECT_EQ(MakeDirs(tooLong.c_str()), -1);
}

TEST_F(MakeDirsTest, LevelsMadeBeforeAFailureStay) {
    // A level name longer than the file system allows cannot be made.
    const std::string path = root_ / ("new/" + std::string(300, 'n') + "/x");
    // The call makes "new", fails on the 300-letter name and returns -1 without removing what it
    // made. A caller that needs all or nothing has to clean up itself.
    EXPECT_EQ(MakeDirs(path.c_str()), -1);
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "new"));
}

TEST(FreeSpace, ComesFromTheProviderAndIsZeroWhenUnknown) {
    TemporaryFolder root;
    EXPECT_GT(GetFreeSpace(root.path().c_str()), 0u);
    EXPECT_EQ(GetFreeSpace((root / "no/such/volume").c_str()), 0u);
    EXPECT_EQ(GetFreeSpace(nullptr), 0u);
    EXPECT_EQ(GetFreeSpace(""), 0u);
    // The provider replaces the real query for the whole process. A value is passed on as it is,
    // while an empty optional, as in the next provider, is reported as 0, the same answer as for a
    // missing path.
    plat::setFreeSpaceProvider([](const std::string&) { return std::optional<std::uint64_t>(10'000'000); });
    EXPECT_EQ(GetFreeSpace(root.path().c_str()), 10'000'000u);
    plat::setFreeSpaceProvider([](const std::string&) { return std::optional<std::uint64_t>(); });
    EXPECT_EQ(GetFreeSpace(root.path().c_str()), 0u);
    // The checks above are EXPECTs, which carry on after a failure, so this reset is reached and
    // later tests see the real provider again.
    plat::resetFreeSpaceProvider();
}

// A firmware file: its header scrambled with the key, followed by some payload.
std::string FirmwareFile(const std::string& model, const UpgradeHeaderKey& key, std::size_t size = 200) {
    std::string bytes(size, '\x5A');
    std::uint8_t header[kUpgradeHeaderSize] = {};
    // The rest of the header gets a changing pattern, so a match has to come from the model field.
    // The cast wraps: byte 37 would be 259 and is stored as 3.
    for (std::size_t i = 0; i < kUpgradeHeaderSize; ++i) header[i] = std::uint8_t(i * 7);
    // The field is cleared first, so a short model is padded with zeros. A model of
    // kUpgradeModelLength bytes or more fills it and leaves no terminator.
    std::memset(header + kUpgradeModelOffset, 0, kUpgradeModelLength);
    std::memcpy(header + kUpgradeModelOffset, model.data(), std::min(model.size(), kUpgradeModelLength));
    // Applying the key twice gives the original bytes back, which is why the descrambling routine
    // can also scramble.
    DescrambleUpgradeHeader(header, sizeof header, key);
    // A size below the header size yields a cut header and no payload: with 63, the first 63
    // header bytes are the whole file.
    bytes.replace(0, std::min(size, kUpgradeHeaderSize), reinterpret_cast<char*>(header), std::min(size, kUpgradeHeaderSize));
    return bytes;
}

// A header of zeros comes out as the key bytes applied to it. Byte i takes key byte (i % 16 + i /
// 16) % 16: for byte 31 that is (15 + 1) % 16 = 0, so A0, and for byte 63 it is (15 + 3) % 16 = 2,
// so A2.
TEST(UpgradeHeader, EachBlockOfSixteenUsesTheKeyRotatedOneMorePlace) {
    UpgradeHeaderKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(0xA0 + i);
    std::uint8_t header[kUpgradeHeaderSize] = {};
    DescrambleUpgradeHeader(header, sizeof header, key);
    EXPECT_EQ(header[0], 0xA0);
    EXPECT_EQ(header[15], 0xAF);
    EXPECT_EQ(header[16], 0xA1);
    EXPECT_EQ(header[31], 0xA0);
    EXPECT_EQ(header[47], 0xA1);
    EXPECT_EQ(header[63], 0xA2);
}

TEST(UpgradeHeader, TheKeyIsASettingWithADefault) {
    ScopedEnvironment env;
    const UpgradeHeaderKey fallback = DefaultUpgradeHeaderKey();
    EXPECT_EQ(std::string(fallback.begin(), fallback.end()), "Zelvane firmware");
    EXPECT_EQ(GetUpgradeHeaderKey(), fallback);
    // Thirty-two hex digits make the sixteen key bytes, and capital and small digits are both
    // accepted, as the last two pairs show.
    env.Set("ZELVANE_FIRMWARE_HEADER_KEY", "000102030405060708090a0b0c0d0E0F");
    UpgradeHeaderKey counting{};
    for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = std::uint8_t(i);
    EXPECT_EQ(GetUpgradeHeaderKey(), counting);
    env.Set("ZELVANE_FIRMWARE_HEADER_KEY", "00010203");  // too short: ignored
    EXPECT_EQ(GetUpgradeHeaderKey(), fallback);
    env.Set("ZELVANE_FIRMWARE_HEADER_KEY", "zz0102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(GetUpgradeHeaderKey(), fallback);
    UpgradeHeaderKey set{};
    set.fill(0x11);
    SetUpgradeHeaderKey(set);
    EXPECT_EQ(GetUpgradeHeaderKey(), set);
    // After the reset the variable is consulted again. It still holds the text with the bad
    // digits, so the default comes back.
    ResetUpgradeHeaderKey();
    EXPECT_EQ(GetUpgradeHeaderKey(), fallback);
}

class FindUpgradeFileTest : public ::testing::Test {
protected:
    // Folds the result and the output path into one string. A failure reads "-1:untouched" only if
    // the search also left the caller's path alone; any nonzero result is shown as -1.
    std::string find(const char* model) {
        std::string path = "untouched";
        return FindUpgradeFile(root_.path().c_str(), model, &path) == 0 ? path : "-1:" + path;
    }
    const UpgradeHeaderKey key_ = DefaultUpgradeHeaderKey();
    TemporaryFolder root_;
};

TEST_F(FindUpgradeFileTest, FindsTheFileInASubfolderPastAShortOne) {
    // This file names the wanted model but is a byte too short for a header. It must be passed
    // over without ending the search.
    WriteFile(root_ / "short.dav", FirmwareFile("DS-MODEL-1", key_, 63));
    WriteFile(root_ / "other.dav", FirmwareFile("DS-MODEL-2", key_));
    ASSERT_TRUE(std::filesystem::create_directory(root_ / "sub"));
    WriteFile(root_ / "sub/right.dav", FirmwareFile("DS-MODEL-1", key_));
    EXPECT_EQ(find("DS-MODEL-1"), root_ / "sub/right.dav");
    EXPECT_EQ(find("DS-MODEL-2"), root_ / "other.dav");
}

TEST_F(FindUpgradeFileTest, TheModelMustMatchExactly) {
    WriteFile(root_ / "a.dav", FirmwareFile("MODEL-18-CHARS-XYZ", key_));
    WriteFile(root_ / "b.dav", FirmwareFile("MODEL-18-CHARS-XYZ-AND-MORE", key_));  // cut at 18 bytes
    // Both files now carry the same 18 bytes, and the order of a folder listing is not fixed, so
    // either path is right and only a failure is ruled out.
    EXPECT_NE(find("MODEL-18-CHARS-XYZ"), "-1:untouched");
    EXPECT_EQ(find("MODEL-18"), "-1:untouched");
    EXPECT_EQ(find("model-18-chars-xyz"), "-1:untouched");
    EXPECT_EQ(find(""), "-1:untouched");
    EXPECT_EQ(find(nullptr), "-1:untouched");
    // A header scrambled with another key names another model.
    UpgradeHeaderKey other = key_;
    // The changed key byte is used once in each block, at header bytes 3, 18, 33 and 48. These are
    // 15 apart, so an 18-byte model field cannot avoid them all and the name reads differently.
    other[3] ^= 0x40;
    WriteFile(root_ / "a.dav", FirmwareFile("OTHER-KEY", other));
    EXPECT_EQ(find("OTHER-KEY"), "-1:untouched");
    SetUpgradeHeaderKey(other);
    EXPECT_EQ(find("OTHER-KEY"), root_ / "a.dav");
    ResetUpgradeHeaderKey();
}

TEST_F(FindUpgradeFileTest, HiddenFoldersLinkLoopsAndOddEntriesAreSkipped) {
    ASSERT_TRUE(std::filesystem::create_directories(root_ / ".hidden"));
    // The only match lies in the hidden folder, so entering it would turn the expected failure
    // into a found path.
    WriteFile(root_ / ".hidden/fw.dav", FirmwareFile("M", key_));
    ASSERT_TRUE(std::filesystem::create_directories(root_ / "a/b"));
    ASSERT_EQ(::symlink(root_.path().c_str(), (root_ / "a/b/up").c_str()), 0);  // a loop
    ASSERT_EQ(::symlink((root_ / "a").c_str(), (root_ / "a/b/self").c_str()), 0);
    ASSERT_EQ(::symlink((root_ / "gone").c_str(), (root_ / "dangling").c_str()), 0);
    // Opening a FIFO for reading waits for a writer, so the search has to check the type of an
    // entry before it opens it, or this test would hang.
    ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(find("M"), "-1:untouched");
}

// The search once followed a link to /proc/self/root through the whole file system while the
// control answered nothing. Links are followed only below the chosen folder, and the depth and the
// number of entries are bounded.
TEST_F(FindUpgradeFileTest, LinksOutOfTheFolderAreNotFollowedAndTheWalkIsBounded) {
    TemporaryFolder outside;
    // The outside folder holds a match, so following a link to it is visible in the result.
    WriteFile(outside / "fw.dav", FirmwareFile("M", key_));
    struct Case {
        const char* what;
        std::string target;
    } outward[] = {
        {"folder outside", outside.path()},
        {"file outside", outside / "fw.dav"},
        {"the whole system", "/proc/self/root"},
        {"the root", "/"},
        {"up and back out", root_ / "../" / std::filesystem::path(outside.path()).filename()},
    };
    for (const Case& c : outward) {
        ASSERT_EQ(::symlink(c.target.c_str(), (root_ / "link").c_str()), 0) << c.what;
        EXPECT_EQ(find("M"), "-1:untouched") << c.what;
        std::filesystem::remove(root_ / "link");
    }
    // Links that stay below the folder are followed, to folders and to files.
    ASSERT_TRUE(std::filesystem::create_directories(root_ / ".store/deep"));
    // The walk skips .store because of its leading dot, so the file can be reached only through
    // the links. The path returned is the one through the link, not its target.
    WriteFile(root_ / ".store/deep/fw.dav", FirmwareFile("M", key_));
    ASSERT_EQ(::symlink((root_ / ".store/deep").c_str(), (root_ / "a-link").c_str()), 0);
    EXPECT_EQ(find("M"), root_ / "a-link/fw.dav");
    std::filesystem::remove(root_ / "a-link");
    ASSERT_EQ(::symlink(".store/deep/fw.dav", (root_ / "a-file-link").c_str()), 0);
    EXPECT_EQ(find("M"), root_ / "a-file-link");
    // Each stage removes its files, as leftovers would match the next search or use up the entry
    // budget checked at the end.
    std::filesystem::remove_all(root_ / ".store");
    std::filesystem::remove(root_ / "a-file-link");

    // Depth: a file kUpgradeSearchMaxDepth levels down is found, one more level down is not.
    std::filesystem::path folder = root_.path();
    for (int level = 0; level < kUpgradeSearchMaxDepth; ++level) folder /= "d";
    ASSERT_TRUE(std::filesystem::create_directories(folder / "d"));
    WriteFile(folder / "fw.dav", FirmwareFile("AT-BOUND", key_));
    WriteFile(folder / "d/fw.dav", FirmwareFile("BEYOND", key_));
    EXPECT_EQ(find("AT-BOUND"), (folder / "fw.dav").string());
    EXPECT_EQ(find("BEYOND"), "-1:untouched");
    std::filesystem::remove_all(root_ / "d");

    // Entries: past the budget the search gives up (a chain of one entry a level, so the order
    // of the listing does not matter: a, a/b, a/b/fw.dav).
    ASSERT_TRUE(std::filesystem::create_directories(root_ / "a/b"));
    WriteFile(root_ / "a/b/fw.dav", FirmwareFile("LATE", key_));
    std::string path;
    // The entries a and a/b use up a budget of 2 before fw.dav is looked at. With 3 the file is
    // reached, so the start folder itself is not counted.
    EXPECT_EQ(FindUpgradeFile(root_.path().c_str(), "LATE", &path, 2), -1);
    EXPECT_EQ(FindUpgradeFile(root_.path().c_str(), "LATE", &path, 3), 0);
    EXPECT_EQ(path, root_ / "a/b/fw.dav");
}

TEST_F(FindUpgradeFileTest, UnreadableFilesAndFoldersAreSkipped) {
    // Mode 0 does not stop the super-user, who would find the file and fail the test.
    if (::geteuid() == 0) GTEST_SKIP() << "the super-user may read any file";
    WriteFile(root_ / "locked.dav", FirmwareFile("M", key_));
    ASSERT_EQ(::chmod((root_ / "locked.dav").c_str(), 0), 0);
    ASSERT_TRUE(std::filesystem::create_directory(root_ / "closed"));
    WriteFile(root_ / "closed/fw.dav", FirmwareFile("M", key_));
    ASSERT_EQ(::chmod((root_ / "closed").c_str(), 0), 0);
    EXPECT_EQ(find("M"), "-1:untouched");
}

TEST_F(FindUpgradeFileTest, AFolderThatCannotBeListedFindsNothing) {
    std::string path = "untouched";
    EXPECT_EQ(FindUpgradeFile((root_ / "missing").c_str(), "M", &path), -1);
    // The start path is a file that would match, yet it is refused, since the search begins with a
    // folder listing.
    WriteFile(root_ / "file", FirmwareFile("M", key_));
    EXPECT_EQ(FindUpgradeFile((root_ / "file").c_str(), "M", &path), -1);
    EXPECT_EQ(FindUpgradeFile(nullptr, "M", &path), -1);
    EXPECT_EQ(path, "untouched");
}

}  // namespace
