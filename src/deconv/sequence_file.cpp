/*
 * Reads the first three words of a text file as a name, a residue count and the residues, whatever
 * lines they fall on. The count must parse entirely as a whole number between 0 and the file's
 * size in bytes. The residues are cut to that count and the name to kSequenceNameLength. Any
 * failure sets a message and leaves the output untouched, and an allocation failure anywhere
 * becomes a memory message.
 */
#include "deconv/sequence_file.h"

#include "deconv/deconv_state.h"
#include "platform/base/memory_guard.h"
#include "platform/base/text.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

// Next word (a run of non-blank characters) from `pos`; empty at the end.
std::string next_word(const std::string& s, std::size_t& pos)
{
    // At the end of the string the returned word is empty, which the caller takes as the end of
    // its line.
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos])))
        ++pos;
    const std::size_t start = pos;
    while (pos < s.size() && !std::isspace(static_cast<unsigned char>(s[pos])))
        ++pos;
    return s.substr(start, pos - start);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The first three words of the file, read line by line: a sequence file is a few lines of text,
// and a file with a line longer than 64 KiB is none.
int read_words(const std::string& path, std::vector<std::string>& words, std::uintmax_t& size,
               std::string& error)
{
    // The deleter closes the file on every return below.
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    struct stat st {};
    if (!f || fstat(fileno(f.get()), &st) != 0) {
        error = "The sequence file could not be opened:\n" + path;
        return -1;
    }
    // The byte size later bounds the stated length: a file of N bytes cannot hold more than N
    // residues.
    size = static_cast<std::uintmax_t>(st.st_size);
    before_large_allocation(kMaxTextLine);
    LineReader reader(f.get());
    std::string line;
    // Reading stops once three words are held, so a name on one line and the length and residues
    // on the next still parse.
    while (words.size() < 3 && reader.next(line)) {
        std::size_t pos = 0;
        for (std::string w = next_word(line, pos); !w.empty() && words.size() < 3;
             w = next_word(line, pos))
            words.push_back(std::move(w));
    }
    // An overlong line gets its own message; it is checked before the general read error.
    if (reader.too_long()) {
        error = "The file holds a line longer than 64 KiB; it is no sequence file:\n" + path;
        return -1;
    }
    if (reader.error()) {
        error = "The sequence file could not be opened:\n" + path;
        return -1;
    }
    return 0;
}

int read_sequence(const std::string& path, SequenceFile& out, std::string& error)
{
    std::vector<std::string> words;
    std::uintmax_t size = 0;
    if (read_words(path, words, size, error) != 0)
        return -1;
    // Padding to three turns missing words into empty strings, which the checks below report.
    words.resize(3);
    std::string name = std::move(words[0]);
    const std::string length_word = std::move(words[1]);
    std::string residues = std::move(words[2]);
    if (name.empty() || length_word.empty()) {
        error = "The file does not hold a sequence name and length:\n" + path;
        return -1;
    }
    long long length = 0;
    const char* first = length_word.data();
    const char* last = first + length_word.size();
    // from_chars accepts no leading blanks or plus sign, and the end test rejects trailing
    // characters, so "12a" fails.
    auto [end, rc] = std::from_chars(first, last, length);
    if (rc != std::errc() || end != last) {
        error = "The sequence length \"" + length_word + "\" is not a whole number:\n" + path;
        return -1;
    }
    // A count of 1000 in a 200-byte file is rejected here.
    if (length < 0 || static_cast<std::uintmax_t>(length) > size) {
        error = "The sequence length " + length_word + " does not fit the file (" +
                std::to_string(size) + " bytes):\n" + path;
        return -1;
    }
    // A count of 0 may stand without residues.
    if (residues.empty() && length > 0) {
        error = "The file holds no residues after its length:\n" + path;
        return -1;
    }
    // Residues longer than the count are cut (count 5, "MKVLAAG" gives "MKVLA"); shorter ones are
    // kept as they are.
    if (residues.size() > static_cast<std::size_t>(length))
        residues.resize(static_cast<std::size_t>(length));
    if (name.size() > kSequenceNameLength)
        name.resize(kSequenceNameLength);

    out.name = std::move(name);
    out.stated_length = static_cast<int>(length);
    out.residues = std::move(residues);
    return 0;
}

}  // namespace

int read_sequence_file(const std::string& path, SequenceFile& out, std::string& error)
{
    // Any std::bad_alloc from the reading becomes the memory text for this path.
    try {
        return read_sequence(path, out, error);
    } catch (const std::bad_alloc&) {
        error = not_enough_memory_text(path);
        return -1;
    }
}
