#include "batch/job_params.h"

#include <gtest/gtest.h>

#include <string>

#include "job_param_lines.h"

namespace {

// The remote-job panel's ranges as the tests assume them: two-entry rings but for the ones
// below, integer boxes 0 ... 1000, numbers -1000 ... 1000.
JobValueRange panel_range(JobField f)
{
    switch (f) {
    case JobField::MODE:
    case JobField::BASELINE:
    case JobField::PHASEMETHOD: return {0, 1};
    case JobField::APOD: return {0, 2};
    case JobField::IONTYPE: return {0, 3};
    case JobField::CALMAIN: return {0, 4};
    case JobField::TRUNC:
    case JobField::FILLS: return {0, 5};
    case JobField::STARTPHASE:
    case JobField::ENDPHASE:
    case JobField::AUTOCALERR:
    case JobField::KENDRICKERR:
    case JobField::MASSIGNERR:
    case JobField::TERM3ERR: return {-1000, 1000};
    default: return {0, 1000};
    }
}

JobParams parse(const std::string& text) { return parse_job_params(text, panel_range); }

// Every key sets its own field with its own kind of value.
TEST(JobParams, EachKeySetsItsField)
{
    ASSERT_EQ(job_param_keys().size(), 34u);
    for (const JobParamKey& k : job_param_keys()) {
        const double value = k.kind == JobValueKind::number ? 2.5 : 1;
        const std::string line = format_job_param(k.field, value);
        EXPECT_EQ(line, std::string(k.key) + (k.kind == JobValueKind::number ? "2.5" : "1"));
        const JobParams p = parse(line + "\r\n");
        ASSERT_EQ(p.values.size(), 1u) << k.key;
        EXPECT_EQ(p.values[0].field, k.field) << k.key;
        EXPECT_EQ(p.values[0].kind, k.kind) << k.key;
        EXPECT_EQ(p.values[0].value, value) << k.key;
        EXPECT_TRUE(p.ignored.empty()) << k.key;
    }
    EXPECT_EQ(job_param_key(JobField::BODFILTER), "Class Filter=");
}

TEST(JobParams, AFileOfSeveralLines)
{
    const JobParams p = parse("Sample submitted by the client\r\n"
                              "Analysis Mode=1\r\n"
                              "  Kendrick= 1.5\r\n"
                              "Recal O1=0\n"
                              "14N Maximum%=3 atoms\n"
                              "Analysis Mode=0");
    ASSERT_EQ(p.values.size(), 5u);
    // A line of no key is reported, not taken.
    ASSERT_EQ(p.ignored.size(), 1u);
    EXPECT_EQ(p.ignored[0],
              "Job file line 1 ignored: no known key in \"Sample submitted by the client\"");
    // "Analysis Mode=" 1 selects ring entry 1, the magnitude mode.
    EXPECT_EQ(p.values[0].field, JobField::MODE);
    EXPECT_EQ(p.values[0].value, 1);
    EXPECT_EQ(p.values[0].line, 2);
    // A blank before the key: the value right after the key is read.
    EXPECT_EQ(p.values[1].field, JobField::KENDRICKERR);
    EXPECT_EQ(p.values[1].value, 1.5);
    EXPECT_EQ(p.values[2].field, JobField::O1);
    EXPECT_EQ(p.values[3].value, 3);
    // The last line for a field comes last, so it wins when applied in order.
    EXPECT_EQ(p.values[4].field, JobField::MODE);
    EXPECT_EQ(p.values[4].value, 0);
}

TEST(JobParams, BadLinesAreIgnoredAndReported)
{
    struct Case {
        std::string line;
        std::string why;  // part of the message
    };
    const Case cases[] = {
        {"Analysis Mode=2", "outside 0 to 1"},
        {"Calibration Type=-1", "outside 0 to 4"},
        {"Analysis Mode=", "no readable value"},
        {"Analysis Mode=one", "no readable value"},
        {"Analysis Mode=1.0", "no readable value"},
        {"Steps=360x", "no readable value"},
        {"Kendrick=nan", "no readable value"},
        {"Kendrick=1e999", "no readable value"},
        {"Kendrick=5000", "outside -1000 to 1000"},
        {"14N Maximum%=128", "outside 0 to 127"},
        {"16O Minimum%=-1", "outside 0 to 127"},
        {"Recal HC=2", "outside 0 to 1"},
        {"Class Filter=5", "outside 0 to 1"},
        {"Steps=99999999999999999999999", "no readable value"},
        {"Analysis Mode=1" + std::string(kJobLineMax, ' '), "longer than 499 characters"},
        {"Bogus Key=5", "no known key in \"Bogus Key=5\""},
        {"Filename=x.dat", "no known key"},
        {"KILLDAEMON=1", "no known key"},
        {"\x1b[2J" + std::string(70, 'k'),
         "no known key in \"?[2J" + std::string(56, 'k') + "...\""},
    };
    for (const Case& c : cases) {
        const JobParams p = parse("Kendrick=2\r\n" + c.line + "\r\nRecal S1=1\r\n");
        ASSERT_EQ(p.values.size(), 2u) << c.line;
        ASSERT_EQ(p.ignored.size(), 1u) << c.line;
        EXPECT_NE(p.ignored[0].find("line 2 ignored"), std::string::npos) << p.ignored[0];
        EXPECT_NE(p.ignored[0].find(c.why), std::string::npos) << p.ignored[0];
    }
    // A line of exactly the longest length is read; blank lines and section heads are skipped
    // quietly.
    const std::string longest = "Steps=7" + std::string(kJobLineMax - 7, ' ');
    const JobParams p = parse(longest + "\n  \t\n[Remote Job]\n\n");
    ASSERT_EQ(p.values.size(), 1u);
    EXPECT_EQ(p.values[0].value, 7);
    EXPECT_TRUE(p.ignored.empty());
}

}  // namespace

// A written job line reads back as its value, whole values included: the whole-number fields
// read digits only, so 100000 must not be written as "1e+05".
TEST(JobParams, WrittenLinesReadBackTheirValues)
{
    const auto wide = [](JobField) { return JobValueRange{-1e6, 1e6}; };
    const struct {
        JobField field;
        double value;
    } cases[] = {{JobField::CMAX, 100000},
                 {JobField::CMAX, 1000},
                 {JobField::STARTPHASE, -300},
                 {JobField::KENDRICKERR, 0.25},
                 {JobField::KENDRICKERR, 1e-7}};
    for (const auto& c : cases) {
        const std::string line = format_job_param(c.field, c.value);
        SCOPED_TRACE(line);
        const JobParams p = parse_job_params(line, wide);
        ASSERT_EQ(p.values.size(), 1u);
        EXPECT_TRUE(p.ignored.empty());
        EXPECT_EQ(p.values[0].field, c.field);
        EXPECT_EQ(p.values[0].value, c.value);
    }
}
