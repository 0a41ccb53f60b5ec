/*
 * Turns numbers into text and back in the C format, whatever the process locale. It also reads and
 * writes lines that end in CR LF or LF, and does small string work. The formatters use
 * std::to_chars, which ignores the locale, and fall back to c_sprintf. The printf/scanf wrappers
 * switch only the calling thread to one shared C locale object for the span of the call. The
 * scanners share number_start, which skips white space and a '+' before std::from_chars.
 * LineReader keeps its too-long and error state between calls, so once a line is over its bound,
 * every later next() returns false.
 */
#include "platform/base/text.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstdlib>

namespace {
// The C locale as an object, for the printf/scanf family and strtod.
locale_t c_locale()
{
    // Created once on first use and never freed; every CLocaleScope and the strtod_l fallback
    // share this one object.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

// Switches this thread to the C locale for the life of the object.
// Not on the NoCopy base: with a base, the static analyzer loses the va_list of the printf-style
// functions that open one.
class CLocaleScope {
public:
    // uselocale acts on the calling thread only, so other threads keep their locale; the locale it
    // returns is stored and put back by the destructor.
    CLocaleScope() : previous_(uselocale(c_locale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

std::string to_chars_string(double value, std::chars_format fmt, int precision)
{
    char buf[400];  // %.*f of 1e308 with up to ~80 decimals fits
    // Out-of-range precisions are pinned, not refused: -3 formats with 0 decimals and 200 with 80.
    if (precision < 0)
        precision = 0;
    if (precision > 80)
        precision = 80;
    auto r = std::to_chars(buf, buf + sizeof buf, value, fmt, precision);
    // to_chars fails only when the buffer is too small; the printf route in the C locale then
    // gives the text.
    if (r.ec != std::errc())
        return c_sprintf("%.*g", precision, value);
    return std::string(buf, r.ptr);
}

bool is_space(char c)
{
    // The six characters isspace accepts in the C locale, fixed here so that no locale can change
    // the set.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips white space and a '+' (which from_chars does not accept); returns the start of the
// number or nullptr when what follows cannot be one.
const char* number_start(std::string_view text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && is_space(*p))
        ++p;
    // A '+' followed by '-' is refused here, while a lone '-' is left for from_chars, which takes
    // it. For example, " +12" gives a pointer at "12" and "+-1" gives nullptr.
    if (p < end && *p == '+') {
        ++p;
        if (p < end && *p == '-')
            return nullptr;
    }
    return p;
}

template <typename Int>
bool scan_integer(std::string_view text, Int& value, size_t* used)
{
    const char* p = number_start(text);
    if (!p)
        return false;
    const char* end = text.data() + text.size();
    Int v{};
    // Base 10 only, with no prefix. A value that does not fit Int fails with result_out_of_range,
    // so "3000000000" is refused by scan_int but read by scan_long.
    auto r = std::from_chars(p, end, v, 10);
    if (r.ec != std::errc())
        return false;
    value = v;
    // used counts from the start of text, so skipped white space and the '+' are included: "
    // +42x" gives 5.
    if (used)
        *used = static_cast<size_t>(r.ptr - text.data());
    return true;
}
}  // namespace

std::string format_fixed(double value, int decimals)
{
    return to_chars_string(value, std::chars_format::fixed, decimals);
}

std::string format_g(double value, int precision)
{
    // A precision of 0 is taken as 1, as %g does.
    return to_chars_string(value, std::chars_format::general, precision == 0 ? 1 : precision);
}

std::string format_e(double value, int decimals)
{
    return to_chars_string(value, std::chars_format::scientific, decimals);
}

std::string format_int(long long value)
{
    char buf[32];
    // 32 bytes hold any long long in base 10, so the result is not checked.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string c_sprintf(const char* fmt, ...)
{
    CLocaleScope scope;
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The measuring vsnprintf consumes ap, so the second call needs this copy.
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    // A zero length or a format error (negative n) leaves the result empty. Otherwise the buffer
    // gets room for the NUL that vsnprintf writes, and the final resize drops it.
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, ap2);
        out.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    return out;
}

int c_fprintf(FILE* f, const char* fmt, ...)
{
    CLocaleScope scope;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vfprintf(f, fmt, ap);
    va_end(ap);
    return n;
}

int c_sscanf(const char* text, const char* fmt, ...)
{
    CLocaleScope scope;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsscanf(text, fmt, ap);
    va_end(ap);
    return n;
}

bool scan_double(std::string_view text, double& value, size_t* used)
{
    const char* p = number_start(text);
    if (!p)
        return false;
    const char* end = text.data() + text.size();
    double v = 0;
    auto r = std::from_chars(p, end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow and underflow give what strtod gives (inf, 0 or a denormal), as sscanf would.
        std::string digits(p, r.ptr);
        // digits holds only the span from_chars matched, so text after the number never reaches
        // strtod_l, and used keeps the length from_chars measured.
        v = strtod_l(digits.c_str(), nullptr, c_locale());
    } else if (r.ec != std::errc()) {
        return false;
    }
    value = v;
    if (used)
        *used = static_cast<size_t>(r.ptr - text.data());
    return true;
}

bool scan_int(std::string_view text, int& value, size_t* used)
{
    return scan_integer(text, value, used);
}

bool scan_long(std::string_view text, long long& value, size_t* used)
{
    return scan_integer(text, value, used);
}

LineReader::LineReader(FILE* f, size_t max_length) : f_(f), max_length_(max_length) {}

bool LineReader::next(std::string& line)
{
    // line is emptied first, so every false return leaves it empty, including the refusal of an
    // over-long line.
    line.clear();
    if (!f_ || too_long_)
        return false;
    bool any = false;
    int c;
    // The stream lock is taken once per line, so getc_unlocked can read byte by byte without
    // locking for each character.
    flockfile(f_);
    while ((c = getc_unlocked(f_)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        // One byte of slack for the carriage return of a CR LF ending.
        if (line.size() > max_length_) {
            too_long_ = true;
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    // ferror is checked only when the loop stopped at EOF, which tells a read failure from a plain
    // end of file.
    if (c == EOF && ferror_unlocked(f_))
        error_ = true;
    funlockfile(f_);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // With max_length 4, "abcd\r\n" reads five bytes, loses the CR and passes; "abcde\n" keeps
    // five and is refused here.
    if (line.size() > max_length_)
        too_long_ = true;
    // A final line without an ending still counts, because any was set by its first byte. An empty
    // file, or the end just after the last LF, gives false.
    if (!any || too_long_) {
        if (too_long_)
            line.clear();
        return false;
    }
    // Counts only the lines handed back, so the first line returned is number 1.
    ++line_number_;
    return true;
}

bool read_line(std::istream& in, std::string& line)
{
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// A final LF adds no empty line, and an empty text gives none: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> split_lines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t stop = nl == std::string_view::npos ? text.size() : nl;
        std::string_view l = text.substr(pos, stop - pos);
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        lines.emplace_back(l);
        pos = stop + 1;
    }
    return lines;
}

int write_line(FILE* f, std::string_view text)
{
    // For an empty text the first write is skipped, so only the CR LF goes out.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size())
        return -1;
    return std::fwrite(kLineEnd, 1, 2, f) == 2 ? 0 : -1;
}

std::string trim_left(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && is_space(s[i]))
        ++i;
    return std::string(s.substr(i));
}

std::string trim_right(std::string_view s)
{
    size_t n = s.size();
    while (n > 0 && is_space(s[n - 1]))
        --n;
    return std::string(s.substr(0, n));
}

std::string trim(std::string_view s) { return trim_left(trim_right(s)); }

bool starts_with(std::string_view s, std::string_view prefix)
{
    // substr stops at the end of s, so a prefix longer than s never matches.
    return s.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

int find_text(std::string_view s, std::string_view pattern, size_t start)
{
    // A start equal to s.size() is allowed; there, only an empty pattern matches.
    if (start > s.size())
        return -1;
    size_t i = s.find(pattern, start);
    return i == std::string_view::npos ? -1 : static_cast<int>(i);
}

// Every separator adds a part: "a,,b" gives three parts, "a," ends with an empty one, and an empty
// s gives one empty part.
std::vector<std::string> split(std::string_view s, char separator)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        size_t i = s.find(separator, pos);
        if (i == std::string_view::npos) {
            parts.emplace_back(s.substr(pos));
            return parts;
        }
        parts.emplace_back(s.substr(pos, i - pos));
        pos = i + 1;
    }
}

// s with its ASCII letters of the case starting at `from` put in the case starting at `to`.
static std::string change_case(std::string_view s, char from, char to)
{
    // Only the 26 codes from `from` upward change; every other byte, non-ASCII ones included, is
    // kept.
    std::string out(s);
    for (char& c : out)
        if (c >= from && c <= from + 25)
            c = static_cast<char>(c - from + to);
    return out;
}

std::string to_lower(std::string_view s) { return change_case(s, 'A', 'a'); }

std::string to_upper(std::string_view s) { return change_case(s, 'a', 'A'); }
