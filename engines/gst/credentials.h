// The authentication text that the control passes with every URL, and how it reaches the device.
//
// Accepted forms:
//   ""                      no credentials (the URL's own "user:password@" is used when present)
//   "user:password"         the password may hold further colons
//   "Basic <base64>"        a ready HTTP Basic value; it is decoded to user and password
// RTSP hands user and password to the RTSP client, which answers Basic and Digest challenges.
// HTTP lets libcurl answer Basic and Digest challenges with them. The text is never traced.
#pragma once

#include <string>

namespace kovel {

struct Credentials {
    std::string user;
    std::string password;
    bool present() const { return !user.empty() || !password.empty(); }
};

// Credentials from the authentication text, or failing that from the URL's user information.
Credentials parseCredentials(const char* authText, const std::string& url);

// The URL without user information. The user information runs to the last "@" of the authority;
// a password holding a raw "/" (which should have been written %2F) is recognised by the text
// before that "/" not being a host and port ("user:pa/ss@host/..."), and is cut as well.
std::string stripUserInfo(const std::string& url);

// The URL with its user information cut out, for traces. It cuts more eagerly than stripUserInfo:
// also after an all-digit password holding a raw "/" ("user:1234/5678@host/..."), at the price of
// cutting a little more of the rare URL with a port and an "@" in its path.
std::string redactURL(const std::string& url);

std::string base64Encode(const unsigned char* data, std::size_t size);
inline std::string base64Encode(const std::string& text) {
    return base64Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
// False for text that is not base64 (whitespace is skipped).
bool base64Decode(const std::string& text, std::string& out);

}  // namespace kovel
