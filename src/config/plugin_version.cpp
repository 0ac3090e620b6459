/*
 * Reads, compares and reports the version texts of installed files. CheckPluginUpdate takes each
 * file name and required version from the page's XML, reads the installed version through
 * ReadVersionString and lets CompareVersions decide, stopping at the first file that is too old.
 * BuildPluginVersion goes the other way: it reads the control file's version, puts it into dotted
 * form and wraps it in XML. The functions keep no state between calls.
 */
#include "config/plugin_version.h"

#include "config/decimal_text.h"
#include "platform/version_record.h"
#include "config/xml_find.h"
#include "xml/xml_node.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Spaces and empty parts in the middle are kept: "1, 0,,5" gives "1", " 0", "" and "5", while
// "1,0," gives two parts. A null text gives none.
std::vector<std::string> versionParts(const char* text) {
    std::vector<std::string> parts;
    if (!text) return parts;
    std::string current;
    for (const char* c = text; *c; ++c) {
        if (*c == ',') {
            parts.push_back(current);
            current.clear();
        } else {
            current += *c;
        }
    }
    if (!current.empty()) parts.push_back(current);  // nothing after a final comma adds no part
    return parts;
}

// A name the page lists must stay inside the module folder.
bool staysInFolder(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    std::size_t start = 0;
    // Checks one path level per round: "a/../b" fails at its second level, while "a..b" passes as
    // an ordinary name. After the last level start is size + 1, which ends the loop.
    while (start <= name.size()) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        if (name.compare(start, slash - start, "..") == 0 && slash - start == 2) return false;
        start = slash + 1;
    }
    return true;
}

}  // namespace

std::string ReadVersionString(const std::string& path, const char* item) {
    if (path.empty() || !item || !*item) return plat::noVersion;
    return plat::readVersionRecord(path, item);
}

int CompareVersions(const char* a, const char* b) {
    const std::vector<std::string> left = versionParts(a);
    const std::vector<std::string> right = versionParts(b);
    // Only the parts both lists have are compared, so "1, 2" and "1, 2, 5" count as equal, as does
    // anything against an empty text.
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        // Parts are compared as numbers, so 10 is newer than 9, which a text comparison would get
        // wrong.
        const int x = LeadingInt(left[i].c_str());
        const int y = LeadingInt(right[i].c_str());
        if (x < y) return -1;
        if (x > y) return 1;
    }
    return 0;
}

std::string DottedVersion(const char* text) {
    std::string out;
    if (!text) return out;
    for (const char* c = text; *c; ++c) {
        if (*c == ' ') continue;
        out += *c == ',' ? '.' : *c;
    }
    return out;
}

bool CheckPluginUpdate(const char* requiredVersionsXml, const std::string& moduleFolder) {
    if (moduleFolder.empty() || !requiredVersionsXml || !*requiredVersionsXml) return false;
    XMLResults results;
    const XMLNode document = XMLNode::parseString(requiredVersionsXml, nullptr, &results);
    if (results.error != kXMLNoError && results.error != kXMLUnmatchedEndTagWarning) {
        std::printf("XML parseString error:%d\n", int(results.error));
        // Flushed at once so that the message also shows promptly when the output is buffered, as
        // with a pipe.
        std::fflush(stdout);
        return false;
    }
    const XMLNode fileVersion = FindTopElement(document, "FileVersion");
    if (fileVersion.isEmpty()) {
        std::printf("XML FileVersion node not found\n");
        std::fflush(stdout);
        return false;
    }
    const XMLNode platform = fileVersion.childWithAttribute("Platform", "name", "win32");
    if (platform.isEmpty()) {
        std::printf("XML Platform node not found\n");
        std::fflush(stdout);
        return false;
    }
    const std::int32_t count = platform.childCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const XMLNode file = platform.childAt(i);
        // The element's name is the file name and its text the required version, as in
        // <libkovel.so>1, 0, 0, 6</libkovel.so>.
        const char* fileName = file.nodeName();
        if (!fileName || !staysInFolder(fileName)) continue;
        const std::string installed = ReadVersionString(moduleFolder + "/" + fileName, "FileVersion");
        const char* required = file.textAt(0);
        // A file without a version record reads as "0, 0, 0, 0" and is older than a requirement of
        // "1, 0, 0, 0". An element without text requires nothing, because the empty list compares
        // as equal.
        if (CompareVersions(installed.c_str(), required ? required : "") == -1) return true;
    }
    return false;
}

std::string BuildPluginVersion(const std::string& moduleFolder) {
    const std::string version =
        DottedVersion(ReadVersionString(moduleFolder + "/" + kControlFileName, "FileVersion").c_str());
    XMLNode declaration = XMLNode::createTopNode("xml", XMLElementKind::declaration);
    declaration.appendAttribute("version", "1.0");
    declaration.appendAttribute("encoding", "utf-8");
    // Each appendChild returns the new element, so the chain nests deeper. "Information" goes
    // inside the declaration, the same nesting the parser produces and FindTopElement searches.
    declaration.appendChild("Information").appendChild("PluginVersion").appendChild("Version").appendText(version.c_str());
    return declaration.toXmlText();
}
