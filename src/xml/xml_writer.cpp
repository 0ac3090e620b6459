// Writing: one procedure run twice over the tree, first into a counter and then into a buffer of
// exactly the counted size. The tree is walked with an explicit stack, so depth costs no stack.
#include "xml/xml_writer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace xml_detail {
namespace {

// Extra bytes each byte takes once escaped: & < > " ' become their entities.
struct EscapeTable {
    unsigned char extra[256] = {};
    constexpr EscapeTable() {
        extra[static_cast<unsigned char>('&')] = 4;   // &amp;
        extra[static_cast<unsigned char>('<')] = 3;   // &lt;
        extra[static_cast<unsigned char>('>')] = 3;   // &gt;
        extra[static_cast<unsigned char>('"')] = 5;   // &quot;
        extra[static_cast<unsigned char>('\'')] = 5;  // &apos;
    }
};
constexpr EscapeTable kEscape;

const char* entityOf(char c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    default: return "&apos;";
    }
}

inline bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reading strips whitespace at both ends of a text, so a text's own leading and trailing
// whitespace is written as character references to survive being read back.
const char* whitespaceReference(char c) {
    switch (c) {
    case ' ': return "&#32;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    default: return "&#13;";
    }
}

// Byte classes for scanning strings: 1 ends the string, 2 needs escaping.
struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses() {
        of[0] = 1;
        for (unsigned char c : {'&', '<', '>', '"', '\''}) {
            of[c] = 2;
        }
    }
};
constexpr ByteClasses kClasses;

// Length of a string; special is set when some byte of it needs escaping.
inline std::size_t scanString(const char* text, bool& special) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    for (;; i += 4) {
        if (kClasses.of[p[i]] != 0) break;
        if (kClasses.of[p[i + 1]] != 0) { i += 1; break; }
        if (kClasses.of[p[i + 2]] != 0) { i += 2; break; }
        if (kClasses.of[p[i + 3]] != 0) { i += 3; break; }
    }
    if (p[i] == 0) {
        special = false;
        return i;
    }
    special = true;
    return i + std::strlen(text + i);
}

std::size_t escapedSize(const char* text, std::size_t length) {
    std::size_t size = length;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < length; ++i) {
        size += kEscape.extra[p[i]];
    }
    return size;
}

// A text's leading and trailing whitespace bytes.
struct TextEdges {
    std::size_t lead = 0;
    std::size_t trail = 0;
};

TextEdges textEdges(const char* text, std::size_t length) {
    TextEdges edges;
    while (edges.lead < length && isWhitespace(text[edges.lead])) {
        ++edges.lead;
    }
    while (edges.trail < length - edges.lead && isWhitespace(text[length - 1 - edges.trail])) {
        ++edges.trail;
    }
    return edges;
}

std::size_t textSize(const char* text, std::size_t length) {
    TextEdges edges = textEdges(text, length);
    std::size_t size = escapedSize(text + edges.lead, length - edges.lead - edges.trail);
    for (std::size_t i = 0; i < edges.lead; ++i) {
        size += std::strlen(whitespaceReference(text[i]));
    }
    for (std::size_t i = length - edges.trail; i < length; ++i) {
        size += std::strlen(whitespaceReference(text[i]));
    }
    return size;
}

// The counting pass records the length of every string it meets (with a mark for strings that
// need escaping), so that the writing pass copies them without scanning again.
class Counter {
public:
    explicit Counter(std::vector<std::uint32_t>& lengths) : lengths_(lengths) {}

    void put(char) { ++size_; }
    void put(const char*, std::size_t length) { size_ += length; }
    void tabs(std::int32_t count) { size_ += static_cast<std::size_t>(count); }
    // A string written as it is.
    void raw(const char* text) {
        bool special = false;
        std::size_t length = scanString(text, special);
        record(length, false);
        size_ += length;
    }
    // An attribute value, escaped.
    void value(const char* text) {
        bool special = false;
        std::size_t length = scanString(text, special);
        record(length, special);
        size_ += special ? escapedSize(text, length) : length;
    }
    // A text item, escaped with its edge whitespace as references; false when it writes nothing.
    bool text(const char* text) {
        bool special = false;
        std::size_t length = scanString(text, special);
        if (length == 0) {
            return false;
        }
        special = special || isWhitespace(text[0]) || isWhitespace(text[length - 1]);
        record(length, special);
        size_ += special ? textSize(text, length) : length;
        return true;
    }
    std::size_t size() const { return size_; }

private:
    void record(std::size_t length, bool special) {
        lengths_.push_back(static_cast<std::uint32_t>(length << 1) | (special ? 1u : 0u));
    }

    std::vector<std::uint32_t>& lengths_;
    std::size_t size_ = 0;
};

class Filler {
public:
    Filler(char* buffer, const std::vector<std::uint32_t>& lengths)
        : cursor_(buffer), lengths_(lengths) {}

    void put(char c) { *cursor_++ = c; }
    void put(const char* text, std::size_t length) { copy(text, length); }
    void tabs(std::int32_t count) {
        std::memset(cursor_, '\t', static_cast<std::size_t>(count));
        cursor_ += count;
    }
    void raw(const char*text) { copy(text, lengths_[next_++] >> 1); }
    void value(const char* text) {
        std::uint32_t entry = lengths_[next_++];
        if (entry & 1u) {
            escaped(text, entry >> 1);
        } else {
            copy(text, entry >> 1);
        }
    }
    bool text(const char* text) {
        if (text[0] == '\0') {
            return false;
        }
        std::uint32_t entry = lengths_[next_++];
        std::size_t length = entry >> 1;
        if ((entry & 1u) == 0) {
            copy(text, length);
            return true;
        }
        TextEdges edges = textEdges(text, length);
        for (std::size_t i = 0; i < edges.lead; ++i) {
            putReference(whitespaceReference(text[i]));
        }
        escaped(text + edges.lead, length - edges.lead - edges.trail);
        for (std::size_t i = length - edges.trail; i < length; ++i) {
            putReference(whitespaceReference(text[i]));
        }
        return true;
    }

private:
    // Short copies inline (most names and values are short), longer ones through memcpy.
    void copy(const char* text, std::size_t length) {
        if (length <= 16) {
            if (length >= 8) {
                std::memcpy(cursor_, text, 8);
                std::memcpy(cursor_ + length - 8, text + length - 8, 8);
            } else if (length >= 4) {
                std::memcpy(cursor_, text, 4);
                std::memcpy(cursor_ + length - 4, text + length - 4, 4);
            } else {
                for (std::size_t i = 0; i < length; ++i) cursor_[i] = text[i];
            }
        } else {
            std::memcpy(cursor_, text, length);
        }
        cursor_ += length;
    }
    void putReference(const char* reference) {
        while (*reference != '\0') {
            *cursor_++ = *reference++;
        }
    }
    // Copies text[0, length) with the five characters replaced by entities. The string goes on
    // (at least to its NUL) past length, so the scan may look ahead and is clamped afterwards.
    void escaped(const char* text, std::size_t length) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        std::size_t i = 0;
        for (;;) {
            std::size_t runStart = i;
            for (;; i += 4) {
                if (kClasses.of[p[i]] != 0) break;
                if (kClasses.of[p[i + 1]] != 0) { i += 1; break; }
                if (kClasses.of[p[i + 2]] != 0) { i += 2; break; }
                if (kClasses.of[p[i + 3]] != 0) { i += 3; break; }
            }
            if (i > length) {
                i = length;
            }
            copy(text + runStart, i - runStart);
            if (i == length) {
                return;
            }
            putReference(entityOf(text[i]));
            ++i;
        }
    }

    char* cursor_;
    const std::vector<std::uint32_t>& lengths_;
    std::size_t next_ = 0;
};

bool hasContent(const XMLElementData* element) {
    return element->childCount + element->textCount + element->clearCount > 0;
}

// Writes the start tag; true when the element's items follow (and, for a named element that is
// not a declaration, an end tag after them).
template <typename Sink>
bool openElement(Sink& out, const XMLElementData* element, std::int32_t level, bool formatted) {
    if (element->name == nullptr) {
        return hasContent(element);
    }
    if (formatted) {
        out.tabs(level);
    }
    out.put('<');
    if (element->isDeclaration) {
        out.put('?');
    }
    out.put(element->name, static_cast<std::size_t>(element->nameLength));
    for (std::int32_t i = 0; i < element->attributeCount; ++i) {
        const XMLAttribute& attribute = element->attributes[i];
        if (attribute.name == nullptr || attribute.name[0] == '\0') {
            continue;
        }
        out.put(' ');
        out.raw(attribute.name);
        if (attribute.value != nullptr) {
            out.put("=\"", 2);
            out.value(attribute.value);
            out.put('"');
        }
    }
    bool content = hasContent(element);
    if (element->isDeclaration) {
        out.put("?>", 2);
    } else if (content) {
        out.put('>');
    } else {
        out.put("/>", 2);
    }
    if (formatted) {
        out.put('\n');
    }
    return content;
}

template <typename Sink>
void closeElement(Sink& out, const XMLElementData* element, std::int32_t level, bool formatted) {
    if (element->name == nullptr || element->isDeclaration) {
        return;
    }
    if (formatted) {
        out.tabs(level);
    }
    out.put("</", 2);
    out.put(element->name, static_cast<std::size_t>(element->nameLength));
    out.put('>');
    if (formatted) {
        out.put('\n');
    }
}

struct Step {
    const XMLElementData* element;
    std::int32_t next;   // next entry of the order array
    std::int32_t level;
};

// Writes one text or clear section item of an element at a level.
template <typename Sink>
void writeLeafItem(Sink& out, const XMLElementData* element, std::int32_t entry, std::int32_t level,
                   bool formatted) {
    std::int32_t index = entry >> 2;
    if ((entry & 3) == kXMLItemText) {
        const char* text = element->texts[index];
        if (text[0] == '\0') {
            return;  // nothing to write, not even the indentation
        }
        if (formatted) {
            out.tabs(level + 1);
        }
        out.text(text);
    } else if ((entry & 3) == kXMLItemClear) {
        const XMLClearSection& clear = element->clears[index];
        if (formatted && clear.opening != nullptr) {
            out.tabs(level + 1);
        }
        if (clear.opening != nullptr) out.raw(clear.opening);
        if (clear.value != nullptr) out.raw(clear.value);
        if (clear.closing != nullptr) out.raw(clear.closing);
    } else {
        return;  // attributes were written with the start tag
    }
    if (formatted) {
        out.put('\n');
    }
}

template <typename Sink>
void writeElement(Sink& out, const XMLElementData* top, bool formatted, std::vector<Step>& stack) {
    if (!openElement(out, top, 0, formatted)) {
        return;
    }
    stack.clear();
    const XMLElementData* element = top;
    std::int32_t next = 0;
    std::int32_t level = 0;
    for (;;) {
        if (next >= element->orderCount()) {
            closeElement(out, element, level, formatted);
            if (stack.empty()) {
                return;
            }
            element = stack.back().element;
            next = stack.back().next;
            level = stack.back().level;
            stack.pop_back();
            continue;
        }
        std::int32_t entry = element->order[next++];
        if ((entry & 3) != kXMLItemChild) {
            writeLeafItem(out, element, entry, level, formatted);
            continue;
        }
        const XMLElementData* child = element->children[entry >> 2];
        std::int32_t childLevel =
            (element->name == nullptr || element->isDeclaration) ? level : level + 1;
        if (!openElement(out, child, childLevel, formatted)) {
            continue;
        }
        if (child->childCount == 0) {
            // A leaf is written at once, without descending.
            std::int32_t count = child->orderCount();
            for (std::int32_t i = 0; i < count; ++i) {
                writeLeafItem(out, child, child->order[i], childLevel, formatted);
            }
            closeElement(out, child, childLevel, formatted);
            continue;
        }
        stack.push_back(Step{element, next, level});
        element = child;
        next = 0;
        level = childLevel;
    }
}

}  // namespace

char* writeTree(const XMLElementData* top, bool formatted, std::int32_t* length) {
    std::vector<Step> stack;
    std::vector<std::uint32_t> lengths;
    Counter counter(lengths);
    writeElement(counter, top, formatted, stack);
    std::size_t size = counter.size();
    if (size >= 0x7FFFFFFFu) {
        // Longer than a length can report.
        if (length != nullptr) {
            *length = 0;
        }
        return nullptr;
    }
    char* buffer = static_cast<char*>(std::malloc(size + 1));
    if (buffer == nullptr) {
        outOfMemory();
    }
    Filler filler(buffer, lengths);
    writeElement(filler, top, formatted, stack);
    buffer[size] = '\0';
    if (length != nullptr) {
        *length = static_cast<std::int32_t>(size);
    }
    return buffer;
}

}  // namespace xml_detail
