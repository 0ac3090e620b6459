// Result codes of the XML library and the record a parse fills in.
#pragma once

#include <cstdint>

// Codes reported by parsing, writing and the Base64 codec. 0 is success; 1, 18 and 20 are
// warnings (the result is still usable); every other code is a failure.
enum XMLError : std::int32_t {
    kXMLNoError = 0,
    kXMLUnmatchedEndTagWarning = 1,   // an element closed by an ancestor's end tag or by the end
    kXMLNoData = 2,                   // parseFile on an empty file
    kXMLFirstTokenNotStartTag = 3,    // not raised
    kXMLMissingStartTagName = 4,      // "<" not followed by a usable name
    kXMLMissingEndTagName = 5,        // "</" not followed by a name and ">"
    kXMLUnmatchedQuote = 6,           // not raised: an unclosed quote is read as text
    kXMLUnmatchedEndTag = 7,          // an end tag that matches no open element
    kXMLUnmatchedClearTagEnd = 8,     // a clear section without its closing string
    kXMLUnexpectedToken = 9,          // a token out of place inside a start tag
    kXMLInvalidTag = 10,              // an element nested deeper than kXMLMaxDepth
    kXMLNoElements = 11,              // parseString without text
    kXMLFileNotFound = 12,            // parseFile cannot open or read the file
    kXMLFirstTagNotFound = 13,        // the requested tag is not at the top
    kXMLUnknownCharacterEntity = 14,  // an "&" reference that cannot be decoded
    kXMLCharacterConversion = 15,     // parseFile: UTF-16 text that converts to nothing
    kXMLCannotOpenForWriting = 16,    // writeToFile cannot create the file
    kXMLCannotWrite = 17,             // writeToFile: writing or closing failed, or nothing to write
    kBase64LengthWarning = 18,        // significant characters not a multiple of 4
    kBase64IllegalCharacter = 19,     // a character outside the alphabet, or misplaced padding
    kBase64TruncatedWarning = 20,     // the text ends inside a group
    kBase64OutputTooSmall = 21,       // the output buffer filled before the text ended
};

// Deepest nesting of elements a parse accepts; one level more fails with kXMLInvalidTag.
inline constexpr std::int32_t kXMLMaxDepth = 4096;

// Outcome of a parse. Line and column count from 1 and locate the problem for a non-zero code;
// a successful parse leaves them as the caller set them.
struct XMLResults {
    XMLError error = kXMLNoError;
    std::int32_t line = 0;
    std::int32_t column = 0;
};

// The message of a code, or "Unknown" for any other number.
const char* xmlErrorText(std::int32_t code);
