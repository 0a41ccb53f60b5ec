/*
 * Tests the viewer's pure rules by calling each function directly and comparing its result. The
 * rules cover the labels of the HP bandwidth list in frequency and m/z units, when an event starts
 * within its table, the window title taken from a path, the detection page a sequence opens, the
 * bandwidths the HP and NI pages write back, and which trigger and voltage lines a board has.
 */
#include "acqview/viewer_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives a two-term calibration with coefficients a and b and a trap voltage of 1.0, so the m/z
// labels below depend only on a and b.
ScanParams two_term(double a, double b)
{
    ScanParams s;
    s.cal_type = cal_two_term;
    s.cal_a = a;
    s.cal_b = b;
    s.trap_voltage = 1.0;
    return s;
}

}  // namespace

TEST(ViewerRules, HpBandwidthEntriesInFrequencyUnits)
{
    // Each entry is half the one before it: entry p is 10.24 MHz / 2^(p-1). For example, entry 13
    // is 10.24e6 / 4096 = 2500 Hz, and entry 18 is 78.125 Hz, shown with two decimals.
    const char* const expected[kHpBandwidthEntries] = {
        "10.24 MHz",  "5.12 MHz",   "2.56 MHz",   "1.28 MHz",   "640.00 KHz",
        "320.00 KHz", "160.00 KHz", "80.00 KHz",  "40.00 KHz",  "20.00 KHz",
        "10.00 KHz",  "5.00 KHz",   "2500.00 Hz", "1250.00 Hz", "625.00 Hz",
        "312.50 Hz",  "156.25 Hz",  "78.12 Hz",   "39.06 Hz",   "19.53 Hz",
        "9.77 Hz",    "4.88 Hz",    "2.44 Hz",    "1.22 Hz",    "0.61 Hz"};
    const ScanParams s;
    // The entries are numbered from 1, so entry p is compared with expected[p - 1].
    for (int p = 1; p <= kHpBandwidthEntries; ++p)
        EXPECT_EQ(hp_bandwidth_label(p, units_frequency, s), expected[p - 1]) << "p = " << p;
}

TEST(ViewerRules, HpBandwidthEntriesInMzUnits)
{
    // m = A / f: 1e9 / 10.24 MHz is 97.66; the entries grow as f halves until 10000 m/z.
    const ScanParams s = two_term(1.0e9, 0);
    EXPECT_EQ(hp_bandwidth_label(1, units_mz, s), "98 m/z");
    // Entry 7 is 160 kHz: 1e9 / 160e3 = 6250 m/z, the largest entry still shown.
    EXPECT_EQ(hp_bandwidth_label(7, units_mz, s), "6250 m/z");
    EXPECT_EQ(hp_bandwidth_label(8, units_mz, s), "Not Used");  // 12500 m/z
    // A law that gives a negative m/z makes it 100000: not used either.
    EXPECT_EQ(hp_bandwidth_label(1, units_mz, two_term(-1.0e9, 0)), "Not Used");
    // A law the conversion does not know gives no m/z at all.
    ScanParams unknown = two_term(1.0e9, 0);
    // Type 7 is not the two-term law.
    unknown.cal_type = 7;
    EXPECT_EQ(hp_bandwidth_label(1, units_mz, unknown), "Not Used");
}

TEST(ViewerRules, StartOfAnEventSkipsDisabledEvents)
{
    // The start of event i is the sum of the times of the enabled events before it. Event 0 starts
    // at 0. Event 2 starts at 0.002 while event 1 is disabled, and at 0.002 + 0.5 once it is
    // enabled.
    EventTable t;
    t.events.resize(3);
    t.events[0].time = 0.002;
    t.events[1].time = 0.5;
    t.events[1].disabled = 1;
    t.events[2].time = 7;
    EXPECT_EQ(event_start_time(t, 0), 0.0);
    EXPECT_EQ(event_start_time(t, 2), 0.002);
    t.events[1].disabled = 0;
    // The sum is a floating-point addition, so it is compared to within a few ulps.
    EXPECT_DOUBLE_EQ(event_start_time(t, 2), 0.502);
}

TEST(ViewerRules, TitleTakesTheNameAfterTheLastSeparator)
{
    EXPECT_EQ(viewer_title("C:\\data\\run7.dat"), "TAVIX:  run7.dat");
    // Either separator ends a directory, whichever comes last, so 'a\b/c.dat' gives 'c.dat'.
    EXPECT_EQ(viewer_title("/home/lab/a\\b/c.dat"), "TAVIX:  c.dat");
    // The name is cut to its first 25 characters, a through y.
    EXPECT_EQ(viewer_title("/data/abcdefghijklmnopqrstuvwxyz0123.dat"),
              "TAVIX:  abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(viewer_title("plain.exp"), "TAVIX:  plain.exp");
}

TEST(ViewerRules, DetectionPageOfASequence)
{
    struct Case {
        double version;
        DigitizerKind digitizer;
        DetectPage page;
    };
    // Below version 4 the page is general whatever the digitizer flags are. At version 4 the flags
    // pick the page, and the first flag (hp) wins when it is set with another.
    const Case cases[] = {
        {3, {1, 1, 0}, DetectPage::general}, {2, {0, 0, 1}, DetectPage::general},
        {4, {0, 0, 1}, DetectPage::ni},      {4, {0, 1, 0}, DetectPage::tek},
        {4, {1, 0, 0}, DetectPage::hp},      {4, {1, 1, 0}, DetectPage::hp},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detection_page_for(c.version, c.digitizer), c.page) << c.version;
}

TEST(ViewerRules, BandwidthsThePagesWriteBack)
{
    // Digital heterodyne at index 3 gives 2.048e7 / 8, while direct gives half that. Direct index
    // 24 is 2.048e7 / 2^25, the last entry, and indexes outside 0 to 24 give 0.
    EXPECT_EQ(hp_page_bandwidth(3, sequence_detect_digital_heterodyne), 2.56e6);
    EXPECT_EQ(hp_page_bandwidth(3, sequence_detect_direct), 1.28e6);
    EXPECT_EQ(hp_page_bandwidth(24, sequence_detect_direct), 2.048e7 / (1 << 25));
    EXPECT_FALSE(hp_page_bandwidth(25, sequence_detect_direct));
    EXPECT_FALSE(hp_page_bandwidth(-1, sequence_detect_direct));
    // NI index 0 is 16 MHz and index 7 is 250 kHz. Index 8 is out of range and gives 0, while
    // digital heterodyne stays at 16 MHz for index 2.
    EXPECT_EQ(ni_page_bandwidth(0, sequence_detect_direct), 16e6);
    EXPECT_EQ(ni_page_bandwidth(7, sequence_detect_direct), 250e3);
    EXPECT_FALSE(ni_page_bandwidth(8, sequence_detect_direct));
    EXPECT_EQ(ni_page_bandwidth(2, sequence_detect_digital_heterodyne), 16e6);
}

TEST(ViewerRules, TriggerBoards)
{
    // Each pair of checks sits on either side of a board's limit: the 160-bit board has trigger 24
    // and voltage 14, the 96-bit board has neither trigger 17 nor voltage 9, and the 32-bit board
    // has voltage 2 but not voltage 3 or trigger 9.
    EXPECT_TRUE(trigger_on_board(24, trigger_bits_160));
    EXPECT_FALSE(trigger_on_board(17, trigger_bits_96));
    EXPECT_TRUE(trigger_on_board(16, trigger_bits_none));
    EXPECT_FALSE(trigger_on_board(9, trigger_bits_32));
    EXPECT_TRUE(voltage_on_board(14, trigger_bits_160));
    EXPECT_FALSE(voltage_on_board(9, trigger_bits_96));
    EXPECT_FALSE(voltage_on_board(3, trigger_bits_32));
    EXPECT_TRUE(voltage_on_board(2, trigger_bits_32));
}
