// JPEG and PNG files: round trips, and damaged files that must fail cleanly.
#include "pixel_check.h"

#include "platform/image_file.h"
#include "platform/image_jpeg.h"
#include "platform/image_png.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace plat {
namespace {

namespace fs = std::filesystem;
using test::pixelsMatch;

// Gives each test a folder of its own, named after the running test. Tests that count directory
// entries or check that a file is absent rely on it starting empty.
struct ImageFiles : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        folder = fs::path(::testing::TempDir()) /
                 ("zelvane-image-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an earlier run may have left behind if it ended before TearDown.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string path(const char* name) const { return (folder / name).string(); }

    // Reads the whole file in binary mode, so no byte is translated. A file that can't be opened
    // gives an empty vector, not an error.
    static std::vector<char> read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Replaces an existing file of that name, which lets TruncatedFilesFail reuse "cut" for each
    // length.
    static void write(const std::string& p, const std::vector<char>& bytes) {
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
};

// A small picture of smooth gradients with some transparency, which JPEG keeps well.
const Surface& sample(bool withAlpha) {
    // The two surfaces are separate statics, so an opaque and a translucent sample can be held at
    // once and the returned references stay valid. Each call draws the same pixels again.
    static Surface opaque(24, 16), translucent(24, 16);
    Surface& s = withAlpha ? translucent : opaque;
    for (std::int32_t y = 0; y < s.height(); ++y)
        for (std::int32_t x = 0; x < s.width(); ++x) {
            // Alpha falls from 255 in column 0 to 255 - 23 * 8 = 71 in the last one. Red peaks at
            // 230 and green at 225, so no channel spills into its neighbour when shifted.
            const Pixel alpha = withAlpha ? Pixel(255 - x * 8) : 255;
            s.set(x, y, (alpha << 24) | (Pixel(x * 10) << 16) | (Pixel(y * 15) << 8) | Pixel(128));
        }
    return s;
}

TEST_F(ImageFiles, PngRoundTripIsExactAndKeepsAlpha) {
    const Surface& original = sample(true);
    ASSERT_TRUE(writePng(original, path("a.png")));
    const LoadedImage loaded = loadPng(path("a.png"));
    ASSERT_TRUE(loaded) << loaded.message;
    // PNG is lossless, so the tolerance is 0.
    EXPECT_TRUE(pixelsMatch(*loaded.surface, original, 0));
    const LoadedImage sniffed = loadImageFile(path("a.png"));
    ASSERT_TRUE(sniffed);
    EXPECT_TRUE(pixelsMatch(*sniffed.surface, original, 0));
}

TEST_F(ImageFiles, JpegRoundTripIsCloseAndOpaque) {
    const Surface& original = sample(false);
    ASSERT_TRUE(writeJpeg(original, path("a.jpg"), 95));
    const LoadedImage loaded = loadImageFile(path("a.jpg"));
    ASSERT_TRUE(loaded) << loaded.message;
    // JPEG is lossy even at quality 95, hence the slack of 12.
    EXPECT_TRUE(pixelsMatch(*loaded.surface, original, 12));
    // JPEG carries no alpha, so the loader has to supply 0xFF in the top byte.
    EXPECT_EQ(loaded.surface->at(3, 3) >> 24, 0xFFu);
}

TEST_F(ImageFiles, EncodersRefuseWhatTheyCannotWrite) {
    const Surface empty(0, 0);
    EXPECT_FALSE(writePng(empty, path("e.png")));
    EXPECT_FALSE(writeJpeg(empty, path("e.jpg"), 80));
    const Surface& picture = sample(false);
    // 0 and 101 lie just outside the accepted quality range of 1 to 100.
    EXPECT_FALSE(writeJpeg(picture, path("q.jpg"), 0));
    EXPECT_FALSE(writeJpeg(picture, path("q.jpg"), 101));
    EXPECT_FALSE(writePng(picture, path("no-such-folder/x.png")));
    // A refused call must not leave a file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(path("e.png")));
    EXPECT_FALSE(fs::exists(path("q.jpg")));
}

TEST_F(ImageFiles, FailedWriteLeavesTheEarlierFileAndNoLeftovers) {
    ASSERT_TRUE(writePng(sample(false), path("keep.png")));
    const auto before = read(path("keep.png"));
    fs::create_directory(path("keep.png.dir"));
    // Writing over a folder fails at the rename; the temporary file is removed.
    EXPECT_FALSE(writePng(sample(true), path("keep.png.dir")));
    EXPECT_EQ(read(path("keep.png")), before);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++entries;
    // The two entries are keep.png and the folder keep.png.dir; a forgotten temporary file would
    // make three.
    EXPECT_EQ(entries, 2u);
}

TEST_F(ImageFiles, MissingFilesAreReportedAsMissing) {
    EXPECT_EQ(loadJpeg(path("none.jpg")).status, ImageStatus::Missing);
    EXPECT_EQ(loadPng(path("none.png")).status, ImageStatus::Missing);
    EXPECT_EQ(loadImageFile(path("none")).status, ImageStatus::Missing);
}

TEST_F(ImageFiles, TruncatedFilesFail) {
    ASSERT_TRUE(writeJpeg(sample(false), path("full.jpg"), 90));
    ASSERT_TRUE(writePng(sample(true), path("full.png")));
    for (const char* name : {"full.jpg", "full.png"}) {
        const auto bytes = read(path(name));
        // For the PNG, 9 bytes end just after the 8-byte signature, 30 end inside the checksum of
        // the header chunk (bytes 29 to 32), and size - 4 loses only the checksum of the closing
        // chunk.
        for (std::size_t keep : {bytes.size() / 2, bytes.size() - 4, std::size_t(30), std::size_t(9)}) {
            write(path("cut"), std::vector<char>(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep)));
            const LoadedImage loaded = loadImageFile(path("cut"));
            EXPECT_FALSE(loaded) << name << " cut to " << keep;
            // Either status will do, since a cut can show up as missing data or as a broken
            // structure.
            EXPECT_TRUE(loaded.status == ImageStatus::Truncated || loaded.status == ImageStatus::Corrupt)
                << name << " cut to " << keep;
            // A failed load hands out no partly decoded picture.
            EXPECT_EQ(loaded.surface, nullptr);
        }
    }
    write(path("empty"), {});
    EXPECT_EQ(loadImageFile(path("empty")).status, ImageStatus::Truncated);
    EXPECT_FALSE(loadJpeg(path("empty")));
    EXPECT_FALSE(loadPng(path("empty")));
}

TEST_F(ImageFiles, CorruptFilesFail) {
    ASSERT_TRUE(writeJpeg(sample(false), path("good.jpg"), 90));
    ASSERT_TRUE(writePng(sample(true), path("good.png")));
    // A PNG with a flipped byte in its image data fails its checksum.
    auto png = read(path("good.png"));
    // A PNG ends with a 12-byte IEND chunk, preceded by the 4-byte checksum of the image data, so
    // size - 20 falls on the fourth-last data byte. XOR with a nonzero value is sure to change it.
    png[png.size() - 20] ^= 0x5A;
    write(path("bad.png"), png);
    EXPECT_EQ(loadPng(path("bad.png")).status, ImageStatus::Corrupt);
    // A JPEG whose frame header claims 7-bit samples cannot be decoded.
    auto jpeg = read(path("good.jpg"));
    // The search starts at 2, behind the start-of-image marker, so 0 can stand for "not found".
    // The bound i + 4 keeps the byte patched below inside the file.
    std::size_t frame = 0;
    for (std::size_t i = 2; i + 4 < jpeg.size() && !frame; ++i)
        if (jpeg[i] == char(0xFF) && (jpeg[i + 1] == char(0xC0) || jpeg[i + 1] == char(0xC2))) frame = i;
    ASSERT_NE(frame, 0u);
    jpeg[frame + 4] = 7;  // after the marker and the two length bytes: the sample precision
    write(path("bad.jpg"), jpeg);
    EXPECT_EQ(loadJpeg(path("bad.jpg")).status, ImageStatus::Corrupt);
    // Text is neither.
    write(path("text.jpg"), {'h', 'e', 'l', 'l', 'o', '\n'});
    EXPECT_EQ(loadImageFile(path("text.jpg")).status, ImageStatus::Unsupported);
    EXPECT_FALSE(loadJpeg(path("text.jpg")));
    EXPECT_FALSE(loadPng(path("text.jpg")));
}

// Bitwise CRC-32 as PNG uses it, low bit first. 0 - (crc & 1) is all ones when the low bit is set
// and 0 otherwise, so the polynomial is applied only for a set bit.
std::uint32_t crc32(const unsigned char* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return crc ^ 0xFFFFFFFF;
}

TEST_F(ImageFiles, PicturesDeclaringHugeSizesAreRefusedBeforeAllocation) {
    // A well-formed PNG header claiming 60000 x 60000 pixels, with nothing behind it.
    std::vector<unsigned char> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                                        'I', 'H', 'D', 'R', 0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60, 8, 6, 0, 0, 0};
    // The checksum covers the chunk type and data, 4 + 13 = 17 bytes, but not the 8-byte signature
    // and 4-byte length before them. It has to be right, or the file could be refused as corrupt
    // before its size matters.
    const std::uint32_t crc = crc32(bytes.data() + 12, 17);
    // PNG stores numbers with the high byte first.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back((unsigned char)(crc >> shift));
    write(path("huge.png"), std::vector<char>(bytes.begin(), bytes.end()));
    const LoadedImage loaded = loadPng(path("huge.png"));
    EXPECT_FALSE(loaded);
    // At 4 bytes per pixel the picture would need 14.4 billion bytes.
    EXPECT_EQ(loaded.status, ImageStatus::TooLarge) << loaded.message;
}

}  // namespace
}  // namespace plat
