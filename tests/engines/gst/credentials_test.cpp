// The user information of the URLs the page gives: cut out of what reaches the device's client and
// the traces, and read as the credentials when the authentication text is empty, also when a
// password holds a raw "/" or "@".
#include "credentials.h"

#include <gtest/gtest.h>

namespace {

TEST(Credentials, UserInformationIsCutUpToTheLastAtOfTheAuthority) {
    struct Case {
        const char* url;
        const char* stripped;  // stripUserInfo
        const char* traced;    // redactURL
        const char* user;
        const char* password;
    } cases[] = {
        {"rtsp://10.0.0.5:554/PSIA/streaming/channels/101", "rtsp://10.0.0.5:554/PSIA/streaming/channels/101",
         "rtsp://10.0.0.5:554/PSIA/streaming/channels/101", "", ""},
        {"rtsp://admin:pw@10.0.0.5/p", "rtsp://10.0.0.5/p", "rtsp://10.0.0.5/p", "admin", "pw"},
        {"rtsp://admin:p%2Fw%40x@10.0.0.5/p", "rtsp://10.0.0.5/p", "rtsp://10.0.0.5/p", "admin", "p/w@x"},
        {"rtsp://admin:p@ss@10.0.0.5/p", "rtsp://10.0.0.5/p", "rtsp://10.0.0.5/p", "admin", "p@ss"},
        // A raw "/" in the password.
        {"rtsp://admin:pa/ss@10.0.0.5:554/p", "rtsp://10.0.0.5:554/p", "rtsp://10.0.0.5:554/p", "admin", "pa/ss"},
        {"http://admin:a/b/c@dev/cgi?x=1", "http://dev/cgi?x=1", "http://dev/cgi?x=1", "admin", "a/b/c"},
        {"rtsp://admin:p/a@s@10.0.0.5/p", "rtsp://10.0.0.5/p", "rtsp://10.0.0.5/p", "admin", "p/a@s"},
        {"rtsp://admin:pa/ss@10.0.0.5", "rtsp://10.0.0.5", "rtsp://10.0.0.5", "admin", "pa/ss"},
        // All digits before the raw "/" look like a port: only the traces cut them.
        {"rtsp://admin:1234/5678@10.0.0.5/p", "rtsp://admin:1234/5678@10.0.0.5/p", "rtsp://10.0.0.5/p", "", ""},
        // An "@" in the path or the query is not user information.
        {"http://dev/files/a@b.jpg", "http://dev/files/a@b.jpg", "http://dev/files/a@b.jpg", "", ""},
        {"http://dev/s?mail=a@b/c", "http://dev/s?mail=a@b/c", "http://dev/s?mail=a@b/c", "", ""},
        {"/home/user/a@b.mp4", "/home/user/a@b.mp4", "/home/user/a@b.mp4", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(kovel::stripUserInfo(c.url), c.stripped);
        EXPECT_EQ(kovel::redactURL(c.url), c.traced);
        kovel::Credentials fromURL = kovel::parseCredentials("", c.url);
        EXPECT_EQ(fromURL.user, c.user);
        EXPECT_EQ(fromURL.password, c.password);
    }
    kovel::Credentials given = kovel::parseCredentials("root:x:y", "rtsp://admin:pa/ss@10.0.0.5/p");
    EXPECT_EQ(given.user, "root");
    EXPECT_EQ(given.password, "x:y");
}

}  // namespace
