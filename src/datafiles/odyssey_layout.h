// The layout of an Odyssey data file: a big-endian header of block sizes, the control script's
// first line, the transient as single-precision floats and a table of named parameters. One
// parser serves the reader and the recalibrated copies, so both agree on where every value is.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The words of the header, in file order.
inline constexpr int odyssey_word_count = 11;
// The line that makes a file an Odyssey data file.
inline constexpr const char* odyssey_signature = "Odyssey instrument control script";
// Where the text line starts, and the most of it that is looked at.
inline constexpr std::uint64_t odyssey_text_offset = 52;
inline constexpr std::size_t odyssey_text_limit = 4096;
// Each parameter name is read with at most this many bytes.
inline constexpr std::size_t odyssey_name_limit = 255;
// The coefficient table: five doubles.
inline constexpr int odyssey_coefficient_count = 5;

// Value types of a parameter entry (byte 1).
enum OdysseyValueType : int {
    odyssey_int32 = 4,
    odyssey_float32 = 6,
    odyssey_float64 = 7,
    odyssey_int32_alt = 71,
};

struct OdysseyParameter {
    std::string name;
    int type = 0;                    // byte 1 of the entry
    std::uint64_t entry_offset = 0;  // file offset of the 16-byte entry
    std::uint64_t value_offset = 0;  // file offset of the value (byte 8 of the entry)
    bool has_value = false;          // the type is one of the four above
    double value = 0;                // the value, whatever its type
    std::int32_t int_value = 0;      // the value of an integer entry
    // An integer "Calib_Coefficient_Table" entry: file offset of its five doubles (checked to
    // fit; 0 for every other entry) and their values.
    std::uint64_t table_offset = 0;
    std::array<double, odyssey_coefficient_count> coefficients{};

    bool is_coefficient_table() const { return table_offset != 0; }
};

struct OdysseyLayout {
    std::uint64_t file_size = 0;
    std::array<std::uint32_t, odyssey_word_count> words{};
    std::string text_line;  // zero bytes turned into blanks, without its line feed
    std::uint64_t samples_offset = 0;
    std::uint64_t samples_bytes = 0;  // W2
    std::uint64_t entries_offset = 0;
    std::uint64_t names_offset = 0;
    std::uint64_t coefficients_offset = 0;
    std::vector<OdysseyParameter> parameters;

    std::uint64_t point_count() const { return samples_bytes / 4; }
};

enum class OdysseyLayoutStatus {
    ok,
    unreadable,   // the bytes could not be read
    not_odyssey,  // no signature, or a block, entry, name or table outside the file
};

// Reads `size` bytes at `offset` into `out`; false when they cannot all be read.
using OdysseyReadAt = std::function<bool(std::uint64_t offset, void* out, std::size_t size)>;

// Parses the layout of a file of `file_size` bytes. Every word, count, offset and name is
// checked against the file size before it is used, so nothing is read or sized beyond the file.
OdysseyLayoutStatus parse_odyssey_layout(std::uint64_t file_size, const OdysseyReadAt& read_at,
                                         OdysseyLayout& layout);
// The same on an open file (read with pread; the stream's position is not used).
OdysseyLayoutStatus parse_odyssey_layout(std::FILE* file, OdysseyLayout& layout);
// The same on bytes in memory.
OdysseyLayoutStatus parse_odyssey_layout(const void* bytes, std::size_t size,
                                         OdysseyLayout& layout);

// Big-endian encodings of the values in the file.
std::uint32_t odyssey_be32(const unsigned char* bytes);

// Reads `size` bytes at `offset` of the open file `fd` without moving its position, through
// interrupted and short reads. False at an error or the end of the file before all were read.
bool read_fully_at(int fd, std::uint64_t offset, void* out, std::size_t size);
std::uint64_t odyssey_be64(const unsigned char* bytes);
void odyssey_put_be32(std::uint32_t value, unsigned char* bytes);
void odyssey_put_be64(std::uint64_t value, unsigned char* bytes);
