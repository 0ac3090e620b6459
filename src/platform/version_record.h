// Version records of our ELF files. ELF has no version resource; our libraries carry one in a
// section named ".zelvane_version" that the build adds (cmake/ZelvaneVersion.cmake): pairs of
// NUL-terminated texts, an item name followed by its value, such as "FileVersion" and "1, 0, 0, 5".
// The reader parses the ELF header and section table with plain reads (the file is never loaded or
// mapped), checks every offset and size against the file, and reads 32- and 64-bit files of either
// byte order.
#pragma once

#include <optional>
#include <string>

namespace plat {

constexpr const char* versionSectionName = ".zelvane_version";
constexpr const char* noVersion = "0, 0, 0, 0";

// The value of the item in the file's version record; nothing when the file cannot be read, is
// not ELF, is truncated or malformed, or has no record or no such item.
std::optional<std::string> findVersionItem(const std::string& path, const std::string& item);

// The same, with "0, 0, 0, 0" when there is none.
std::string readVersionRecord(const std::string& path, const std::string& item = "FileVersion");

}  // namespace plat
