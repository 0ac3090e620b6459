/*
 * Converts between JPEG files and surfaces, one row of samples at a time. Both directions share
 * the same error handling: libjpeg's callbacks store a message and longjmp back to the setjmp in
 * decode or encode, which destroys the libjpeg object and returns false. For that reason buffers
 * and libjpeg state sit in heap objects made before setjmp. Loading opens and closes the file
 * around decode and hands out the surface only on success; saving runs encode as the callback of
 * writeFileAtomically, which discards the temporary file when it returns false.
 */
#include "platform/image_jpeg.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace plat {
namespace {

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the
// setjmp in the decoder. A file that ends early is only a warning to libjpeg (it would pad the
// picture with grey); it is an error here.
struct ErrorManager {
    // Must stay the first member: libjpeg keeps a pointer to base, and the callbacks cast that
    // pointer back to the whole ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool truncated;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// libjpeg passes -1 for a warning and 0 or more for trace output. Only the early end of the file
// is turned into a jump; other warnings are dropped without a message, and decoding goes on with
// what the library could recover.
void onMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        errors->truncated = true;
        (*info->err->format_message)(info, errors->message);
        std::longjmp(errors->jump, 1);
    }
}

void prepareErrors(ErrorManager& errors) {
    // Fills in the whole callback table, so the two overrides have to come after it.
    jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    errors.truncated = false;
    errors.message[0] = '\0';
}

// Everything the decoder touches after setjmp lives here, outside the jumping frame.
struct Decode {
    std::FILE* file = nullptr;
    jpeg_decompress_struct info;
    ErrorManager errors;
    std::vector<JSAMPLE> row;
    std::shared_ptr<Surface> surface;
    ImageStatus status = ImageStatus::Corrupt;
};

Pixel pixelOf(const JSAMPLE* s, int components, bool adobeInverted) {
    if (components == 4) {  // CMYK; Adobe writes it inverted
        // The formula wants inverted samples, where 255 means no ink, so plain CMYK is flipped
        // first. Each colour is then scaled by k, and adding 127 rounds the division: c = 200 and
        // k = 128 give (25600 + 127) / 255 = 100 for red.
        std::uint32_t c = s[0], m = s[1], y = s[2], k = s[3];
        if (!adobeInverted) {
            c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k;
        }
        return 0xFF000000u | (((c * k + 127) / 255) << 16) | (((m * k + 127) / 255) << 8) | ((y * k + 127) / 255);
    }
    return 0xFF000000u | (Pixel(s[0]) << 16) | (Pixel(s[1]) << 8) | Pixel(s[2]);
}

bool decode(Decode* d) {
    d->info.err = jpeg_std_error(&d->errors.base);
    prepareErrors(d->errors);
    // Errors raised by the libjpeg calls below land here a second time with a nonzero value. The
    // truncated flag, set by onMessage before its jump, tells an early end from other damage.
    if (setjmp(d->errors.jump)) {
        d->status = d->errors.truncated ? ImageStatus::Truncated : ImageStatus::Corrupt;
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    jpeg_create_decompress(&d->info);
    jpeg_stdio_src(&d->info, d->file);
    jpeg_read_header(&d->info, TRUE);
    const bool cmyk = d->info.jpeg_color_space == JCS_CMYK || d->info.jpeg_color_space == JCS_YCCK;
    // libjpeg converts YCCK to CMYK but not to RGB, so four-channel files come out as CMYK and
    // pixelOf does the rest. Greyscale is expanded to RGB by the library.
    d->info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&d->info);
    // The output_ fields hold their final values only after jpeg_start_decompress.
    const std::int64_t width = d->info.output_width;
    const std::int64_t height = d->info.output_height;
    const int components = d->info.output_components;
    if (width * height > maxImagePixels || (components != 3 && components != 4)) {
        d->status = width * height > maxImagePixels ? ImageStatus::TooLarge : ImageStatus::Corrupt;
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    bool allocated = true;
    // An exception must not leave decode before the libjpeg object is destroyed, so running out of
    // memory becomes a flag and is reported as TooLarge.
    try {
        d->row.resize(std::size_t(width) * std::size_t(components));
        d->surface = std::make_shared<Surface>(std::int32_t(width), std::int32_t(height));
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated) {
        d->status = ImageStatus::TooLarge;
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    const bool adobeInverted = cmyk && d->info.saw_Adobe_marker;
    while (d->info.output_scanline < d->info.output_height) {
        JSAMPROW rows[1] = {d->row.data()};
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const std::int32_t y = std::int32_t(d->info.output_scanline);
        if (jpeg_read_scanlines(&d->info, rows, 1) != 1) break;
        Pixel* target = d->surface->row(y);
        for (std::int64_t x = 0; x < width; ++x)
            target[x] = pixelOf(d->row.data() + x * components, components, adobeInverted);
    }
    // Can still jump: it reads on to the end marker, and it raises an error if the loop stopped
    // before the last row. The surface is then filled in part or whole, but loadJpeg does not hand
    // it out.
    jpeg_finish_decompress(&d->info);
    jpeg_destroy_decompress(&d->info);
    d->status = ImageStatus::Ok;
    return true;
}

struct Encode {
    const Surface* surface;
    int quality;
};

// Runs in writeFileAtomically with the temporary file open.
bool encode(std::FILE* file, const void* context) {
    const auto* job = static_cast<const Encode*>(context);
    struct State {
        jpeg_compress_struct info;
        ErrorManager errors;
        std::vector<JSAMPLE> row;
    };
    auto state = std::make_unique<State>();  // created before setjmp, freed after it returns
    State* s = state.get();
    try {
        s->row.resize(std::size_t(job->surface->width()) * 3);
    } catch (const std::bad_alloc&) {
        return false;
    }
    s->info.err = jpeg_std_error(&s->errors.base);
    prepareErrors(s->errors);
    // Returning false is enough as cleanup for the file: writeFileAtomically closes and removes
    // it.
    if (setjmp(s->errors.jump)) {
        jpeg_destroy_compress(&s->info);
        return false;
    }
    jpeg_create_compress(&s->info);
    jpeg_stdio_dest(&s->info, file);
    s->info.image_width = JDIMENSION(job->surface->width());
    s->info.image_height = JDIMENSION(job->surface->height());
    s->info.input_components = 3;
    s->info.in_color_space = JCS_RGB;
    // Chooses defaults from in_color_space, so that must be set before, and the quality after, or
    // the defaults would overwrite it. TRUE in the quality call keeps the quantisation tables
    // within baseline limits.
    jpeg_set_defaults(&s->info);
    jpeg_set_quality(&s->info, job->quality, TRUE);
    jpeg_start_compress(&s->info, TRUE);
    const Pixel* pixels = job->surface->pixels();
    while (s->info.next_scanline < s->info.image_height) {
        const Pixel* source = pixels + std::size_t(s->info.next_scanline) * std::size_t(job->surface->width());
        for (std::int32_t x = 0; x < job->surface->width(); ++x) {
            s->row[std::size_t(x) * 3 + 0] = JSAMPLE((source[x] >> 16) & 0xFF);
            s->row[std::size_t(x) * 3 + 1] = JSAMPLE((source[x] >> 8) & 0xFF);
            s->row[std::size_t(x) * 3 + 2] = JSAMPLE(source[x] & 0xFF);
        }
        JSAMPROW rows[1] = {s->row.data()};
        jpeg_write_scanlines(&s->info, rows, 1);
    }
    // Writes out what libjpeg still buffers, so a write error can jump from here too.
    jpeg_finish_compress(&s->info);
    jpeg_destroy_compress(&s->info);
    return true;
}

}  // namespace

LoadedImage loadJpeg(const std::string& path) {
    LoadedImage result;
    auto d = std::make_unique<Decode>();
    d->file = std::fopen(path.c_str(), "rb");
    if (!d->file) {
        result.status = ImageStatus::Missing;
        result.message = std::strerror(errno);
        return result;
    }
    const bool ok = decode(d.get());
    std::fclose(d->file);
    result.status = d->status;
    // Empty when the status was set without a libjpeg error, as for TooLarge.
    result.message = d->errors.message;
    if (ok) result.surface = std::move(d->surface);
    return result;
}

bool writeJpeg(const Surface& surface, const std::string& path, int quality) {
    // Checked before any file is created, so a refused call leaves the disk alone.
    if (surface.width() <= 0 || surface.height() <= 0 || quality < 1 || quality > 100) return false;
    const Encode job{&surface, quality};
    return writeFileAtomically(path, encode, &job);
}

}  // namespace plat
