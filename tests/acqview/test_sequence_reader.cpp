/*
 * Tests the experiment-sequence reader through the AcqviewScratch fixture. Each test writes a text
 * file into the scratch folder, opens it with view or directly with Open_Experiment or
 * LoadTavixScript, then checks the global experiment_script, the display updates, version,
 * digitizer and trigger-board globals, and the popups a PopupResponder records. Helpers build a
 * minimal sequence of one loop and one table, so each case supplies only its event blocks. Case
 * tables run under SCOPED_TRACE, and every read replaces the sequence the previous case left
 * behind.
 */
#include "acqview/sequence_reader.h"

#include "acqview/acqview_state.h"
#include "acqview_scratch.h"
#include "datafiles/datafiles_state.h"
#include "platform/base/popup_responder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One major loop ("Main", 3 times) with one table ("Table A", 4 times) holding one event per
// block; each block gets its "endevent:".
std::string sequence_of(const std::vector<std::string>& blocks)
{
    // The experiment block names the single major loop "Main" with count 3, and the loop block
    // that follows names the table.
    std::string s = "expcount: 2\nexperiment: Test run\nMain:3\nendexperiment:\nloop:\n"
                    "Table A:4\nendloop:\ntable:\n";
    // The table block lists one name per event block, "event 1", "event 2" and so on; EventLines
    // checks the last event's name against this.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        s += "event " + std::to_string(i + 1) + "\n";
    s += "endtable:\n";
    // Each block is followed directly by its own "endevent:", so block text must end with a
    // newline or the terminator joins its last line.
    for (const std::string& b : blocks)
        s += b + "endevent:\n";
    return s;
}

// The viewer presets the HP flag, which a sequence file keeps: its detections start at the HP
// bandwidth of code 1.
constexpr double kHpDefault = 5120000;

// The first line marks the text as a sequence file; FailureTable shows that any other first line
// is refused.
std::string exp_file(const std::vector<std::string>& blocks)
{
    return "TAVIX Experiment Sequence\n" + sequence_of(blocks);
}

const std::vector<SequenceEvent>& events()
{
    // at() throws when a read left no loop or table, so a missing sequence fails the test instead
    // of reading out of range.
    return experiment_script.loops.at(0).tables.at(0).events;
}

using SequenceReader = AcqviewScratch;

}  // namespace

TEST_F(SequenceReader, EventLines)
{
    // Each case names its trace, gives one text block per event, and checks the parsed events in a
    // lambda.
    struct Case {
        const char* name;
        std::vector<std::string> blocks;
        std::function<void(const std::vector<SequenceEvent>&)> check;
    };
    const Case cases[] = {
        {"msms_datacount leaves the detection and the event time",
         {"detect:\nexcite:\nmsms_datacount: 1000\n"},
         [](const auto& e) {
             // msms_datacount lands in the excitation's msms part. A detect: alone would give 4096
             // / (2 · 5,120,000) = 0.0004 s; the following excite: sets 0.0005 s, and
             // msms_datacount changes neither value.
             EXPECT_EQ(e[0].excite->msms->data_count, 1000);
             EXPECT_EQ(e[0].detect->data_count, 4096);
             EXPECT_DOUBLE_EQ(e[0].time, 0.0005);
         }},
        {"datacount sets the detection and its time",
         {"detect:\ndatacount: 8192\n"},
         [](const auto& e) {
             EXPECT_EQ(e[0].detect->data_count, 8192);
             // The event time follows the detection: 8192 / (2 · 5,120,000) = 0.0008 s.
             EXPECT_DOUBLE_EQ(e[0].time, 8192 / (2.0 * kHpDefault));
         }},
        {"dmode in capitals",
         {"detect:\ndmode: DHeterodyne\n"},
         [](const auto& e) { EXPECT_EQ(e[0].detect->mode, sequence_detect_digital_heterodyne); }},
        {"detection lines before detect: are ignored",
         {"dmode: DHeterodyne\ndatacount: 99\ndetect:\n"},
         [](const auto& e) {
             // These lines come before any detect: line, so the detection is created afterwards
             // with its defaults: direct mode and 4096 points.
             EXPECT_EQ(e[0].detect->mode, sequence_detect_direct);
             EXPECT_EQ(e[0].detect->data_count, 4096);
         }},
        {"excite: then time:",
         {"excite:\ntime: 0.25\n"},
         [](const auto& e) { EXPECT_DOUBLE_EQ(e[0].time, 0.25); }},
        {"time: then excite:",
         {"time: 0.25\nexcite:\n"},
         [](const auto& e) {
             // The later excite: line resets the event time to the excitation's default length of
             // 0.0005 s, so the earlier time: 0.25 is lost.
             EXPECT_DOUBLE_EQ(e[0].time, 0.0005);
             EXPECT_DOUBLE_EQ(e[0].excite->length, 0.0005);
         }},
        {"loops outside 1 to 255 give 1",
         {"excite:\nloops: 0\n", "excite:\nloops: 300\n", "excite:\nloops: 255\n"},
         [](const auto& e) {
             // 0 and 300 both fall back to 1, while 255, the upper limit itself, is kept.
             EXPECT_EQ(e[0].excite->loops, 1);
             EXPECT_EQ(e[1].excite->loops, 1);
             EXPECT_EQ(e[2].excite->loops, 255);
         }},
        {"excitation fields at their fixed places",
         {"excite:\nemode: single_freq\nlowfreq: 1500\nhighfreq:2500\nsweeprate: 250\n"
          "clockrate: 1e7\neamplitude: 0.5\nefilter: 3\nelength: 0.002\n"
          "msms_bandwidth: 1e6\nmsms_cutoff: 77\n"},
         [](const auto& e) {
             const ExciteParams& x = *e[0].excite;
             EXPECT_EQ(x.mode, excite_single_frequency);
             // "highfreq:2500" has no space after the colon and is still parsed.
             EXPECT_EQ(x.low_frequency, 1500);
             EXPECT_EQ(x.high_frequency, 2500);
             // The sweep rate and amplitude are stored as float, so they are compared against
             // float literals.
             EXPECT_EQ(x.sweep_rate, 250.0F);
             EXPECT_EQ(x.clock_rate, 1e7);
             EXPECT_EQ(x.amplitude, 0.5F);
             EXPECT_EQ(x.filter_frequency, 3);
             EXPECT_EQ(x.length, 0.002);
             EXPECT_EQ(x.msms->bandwidth, 1e6);
             EXPECT_EQ(x.msms->cutoff_frequency, 77);
             EXPECT_FALSE(x.swift);                // dropped: not a SWIFT excitation
             EXPECT_DOUBLE_EQ(e[0].time, 0.0005);  // excitation lines keep the event time
         }},
        {"a SWIFT excitation keeps its settings",
         {"excite:\nemode: SWIFT\neswiftfile_name:pulse.swf\n"},
         [](const auto& e) {
             // ASSERT rather than EXPECT, because the lines below dereference swift.
             ASSERT_TRUE(e[0].excite->swift);
             EXPECT_EQ(e[0].excite->mode, excite_swift);
             // Unlike "label:", this value keeps no leading character: "eswiftfile_name:pulse.swf"
             // gives exactly "pulse.swf".
             EXPECT_EQ(e[0].excite->swift->file_name, "pulse.swf");
         }},
        {"detection fields at their fixed places",
         {"detect:\ndreferencefreq: 1.5e5\ndamplitude: 2.5\ndhpamplitude: 4.9\ndfilter: 9e4\n"
          "datafile:run7.dat\n"},
         [](const auto& e) {
             const DetectParams& d = *e[0].detect;
             EXPECT_EQ(d.reference_frequency, 1.5e5);
             EXPECT_EQ(d.amplitude, 2.5F);
             // 4.9 is expected as code 4, so the fractional part is dropped.
             EXPECT_EQ(d.hp_amplitude_code, 4);
             EXPECT_EQ(d.filter_frequency, 9e4);
             EXPECT_EQ(d.data_file, "run7.dat");
         }},
        {"triggers and voltages; numbers outside the arrays are ignored",
         {"label:First\ntrig: 25,1\nvolt: 15,3\n", "trig: 3,1\nvolt: 2,-5.5\n", "time: 0.1\n"},
         [](const auto& e) {
             // The first event of a table has every voltage enabled.
             for (int n = 0; n < kSequenceVoltages; ++n)
                 EXPECT_EQ(e[0].voltage_enabled[n], 1);
             // The first block's "trig: 25,1" is ignored, so every trigger of e[0] stays 0.
             for (int n = 0; n < kSequenceTriggers; ++n)
                 EXPECT_EQ(e[0].triggers[n], 0);
             // "trig: 3,1" sets index 2: the numbers in these lines count from 1.
             EXPECT_EQ(e[1].triggers[2], 1);
             EXPECT_EQ(e[1].voltages[1], -5.5F);
             EXPECT_EQ(e[1].voltage_enabled[1], 1);
             // Only the first event has every voltage enabled. In later events, only voltages
             // named by a volt: line are enabled.
             EXPECT_EQ(e[1].voltage_enabled[0], 0);
             // Voltages and the label carry over; triggers and enable flags do not.
             EXPECT_EQ(e[2].label, "First");
             // e[2] has only a time line, yet it inherits e[1]'s voltage value. The enable flag
             // and trigger set by e[1] are not carried over.
             EXPECT_EQ(e[2].voltages[1], -5.5F);
             EXPECT_EQ(e[2].voltage_enabled[1], 0);
             EXPECT_EQ(e[2].triggers[2], 0);
         }},
        {"the first event without label or time; a disabled event",
         {"detect:\n", "disabled event\nlabel: Wait\n", "time: 1\n"},
         [](const auto& e) {
             // 4096 / (2 · 5,120,000) = 0.0004 s is the time a bare detect: gives with the default
             // HP bandwidth.
             EXPECT_EQ(e[0].label, "");
             EXPECT_DOUBLE_EQ(e[0].time, 4096 / (2.0 * kHpDefault));
             // The text after "label:" is kept verbatim, including the space, so the label reads "
             // Wait".
             EXPECT_EQ(e[1].disabled, 1);
             EXPECT_EQ(e[1].label, " Wait");
             EXPECT_FALSE(e[1].detect);  // the detection does not carry over
             // With no time, detect: or excite: line, the event keeps the previous event's time.
             EXPECT_DOUBLE_EQ(e[1].time, e[0].time);
             // The disabled flag is not carried into the next event, but the label is.
             EXPECT_EQ(e[2].disabled, 0);
             EXPECT_EQ(e[2].label, " Wait");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh responder for each case, so its log holds only that case's popups.
        PopupResponder popups;
        // view returns 0 on success, and every case here is accepted.
        ASSERT_EQ(view(write("case.exp", exp_file(c.blocks))), 0);
        // ASSERT so each check lambda can index one event per block without running past the end.
        ASSERT_EQ(events().size(), c.blocks.size());
        c.check(events());
        EXPECT_TRUE(popups.log().empty());
        // Each event is named by its line of the table block.
        EXPECT_EQ(events().back().name, "event " + std::to_string(c.blocks.size()));
    }
}

TEST_F(SequenceReader, BlocksNamesAndDisplays)
{
    // Two major loops: "First:2", and "Second" with no colon. The first loop block names table A;
    // the second names B and C. Three table blocks follow, the last one empty, then two events.
    const std::string text =
        "TAVIX Experiment Sequence\nexpcount: 7\nexperiment: Two loops\nFirst:2\nSecond\n"
        "endexperiment:\nloop:\nA:5\nendloop:\nloop:\nB:6\nC:1\nendloop:\ntable:\none\nendtable:\n"
        "table:\ntwo\nendtable:\ntable:\nendtable:\n"
        "label:a\ndetect:\nendevent:\nlabel:b\nexcite:\nendevent:\n";
    PopupResponder popups;
    ASSERT_EQ(view(write("loops.exp", text)), 0);
    const ExperimentScript& s = experiment_script;
    EXPECT_EQ(s.experiment_name, " Two loops");  // after the keyword's 11 characters
    EXPECT_EQ(s.experiment_count, 7);
    ASSERT_EQ(s.loops.size(), 2U);
    EXPECT_EQ(s.loops[0].name, "First");
    EXPECT_EQ(s.loops[0].repeat_count, 2);
    EXPECT_EQ(s.loops[1].name, "Second");  // no colon: the whole line, count from its start
    EXPECT_EQ(s.loops[1].repeat_count, 0);
    ASSERT_EQ(s.loops[1].tables.size(), 2U);
    // Table blocks are consumed in order across loops: the first fills A, the second B, and the
    // third C.
    EXPECT_EQ(s.loops[1].tables[0].name, "B");
    EXPECT_EQ(s.loops[1].tables[0].repeat_count, 6);
    EXPECT_EQ(s.loops[0].tables[0].events.at(0).label, "a");
    EXPECT_EQ(s.loops[1].tables[0].events.at(0).label, "b");
    // The third table block lists no event names, so table C receives none of the two events.
    EXPECT_TRUE(s.loops[1].tables[1].events.empty());
    EXPECT_EQ(s.current_table, 0);
    // The script remembers the full path of the file it came from.
    EXPECT_EQ(s.path, path("loops.exp"));

    using D = SequenceDisplay;
    // Expected display updates for one pass: the experiment count; then, for the detect: event,
    // its length 0.0004 s and data count; then two status messages; then, for the excite: event,
    // its length and excitation length, both 0.0005 s.
    const SequenceDisplayUpdates expected = {
        {D::experiment_count, 7, {}},
        {D::event_length, 4096 / (2.0 * kHpDefault), {}},  // detect:
        {D::data_count, 4096, {}},
        {D::status, 0, "Resetting Data Displays"},
        {D::status, 0, " "},
        {D::event_length, 0.0005, {}},  // excite:
        {D::excite_length, 0.0005, {}},
    };
    // The version pass of a sequence file reads it whole too.
    ASSERT_EQ(updates.size(), 2 * expected.size());
    // The first seven entries come from the version pass and are skipped; only the second pass's
    // seven are compared.
    EXPECT_EQ(SequenceDisplayUpdates(updates.begin() + 7, updates.end()), expected);
}

TEST_F(SequenceReader, DataFileVersionsAndDigitizers)
{
    // Every case carries the same detection bandwidth of 250000, whatever digitizer the file ends
    // up with.
    const std::string body = sequence_of({"detect:\ndbandwidth: 250000\n"});
    // Each case supplies the file's first line, text appended after the sequence, the spectrum
    // bandwidth passed to view, and the expected version, digitizer flags and trigger-board bits.
    struct Case {
        const char* name;
        std::string first_line;
        std::string tail;
        double spectrum_bw;
        double version;
        DigitizerKind digitizer;
        TriggerBoardBits bits;
    };
    // For version 3, the choice depends on whether the spectrum bandwidth equals the sequence's
    // 250000. From version 4, the "Digitizer:" line and "Number of Bits:" are searched for.
    const Case cases[] = {
        {"version 3, the spectrum's bandwidth clears HP",
         "TAVIX Data File v3.0",
         "",
         250000,
         3.0,
         {0, 1, 0},
         trigger_bits_none},
        {"version 3, another bandwidth clears TEK",
         "TAVIX Data File v3.0",
         "",
         100000,
         3.0,
         {1, 0, 0},
         trigger_bits_none},
        {"version 4 always clears TEK",
         "TAVIX Data File v4.0",
         "Number of Bits: 160\n",
         250000,
         4.0,
         {1, 0, 0},
         trigger_bits_160},
        {"Halvoran file, NI digitizer",
         "Halvoran Data File v4.0",
         "Digitizer: NI_DIGITIZER\nNumber of Bits: 32\n",
         0,
         4.0,
         {0, 0, 1},
         trigger_bits_32},
        {"no version: no digitizer search",
         "TAVIX Data File",
         "Digitizer: NI_DIGITIZER\nNumber of Bits: 33\n",
         0,
         0.0,
         {1, 0, 0},
         trigger_bits_none},
        {"searches stop at Data:",
         "TAVIX Data File v4",
         "Data:\nDigitizer: NI_DIGITIZER\n",
         0,
         4.0,
         {1, 0, 0},
         trigger_bits_none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears globals between cases so that one case's digitizer and trigger bits cannot leak
        // into the next.
        reset_program_state();
        PopupResponder popups;
        const std::string file =
            write("case.dat", c.first_line + "\nBegin Experiment Sequence\n" + body + c.tail);
        ASSERT_EQ(view(file, c.spectrum_bw), 0);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(digitizer.hp, c.digitizer.hp);
        EXPECT_EQ(digitizer.tek, c.digitizer.tek);
        EXPECT_EQ(digitizer.ni, c.digitizer.ni);
        EXPECT_EQ(trigger_board_bits, c.bits);
        // The bits read are stored both in the global trigger board value and in the script.
        EXPECT_EQ(experiment_script.trigger_bits, c.bits);
        EXPECT_EQ(events().at(0).detect->bandwidth, 250000);
        // Above version 3 the label sections are looked for: "Data:" ends the search quietly,
        // the end of the file is reported.
        const bool labels_missing = c.version > 3 && c.tail.find("Data:") == std::string::npos;
        // Case by case, the popup appears for the v4 file with bits, the NI file and nothing else.
        // It does not appear for version 3, for the unversioned file, or when "Data:" is present.
        EXPECT_EQ(popups.count("Read failed: voltage labels."), labels_missing ? 1 : 0);
    }
    // The trigger board keeps its value when the next file has none.
    EXPECT_EQ(view(write("next.dat", "TAVIX Data File v3\nGlobal Parameters\n" + body)), 0);
    // The last case left no bits, and this file has none either, so the value is still none.
    EXPECT_EQ(trigger_board_bits, trigger_bits_none);
    EXPECT_EQ(view(write("bits.dat", "TAVIX Data File v3\nGlobal Parameters\n" + body +
                                         "Number of Bits: 96\n")),
              0);
    // This file has no "Number of Bits:" line, so the 96 read from bits.dat stays in force.
    EXPECT_EQ(view(write("next.dat", "TAVIX Data File v3\nGlobal Parameters\n" + body)), 0);
    EXPECT_EQ(trigger_board_bits, trigger_bits_96);
}

TEST_F(SequenceReader, HpDetectionBandwidths)
{
    // HP set (a version-4 file with the HP digitizer): the default bandwidth is the HP code's.
    const std::string file = write(
        "hp.dat", "TAVIX Data File v4.0\nBegin Experiment Sequence\n" +
                      sequence_of({"detect:\n", "detect:\ndmode: dheterodyne\ndhpbandwidth: 3\n",
                                   "detect:\ndhpbandwidth: 3\ndatacount: 1024\n"}) +
                      "Digitizer: HP_DIGITIZER\nData:\n");
    PopupResponder popups;
    ASSERT_EQ(view(file), 0);
    // The first event has only detect:, so it takes the HP default of 5,120,000.
    EXPECT_EQ(events()[0].detect->bandwidth, 5120000);
    EXPECT_DOUBLE_EQ(events()[0].time, 4096 / (2.0 * 5120000));
    // In heterodyne mode (given in lower case here), code 3 gives 2.048e7 / 16 = 1,280,000, and
    // the test expects that doubled: 2,560,000.
    EXPECT_EQ(events()[1].detect->bandwidth, 2.048e7 / 16 * 2);
    EXPECT_EQ(events()[2].detect->bandwidth, 2.048e7 / 16);  // "datacount:" does not double
    // The time uses the code-3 bandwidth of 1,280,000: 1024 / 2,560,000 = 0.0004 s.
    EXPECT_DOUBLE_EQ(events()[2].time, 1024 / (2.0 * 2.048e7 / 16));
}

TEST_F(SequenceReader, LabelSections)
{
    // Builds lines like "Voltage 3: "Front Trap 3" V" when quoted, or "Voltage 3: Plain 3" when
    // not, for each number from `from` to `to` inclusive.
    auto lines = [](const char* word, int from, int to, bool quoted) {
        std::string s;
        for (int n = from; n <= to; ++n)
            s += std::string(word) + " " + std::to_string(n) + ": " +
                 (quoted ? "\"Front Trap " + std::to_string(n) + "\" V\n"
                         : "Plain " + std::to_string(n) + "\n");
        return s;
    };
    // A version-4 data file whose sequence has one event. The label sections follow after the bits
    // line.
    const std::string head = "TAVIX Data File v4.0\nBegin Experiment Sequence\n" +
                             sequence_of({"label:x\n"}) + "Number of Bits: 96\n";
    {
        SCOPED_TRACE("all sections, quoted and plain");
        PopupResponder popups;
        // Fourteen voltages (eight quoted, six plain), a Trap DAC line, a line of junk, 24 trigger
        // labels, then "Data:".
        ASSERT_EQ(view(write("a.dat", head + "[Voltage Labels]\n" + lines("Voltage", 1, 8, true) +
                                          lines("Voltage", 9, 14, false) + "Trap DAC: 3.7\n" +
                                          "junk\n[Trigger Labels]\n" +
                                          lines("Trigger", 1, 24, false) + "Data:\n")),
                  0);
        EXPECT_TRUE(popups.log().empty());
        const ExperimentScript& s = experiment_script;
        // A quoted label keeps only the text between the quotes.
        EXPECT_EQ(s.voltage_labels[0], "Front Trap 1");
        // A plain label keeps the whole line.
        EXPECT_EQ(s.voltage_labels[8], "Voltage 9: Plain 9");
        EXPECT_EQ(s.voltage_labels[13], "Voltage 14: Plain 14");
        // Here 3.7 gives 2, and in the third block a header's 15 gives 14. Both are one less than
        // the whole part of the number.
        EXPECT_EQ(s.trap_selector, 2);
        EXPECT_EQ(s.trigger_labels[15], "Trigger 16: Plain 16");
        EXPECT_EQ(s.trigger_labels[23], "Trigger 24: Plain 24");
    }
    {
        SCOPED_TRACE("eight voltages and sixteen triggers; one quote");
        PopupResponder popups;
        // The eighth voltage opens a quote it never closes. The trigger section has 16 labels, and
        // the file ends without "Data:".
        ASSERT_EQ(view(write("b.dat", head + "[Voltage Labels]\n" + lines("Voltage", 1, 7, true) +
                                          "Voltage 8: \"Half open\n[Trigger Labels]\n" +
                                          lines("Trigger", 1, 16, true))),
                  0);
        // Both sections were found, so reaching the end of the file here raises no popup.
        EXPECT_TRUE(popups.log().empty());
        const ExperimentScript& s = experiment_script;
        // With no closing quote, the label is everything after the opening quote.
        EXPECT_EQ(s.voltage_labels[7], "Half open");
        // Voltages the section did not name keep default names such as "Voltage 9".
        EXPECT_EQ(s.voltage_labels[8], "Voltage 9");
        EXPECT_EQ(s.voltage_labels[13], "Voltage 14");
        EXPECT_FALSE(s.trap_selector_set);
        // The lambda's quoted text is the same for every word, so trigger 1 also reads "Front Trap
        // 1".
        EXPECT_EQ(s.trigger_labels[0], "Front Trap 1");
        EXPECT_EQ(s.trigger_labels[16], "Trigger 17");
        EXPECT_EQ(s.trigger_labels[23], "Trigger 24");
    }
    {
        SCOPED_TRACE("an old Trap DAC header wins; trigger labels cut short");
        PopupResponder popups;
        std::string old = head;
        // Replacing zero characters inserts the old-style header lines just before "expcount:".
        old.replace(old.find("expcount:"), 0, "Trap DAC = 15\nProcess Count = 1\n");
        ASSERT_EQ(view(write("c.dat", old + "[Voltage Labels]\n" + lines("Voltage", 1, 8, true) +
                                          "Trap DAC: 3\n[Trigger Labels]\n" +
                                          lines("Trigger", 1, 5, true))),
                  0);
        // The header's value takes precedence over the section's "Trap DAC: 3".
        EXPECT_EQ(experiment_script.trap_selector, 14);
        // Only five trigger labels appear before the end of the file, which gives one popup titled
        // "Bad INI".
        EXPECT_EQ(popups.count("Read failed: trigger labels."), 1);
        EXPECT_EQ(popups.last().title, "Bad INI");
        ASSERT_EQ(events().size(), 1U);  // the sequence itself stands
    }
}

TEST_F(SequenceReader, FailureTable)
{
    const std::string good = sequence_of({"label:x\n"});
    struct Case {
        const char* name;
        std::string text;
        std::vector<PopupLogEntry> messages;
    };
    auto msg = [](const char* title, const char* text) {
        return PopupLogEntry{"message", title, text};
    };
    // find hits the block openers because each comes before its "end" form. 6 and 7 are the
    // lengths of "loop:\n" and "table:\n".
    std::string no_loop = good;
    no_loop.replace(no_loop.find("loop:\n"), 6, "");
    std::string no_table = good;
    no_table.replace(no_table.find("table:\n"), 7, "");
    // Some failures raise two messages, the specific one first; a header with Trap DAC but no
    // expcount reads on to the end of the file.
    const Case cases[] = {
        {"another kind of file",
         "Bruker acqus\n" + good,
         {msg("File Input Error", "Not Valid Experiment File")}},
        {"an empty file", "", {msg("File Input Error", "Not Valid Experiment File")}},
        {"a data file without the sequence line",
         "TAVIX Data File v4\nexpcount: 1\n",
         {msg("File Input Error", "Not Valid Experiment File")}},
        {"neither expcount nor Trap DAC",
         "TAVIX Experiment Sequence\nexperiment: x\n",
         {msg("File Input Error", "Invalid TRAP DAC")}},
        {"no experiment line",
         "TAVIX Experiment Sequence\nexpcount: 1\nMain:1\n",
         {msg("File Input Error", "Invalid Experiment Loops"),
          msg("Experiment Input Error", "Error reading sequence")}},
        {"no end of the experiment",
         "TAVIX Experiment Sequence\nexpcount: 1\nexperiment: x\n",
         {msg("Experiment Input Error", "Error reading sequence")}},
        {"a loop block missing",
         "TAVIX Experiment Sequence\n" + no_loop,
         {msg("Experiment Input Error", "Error reading loops")}},
        {"a table block missing",
         "TAVIX Experiment Sequence\n" + no_table,
         {msg("Experiment Input Error", "Error reading tables")}},
        {"end of file inside an event",
         "TAVIX Experiment Sequence\n" + good.substr(0, good.rfind("endevent:")),
         {msg("Experiment Input Error", "Found end of file"),
          msg("Experiment Input Error", "Error reading events")}},
        {"Trap DAC header without expcount",
         "TAVIX Experiment Sequence\nTrap DAC = 2\n",
         {msg("Experiment Input Error", "Found end of file")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good read first: a failed one leaves no sequence behind.
        ASSERT_EQ(view(write("good.exp", "TAVIX Experiment Sequence\n" + good)), 0);
        // Created after the good read, so the log holds only the failing case's messages.
        PopupResponder popups;
        SequenceViewing viewing;
        std::string file = write("case.exp", c.text);
        double v = 3;
        // Every case is refused with -1.
        EXPECT_EQ(Open_Experiment(file, v, 0, viewing), -1);
        const std::vector<PopupLogEntry> log = popups.log();
        ASSERT_EQ(log.size(), c.messages.size());
        for (std::size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].title, c.messages[i].title);
            EXPECT_EQ(log[i].text, c.messages[i].text);
        }
        // The failed read clears the sequence the good read left behind.
        EXPECT_TRUE(experiment_script.loops.empty());
        // rfind(…, 0) == 0 tests for a prefix. A first line beginning with "TAVIX" leaves v at 3,
        // even for a data file; any other first line sets it to -1.
        EXPECT_EQ(v, c.text.rfind("TAVIX", 0) == 0 ? 3.0 : -1.0);
    }
}

TEST_F(SequenceReader, MissingFileAsksToBrowse)
{
    const std::string chosen = write("chosen.exp", exp_file({"label:from browsing\n"}));
    {
        PopupResponder popups;  // No
        SequenceViewing viewing;
        // This path was never written, so the file is missing.
        std::string file = path("moved.dat");
        double v = 3;
        // The responder's default answer to the confirm is No, so loading stops after that one
        // popup.
        EXPECT_EQ(LoadTavixScript(file, v, 1, viewing), -1);
        ASSERT_EQ(popups.log().size(), 1U);
        EXPECT_EQ(popups.log()[0].kind, "confirm");
        EXPECT_EQ(popups.log()[0].title, "Can't find old experiment!");
        EXPECT_EQ(popups.log()[0].text, "Would you like to browse for an existing file?");
    }
    {
        PopupResponder popups;  // Yes, then cancel
        // Answers Yes. No file is queued, so the file dialog that follows is cancelled.
        popups.confirm(1);
        SequenceViewing viewing;
        std::string file = path("moved.dat");
        double v = 3;
        EXPECT_EQ(LoadTavixScript(file, v, 0, viewing), -1);
        EXPECT_EQ(popups.log().back().kind, "file");
        EXPECT_EQ(popups.log().back().title, "Select Experiment File");
    }
    PopupResponder popups;  // Yes, then a file
    popups.confirm(1);
    popups.file(chosen);
    SequenceViewing viewing;
    std::string file = path("moved.dat");
    double v = 3;
    ASSERT_EQ(LoadTavixScript(file, v, 0, viewing), 0);
    // The chosen path is written back into the caller's string.
    EXPECT_EQ(file, chosen);
    EXPECT_EQ(events().at(0).label, "from browsing");
    // Loading the chosen file does not remove it.
    EXPECT_TRUE(file_exists(chosen));
}

TEST_F(SequenceReader, LongTextsKeepTheirStart)
{
    const std::string long_label(400, 'L');
    PopupResponder popups;
    // The label is 400 characters long; the time value follows 300 spaces.
    ASSERT_EQ(view(write("long.exp", exp_file({"label:" + long_label +
                                               "\ntime:" + std::string(300, ' ') + "0.125\n"}))),
              0);
    // The label keeps only its first kSequenceTextLength characters.
    EXPECT_EQ(events().at(0).label, std::string(kSequenceTextLength, 'L'));
    // Values are read from the whole line.
    EXPECT_DOUBLE_EQ(events().at(0).time, 0.125);
}

TEST_F(SequenceReader, PackedFileThatCannotBeUnpacked)
{
    // With archives on, a name ending in ".Z" is treated as a packed file to unpack into temp_dir.
    winzip_on = 1;
    temp_dir = folder;
    const std::string damaged = write("broken.dat.Z", "PK not really an archive");
    PopupResponder popups;
    std::string file = damaged;
    SequenceViewing viewing;
    double v = 3;
    EXPECT_EQ(LoadTavixScript(file, v, 1, viewing), -1);
    ASSERT_EQ(popups.log().size(), 1U);
    EXPECT_EQ(popups.log()[0].title, "Error");
    // The message starts with "Cannot unzip file!"; any further text is not checked.
    EXPECT_EQ(popups.log()[0].text.rfind("Cannot unzip file!", 0), 0U);
    // The caller's name and the damaged file are both left as they were.
    EXPECT_EQ(file, damaged);
    EXPECT_TRUE(file_exists(damaged));
    // Archives off: the name is read as it stands.
    winzip_on = 0;
    // With archives off, the bytes are read as a sequence and refused for their first line.
    EXPECT_EQ(LoadTavixScript(file, v, 1, viewing), -1);
    EXPECT_EQ(popups.last().text, "Not Valid Experiment File");
}
