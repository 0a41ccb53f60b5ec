/*
 * Loads the averagine table from its text file into an AveragineTable. read_averagine_file reads
 * the whole file into memory, refusing one past the size cap, and parse_table then walks its words
 * record by record. ReadAveragineTable picks the file from the folder list, reads it, and turns
 * any failure into a popup and a stop of THRASH.
 */
#include "deconv/averagine.h"

#include "deconv/deconv_state.h"
#include "platform/base/files.h"
#include "platform/base/popups.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>

namespace {

// A real table is about 60 KB; anything far larger is no table and is not read into memory.
constexpr long long kMaxTableFileSize = 4LL * 1024 * 1024;
// Longest piece of a bad word quoted in a message.
constexpr std::size_t kQuotedLength = 24;

// Deleter for the unique_ptr, so the file is closed on every return path of read_averagine_file.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The white-space separated words of a text, one at a time.
class Words {
public:
    explicit Words(std::string_view text) : text_(text) {}
    // Skips separators and returns the next word as a view into the text. The view is only valid
    // while that text lives. Returns false once only separators remain.
    bool next(std::string_view& word)
    {
        while (pos_ < text_.size() && is_space(text_[pos_]))
            ++pos_;
        if (pos_ >= text_.size())
            return false;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !is_space(text_[pos_]))
            ++pos_;
        word = text_.substr(start, pos_ - start);
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// A 30-character word gives its first 24 characters, then "...", all inside double quotes.
std::string quoted(std::string_view word)
{
    std::string q(word.substr(0, kQuotedLength));
    if (word.size() > kQuotedLength)
        q += "...";
    return "\"" + q + "\"";
}

// from_chars accepts no leading '+' or space, and the whole word must be consumed: "12x" stops at
// 'x' and fails.
bool whole_count(std::string_view word, int& count)
{
    const char* end = word.data() + word.size();
    auto [ptr, rc] = std::from_chars(word.data(), end, count);
    return rc == std::errc() && ptr == end && count >= 0 && count <= kAveragineColumns;
}

// from_chars reads the C format whatever the locale. "inf" and "nan" parse but are refused by
// isfinite, and negative values are refused.
bool percentage(std::string_view word, double& value)
{
    const char* end = word.data() + word.size();
    auto [ptr, rc] = std::from_chars(word.data(), end, value);
    return rc == std::errc() && ptr == end && std::isfinite(value) && value >= 0;
}

// Stops at the first problem with -2 and a message. Values already stored stay, so the caller must
// zero the table. Columns past a record's count are left untouched.
int parse_table(std::string_view text, AveragineTable& table, std::string& error)
{
    Words words(text);
    std::string_view word;
    for (int r = 0; r < kAveragineRows; ++r) {
        const std::string record = "record " + std::to_string(r + 1);
        if (!words.next(word)) {
            error = record + " is missing: the file holds " + std::to_string(r) + " of the " +
                    std::to_string(kAveragineRows) + " records.";
            return -2;
        }
        int count = 0;
        if (!whole_count(word, count)) {
            error = record + " starts with " + quoted(word) + ", not a count from 0 to " +
                    std::to_string(kAveragineColumns) + ".";
            return -2;
        }
        for (int j = 0; j < count; ++j) {
            if (!words.next(word)) {
                error = record + " ends after " + std::to_string(j) + " of its " +
                        std::to_string(count) + " values.";
                return -2;
            }
            double v = 0;
            if (!percentage(word, v)) {
                error = record + ": value " + std::to_string(j + 1) + " " + quoted(word) +
                        " is not a number of 0 or more.";
                return -2;
            }
            // Percent to fraction: 37.5 becomes 0.375.
            table.row[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)] = v / 100.0;
        }
    }
    // The counts are the only alignment check. A word left over after the last record shows that
    // some record held more values than its count.
    if (words.next(word)) {
        error = "record " + std::to_string(kAveragineRows) + " is followed by more numbers (a " +
                "record with more values than its count?).";
        return -2;
    }
    return 0;
}

}  // namespace

int read_averagine_file(const std::string& path, AveragineTable& table, std::string& error)
{
    // Zeroed first, so the size refusal and the open and read failures all leave an all-zero
    // table.
    table = AveragineTable{};
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
    if (!in) {
        error = "The file " + path + " could not be opened.";
        return -1;
    }
    std::string text;
    char buffer[16384];
    std::size_t got = 0;
    // The size is checked after each chunk, so at most the cap plus one buffer is held before the
    // read stops.
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        text.append(buffer, got);
        if (static_cast<long long>(text.size()) > kMaxTableFileSize) {
            error = "it is far larger than an averagine table.";
            return -2;
        }
    }
    // The loop ends on either end of file or an error; ferror tells the two apart.
    if (std::ferror(in.get())) {
        error = "The file " + path + " could not be read.";
        return -1;
    }
    const int rc = parse_table(text, table, error);
    // A failed parse may already have filled earlier records.
    if (rc != 0)
        table = AveragineTable{};
    return rc;
}

int ReadAveragineTable(AveragineTable* table)
{
    *table = AveragineTable{};
    std::string path;
    // The first folder holding the file wins. An empty folder entry uses the bare file name.
    for (const std::string& folder : averagine_folders) {
        const std::string candidate = folder.empty() ? std::string(kAveragineFileName)
                                                     : join_path(folder, kAveragineFileName);
        if (file_exists(candidate)) {
            path = candidate;
            break;
        }
    }
    std::string error;
    // -1 also comes from an open or read failure, which is reported as a missing file too.
    const int rc = path.empty() ? -1 : read_averagine_file(path, *table, error);
    if (rc == -1) {
        MessagePopup("Can't find file",
                     "The file averagine_lookup2.txt could not be found. This file is required "
                     "to do THRASH calculations.");
    } else if (rc != 0) {
        MessagePopup("Averagine table error",
                     "The file averagine_lookup2.txt is damaged: " + error);
    }
    if (rc != 0)
        thrash_stop = 1;
    return rc;
}
