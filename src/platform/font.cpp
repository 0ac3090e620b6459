/*
 * Turns a font request into a Font whose glyphs FreeType renders on first use. The face name
 * becomes a family, fontconfig finds a file for it, and sizedFace reuses or opens that file at the
 * requested size. Fonts then forward metrics and glyphs to the SizedFace they share. The cache
 * lock is taken before the library lock, and a SizedFace must not be destroyed while the library
 * lock is held, because its destructor takes it. UTF-8 text is decoded separately into the code
 * points that the glyph calls take.
 */
#include "platform/font.h"

#include "platform/draw_constants.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace plat {
namespace {

constexpr std::int32_t defaultCellHeight = 16;
// Limit on the absolute height and width a request may ask for; createFont refuses larger ones
// before any lookup.
constexpr std::int32_t maxFontPixels = 4096;
// Bounds only what the cache keeps alive: an evicted face lives on while a Font still holds it.
constexpr std::size_t sizedFaceCacheSize = 32;

// The process's FreeType library. Opening and closing faces takes libraryMutex, as FreeType
// requires when one library serves several threads; each face has its own lock for rendering.
std::mutex& libraryMutex() {
    static std::mutex mutex;
    return mutex;
}

FT_Library library() {  // call with libraryMutex held; kept for the life of the process
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) return FT_Library(nullptr);
        return l;
    }();
    return lib;
}

// index selects one face in a file that holds several. family is the name fontconfig matched,
// which can differ from the one asked for.
struct FaceFile {
    std::string file;
    int index = 0;
    std::string family;
};

// Looks a family up through fontconfig; matches are remembered, so each family, weight and slant
// is asked once per process.
std::optional<FaceFile> matchFace(const std::string& family, bool bold, bool italic) {
    // Held during the query too, so two threads asking for the same family do not both search. A
    // failed match is stored as well and is not tried again in this process.
    static std::mutex mutex;
    static std::map<std::tuple<std::string, bool, bool>, std::optional<FaceFile>> matches;
    std::lock_guard<std::mutex> guard(mutex);
    const auto key = std::make_tuple(family, bold, italic);
    if (auto it = matches.find(key); it != matches.end()) return it->second;

    std::optional<FaceFile> found;
    FcPattern* pattern = FcPatternCreate();
    if (pattern) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Both substitutions have to run before FcFontMatch. They add fallback families and
        // default values, so an unknown family usually still yields some face.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (match) {
            // These strings belong to the match pattern, so they are copied into face before the
            // pattern is destroyed.
            FcChar8* file = nullptr;
            int index = 0;
            FcChar8* matchedFamily = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                FaceFile face;
                face.file = reinterpret_cast<const char*>(file);
                if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) face.index = index;
                if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch && matchedFamily)
                    face.family = reinterpret_cast<const char*>(matchedFamily);
                found = face;
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    matches.emplace(key, found);
    return found;
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int32_t roundToInt(double v) { return std::int32_t(std::lround(v)); }

}  // namespace

// One FreeType face fixed at one size, with its metrics and a growing glyph store. It owns the
// FT_Face passed in. Metrics are written only during construction, so they are read without a
// lock; glyph takes the face's own lock.
class SizedFace {
public:
    SizedFace(FT_Face face, FaceFile file, const FontRequest& request) : face_(face), file_(std::move(file)) {
        measure(request);
    }
    ~SizedFace() {
        std::lock_guard<std::mutex> guard(libraryMutex());
        FT_Done_Face(face_);
    }
    SizedFace(const SizedFace&) = delete;
    SizedFace& operator=(const SizedFace&) = delete;

    // False when FreeType refused the size; sizedFace then discards the object.
    bool valid() const { return valid_; }
    const TextMetrics& metrics() const { return metrics_; }
    const FaceFile& file() const { return file_; }
    std::int32_t underlineTop() const { return underlineTop_; }
    std::int32_t strikeOutTop() const { return strikeOutTop_; }
    std::int32_t barThickness() const { return barThickness_; }

    // Renders a code point once and stores the result, even an empty one after a failed load. The
    // reference stays good for the life of the face: entries are never removed, and a rehash moves
    // the pointers, not the glyphs.
    const Glyph& glyph(char32_t codepoint) {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = glyphs_.find(codepoint);
        if (it != glyphs_.end()) return *it->second;
        auto rendered = render(codepoint);
        return *glyphs_.emplace(codepoint, std::move(rendered)).first->second;
    }

private:
    // Works out the pixel size from the request, sets it on the face, then scales the font-unit
    // figures to pixels. A positive height is the whole cell, a negative one the em size, and zero
    // means the default cell height.
    void measure(const FontRequest& request) {
        const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
        const double unitsPerEm = face_->units_per_EM > 0 ? face_->units_per_EM : 2048;
        double winAscent = os2 ? os2->usWinAscent : face_->ascender;
        // FreeType's descender is negative below the baseline, so it is negated to match the
        // positive OS/2 figure.
        double winDescent = os2 ? os2->usWinDescent : -face_->descender;
        // Without usable figures the em is split 80 to 20, which also keeps the division by
        // cellUnits below away from zero.
        if (winAscent + winDescent <= 0) {
            winAscent = unitsPerEm * 0.8;
            winDescent = unitsPerEm * 0.2;
        }
        const double cellUnits = winAscent + winDescent;
        const double averageUnits = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : unitsPerEm / 2;

        std::int32_t cell = request.height > 0 ? request.height : defaultCellHeight;
        // With 2048 units per em and a cell of 1900 + 500 = 2400 units, height 24 gives 24 * 2048
        // / 2400 = 20.48 em pixels. Height -24 gives an em of 24 and a cell of 28.
        double emPixels = cell * unitsPerEm / cellUnits;
        if (request.height < 0) {
            emPixels = -double(request.height);
            cell = std::max(1, roundToInt(cellUnits * emPixels / unitsPerEm));
        }
        // A width asks for an average character width and stretches the face horizontally only:
        // width 10 with an average of 1024 units in 2048 gives a horizontal em of 20 pixels. Zero
        // keeps the proportions.
        const std::int32_t width = std::abs(request.width);
        const double xEmPixels = width > 0 ? width * unitsPerEm / averageUnits : emPixels;
        // FreeType takes 1/64 points, and at 72 dpi a point is one pixel, so 20.48 pixels become
        // 1311. The minimum of 1 matters because FreeType reads a zero dimension as "same as the
        // other".
        const FT_F26Dot6 x26 = std::max<FT_F26Dot6>(1, FT_F26Dot6(std::lround(xEmPixels * 64)));
        const FT_F26Dot6 y26 = std::max<FT_F26Dot6>(1, FT_F26Dot6(std::lround(emPixels * 64)));
        if (FT_Set_Char_Size(face_, x26, y26, 72, 72) != 0) return;

        const double yScale = emPixels / unitsPerEm;
        const double xScale = xEmPixels / unitsPerEm;
        metrics_.height = cell;
        metrics_.ascent = std::clamp(roundToInt(winAscent * yScale), 0, cell);
        // Taken as the remainder, not rounded separately, so ascent plus descent always equals the
        // cell height. In the example above: 19 + 5 = 24.
        metrics_.descent = cell - metrics_.ascent;
        metrics_.internalLeading = std::max(0, cell - roundToInt(emPixels));
        if (hhea) {
            // Only the part of the line gap that the cell does not already cover counts. A gap of
            // 200 with a 2300-unit hhea height and a 2400-unit cell leaves 100 units; a negative
            // result becomes 0.
            const double gap = hhea->Line_Gap - (cellUnits - (hhea->Ascender - hhea->Descender));
            metrics_.externalLeading = std::max(0, roundToInt(gap * yScale));
        }
        metrics_.aveCharWidth = std::max(1, roundToInt(averageUnits * xScale));
        metrics_.maxCharWidth = std::max(metrics_.aveCharWidth, roundToInt(face_->max_advance_width * xScale));
        metrics_.weight = request.weight > 0 ? request.weight : FW_NORMAL;

        barThickness_ = std::max(1, roundToInt(face_->underline_thickness * yScale));
        // Rows are counted down from the cell top, while the font measures upwards from the
        // baseline to the bar's centre. Ascent 19, a position of -2 pixels and thickness 1 give
        // row 21.
        underlineTop_ = metrics_.ascent - roundToInt(face_->underline_position * yScale) - barThickness_ / 2;
        // Without a strike-out position in the font, 30 percent of the ascent is used.
        const double strikeUnits = os2 && os2->yStrikeoutPosition > 0 ? os2->yStrikeoutPosition : winAscent * 0.3;
        strikeOutTop_ = metrics_.ascent - roundToInt(strikeUnits * yScale) - barThickness_ / 2;
        valid_ = true;
    }

    // An unmapped code point has index 0, the font's missing-glyph shape. A mapped glyph that
    // fails to load falls back to that shape too; if this also fails, the default Glyph is
    // returned.
    std::unique_ptr<Glyph> render(char32_t codepoint) {  // call with mutex_ held
        auto glyph = std::make_unique<Glyph>();
        FT_UInt index = FT_Get_Char_Index(face_, FT_ULong(codepoint));
        if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | FT_LOAD_RENDER) != 0 &&
            (index == 0 || FT_Load_Glyph(face_, 0, FT_LOAD_DEFAULT | FT_LOAD_RENDER) != 0))
            return glyph;
        const FT_GlyphSlot slot = face_->glyph;
        // The advance is in 1/64 pixel and is rounded to the nearest pixel: 672 (10.5 pixels)
        // gives 704 >> 6 = 11.
        glyph->advance = std::int32_t((slot->advance.x + 32) >> 6);
        glyph->left = slot->bitmap_left;
        glyph->top = slot->bitmap_top;
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph->width = std::int32_t(bitmap.width);
        glyph->rows = std::int32_t(bitmap.rows);
        // The pixels are copied because the face has one glyph slot, which the next load
        // overwrites.
        glyph->coverage.assign(std::size_t(glyph->width) * std::size_t(glyph->rows), 0);
        for (std::int32_t y = 0; y < glyph->rows; ++y) {
            // Source rows are pitch bytes apart and may be padded; the copy is packed at exactly
            // width bytes a row.
            const unsigned char* source = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
            std::uint8_t* target = glyph->coverage.data() + std::size_t(y) * std::size_t(glyph->width);
            for (std::int32_t x = 0; x < glyph->width; ++x) {
                // Monochrome bitmaps hold eight pixels a byte, leftmost in the high bit: x = 10
                // reads byte 1 with mask 0x20. They are spread to 0 or 255 so that callers see one
                // format.
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    target[x] = (source[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
                else
                    target[x] = source[x];
            }
        }
        return glyph;
    }

    FT_Face face_;
    FaceFile file_;
    bool valid_ = false;
    TextMetrics metrics_;
    std::int32_t underlineTop_ = 0;
    std::int32_t strikeOutTop_ = 0;
    std::int32_t barThickness_ = 1;
    std::mutex mutex_;  // guards face_ while rendering, and glyphs_
    std::unordered_map<char32_t, std::unique_ptr<Glyph>> glyphs_;
};

namespace {

// Sized faces by file and size, the most recently used first. Fonts hold their face; the cache
// keeps the last few alive between fonts that are made and deleted for every frame.
std::shared_ptr<SizedFace> sizedFace(const FaceFile& file, const FontRequest& request) {
    using Key = std::tuple<std::string, int, std::int32_t, std::int32_t>;
    static std::mutex mutex;
    static std::list<std::pair<Key, std::shared_ptr<SizedFace>>> recent;
    // The sign of the width is dropped because measure ignores it. Underline and strike-out are
    // absent because each Font keeps its own, so such fonts share one face.
    const Key key{file.file, file.index, request.height, std::abs(request.width)};

    // Locals are destroyed in reverse order, so standing before the guard is what delays the
    // release. Closing a face waits for the library lock, and other cache users need not wait with
    // it.
    std::shared_ptr<SizedFace> evicted;  // released after the cache lock
    std::lock_guard<std::mutex> guard(mutex);
    for (auto it = recent.begin(); it != recent.end(); ++it) {
        if (it->first == key) {
            // splice relinks the node at the front without copying it.
            recent.splice(recent.begin(), recent, it);
            return recent.front().second;
        }
    }
    FT_Face face = nullptr;
    {
        // This lock must end before the SizedFace is made: if its size is refused, its destructor
        // takes the same non-recursive mutex.
        std::lock_guard<std::mutex> libraryGuard(libraryMutex());
        FT_Library lib = library();
        if (!lib || FT_New_Face(lib, file.file.c_str(), file.index, &face) != 0) return nullptr;
        if (!FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            return nullptr;
        }
    }
    // From here the SizedFace owns the FT_Face, so the failure return below needs no FT_Done_Face.
    auto sized = std::make_shared<SizedFace>(face, file, request);
    if (!sized->valid()) return nullptr;
    recent.emplace_front(key, sized);
    if (recent.size() > sizedFaceCacheSize) {
        evicted = std::move(recent.back().second);
        recent.pop_back();
    }
    return sized;
}

}  // namespace

// The face must not be null, as the accessors use it unchecked; both makers in this file test it
// first.
Font::Font(std::shared_ptr<SizedFace> face, const FontRequest& request, Lifetime lifetime)
    : GdiObject(Kind::Font, lifetime), face_(std::move(face)), underline_(request.underline),
      strikeOut_(request.strikeOut) {}

Font::~Font() = default;

const TextMetrics& Font::metrics() const { return face_->metrics(); }
std::int32_t Font::underlineTop() const { return face_->underlineTop(); }
std::int32_t Font::strikeOutTop() const { return face_->strikeOutTop(); }
std::int32_t Font::barThickness() const { return face_->barThickness(); }
// Const for the Font, yet it may render and store a glyph in the shared face, under that face's
// lock.
const Glyph& Font::glyph(char32_t codepoint) const { return face_->glyph(codepoint); }
const std::string& Font::file() const { return face_->file().file; }
const std::string& Font::family() const { return face_->file().family; }

// Sums whole-pixel advances without kerning, so advances of 7, 7 and 3 give 17; empty text gives
// 0.
std::int32_t Font::advanceWidth(std::u32string_view text) const {
    std::int32_t width = 0;
    for (char32_t c : text) width += glyph(c).advance;
    return width;
}

// The empty name and two common Windows faces map to DejaVu Sans, whatever their case. Other names
// pass unchanged to fontconfig.
std::string fontFamilyFor(std::string_view face) {
    auto sameIgnoringCase = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // tolower is undefined for negative values, hence the casts to unsigned char.
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    if (face.empty() || sameIgnoringCase(face, "MS Sans Serif") || sameIgnoringCase(face, "Arial"))
        return "DejaVu Sans";
    return std::string(face);
}

// Null when the size is over the limit, no file matches, the face cannot be opened or sized, or
// memory runs out. Weights from 600 up ask for bold, so 500 is matched as regular.
HFONT createFont(const FontRequest& request) {
    if (std::abs(request.height) > maxFontPixels || std::abs(request.width) > maxFontPixels) return nullptr;
    const auto file = matchFace(fontFamilyFor(request.face), request.weight >= 600, request.italic);
    if (!file) return nullptr;
    auto face = sizedFace(*file, request);
    if (!face) return nullptr;
    return new (std::nothrow) Font(std::move(face), request);
}

// The positional form: unnamed parameters are ignored, any nonzero flag counts as true, and a null
// face name selects the default family.
HFONT createFont(std::int32_t height, std::int32_t width, std::int32_t, std::int32_t, std::int32_t weight,
                 std::uint32_t italic, std::uint32_t underline, std::uint32_t strikeOut, std::uint32_t,
                 std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, const char* face) {
    FontRequest request;
    request.height = height;
    request.width = width;
    request.weight = weight;
    request.italic = italic != 0;
    request.underline = underline != 0;
    request.strikeOut = strikeOut != 0;
    request.face = face ? face : "";
    return createFont(request);
}

// The first call makes both fonts, whichever id it asks for. One that cannot be made stays null
// for the process, and an unknown id gives null as well.
HFONT stockFont(std::int32_t id) {
    auto make = [](std::int32_t height, std::int32_t weight) -> Font* {
        FontRequest request;
        request.height = height;
        request.weight = weight;
        const auto file = matchFace(fontFamilyFor(""), weight >= 600, false);
        if (!file) return nullptr;
        auto face = sizedFace(*file, request);
        if (!face) return nullptr;
        return new (std::nothrow) Font(std::move(face), request, GdiObject::Lifetime::Stock);
    };
    // Made once and kept for the life of the process, like every stock object.
    static Font* const system = make(16, FW_BOLD);
    static Font* const gui = make(13, FW_NORMAL);
    if (id == SYSTEM_FONT) return system;
    if (id == DEFAULT_GUI_FONT) return gui;
    return nullptr;
}

// Decodes strictly, replacing each byte that starts no valid sequence with U+FFFD. The output
// never has more elements than the input has bytes, so one reserve is enough.
std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        // The lead byte gives the length, its payload bits and the smallest value that length may
        // encode. A stray continuation byte matches no case and leaves length at 0.
        if (lead < 0x80) { length = 1; cp = lead; }
        else if ((lead & 0xE0) == 0xC0) { length = 2; cp = lead & 0x1F; minimum = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { length = 3; cp = lead & 0x0F; minimum = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { length = 4; cp = lead & 0x07; minimum = 0x10000; }
        bool ok = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (next & 0x3F);
        }
        // Refuses overlong forms (C0 80 would give 0, below 0x80), surrogates and values past the
        // Unicode range.
        if (ok && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(U'\uFFFD');
            // Moving one byte, not the claimed length, keeps valid text that follows: E2 82 41
            // gives two replacements and then 'A'.
            ++i;  // resynchronise on the next byte
            continue;
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

}  // namespace plat
