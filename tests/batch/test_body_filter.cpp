#include "batch/body_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

std::uint32_t word(int n, int o, int s)
{
    return static_cast<std::uint32_t>(n) | static_cast<std::uint32_t>(o) << kBodyOxygenShift |
           static_cast<std::uint32_t>(s) << kBodySulfurShift;
}

TEST(BodyFilter, ParseClassReadsEachElementAtItsFirstOccurrence)
{
    struct Case {
        std::string text;
        int result, n, o, s, v, ni;
    };
    const Case cases[] = {
        {"N4Ni1 ", 0, 4, 0, 0, 0, 1},
        // The N of "Ni" has no count of its own: nitrogen stays 0.
        {"Ni1", 0, 0, 0, 0, 0, 1},
        {"N1 O2 ", 0, 1, 2, 0, 0, 0},
        {"N4O4V1 \x1b", 0, 4, 4, 0, 1, 0},
        {"S1 O1 ", 0, 0, 1, 1, 0, 0},
        {"N 3 O 12 ", 0, 3, 12, 0, 0, 0},
        {"HC", 0, 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0, 0},
        {"O", -4, 0, 0, 0, 0, 0},
        {"S", -6, 0, 0, 0, 0, 0},
        {"N2 V", -8, 2, 0, 0, 0, 0},
        {"N4Ni", -10, 4, 0, 0, 0, 0},
        // A count past int is no count.
        {"O99999999999", -4, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int n = 9, o = 9, s = 9, v = 9, ni = 9;
        EXPECT_EQ(ParseClass(c.text, n, o, s, v, ni), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(n, c.n) << c.text;
            EXPECT_EQ(o, c.o) << c.text;
            EXPECT_EQ(s, c.s) << c.text;
            EXPECT_EQ(v, c.v) << c.text;
            EXPECT_EQ(ni, c.ni) << c.text;
        }
    }
}

TEST(BodyFilter, SetupTakesTheLargerOfMinimumAndCalibrationCount)
{
    BodyFilterLimits job;
    job.nmax = 4, job.nmin = 2, job.omax = 4, job.omin = 0, job.smax = 2, job.smin = 1;
    std::uint32_t limits = 0xFFFFFFFF;
    EXPECT_EQ(BodyFilterSetup(std::string_view("N1 O2 \x1b"), job, limits), 0);
    EXPECT_EQ(limits, word(2, 2, 1));

    // An element whose maximum is 0 keeps its field empty; no class counts nothing.
    job.omax = 0;
    BodyFilterSetup(std::nullopt, job, limits);
    EXPECT_EQ(limits, word(2, 0, 1));

    // Large counts stay within their own 7 bits instead of spilling into the next field.
    BodyFilterLimits wide;
    wide.nmax = wide.omax = wide.smax = 200;
    BodyFilterSetup(std::string_view("N130 O2 S1 "), wide, limits);
    EXPECT_EQ(body_field(limits, 0), 130u & kBodyFieldMask);
    EXPECT_EQ(body_field(limits, kBodyOxygenShift), 2u);
    EXPECT_EQ(body_field(limits, kBodySulfurShift), 1u);
}

// The verdicts on single classes, each from a fresh reference word.
TEST(BodyFilter, VerdictsOnSingleClasses)
{
    BodyFilterLimits plain;  // N 0-2, O 0-4, S 0-2, no porphyrins
    plain.nmax = 2, plain.omax = 4, plain.smax = 2;
    BodyFilterLimits vanadyl = plain;
    vanadyl.vanadyl = true;
    vanadyl.nmax = 4;
    BodyFilterLimits nickel = plain;
    nickel.nickel = true;
    nickel.nmax = 4;

    struct Case {
        const char* what;
        std::optional<std::string> cls;
        BodyFilterLimits job;
        std::uint32_t limits;
        int verdict;
    };
    const Case cases[] = {
        {"no class", std::nullopt, plain, 0, -8},
        {"empty class", std::string(), plain, 0, -8},
        {"HC whatever the limits", std::string("HC"), BodyFilterLimits{0, 5, 0, 5, 0, 5}, 0, 1},
        {"HC with a blank goes through the rules", std::string("HC "), plain, 0, 1},
        {"HC with a blank below a minimum", std::string("HC "), BodyFilterLimits{2, 1}, 0, -2},
        {"one nitrogen over uses the allowance", std::string("N1 "), plain, word(0, 0, 0), 1},
        {"two nitrogens over", std::string("N2 "), plain, word(0, 0, 0), -2},
        {"nitrogen then oxygen over", std::string("N1 O1 "), plain, word(0, 0, 0), -3},
        {"oxygen then sulfur over", std::string("O1 S1 "), plain, word(0, 0, 0), -4},
        {"above the maximum passes the range tests", std::string("N3 "), plain, word(0, 0, 0), 1},
        {"oxygen below its minimum", std::string("O1 "), BodyFilterLimits{0, 0, 4, 2}, 0, -3},
        {"sulfur below its minimum", std::string("N1 "), BodyFilterLimits{2, 0, 0, 0, 2, 1},
         word(1, 0, 1), -4},
        {"vanadyl allowed, references 0", std::string("N4O4V1 "), vanadyl, 0, 1},
        {"vanadyl allowed, sulfur minimum 1", std::string("N4O4V1 "),
         BodyFilterLimits{4, 0, 4, 0, 2, 1, true, false}, word(0, 0, 1), -4},
        {"vanadyl not allowed", std::string("N4O4V1 "), plain, 0, -16},
        {"two vanadium", std::string("V2"), vanadyl, 0, -10},
        {"vanadyl with three nitrogens", std::string("N3O4V1 "), vanadyl, 0, -11},
        {"vanadyl with three oxygens", std::string("N4O3V1 "), vanadyl, 0, -12},
        {"vanadyl with six oxygens", std::string("N4O6V1 "), vanadyl, 0, -12},
        {"nickel not allowed", std::string("N4Ni1 "), plain, 0, -17},
        {"nickel allowed", std::string("N4Ni1 "), nickel, 0, 1},
        {"nickel with five nitrogens", std::string("N5Ni1 "), nickel, 0, -15},
        {"two nickel", std::string("N4Ni2 "), nickel, 0, -14},
    };
    for (const Case& c : cases) {
        std::uint32_t limits = c.limits;
        std::optional<std::string_view> cls;
        if (c.cls)
            cls = *c.cls;
        const int verdict = UseBodyFilter(cls, c.job, limits);
        EXPECT_EQ(verdict, c.verdict) << c.what;
        if (verdict < 0) {
            EXPECT_FALSE(body_filter_reason(verdict).empty()) << c.what;
        }
    }
}

// An accepted class below a reference raises it by one, so the same class can be judged
// differently later in the same job.
TEST(BodyFilter, AcceptedClassesBelowAReferenceRaiseIt)
{
    BodyFilterLimits job;
    job.nmax = 3, job.omax = 4, job.smax = 2;
    std::uint32_t limits = 0;
    BodyFilterSetup(std::string_view("N1 "), job, limits);
    ASSERT_EQ(limits, word(1, 0, 0));

    // "N3" is two over the reference 1: rejected.
    EXPECT_EQ(UseBodyFilter(std::string_view("N3 "), job, limits), -2);
    // "O1" (no nitrogen, one oxygen over) is accepted and raises the nitrogen reference to 2.
    EXPECT_EQ(UseBodyFilter(std::string_view("O1 "), job, limits), 1);
    EXPECT_EQ(body_field(limits, 0), 1u | 2u);  // a bitwise OR: 3
    // Now "N3" lies at the reference and passes.
    EXPECT_EQ(UseBodyFilter(std::string_view("N3 "), job, limits), 1);
    // The raise stops at the element's maximum.
    const std::uint32_t before = limits;
    EXPECT_EQ(UseBodyFilter(std::string_view("O1 "), job, limits), 1);
    EXPECT_EQ(body_field(limits, 0), body_field(before, 0));
}

}  // namespace
