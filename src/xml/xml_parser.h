// The parser behind XMLNode::parseString. Internal to the XML library.
#pragma once

#include "xml/xml_element_data.h"
#include "xml/xml_error.h"

namespace xml_detail {

// Parses a NUL-terminated text and applies the top-element and tag rules of parseString.
// Returns the resulting element holding one reference for the caller's handle, or nullptr on
// any code other than 0 and 1; fills results when given.
XMLElementData* parseDocument(const char* text, const char* tag, XMLResults* results);

}  // namespace xml_detail
