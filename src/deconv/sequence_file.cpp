#include "deconv/sequence_file.h"

#include "deconv/deconv_state.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Next word (a run of non-blank characters) from `pos`; empty at the end.
std::string next_word(const std::string& s, std::size_t& pos)
{
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos])))
        ++pos;
    const std::size_t start = pos;
    while (pos < s.size() && !std::isspace(static_cast<unsigned char>(s[pos])))
        ++pos;
    return s.substr(start, pos - start);
}

}  // namespace

int read_sequence_file(const std::string& path, SequenceFile& out, std::string& error)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) {
        error = "The sequence file could not be opened:\n" + path;
        return -1;
    }
    std::string content(static_cast<std::size_t>(size), '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));

    std::size_t pos = 0;
    std::string name = next_word(content, pos);
    const std::string length_word = next_word(content, pos);
    if (name.empty() || length_word.empty()) {
        error = "The file does not hold a sequence name and length:\n" + path;
        return -1;
    }
    long long length = 0;
    const char* first = length_word.data();
    const char* last = first + length_word.size();
    auto [end, rc] = std::from_chars(first, last, length);
    if (rc != std::errc() || end != last) {
        error = "The sequence length \"" + length_word + "\" is not a whole number:\n" + path;
        return -1;
    }
    if (length < 0 || static_cast<std::uintmax_t>(length) > size) {
        error = "The sequence length " + length_word + " does not fit the file (" +
                std::to_string(size) + " bytes):\n" + path;
        return -1;
    }
    std::string residues = next_word(content, pos);
    if (residues.empty() && length > 0) {
        error = "The file holds no residues after its length:\n" + path;
        return -1;
    }
    if (residues.size() > static_cast<std::size_t>(length))
        residues.resize(static_cast<std::size_t>(length));
    if (name.size() > kSequenceNameLength)
        name.resize(kSequenceNameLength);

    out.name = std::move(name);
    out.stated_length = static_cast<int>(length);
    out.residues = std::move(residues);
    return 0;
}
