// Finding a named element at the top of a parsed document.
#pragma once

#include "xml/xml_node.h"

#include <strings.h>

// The element of that name (ignoring letter case) at the top of a document: the document itself,
// one of its children, or a child of a declaration on the way (the parser nests what follows a
// declaration inside it). An empty handle when there is none.
inline XMLNode FindTopElement(const XMLNode& node, const char* name) {
    auto same = [](const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; };
    if (same(node.nodeName(), name)) return node;
    const std::int32_t count = node.childCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const XMLNode child = node.childAt(i);
        if (same(child.nodeName(), name)) return child;
        if (child.isDeclaration()) {
            XMLNode inside = FindTopElement(child, name);
            if (!inside.isEmpty()) return inside;
        }
    }
    return XMLNode();
}
