/*
 * Tests text helpers that format and read numbers in the C format with a '.' decimal point, read
 * lines ending in CR LF or LF, write lines ending in CR LF, and trim, search, split and change the
 * case of strings. CommaLocale switches the process to a German locale for one test and restores
 * it afterwards. That lets the helpers be checked against a locale whose own printf writes a
 * comma. The other tests compare format_fixed, format_g and format_e with snprintf, and
 * scan_double, scan_int and scan_long with tables of expected results.
 */
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <sstream>
#include <string>

namespace {
// Switches the whole process to a comma-decimal locale for one test.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name is copied into a std::string because the text that setlocale points to may be
        // overwritten by the next setlocale call.
        saved = std::setlocale(LC_ALL, nullptr);
        // Two spellings of the locale name are tried; if neither is installed, the test is
        // skipped.
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
            GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        // A comma here proves the C library now formats by the locale, so any '.' from the helpers
        // below comes from the helpers themselves.
        ASSERT_STREQ(buf, "1,5");  // the locale really is in force
    }
    // TearDown also runs after a failed check, so later tests get the original locale back.
    void TearDown() override { std::setlocale(LC_ALL, saved.c_str()); }
    std::string saved;
};
}  // namespace

TEST_F(CommaLocale, NumbersStayInTheCFormat)
{
    EXPECT_EQ(format_fixed(1234.5678, 2), "1234.57");
    // -0.5 rounded to no decimals keeps its minus sign, as printf does.
    EXPECT_EQ(format_fixed(-0.5, 0), "-0");
    // Without a precision argument, format_g gives six significant digits: 0.000123457, 1.5e+20
    // and 100.
    EXPECT_EQ(format_g(0.000123456789), "0.000123457");
    EXPECT_EQ(format_g(1.5e20), "1.5e+20");
    EXPECT_EQ(format_g(100.0), "100");
    EXPECT_EQ(format_e(12345.678, 3), "1.235e+04");
    EXPECT_EQ(c_sprintf("%s=%.4f %d %g", "Bandwidth", 2.5, 7, 0.25), "Bandwidth=2.5000 7 0.25");

    double d = 0;
    EXPECT_TRUE(scan_double("3.25", d));
    EXPECT_DOUBLE_EQ(d, 3.25);
    double a = 0, b = 0;
    EXPECT_EQ(c_sscanf("1.5 2.75", "%lf %lf", &a, &b), 2);
    EXPECT_DOUBLE_EQ(a, 1.5);
    EXPECT_DOUBLE_EQ(b, 2.75);

    // Written and read back through a file, still with '.'.
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    c_fprintf(f, "%.3f", 0.125);
    // Writing an empty line ends the number's line with CR LF, which the reader then removes.
    write_line(f, "");
    std::rewind(f);
    LineReader reader(f);
    std::string line;
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, "0.125");
    std::fclose(f);

    // The process locale is left as it was.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    // The helpers leave the process locale alone, so plain snprintf still writes a comma.
    EXPECT_STREQ(buf, "1,5");
}

TEST(Text, FormatMatchesPrintfInTheCLocale)
{
    // 1e300 with %.10f gives 301 integer digits, a point and 10 decimals: 312 characters, inside
    // the 512-byte buffer.
    const double values[] = {0.0, 1.0, -2.5, 1e-7, 123456789.123, 6.512114795548e-8, 1e300, 0.1};
    for (double v : values) {
        for (int p : {0, 1, 4, 10}) {
            char buf[512];
            std::snprintf(buf, sizeof buf, "%.*f", p, v);
            EXPECT_EQ(format_fixed(v, p), buf) << v << " " << p;
            // Precision 0 becomes 1 for the g format, so format_g is always asked for at least one
            // significant digit.
            std::snprintf(buf, sizeof buf, "%.*g", p == 0 ? 1 : p, v);
            EXPECT_EQ(format_g(v, p == 0 ? 1 : p), buf) << v << " " << p;
            std::snprintf(buf, sizeof buf, "%.*e", p, v);
            EXPECT_EQ(format_e(v, p), buf) << v << " " << p;
        }
    }
    EXPECT_EQ(format_int(-42), "-42");
}

TEST(Text, ScanningReadsTheLeadingNumberLikeSscanf)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
        size_t used;
    };
    // used counts the characters consumed, leading blanks included: "  -3e2" is 6. "1e" reads only
    // the 1, since the exponent has no digits. 1e999 overflows to HUGE_VAL and still counts as
    // read.
    const Case cases[] = {
        {"12.5", true, 12.5, 4},      {"  -3e2 rest", true, -300, 6},
        {"+7", true, 7, 2},           {"\t0.25,", true, 0.25, 5},
        {"1e", true, 1, 1},           {".5", true, 0.5, 2},
        {"abc", false, 0, 0},         {"", false, 0, 0},
        {"   ", false, 0, 0},         {"+-1", false, 0, 0},
        {"1e999", true, HUGE_VAL, 5},
    };
    for (const auto& c : cases) {
        double v = -99;
        size_t used = 0;
        EXPECT_EQ(scan_double(c.text, v, &used), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(used, c.used) << c.text;
        } else {
            EXPECT_EQ(v, -99) << c.text;  // untouched on failure
        }
    }
    int i = 0;
    EXPECT_TRUE(scan_int(" 42abc", i));
    EXPECT_EQ(i, 42);
    // Reading stops at the decimal point, so 12.9 gives 12 and is not rounded.
    EXPECT_TRUE(scan_int("12.9", i));
    EXPECT_EQ(i, 12);
    EXPECT_FALSE(scan_int("99999999999", i));  // does not fit: refused, not wrapped
    // The refused value leaves i at its previous value of 12.
    EXPECT_EQ(i, 12);
    long long l = 0;
    EXPECT_TRUE(scan_long("-99999999999", l));
    EXPECT_EQ(l, -99999999999LL);
}

TEST(Text, LineReaderAcceptsCrLfAndLf)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // A line of exactly kMaxTextLine characters, followed by CR LF, is still returned whole.
    const std::string long_line(kMaxTextLine, 'x');  // the longest line taken
    // "\n\r\n" yields an empty third line, and the final lone CR with no LF is removed as well.
    std::string content = "first\r\nsecond\n\r\n" + long_line + "\r\nlast without end\r";
    std::fwrite(content.data(), 1, content.size(), f);
    std::rewind(f);
    LineReader r(f);
    std::string line;
    std::vector<std::string> got;
    while (r.next(line))
        got.push_back(line);
    EXPECT_FALSE(r.error());
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "first");
    EXPECT_EQ(got[1], "second");
    EXPECT_EQ(got[2], "");
    EXPECT_EQ(got[3], long_line);
    EXPECT_EQ(got[4], "last without end");
    EXPECT_EQ(r.line_number(), 5);

    // A line past the bound ends the reading at once: the file is refused, not read whole.
    std::rewind(f);
    // With a bound of 10, first, second and the empty line fit. The x line does not, so the fourth
    // next fails, sets too_long and leaves line empty.
    LineReader bounded(f, 10);
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(bounded.next(line));
    EXPECT_FALSE(bounded.next(line));
    EXPECT_TRUE(bounded.too_long());
    EXPECT_TRUE(line.empty());
    // Once a line is too long, every later next also fails.
    EXPECT_FALSE(bounded.next(line));
    // The reader stopped near the bound instead of reading the whole long line, so the file
    // position is still under 100.
    EXPECT_LT(std::ftell(f), 100);
    // Exactly at the bound is still a line, with or without its carriage return.
    std::FILE* g = std::tmpfile();
    ASSERT_NE(g, nullptr);
    std::fputs("0123456789\r\n0123456789\n", g);
    std::rewind(g);
    LineReader exact(g, 10);
    EXPECT_TRUE(exact.next(line) && exact.next(line));
    EXPECT_EQ(line, "0123456789");
    EXPECT_FALSE(exact.too_long());
    std::fclose(g);
    std::fclose(f);

    // read_line on a stream also drops the CR and returns a last line that has no ending.
    std::istringstream in("a\r\nb\nc");
    std::vector<std::string> s;
    while (read_line(in, line))
        s.push_back(line);
    EXPECT_EQ(s, (std::vector<std::string>{"a", "b", "c"}));
    // A final line ending does not add an empty last element.
    EXPECT_EQ(split_lines("a\r\nb\n"), (std::vector<std::string>{"a", "b"}));
}

TEST(Text, WriterEndsLinesWithCrLf)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // write_line returns 0 on success.
    EXPECT_EQ(write_line(f, "TAVIX Data File v4"), 0);
    EXPECT_EQ(write_line(f, ""), 0);
    std::rewind(f);
    char buf[64] = {};
    size_t n = std::fread(buf, 1, sizeof buf, f);
    EXPECT_EQ(std::string(buf, n), "TAVIX Data File v4\r\n\r\n");
    std::fclose(f);
}

TEST(Text, StringHelpers)
{
    EXPECT_EQ(trim(" \t key = value \r\n"), "key = value");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim_left("  a "), "a ");
    EXPECT_EQ(trim_right("  a "), "  a");
    EXPECT_TRUE(starts_with("[Preference File]", "["));
    EXPECT_FALSE(starts_with("a", "ab"));
    EXPECT_TRUE(ends_with("run.dat", ".dat"));
    EXPECT_FALSE(ends_with("t", ".dat"));
    // find_text returns the zero-based index of the first match, or -1. The third argument is the
    // start position, and a start past the end gives -1.
    EXPECT_EQ(find_text("Source Coeff0: 1", "Coeff0"), 7);
    EXPECT_EQ(find_text("Source Coeff0: 1", "coeff0"), -1);  // case matters
    EXPECT_EQ(find_text("abab", "ab", 1), 2);
    EXPECT_EQ(find_text("ab", "b", 5), -1);
    // Two adjacent separators give an empty field, which is kept.
    EXPECT_EQ(split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(to_upper("Mz1"), "MZ1");
    EXPECT_EQ(to_lower("Mz1"), "mz1");
}
