// Base64 with the standard alphabet and "=" padding, as XML documents carry binary data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xml/xml_error.h"
#include "xml/xml_node.h"

class Base64Codec {
public:
    // Characters to reserve for encoding byteCount bytes, the terminating NUL included:
    // ((n - 1) / 3) * 4 + 5, plus ((n + 2) / 3) / 18 line feeds when formatted.
    static std::int32_t encodedSize(std::int32_t byteCount,
                                    XMLLayout layout = XMLLayout::unformatted);
    // The Base64 text of the bytes; formatted adds a line feed after every 18th group of four.
    static std::string encode(const unsigned char* bytes, std::size_t count,
                              XMLLayout layout = XMLLayout::unformatted);

    // Bytes a text decodes to: (s * 3 + 3) / 4, s being the significant characters less the
    // trailing "=" less one. *error gets kXMLNoError, kBase64LengthWarning (the significant
    // characters are not a multiple of 4) or kBase64IllegalCharacter (size 0).
    static std::int32_t decodedSize(const char* text, XMLError* error = nullptr);
    // Decodes into out (room for capacity bytes), skipping space, tab, CR and LF. Returns
    // kXMLNoError; kBase64TruncatedWarning when the text ends inside a group (the bytes decoded so
    // far are kept); kBase64IllegalCharacter for a character outside the alphabet or a misplaced
    // "="; kBase64OutputTooSmall when out fills before the text ends. *written gets the number of
    // bytes written in every case.
    static XMLError decode(const char* text, unsigned char* out, std::int32_t capacity,
                           std::int32_t* written = nullptr);
    // Decodes into a new array sized by decodedSize; empty on kBase64IllegalCharacter.
    static std::vector<unsigned char> decode(const char* text, XMLError* error = nullptr);
};
