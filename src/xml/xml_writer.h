// The writer behind XMLNode::toXmlString. Internal to the XML library.
#pragma once

#include <cstdint>

#include "xml/xml_element_data.h"

namespace xml_detail {

// Writes the tree below top into one newly allocated NUL-terminated string (freed with free()):
// the text is measured first and the buffer allocated once. Its length goes to *length.
char* writeTree(const XMLElementData* top, bool formatted, std::int32_t* length);

}  // namespace xml_detail
