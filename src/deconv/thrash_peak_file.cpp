/*
 * Reads a THRASH peak list into rows, all or nothing. `read_list` opens the file, takes the
 * cluster count from the first non-blank line and checks it against `max_rows`, then reads each
 * cluster as a line of numbers, a text line and `kEnvelopePoints` envelope lines. Each failure
 * sets `error` and returns -1. `rows` is replaced only after every cluster has been read. The
 * public wrapper turns an allocation failure into the same -1 and error text.
 */
#include "deconv/thrash_peak_file.h"

#include "platform/base/memory_guard.h"
#include "platform/base/text.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>
#include <new>
#include <sstream>

namespace {

// Longer texts are cut to these lengths, not refused.
constexpr std::size_t kText1Length = 23;
constexpr std::size_t kText2Length = 31;

// The numbers of a line, separated by blanks, tabs, commas or semicolons (C locale).
bool line_numbers(const std::string& line, std::vector<double>& out)
{
    out.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == ',' || c == ';') {
            ++i;
            continue;
        }
        double v = 0;
        // Any token that does not parse as a number fails the whole line: "2, 3.5;7" gives {2,
        // 3.5, 7}, while "2 x" returns false.
        auto [end, rc] = std::from_chars(line.data() + i, line.data() + line.size(), v);
        if (rc != std::errc())
            return false;
        out.push_back(v);
        i = static_cast<std::size_t>(end - line.data());
    }
    return true;
}

bool whole_int(double v, int& out)
{
    // NaN fails both comparisons and is refused; 3.0 passes, 3.5 is refused because it differs
    // from its truncation 3.
    if (!(v >= -2147483648.0 && v <= 2147483647.0) ||
        v != static_cast<double>(static_cast<long long>(v)))
        return false;
    out = static_cast<int>(v);
    return true;
}

// Lines of at most 64 KiB: a longer one ends the reading (too_long()), so a file that is no
// list is refused at once instead of being read whole.
class Lines {
public:
    explicit Lines(std::FILE* f) : reader_(f) {}
    // The next non-blank line, without its line end; false at the end of the file.
    bool next(std::string& line)
    {
        // Blank or whitespace-only lines are passed over, so blank lines between records are
        // allowed.
        while (reader_.next(line)) {
            if (line.find_first_not_of(" \t") != std::string::npos)
                return true;
        }
        return false;
    }
    // The very next line, blank or not.
    bool raw_next(std::string& line) { return reader_.next(line); }
    int number() const { return static_cast<int>(reader_.line_number()); }
    bool too_long() const { return reader_.too_long(); }

private:
    LineReader reader_;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

int read_list(const std::string& path, int max_rows, std::vector<ThrashPeakRow>& rows,
              std::string& error)
{
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
    if (!in) {
        error = "The peak list could not be opened:\n" + path;
        return -1;
    }
    before_large_allocation(kMaxTextLine);
    Lines lines(in.get());
    const auto refuse_long_line = [&] {
        error = "The file holds a line longer than 64 KiB; it is no peak list:\n" + path;
        return -1;
    };
    std::string line;
    std::vector<double> nums;
    int count = 0;
    // A refusal for a long line comes first, because the reader stops at such a line just as it
    // does at the end of the file.
    if (!lines.next(line) && lines.too_long())
        return refuse_long_line();
    // Only the first number of the count line is used; any further numbers on it are ignored.
    if (line.empty() || !line_numbers(line, nums) || nums.empty() || !whole_int(nums[0], count)) {
        error = "The file does not start with the number of clusters:\n" + path;
        return -1;
    }
    // A count of 0 is accepted and yields an empty list.
    if (count < 0 || count > max_rows) {
        error = "The peak list holds " + std::to_string(count) + " clusters; at most " +
                std::to_string(max_rows) + " can be loaded:\n" + path;
        return -1;
    }
    std::vector<ThrashPeakRow> read;
    before_large_allocation(static_cast<std::size_t>(count) * sizeof(ThrashPeakRow));
    read.reserve(static_cast<std::size_t>(count));
    for (int c = 1; c <= count; ++c) {
        const std::string where = "cluster " + std::to_string(c);
        auto bad = [&](const std::string& what) {
            // A line too long for the reader makes `next` fail like the end of the file, so the
            // long-line message is given in place of the damage message.
            if (lines.too_long())
                return refuse_long_line();
            error = "The peak list ends or is damaged at " + where + " (line " +
                    std::to_string(lines.number()) + "): " + what + ".\n" + path;
            return -1;
        };
        ThrashPeakRow row;
        if (!lines.next(line))
            return bad("no cluster line");
        if (!line_numbers(line, nums) || nums.size() < 7 || !whole_int(nums[0], row.charge) ||
            !whole_int(nums[6], row.isotope_count))
            return bad("the cluster line needs the charge, five numbers and an integer");
        for (int k = 0; k < 5; ++k)
            row.values[k] = nums[1 + k];

        // The texts follow the cluster line directly; both may be empty.
        if (!lines.raw_next(line))
            return bad("no assignment line");
        const std::size_t tab = line.find('\t');
        // Without a tab, `substr` with npos takes the whole line as text1 and text2 stays empty.
        row.text1 = line.substr(0, tab);
        if (tab != std::string::npos) {
            std::istringstream rest(line.substr(tab + 1));
            // Only the first whitespace-separated word after the tab becomes text2.
            rest >> row.text2;
        }
        if (row.text1.size() > kText1Length)
            row.text1.resize(kText1Length);
        if (row.text2.size() > kText2Length)
            row.text2.resize(kText2Length);

        for (int p = 0; p < kEnvelopePoints; ++p) {
            if (!lines.next(line))
                return bad("only " + std::to_string(p) + " of 100 envelope lines");
            if (!line_numbers(line, nums) || nums.size() < 2)
                return bad("an envelope line needs an m/z and an intensity");
            // Numbers after the second on an envelope line are ignored.
            row.envelope[static_cast<std::size_t>(p)] = {nums[0], nums[1]};
        }
        read.push_back(std::move(row));
    }
    // Assigning only here leaves the caller's rows untouched after any earlier failure.
    rows = std::move(read);
    return 0;
}

}  // namespace

int read_thrash_peak_list(const std::string& path, int max_rows, std::vector<ThrashPeakRow>& rows,
                          std::string& error)
{
    // A `bad_alloc` thrown anywhere during reading, including from the reserve sized by the count,
    // becomes a -1 result with a memory message.
    try {
        return read_list(path, max_rows, rows, error);
    } catch (const std::bad_alloc&) {
        error = not_enough_memory_text(path);
        return -1;
    }
}
