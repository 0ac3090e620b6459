/*
 * Converts bytes to Base64 text and back through two constant tables, one from 6-bit value to
 * character and one from character to value or class. The size methods let a caller work out a
 * buffer beforehand. The vector form of decode makes two passes over the text: decodedSize checks
 * the characters and gives the size, then the buffer form does the decoding. No state is kept
 * between calls.
 */
#include "xml/base64_codec.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kGroupsPerLine = 18;

// Value of each character: 0..63, kPad for "=", kSkip for whitespace, kIllegal otherwise.
constexpr signed char kPad = -2;
constexpr signed char kSkip = -3;
constexpr signed char kIllegal = -1;

// The constructor marks every byte illegal first and then overwrites the accepted ones, so the
// order of its steps matters. Lookups go through unsigned char because a plain char may be
// negative and would index before the array.
struct DecodeTable {
    signed char value[256] = {};
    constexpr DecodeTable() {
        for (signed char& v : value) {
            v = kIllegal;
        }
        for (int i = 0; i < 64; ++i) {
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
        }
        value[static_cast<unsigned char>('=')] = kPad;
        for (unsigned char c : {' ', '\t', '\r', '\n'}) {
            value[c] = kSkip;
        }
    }
};
constexpr DecodeTable kDecode;

}  // namespace

std::int32_t Base64Codec::encodedSize(std::int32_t byteCount, XMLLayout layout) {
    // Rounds up to whole groups and adds one for the NUL: 4 bytes give (3 / 3) * 4 + 5 = 9, two
    // groups and the terminator. For 0 bytes, -1 / 3 is 0, so the result is 5.
    std::int32_t size = ((byteCount - 1) / 3) * 4 + 5;
    if (layout == XMLLayout::formatted) {
        // One line feed per full line of groups, counting a final partial group too.
        size += ((byteCount + 2) / 3) / kGroupsPerLine;
    }
    return size;
}

std::string Base64Codec::encode(const unsigned char* bytes, std::size_t count, XMLLayout layout) {
    std::string out;
    if (bytes == nullptr || count == 0) {
        return out;
    }
    std::size_t groups = (count + 2) / 3;
    out.reserve(groups * 4 + (layout == XMLLayout::formatted ? groups / kGroupsPerLine : 0));
    std::size_t group = 0;
    for (std::size_t i = 0; i < count; i += 3) {
        std::size_t left = count - i;
        // Up to three bytes are packed into 24 bits from the top and cut into four 6-bit indexes;
        // missing bytes count as zero and their places become "=". The single byte 0x4D gives
        // indexes 19 and 16, so the text is TQ==.
        std::uint32_t chunk = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (left > 1) chunk |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (left > 2) chunk |= bytes[i + 2];
        out += kAlphabet[(chunk >> 18) & 63];
        out += kAlphabet[(chunk >> 12) & 63];
        out += left > 1 ? kAlphabet[(chunk >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[chunk & 63] : '=';
        // The count advances only for formatted output, since && skips the increment otherwise.
        if (layout == XMLLayout::formatted && ++group % kGroupsPerLine == 0) {
            out += '\n';
        }
    }
    return out;
}

std::int32_t Base64Codec::decodedSize(const char* text, XMLError* error) {
    std::int64_t significant = 0;
    std::int64_t trailingPads = 0;
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        signed char value = kDecode.value[static_cast<unsigned char>(*p)];
        if (value == kSkip) {
            continue;
        }
        if (value == kIllegal) {
            if (error != nullptr) {
                *error = kBase64IllegalCharacter;
            }
            return 0;
        }
        ++significant;
        // A value character after a pad resets the run, so only pads at the very end reduce the
        // size.
        trailingPads = value == kPad ? trailingPads + 1 : 0;
    }
    if (error != nullptr) {
        *error = significant % 4 != 0 ? kBase64LengthWarning : kXMLNoError;
    }
    // QUI= has 4 significant characters and 1 pad, so s is 2 and the size is (2 * 3 + 3) / 4 = 2.
    // Without characters s is -1 and the size 0.
    std::int64_t s = significant - trailingPads - 1;
    std::int64_t size = (s * 3 + 3) / 4;
    return size > 0 ? static_cast<std::int32_t>(size) : 0;
}

XMLError Base64Codec::decode(const char* text, unsigned char* out, std::int32_t capacity,
                             std::int32_t* written) {
    std::int32_t count = 0;
    auto finish = [&](XMLError error) {
        if (written != nullptr) {
            *written = count;
        }
        return error;
    };
    auto emit = [&](unsigned value) {
        if (count >= capacity) {
            return false;
        }
        out[count++] = static_cast<unsigned char>(value);
        return true;
    };
    unsigned values[4] = {};
    int inGroup = 0;
    int pads = 0;        // "=" seen in the current group
    bool ended = false;  // a padded group ended the data
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        signed char value = kDecode.value[static_cast<unsigned char>(*p)];
        if (value == kSkip) {
            continue;
        }
        // Whitespace may still follow a padded group, because it is skipped before this test.
        if (value == kIllegal || ended) {
            return finish(kBase64IllegalCharacter);
        }
        if (value == kPad) {
            // Padding fills the last one or two places of a group.
            if (inGroup < 2) {
                return finish(kBase64IllegalCharacter);
            }
            ++pads;
            values[inGroup++] = 0;
        } else {
            if (pads > 0) {
                return finish(kBase64IllegalCharacter);
            }
            values[inGroup++] = static_cast<unsigned>(value);
        }
        if (inGroup == 4) {
            unsigned chunk = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
            // Each pad withholds one byte: no pads emit three, one pad two, two pads one.
            if (!emit(chunk >> 16) || (pads < 2 && !emit((chunk >> 8) & 0xFF)) ||
                (pads < 1 && !emit(chunk & 0xFF))) {
                return finish(kBase64OutputTooSmall);
            }
            ended = pads > 0;
            inGroup = 0;
            pads = 0;
        }
    }
    if (inGroup == 0) {
        return finish(kXMLNoError);
    }
    // The text ends inside a group: keep the whole bytes its characters carry.
    if (pads == 0) {
        // Two characters carry 12 bits, hence one whole byte, and three carry 18, hence two; a
        // single one gives none. With two characters values[2] may be left over from the previous
        // group, but the shift by 16 drops it.
        unsigned chunk = (values[0] << 18) | (values[1] << 12) | (values[2] << 6);
        if ((inGroup >= 2 && !emit(chunk >> 16)) || (inGroup >= 3 && !emit((chunk >> 8) & 0xFF))) {
            return finish(kBase64OutputTooSmall);
        }
    } else if (inGroup == 3 && !emit(((values[0] << 18) | (values[1] << 12)) >> 16)) {
        return finish(kBase64OutputTooSmall);
    }
    return finish(kBase64TruncatedWarning);
}

std::vector<unsigned char> Base64Codec::decode(const char* text, XMLError* error) {
    XMLError sizeError = kXMLNoError;
    std::int32_t size = decodedSize(text, &sizeError);
    std::vector<unsigned char> bytes;
    // Only an illegal character ends here; a length warning goes on to decode, whose own result is
    // what the caller gets.
    if (sizeError == kBase64IllegalCharacter) {
        if (error != nullptr) {
            *error = sizeError;
        }
        return bytes;
    }
    bytes.resize(static_cast<std::size_t>(size));
    std::int32_t written = 0;
    XMLError result = decode(text, bytes.data(), size, &written);
    bytes.resize(static_cast<std::size_t>(written));
    if (error != nullptr) {
        *error = result;
    }
    return bytes;
}
