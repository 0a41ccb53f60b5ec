/*
 * Tests for the data-file reader Get_Tavix_Data, its second-block reader Get_Tavix_Data_SED and
 * the helpers they use: Get_Next_Line, classify_first_line, split_decimal, parse_real, parse_int
 * and whole_part. Each test builds a file with TavixBytes in a ScratchDir and reads it into a
 * ScanParams. The fixture first resets the global state the reader touches. It then installs
 * datafiles_hooks lambdas that record what the panels would have been shown, while PopupResponder
 * logs messages and feeds scripted prompt answers. Parameterised suites cover version, encoding
 * and count combinations, header keyword rules and failure messages. Separate tests cover
 * comments, the manual phase panel, the oldest format's question, truncation, SED pairs and dual
 * files.
 */
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/base/text.h"
#include "tavix_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Every test starts from the program's start-up state with hooks that record what the
// panels would have been told.
class TavixReader : public ::testing::Test {
protected:
    // Globals are reset here because the reader reads and writes them, so the result of a test
    // must not depend on the tests run before it.
    void SetUp() override
    {
        winzip_on = 0;
        temp_dir.clear();
        silent_batch = 0;
        phasing_mode = 0;
        // A known text is placed here so a file without a comment block can be shown to leave the
        // previous comment in place.
        acquisition_comment = "kept from before";
        // The hooks are cleared before new ones are installed, so an open_sed_pair set by an
        // earlier test never stays in force.
        datafiles_hooks() = DatafilesHooks{};
        auto& h = datafiles_hooks();
        h.show_comment = [this](const std::string& t) {
            shown_comment = t;
            ++comment_calls;
        };
        h.set_manual_phase_zero = [this](double v) { panel_zero = v; };
        h.set_manual_phase_first = [this](double m, int e) {
            panel_mantissa = m;
            panel_exponent = e;
        };
        h.set_manual_phase_intercept = [this](int v) { panel_intercept = v; };
        // The log size is recorded at the moment the batch ends, which lets a test prove that the
        // error popup was raised before silent mode was switched off.
        h.end_silent_batch = [this] {
            ++batch_panel_shown;
            messages_before_batch = popups.log().size();
        };
        h.activate_main_window = [this] { ++main_activated; };
    }
    // The lambdas capture this, so they are cleared before the fixture is destroyed and cannot be
    // called on a dead object.
    void TearDown() override { datafiles_hooks() = DatafilesHooks{}; }

    // Writes the bytes under name in the scratch folder and reads them into rec. The reader's
    // return code comes back unchanged: 0 on success, -1 on failure.
    int read(const TavixBytes& bytes, const std::string& name = "run.dat")
    {
        return Get_Tavix_Data(bytes.write(dir.file(name)), &rec);
    }

    ScratchDir dir;
    PopupResponder popups;
    ScanParams rec;
    std::string shown_comment;
    int comment_calls = 0;
    // The panel values start at -99 so a test can tell that a hook was never called.
    double panel_zero = -99, panel_mantissa = -99;
    int panel_exponent = -99, panel_intercept = -99;
    int batch_panel_shown = 0;
    std::size_t messages_before_batch = 0;
    int main_activated = 0;
};

// ---- versions x encodings x stored counts ----

struct EncodingCase {
    const char* name;
    const char* first_line;
    const char* storage_line;  // nullptr: no "Storage Type:" line
    const char* points_line;
    // Selects which ramp is written after the marker. Each ramp is also the expected data for its
    // encoding.
    char written;  // 'i' int16, 'f' float32, 'd' float64
    int samples_written;
    int expect_points;
    int expect_stored;
    char expect_values;  // how the written values come back
    // Written into the "Voltage Scale:" header line. Only 16-bit samples are multiplied by it.
    double scale;
};

class TavixEncodings : public TavixReader, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(TavixEncodings, ReadsSamplesAsTheHeaderSays)
{
    const EncodingCase& c = GetParam();
    TavixBytes b;
    // The header order is first line, voltage scale, point count and then the optional storage
    // line. A storage line that comes last still decides the encoding.
    b.line(c.first_line).line("Voltage Scale: " + std::to_string(c.scale)).line(c.points_line);
    if (c.storage_line)
        b.line(c.storage_line);
    b.line("Data:");
    // All three ramps are built so the expected values are at hand whichever encoding is written,
    // but only the one chosen by written goes into the file.
    const auto i16 = ramp_int16(c.samples_written);
    const auto f32 = ramp_floats(c.samples_written);
    const auto f64 = ramp_doubles(c.samples_written);
    if (c.written == 'i')
        b.samples(i16);
    if (c.written == 'f')
        b.samples(f32);
    if (c.written == 'd')
        b.samples(f64);

    ASSERT_EQ(read(b), 0) << c.name;
    EXPECT_EQ(rec.points, c.expect_points);
    EXPECT_EQ(rec.stored_points, c.expect_stored);
    ASSERT_EQ(rec.data.size(), static_cast<std::size_t>(c.expect_points));
    // Points beyond the written samples must read as zero. In the short-file case, 37 samples are
    // written against a header count of 100, so data[37] through data[99] are zero.
    const int from_file = std::min(c.samples_written, c.expect_points);
    for (int i = 0; i < from_file; ++i) {
        // 16-bit samples come back as sample times scale, converted to float. With scale 0.5,
        // sample 6 reads as 3.0f.
        float want = c.expect_values == 'i'   ? static_cast<float>(i16[i] * c.scale)
                     : c.expect_values == 'f' ? f32[i]
                                              : static_cast<float>(f64[i]);
        ASSERT_EQ(rec.data[i], want) << c.name << " point " << i;
    }
    // Stepping by 9973 spot-checks the zero tail, so the cases with millions of points stay quick
    // while each case still checks at least the first missing point.
    for (int i = from_file; i < c.expect_points; i += 9973)
        ASSERT_EQ(rec.data[i], 0.0f) << i;
    // Double storage keeps the full-precision values in real64 beside the float copies in data.
    // All other encodings leave real64 empty.
    if (c.expect_values == 'd') {
        ASSERT_EQ(rec.real64.size(), static_cast<std::size_t>(c.expect_points));
        EXPECT_EQ(rec.real64[3], f64[3]);
    } else {
        EXPECT_TRUE(rec.real64.empty());
    }
    EXPECT_EQ(popups.log().size(), 0u);
}

// In the large cases, 16000000 points round up to 16777216 and 32000000 round up to 33554432,
// while stored_points keeps the header's count. Version 2.0 neither rounds nor sets stored_points.
// Each large file holds a sixteenth of its points, for example 16777216 / 16 = 1048576. The "past
// 4 MB" cases write 1048579 floats (4194316 bytes) and 524291 doubles (4194328 bytes). Both are
// just over 4194304 bytes and not a multiple of the read chunks.
INSTANTIATE_TEST_SUITE_P(
    All, TavixEncodings,
    ::testing::Values(
        EncodingCase{"v3 without Storage Type is 16-bit", "TAVIX Data File v3.0", nullptr,
                     "Data Points: 64", 'i', 64, 64, 0, 'i', 0.5},
        EncodingCase{"v4 int", "Halvoran Data File v4.00", "Storage Type: int16", "Data Points: 64",
                     'i', 64, 64, 0, 'i', 2.0},
        EncodingCase{"v3 float", "TAVIX Data File v3", "Storage Type: float", "Data Points: 40",
                     'f', 40, 40, 0, 'f', 2.0},
        EncodingCase{"v4 double", "TAVIX Data File v4", "Storage Type: double", "Data Points: 32",
                     'd', 32, 32, 0, 'd', 2.0},
        EncodingCase{"v3 double", "TAVIX Data File v3", "Storage Type: double", "Data Points: 32",
                     'd', 32, 32, 0, 'd', 2.0},
        EncodingCase{"SWIFT as v3", "tavix swift file", "Storage Type: float", "Data Points: 16",
                     'f', 16, 16, 0, 'f', 1.0},
        EncodingCase{"v2.0 ignores an int storage type", "TAVIX Data File v2.0",
                     "Storage Type: int", "Data Points: 48", 'f', 48, 48, 0, 'f', 3.0},
        EncodingCase{"short file leaves a zero tail", "TAVIX Data File v4", "Storage Type: float",
                     "Data Points: 100", 'f', 37, 100, 0, 'f', 1.0},
        // The large counts hold a sixteenth of their points: a header asking for more than 16
        // times what its file holds is refused.
        EncodingCase{"v4 16000000 rounds up", "TAVIX Data File v4", "Storage Type: float",
                     "Data Points: 16000000", 'f', 1048576, 16777216, 16000000, 'f', 1.0},
        EncodingCase{"v3 16-bit 32000000 rounds up", "TAVIX Data File v3", nullptr,
                     "Data Points: 32000000", 'i', 2097152, 33554432, 32000000, 'i', 0.25},
        EncodingCase{"v2.0 keeps 16000000", "TAVIX Data File v2.0", nullptr,
                     "Data Points: 16000000", 'f', 1000000, 16000000, 0, 'f', 1.0},
        // Whole blocks past 4 MB, of a count that is no multiple of the read chunks.
        EncodingCase{"v4 float whole past 4 MB", "Halvoran Data File v4.00", "Storage Type: float",
                     "Data Points: 1048579", 'f', 1048579, 1048579, 0, 'f', 1.0},
        EncodingCase{"v4 double whole past 4 MB", "TAVIX Data File v4", "Storage Type: double",
                     "Data Points: 524291", 'd', 524291, 524291, 0, 'd', 1.0}),
    [](const auto& test) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'. For example, "v3 float" becomes "v3_float".
        std::string n = test.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// ---- keyword rules ----

struct KeywordCase {
    const char* name;
    // These lines go between the first line and the fixed storage, count and marker lines, so the
    // case's own keywords are read first.
    std::vector<std::string> header;  // lines after the first, before "Data:"
    const char* first_line;
    std::function<void(const ScanParams&)> check;
};

class TavixKeywords : public TavixReader, public ::testing::WithParamInterface<KeywordCase> {};

TEST_P(TavixKeywords, HeaderLineSetsTheField)
{
    const KeywordCase& c = GetParam();
    TavixBytes b;
    b.line(c.first_line);
    for (const auto& l : c.header)
        b.line(l);
    // The fixed "Data Points: 4" comes after the case lines, so it overrides any count those lines
    // set. The 64 floats written are more than the four points that are read.
    b.line("Storage Type: float").line("Data Points: 4").line("Data:").samples(ramp_floats(64));
    ASSERT_EQ(read(b), 0) << c.name;
    c.check(rec);
}

// The first lines of the three version readers. v4 uses the second accepted header wording, and
// classify_first_line treats either wording as the same version.
const char* v2 = "TAVIX Data File v2.0";
const char* v3 = "TAVIX Data File v3";
const char* v4 = "Halvoran Data File v4.00";

// The reader's bandwidth is read only from values above 1. Lower-case "bandwidth:" counts in v2
// and v3 but not in v4, where "DBandwidth" in any case is read instead. RelativeX must match its
// case exactly and be positive, otherwise -1 stays. Detect Mode 3 is accepted only by v3. v2 cuts
// 2.7 to 2 and refuses 3, and v4 refuses 3 as well.
INSTANTIATE_TEST_SUITE_P(
    All, TavixKeywords,
    ::testing::Values(
        KeywordCase{"bandwidth_at_most_1_keeps_default",
                    {"Bandwidth: 0.5"},
                    v3,
                    [](const ScanParams& r) { EXPECT_EQ(r.bandwidth, 1000000.0); }},
        KeywordCase{"lower_case_bandwidth_v2",
                    {"bandwidth: 500000"},
                    v2,
                    [](const ScanParams& r) { EXPECT_EQ(r.bandwidth, 500000.0); }},
        KeywordCase{"lower_case_bandwidth_v3",
                    {"bandwidth: 500000"},
                    v3,
                    [](const ScanParams& r) { EXPECT_EQ(r.bandwidth, 500000.0); }},
        KeywordCase{"lower_case_bandwidth_v4_ignored",
                    {"bandwidth: 500000"},
                    v4,
                    [](const ScanParams& r) { EXPECT_EQ(r.bandwidth, 1000000.0); }},
        KeywordCase{"dbandwidth_any_case_v4",
                    {"DBandwidth: 250000"},
                    v4,
                    [](const ScanParams& r) { EXPECT_EQ(r.bandwidth, 250000.0); }},
        KeywordCase{"relative_x_exact_and_positive",
                    {"RelativeX: 2.5", "relativex: 7"},
                    v4,
                    [](const ScanParams& r) { EXPECT_EQ(r.relative_x, 2.5); }},
        KeywordCase{"relative_x_not_positive",
                    {"RelativeX: -1.5"},
                    v4,
                    [](const ScanParams& r) { EXPECT_EQ(r.relative_x, -1); }},
        KeywordCase{"detect_mode_3_v3",
                    {"Detect Mode: 3"},
                    v3,
                    [](const ScanParams& r) { EXPECT_EQ(r.detect_mode, 3); }},
        KeywordCase{"detect_mode_3_v4",
                    {"Detect Mode: 3"},
                    v4,
                    [](const ScanParams& r) { EXPECT_EQ(r.detect_mode, 0); }},
        KeywordCase{"detect_mode_2_v2",
                    {"Detect Mode: 2.7"},
                    v2,
                    [](const ScanParams& r) { EXPECT_EQ(r.detect_mode, 2); }},
        KeywordCase{"detect_mode_3_v2",
                    {"Detect Mode: 3"},
                    v2,
                    [](const ScanParams& r) { EXPECT_EQ(r.detect_mode, 0); }},
        KeywordCase{"acquisition_values_v2",
                    {"Reference Frequency: 125000.5", "Trap Voltage: -2.5", "Source Coeff0: 1.5e8",
                     "Source Coeff1: -2e9", "Calibration Type: 3", "expcount: 12",
                     "Data Storage Mode: 1.9", "Data Detected at (seconds): 0.25"},
                    v2,
                    [](const ScanParams& r) {
                        // In v2 a calibration type of 3 leaves cal_type at 0, and a storage mode
                        // of 1.9 is truncated to 1.
                        EXPECT_EQ(r.ref_freq, 125000.5);
                        EXPECT_EQ(r.trap_voltage, -2.5);
                        EXPECT_EQ(r.cal_a, 1.5e8);
                        EXPECT_EQ(r.cal_b, -2e9);
                        EXPECT_EQ(r.cal_type, 0);
                        EXPECT_EQ(r.expcount, 12);  // version 2.0 keeps the count
                        EXPECT_EQ(r.storage_mode, 1);
                        EXPECT_EQ(r.detect_time, 0.25);
                    }},
        KeywordCase{"detected_at_v3_resets_expcount",
                    {"expcount: 12", "Data Detected at (seconds): 12.5"},
                    v3,
                    [](const ScanParams& r) {
                        // In v3 and v4 the detection time line sets expcount back to 1, even
                        // though an earlier line set it to 12.
                        EXPECT_EQ(r.expcount, 1);
                        EXPECT_EQ(r.detect_time, 12.5);
                    }},
        KeywordCase{"detected_at_v4_resets_expcount",
                    {"expcount: 12", "Data Detected at (seconds): 12.5"},
                    v4,
                    [](const ScanParams& r) {
                        EXPECT_EQ(r.expcount, 1);
                        EXPECT_EQ(r.detect_time, 12.5);
                    }},
        KeywordCase{"excitation_ignored_without_phase_parameters",
                    {"Optimized Constant:0.5", "Optimized Delay:0.001", "Final Frequency:5e5"},
                    v3,
                    [](const ScanParams& r) {
                        // Without a "Phase Parameters:" line the excitation keywords are ignored,
                        // so delay and final_freq keep their -1 default and no phase value is set.
                        EXPECT_EQ(r.phase_zero, 0);
                        EXPECT_EQ(r.delay, -1);
                        EXPECT_EQ(r.final_freq, -1);
                        EXPECT_EQ(r.phase_params, 0);
                    }},
        KeywordCase{"phase_block_v3_sets_zero_order",
                    {"Phase Parameters:", "Optimized Sweep Rate:250.5", "Optimized Delay:0.0012",
                     "Optimized Constant:0.5", "Final Frequency:900000", "Initial Frequency:70000",
                     "Initial Constant:0.25", "Detection BW:625000.0", "Use Phase Delay F:0", ""},
                    v3,
                    [](const ScanParams& r) {
                        // Inside the block, the sweep rate is copied to phase_second, the delay to
                        // phase_first and the optimized constant to phase_zero. zero_degrees is
                        // phase_zero in whole degrees: 0.5 rad is 28.65 degrees, which rounds to
                        // 29.
                        EXPECT_EQ(r.phase_params, 1);
                        EXPECT_EQ(r.sweep_rate, 250.5);
                        EXPECT_EQ(r.phase_second, 250.5);
                        EXPECT_EQ(r.delay, 0.0012);
                        EXPECT_EQ(r.phase_first, 0.0012);
                        EXPECT_EQ(r.opt_constant, 0.5);
                        EXPECT_EQ(r.phase_zero, 0.5);
                        EXPECT_EQ(r.zero_degrees, 29);
                        EXPECT_EQ(r.final_freq, 900000);
                        EXPECT_EQ(r.init_freq, 70000);
                        EXPECT_EQ(r.init_constant, 0.25);
                        EXPECT_EQ(r.detect_bw, 625000);
                        EXPECT_EQ(r.use_delay_f, 0);
                    }},
        KeywordCase{"phase_block_v4_adds_constants",
                    {"Phase Parameters:", "Optimized Constant:0.5", "Initial Constant:0.25",
                     "Use Phase Delay F:0"},
                    v4,
                    [](const ScanParams& r) {
                        // v4 adds the initial constant to the optimized constant: 0.5 + 0.25 gives
                        // 0.75 rad. That is 42.97 degrees, which rounds to 43.
                        EXPECT_DOUBLE_EQ(r.phase_zero, 0.75);
                        EXPECT_EQ(r.zero_degrees, 43);
                        EXPECT_EQ(r.use_delay_f, 0);
                    }},
        KeywordCase{"v4_excitation_without_block_does_not_take_the_line",
                    {"Optimized Delay: 5 dbandwidth: 300000"},
                    v4,
                    [](const ScanParams& r) {
                        // An excitation keyword outside a phase block does not claim the line in
                        // v4, so a dbandwidth later on the same line is still read.
                        EXPECT_EQ(r.delay, -1);
                        EXPECT_EQ(r.bandwidth, 300000.0);
                    }},
        KeywordCase{"v4_first_keyword_of_a_group_takes_the_line",
                    {"Trap Voltage: 5 Reference Frequency: 7", "Source Coeff0: 3 Detect Mode: 1"},
                    v4,
                    [](const ScanParams& r) {
                        // In v4 the first keyword found in a group ends the search on that line.
                        // The frequency after the trap voltage therefore stays 0, and the detect
                        // mode after the coefficient stays at its default.
                        EXPECT_EQ(r.trap_voltage, 5);
                        EXPECT_EQ(r.ref_freq, 0);
                        EXPECT_EQ(r.cal_a, 3);
                        EXPECT_EQ(r.detect_mode, 0);
                    }},
        KeywordCase{"v3_every_keyword_on_every_line",
                    {"Trap Voltage: 5 Reference Frequency: 7", "Source Coeff0: 3 Detect Mode: 1"},
                    v3,
                    [](const ScanParams& r) {
                        // v3 searches every line for every keyword, so both values on each line
                        // are taken.
                        EXPECT_EQ(r.trap_voltage, 5);
                        EXPECT_EQ(r.ref_freq, 7);
                        EXPECT_EQ(r.cal_a, 3);
                        EXPECT_EQ(r.detect_mode, 1);
                    }},
        KeywordCase{"v3_rest_of_line_replaces_it",
                    // The coefficient is tested first; the frequency is then searched only in
                    // the rest of the line after it.
                    {"Reference Frequency: 7 Source Coeff0: 3"},
                    v3,
                    [](const ScanParams& r) {
                        EXPECT_EQ(r.cal_a, 3);
                        EXPECT_EQ(r.ref_freq, 0);
                    }},
        KeywordCase{"v4_texts_cut_to_their_width",
                    {"Data Collected on " + std::string(120, 'a'), "Project Code = ABCDEFGHIJKL",
                     "Data Collected by  Jo Smith", "Date: 20240131", "Parent Mass: 1234.5"},
                    v4,
                    [](const ScanParams& r) {
                        // collected_on is cut to 99 characters and project_code to 9. The text
                        // after "Data Collected by" loses one space and keeps the second one. The
                        // date and the parent mass are read as numbers.
                        EXPECT_EQ(r.collected_on, std::string(99, 'a'));
                        EXPECT_EQ(r.project_code, "ABCDEFGHI");
                        EXPECT_EQ(r.collected_by, " Jo Smith");
                        EXPECT_EQ(r.date, 20240131);
                        EXPECT_EQ(r.parent_mass, 1234.5);
                    }},
        KeywordCase{"v3_does_not_know_the_texts",
                    {"Data Collected by Jo"},
                    v3,
                    [](const ScanParams& r) { EXPECT_EQ(r.collected_by, "Unknown"); }},
        KeywordCase{"sed_needs_exact_case",
                    {"Collection Mode: sed"},
                    v3,
                    [](const ScanParams& r) { EXPECT_EQ(r.sed, 0); }},
        KeywordCase{"domain_and_datacount_v4",
                    {"DOMAIN=2", "Phased_Datacount=8"},
                    v4,
                    [](const ScanParams& r) {
                        // The "DOMAIN=" and "Phased_Datacount=" forms without spaces are read in
                        // v4.
                        EXPECT_EQ(r.domain, 2);
                        // "Data Points: 4" follows the count and wins.
                        EXPECT_EQ(r.points, 4);
                        EXPECT_EQ(r.phased_count, 8);
                    }},
        KeywordCase{"crlf_lines",
                    {"Trap Voltage: 3.5\r", "\r", "Reference Frequency: 10\r"},
                    v4,
                    [](const ScanParams& r) {
                        // Carriage returns are stripped, and a line holding only "\r" counts as
                        // empty and is skipped.
                        EXPECT_EQ(r.trap_voltage, 3.5);
                        EXPECT_EQ(r.ref_freq, 10);
                    }},
        KeywordCase{"garbled_numbers_read_as_0",
                    {"Trap Voltage: volts", "Source Coeff0: 1e999"},
                    v3,
                    [](const ScanParams& r) {
                        // Text with no number reads as 0. An exponent past the double range is
                        // kept as infinity rather than refused.
                        EXPECT_EQ(r.trap_voltage, 0);
                        EXPECT_TRUE(std::isinf(r.cal_a));
                    }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(TavixReader, EndOfHeaderMarkerByVersion)
{
    // In version 4 "Data:" ends the header only at the start of a line.
    for (const char* first : {v3, v4}) {
        TavixBytes b;
        // "Raw Data: follows" contains "Data:" in the middle of the line. v3 accepts the marker
        // anywhere in a line and stops there, while v4 accepts it only at the start of a line and
        // reads on to the real marker.
        b.lines({first, "Storage Type: float", "Data Points: 2", "Raw Data: follows", "Data:"});
        b.samples(std::vector<float>{7, 8});
        ASSERT_EQ(read(b), 0);
        if (first == v3) {
            // The header ended one line early, so the second marker line is read as samples.
            EXPECT_NE(rec.data[0], 7.0f);
        } else {
            EXPECT_EQ(rec.data, (std::vector<float>{7, 8}));
        }
    }
}

// The oldest format, v3 and v4 all take the "Phased_" keywords. With no "Data Points:" line, the
// datacount supplies the point count of 8192.
TEST_F(TavixReader, PhasedKeywordsInEveryReaderThatTakesThem)
{
    for (const char* first : {"TAVIX Data File", v3, v4}) {
        TavixBytes b;
        b.lines({first, "Phased_Zero=1.5708", "Phased_First=0.00025", "Phased_Intercept=12.9",
                 "Phased_Datacount=8192", "Data:"});
        b.samples(ramp_floats(8192));
        // Only the oldest-format reader asks its detect-mode question. Cancelling that question
        // gives direct mode and lets the read go on.
        popups.prompt_cancel();
        ASSERT_EQ(read(b), 0) << first;
        // 1.5708 rad gives 90 degrees. The intercept 12.9 is truncated to 12. The first-order
        // value 0.00025 reaches the panel split into mantissa 2.5 and exponent -4.
        EXPECT_EQ(rec.phase_zero, 1.5708);
        EXPECT_EQ(rec.zero_degrees, 90);
        EXPECT_EQ(rec.phase_first, 0.00025);
        EXPECT_EQ(rec.phase_intercept, 12);
        EXPECT_EQ(rec.points, 8192);
        EXPECT_EQ(rec.phased_count, 8192);
        EXPECT_EQ(panel_zero, 1.5708);
        EXPECT_DOUBLE_EQ(panel_mantissa, 2.5);
        EXPECT_EQ(panel_exponent, -4);
        EXPECT_EQ(panel_intercept, 12);
    }
}

// split_decimal writes mantissa m and decimal exponent e so that v = m × 10^e, with the mantissa's
// size in [1, 10) and its sign kept. For example, -1234 gives -1.234 and 3, and 0 gives 0 and 0.
TEST_F(TavixReader, SplitDecimalForTheManualPhasePanel)
{
    struct {
        double v, mantissa;
        int exponent;
    } cases[] = {{0.00025, 2.5, -4},
                 {-1234.0, -1.234, 3},
                 {1.0, 1.0, 0},
                 {0.0, 0.0, 0},
                 {9.99e-7, 9.99, -7}};
    for (auto c : cases) {
        double m;
        int e;
        split_decimal(c.v, m, e);
        // The mantissa comes from dividing by a power of ten, so it is compared within a tolerance
        // rather than exactly.
        EXPECT_NEAR(m, c.mantissa, 1e-12) << c.v;
        EXPECT_EQ(e, c.exponent) << c.v;
    }
}

// The lines between "Comment :" and "End of Comment" are joined with no separator, and the empty
// line is skipped. The result goes both to the comment panel and to acquisition_comment.
TEST_F(TavixReader, CommentBlockRunsLinesTogether)
{
    TavixBytes b;
    b.lines({v4, "Comment :", "first", "", "second", "End of Comment", "Storage Type: float",
             "Data Points: 1", "Data:"});
    b.samples(std::vector<float>{1});
    ASSERT_EQ(read(b), 0);
    EXPECT_EQ(shown_comment, "firstsecond");
    EXPECT_EQ(acquisition_comment, "firstsecond");

    // A file without a comment leaves the text shown before.
    TavixBytes plain;
    plain.lines({v4, "Storage Type: float", "Data Points: 1", "Data:"})
        .samples(std::vector<float>{1});
    ASSERT_EQ(read(plain, "plain.dat"), 0);
    // show_comment was called only for the first file, so a file with no comment block neither
    // clears the panel nor changes the stored text.
    EXPECT_EQ(comment_calls, 1);
    EXPECT_EQ(acquisition_comment, "firstsecond");
}

// The line that ends the comment is also searched for the data marker. "End of Comment Data:"
// therefore closes the comment and the header at once, and the single float after it becomes the
// data.
TEST_F(TavixReader, CommentEndLineIsTestedForTheMarker)
{
    TavixBytes b;
    b.lines(
        {v3, "Storage Type: float", "Data Points: 1", "Comment :", "x", "End of Comment Data:"});
    b.samples(std::vector<float>{5});
    ASSERT_EQ(read(b), 0);
    EXPECT_EQ(rec.data, std::vector<float>{5});
    EXPECT_EQ(shown_comment, "x");
}

// 1600 comment characters go in, and the stored and shown text is cut to max_comment_length.
TEST_F(TavixReader, LongCommentIsCut)
{
    TavixBytes b;
    b.lines({v3, "Comment :", std::string(800, 'a'), std::string(800, 'b'), "End of Comment",
             "Storage Type: float", "Data Points: 1", "Data:"});
    b.samples(std::vector<float>{1});
    ASSERT_EQ(read(b), 0);
    EXPECT_EQ(shown_comment.size(), max_comment_length);
}

// With no storage line, these v4 samples are read as 16-bit. A scale of 0 raises one error popup
// and is replaced by 1, so 3 and -4 come back unchanged.
TEST_F(TavixReader, ZeroVoltageScaleWarnsAndUsesOne)
{
    TavixBytes b;
    b.lines({v4, "Voltage Scale: 0", "Data Points: 2", "Data:"})
        .samples(std::vector<std::int16_t>{3, -4});
    ASSERT_EQ(read(b), 0);
    EXPECT_EQ(rec.data, (std::vector<float>{3, -4}));
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().title, "error");
    EXPECT_EQ(popups.last().text,
              "Experiment script error voltage scale was set to zero. Reset to 1.0.");
}

// A read in v4 stores the path it was given, turns phasing mode off and brings the main window
// forward once.
TEST_F(TavixReader, PathPhasingModeAndMainWindow)
{
    phasing_mode = 1;
    TavixBytes b;
    b.lines({v4, "Storage Type: float", "Data Points: 1", "Data:"}).samples(std::vector<float>{1});
    std::string path = b.write(dir.file("a.dat"));
    ASSERT_EQ(Get_Tavix_Data(path, &rec), 0);
    EXPECT_EQ(rec.path, path);
    EXPECT_EQ(phasing_mode, 0);
    EXPECT_EQ(main_activated, 1);

    TavixBytes old2;
    old2.lines({v2, "Data Points: 1", "Data:"}).samples(std::vector<float>{1});
    ASSERT_EQ(read(old2, "b.dat"), 0);
    EXPECT_EQ(main_activated, 1);  // only versions 3 and 4 bring the main window forward
}

// The reader resets the record to its defaults before parsing, so values left from an earlier file
// are gone. Because sed is cleared, no pair view is asked for. Without that reset, the missing
// open_sed_pair hook would have raised the "not available yet" popup.
TEST_F(TavixReader, DefaultsReplaceTheValuesOfTheRecordBefore)
{
    rec.bandwidth = 5;
    rec.cal_a = 5;
    rec.sed = 1;  // left from an SED half that was open in this entry
    rec.init_freq = 5;
    TavixBytes b;
    b.lines({v4, "Storage Type: float", "Data Points: 1", "Data:"})
        .samples(std::vector<float>{1, 2, 3});
    ASSERT_EQ(read(b), 0);
    EXPECT_EQ(rec.bandwidth, 1000000.0);
    EXPECT_EQ(rec.cal_a, 47536770.867829);
    EXPECT_EQ(rec.init_freq, -1);
    EXPECT_EQ(rec.sed, 0);
    EXPECT_EQ(popups.log().size(), 0u);  // no SED pair attempted
}

// ---- the oldest format and its question ----

TEST_F(TavixReader, OldestFormatAsksTheDetectMode)
{
    // Each case lists the answers given to the detect-mode question and then to the frequency
    // question. "-" gives mode 3 and " +x" gives mode 1: leading spaces are skipped and the
    // letters after the sign are ignored. "d" and a cancelled question give direct mode 0, with no
    // frequency asked and ref_freq left at 0.
    struct {
        std::vector<std::string> answers;  // empty: cancelled
        int mode;
        double ref;
        const char* console_line;
    } cases[] = {
        {{"-", "123456.5"}, 3, 123456.5, "Negative Heterodyne Mode"},
        {{" +x", "99"}, 1, 99, "Positive Heterodyne Mode"},
        {{"d"}, 0, 0, "Direct Mode"},
        {{}, 0, 0, "Direct Mode"},
    };
    for (const auto& c : cases) {
        popups.clear_log();
        console_clear();
        if (c.answers.empty())
            popups.prompt_cancel();
        for (const auto& a : c.answers)
            popups.prompt(a);
        TavixBytes b;
        // The first line is parsed too, and "v5" is no known version.
        b.lines({"TAVIX Data File v5 Data Points: 3", "Bandwidth: 2e6", "Data:"});
        b.samples(std::vector<float>{1, 2, 3});
        ASSERT_EQ(read(b), 0);
        EXPECT_EQ(rec.points, 3);
        EXPECT_EQ(rec.bandwidth, 2e6);
        EXPECT_EQ(rec.data, (std::vector<float>{1, 2, 3}));
        EXPECT_EQ(rec.detect_mode, c.mode);
        EXPECT_EQ(rec.ref_freq, c.ref);
        auto log = popups.log();
        ASSERT_GE(log.size(), 1u);
        // The question is the first popup of the read, before any other message.
        EXPECT_EQ(log[0].kind, "prompt");
        EXPECT_NE(log[0].text.find("\tD) Direct mode experiment?\n+/-/D? <D>"), std::string::npos);
        auto lines = console_lines();
        std::string all;
        for (auto& l : lines)
            all += l;
        // The console log names the mode that was chosen, whether it came from an answer or from a
        // cancel.
        EXPECT_NE(all.find(c.console_line), std::string::npos);
    }
}

// ---- failures ----

struct FailureCase {
    const char* name;
    std::string bytes;
    const char* title;
    const char* text;
};

class TavixFailures : public TavixReader, public ::testing::WithParamInterface<FailureCase> {};

// rec's arrays are filled before the read, so the test proves that a failed read leaves them
// unchanged.
TEST_P(TavixFailures, ReportsOnceAndLeavesTheArrays)
{
    const FailureCase& c = GetParam();
    rec.data = {42.0f};
    rec.real64 = {4.2};
    TavixBytes b;
    b.raw(c.bytes);
    EXPECT_EQ(read(b), -1);
    ASSERT_EQ(popups.log().size(), 1u) << c.name;
    EXPECT_EQ(popups.last().title, c.title);
    // "@" stands for the file's path.
    std::string text = c.text;
    // The expected text holds '@' where the file's path goes, because the scratch folder's path is
    // known only at run time.
    if (const std::size_t at = text.find('@'); at != std::string::npos)
        text.replace(at, 1, dir.file("run.dat"));
    EXPECT_EQ(popups.last().text, text);
    EXPECT_EQ(rec.data, std::vector<float>{42.0f});
    EXPECT_EQ(rec.real64, std::vector<double>{4.2});
    // A failed read never brings the main window forward.
    EXPECT_EQ(main_activated, 0);
}

// A first line that is not a header is quoted cut to 40 characters followed by "...", and
// non-printable bytes are shown as '?'. A v4 marker with a leading space is not found. A comment
// that never ends swallows the marker. A count above 134217728 is refused, and a count too large
// for an int is first clamped to 2147483647. The frequency-file header is recognised, but a
// Datacount of 0 fails as "No Data Count Specified".
INSTANTIATE_TEST_SUITE_P(
    All, TavixFailures,
    ::testing::Values(
        FailureCase{"empty", "", "File Input Error",
                    "Not Valid TAVIX Data File Format\n@: the file is empty."},
        FailureCase{"blank_lines_only", "\n\r\n\n", "File Input Error",
                    "Not Valid TAVIX Data File Format\n@: the file holds only empty lines: there "
                    "is no header line."},
        FailureCase{"text_file", "m/z,height\r\n500.25,1200\r\n", "File Input Error",
                    "Not Valid TAVIX Data File Format\n@: the first line is not a TAVIX header: "
                    "\"m/z,height\"."},
        FailureCase{"long_text_line",
                    "Notes of the run of 3 March: the spray failed twice\nTAVIX Data File v4\n",
                    "File Input Error",
                    "Not Valid TAVIX Data File Format\n@: the first line is not a TAVIX header: "
                    "\"Notes of the run of 3 March: the spray f...\"."},
        FailureCase{"other_format", "PK\x03\x04 zip bytes\n", "File Input Error",
                    "Not Valid TAVIX Data File Format\n@: the first line is not a TAVIX header: "
                    "\"PK?? zip bytes\"."},
        FailureCase{"no_marker", "TAVIX Data File v3\nData Points: 4\n", "File Input Error",
                    "No Data Marker Found"},
        FailureCase{"v4_marker_not_at_start", "TAVIX Data File v4\nData Points: 4\n Data:\n",
                    "File Input Error", "No Data Marker Found"},
        FailureCase{"header_only_first_line", "TAVIX Data File v4\n", "File Input Error",
                    "No Data Marker Found"},
        FailureCase{"comment_never_ends", "TAVIX Data File v3\nComment :\nData:\n",
                    "File Input Error", "No Data Marker Found"},
        FailureCase{"zero_points", "TAVIX Data File v4\nData Points: 0\nData:\n",
                    "File Input Error", "No Data Count Specified"},
        FailureCase{"negative_points", "TAVIX Data File v2.0\nData Points: -5\nData:\n",
                    "File Input Error", "No Data Count Specified"},
        FailureCase{"no_points_oldest", "TAVIX Data File\nData Points: 0\nData:\n",
                    "File Input Error", "No Data Count Specified"},
        FailureCase{"too_many_points", "TAVIX Data File v3\nData Points: 134217729\nData:\n",
                    "File Input Error",
                    "The header asks for 134217729 data points; at most 134217728 can be read."},
        FailureCase{"huge_points", "TAVIX Data File v3\nData Points: 99999999999999\nData:\n",
                    "File Input Error",
                    "The header asks for 2147483647 data points; at most 134217728 can be read."},
        FailureCase{"frequency_file", "Halvoran Frequency Datafile v1\nDatacount: 0\nData:\n",
                    "File Input Error", "No Data Count Specified"}),
    [](const auto& test) { return std::string(test.param.name); });

// A missing file is no valid data file; a folder is named as one.
TEST_F(TavixReader, MissingFileAndFolderAreNotValid)
{
    // A missing file gets the format message with the reason "there is no such file", not an open
    // error.
    EXPECT_EQ(Get_Tavix_Data(dir.file("missing.dat"), &rec), -1);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().text, "Not Valid TAVIX Data File Format\n" + dir.file("missing.dat") +
                                      ": there is no such file.");
    popups.clear_log();
    EXPECT_EQ(Get_Tavix_Data(dir.path(), &rec), -1);
    EXPECT_EQ(popups.count("is a folder, not a file"), 1);
    // A file that cannot be opened (here a path through a file, as a file without read
    // permission for a user) says so with the system's reason, not as a wrong format.
    popups.clear_log();
    const std::string plain = dir.file("plain.dat");
    std::FILE* f = std::fopen(plain.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Opening a path through a regular file fails with ENOTDIR. That failure is reported as an
    // open error carrying the system's text from strerror.
    EXPECT_EQ(Get_Tavix_Data(plain + "/x.dat", &rec), -1);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().text,
              "The file cannot be opened:\n" + plain + "/x.dat: " + std::strerror(ENOTDIR));
}

TEST_F(TavixReader, WrongFileEndsSilentBatchAfterTheMessage)
{
    // A file whose first line is not a header turns silent batch mode off through
    // end_silent_batch, after the error popup has been raised.
    silent_batch = 1;
    TavixBytes b;
    b.line("Odyssey 7");
    EXPECT_EQ(read(b), -1);
    EXPECT_EQ(silent_batch, 0);
    EXPECT_EQ(batch_panel_shown, 1);
    EXPECT_EQ(messages_before_batch, 1u);  // the message came first

    // Other failures leave silent mode alone.
    silent_batch = 1;
    TavixBytes c;
    c.lines({v4, "Data Points: 0", "Data:"});
    EXPECT_EQ(read(c, "c.dat"), -1);
    EXPECT_EQ(silent_batch, 1);
    EXPECT_EQ(batch_panel_shown, 1);
}

// Matching ignores case, skips leading spaces and allows trailing text. The version suffix must be
// a lower-case 'v' followed by a known number: "v3.1" counts as version 3, while "V3", "v5" and
// the second wording with v3 fall back to the oldest format. A swift first line stays swift
// whatever follows it.
TEST_F(TavixReader, FirstLineClassification)
{
    struct {
        const char* line;
        TavixFirstLine kind;
    } cases[] = {
        {"TAVIX Data File v2.0", TavixFirstLine::v20},
        {"  tavix data file v2.0 (converted)", TavixFirstLine::v20},
        {"TAVIX Data File v3.1", TavixFirstLine::v30},
        {"TAVIX Data File v4", TavixFirstLine::v40},
        {"HALVORAN DATA FILE v4.00", TavixFirstLine::v40},
        {"Halvoran Frequency Datafile v1.0", TavixFirstLine::frequency},
        {"TAVIX Data File V3", TavixFirstLine::oldest},  // the suffix is exact
        {"TAVIX Data File v5", TavixFirstLine::oldest},
        {"Halvoran Data File v3", TavixFirstLine::oldest},
        {"TAVIX Data File", TavixFirstLine::oldest},
        {"TAVIX SWIFT File", TavixFirstLine::swift},
        {"TAVIX SWIFT File v4", TavixFirstLine::swift},
        {"TAVIX File", TavixFirstLine::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify_first_line(c.line), c.kind) << c.line;
}

// ---- truncated and garbled files ----

TEST_F(TavixReader, EveryTruncationGivesDataOrOneMessage)
{
    TavixBytes full;
    // The full file uses every feature a cut can land inside: a comment, a phase block, an SED
    // collection with double samples, and two data blocks.
    full.lines({v4, "Comment :", "note", "End of Comment",
                "Phase Parameters:", "Optimized Constant:0.5", "Collection Mode: SED",
                "Storage Type: double", "Data Points: 6", "Data:"});
    full.samples(ramp_doubles(6)).line("Data:").samples(ramp_doubles(6));
    ScanParams pair_partner;
    // The hook moves the partner out and reads its half, so each successful read also fills
    // pair_partner for the size check.
    datafiles_hooks().open_sed_pair = [&](ScanParams& f, SedPartner& p) {
        pair_partner = std::move(p.params);
        return p.read(pair_partner, f);
    };
    const std::string& bytes = full.str();
    // Every prefix of the file is read, from 0 bytes up to the whole file. Each read must either
    // succeed with both halves sized to points, missing samples read as zero, or fail with exactly
    // one popup and no data.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        popups.clear_log();
        ScanParams r;
        TavixBytes part;
        part.raw(bytes.substr(0, cut));
        int rc = Get_Tavix_Data(part.write(dir.file("cut.dat")), &r);
        if (rc == 0) {
            ASSERT_EQ(r.data.size(), static_cast<std::size_t>(r.points)) << cut;
            ASSERT_EQ(pair_partner.data.size(), static_cast<std::size_t>(r.points)) << cut;
        } else {
            ASSERT_EQ(popups.log().size(), 1u) << cut;
            ASSERT_TRUE(r.data.empty());
        }
    }
}

// ---- SED collections and dual files ----

TEST_F(TavixReader, SedCollectionHandsBothHalvesToThePairView)
{
    TavixBytes b;
    // The 16-bit samples are scaled by 0.5, so 2, 4, 6 and 8 become 1, 2, 3 and 4. The empty and
    // garbage lines between the blocks are passed over while the reader seeks the second "Data:".
    b.lines({v3, "Collection Mode: SED", "Voltage Scale: 0.5", "Data Points: 4", "Bandwidth: 2e6",
             "Trap Voltage: -3", "Source Coeff0: 11", "Data:"});
    b.samples(std::vector<std::int16_t>{2, 4, 6, 8}).line("").line("garbage before the marker");
    b.line("Data:").samples(std::vector<std::int16_t>{-2, -4, -6, -8});
    ScanParams partner;
    partner.parent = 5;
    ScanParams* first_seen = nullptr;
    datafiles_hooks().open_sed_pair = [&](ScanParams& f, SedPartner& p) {
        first_seen = &f;
        partner = std::move(p.params);
        return p.read(partner, f);
    };
    std::string path = b.write(dir.file("sed.dat"));
    ASSERT_EQ(Get_Tavix_Data(path, &rec), 0);
    // The hook receives the caller's own record, not a copy.
    EXPECT_EQ(first_seen, &rec);
    EXPECT_EQ(rec.sed, 1);
    EXPECT_EQ(rec.data, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(partner.data, (std::vector<float>{-1, -2, -3, -4}));
    EXPECT_EQ(partner.sed, 1);
    // The partner's preset parent is gone because p.params replaced it. The partner's header
    // values and path are those of the first half.
    EXPECT_EQ(partner.parent, -1);
    EXPECT_EQ(partner.points, 4);
    EXPECT_EQ(partner.bandwidth, 2e6);
    EXPECT_EQ(partner.trap_voltage, -3);
    EXPECT_EQ(partner.cal_a, 11);
    EXPECT_EQ(partner.cal_type, 0);
    EXPECT_EQ(partner.path, path);
}

TEST_F(TavixReader, LargeSedHalvesAndAPartialLastSample)
{
    // Halves past 4 MB: the second is found after the bytes the first read took.
    const std::size_t n = (std::size_t{1} << 20) + 3;
    const auto first = ramp_floats(n);
    const auto second = ramp_floats(n, -7.0f, -0.25f);
    TavixBytes b;
    b.lines({v4, "Collection Mode: SED", "Storage Type: float", "Data Points: " + std::to_string(n),
             "Data:"});
    b.samples(first).line("").line("Data:").samples(second);
    ScanParams partner;
    datafiles_hooks().open_sed_pair = [&](ScanParams& f, SedPartner& p) {
        partner = std::move(p.params);
        return p.read(partner, f);
    };
    ASSERT_EQ(read(b, "sed_large.dat"), 0);
    EXPECT_TRUE(rec.data == first);
    EXPECT_TRUE(partner.data == second);
    EXPECT_EQ(popups.log().size(), 0u);

    // A block cut inside a sample: the whole samples before the cut, zeros after it.
    TavixBytes cut;
    cut.lines({v4, "Storage Type: float", "Data Points: " + std::to_string(n), "Data:"});
    cut.samples(std::vector<float>(first.begin(), first.end() - 2));
    cut.line("xy");  // two bytes of a sample and a line end: no whole sample
    ASSERT_EQ(read(cut, "cut.dat"), 0);
    ASSERT_EQ(rec.data.size(), n);
    EXPECT_TRUE(std::equal(first.begin(), first.end() - 2, rec.data.begin()));
    // "xy" and the line end are 3 bytes, less than one 4-byte float, so the last two points stay
    // zero while the data still has n entries.
    EXPECT_EQ(rec.data[n - 2], 0.0f);
    EXPECT_EQ(rec.data[n - 1], 0.0f);
}

TEST_F(TavixReader, ProcessedSedPairKeepsDoubles)
{
    TavixBytes b;
    b.lines({v4, "Collection Mode: SED", "Storage Type: double", "Data Points: 3", "Data:"});
    b.samples(std::vector<double>{0.1, 0.2, 0.3})
        .line("")
        .line("Data:")
        .samples(std::vector<double>{1.1, 1.2, 1.3});
    ScanParams partner;
    bool processed = false;
    // For a double SED pair, processed is true. The first half keeps both halves at full
    // precision, in real64 and imag64, and the partner receives float copies.
    datafiles_hooks().open_sed_pair = [&](ScanParams& f, SedPartner& p) {
        processed = p.processed;
        partner = std::move(p.params);
        return p.read(partner, f);
    };
    ASSERT_EQ(read(b), 0);
    EXPECT_EQ(rec.real64, (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_EQ(rec.imag64, (std::vector<double>{1.1, 1.2, 1.3}));
    EXPECT_EQ(partner.data, (std::vector<float>{1.1f, 1.2f, 1.3f}));
    EXPECT_TRUE(processed);
}

TEST_F(TavixReader, SedWithoutPairViewOpensTheFirstHalf)
{
    TavixBytes b;
    b.lines({v4, "Collection Mode: SED", "Storage Type: float", "Data Points: 2", "Data:"});
    b.samples(std::vector<float>{1, 2});  // the partner block is missing altogether
    // With no open_sed_pair hook, the read still succeeds with the first half and raises one "not
    // available yet" popup, and phasing mode stays 0.
    ASSERT_EQ(read(b), 0);
    EXPECT_EQ(rec.data, (std::vector<float>{1, 2}));
    EXPECT_EQ(popups.count("not available yet"), 1);
    EXPECT_EQ(phasing_mode, 0);
}

TEST_F(TavixReader, DualFileSecondBlockAfterSedMarker)
{
    // In every version, a block after an "SED:" line is read by Get_Tavix_Data_SED, while
    // Get_Tavix_Data stops after the first block. The second record stores the same path.
    for (const char* first : {v2, v3, v4}) {
        TavixBytes b;
        b.lines({first, "Storage Type: float", "Data Points: 3", "Data:"});
        b.samples(std::vector<float>{1, 2, 3})
            .line("")
            .line("SED:")
            .samples(std::vector<float>{4, 5, 6});
        std::string path = b.write(dir.file("dual.dat"));
        ScanParams second;
        ASSERT_EQ(Get_Tavix_Data(path, &rec), 0) << first;
        ASSERT_EQ(Get_Tavix_Data_SED(path, &second), 0) << first;
        EXPECT_EQ(rec.data, (std::vector<float>{1, 2, 3}));
        EXPECT_EQ(second.data, (std::vector<float>{4, 5, 6}));
        EXPECT_EQ(second.path, path);
    }
}

// The second read skips the bytes the first read consumed before it seeks "SED:": sample bytes
// that look like a keyword line or the marker are never taken as such.
TEST_F(TavixReader, DualFileSkipsTheFirstReadsBytes)
{
    struct Case {
        std::vector<std::string> header;
        std::size_t first_bytes;  // what the first read consumes
        bool sed_collection;
    };
    const std::vector<Case> cases = {
        {{v2, "Data Points: 8", "Data:"}, 8 * sizeof(float), false},
        {{v3, "Storage Type: float", "Data Points: 8", "Data:"}, 8 * sizeof(float), false},
        {{v4, "Storage Type: int", "Data Points: 8", "Data:"}, 8 * sizeof(std::int16_t), false},
        {{v4, "Storage Type: double", "Data Points: 8", "Data:"}, 8 * sizeof(double), false},
        {{v3, "Collection Mode: SED", "Storage Type: float", "Data Points: 8", "Data:"},
         8 * sizeof(float),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header[0] + " " + c.header[1]);
        // The trap is padded with 'x' or cut to exactly the first read's byte count. Its 21
        // characters grow to 32 for 8 floats and to 64 for 8 doubles. For 8 int16 values it is cut
        // to 16 characters, so only the fake count line remains.
        std::string trap = "\nData Points: 2\nSED:\n";
        trap.resize(c.first_bytes, 'x');
        TavixBytes b;
        for (const std::string& l : c.header)
            b.line(l);
        b.raw(trap);
        // An SED collection has a partner block too, and it holds the same trap.
        if (c.sed_collection)
            b.line("").line("Data:").raw(trap);
        b.line("").line("SED:");
        const std::string second_block = std::string(c.first_bytes, '@');
        b.raw(second_block);
        ScanParams second;
        // The partner is read into a local copy and then dropped. Only the dual-file read into
        // second is checked.
        datafiles_hooks().open_sed_pair = [](ScanParams&, SedPartner& p) {
            ScanParams partner = p.params;
            return p.read(partner, partner);
        };
        ASSERT_EQ(Get_Tavix_Data_SED(b.write(dir.file("dual.dat")), &second), 0);
        // The count stays 8 from the header, which shows the fake "Data Points: 2" inside the
        // samples was never parsed.
        EXPECT_EQ(second.points, 8);
        ASSERT_EQ(second.data.size(), 8u);
        // The block after "SED:" is all '@' bytes: no sample of it is 0.
        for (float v : second.data)
            EXPECT_NE(v, 0.0f);
    }
}

TEST_F(TavixReader, DualFileV4MarkerMustStartTheLine)
{
    TavixBytes b;
    b.lines({v4, "Storage Type: float", "Data Points: 1", "Data:"});
    // In v4 "SED:" must start its line, so " SED:" is not found and the read fails with one "No
    // Data Marker Found" popup.
    b.samples(std::vector<float>{1}).line(" SED:").samples(std::vector<float>{2});
    ScanParams second;
    EXPECT_EQ(Get_Tavix_Data_SED(b.write(dir.file("dual.dat")), &second), -1);
    EXPECT_EQ(popups.count("No Data Marker Found"), 1);
}

TEST_F(TavixReader, SwiftFileIsNotReadAsDualFile)
{
    TavixBytes b;
    b.lines({"TAVIX SWIFT File", "Storage Type: float", "Data Points: 2", "Data:"})
        .samples(std::vector<float>{3, 4});
    ScanParams r;
    // A swift file has no second block. Get_Tavix_Data_SED reads its single block as a plain file
    // and succeeds.
    ASSERT_EQ(Get_Tavix_Data_SED(b.write(dir.file("x.swf")), &r), 0);
    EXPECT_EQ(r.data, (std::vector<float>{3, 4}));
}

// ---- Get_Next_Line ----

TEST(GetNextLine, SkipsEmptyLinesAndBoundsTheLength)
{
    ScratchDir dir;
    std::string longest(kMaxTextLine, 'x');
    TavixBytes b;
    // The input mixes empty lines, CRLF and LF endings, a line of exactly kMaxTextLine characters
    // and one character longer than that.
    b.raw("\n\r\nfirst\r\n\n" + longest + "\r\nlast without end\n" + longest + "y\nnext\n");
    std::FILE* f = std::fopen(b.write(dir.file("t.txt")).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string line = "junk";
    // The result is the line's length without its line end. Empty lines before the text are
    // skipped, and the string's old content is replaced.
    EXPECT_EQ(Get_Next_Line(f, line), 5);
    EXPECT_EQ(line, "first");
    EXPECT_EQ(Get_Next_Line(f, line), static_cast<int>(kMaxTextLine));
    EXPECT_EQ(line, longest);
    EXPECT_EQ(Get_Next_Line(f, line), 16);
    EXPECT_EQ(line, "last without end");
    // One character more ends the reading; the marker scan keeps the line's tail instead.
    const long at = std::ftell(f);
    EXPECT_EQ(Get_Next_Line(f, line), line_too_long);
    std::fseek(f, at, SEEK_SET);
    EXPECT_EQ(Get_Next_Line(f, line, true), static_cast<int>(kMaxTextLine));
    EXPECT_EQ(line.back(), 'y');
    EXPECT_EQ(Get_Next_Line(f, line), 4);
    // At end of file the result is -2, and it stays -2 on later calls.
    EXPECT_EQ(Get_Next_Line(f, line), -2);
    EXPECT_EQ(Get_Next_Line(f, line), -2);
    std::fclose(f);
}

TEST(HeaderValues, NumbersInTheCFormat)
{
    // If this locale is not installed, setlocale leaves the current one in place and the test only
    // checks the C behaviour.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma locale must not change the reading
    struct {
        const char* text;
        double real;
        int integer;
    } cases[] = {{" 12.5abc", 12.5, 12},
                 {"\t-3e2", -300, -3},
                 {"+7", 7, 7},
                 {"x1", 0, 0},
                 {"", 0, 0},
                 {"1,5", 1, 1},
                 {"99999999999", 99999999999.0, 2147483647},
                 {"-99999999999", -99999999999.0, -2147483647 - 1}};
    for (auto c : cases) {
        EXPECT_EQ(parse_real(c.text), c.real) << c.text;
        EXPECT_EQ(parse_int(c.text), c.integer) << c.text;
    }
    // The locale is restored so later tests parse in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    // whole_part truncates toward zero, so -2.9 gives -2. Values too large clamp to INT_MAX, and
    // NaN gives 0.
    EXPECT_EQ(whole_part(1e300), 2147483647);
    EXPECT_EQ(whole_part(std::nan("")), 0);
    EXPECT_EQ(whole_part(-2.9), -2);
}

}  // namespace
