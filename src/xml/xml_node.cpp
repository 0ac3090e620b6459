/*
 * Implements the handle operations over a tree of shared, reference-counted elements. Readers and
 * appenders first ask live() for the element, so an empty handle and one whose element was
 * destroyed take the same neutral path. A non-empty handle owns one reference: code that hands out
 * an element already in the tree retains it first, and the private constructor takes that
 * reference over without counting. Appending and moving call markModified on the elements
 * concerned before changing them. Parsing and writing are passed on to parseDocument and
 * writeTree.
 */
#include "xml/xml_node.h"

#include <cstdlib>
#include <cstring>

#include "xml/xml_element_data.h"
#include "xml/xml_parser.h"
#include "xml/xml_writer.h"

using xml_detail::equalNames;
using xml_detail::hasName;

// The copy shares the element instead of cloning the tree, so a change made through one handle
// shows through the other.
XMLNode::XMLNode(const XMLNode& other) noexcept : data_(other.data_) {
    if (data_ != nullptr) {
        xml_detail::retainHandle(data_);
    }
}

// The reference changes owner without being counted again; the source is emptied so that its
// destructor does not release it a second time.
XMLNode::XMLNode(XMLNode&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }

XMLNode& XMLNode::operator=(const XMLNode& other) noexcept {
    // The new reference is taken before the old one is released. In a self-assignment both are the
    // same element, and releasing first could drop its last reference.
    if (other.data_ != nullptr) {
        xml_detail::retainHandle(other.data_);
    }
    XMLElementData* old = data_;
    data_ = other.data_;
    xml_detail::releaseHandle(old);
    return *this;
}

XMLNode& XMLNode::operator=(XMLNode&& other) noexcept {
    // Without this test a self-move would set data_ to nullptr and release the element, leaving
    // the handle empty.
    if (this != &other) {
        XMLElementData* old = data_;
        data_ = other.data_;
        other.data_ = nullptr;
        xml_detail::releaseHandle(old);
    }
    return *this;
}

// Runs for empty and moved-from handles too, so releaseHandle has to accept nullptr.
XMLNode::~XMLNode() { xml_detail::releaseHandle(data_); }

// A destroyed element's record can still be held by handles. Such a handle keeps data_, because
// its reference must still be released, but the element is hidden from callers here.
XMLElementData* XMLNode::live() const {
    return (data_ != nullptr && !data_->destroyed) ? data_ : nullptr;
}

XMLNode XMLNode::parseString(const char* text, const char* tag, XMLResults* results) {
    return XMLNode(xml_detail::parseDocument(text, tag, results));
}

XMLNode XMLNode::createTopNode(const char* name, XMLElementKind kind) {
    XMLElementData* element = xml_detail::newElement(name, kind == XMLElementKind::declaration);
    // The single reference belongs to the returned handle; there is no parent slot to count,
    // unlike in appendChild.
    element->refCount = 1;
    return XMLNode(element);
}

const char* XMLNode::errorText(std::int32_t code) { return xmlErrorText(code); }

XMLNode XMLNode::appendChild(const char* name, XMLElementKind kind) {
    XMLElementData* element = live();
    if (element == nullptr || name == nullptr) {
        return XMLNode();
    }
    xml_detail::markModified(element);
    XMLElementData* child = xml_detail::newElement(name, kind == XMLElementKind::declaration);
    child->refCount = 2;  // the parent's slot and the returned handle
    xml_detail::pushChild(element, child);
    return XMLNode(child);
}

XMLNode XMLNode::attachChild(const XMLNode& child) {
    XMLElementData* element = live();
    XMLElementData* moved = child.live();
    if (element == nullptr || moved == nullptr) {
        return XMLNode();
    }
    // Attaching an element under itself or under one of its descendants would make a cycle.
    for (XMLElementData* above = element; above != nullptr; above = above->parent) {
        // The climb starts at the receiving element itself, so self-attachment is caught in the
        // first step. With a above b above c, attaching a to c climbs c, b, a and is refused;
        // attaching c to a checks only a and goes ahead.
        if (above == moved) {
            return XMLNode();
        }
    }
    // Marking waits until the checks have passed, so a refused call leaves both trees untouched.
    xml_detail::markModified(element);
    xml_detail::markModified(moved);
    if (moved->parent != nullptr) {
        xml_detail::markModified(moved->parent);
        xml_detail::detachFromParent(moved);  // its parent reference moves along
    } else {
        // A top element has no slot reference to carry along, so the new slot's is counted here.
        // Held by one handle, its count goes from 1 to 2, and retainHandle below accounts for the
        // returned handle.
        ++moved->refCount;
    }
    // Left as a declaration it would be written without an end tag, and elements after it would
    // read back as its children.
    moved->isDeclaration = 0;
    xml_detail::pushChild(element, moved);
    xml_detail::retainHandle(moved);
    return XMLNode(moved);
}

void XMLNode::appendAttribute(const char* name, const char* value) {
    XMLElementData* element = live();
    if (element == nullptr || name == nullptr) {
        return;
    }
    xml_detail::markModified(element);
    // A nullptr value is stored as such and not as an empty string, so an attribute without value
    // stays distinct from one with an empty value.
    xml_detail::pushAttribute(element, xml_detail::duplicate(name),
                              value != nullptr ? xml_detail::duplicate(value) : nullptr);
}

void XMLNode::appendText(const char* text) {
    XMLElementData* element = live();
    if (element == nullptr || text == nullptr) {
        return;
    }
    xml_detail::markModified(element);
    xml_detail::pushText(element, xml_detail::duplicate(text));
}

void XMLNode::deleteContent() {
    // Reads data_ and not live(), because a handle to an already destroyed element still has a
    // reference to give up.
    XMLElementData* element = data_;
    if (element == nullptr) {
        return;
    }
    // Emptied first, so that the destructor cannot release the same reference again. No
    // releaseHandle follows destroySubtree below, which therefore has to account for this handle's
    // reference too.
    data_ = nullptr;
    if (element->destroyed) {
        xml_detail::releaseHandle(element);
        return;
    }
    xml_detail::destroySubtree(element);
}

const char* XMLNode::nodeName() const {
    XMLElementData* element = live();
    return element != nullptr ? element->name : nullptr;
}

// The answer can change without a call on this handle: deleteContent through another handle to the
// element makes it true.
bool XMLNode::isEmpty() const { return live() == nullptr; }

bool XMLNode::isDeclaration() const {
    XMLElementData* element = live();
    return element != nullptr && element->isDeclaration != 0;
}

std::int32_t XMLNode::elementCount() const {
    XMLElementData* element = live();
    return element != nullptr ? element->orderCount() : 0;
}

std::int32_t XMLNode::childCount(const char* name) const {
    XMLElementData* element = live();
    if (element == nullptr) {
        return 0;
    }
    if (name == nullptr) {
        return element->childCount;
    }
    const std::size_t length = std::strlen(name);
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < element->childCount; ++i) {
        if (hasName(element->children[i], name, length)) {
            ++count;
        }
    }
    return count;
}

XMLNode XMLNode::childAt(std::int32_t index) const {
    XMLElementData* element = live();
    if (element == nullptr || index < 0 || index >= element->childCount) {
        return XMLNode();
    }
    XMLElementData* child = element->children[index];
    xml_detail::retainHandle(child);
    return XMLNode(child);
}

XMLNode XMLNode::childByName(const char* name, std::int32_t* cursor) const {
    XMLElementData* element = live();
    if (element == nullptr || name == nullptr) {
        return XMLNode();
    }
    // The cursor is an index among all children, not a count of matches. For children a, b, a, a
    // search for a from 0 finds index 0 and leaves 1, then finds index 2 and leaves 3; the third
    // call never enters the loop and returns an empty handle.
    std::int32_t start = cursor != nullptr ? *cursor : 0;
    if (start < 0) {
        start = 0;
    }
    const std::size_t length = std::strlen(name);
    for (std::int32_t i = start; i < element->childCount; ++i) {
        XMLElementData* child = element->children[i];
        if (hasName(child, name, length)) {
            if (cursor != nullptr) {
                *cursor = i + 1;
                // A caller with a cursor usually asks for the next one next.
                if (i + 1 < element->childCount) __builtin_prefetch(element->children[i + 1]);
            }
            xml_detail::retainHandle(child);
            return XMLNode(child);
        }
    }
    return XMLNode();
}

XMLNode XMLNode::childByNameAt(const char* name, std::int32_t n) const {
    XMLElementData* element = live();
    if (element == nullptr || name == nullptr || n < 0) {
        return XMLNode();
    }
    const std::size_t length = std::strlen(name);
    for (std::int32_t i = 0; i < element->childCount; ++i) {
        XMLElementData* child = element->children[i];
        // The name test comes first, so n drops only on matching children. With n = 1 and children
        // a, b, a, the first a lowers n to 0, b is passed over, and the last a is returned. Each
        // call starts again at the first child, so childByName with a cursor is cheaper for
        // visiting all matches.
        if (hasName(child, name, length) && n-- == 0) {
            xml_detail::retainHandle(child);
            return XMLNode(child);
        }
    }
    return XMLNode();
}

XMLNode XMLNode::childWithAttribute(const char* name, const char* attributeName,
                                    const char* attributeValue) const {
    XMLElementData* element = live();
    if (element == nullptr || name == nullptr || attributeName == nullptr) {
        return XMLNode();
    }
    const std::size_t length = std::strlen(name);
    for (std::int32_t i = 0; i < element->childCount; ++i) {
        XMLElementData* child = element->children[i];
        if (!hasName(child, name, length)) {
            continue;
        }
        // The search goes on after a matching name with a different value, since attribute names
        // may repeat. A child with id 1 and then id 2 is found for the value 2, although
        // attributeValue would report 1.
        for (std::int32_t a = 0; a < child->attributeCount; ++a) {
            const XMLAttribute& attribute = child->attributes[a];
            if (!equalNames(attribute.name, attributeName)) {
                continue;
            }
            // An attribute without value matches only when no value is asked for; the nullptr test
            // keeps it out of equalNames.
            if (attributeValue == nullptr ||
                (attribute.value != nullptr && equalNames(attribute.value, attributeValue))) {
                xml_detail::retainHandle(child);
                return XMLNode(child);
            }
        }
    }
    return XMLNode();
}

XMLNode XMLNode::parent() const {
    XMLElementData* element = live();
    if (element == nullptr || element->parent == nullptr) {
        return XMLNode();
    }
    xml_detail::retainHandle(element->parent);
    return XMLNode(element->parent);
}

std::int32_t XMLNode::textCount() const {
    XMLElementData* element = live();
    return element != nullptr ? element->textCount : 0;
}

const char* XMLNode::textAt(std::int32_t index) const {
    XMLElementData* element = live();
    if (element == nullptr || index < 0 || index >= element->textCount) {
        return nullptr;
    }
    return element->texts[index];
}

std::int32_t XMLNode::attributeCount() const {
    XMLElementData* element = live();
    return element != nullptr ? element->attributeCount : 0;
}

const char* XMLNode::attributeNameAt(std::int32_t index) const {
    XMLElementData* element = live();
    if (element == nullptr || index < 0 || index >= element->attributeCount) {
        return nullptr;
    }
    return element->attributes[index].name;
}

const char* XMLNode::attributeValueAt(std::int32_t index) const {
    XMLElementData* element = live();
    if (element == nullptr || index < 0 || index >= element->attributeCount) {
        return nullptr;
    }
    // An attribute without value gives nullptr just as a bad index does; attributeNameAt with the
    // same index tells them apart.
    return element->attributes[index].value;
}

const char* XMLNode::attributeValue(const char* name) const {
    XMLElementData* element = live();
    if (element == nullptr || name == nullptr) {
        return nullptr;
    }
    for (std::int32_t i = 0; i < element->attributeCount; ++i) {
        if (equalNames(element->attributes[i].name, name)) {
            // The first match decides even when it has no value; later attributes of the same name
            // are not consulted.
            return element->attributes[i].value;
        }
    }
    return nullptr;
}

std::int32_t XMLNode::clearCount() const {
    XMLElementData* element = live();
    return element != nullptr ? element->clearCount : 0;
}

const char* XMLNode::clearAt(std::int32_t index) const {
    XMLElementData* element = live();
    if (element == nullptr || index < 0 || index >= element->clearCount) {
        return nullptr;
    }
    return element->clears[index].value;
}

char* XMLNode::toXmlString(XMLLayout layout, std::int32_t* length) const {
    XMLElementData* element = live();
    if (element == nullptr) {
        if (length != nullptr) {
            *length = 0;
        }
        return nullptr;
    }
    return xml_detail::writeTree(element, layout == XMLLayout::formatted, length);
}

std::string XMLNode::toXmlText(XMLLayout layout) const {
    std::int32_t length = 0;
    char* text = toXmlString(layout, &length);
    if (text == nullptr) {
        return std::string();
    }
    // The buffer belongs to this call, so it is copied using the reported length and then freed.
    std::string result(text, static_cast<std::size_t>(length));
    std::free(text);
    return result;
}
