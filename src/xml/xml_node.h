// XMLNode: a handle to reference-counted XML element data, and the document operations that parse
// text or files into trees and write trees back.
//
// A handle holds one reference to an element or nothing (an empty handle). Every call on an empty
// handle is safe and returns the neutral value (0, false, nullptr or an empty handle), so readers
// can walk a document without checking each step. Names are compared ignoring ASCII letter case.
// Strings are UTF-8 (never validated), NUL-terminated and owned by the tree; the pointers returned
// stay valid while the element they belong to lives.
//
// Handles and reference counts are not locked: one tree is used by one thread at a time. Separate
// trees, including parses, may run on different threads at once.
#pragma once

#include <cstdint>
#include <string>

#include "xml/xml_error.h"

struct XMLElementData;

// Layout of written text: unformatted puts everything on one line; formatted indents with tabs
// and ends every tag and text with a line feed.
enum class XMLLayout { unformatted, formatted };

// A declaration element is written as <?name ...?>, has no end tag, and, when read, takes the
// elements that follow it as its children.
enum class XMLElementKind { element, declaration };

class XMLNode {
public:
    XMLNode() noexcept = default;
    XMLNode(const XMLNode& other) noexcept;
    XMLNode(XMLNode&& other) noexcept;
    XMLNode& operator=(const XMLNode& other) noexcept;
    XMLNode& operator=(XMLNode&& other) noexcept;
    ~XMLNode();

    // Parses a text. Without a tag (nullptr or ""), returns the single top element, or a nameless
    // element holding every top item when there are several. With a tag, returns the element of
    // that name found at the top, inside a top element or inside a declaration on the way; none
    // is kXMLFirstTagNotFound. An empty handle on any code other than 0 and 1.
    static XMLNode parseString(const char* text, const char* tag = nullptr,
                               XMLResults* results = nullptr);
    // As parseString, for the content of a file: UTF-8 (a byte-order mark is skipped) or UTF-16
    // little-endian (converted to UTF-8). Line and column are set to 0 first.
    static XMLNode parseFile(const char* path, const char* tag = nullptr,
                             XMLResults* results = nullptr);
    // A new element with no parent; a nullptr name makes a nameless element.
    static XMLNode createTopNode(const char* name, XMLElementKind kind = XMLElementKind::element);
    // The message of a code, or "Unknown" for any other number.
    static const char* errorText(std::int32_t code);

    // Appends a new child with a copy of the name after all items; nothing for a nullptr name.
    XMLNode appendChild(const char* name, XMLElementKind kind = XMLElementKind::element);
    // Moves an element (with its subtree) under this one, after all items, clearing its
    // declaration flag. Nothing happens, and an empty handle is returned, when either handle is
    // empty or when the element is this one or one of its ancestors.
    XMLNode attachChild(const XMLNode& child);
    // Appends an attribute with copies of both strings (an existing one of the same name stays);
    // a nullptr value makes an attribute without value. Nothing for a nullptr name.
    void appendAttribute(const char* name, const char* value);
    // Appends a copy of the text as a text item; nothing for nullptr.
    void appendText(const char* text);
    // Removes the element from its parent and destroys it with its whole subtree, whatever other
    // handles exist; this handle becomes empty. Other handles to the destroyed elements stay safe
    // to use and behave as empty handles.
    void deleteContent();

    // Name, or nullptr if the handle is empty or the element is nameless.
    const char* nodeName() const;
    // True when the handle holds no element.
    bool isEmpty() const;
    // Declaration flag; false for an empty handle.
    bool isDeclaration() const;
    // Number of items of all kinds (children, attributes, texts, clear sections).
    std::int32_t elementCount() const;
    // Number of children with that name, or of all children for nullptr.
    std::int32_t childCount(const char* name = nullptr) const;
    // The child at an index among all children, or an empty handle.
    XMLNode childAt(std::int32_t index) const;
    // The first child with that name at or after index *cursor (0 without a cursor). When found,
    // *cursor becomes the found index + 1, so repeated calls walk the siblings in linear time;
    // when not found the cursor is left alone.
    XMLNode childByName(const char* name, std::int32_t* cursor = nullptr) const;
    // The n-th (from 0) child with that name, or an empty handle.
    XMLNode childByNameAt(const char* name, std::int32_t n) const;
    // The first child with that name having an attribute of that name whose value equals the
    // value (ignoring case); with a nullptr value, the first one that merely has the attribute.
    XMLNode childWithAttribute(const char* name, const char* attributeName,
                               const char* attributeValue = nullptr) const;
    // The element this one is a child of, or an empty handle.
    XMLNode parent() const;

    // Number of text items.
    std::int32_t textCount() const;
    // The text item at an index (entity-decoded), or nullptr.
    const char* textAt(std::int32_t index) const;
    // Number of attributes.
    std::int32_t attributeCount() const;
    // Name of the attribute at an index, or nullptr.
    const char* attributeNameAt(std::int32_t index) const;
    // Value of the attribute at an index, or nullptr (also for an attribute without value).
    const char* attributeValueAt(std::int32_t index) const;
    // Value of the first attribute of that name, or nullptr when it is missing or has no value.
    const char* attributeValue(const char* name) const;
    // Number of clear sections (CDATA, comments, DOCTYPE, PRE and Script sections).
    std::int32_t clearCount() const;
    // Raw content of the clear section at an index, or nullptr.
    const char* clearAt(std::int32_t index) const;

    // The tree as a new NUL-terminated string, to be released with free(); its length without the
    // NUL goes to *length. nullptr and length 0 for an empty handle.
    char* toXmlString(XMLLayout layout = XMLLayout::unformatted,
                      std::int32_t* length = nullptr) const;
    // The same as a std::string ("" for an empty handle).
    std::string toXmlText(XMLLayout layout = XMLLayout::unformatted) const;
    // Writes the tree to a file, replacing it, in UTF-8 with a byte-order mark; a tree whose top
    // is not a declaration gets the line <?xml version="1.0" encoding="utf-8"?> first.
    // kXMLNoError, kXMLCannotOpenForWriting or kXMLCannotWrite (also for an empty handle).
    XMLError writeToFile(const char* path, XMLLayout layout = XMLLayout::unformatted) const;
    // The same bytes to a descriptor opened for writing, which it closes in any case (for a file
    // its caller created itself, exclusively and without following links, say).
    XMLError writeToDescriptor(int fd, XMLLayout layout = XMLLayout::unformatted) const;

private:
    // Takes over one reference the caller already counted.
    explicit XMLNode(XMLElementData* data) noexcept : data_(data) {}
    // The element, or nullptr for an empty handle or a destroyed element.
    XMLElementData* live() const;

    XMLElementData* data_ = nullptr;
};
