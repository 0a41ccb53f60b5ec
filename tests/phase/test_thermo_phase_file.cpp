// Thermo phase-parameter files: keys, wrapped values, order and repetition, line endings, the
// bound on a line's length, and what is not a regular file.
#include "phase/thermo_phase_file.h"

#include "../datafiles/peak_allocation.h"
#include "phase_scratch.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

ThermoPhaseParameters parse(const std::string& text)
{
    std::istringstream in(text);
    return parse_thermo_phase_parameters(in);
}

class ThermoPhaseFile : public PhaseScratch {};

}  // namespace

TEST_F(ThermoPhaseFile, AValueWrappedOntoTheNextLineIsJoined)
{
    const ThermoPhaseParameters p = parse("Instrument settings\r\nFTWFHIF = \r\n25\r\nother\r\n");
    ASSERT_TRUE(p.init_freq);
    EXPECT_EQ(*p.init_freq, 25.0);
    // Up to three characters join, over several short lines; four do not.
    EXPECT_EQ(*parse("FTWFLOF = 1\n2\n.5\n").final_freq, 12.5);
    EXPECT_EQ(*parse("FTWFLOF = \n1234\n").final_freq, 0.0);
}

TEST_F(ThermoPhaseFile, KeysInOrderLastValueWins)
{
    const ThermoPhaseParameters p = parse("FTDDelay = 0.25 ms\n"
                                          "FTWFHIF = 400.5\n"
                                          "FTWFLOF = 95\n"
                                          "FTWFLOF = 120 kHz, FTDDelay = 9\n"
                                          "x ftexwflength[ftcmodemsr] = 7.5\n"
                                          "FTWFHIF = 380\n"
                                          "ftddelay = 3\n"
                                          "FTDDelay =4\n");
    ASSERT_TRUE(p.delay && p.init_freq && p.final_freq && p.excite_length);
    // The line holding both keys is taken by the first in the order, FTDDelay.
    EXPECT_EQ(*p.delay, 9.0);
    EXPECT_EQ(*p.init_freq, 380.0);
    EXPECT_EQ(*p.final_freq, 95.0);
    EXPECT_FALSE(parse("FTWFLOF = 120 kHz, FTDDelay = 9\n").final_freq);
    EXPECT_EQ(*p.excite_length, 7.5);
    // Keys are case-sensitive and include their blanks: neither of the last two lines counts.
    const ThermoPhaseParameters none = parse("ftddelay = 3\nFTDDelay =4\nFTDDelay= 5\n");
    EXPECT_FALSE(none.delay);
    EXPECT_FALSE(none.init_freq || none.final_freq || none.excite_length);
}

TEST_F(ThermoPhaseFile, ValuesAsTheyStand)
{
    const struct {
        const char* text;
        std::optional<double> delay;
    } cases[] = {
        {"FTDDelay =    -1.5e-3 trailing", -1.5e-3},
        {"FTDDelay = abc", 0.0},  // no number reads 0
        {"FTDDelay = 2\nFTDDelay = nan\n", 2.0},
        {"FTDDelay = 2\nFTDDelay = 1e999\n", 2.0},
        {"", std::nullopt},
        {"FTDDelay = 3", 3.0},  // no line end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse(c.text).delay, c.delay);
    }
}

TEST_F(ThermoPhaseFile, LongLinesAndFiles)
{
    // A key far past 400 characters is still found.
    const std::string path = folder + "/params.txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(5000, 'x') << "FTWFHIF = 450.25\r\n";
        out << "FTWFLOF = 95\r\n";
    }
    ThermoPhaseParameters p;
    std::string error;
    ASSERT_TRUE(read_thermo_phase_file(path, p, error)) << error;
    EXPECT_EQ(*p.init_freq, 450.25);
    EXPECT_EQ(*p.final_freq, 95.0);
    EXPECT_FALSE(read_thermo_phase_file(folder + "/missing.txt", p, error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos);
    EXPECT_EQ(*p.init_freq, 450.25);
}

// A line without an end, or one longer than 64 KiB, makes the file no phase-parameter file: it is
// refused after reading no more than the bound, not read into memory whole. A FIFO or a folder
// is refused before it is opened for reading (a FIFO would block for ever).
TEST_F(ThermoPhaseFile, OverLongLinesAndOtherKindsOfFileAreRefused)
{
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"unterminated 4 MiB line", "FTWFHIF = 1 " + std::string(4u << 20, 'x')},
        {"long line after a key", "FTWFHIF = 1\n" + std::string(70000, 'y') + "\n"},
        {"short lines joined past the bound", "FTWFHIF = 1\n" +
                                                  [] {
                                                      std::string t;
                                                      for (int i = 0; i < 40000; ++i)
                                                          t += "ab\n";
                                                      return t;
                                                  }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write("long.txt", c.text);
        ThermoPhaseParameters p;
        std::string error;
        long long peak = 0;
        {
            PeakAllocation measure;
            EXPECT_FALSE(read_thermo_phase_file(file, p, error));
            peak = measure.bytes();
        }
        EXPECT_NE(error.find("longer than 64 KiB"), std::string::npos) << error;
        EXPECT_FALSE(p.init_freq.has_value());
        EXPECT_LT(peak, 1 << 20) << peak;
        std::istringstream in(c.text);
        bool too_long = false;
        parse_thermo_phase_parameters(in, &too_long);
        EXPECT_TRUE(too_long);
    }

    const std::string fifo = path("fifo.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ThermoPhaseParameters p;
    std::string error;
    EXPECT_FALSE(read_thermo_phase_file(fifo, p, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(read_thermo_phase_file(folder, p, error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}
