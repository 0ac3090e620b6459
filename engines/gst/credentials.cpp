/*
 * Obtains a user and password from authentication text or from a URL, cuts user information out of
 * URLs, and converts base64. The text is tried first, and the URL only when the text yields
 * neither a user nor a password. Parsing, stripping and redacting all locate the user information
 * through userInfoEnd, so a change there affects all three. No state is kept between calls.
 */
#include "credentials.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kovel {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two hex digits after the "%", which also keeps stoi from throwing. "%2F" becomes
        // "/", while "%zz" or a trailing "%4" stays as it is.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1]) &&
            std::isxdigit((unsigned char)text[i + 2])) {
            out.push_back(char(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool allDigits(const std::string& text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (!std::isdigit((unsigned char)text[i])) return false;
    return true;
}

// The position of the "@" that ends the URL's user information (after hostStart), or npos.
std::size_t userInfoEnd(const std::string& url, std::size_t hostStart, bool eager) {
    // The search ends at the query or fragment, so an "@" behind "?" or "#" is not taken for the
    // end of the user information.
    std::size_t end = std::min(url.find_first_of("?#", hostStart), url.size());
    std::size_t slash = std::min(url.find('/', hostStart), end);
    std::size_t at = url.rfind('@', slash);
    if (at != std::string::npos && at >= hostStart && at < slash) return at;
    // No "@" before the first "/": a raw "/" in the password, when the text before that "/" is
    // "user:password" rather than "host:port" (or, eagerly, whenever it has a colon).
    std::size_t colon = url.find(':', hostStart);
    if (colon == std::string::npos || colon >= slash) return std::string::npos;
    // In "host:554/a@b" the digits read as a port and nothing is cut. The eager mode skips this
    // test and treats the "@" as the end of a password.
    if (!eager && colon + 1 < slash && allDigits(url, colon + 1, slash)) return std::string::npos;
    std::size_t firstAt = url.find('@', slash);
    if (firstAt == std::string::npos || firstAt >= end) return std::string::npos;
    // The host follows the last "@" before the next "/" (a password may hold "@" as well).
    std::size_t hostEnd = std::min(url.find('/', firstAt), end);
    // For "user:pa/s@s@host/x" firstAt is the first "@" and hostEnd the "/" before "x", so the
    // search backwards finds the second "@". It cannot fail, as firstAt lies before hostEnd.
    return url.rfind('@', hostEnd - 1);
}

std::string withoutUserInfo(const std::string& url, bool eager) {
    std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    std::size_t hostStart = scheme + 3;
    std::size_t at = userInfoEnd(url, hostStart, eager);
    if (at == std::string::npos) return url;
    return url.substr(0, hostStart) + url.substr(at + 1);
}

bool splitUserPassword(const std::string& text, Credentials& out) {
    // Only the first colon separates: "admin:a:b" gives user "admin" and password "a:b". Text
    // without a colon is all user.
    std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        out.user = text;
        out.password.clear();
    } else {
        out.user = text.substr(0, colon);
        out.password = text.substr(colon + 1);
    }
    return out.present();
}

}  // namespace

Credentials parseCredentials(const char* authText, const std::string& url) {
    Credentials credentials;
    std::string text = authText ? authText : "";
    if (!text.empty()) {
        if (text.size() > 6 && strncasecmp(text.c_str(), "Basic ", 6) == 0) {
            std::string decoded;
            // Undecodable base64 leaves the credentials empty, so control goes on to the URL.
            if (base64Decode(text.substr(6), decoded)) splitUserPassword(decoded, credentials);
        } else {
            splitUserPassword(text, credentials);
        }
        if (credentials.present()) return credentials;
    }
    std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return credentials;
    std::size_t hostStart = scheme + 3;
    std::size_t at = userInfoEnd(url, hostStart, false);
    if (at == std::string::npos) return credentials;
    std::string userInfo = url.substr(hostStart, at - hostStart);
    Credentials fromURL;
    std::size_t colon = userInfo.find(':');
    // Splitting comes before decoding, so an encoded colon ("%3A") in the user name does not act
    // as the separator. Without a colon, substr takes the whole text.
    fromURL.user = percentDecode(userInfo.substr(0, colon));
    if (colon != std::string::npos) fromURL.password = percentDecode(userInfo.substr(colon + 1));
    return fromURL;
}

std::string stripUserInfo(const std::string& url) { return withoutUserInfo(url, false); }

std::string redactURL(const std::string& url) { return withoutUserInfo(url, true); }

std::string base64Encode(const unsigned char* data, std::size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < size; i += 3) {
        unsigned v = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8 | data[i + 2];
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    // One byte left over: "M" becomes "TQ==", two characters carrying its 8 bits plus four zero
    // bits.
    if (i + 1 == size) {
        unsigned v = unsigned(data[i]) << 16;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == size) {
        unsigned v = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

// On failure out may hold the bytes decoded so far, so callers must check the result.
bool base64Decode(const std::string& text, std::string& out) {
    out.clear();
    unsigned accumulator = 0;
    int bits = 0;
    int padding = 0;
    for (char c : text) {
        if (std::isspace((unsigned char)c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) return false;  // data after padding
        const char* found = std::strchr(alphabet, c);
        // strchr also matches the terminating zero of the alphabet, hence the separate test for a
        // zero character.
        if (!found || c == '\0') return false;
        accumulator = (accumulator << 6) | unsigned(found - alphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((accumulator >> bits) & 0xFF));
        }
    }
    // Six leftover bits mean a lone final character, too few for a byte: "T" fails. "TQ" passes
    // without its padding, with four bits left over.
    return padding <= 2 && bits < 6;
}

}  // namespace kovel
