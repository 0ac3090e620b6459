// Limits for the XML documents a device sends (log answers, ONVIF metadata), read with pugixml.
// pugixml parses without recursion; what walks the tree afterwards walks it with an explicit stack
// and refuses a document nested deeper than maxDeviceDocumentDepth, the project XML library's limit.
#pragma once

#include <pugixml.hpp>

#include <cstddef>

namespace kovel {

inline constexpr std::size_t maxDeviceDocumentDepth = 4096;

// True when no element of the document lies deeper than maxDepth levels below it.
bool documentDepthWithin(const pugi::xml_node& document, std::size_t maxDepth = maxDeviceDocumentDepth);

}  // namespace kovel
