/*
 * Parses the layout of an odyssey data file: a header of big-endian 32-bit words, a text line that
 * must hold odyssey_signature, a block of samples, then a table of 16-byte parameter entries with
 * their names and, for the calibration entry, a table of coefficients. All reads go through a
 * read_at callback, so one parser serves an open file, read by pread, and a buffer in memory. Each
 * offset is held against the file size before it is read: a range outside the file gives
 * not_odyssey, and a failed read gives unreadable. The layout is cleared first, so after a failure
 * it holds only what was parsed before it.
 */
#include "datafiles/odyssey_layout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::uint64_t entry_size = 16;
constexpr std::uint64_t header_size = 64;

// a + b <= limit, without wrapping.
bool fits(std::uint64_t start, std::uint64_t length, std::uint64_t limit)
{
    // Tests length against limit - start so the sum is never formed: start 10, length 2^64 - 5 and
    // limit 100 fail here, where the wrapped sum 5 would pass.
    return start <= limit && length <= limit - start;
}

bool is_odyssey_type(int type)
{
    return type == odyssey_int32 || type == odyssey_int32_alt || type == odyssey_float32 ||
           type == odyssey_float64;
}

OdysseyLayoutStatus read_text_line(const OdysseyReadAt& read_at, OdysseyLayout& layout)
{
    // The caller has already read odyssey_text_offset bytes from offset 0, so the file holds at
    // least that many and the subtraction cannot wrap.
    const std::uint64_t available = layout.file_size - odyssey_text_offset;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(available, odyssey_text_limit));
    std::string text(n, '\0');
    if (n > 0 && !read_at(odyssey_text_offset, text.data(), n))
        return OdysseyLayoutStatus::unreadable;
    // Only the text before the first newline is kept, and its NUL bytes become spaces, so
    // text_line holds no embedded NUL.
    std::size_t end = text.find('\n');
    if (end != std::string::npos)
        text.resize(end);
    std::replace(text.begin(), text.end(), '\0', ' ');
    layout.text_line = std::move(text);
    return OdysseyLayoutStatus::ok;
}

OdysseyLayoutStatus read_name(const OdysseyReadAt& read_at, const OdysseyLayout& layout,
                              std::uint32_t name_offset, std::string& name)
{
    const std::uint64_t at = layout.names_offset + name_offset;
    // The name's start is checked before `at` is used; a start at the very end of the file gives a
    // width of 0 and an empty name.
    if (!fits(layout.names_offset, name_offset, layout.file_size))
        return OdysseyLayoutStatus::not_odyssey;
    // The last name may sit closer to the end of the file than the width the header gives.
    const std::uint64_t width =
        std::min<std::uint64_t>({layout.words[9], odyssey_name_limit, layout.file_size - at});
    std::string bytes(static_cast<std::size_t>(width), '\0');
    if (width > 0 && !read_at(at, bytes.data(), bytes.size()))
        return OdysseyLayoutStatus::unreadable;
    // find gives npos when the bytes hold no NUL, and min then keeps the whole width.
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    name = std::move(bytes);
    return OdysseyLayoutStatus::ok;
}

OdysseyLayoutStatus read_coefficients(const OdysseyReadAt& read_at, const OdysseyLayout& layout,
                                      OdysseyParameter& p)
{
    constexpr std::uint64_t table_bytes = 8 * odyssey_coefficient_count;
    // The entry's integer is the table's offset from coefficients_offset; a negative one is
    // rejected before the cast to unsigned.
    if (p.int_value < 0 || !fits(layout.coefficients_offset,
                                 static_cast<std::uint64_t>(p.int_value), layout.file_size))
        return OdysseyLayoutStatus::not_odyssey;
    p.table_offset = layout.coefficients_offset + static_cast<std::uint64_t>(p.int_value);
    if (!fits(p.table_offset, table_bytes, layout.file_size))
        return OdysseyLayoutStatus::not_odyssey;
    // The table is odyssey_coefficient_count big-endian doubles, each rebuilt from its bit
    // pattern.
    unsigned char raw[table_bytes];
    if (!read_at(p.table_offset, raw, sizeof raw))
        return OdysseyLayoutStatus::unreadable;
    for (int i = 0; i < odyssey_coefficient_count; ++i)
        p.coefficients[static_cast<std::size_t>(i)] =
            std::bit_cast<double>(odyssey_be64(raw + 8 * i));
    return OdysseyLayoutStatus::ok;
}

OdysseyLayoutStatus read_parameters(const OdysseyReadAt& read_at, OdysseyLayout& layout)
{
    const std::uint64_t count = layout.words[6];
    // With no entries, names_offset and coefficients_offset are never set and stay 0.
    if (count == 0)
        return OdysseyLayoutStatus::ok;
    // The first test bounds count so that count * entry_size cannot overflow before fits checks
    // the table.
    if (count > layout.file_size / entry_size ||
        !fits(layout.entries_offset, count * entry_size, layout.file_size))
        return OdysseyLayoutStatus::not_odyssey;
    // These offsets are not checked here; read_name and read_coefficients hold each use of them
    // against the file size.
    layout.names_offset = layout.entries_offset + layout.words[3];
    layout.coefficients_offset = layout.names_offset + layout.words[4];

    std::vector<unsigned char> entries(static_cast<std::size_t>(count * entry_size));
    if (!read_at(layout.entries_offset, entries.data(), entries.size()))
        return OdysseyLayoutStatus::unreadable;
    layout.parameters.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned char* e = entries.data() + i * entry_size;
        OdysseyParameter p;
        // Within an entry the type is byte 1, the name's offset bytes 4 to 7, and the value starts
        // at byte 8.
        p.entry_offset = layout.entries_offset + i * entry_size;
        p.value_offset = p.entry_offset + 8;
        p.type = e[1];
        // Only the four known types carry a value; for any other type value and int_value keep
        // their defaults.
        p.has_value = is_odyssey_type(p.type);
        if (auto st = read_name(read_at, layout, odyssey_be32(e + 4), p.name);
            st != OdysseyLayoutStatus::ok)
            return st;
        switch (p.type) {
        case odyssey_int32:
        case odyssey_int32_alt:
            p.int_value = static_cast<std::int32_t>(odyssey_be32(e + 8));
            p.value = p.int_value;
            break;
        case odyssey_float32: p.value = std::bit_cast<float>(odyssey_be32(e + 8)); break;
        case odyssey_float64: p.value = std::bit_cast<double>(odyssey_be64(e + 8)); break;
        default: break;
        }
        // An offset is an integer; a table entry of another type is left alone like any
        // parameter this program does not know.
        if (p.name == "Calib_Coefficient_Table" &&
            (p.type == odyssey_int32 || p.type == odyssey_int32_alt)) {
            if (auto st = read_coefficients(read_at, layout, p); st != OdysseyLayoutStatus::ok)
                return st;
        }
        layout.parameters.push_back(std::move(p));
    }
    return OdysseyLayoutStatus::ok;
}

}  // namespace

std::uint32_t odyssey_be32(const unsigned char* b)
{
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

std::uint64_t odyssey_be64(const unsigned char* b)
{
    return (std::uint64_t{odyssey_be32(b)} << 32) | odyssey_be32(b + 4);
}

void odyssey_put_be32(std::uint32_t v, unsigned char* b)
{
    for (int i = 3; i >= 0; --i) {
        b[i] = static_cast<unsigned char>(v & 0xff);
        v >>= 8;
    }
}

void odyssey_put_be64(std::uint64_t v, unsigned char* b)
{
    odyssey_put_be32(static_cast<std::uint32_t>(v >> 32), b);
    odyssey_put_be32(static_cast<std::uint32_t>(v & 0xffffffffu), b + 4);
}

OdysseyLayoutStatus parse_odyssey_layout(std::uint64_t file_size, const OdysseyReadAt& read_at,
                                         OdysseyLayout& layout)
{
    layout = OdysseyLayout{};
    layout.file_size = file_size;
    if (file_size < header_size)
        return OdysseyLayoutStatus::not_odyssey;
    unsigned char head[odyssey_text_offset];
    if (!read_at(0, head, sizeof head))
        return OdysseyLayoutStatus::unreadable;
    // The header's words start at byte 8.
    for (int i = 0; i < odyssey_word_count; ++i)
        layout.words[static_cast<std::size_t>(i)] = odyssey_be32(head + 8 + 4 * i);
    if (auto st = read_text_line(read_at, layout); st != OdysseyLayoutStatus::ok)
        return st;
    if (layout.text_line.find(odyssey_signature) == std::string::npos)
        return OdysseyLayoutStatus::not_odyssey;

    const auto& w = layout.words;
    // Sums of 32-bit words in 64 bits cannot wrap; each is then held against the file.
    layout.samples_offset = header_size + std::uint64_t{w[0]} + w[1];
    layout.samples_bytes = w[2];
    if (!fits(layout.samples_offset, layout.samples_bytes, file_size))
        return OdysseyLayoutStatus::not_odyssey;
    // The parameter entries follow the samples directly.
    layout.entries_offset = layout.samples_offset + layout.samples_bytes;
    return read_parameters(read_at, layout);
}

bool read_fully_at(int fd, std::uint64_t offset, void* out, std::size_t size)
{
    auto* dst = static_cast<char*>(out);
    // pread may return fewer bytes than asked, so the read resumes where it stopped; EINTR is
    // retried, while an error or 0 at the end of the file gives false, so a short file fails
    // rather than leaving part of out unfilled.
    while (size > 0) {
        ssize_t n = ::pread(fd, dst, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        dst += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

OdysseyLayoutStatus parse_odyssey_layout(std::FILE* file, OdysseyLayout& layout)
{
    const int fd = fileno(file);
    struct stat st {};
    // Only a regular file with a known size is parsed; the layout is cleared as on every other
    // failure.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        layout = OdysseyLayout{};
        return OdysseyLayoutStatus::unreadable;
    }
    const auto read_at = [fd](std::uint64_t offset, void* out, std::size_t size) {
        return read_fully_at(fd, offset, out, size);
    };
    return parse_odyssey_layout(static_cast<std::uint64_t>(st.st_size), read_at, layout);
}

OdysseyLayoutStatus parse_odyssey_layout(const void* bytes, std::size_t size, OdysseyLayout& layout)
{
    const auto* base = static_cast<const unsigned char*>(bytes);
    // The buffer's reader refuses any range past size, so no read can leave the buffer even where
    // the parser's own checks would let it through.
    const auto read_at = [base, size](std::uint64_t offset, void* out, std::size_t n) {
        if (!fits(offset, n, size))
            return false;
        if (n > 0)
            std::memcpy(out, base + offset, n);
        return true;
    };
    return parse_odyssey_layout(size, read_at, layout);
}
