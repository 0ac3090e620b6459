/*
 * Converts between PNG files and surfaces through libpng. Loading checks the size in the header,
 * rewinds, and lets decode turn the supported pixel layouts into RGBA bytes, which are packed into
 * the surface once the whole stream has been read. Errors from libpng jump back to the setjmp in
 * decode or encode, which frees the png structures and returns false; the Decode object carries
 * status and message back to loadPng. Saving sends rows from encode into the temporary file of
 * writeFileAtomically.
 */
#include "platform/image_png.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <png.h>

namespace plat {
namespace {

// libpng reports errors through png_error, which jumps back to the setjmp of the caller's
// png_jmpbuf. Everything touched after setjmp lives in these structures, outside the jumping
// frame, so that no destructor is skipped.
struct Decode {
    // Opened and closed by loadPng; decode and readData merely use it.
    std::FILE* file = nullptr;
    bool truncated = false;
    char message[256] = {};
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
    std::shared_ptr<Surface> surface;
    ImageStatus status = ImageStatus::Corrupt;
};

// Installed for reading only, where the error pointer is the Decode object. It must not return to
// libpng, hence the jump; snprintf cuts a long message to fit the buffer.
void onError(png_structp png, png_const_charp message) {
    auto* d = static_cast<Decode*>(png_get_error_ptr(png));
    if (d && message) std::snprintf(d->message, sizeof d->message, "%s", message);
    png_longjmp(png, 1);
}

// Without a handler of its own libpng would print warnings to stderr.
void onWarning(png_structp, png_const_charp) {}

// Reads from the file and notes when it ends before libpng is done.
void readData(png_structp png, png_bytep data, png_size_t length) {
    auto* d = static_cast<Decode*>(png_get_io_ptr(png));
    if (std::fread(data, 1, length, d->file) != length) {
        // Set before png_error, which does not return: the jump lands in decode, where this flag
        // selects Truncated instead of Corrupt.
        d->truncated = true;
        png_error(png, "the file ends before the picture does");
    }
}

bool decode(Decode* d) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, d, onError, onWarning);
    // Early failures like this one keep the initial status, Corrupt.
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        d->status = d->truncated ? ImageStatus::Truncated : ImageStatus::Corrupt;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, d, readData);
    // Each side may be at most 65536 pixels. A longer one makes png_read_info raise an error,
    // which comes back as Corrupt rather than TooLarge.
    png_set_user_limits(png, 1u << 16, 1u << 16);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Exactly 8192 x 8192 still passes; 8193 x 8192 does not.
    if (std::int64_t(width) * std::int64_t(height) > maxImagePixels) {
        d->status = ImageStatus::TooLarge;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int colorType = png_get_color_type(png, info);
    png_set_expand(png);  // palette to colour, grey below 8 bits to 8, transparency chunk to alpha
    if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Adds an opaque alpha byte where the expanded picture has none; existing alpha, or alpha made
    // from a transparency chunk, stays as it is.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Has to follow the png_set calls above: it applies them to info, so that the row size checked
    // next is that of the converted pixels.
    png_read_update_info(png, info);
    // The row pointers below are spaced four bytes per pixel. Any other row size would make libpng
    // write across row borders, so the picture is refused.
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    bool allocated = true;
    try {
        d->pixels.resize(std::size_t(width) * std::size_t(height) * 4);
        d->rows.resize(height);
        d->surface = std::make_shared<Surface>(std::int32_t(width), std::int32_t(height));
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated) {
        d->status = ImageStatus::TooLarge;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // The pointers lead into pixels, which must not be resized from here on. An interlaced picture
    // is read in several passes over the same rows, which is why the whole picture is kept in
    // memory.
    for (png_uint_32 y = 0; y < height; ++y) d->rows[y] = d->pixels.data() + std::size_t(y) * width * 4;
    png_read_image(png, d->rows.data());
    // A failure here rejects the picture although its rows are already decoded.
    png_read_end(png, nullptr);  // checks the rest of the stream and its checksums
    png_destroy_read_struct(&png, &info, nullptr);
    for (png_uint_32 y = 0; y < height; ++y) {
        const png_byte* s = d->rows[y];
        Pixel* target = d->surface->row(std::int32_t(y));
        // Reorders R, G, B, A bytes into one value with alpha on top: 10 20 30 80 (hex) becomes
        // 0x80102030.
        for (png_uint_32 x = 0; x < width; ++x, s += 4)
            target[x] = (Pixel(s[3]) << 24) | (Pixel(s[0]) << 16) | (Pixel(s[1]) << 8) | Pixel(s[2]);
    }
    d->status = ImageStatus::Ok;
    return true;
}

// The row buffer lives here, in writePng's frame, so a jump inside encode skips no destructor.
struct Encode {
    const Surface* surface;
    std::vector<png_byte> row;
};

bool encode(std::FILE* file, const void* context) {
    // writeFileAtomically passes the context as const, but writePng's job is not a const object,
    // so writing to its row is allowed.
    auto* job = static_cast<Encode*>(const_cast<void*>(context));
    // With no error function given, libpng's default one prints the message and jumps to the
    // setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, onWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    const Surface& surface = *job->surface;
    png_set_IHDR(png, info, png_uint_32(surface.width()), png_uint_32(surface.height()), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const Pixel* pixels = surface.pixels();
    for (std::int32_t y = 0; y < surface.height(); ++y) {
        const Pixel* source = pixels + std::size_t(y) * std::size_t(surface.width());
        for (std::int32_t x = 0; x < surface.width(); ++x) {
            png_byte* t = job->row.data() + std::size_t(x) * 4;
            t[0] = png_byte((source[x] >> 16) & 0xFF);
            t[1] = png_byte((source[x] >> 8) & 0xFF);
            t[2] = png_byte(source[x] & 0xFF);
            t[3] = png_byte(source[x] >> 24);
        }
        // Without interlacing one call per row, top to bottom, completes the picture.
        png_write_row(png, job->row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

LoadedImage loadPng(const std::string& path) {
    LoadedImage result;
    auto d = std::make_unique<Decode>();
    d->file = std::fopen(path.c_str(), "rb");
    if (!d->file) {
        result.status = ImageStatus::Missing;
        result.message = std::strerror(errno);
        return result;
    }
    // The size in the header is checked before libpng reads on, so that a huge picture is
    // refused as such even when its data is missing.
    unsigned char head[24] = {};
    // The file begins with an 8-byte signature, a 4-byte chunk length and the chunk name at offset
    // 12; width and height follow at 16 and 20, high byte first, so 00 00 20 00 reads as 8192. A
    // file shorter than 24 bytes skips this check and is left to decode.
    if (std::fread(head, 1, sizeof head, d->file) == sizeof head && std::memcmp(head + 12, "IHDR", 4) == 0) {
        auto word = [&](int at) {
            return std::int64_t(head[at]) << 24 | std::int64_t(head[at + 1]) << 16 | std::int64_t(head[at + 2]) << 8 |
                   std::int64_t(head[at + 3]);
        };
        if (word(16) * word(20) > maxImagePixels) {
            std::fclose(d->file);
            result.status = ImageStatus::TooLarge;
            result.message = "the picture is too large";
            return result;
        }
    }
    // decode expects to read the signature itself, so it needs the file from its first byte.
    std::rewind(d->file);
    const bool ok = decode(d.get());
    std::fclose(d->file);
    result.status = d->status;
    result.message = d->message;
    if (ok) result.surface = std::move(d->surface);
    return result;
}

bool writePng(const Surface& surface, const std::string& path) {
    if (surface.width() <= 0 || surface.height() <= 0) return false;
    Encode job{&surface, {}};
    try {
        // Allocated before the file is created, so lack of memory fails early and no exception
        // passes through libpng.
        job.row.resize(std::size_t(surface.width()) * 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return writeFileAtomically(path, encode, &job);
}

}  // namespace plat
