/*
 * Turns a result code of the library into a fixed English message through one stateless switch,
 * which covers each code of XMLError by name and other numbers by its default.
 */
#include "xml/xml_error.h"

// The parameter is a plain integer, so numbers outside the enum are accepted too. The result
// points to a string literal, which stays valid for the whole run and must be neither changed nor
// freed.
const char* xmlErrorText(std::int32_t code) {
    switch (code) {
    case kXMLNoError: return "No error";
    case kXMLUnmatchedEndTagWarning: return "Warning: Unmatched end tag";
    case kXMLNoData: return "Error: No XML data";
    case kXMLFirstTokenNotStartTag: return "Error: First token not start tag";
    case kXMLMissingStartTagName: return "Error: Missing start tag name";
    case kXMLMissingEndTagName: return "Error: Missing end tag name";
    case kXMLUnmatchedQuote: return "Error: Unmatched quote";
    case kXMLUnmatchedEndTag: return "Error: Unmatched end tag";
    case kXMLUnmatchedClearTagEnd: return "Error: Unmatched clear tag end";
    case kXMLUnexpectedToken: return "Error: Unexpected token found";
    case kXMLInvalidTag: return "Error: Invalid tag found";
    case kXMLNoElements: return "Error: No elements found";
    case kXMLFileNotFound: return "Error: File not found";
    case kXMLFirstTagNotFound: return "Error: First Tag not found";
    case kXMLUnknownCharacterEntity: return "Error: Unknown character entity";
    case kXMLCharacterConversion:
        return "Error: unable to convert between UNICODE and MultiByte chars";
    case kXMLCannotOpenForWriting: return "Error: unable to open file for writing";
    case kXMLCannotWrite: return "Error: cannot write into file";
    case kBase64LengthWarning: return "Warning: Base64-string length is not a multiple of 4";
    case kBase64IllegalCharacter: return "Error: Base64-string contains an illegal character";
    case kBase64TruncatedWarning: return "Warning: Base64-string is truncated";
    case kBase64OutputTooSmall: return "Error: Base64 decode output buffer is too small";
    // Numbers such as 22 or -1 end here, so the result is never null. A code added to XMLError
    // without its own case would get this text too.
    default: return "Unknown";
    }
}
