// Helpers the whole control shares: text conversion between the system code page and UTF-8, the
// user folder, folder creation level by level, free disk space, lower-casing, and the search for a
// firmware file by the model text in its scrambled header.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// A copy of the text in the system code page, or nullptr for a missing or empty text.
std::unique_ptr<char[]> Utf8ToLocal(const char* utf8);
// A copy of the text in UTF-8, or nullptr for a missing or empty text.
std::unique_ptr<char[]> LocalToUtf8(const char* local);
// The UTF-8 form; "" for a missing or empty text.
std::string LocalToUtf8String(const char* local);
// The system code page form; "" for a missing or empty text.
std::string Utf8ToLocalString(const char* utf8);

// The user folder, in the system code page: USERPROFILE when set and not empty, else HOME when
// set and not empty, else the home folder of the user database entry, else "/tmp". Read afresh on
// every call.
std::string GetUserFolder();

// Creates the folder and every missing level above it, one by one ("/" needs nothing). 0 when the
// folder exists afterwards, -1 when a level cannot be created (levels made before stay) or the
// path is missing, empty or longer than kMaxPathLength. A level that exists as a file counts as
// existing; the next level below it then fails.
int MakeDirs(const char* path);

constexpr std::size_t kMaxPathLength = 4095;

// Bytes available to the calling user on the volume holding the path; 0 for a missing path or
// when the volume cannot be asked. Goes through plat::freeSpace, whose provider tests replace.
std::uint64_t GetFreeSpace(const char* path);

// Turns every ASCII upper-case letter into lower case, in place; returns the text (nullptr stays).
// Bytes of multibyte characters are left alone.
char* ToLower(char* text);

// The firmware header: the first kUpgradeHeaderSize bytes of a firmware file, scrambled by an
// exclusive or with a 16-byte key; byte i uses key entry ((i mod 16) + (i div 16)) mod 16. After
// descrambling, bytes 44..61 hold the model text, padded with zero bytes.
constexpr std::size_t kUpgradeHeaderSize = 64;
constexpr std::size_t kUpgradeModelOffset = 44;
constexpr std::size_t kUpgradeModelLength = 18;
using UpgradeHeaderKey = std::array<std::uint8_t, 16>;

// The key in use: the one set with SetUpgradeHeaderKey, else the environment variable
// ZELVANE_FIRMWARE_HEADER_KEY when it holds exactly 32 hexadecimal digits, else the default, the
// 16 bytes of the ASCII text "Zelvane firmware" (see docs/config.md).
UpgradeHeaderKey GetUpgradeHeaderKey();
void SetUpgradeHeaderKey(const UpgradeHeaderKey& key);
void ResetUpgradeHeaderKey();
UpgradeHeaderKey DefaultUpgradeHeaderKey();

// Descrambles (or, the operation being its own inverse, scrambles) a header in place.
void DescrambleUpgradeHeader(std::uint8_t* header, std::size_t size, const UpgradeHeaderKey& key);

// The model text of a descrambled header (up to its first zero byte, at most 18 characters).
std::string UpgradeHeaderModel(const std::uint8_t* header);

// Searches the folder depth first, in the order the file system lists it, for the first file whose
// header names exactly the model, and puts its path (folder + "/" + name) into *path. Folders whose
// name begins with "." are not entered, and no folder is entered twice. A symbolic link is followed
// only when it leads below the folder (a link out of it, such as one to "/", is skipped), at most
// kUpgradeSearchMaxDepth levels are entered below the folder, and the search gives up after
// kUpgradeSearchMaxEntries entries, so that a huge tree cannot stall the control. Files that cannot
// be opened or are shorter than the header are skipped. 0 when found, -1 otherwise (also for a
// missing folder or model).
int FindUpgradeFile(const char* folder, const char* model, std::string* path);
// The same with another entry budget (for tests).
int FindUpgradeFile(const char* folder, const char* model, std::string* path, std::size_t maxEntries);

constexpr int kUpgradeSearchMaxDepth = 16;
constexpr std::size_t kUpgradeSearchMaxEntries = 20000;
