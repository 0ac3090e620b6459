#include "device_document.h"

namespace kovel {

bool documentDepthWithin(const pugi::xml_node& document, std::size_t maxDepth) {
    // Pre-order walk by the tree's own links: down to the first child, else on to the next
    // sibling, else up until a sibling is found. No stack at all, depth counted on the way.
    std::size_t depth = 0;
    pugi::xml_node node = document.first_child();
    if (node) depth = 1;
    while (node) {
        if (node.type() == pugi::node_element && depth > maxDepth) return false;
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            ++depth;
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
            if (node == document) return true;
        }
        if (node) node = node.next_sibling();
    }
    return true;
}

}  // namespace kovel
