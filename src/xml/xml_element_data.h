// Element data behind XMLNode handles, and the store a parse allocates a whole tree from.
// Internal to the XML library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Kinds of the entries of an element's order array: (index within its own array) * 4 + kind.
enum XMLItemKind : std::int32_t {
    kXMLItemChild = 0,
    kXMLItemAttribute = 1,
    kXMLItemText = 2,
    kXMLItemClear = 3,
};

struct XMLClearSection {
    char* value;          // raw content, never decoded
    const char* opening;  // the opening and closing strings of the section's kind
    const char* closing;
};

struct XMLAttribute {
    char* name;
    char* value;  // nullptr for an attribute read or added without value
};

// One arena that holds every element, array and string of one parse, so that parsing costs a
// few large allocations instead of several per element. Elements taken from it keep it alive;
// it is freed when the last of them is released. While nothing has changed the parsed tree and no
// handle refers to any of its elements, releasing its top frees the whole store at once.
class XMLStore {
public:
    // A store whose first block is sized for a text of that length.
    static XMLStore* create(std::size_t textLength);
    // Frees the store with everything in it, whatever still refers to it.
    static void destroy(XMLStore* store);

    // 8-byte aligned room for bytes.
    void* allocate(std::size_t bytes) {
        char* start = reinterpret_cast<char*>(
            (reinterpret_cast<std::uintptr_t>(cursor_) + 7) & ~static_cast<std::uintptr_t>(7));
        if (start <= end_ && static_cast<std::size_t>(end_ - start) >= bytes) {
            cursor_ = start + bytes;
            return start;
        }
        return allocateSlow(bytes, 8);
    }
    // Room for capacity bytes, unterminated.
    char* allocateString(std::size_t capacity) {
        if (static_cast<std::size_t>(end_ - cursor_) >= capacity) {
            char* start = cursor_;
            cursor_ += capacity;
            return start;
        }
        return static_cast<char*>(allocateSlow(capacity, 1));
    }
    // Shrinks the most recent allocateString by its unused bytes.
    void giveBackString(std::size_t unused) { cursor_ -= unused; }
    char* copyString(const char* text, std::size_t length) {
        char* copy = allocateString(length + 1);
        std::memcpy(copy, text, length);
        copy[length] = '\0';
        return copy;
    }

    void addReference() { ++references_; }
    void releaseReference();

    std::int64_t handles = 0;  // handle references to elements of this store
    bool modified = false;     // a call changed or moved an element of this store

private:
    struct Block {
        Block* next;
    };
    void* allocateSlow(std::size_t bytes, std::size_t alignment);

    char* cursor_ = nullptr;  // free room of the newest block
    char* end_ = nullptr;
    Block* blocks_ = nullptr;
    std::size_t nextBlockSize_ = 0;
    std::int64_t references_ = 0;
};

// The element record. Arrays with capacity 0 are not owned (they live in the store, or are
// absent); strings of an element that came from a parse live in its store, except texts and
// attributes appended after the parse (those past storeTexts and storeAttributes).
struct XMLElementData {
    // What a search through the children reads of each child comes first, so that it is
    // usually one cache line: the name and its length, the reference count a found child
    // takes, and what the next search down reads.
    char* name = nullptr;
    std::int32_t nameLength = 0;
    std::int32_t refCount = 0;
    XMLElementData** children = nullptr;
    std::int32_t childCount = 0;
    bool destroyed = false;  // deleteContent emptied it while handles still held it
    char** texts = nullptr;
    std::int32_t textCount = 0;
    std::int32_t clearCount = 0;
    XMLClearSection* clears = nullptr;
    std::int32_t attributeCount = 0;
    std::int32_t isDeclaration = 0;
    XMLAttribute* attributes = nullptr;
    XMLElementData* parent = nullptr;
    std::int32_t* order = nullptr;

    std::int32_t orderCount() const { return childCount + textCount + clearCount + attributeCount; }

    // Ownership bookkeeping.
    std::int32_t childCapacity = 0;
    std::int32_t textCapacity = 0;
    std::int32_t attributeCapacity = 0;
    std::int32_t orderCapacity = 0;
    std::int32_t storeTexts = 0;
    std::int32_t storeAttributes = 0;
    XMLStore* store = nullptr;  // the parse's store, or nullptr for an element built by calls
};

namespace xml_detail {

// A new element built by calls (not from a store), with a copy of the name and no references.
XMLElementData* newElement(const char* name, bool declaration);
// Drops one reference; the element is destroyed at 0 (its children lose their parent and one
// reference each, in turn).
void destroyReleased(XMLElementData* element);
inline void release(XMLElementData* element) {
    if (element != nullptr && --element->refCount <= 0) {
        destroyReleased(element);
    }
}
// The same for references held by handles, which their store counts.
inline void retainHandle(XMLElementData* element) {
    ++element->refCount;
    if (element->store != nullptr) {
        ++element->store->handles;
    }
}
inline void releaseHandle(XMLElementData* element) {
    if (element != nullptr) {
        if (element->store != nullptr) {
            --element->store->handles;
        }
        release(element);
    }
}
// Notes that a call changes the element (its store can no longer be freed wholesale).
inline void markModified(XMLElementData* element) {
    if (element->store != nullptr) {
        element->store->modified = true;
    }
}
// Removes the element from its parent's arrays; its parent reference stays with the element.
void detachFromParent(XMLElementData* element);
// Destroys the element and its whole subtree regardless of references (deleteContent). The
// caller's own reference to the element is released too.
void destroySubtree(XMLElementData* element);

// Appends to an element's arrays, growing them geometrically.
void pushChild(XMLElementData* element, XMLElementData* child);
void pushText(XMLElementData* element, char* text);
void pushAttribute(XMLElementData* element, char* name, char* value);

// A heap copy of a NUL-terminated string.
char* duplicate(const char* text);

// ASCII case-insensitive comparisons.
bool equalNames(const char* a, const char* b);
bool equalNames(const char* a, const char* b, std::size_t bLength);  // b is not terminated
// An element's name against a name of known length (not terminated).
inline bool hasName(const XMLElementData* element, const char* name, std::size_t length) {
    return element->name != nullptr && static_cast<std::size_t>(element->nameLength) == length &&
           equalNames(element->name, name, length);
}

[[noreturn]] void outOfMemory();

}  // namespace xml_detail
