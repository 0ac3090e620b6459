// Reading and writing XML files.
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xml/xml_node.h"

namespace {

// Reads a whole file; false when it cannot be opened or read.
bool readWholeFile(const char* path, std::string& content) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return false;
    }
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        content.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        content.append(buffer, got);
        if (got < sizeof buffer) {
            ok = std::ferror(file) == 0;
            break;
        }
    }
    std::fclose(file);
    return ok;
}

// UTF-16 little-endian: a leading byte-order mark FF FE, or (without one) an even length, a first
// character below 256 that is not NUL, and a zero high byte in at least half of the first 256
// characters. UTF-8 text, which has no NUL bytes, never passes the second test.
bool looksLikeUtf16LittleEndian(const std::string& content) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(content.data());
    std::size_t size = content.size();
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        return true;
    }
    if (size < 2 || size % 2 != 0 || bytes[0] == 0 || bytes[1] != 0) {
        return false;
    }
    std::size_t units = size / 2 < 256 ? size / 2 : 256;
    std::size_t zeroHigh = 0;
    for (std::size_t i = 0; i < units; ++i) {
        if (bytes[2 * i + 1] == 0) {
            ++zeroHigh;
        }
    }
    return zeroHigh * 2 >= units;
}

// Converts UTF-16 little-endian (without its byte-order mark) to UTF-8. Unpaired surrogates
// become U+FFFD; a final odd byte is ignored. False when iconv is unavailable.
bool utf16LittleEndianToUtf8(const char* data, std::size_t size, std::string& out) {
    iconv_t converter = iconv_open("UTF-8", "UTF-16LE");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    // At most 3 bytes per 16-bit unit (a surrogate pair, two units, gives 4).
    out.assign(size / 2 * 3 + 4, '\0');
    char* input = const_cast<char*>(data);
    std::size_t inputLeft = size;
    char* output = out.data();
    std::size_t outputLeft = out.size();
    while (inputLeft >= 2) {
        if (iconv(converter, &input, &inputLeft, &output, &outputLeft) != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno == EILSEQ && outputLeft >= 3) {
            std::memcpy(output, "\xEF\xBF\xBD", 3);
            output += 3;
            outputLeft -= 3;
            input += 2;
            inputLeft -= 2;
            continue;
        }
        break;  // EINVAL: a sequence cut short by the end of the data
    }
    iconv_close(converter);
    out.resize(out.size() - outputLeft);
    return true;
}

}  // namespace

XMLNode XMLNode::parseFile(const char* path, const char* tag, XMLResults* results) {
    if (results != nullptr) {
        results->line = 0;
        results->column = 0;
    }
    auto failWith = [results](XMLError error) {
        if (results != nullptr) {
            results->error = error;
        }
        return XMLNode();
    };
    std::string content;
    if (path == nullptr || !readWholeFile(path, content)) {
        return failWith(kXMLFileNotFound);
    }
    if (content.empty()) {
        return failWith(kXMLNoData);
    }
    if (looksLikeUtf16LittleEndian(content)) {
        std::size_t skip = (static_cast<unsigned char>(content[0]) == 0xFF &&
                            static_cast<unsigned char>(content[1]) == 0xFE) ? 2 : 0;
        std::string converted;
        if (!utf16LittleEndianToUtf8(content.data() + skip, content.size() - skip, converted) ||
            converted.empty()) {
            return failWith(kXMLCharacterConversion);
        }
        return parseString(converted.c_str(), tag, results);
    }
    const char* text = content.c_str();
    if (content.size() >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
    }
    return parseString(text, tag, results);
}

namespace {

// Writes the tree's bytes to file and closes it.
XMLError writeTreeTo(const XMLNode& node, std::FILE* file, XMLLayout layout);

}  // namespace

XMLError XMLNode::writeToFile(const char* path, XMLLayout layout) const {
    std::FILE* file = path != nullptr ? std::fopen(path, "wb") : nullptr;
    if (file == nullptr) return kXMLCannotOpenForWriting;
    return writeTreeTo(*this, file, layout);
}

XMLError XMLNode::writeToDescriptor(int fd, XMLLayout layout) const {
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        if (fd >= 0) ::close(fd);
        return kXMLCannotOpenForWriting;
    }
    return writeTreeTo(*this, file, layout);
}

namespace {

XMLError writeTreeTo(const XMLNode& node, std::FILE* file, XMLLayout layout) {
    std::int32_t length = 0;
    char* text = node.toXmlString(layout, &length);
    static const char kHeader[] = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    bool ok = node.isDeclaration() ? std::fwrite(kHeader, 1, 3, file) == 3
                              : std::fwrite(kHeader, 1, sizeof kHeader - 1, file) == sizeof kHeader - 1;
    ok = ok && length > 0 &&
         std::fwrite(text, 1, static_cast<std::size_t>(length), file) == static_cast<std::size_t>(length);
    ok = (std::fclose(file) == 0) && ok;
    std::free(text);
    return ok ? kXMLNoError : kXMLCannotWrite;
}

}  // namespace
