// Version texts of the control's files and the update check. A version text is the "FileVersion"
// item of a file's version record (plat::readVersionRecord), conventionally four numbers with
// commas and spaces ("1, 0, 0, 5"); a file without a record has "0, 0, 0, 0". The build stamps
// libzelvane.so and libkovel.so (cmake/ZelvaneVersion.cmake).
#pragma once

#include <string>

// The control's own file in its folder: the file whose version the page is told.
inline constexpr const char* kControlFileName = "libzelvane.so";

// The item's text in the file's version record, or "0, 0, 0, 0".
std::string ReadVersionString(const std::string& path, const char* item);

// Compares two version texts part by part (parts split at commas, each read like atoi, an empty
// part as 0): -1 when a is older, 1 when newer, 0 when equal or when one list ends first.
int CompareVersions(const char* a, const char* b);

// The text without spaces and with every comma turned into a point: "1, 0, 0, 5" -> "1.0.0.5".
std::string DottedVersion(const char* text);

// The update check on a required-versions document (UTF-8): true when a file listed under the
// "Platform" element named "win32" is older in the module folder than the version required for
// it. False on every error, with a message on the standard output for a document that does not
// parse, lacks "FileVersion" or lacks that "Platform". Listed names that would leave the module
// folder (absolute, or with a ".." level) are not files of the installation and are skipped.
bool CheckPluginUpdate(const char* requiredVersionsXml, const std::string& moduleFolder);

// The plugin version document for the control file in the module folder:
// <?xml version="1.0" encoding="utf-8"?><Information><PluginVersion><Version>1.0.0.5</Version>...
std::string BuildPluginVersion(const std::string& moduleFolder);
