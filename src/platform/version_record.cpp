/*
 * Finds one named text in the version section of an ELF file. File owns the descriptor and refuses
 * reads outside the size taken at opening; Layout turns raw header bytes into numbers for the
 * file's word size and byte order. findVersionItem goes from the file header to the section table,
 * the section name table and then the record, and gives up without a value at the first step that
 * fails. readVersionRecord puts the default text in place of a missing value.
 */
#include "platform/version_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace plat {

namespace {

// Upper bounds that no real file of ours comes near; they keep a hostile header from making the
// reader allocate or loop without end.
constexpr std::uint64_t maxSections = 1u << 16;
constexpr std::uint64_t maxNameTable = 1u << 20;
constexpr std::uint64_t maxRecord = 1u << 16;
constexpr std::uint32_t sectionNoBits = 8;    // SHT_NOBITS: no bytes in the file
constexpr std::uint32_t extendedIndex = 0xFFFF;  // SHN_XINDEX

class File {
public:
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. The type is checked on
    // the open descriptor, so it describes the very object that is read later; anything but a
    // regular file is closed again and leaves valid() false.
    explicit File(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
        struct stat st{};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = std::uint64_t(st.st_size);
        else close();
    }
    ~File() { close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool valid() const { return fd_ >= 0; }
    std::uint64_t size() const { return size_; }

    // Reads exactly count bytes at offset, all within the file.
    bool read(std::uint64_t offset, std::uint64_t count, void* out) const {
        // Subtracting, instead of adding offset and count, avoids wraparound with huge values from
        // a header. With size 100, offset 90 and count 20, 20 exceeds the remaining 10 and the
        // read is refused.
        if (offset > size_ || count > size_ - offset) return false;
        auto* bytes = static_cast<unsigned char*>(out);
        std::uint64_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd_, bytes + done, count - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            // Zero means the file became shorter after its size was taken; without this exit the
            // loop would not advance.
            if (n <= 0) return false;
            done += std::uint64_t(n);
        }
        return true;
    }

private:
    // Resetting fd_ lets the destructor call this again after a failed check in the constructor
    // without closing the descriptor twice.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

struct Layout {
    bool is64 = false;
    bool bigEndian = false;

    // Takes the most significant byte first. The bytes 34 12 in a little-endian file are read at
    // index 1, then 0, giving 0x1234. At most 8 bytes fit the result.
    std::uint64_t get(const unsigned char* p, int bytes) const {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            const int index = bigEndian ? i : bytes - 1 - i;
            v = (v << 8) | p[index];
        }
        return v;
    }
    // Field offsets and sizes of the section header.
    std::uint64_t headerSize() const { return is64 ? 64 : 40; }
    std::uint64_t name(const unsigned char* h) const { return get(h, 4); }
    std::uint64_t type(const unsigned char* h) const { return get(h + 4, 4); }
    std::uint64_t offset(const unsigned char* h) const { return is64 ? get(h + 24, 8) : get(h + 16, 4); }
    std::uint64_t size(const unsigned char* h) const { return is64 ? get(h + 32, 8) : get(h + 20, 4); }
    std::uint64_t link(const unsigned char* h) const { return is64 ? get(h + 40, 4) : get(h + 24, 4); }
};

struct Section {
    std::uint64_t name = 0, type = 0, offset = 0, size = 0, link = 0;
};

}  // namespace

std::optional<std::string> findVersionItem(const std::string& path, const std::string& item) {
    if (path.empty() || item.empty()) return std::nullopt;
    File file(path);
    unsigned char ident[64] = {};
    if (!file.valid() || !file.read(0, 16, ident)) return std::nullopt;
    // The literal is split because E is a hex digit and would otherwise become part of the \x7F
    // escape.
    if (std::memcmp(ident, "\x7F" "ELF", 4) != 0) return std::nullopt;
    if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2)) return std::nullopt;
    Layout layout{ident[4] == 2, ident[5] == 2};
    if (!file.read(0, layout.is64 ? 64 : 52, ident)) return std::nullopt;

    const std::uint64_t tableOffset = layout.is64 ? layout.get(ident + 0x28, 8) : layout.get(ident + 0x20, 4);
    const std::uint64_t entrySize = layout.get(ident + (layout.is64 ? 0x3A : 0x2E), 2);
    std::uint64_t count = layout.get(ident + (layout.is64 ? 0x3C : 0x30), 2);
    std::uint64_t namesIndex = layout.get(ident + (layout.is64 ? 0x3E : 0x32), 2);
    // An entry may be longer than the known fields but not shorter, or the Layout getters would
    // read past the header buffer.
    if (tableOffset == 0 || tableOffset > file.size() || entrySize < layout.headerSize()) return std::nullopt;

    // The section() calls share this buffer; the Section they return holds decoded copies, so
    // earlier results survive the next call.
    std::vector<unsigned char> header(entrySize);
    auto section = [&](std::uint64_t index) -> std::optional<Section> {
        if (index >= maxSections) return std::nullopt;
        if (!file.read(tableOffset + index * entrySize, entrySize, header.data())) return std::nullopt;
        const unsigned char* h = header.data();
        return Section{layout.name(h), layout.type(h), layout.offset(h), layout.size(h), layout.link(h)};
    };
    // Files with very many sections keep the real count and name table index in section 0.
    if (count == 0 || namesIndex == extendedIndex) {
        const std::optional<Section> first = section(0);
        if (!first) return std::nullopt;
        if (count == 0) count = first->size;
        if (namesIndex == extendedIndex) namesIndex = first->link;
    }
    if (count == 0 || count > maxSections || namesIndex >= count) return std::nullopt;

    const std::optional<Section> names = section(namesIndex);
    if (!names || names->type == sectionNoBits || names->size > maxNameTable) return std::nullopt;
    // The extra zero byte ends a last name that lacks its NUL, so strcmp below stays inside the
    // buffer.
    std::vector<char> nameTable(names->size + 1, '\0');
    if (!file.read(names->offset, names->size, nameTable.data())) return std::nullopt;

    const std::string wanted = versionSectionName;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::optional<Section> s = section(i);
        if (!s) return std::nullopt;
        if (s->name >= names->size || std::strcmp(nameTable.data() + s->name, wanted.c_str()) != 0) continue;
        if (s->type == sectionNoBits || s->size == 0 || s->size > maxRecord) return std::nullopt;
        std::vector<char> record(s->size);
        if (!file.read(s->offset, s->size, record.data())) return std::nullopt;
        // Pairs of NUL-terminated texts; zero bytes between pairs (alignment) are skipped, and a
        // text without its NUL ends the record.
        std::size_t at = 0;
        while (at < record.size()) {
            if (record[at] == '\0') {
                ++at;
                continue;
            }
            const void* nameEnd = std::memchr(record.data() + at, '\0', record.size() - at);
            if (!nameEnd) break;
            // For FileVersion at 0, its NUL is at 11 and the value starts at 12; the value "1, 0,
            // 0, 5" ends at 22, so the next pair is sought from 23. A NUL right at valueAt is an
            // empty value, not padding.
            const std::size_t valueAt = std::size_t(static_cast<const char*>(nameEnd) - record.data()) + 1;
            const std::string name(record.data() + at);
            if (valueAt >= record.size()) break;
            const void* valueEnd = std::memchr(record.data() + valueAt, '\0', record.size() - valueAt);
            if (!valueEnd) break;
            const std::string value(record.data() + valueAt);
            if (name == item) return value;
            at = std::size_t(static_cast<const char*>(valueEnd) - record.data()) + 1;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::string readVersionRecord(const std::string& path, const std::string& item) {
    return findVersionItem(path, item).value_or(noVersion);
}

}  // namespace plat
