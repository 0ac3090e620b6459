// Parsing: a cursor over the text hands out tokens; elements are read with an explicit stack of
// open elements (no recursion), so nesting depth costs heap, not stack. The items of the open
// elements collect in shared scratch arrays and are copied, at their exact size, into the parse's
// store when an element ends; a parse therefore makes only a few allocations whatever its size.
#include "xml/xml_parser.h"

#include <cstring>
#include <new>
#include <vector>

namespace xml_detail {
namespace {

struct ClearKind {
    const char* opening;
    const char* closing;
    std::size_t openingLength;
    std::size_t closingLength;
};

// Tried in this order when a token starts; the opening ignores case, the closing does not.
const ClearKind kClearKinds[] = {
    {"<![CDATA[", "]]>", 9, 3},
    {"<PRE>", "</PRE>", 5, 6},
    {"<Script>", "</Script>", 8, 9},
    {"<!--", "-->", 4, 3},
    {"<!DOCTYPE", ">", 9, 1},
};

inline bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// True when text starts with prefix, ignoring ASCII case; stops at the text's NUL.
bool startsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (lowerAscii(*text) != lowerAscii(*prefix)) {
            return false;
        }
    }
    return true;
}

bool startsWithNoCase(const char* text, std::size_t length, const char* prefix) {
    std::size_t prefixLength = std::strlen(prefix);
    return length >= prefixLength && startsWithNoCase(text, prefix);
}

// Bytes that end a word: NUL, whitespace, <, >, = and / (the last only when > follows).
struct WordStops {
    bool stop[256] = {};
    constexpr WordStops() {
        for (unsigned char c : {'\0', ' ', '\t', '\r', '\n', '<', '>', '=', '/'}) {
            stop[c] = true;
        }
    }
};
constexpr WordStops kWordStops;

// Where a word starting at p ends (p is not a delimiter).
inline const char* scanWord(const char* p) {
    for (++p;; ++p) {
        unsigned char k = static_cast<unsigned char>(*p);
        if (kWordStops.stop[k] && (k != '/' || p[1] == '>')) {
            return p;
        }
    }
}

// True when a word, and not a quoted token, starts at p: the fast paths take only these and leave
// everything else to the general tokenizer.
inline bool plainWordStarts(const char* p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\'') {
        return false;
    }
    return !kWordStops.stop[c] || (c == '/' && p[1] != '>');
}

// Length of a character by its first byte; a multibyte character ends early at the first byte
// that is not a continuation byte, so a broken sequence never swallows markup or the NUL.
int leadLength(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 1;
}

void locate(const char* text, const char* at, XMLResults* results) {
    std::int32_t line = 1;
    std::int32_t column = 1;
    const char* p = text;
    while (p < at && *p != '\0') {
        unsigned char c = static_cast<unsigned char>(*p++);
        if (c == '\n') {
            ++line;
            column = 1;
            continue;
        }
        ++column;
        for (int i = 1, n = leadLength(c); i < n && p < at && (*p & 0xC0) == 0x80; ++i) {
            ++p;
        }
    }
    results->line = line;
    results->column = column;
}

struct Entity {
    const char* text;
    std::size_t length;
    char character;
};
const Entity kEntities[] = {
    {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
};

int digitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16) {
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    }
    return -1;
}

// Decodes the references of text[0, length) into out (room for length bytes); returns the
// decoded length, or -1 for a reference that cannot be decoded. A numeric reference yields the
// low 8 bits of its number; one that yields 0 is refused, as the byte would end the string.
std::ptrdiff_t decodeEntities(const char* text, std::size_t length, char* out) {
    const char* p = text;
    const char* end = text + length;
    char* o = out;
    while (p < end) {
        const char* amp = static_cast<const char*>(std::memchr(p, '&', static_cast<std::size_t>(end - p)));
        if (amp == nullptr) {
            std::memcpy(o, p, static_cast<std::size_t>(end - p));
            o += end - p;
            break;
        }
        std::memcpy(o, p, static_cast<std::size_t>(amp - p));
        o += amp - p;
        p = amp;
        if (p + 1 < end && p[1] == '#') {
            const char* q = p + 2;
            int base = 10;
            if (q < end && (*q == 'x' || *q == 'X')) {
                base = 16;
                ++q;
            }
            unsigned value = 0;
            const char* digits = q;
            while (q < end && *q != ';') {
                int digit = digitValue(*q, base);
                if (digit < 0) {
                    return -1;
                }
                value = (value * static_cast<unsigned>(base) + static_cast<unsigned>(digit)) & 0xFFu;
                ++q;
            }
            if (q == end || q == digits || value == 0) {
                return -1;
            }
            *o++ = static_cast<char>(value);
            p = q + 1;
            continue;
        }
        // The five named entities, letters compared ignoring case (the usual lower case first).
        std::size_t left = static_cast<std::size_t>(end - p);
        const Entity* found = nullptr;
        if (left >= 4 && p[1] == 'l' && p[2] == 't' && p[3] == ';') {
            found = &kEntities[1];
        } else if (left >= 4 && p[1] == 'g' && p[2] == 't' && p[3] == ';') {
            found = &kEntities[2];
        } else if (left >= 5 && std::memcmp(p, "&amp;", 5) == 0) {
            found = &kEntities[0];
        } else {
            char second = lowerAscii(left > 1 ? p[1] : '\0');
            for (const Entity& entity : kEntities) {
                if (entity.text[1] == second && left >= entity.length &&
                    startsWithNoCase(p, entity.text)) {
                    found = &entity;
                    break;
                }
            }
        }
        if (found == nullptr) {
            return -1;
        }
        *o++ = found->character;
        p += found->length;
    }
    return o - out;
}

enum class Token {
    end, clear, quoted, word, shortClose, endTagOpen, declarationOpen, tagOpen, equals, tagClose,
};

struct Frame {
    XMLElementData* element;
    std::uint32_t childBase;
    std::uint32_t textBase;
    std::uint32_t clearBase;
    std::uint32_t attributeBase;
    std::uint32_t orderBase;
};

// Working arrays kept per thread between parses, so that a small parse allocates nothing here.
struct Scratch {
    std::vector<Frame> frames;
    std::vector<XMLElementData*> children;
    std::vector<char*> texts;
    std::vector<XMLClearSection> clears;
    std::vector<XMLAttribute> attributes;
    std::vector<std::int32_t> order;

    void reset() {
        frames.clear();
        children.clear();
        texts.clear();
        clears.clear();
        attributes.clear();
        order.clear();
    }
    // Returns memory after an unusually large parse instead of keeping it for the thread's life.
    void trim() {
        constexpr std::size_t kKeep = 1 << 16;
        if (children.capacity() > kKeep || texts.capacity() > kKeep || clears.capacity() > kKeep ||
            attributes.capacity() > kKeep || order.capacity() > kKeep || frames.capacity() > kKeep) {
            *this = Scratch();
        }
    }
};

class Parser {
public:
    Parser(const char* text, std::size_t length, XMLStore* store, Scratch& scratch)
        : end_(text + length), cursor_(text), store_(store), scratch_(scratch) {}

    // Parses the whole text into a nameless root. False on a failure (error() tells which); the
    // store then holds garbage and is freed by the caller.
    bool run();

    XMLElementData* root() const { return root_; }
    XMLError error() const { return error_; }
    const char* errorAt() const { return errorAt_; }
    bool warned() const { return warningAt_ != nullptr; }
    const char* warningAt() const { return warningAt_; }

private:
    Token next();
    int clearKindAt(const char* p) const;

    bool fail(XMLError error) {
        error_ = error;
        errorAt_ = cursor_;
        return false;
    }
    void warn() { warningAt_ = cursor_; }

    XMLElementData* newElement(const char* name, std::size_t length, bool declaration);
    void pushItem(XMLItemKind kind, std::size_t indexInKind);
    bool openElement(bool declaration);
    bool readStartTag(XMLElementData* element, bool& hasContent);
    bool appendAttribute(const char* name, std::size_t nameLength, const char* value,
                         std::size_t valueLength, bool hasValue);
    bool appendText(const char* start, std::size_t length);
    bool readClear(int kind);
    bool closes(std::size_t frame, const char* name, std::size_t length) const;
    bool readEndTag(bool& finished);
    void finishTop();
    char* decoded(const char* text, std::size_t length);

    const char* end_;
    const char* cursor_;
    XMLStore* store_;
    Scratch& scratch_;
    XMLElementData* root_ = nullptr;

    const char* tokenStart_ = nullptr;
    std::size_t tokenLength_ = 0;
    int clearKind_ = -1;

    XMLError error_ = kXMLNoError;
    const char* errorAt_ = nullptr;
    const char* warningAt_ = nullptr;
};

int Parser::clearKindAt(const char* p) const {
    switch (p[1]) {
    case '!':
        if (p[2] == '[') return startsWithNoCase(p, kClearKinds[0].opening) ? 0 : -1;
        if (p[2] == '-') return p[3] == '-' ? 3 : -1;
        return startsWithNoCase(p, kClearKinds[4].opening) ? 4 : -1;
    case 'p':
    case 'P':
        return startsWithNoCase(p, kClearKinds[1].opening) ? 1 : -1;
    case 's':
    case 'S':
        return startsWithNoCase(p, kClearKinds[2].opening) ? 2 : -1;
    default:
        return -1;
    }
}

Token Parser::next() {
    const char* p = cursor_;
    while (isWhitespace(*p)) {
        ++p;
    }
    tokenStart_ = p;
    char c = *p;
    switch (c) {
    case '\0':
        cursor_ = p;
        tokenLength_ = 0;
        return Token::end;
    case '<': {
        int kind = clearKindAt(p);
        if (kind >= 0) {
            clearKind_ = kind;
            cursor_ = p + kClearKinds[kind].openingLength;
            return Token::clear;
        }
        if (p[1] == '/') {
            cursor_ = p + 2;
            return Token::endTagOpen;
        }
        if (p[1] == '?') {
            cursor_ = p + 2;
            return Token::declarationOpen;
        }
        cursor_ = p + 1;
        return Token::tagOpen;
    }
    case '"':
    case '\'': {
        const char* q = p + 1;
        while (*q != c && *q != '<' && *q != '\0') {
            ++q;
        }
        if (*q == c) {
            tokenLength_ = static_cast<std::size_t>(q + 1 - p);
            cursor_ = q + 1;
            return Token::quoted;
        }
        break;  // no closing quote before < or the end: an ordinary word
    }
    case '/':
        if (p[1] == '>') {
            cursor_ = p + 2;
            return Token::shortClose;
        }
        break;
    case '=':
        cursor_ = p + 1;
        return Token::equals;
    case '>':
        cursor_ = p + 1;
        return Token::tagClose;
    default:
        break;
    }
    // A word; its first character is never a delimiter here.
    const char* q = p + 1;
    for (;;) {
        unsigned char k = static_cast<unsigned char>(*q);
        if (!kWordStops.stop[k] || (k == '/' && q[1] != '>')) {
            ++q;
            continue;
        }
        break;
    }
    tokenLength_ = static_cast<std::size_t>(q - p);
    cursor_ = isWhitespace(*q) ? q + 1 : q;
    return Token::word;
}

XMLElementData* Parser::newElement(const char* name, std::size_t length, bool declaration) {
    // The name goes just before the record, so that a search through children that compares
    // names usually finds both in the same cache line.
    char* copy = name != nullptr ? store_->copyString(name, length) : nullptr;
    XMLElementData* element = new (store_->allocate(sizeof(XMLElementData))) XMLElementData;
    element->store = store_;
    store_->addReference();
    element->name = copy;
    element->nameLength = static_cast<std::int32_t>(length);
    element->isDeclaration = declaration ? 1 : 0;
    return element;
}

void Parser::pushItem(XMLItemKind kind, std::size_t indexInKind) {
    scratch_.order.push_back(static_cast<std::int32_t>(indexInKind * 4 + kind));
}

char* Parser::decoded(const char* text, std::size_t length) {
    if (std::memchr(text, '&', length) == nullptr) {
        return store_->copyString(text, length);
    }
    char* out = store_->allocateString(length + 1);
    std::ptrdiff_t written = decodeEntities(text, length, out);
    if (written < 0) {
        store_->giveBackString(length + 1);
        return nullptr;
    }
    out[written] = '\0';
    store_->giveBackString(length - static_cast<std::size_t>(written));
    return out;
}

bool Parser::appendText(const char* start, std::size_t length) {
    char* text = decoded(start, length);
    if (text == nullptr) {
        return fail(kXMLUnknownCharacterEntity);
    }
    const Frame& frame = scratch_.frames.back();
    pushItem(kXMLItemText, scratch_.texts.size() - frame.textBase);
    scratch_.texts.push_back(text);
    return true;
}

bool Parser::appendAttribute(const char* name, std::size_t nameLength, const char* value,
                             std::size_t valueLength, bool hasValue) {
    // Names that the writer could not give back as the same name are refused: a leading quote
    // would be read as a quoted token, a trailing / would join the > after it.
    if (name[0] == '"' || name[0] == '\'' || name[nameLength - 1] == '/') {
        return fail(kXMLUnexpectedToken);
    }
    char* valueCopy = nullptr;
    if (hasValue) {
        valueCopy = decoded(value, valueLength);
        if (valueCopy == nullptr) {
            return fail(kXMLUnknownCharacterEntity);
        }
    }
    const Frame& frame = scratch_.frames.back();
    pushItem(kXMLItemAttribute, scratch_.attributes.size() - frame.attributeBase);
    scratch_.attributes.push_back(XMLAttribute{store_->copyString(name, nameLength), valueCopy});
    return true;
}

bool Parser::readStartTag(XMLElementData* element, bool& hasContent) {
    enum class State { expectingName, afterName, afterEquals };
    const bool declaration = element->isDeclaration != 0;
    State state = State::expectingName;
    const char* pendingName = nullptr;
    std::size_t pendingLength = 0;
    bool sawAttribute = false;
    for (;;) {
        if (state == State::expectingName) {
            // The common shape name="value" (or 'value'), read directly; anything else goes
            // through the tokenizer.
            const char* p = cursor_;
            while (isWhitespace(*p)) {
                ++p;
            }
            if (plainWordStarts(p)) {
                const char* nameEnd = scanWord(p);
                if (*nameEnd == '=') {
                    const char* value = nameEnd + 1;
                    while (isWhitespace(*value)) {
                        ++value;
                    }
                    char quote = *value;
                    if (quote == '"' || quote == '\'') {
                        const char* close = value + 1;
                        while (*close != quote && *close != '<' && *close != '\0') {
                            ++close;
                        }
                        if (*close == quote) {
                            cursor_ = close + 1;
                            if (!appendAttribute(p, static_cast<std::size_t>(nameEnd - p), value + 1,
                                                 static_cast<std::size_t>(close - value - 1), true)) {
                                return false;
                            }
                            sawAttribute = true;
                            continue;
                        }
                    }
                }
            }
        }
        Token token = next();
        switch (state) {
        case State::expectingName:
            if (token == Token::word) {
                pendingName = tokenStart_;
                pendingLength = tokenLength_;
                state = State::afterName;
                continue;
            }
            if (token == Token::tagClose || token == Token::shortClose) {
                // A declaration closed right after its name: the ? of "?>" is not part of it.
                if (declaration && !sawAttribute && element->nameLength > 0 &&
                    element->name[element->nameLength - 1] == '?') {
                    element->name[--element->nameLength] = '\0';
                }
                hasContent = token == Token::tagClose;
                return true;
            }
            return fail(kXMLUnexpectedToken);
        case State::afterName:
            if (token == Token::word) {
                if (!appendAttribute(pendingName, pendingLength, nullptr, 0, false)) return false;
                sawAttribute = true;
                pendingName = tokenStart_;
                pendingLength = tokenLength_;
                continue;
            }
            if (token == Token::equals) {
                state = State::afterEquals;
                continue;
            }
            if (token == Token::tagClose || token == Token::shortClose) {
                if (declaration && pendingName[pendingLength - 1] == '?') {
                    --pendingLength;
                }
                if (pendingLength > 0) {
                    if (!appendAttribute(pendingName, pendingLength, nullptr, 0, false)) return false;
                }
                hasContent = token == Token::tagClose;
                return true;
            }
            return fail(kXMLUnexpectedToken);
        case State::afterEquals:
            if (token == Token::word || token == Token::quoted) {
                const char* value = tokenStart_;
                std::size_t length = tokenLength_;
                if (token == Token::quoted) {
                    ++value;
                    length -= 2;
                } else if (declaration && value[length - 1] == '?') {
                    --length;  // the ? of "?>" after an unquoted value
                }
                if (!appendAttribute(pendingName, pendingLength, value, length, true)) return false;
                sawAttribute = true;
                state = State::expectingName;
                continue;
            }
            return fail(kXMLUnexpectedToken);
        }
    }
}

bool Parser::openElement(bool declaration) {
    const char* name = cursor_;
    while (isWhitespace(*name)) {
        ++name;
    }
    std::size_t length = 0;
    if (plainWordStarts(name)) {
        const char* end = scanWord(name);
        length = static_cast<std::size_t>(end - name);
        cursor_ = isWhitespace(*end) ? end + 1 : end;
    } else {
        if (next() != Token::word) {
            return fail(kXMLMissingStartTagName);
        }
        name = tokenStart_;
        length = tokenLength_;
    }
    // Names that would not read back as the same element once written are refused: a leading
    // quote (a quoted token), a trailing / (joins the > after it), and for elements a leading / or
    // ? (an end tag or a declaration) or the start of a comment, CDATA or DOCTYPE section.
    char first = name[0];
    if (first == '"' || first == '\'' || name[length - 1] == '/') {
        return fail(kXMLMissingStartTagName);
    }
    if (!declaration &&
        (first == '/' || first == '?' ||
         (first == '!' &&
          (startsWithNoCase(name, length, "!--") || startsWithNoCase(name, length, "![CDATA[") ||
           startsWithNoCase(name, length, "!DOCTYPE"))))) {
        return fail(kXMLMissingStartTagName);
    }
    if (scratch_.frames.size() > static_cast<std::size_t>(kXMLMaxDepth)) {
        return fail(kXMLInvalidTag);
    }
    XMLElementData* parent = scratch_.frames.back().element;
    XMLElementData* element = newElement(name, length, declaration);
    element->parent = parent;
    element->refCount = 1;  // the parent's slot
    pushItem(kXMLItemChild, scratch_.children.size() - scratch_.frames.back().childBase);
    scratch_.children.push_back(element);
    scratch_.frames.push_back(Frame{element, static_cast<std::uint32_t>(scratch_.children.size()),
                                    static_cast<std::uint32_t>(scratch_.texts.size()),
                                    static_cast<std::uint32_t>(scratch_.clears.size()),
                                    static_cast<std::uint32_t>(scratch_.attributes.size()),
                                    static_cast<std::uint32_t>(scratch_.order.size())});
    bool hasContent = false;
    if (!readStartTag(element, hasContent)) {
        return false;
    }
    // A PRE or Script element without attributes would be written as the opening of a section.
    if (!declaration && scratch_.attributes.size() == scratch_.frames.back().attributeBase &&
        (hasName(element, "PRE", 3) || hasName(element, "Script", 6))) {
        return fail(kXMLMissingStartTagName);
    }
    if (!hasContent) {
        finishTop();
    }
    return true;
}

// The first occurrence of a closing string (matched exactly) at or after from, or nullptr.
const char* findClosing(const char* from, const char* end, const ClearKind& clear) {
    const char first = clear.closing[0];
    while (static_cast<std::size_t>(end - from) >= clear.closingLength) {
        const char* hit = static_cast<const char*>(
            std::memchr(from, first, static_cast<std::size_t>(end - from) - clear.closingLength + 1));
        if (hit == nullptr) {
            return nullptr;
        }
        if (std::memcmp(hit + 1, clear.closing + 1, clear.closingLength - 1) == 0) {
            return hit;
        }
        from = hit + 1;
    }
    return nullptr;
}

bool Parser::readClear(int kind) {
    const ClearKind& clear = kClearKinds[kind];
    const char* found = findClosing(cursor_, end_, clear);
    if (found == nullptr) {
        return fail(kXMLUnmatchedClearTagEnd);
    }
    const Frame& frame = scratch_.frames.back();
    pushItem(kXMLItemClear, scratch_.clears.size() - frame.clearBase);
    scratch_.clears.push_back(XMLClearSection{
        store_->copyString(cursor_, static_cast<std::size_t>(found - cursor_)), clear.opening,
        clear.closing});
    cursor_ = found + clear.closingLength;
    return true;
}

// Whether an end tag closes the open element of a frame. A declaration has no end tag of its
// own once written, so only one at the top (whose end tag cannot be confused with an enclosing
// element's) is closed by one; an end tag reaching a nested declaration goes on to its parent.
bool Parser::closes(std::size_t frame, const char* name, std::size_t length) const {
    const XMLElementData* element = scratch_.frames[frame].element;
    if (element->isDeclaration && frame > 1) {
        return false;
    }
    return hasName(element, name, length);
}

bool Parser::readEndTag(bool& finished) {
    // Usually the end tag of the open element, written as its start tag was: compared directly.
    const XMLElementData* open = scratch_.frames.back().element;
    if (open->name != nullptr && (!open->isDeclaration || scratch_.frames.size() == 2)) {
        std::size_t openLength = static_cast<std::size_t>(open->nameLength);
        if (static_cast<std::size_t>(end_ - cursor_) > openLength && plainWordStarts(cursor_) &&
            std::memcmp(cursor_, open->name, openLength) == 0 && cursor_[openLength] == '>') {
            cursor_ += openLength + 1;
            finishTop();
            return true;
        }
    }
    const char* name = cursor_;
    while (isWhitespace(*name)) {
        ++name;
    }
    std::size_t length = 0;
    const char* after = nullptr;
    if (plainWordStarts(name)) {
        const char* end = scanWord(name);
        after = isWhitespace(*end) ? end + 1 : end;
        while (isWhitespace(*after)) {
            ++after;
        }
        length = static_cast<std::size_t>(end - name);
    }
    if (after != nullptr && *after == '>') {
        cursor_ = after + 1;
    } else {
        if (next() != Token::word) {
            return fail(kXMLMissingEndTagName);
        }
        name = tokenStart_;
        length = tokenLength_;
        if (next() != Token::tagClose) {
            return fail(kXMLMissingEndTagName);
        }
    }
    if (closes(scratch_.frames.size() - 1, name, length)) {
        finishTop();
        return true;
    }
    // Not this element's end tag: it ends here and the tag goes to its ancestors. At the top the
    // stray tag ends the parse.
    warn();
    if (scratch_.frames.size() == 1) {
        finished = true;
        return true;
    }
    finishTop();
    for (;;) {
        if (scratch_.frames.size() == 1) {
            return fail(kXMLUnmatchedEndTag);
        }
        bool matches = closes(scratch_.frames.size() - 1, name, length);
        finishTop();
        if (matches) {
            return true;
        }
    }
}

template <typename T>
inline T* copyItems(void* to, const T* from, std::size_t count) {
    T* target = static_cast<T*>(to);
    if (count <= 4) {
        for (std::size_t i = 0; i < count; ++i) target[i] = from[i];
    } else {
        std::memcpy(static_cast<void*>(target), from, sizeof(T) * count);
    }
    return target;
}

void Parser::finishTop() {
    const Frame frame = scratch_.frames.back();
    scratch_.frames.pop_back();
    XMLElementData* element = frame.element;
    std::size_t children = scratch_.children.size() - frame.childBase;
    std::size_t texts = scratch_.texts.size() - frame.textBase;
    std::size_t clears = scratch_.clears.size() - frame.clearBase;
    std::size_t attributes = scratch_.attributes.size() - frame.attributeBase;
    std::size_t order = scratch_.order.size() - frame.orderBase;
    if (order == 0) {
        return;
    }
    // All arrays of the element in one allocation, the 8-byte ones first.
    std::size_t bytes = sizeof(XMLElementData*) * children + sizeof(char*) * texts +
                        sizeof(XMLAttribute) * attributes + sizeof(XMLClearSection) * clears +
                        sizeof(std::int32_t) * order;
    char* block = static_cast<char*>(store_->allocate(bytes));
    if (children > 0) {
        element->children = copyItems(block, scratch_.children.data() + frame.childBase, children);
        block += sizeof(XMLElementData*) * children;
        scratch_.children.resize(frame.childBase);
    }
    if (texts > 0) {
        element->texts = copyItems(block, scratch_.texts.data() + frame.textBase, texts);
        block += sizeof(char*) * texts;
        scratch_.texts.resize(frame.textBase);
    }
    if (attributes > 0) {
        element->attributes =
            copyItems(block, scratch_.attributes.data() + frame.attributeBase, attributes);
        block += sizeof(XMLAttribute) * attributes;
        scratch_.attributes.resize(frame.attributeBase);
    }
    if (clears > 0) {
        element->clears = copyItems(block, scratch_.clears.data() + frame.clearBase, clears);
        block += sizeof(XMLClearSection) * clears;
        scratch_.clears.resize(frame.clearBase);
    }
    element->order = copyItems(block, scratch_.order.data() + frame.orderBase, order);
    scratch_.order.resize(frame.orderBase);
    element->childCount = static_cast<std::int32_t>(children);
    element->textCount = element->storeTexts = static_cast<std::int32_t>(texts);
    element->clearCount = static_cast<std::int32_t>(clears);
    element->attributeCount = element->storeAttributes = static_cast<std::int32_t>(attributes);
}

bool Parser::run() {
    root_ = newElement(nullptr, 0, false);
    root_->refCount = 1;
    scratch_.frames.push_back(Frame{root_, 0, 0, 0, 0, 0});
    for (;;) {
        const char* p = cursor_;
        while (isWhitespace(*p)) {
            ++p;
        }
        // Text: everything up to the next < (every < starts a markup token), less trailing
        // whitespace. Text that runs into the end of the input is dropped.
        const char* textStart = nullptr;
        std::size_t textLength = 0;
        if (*p != '<' && *p != '\0') {
            const char* lt = strchrnul(p, '<');
            if (*lt == '<') {
                const char* e = lt;
                while (isWhitespace(e[-1])) {
                    --e;
                }
                textStart = p;
                textLength = static_cast<std::size_t>(e - p);
            }
            p = lt;
        }
        cursor_ = p;
        Token token = next();
        if (token == Token::end) {
            // Elements still open end here; a declaration needs no end tag.
            while (scratch_.frames.size() > 1) {
                XMLElementData* open = scratch_.frames.back().element;
                if (!open->isDeclaration) {
                    warn();
                }
                finishTop();
            }
            finishTop();
            return true;
        }
        if (textStart != nullptr && !appendText(textStart, textLength)) {
            return false;
        }
        bool ok = true;
        bool finished = false;
        switch (token) {
        case Token::clear:
            ok = readClear(clearKind_);
            break;
        case Token::endTagOpen:
            ok = readEndTag(finished);
            break;
        case Token::declarationOpen:
            ok = openElement(true);
            break;
        default:
            ok = openElement(false);
            break;
        }
        if (!ok) {
            return false;
        }
        if (finished) {
            while (!scratch_.frames.empty()) {
                finishTop();
            }
            return true;
        }
    }
}

// Texts at the very end of a nameless element or a declaration (reachable only through stray end
// tags) would have nothing after them once written, and the end of the input drops such text;
// they are dropped here as well, so that a written tree always reads back the same.
void dropTrailingTexts(XMLElementData* element) {
    while (element != nullptr && (element->name == nullptr || element->isDeclaration)) {
        std::int32_t count = element->orderCount();
        if (count == 0) {
            return;
        }
        std::int32_t last = element->order[count - 1];
        if ((last & 3) == kXMLItemText) {
            --element->textCount;
            if (element->storeTexts > element->textCount) {
                element->storeTexts = element->textCount;
            }
            continue;
        }
        if ((last & 3) != kXMLItemChild) {
            return;
        }
        element = element->children[last >> 2];
    }
}

// Item indexes and counts are 32-bit: a text is refused from 1 GiB on, where an element's items
// could no longer be numbered.
constexpr std::size_t kLongestText = std::size_t{1} << 30;

}  // namespace

XMLElementData* parseDocument(const char* text, const char* tag, XMLResults* results) {
    if (text == nullptr) {
        if (results != nullptr) {
            *results = XMLResults{kXMLNoElements, 0, 0};
        }
        return nullptr;
    }
    std::size_t length = std::strlen(text);
    if (length >= kLongestText) {
        if (results != nullptr) {
            *results = XMLResults{kXMLNoElements, 0, 0};
        }
        return nullptr;
    }
    thread_local Scratch scratch;
    scratch.reset();
    XMLStore* store = XMLStore::create(length);
    Parser parser(text, length, store, scratch);
    bool ok = parser.run();
    scratch.reset();
    scratch.trim();
    if (!ok) {
        // Nothing of the tree escaped, and nothing of it lives outside the store.
        XMLStore::destroy(store);
        if (results != nullptr) {
            results->error = parser.error();
            locate(text, parser.errorAt(), results);
        }
        return nullptr;
    }
    XMLElementData* top = parser.root();
    store->handles = 1;  // the root's reference is the caller's handle
    if (top->orderCount() == 1 && top->childCount == 1) {
        XMLElementData* only = top->children[0];
        top->childCount = 0;
        only->parent = nullptr;
        release(top);
        top = only;  // keeps the reference its slot had
    }
    XMLError error = parser.warned() ? kXMLUnmatchedEndTagWarning : kXMLNoError;
    if (tag != nullptr && tag[0] != '\0' && !equalNames(top->name, tag)) {
        XMLElementData* place = top;
        XMLElementData* found = nullptr;
        std::int32_t i = 0;
        while (i < place->childCount) {
            XMLElementData* child = place->children[i];
            if (equalNames(child->name, tag)) {
                found = child;
                break;
            }
            if (child->isDeclaration) {
                place = child;
                i = 0;
                continue;
            }
            ++i;
        }
        if (found != nullptr) {
            retainHandle(found);
        }
        releaseHandle(top);
        if (found == nullptr) {
            if (results != nullptr) {
                *results = XMLResults{kXMLFirstTagNotFound, 0, 0};
            }
            return nullptr;
        }
        top = found;
    }
    dropTrailingTexts(top);
    if (results != nullptr) {
        results->error = error;
        if (error != kXMLNoError) {
            locate(text, parser.warningAt(), results);
        }
    }
    return top;
}

}  // namespace xml_detail
