// The system code page and conversions between it and UTF-8.
//
// The system code page is the character set of the process's locale (LC_CTYPE taken from the
// environment once, on first use). Under a UTF-8 locale, and under the plain C/POSIX locale whose
// ASCII set is a subset of UTF-8, the conversions are copies: bytes pass unchanged, so no file name
// is ever mangled. Under any other character set iconv converts; a byte sequence that is not valid
// in the source set, and a character the target set cannot hold, each become one '?'. Conversions
// never fail and never read past their input.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The character set name of the system code page, as iconv knows it ("UTF-8", "ISO-8859-1", ...).
std::string systemCodePage();

// True when conversions to and from the system code page are copies.
bool systemCodePageIsUtf8();

// Replaces the system code page for this process (tests use it to run under another character
// set without changing the process's locale); an empty name goes back to the locale's.
void setSystemCodePage(const std::string& charset);

std::string localToUtf8(std::string_view text);
std::string utf8ToLocal(std::string_view text);

// Converts between two character sets named as iconv names them, with the replacement rules above.
// An unknown character set gives a copy of the text.
std::string convertText(std::string_view text, const std::string& from, const std::string& to);

}  // namespace plat
