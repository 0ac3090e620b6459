/*
 * Manages element records, their growing arrays and the arenas that parsed trees are allocated
 * from. A record built by newElement lives on the heap and is freed on its own, while a store
 * record gives back a store reference instead. The push functions enter an item in the order array
 * first and then in the array of its kind. Destruction takes one of two ways: destroyReleased
 * follows the reference counts, and destroySubtree empties a whole subtree at once, leaving husks
 * where references remain.
 */
#include "xml/xml_element_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr std::size_t kAlignment = 8;
constexpr std::size_t kMinimumBlock = 4096;

// Works because kAlignment is a power of two: 13 becomes 20 & ~7 = 16, and 16 stays 16.
std::size_t alignUp(std::size_t value) { return (value + kAlignment - 1) & ~(kAlignment - 1); }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Grows an owned array to hold one more entry. Arrays with capacity 0 are not owned: they are
// copied into a new heap array and the old one is left to its store.
template <typename T>
T* growArray(T* array, std::int32_t count, std::int32_t& capacity) {
    if (count < capacity) {
        return array;
    }
    // A store array of 5 entries is replaced by an owned one with room for 10; below 4 entries the
    // new capacity is 4. The entries move by memcpy, so T must be trivially copyable.
    std::int32_t wanted = count < 4 ? 4 : count * 2;
    T* grown = static_cast<T*>(std::malloc(sizeof(T) * static_cast<std::size_t>(wanted)));
    if (grown == nullptr) {
        xml_detail::outOfMemory();
    }
    if (count > 0) {
        std::memcpy(grown, array, sizeof(T) * static_cast<std::size_t>(count));
    }
    if (capacity > 0) {
        std::free(array);
    }
    capacity = wanted;
    return grown;
}

void pushOrder(XMLElementData* element, std::int32_t entry) {
    // The position is the sum of the four item counts, so callers must push the order entry before
    // they raise their own count.
    std::int32_t count = element->orderCount();
    element->order = growArray(element->order, count, element->orderCapacity);
    element->order[count] = entry;
}

// Frees what the element owns (not the store's parts) and empties it. Children are not touched.
void freeContents(XMLElementData* element) {
    if (element->store == nullptr) {
        std::free(element->name);
    }
    // Entries below storeTexts live in the store and must not reach free; later ones were appended
    // from the heap. The strings have to go before the array that points to them.
    for (std::int32_t i = element->storeTexts; i < element->textCount; ++i) {
        std::free(element->texts[i]);
    }
    for (std::int32_t i = element->storeAttributes; i < element->attributeCount; ++i) {
        std::free(element->attributes[i].name);
        std::free(element->attributes[i].value);
    }
    if (element->childCapacity > 0) std::free(element->children);
    if (element->textCapacity > 0) std::free(element->texts);
    if (element->attributeCapacity > 0) std::free(element->attributes);
    if (element->orderCapacity > 0) std::free(element->order);
    // Cleared pointers and counts let this run again on a husk when its last handle goes: free
    // then gets null and the loops find nothing. The store pointer is kept, since freeRecord still
    // needs it.
    element->name = nullptr;
    element->nameLength = 0;
    element->children = nullptr;
    element->texts = nullptr;
    element->clears = nullptr;
    element->attributes = nullptr;
    element->order = nullptr;
    element->childCount = element->textCount = element->clearCount = element->attributeCount = 0;
    element->childCapacity = element->textCapacity = element->attributeCapacity = 0;
    element->orderCapacity = 0;
    element->storeTexts = element->storeAttributes = 0;
    element->isDeclaration = 0;
}

// Frees the record itself; for a store element this gives its reference on the store back.
void freeRecord(XMLElementData* element) {
    if (element->store != nullptr) {
        // The record's memory stays in its block until the store's last reference goes. That may
        // happen in this very call, so the element must not be used afterwards.
        element->store->releaseReference();
    } else {
        element->~XMLElementData();
        std::free(element);
    }
}

}  // namespace

XMLStore* XMLStore::create(std::size_t textLength) {
    // Twice the text length plus 1024 bytes is only a first estimate; when it runs out,
    // allocateSlow adds blocks.
    std::size_t size = alignUp(sizeof(Block)) + alignUp(sizeof(XMLStore)) + textLength * 2 + 1024;
    if (size < kMinimumBlock) {
        size = kMinimumBlock;
    }
    char* memory = static_cast<char*>(std::malloc(size));
    if (memory == nullptr) {
        xml_detail::outOfMemory();
    }
    Block* block = reinterpret_cast<Block*>(memory);
    block->next = nullptr;
    XMLStore* store = new (memory + alignUp(sizeof(Block))) XMLStore();
    store->blocks_ = block;
    store->cursor_ = memory + alignUp(sizeof(Block)) + alignUp(sizeof(XMLStore));
    store->end_ = memory + size;
    // The second block gets this same size unless a request needs more; doubling starts after it.
    store->nextBlockSize_ = size;
    return store;
}

void XMLStore::destroy(XMLStore* store) {
    // The list head is read before the destructor ends the store's lifetime. Newer blocks come
    // first in the list, so the one holding the store is freed last.
    Block* block = store->blocks_;
    store->~XMLStore();
    while (block != nullptr) {
        Block* next = block->next;
        std::free(block);  // the first block also holds the store itself
        block = next;
    }
}

void XMLStore::releaseReference() {
    if (--references_ <= 0) {
        destroy(this);
    }
}

void* XMLStore::allocateSlow(std::size_t bytes, std::size_t alignment) {
    // Blocks double so that a store needs only a logarithmic number of them.
    std::size_t size = nextBlockSize_;
    // The extra alignment bytes cover the worst case of rounding up, so the request fits even when
    // it is larger than the planned block.
    std::size_t needed = alignUp(sizeof(Block)) + bytes + alignment;
    if (size < needed) {
        size = needed;
    }
    char* memory = static_cast<char*>(std::malloc(size));
    if (memory == nullptr) {
        xml_detail::outOfMemory();
    }
    Block* block = reinterpret_cast<Block*>(memory);
    block->next = blocks_;
    blocks_ = block;
    nextBlockSize_ = size * 2;
    std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(memory + alignUp(sizeof(Block))) +
                         alignment - 1) & ~static_cast<std::uintptr_t>(alignment - 1);
    // Allocation moves to the new block; room left at the end of the older one stays unused.
    cursor_ = reinterpret_cast<char*>(at) + bytes;
    end_ = memory + size;
    return reinterpret_cast<char*>(at);
}

namespace xml_detail {

[[noreturn]] void outOfMemory() {
    std::fputs("XML library: out of memory\n", stderr);
    std::abort();
}

char* duplicate(const char* text) {
    std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) {
        outOfMemory();
    }
    std::memcpy(copy, text, length + 1);
    return copy;
}

bool equalNames(const char* a, const char* b) {
    // A missing name equals nothing, not even another missing name.
    if (a == nullptr || b == nullptr) {
        return false;
    }
    for (;; ++a, ++b) {
        if (lowerAscii(*a) != lowerAscii(*b)) {
            return false;
        }
        if (*a == '\0') {
            return true;
        }
    }
}

bool equalNames(const char* a, const char* b, std::size_t bLength) {
    if (a == nullptr) {
        return false;
    }
    if (std::strncmp(a, b, bLength) == 0) {
        // Equal leading characters are not enough, since a must also end there: "items" against
        // "item" with length 4 fails on the "s".
        return a[bLength] == '\0';
    }
    for (std::size_t i = 0; i < bLength; ++i) {
        if (a[i] == '\0' || lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return a[bLength] == '\0';
}

XMLElementData* newElement(const char* name, bool declaration) {
    void* memory = std::malloc(sizeof(XMLElementData));
    if (memory == nullptr) {
        outOfMemory();
    }
    // The reference count starts at 0, so whoever keeps the element has to take the first
    // reference.
    XMLElementData* element = new (memory) XMLElementData;
    element->name = name != nullptr ? duplicate(name) : nullptr;
    element->nameLength = name != nullptr ? static_cast<std::int32_t>(std::strlen(name)) : 0;
    element->isDeclaration = declaration ? 1 : 0;
    return element;
}

void pushChild(XMLElementData* element, XMLElementData* child) {
    std::int32_t index = element->childCount;
    // The third child has index 2 and so the entry 2 * 4 + 0 = 8. The child's refCount is not
    // raised here, yet destruction drops one reference per child slot, so the caller must account
    // for it.
    pushOrder(element, index * 4 + kXMLItemChild);
    element->children = growArray(element->children, index, element->childCapacity);
    element->children[index] = child;
    element->childCount = index + 1;
    child->parent = element;
}

void pushText(XMLElementData* element, char* text) {
    std::int32_t index = element->textCount;
    pushOrder(element, index * 4 + kXMLItemText);
    element->texts = growArray(element->texts, index, element->textCapacity);
    // The element takes over the string, which must come from malloc because freeContents passes
    // it to free.
    element->texts[index] = text;
    element->textCount = index + 1;
}

void pushAttribute(XMLElementData* element, char* name, char* value) {
    std::int32_t index = element->attributeCount;
    pushOrder(element, index * 4 + kXMLItemAttribute);
    element->attributes = growArray(element->attributes, index, element->attributeCapacity);
    // Both strings are taken over as in pushText; value may be null, which free accepts.
    element->attributes[index] = XMLAttribute{name, value};
    element->attributeCount = index + 1;
}

void detachFromParent(XMLElementData* element) {
    XMLElementData* parent = element->parent;
    if (parent == nullptr) {
        return;
    }
    std::int32_t index = 0;
    while (index < parent->childCount && parent->children[index] != element) {
        ++index;
    }
    if (index < parent->childCount) {
        std::memmove(parent->children + index, parent->children + index + 1,
                     sizeof(XMLElementData*) * static_cast<std::size_t>(parent->childCount - index - 1));
        // The count must be taken before childCount drops. With three children and one text, the
        // order {0, 2, 4, 8} becomes {0, 2, 4} when child 1 goes: its entry 4 is left out, and 8
        // turns into 4 because child 2 is now child 1.
        std::int32_t count = parent->orderCount();
        std::int32_t kept = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            std::int32_t entry = parent->order[i];
            if ((entry & 3) == kXMLItemChild) {
                std::int32_t child = entry >> 2;
                if (child == index) {
                    continue;
                }
                if (child > index) {
                    entry -= 4;
                }
            }
            parent->order[kept++] = entry;
        }
        --parent->childCount;
    }
    element->parent = nullptr;
}

void destroyReleased(XMLElementData* element) {
    XMLStore* store = element->store;
    if (store != nullptr && !store->modified && store->handles == 0) {
        // Untouched since the parse and no handle left on any of its elements: every element
        // still alive in the store is below this one, and nothing outside it is.
        XMLStore::destroy(store);
        return;
    }
    // Destroyed elements are collected in a list rather than by recursion, so that a deep tree
    // cannot exhaust the stack.
    std::vector<XMLElementData*> pending;
    XMLElementData* current = element;
    for (;;) {
        for (std::int32_t i = 0; i < current->childCount; ++i) {
            XMLElementData* child = current->children[i];
            // A child that something else still refers to lives on as the top of its own tree.
            child->parent = nullptr;
            if (--child->refCount <= 0) {
                pending.push_back(child);
            }
        }
        current->childCount = 0;
        freeContents(current);
        freeRecord(current);
        if (pending.empty()) {
            break;
        }
        current = pending.back();
        pending.pop_back();
    }
}

void destroySubtree(XMLElementData* element) {
    // The flag sends later releases through the reference counts, because the tree no longer
    // matches the parse.
    markModified(element);
    if (element->parent != nullptr) {
        detachFromParent(element);
        --element->refCount;  // the parent slot's reference
    }
    std::vector<XMLElementData*> pending{element};
    std::vector<XMLElementData*> survivors;
    while (!pending.empty()) {
        XMLElementData* current = pending.back();
        pending.pop_back();
        for (std::int32_t i = 0; i < current->childCount; ++i) {
            XMLElementData* child = current->children[i];
            child->parent = nullptr;
            --child->refCount;  // the slot's reference
            pending.push_back(child);
        }
        current->childCount = 0;
        freeContents(current);
        current->destroyed = true;
        survivors.push_back(current);
    }
    // The caller's reference on the top element goes as well; records that no handle holds any
    // more are freed, the others stay as empty husks until their last handle goes.
    --element->refCount;
    if (element->store != nullptr) {
        // The store counts handles separately, so its counter drops as in releaseHandle. This must
        // come before the loop, which may free both the element and its store.
        --element->store->handles;
    }
    for (XMLElementData* record : survivors) {
        if (record->refCount <= 0) {
            freeRecord(record);
        }
    }
}

}  // namespace xml_detail
