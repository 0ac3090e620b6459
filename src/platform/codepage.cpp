/*
 * Converts text between UTF-8 and the system's character set with iconv. The set is the override
 * if one was given, otherwise the one the locale names. localToUtf8 and utf8ToLocal skip the
 * conversion for UTF-8 and ASCII names; everything else goes through convertText, which replaces
 * what it cannot convert instead of failing.
 */
#include "platform/codepage.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <mutex>

namespace plat {

namespace {

std::mutex codePageMutex;
std::string overrideCharset;  // guarded by codePageMutex

const std::string& localeCharset() {
    static const std::string charset = [] {
        // nl_langinfo reports the C locale's set until setlocale has adopted the environment's.
        // This runs once, so later changes of the environment are not noticed.
        std::setlocale(LC_CTYPE, "");
        const char* name = nl_langinfo(CODESET);
        return std::string(name && *name ? name : "ANSI_X3.4-1968");
    }();
    return charset;
}

// Upper case without '-' and '_', so that "utf-8", "UTF8" and "utf_8" compare equal.
std::string normalised(const std::string& charset) {
    std::string out;
    for (char c : charset) {
        if (c == '-' || c == '_') continue;
        out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return out;
}

bool passesBytesUnchanged(const std::string& charset) {
    // ASCII counts as well, so bytes above 0x7F pass through untouched there. The fallback name
    // "ANSI_X3.4-1968" normalises to "ANSIX3.41968".
    const std::string n = normalised(charset);
    return n == "UTF8" || n == "ANSIX3.41968" || n == "ASCII" || n == "USASCII" || n == "646" ||
           n == "POSIX" || n == "C";
}

// Length of the UTF-8 sequence starting at text[0] as far as its bytes are well formed, at least 1.
std::size_t utf8SequenceLength(const char* text, std::size_t left) {
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    // Bytes that cannot start a sequence, such as 0x80 or 0xC0, keep the length 1. E2 82 followed
    // by "a" gives 2, so the "a" is not swallowed with the broken sequence.
    std::size_t want = 1;
    if (lead >= 0xC2 && lead <= 0xDF) want = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) want = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) want = 4;
    std::size_t n = 1;
    while (n < want && n < left && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
    return n;
}

class Converter {
public:
    Converter(const std::string& from, const std::string& to)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (valid()) iconv_close(cd_);
    }
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// The replacement character in the target set; '?' itself when the set cannot be asked.
std::string replacementIn(const std::string& to) {
    // The target set may encode '?' in other bytes than ASCII does, so the character is converted
    // like any other text.
    Converter cd("UTF-8", to);
    if (!cd.valid()) return "?";
    char in[] = "?";
    char* inPtr = in;
    std::size_t inLeft = 1;
    char out[16];
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    if (iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return "?";
    return std::string(out, std::size_t(outPtr - out));
}

}  // namespace

std::string systemCodePage() {
    {
        std::lock_guard lock(codePageMutex);
        // An empty override means none, so setting an empty name brings the locale's set back.
        if (!overrideCharset.empty()) return overrideCharset;
    }
    return localeCharset();
}

bool systemCodePageIsUtf8() { return passesBytesUnchanged(systemCodePage()); }

void setSystemCodePage(const std::string& charset) {
    std::lock_guard lock(codePageMutex);
    overrideCharset = charset;
}

std::string convertText(std::string_view text, const std::string& from, const std::string& to) {
    if (text.empty()) return {};
    if (normalised(from) == normalised(to)) return std::string(text);
    Converter cd(from, to);
    // When iconv does not know the pair of sets, the text is returned unconverted.
    if (!cd.valid()) return std::string(text);

    const bool fromUtf8 = normalised(from) == "UTF8";
    std::string replacement;  // made on first need
    std::string out;
    char buffer[4096];
    // iconv takes a non-const input pointer but does not write through it.
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    while (true) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // Once the input is used up, one more round with null input makes iconv write any closing
        // shift sequence a stateful set needs.
        const bool flushing = inLeft == 0;
        const std::size_t r = flushing ? iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft)
                                       : iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        const int error = r == static_cast<std::size_t>(-1) ? errno : 0;
        out.append(buffer, std::size_t(outPtr - buffer));
        // The buffer was full. Its content is already appended and iconv has advanced the input,
        // so the next round goes on with an empty buffer.
        if (error == E2BIG) continue;
        if (flushing) break;
        if (error == EILSEQ || error == EINVAL) {
            if (replacement.empty()) replacement = replacementIn(to);
            out += replacement;
            if (error == EINVAL) break;  // an incomplete sequence at the end
            // Skipping the whole sequence gives one replacement per character: E2 82 AC, which
            // ISO-8859-1 cannot hold, becomes one "?" and not three. The length is at least 1, so
            // the loop moves on.
            const std::size_t skip = fromUtf8 ? utf8SequenceLength(in, inLeft) : 1;
            in += skip;
            inLeft -= skip;
            // This puts the descriptor back into its initial state before the text after the bad
            // bytes is converted.
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        if (error != 0) break;  // no other error is documented; keep what was converted
        if (inLeft == 0) continue;  // flush the shift state next round
    }
    return out;
}

std::string localToUtf8(std::string_view text) {
    const std::string charset = systemCodePage();
    if (passesBytesUnchanged(charset)) return std::string(text);
    return convertText(text, charset, "UTF-8");
}

std::string utf8ToLocal(std::string_view text) {
    const std::string charset = systemCodePage();
    if (passesBytesUnchanged(charset)) return std::string(text);
    return convertText(text, "UTF-8", charset);
}

}  // namespace plat
