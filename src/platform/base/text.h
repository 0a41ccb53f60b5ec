// Text helpers: numbers always in the C format ('.' decimal point) whatever the process locale,
// CR LF aware line reading and writing, and the small string operations the file code needs.
#pragma once

#include <cstdio>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// ---- numbers to text ------------------------------------------------------------------------
// "%.*f"
std::string format_fixed(double value, int decimals);
// "%.*g" (precision 6 gives "%g")
std::string format_g(double value, int precision = 6);
// "%.*e"
std::string format_e(double value, int decimals);
std::string format_int(long long value);
// printf-style formatting in the C locale, for any format the helpers above do not cover.
std::string c_sprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int c_fprintf(FILE* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// sscanf in the C locale.
int c_sscanf(const char* text, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));

// ---- text to numbers ------------------------------------------------------------------------
// Read a number from the start of `text` as sscanf's "%lf" / "%d" would: leading white space
// skipped, optional sign, then the longest valid number. False (value untouched) when there is
// no number or it is out of range. `used`, when given, receives the characters consumed.
bool scan_double(std::string_view text, double& value, size_t* used = nullptr);
bool scan_int(std::string_view text, int& value, size_t* used = nullptr);
bool scan_long(std::string_view text, long long& value, size_t* used = nullptr);

// ---- lines ----------------------------------------------------------------------------------
// Longest line any of our text readers takes (headers, lists, settings). Real lines are a few
// hundred characters at most; a longer one means the file is not what it claims to be, and the
// bound keeps such a file from being read into memory whole.
inline constexpr size_t kMaxTextLine = 64 * 1024;

// Reads lines ending in LF or CR LF (a lone final line without an end is a line too) and hands
// them back without their ending. A line longer than max_length ends the reading: next() returns
// false and too_long() tells, so the caller refuses the file at once.
class LineReader {
public:
    explicit LineReader(FILE* f, size_t max_length = kMaxTextLine);
    // False at end of file, on a read error (see error()) or at an over-long line (too_long()).
    bool next(std::string& line);
    bool too_long() const { return too_long_; }
    bool error() const { return error_; }
    long long line_number() const { return line_number_; }

private:
    FILE* f_;
    size_t max_length_;
    bool too_long_ = false;
    bool error_ = false;
    long long line_number_ = 0;
};
// One line from a stream, CR LF or LF; false at end of input.
bool read_line(std::istream& in, std::string& line);
// Splits a whole text into lines, CR LF or LF.
std::vector<std::string> split_lines(std::string_view text);

// Writes `text` and a CR LF. 0 on success, negative on a write error.
int write_line(FILE* f, std::string_view text);
// The line ending every text file of ours uses.
inline constexpr const char* kLineEnd = "\r\n";

// ---- strings --------------------------------------------------------------------------------
std::string trim(std::string_view s);
std::string trim_left(std::string_view s);
std::string trim_right(std::string_view s);
bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
// Case-sensitive search from `start`; the index of the first match or -1.
int find_text(std::string_view s, std::string_view pattern, size_t start = 0);
std::vector<std::string> split(std::string_view s, char separator);
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
