/*
 * Bounded line reading and forgiving number parsing for the TAVIX header readers, also used on
 * other text files. read_text_line pulls one line byte by byte and caps it at kMaxTextLine, either
 * refusing a longer line or keeping its tail; Get_Next_Line repeats it until a line is not empty.
 * find_keyword and starts_with_keyword search with optional ASCII case folding. The number readers
 * share number_start, so blanks and a sign are handled the same way before std::from_chars or a
 * digit loop runs, and out-of-range values are clamped rather than reported.
 */
#include "datafiles/tavix_text.h"

#include "platform/base/text.h"

#include <charconv>
#include <climits>
#include <cmath>

int read_text_line(std::FILE* file, std::string& line, bool keep_tail)
{
    // Cleared first, so the -2 result at the end of the file always comes with an empty line.
    line.clear();
    if (!file)
        return -1;
    int c;
    bool any = false;
    // One byte of slack for the carriage return of a CR LF ending.
    constexpr std::size_t limit = kMaxTextLine + 1;
    while ((c = getc_unlocked(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        // The check runs before the push, so a line of exactly kMaxTextLine bytes plus the CR of a
        // CR LF still fits. Returning here leaves the file positioned in the middle of that line.
        if (line.size() >= limit) {
            if (!keep_tail)
                return line_too_long;
            // Drop the older half at once, so that keeping the tail costs no more than reading.
            line.erase(0, line.size() - kMaxTextLine / 2);
        }
        line.push_back(static_cast<char>(c));
    }
    // An EOF after some bytes is not an error: a last line with no line feed is returned like any
    // other line.
    if (c == EOF) {
        if (std::ferror(file))
            return -1;
        if (!any)
            return -2;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // This catches a line that passed the limit only by a final byte that was not a CR, which the
    // check inside the loop never saw.
    if (line.size() > kMaxTextLine) {
        if (!keep_tail)
            return line_too_long;
        line.erase(0, line.size() - kMaxTextLine);
    }
    return static_cast<int>(line.size());
}

int Get_Next_Line(std::FILE* file, std::string& line, bool keep_tail)
{
    for (;;) {
        int n = read_text_line(file, line, keep_tail);
        // Only an empty line (0) repeats the read, and every negative result ends the loop, so the
        // loop stops at the end of the file.
        if (n != 0)
            return n;
    }
}

namespace {
inline char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Where the digits of a number start: after leading blanks and a sign, which sets `negative`.
std::size_t number_start(std::string_view text, bool& negative)
{
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

}  // namespace

std::size_t find_keyword(std::string_view line, std::string_view keyword, bool exact_case)
{
    if (exact_case)
        return line.find(keyword);
    // An empty keyword matches at 0, as std::string_view::find does in the exact-case branch.
    if (keyword.empty())
        return 0;
    if (line.size() < keyword.size())
        return std::string_view::npos;
    const char first = fold(keyword[0]);
    for (std::size_t i = 0; i + keyword.size() <= line.size(); ++i) {
        if (fold(line[i]) != first)
            continue;
        std::size_t k = 1;
        while (k < keyword.size() && fold(line[i + k]) == fold(keyword[k]))
            ++k;
        if (k == keyword.size())
            return i;
    }
    return std::string_view::npos;
}

bool starts_with_keyword(std::string_view line, std::string_view keyword, bool exact_case)
{
    if (line.size() < keyword.size())
        return false;
    // Only the first keyword.size() bytes are searched, so a match later in the line never counts.
    return find_keyword(line.substr(0, keyword.size()), keyword, exact_case) == 0;
}

namespace {

struct RealText {
    double value = 0;
    std::size_t end = 0;  // 0 when there is no number
};

RealText read_real(std::string_view text)
{
    bool negative = false;
    std::size_t i = number_start(text, negative);
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // A sign with no digits after it also ends here, so "-x" gives 0 with end 0.
    if (ptr == text.data() + i)
        return {};  // no number
    // std::from_chars leaves `value` unset on a range error, so it is rebuilt from the exponent:
    // "1e-400" gives 0, "1e+400" gives infinity, and "-1e400" gives minus infinity after the
    // negation below.
    if (ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: a negative exponent underflows to 0, anything else
        // overflows to infinity, as the C library reads it.
        std::string_view digits = text.substr(i, static_cast<std::size_t>(ptr - (text.data() + i)));
        std::size_t e = digits.find_first_of("eE");
        bool underflow =
            e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        value = underflow ? 0.0 : HUGE_VAL;
    }
    // `end` counts from the start of `text`, blanks and sign included: "  -2.5x" gives -2.5 and 6.
    return {negative ? -value : value, static_cast<std::size_t>(ptr - text.data())};
}

}  // namespace

double parse_real(std::string_view text) { return read_real(text).value; }

std::size_t real_text_length(std::string_view text) { return read_real(text).end; }

int parse_int(std::string_view text)
{
    bool negative = false;
    std::size_t i = number_start(text, negative);
    long long value = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // While value is at most (LLONG_MAX - 9) / 10, value * 10 + 9 still fits. After an
        // overflow the remaining digits are still consumed, so the loop ends at the first
        // non-digit.
        if (value > (LLONG_MAX - 9) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    // For example, "99999999999" gives INT_MAX and "-2147483649" gives INT_MIN.
    if (overflow || value > INT_MAX)
        return negative ? INT_MIN : INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int whole_part(double value)
{
    if (std::isnan(value))
        return 0;
    // The bounds are checked before the cast because converting an out-of-range double to int is
    // undefined behaviour; inside the range the cast truncates toward zero, so 3.9 gives 3 and
    // -3.9 gives -3.
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(value);
}
