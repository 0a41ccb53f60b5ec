/*
 * Tests the scanners that read a TAVIX script's event list up to its Data: marker and report the
 * chirp band, sweep rate, delay between excitation and detection, detection bandwidth and
 * excitation time. Each case writes a script into the fixture's scratch folder, points a
 * ScanParams at it and checks the outputs, popups and console lines left behind. The GetExciteTime
 * members differ in whether they stop at the detect event and in what they return, and the band
 * scanners turn the band into masses or spectrum points. Further cases cover a manual-excite hook
 * that replaces the file, packed .Z files unpacked once per ExciteScanRun, and file errors, which
 * must leave every output untouched.
 */
#include "phase/excite_script.h"

#include "datafiles/archive.h"
#include "datafiles/conversions.h"
#include "phase_scratch.h"
#include "platform/base/popup_responder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "deadline.h"

namespace {

// A script in the TAVIX layout: the excitation event, two events between it and detection, the
// detection event. Parts replace the pieces a case changes.
struct Script {
    // Spliced into the emode line: "CHIRP" still yields band outputs, while "SWIFT chirp" yields
    // none.
    std::string mode = "chirp";
    std::string loops;
    // Event 3 lies between excitation and detection, so its time adds to the delay: 0.001 from
    // event 2 plus 0.001 here gives 0.002, or 0.001 when this event is disabled.
    std::string second_event = "event: 3\ntime: 0.001\nendevent:\n";
    // Lines placed after the detect event but before Data:, seen only by scans that read past
    // detection.
    std::string after_detect;

    std::string text() const
    {
        // With lowfreq 100000, highfreq 600000 and sweeprate 100 the chirp lasts (600000 - 100000)
        // / 100 / 1e6 = 0.005 s; a loops line multiplies that.
        return "TAVIX Data File v4\nData Points: 16\nBandwidth: 1000000\n"
               "event: 1\nlabel:Excitation\ntime: 0.002\nexcite:\nemode: " +
               mode + "\nlowfreq: 100000\nhighfreq: 600000\nsweeprate: 100\n" + loops +
               "endevent:\nevent: 2\ntime: 0.001\nendevent:\n" + second_event +
               "event: 4\ndbandwidth: 250000\ntime: 0.5\ndetect:\nendevent:\n" + after_detect +
               "Data:\n";
    }
};

using ExciteScript = PhaseScratch;

// Only the path is set; cases that need points or bandwidth fill them in themselves.
ScanParams record_at(const std::string& path)
{
    ScanParams sp;
    sp.path = path;
    return sp;
}

}  // namespace

TEST_F(ExciteScript, ScriptCases)
{
    // With chirp false every output must stay at its -1 sentinel; delay and duration are the
    // expected sums in seconds.
    struct Case {
        const char* name;
        Script script;
        bool chirp;
        double delay;
        double duration;
    };
    Script disabled;
    disabled.second_event = "event: 3\ntime: 0.001\ndisabled event\nendevent:\n";
    Script swift;
    swift.mode = "SWIFT chirp";
    Script capitals;
    capitals.mode = "CHIRP";
    Script two_loops;
    two_loops.loops = "loops: 2\n";
    const Case cases[] = {
        {"delay of the enabled events", Script{}, true, 0.002, 0.005},
        {"disabled event taken back", disabled, true, 0.001, 0.005},
        {"SWIFT and chirp is no chirp", swift, false, 0, 0},
        {"chirp in capitals", capitals, true, 0.002, 0.005},
        {"two loops", two_loops, true, 0.002, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanParams sp = record_at(write("script.dat", c.script.text()));
        PopupResponder popups;
        // The -1 sentinels show which outputs a scan writes.
        double high = -1, low = -1, rate = -1, delay = -1, bw = -1;
        // computeDuration 0: the time of the event before the excitation, whatever the mode.
        EXPECT_DOUBLE_EQ(GetExciteTime(sp, &high, &low, &rate, &delay, &bw, 0), 0.002);
        if (c.chirp) {
            EXPECT_EQ(high, 600000);
            EXPECT_EQ(low, 100000);
            EXPECT_EQ(rate, 100);
            EXPECT_NEAR(delay, c.delay, 1e-12);
            EXPECT_EQ(bw, 250000);
            // With computeDuration 1 the return is the chirp duration, and GetExciteTime2 must
            // agree; two loops give 0.01.
            EXPECT_NEAR(GetExciteTime(sp, nullptr, nullptr, nullptr, nullptr, nullptr, 1),
                        c.duration, 1e-12);
            EXPECT_NEAR(GetExciteTime2(sp, nullptr, nullptr, nullptr, nullptr, nullptr), c.duration,
                        1e-12);
        } else {
            EXPECT_EQ(high, -1);
            EXPECT_EQ(low, -1);
            EXPECT_EQ(rate, -1);
            EXPECT_EQ(delay, -1);
            EXPECT_EQ(bw, -1);
            // For a non-chirp mode the duration form still returns the event time 0.002, while
            // GetExciteTime2 returns 0.
            EXPECT_DOUBLE_EQ(GetExciteTime(sp, &high, &low, &rate, &delay, &bw, 1), 0.002);
            EXPECT_EQ(GetExciteTime2(sp, &high, &low, &rate, &delay, &bw), 0);
            EXPECT_EQ(high, -1);
        }
        // A successful scan raises no popup but logs the detection bandwidth from the dbandwidth
        // line.
        EXPECT_TRUE(popups.log().empty());
        EXPECT_TRUE(console_has("dband_width = 250000.000000"));
    }
}

TEST_F(ExciteScript, DetectEndsOneScanAndOnlyTheTimeSumOfTheOther)
{
    Script s;
    s.after_detect = "lowfreq: 200000\ntime: 0.7\n";
    const ScanParams sp = record_at(write("late.dat", s.text()));
    double low = 0, delay = 0, high = 0;
    // GetExciteTime stops at the detect event: low keeps the excitation's 100000 and the 0.7 s
    // time is not summed.
    GetExciteTime(sp, nullptr, &low, nullptr, &delay, nullptr, 0);
    EXPECT_EQ(low, 100000);
    EXPECT_NEAR(delay, 0.002, 1e-12);
    // Cleared so the next check shows GetExciteTime2 logs no detection bandwidth.
    console_clear();
    // GetExciteTime2 reads on past detect, so the later lowfreq 200000 wins: (600000 - 200000) /
    // 100 / 1e6 = 0.004 s, while its delay still stops at detection.
    const double duration = GetExciteTime2(sp, &high, &low, nullptr, &delay, nullptr);
    EXPECT_EQ(low, 200000);
    EXPECT_NEAR(delay, 0.002, 1e-12);
    EXPECT_NEAR(duration, 400000.0 / 100 / 1e6, 1e-12);
    EXPECT_FALSE(console_has("dband_width"));

    // GetExciteTime3 stores the same band, rate and delay into the record it is given and returns
    // the 0.004 s duration.
    ScanParams stored = sp;
    EXPECT_NEAR(GetExciteTime3(&stored), 0.004, 1e-12);
    EXPECT_EQ(stored.init_freq, 200000);
    EXPECT_EQ(stored.final_freq, 600000);
    EXPECT_EQ(stored.sweep_rate, 100);
    EXPECT_NEAR(stored.delay, 0.002, 1e-12);
}

TEST_F(ExciteScript, FileErrorsLeaveTheOutputsAlone)
{
    struct Case {
        const char* name;
        std::string text;
        bool band_scan_fails;  // the band scans do not skip disabled events
    };
    const Case cases[] = {
        {"no data marker", "TAVIX Data File v4\ntime: 0.1\nexcite:\nemode: chirp\n", true},
        {"ends inside a disabled event, whose Data: line is not looked at",
         "TAVIX Data File v4\nevent: 1\ntime: 0.1\ndisabled event\nData:\nlowfreq: 5\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanParams sp = record_at(write("bad.dat", c.text));
        PopupResponder popups;
        double high = -7, delay = -7;
        // Both time scans fail with -1 and leave the -7 sentinels as they were.
        EXPECT_EQ(GetExciteTime(sp, &high, nullptr, nullptr, &delay, nullptr, 1), -1);
        EXPECT_EQ(GetExciteTime2(sp, &high, nullptr, nullptr, &delay, nullptr), -1);
        EXPECT_EQ(high, -7);
        EXPECT_EQ(delay, -7);
        double mz_high = -7, mz_low = -7;
        // In the second case the band scan reads the disabled event's Data: line, returns 0 and
        // writes mz_high.
        EXPECT_EQ(GetExciteMaxMinfromScript(&mz_high, &mz_low, sp, 0, 0, 0),
                  c.band_scan_fails ? -1 : 0);
        EXPECT_EQ(mz_high == -7, c.band_scan_fails);
        // Even when the band scan succeeds, the time scans have raised this popup.
        ASSERT_FALSE(popups.log().empty());
        EXPECT_EQ(popups.last().title, "File Input Error");
        EXPECT_EQ(popups.last().text, "No Data Marker Found");
    }
    PopupResponder popups;
    // A missing file gives -1 and exactly one File Input Error.
    EXPECT_EQ(GetExciteTime(record_at(path("missing.dat")), nullptr, nullptr, nullptr, nullptr,
                            nullptr, 0),
              -1);
    EXPECT_EQ(popups.count("File Input Error"), 1);
    // A FIFO at the record's name is no file to scan: every scan says so at once.
    const std::string fifo = path("fifo.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // bound is built from release_fifos on the FIFO; its not having expired at the end shows both
    // scans returned without waiting on the FIFO.
    const Deadline bound(release_fifos({fifo}));
    EXPECT_EQ(GetExciteTime(record_at(fifo), nullptr, nullptr, nullptr, nullptr, nullptr, 0), -1);
    double mz_high = -7, mz_low = -7;
    EXPECT_EQ(GetExciteMaxMinfromScript(&mz_high, &mz_low, record_at(fifo), 0, 0, 0), -1);
    // One more popup per FIFO scan, on top of the missing file's one.
    EXPECT_EQ(popups.count("File Input Error"), 3);
    EXPECT_EQ(popups.last().text, "Cannot open " + fifo);
    EXPECT_FALSE(bound.expired());
}

TEST_F(ExciteScript, ManualExciteReadsThePanelAndNeverTheFile)
{
    // A hook returning true makes the scans take these panel values; delay_ms 2.5 comes back as
    // 0.0025 s.
    phase_hooks().manual_excite = [](ManualExcite& m) {
        m.low_freq = 120000;
        m.high_freq = 700000;
        m.sweep_rate = 50;
        m.delay_ms = 2.5;
        m.detect_bw = 333;
        return true;
    };
    // Never written, so any file read would fail with a popup.
    const ScanParams sp = record_at(path("never-written.dat"));
    PopupResponder popups;
    double high = 0, low = 0, rate = 0, delay = 0, bw = 0;
    EXPECT_EQ(GetExciteTime(sp, &high, &low, &rate, &delay, &bw, 0), 0);
    EXPECT_EQ(high, 700000);
    EXPECT_EQ(low, 120000);
    EXPECT_EQ(rate, 50);
    EXPECT_DOUBLE_EQ(delay, 0.0025);
    EXPECT_EQ(bw, 333);
    // The duration also comes from the panel: (700000 - 120000) / 50 / 1e6 = 0.0116 s.
    EXPECT_NEAR(GetExciteTime2(sp, &high, nullptr, nullptr, nullptr, nullptr), 580000.0 / 50 / 1e6,
                1e-15);
    EXPECT_TRUE(popups.log().empty());
    // The file-only member does look at the file.
    EXPECT_EQ(GetExciteTime4(sp, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(popups.count("File Input Error"), 1);
}

TEST_F(ExciteScript, BandAsMassAndAsPoints)
{
    PopupResponder popups;
    ScanParams sp = record_at(path("never-written.dat"));
    sp.points = 1 << 20;
    sp.bandwidth = 1e6;
    double mz_high = 0, mz_low = 0;
    // Mode 1 takes the band from the last two arguments without opening the file: 250000 at both
    // ends gives equal masses and no popup.
    ASSERT_EQ(GetExciteMaxMinfromScript(&mz_high, &mz_low, sp, 1, 250000, 250000), 0);
    EXPECT_EQ(mz_high, mz_low);
    EXPECT_TRUE(popups.log().empty());

    sp.path = write("band.dat", Script{}.text());
    ASSERT_EQ(GetExciteMaxMinfromScript(&mz_high, &mz_low, sp, 0, 0, 0), 0);
    // The lower frequency 100000 maps to mz_high and 600000 to mz_low, so mass falls as frequency
    // rises.
    double f[2] = {100000, 600000}, mz[2];
    Freq_tomass(f, mz, 2, sp);
    EXPECT_DOUBLE_EQ(mz_high, mz[0]);
    EXPECT_DOUBLE_EQ(mz_low, mz[1]);

    int first = 0, last = 0;
    double hz = 0;
    // hz is bandwidth / points, about 0.954 Hz; first floors and last ceils so the points cover
    // the whole band.
    ASSERT_EQ(GetExciteConditions(&first, &last, &hz, sp), 0);
    EXPECT_DOUBLE_EQ(hz, 1e6 / (1 << 20));
    EXPECT_EQ(first, static_cast<int>(std::floor(100000 / hz)));
    EXPECT_EQ(last, static_cast<int>(std::ceil(600000 / hz)));
}

TEST(ExciteTimeToPoints, SamplesAtTwiceTheBandwidth)
{
    ScanParams sp;
    sp.bandwidth = 1000000;
    // Points at twice the bandwidth: 0.0025 s × 2e6 = 5000; 1e-7 s gives 0.2, reported as 1; 1e300
    // is held to the int maximum.
    EXPECT_EQ(Time_topt(sp, 0.0025), 5000);
    EXPECT_EQ(Time_topt(sp, 1e-7), 1);
    EXPECT_EQ(Time_topt(sp, 1e300), 2147483647);
}

TEST_F(ExciteScript, PackedFileScannedInOneCopyPerRun)
{
    // The plain file is packed into the folder as run1.dat.Z and then deleted, so only the archive
    // holds the script.
    const std::string plain = write("run1.dat", Script{}.text());
    ASSERT_EQ(zip1(plain, folder), 0);
    delete_file(plain);
    const std::string temp = path("temp");
    ASSERT_EQ(make_folder(temp), 0);
    // temp_dir and winzip_on make scans unpack .Z records into temp.
    temp_dir = temp;
    winzip_on = 1;
    const ScanParams sp = record_at(path("run1.dat.Z"));
    auto copies = [&] { return list_files(temp).size(); };

    PopupResponder popups;
    double delay = 0;
    // Outside a run each scan unpacks on its own and leaves no named file in temp.
    EXPECT_NEAR(GetExciteTime(sp, nullptr, nullptr, nullptr, nullptr, nullptr, 1), 0.005, 1e-12);
    EXPECT_EQ(copies(), 0u);  // the copies have no name in TEMP
    {
        // Within this scope the first scan unpacks and later scans reuse that copy.
        ExciteScanRun run;
        EXPECT_NEAR(GetExciteTime(sp, nullptr, nullptr, nullptr, &delay, nullptr, 1), 0.005, 1e-12);
        // The run's copy serves the later scans: the archive is no longer read.
        ASSERT_EQ(rename_file(path("run1.dat.Z"), path("away.Z")), 0);
        EXPECT_NEAR(GetExciteTime2(sp, nullptr, nullptr, nullptr, nullptr, nullptr), 0.005, 1e-12);
        int first = 0, last = 0;
        double hz = 0;
        EXPECT_EQ(GetExciteConditions(&first, &last, &hz, sp), 0);
        EXPECT_EQ(copies(), 0u);
    }
    EXPECT_NEAR(delay, 0.002, 1e-12);
    EXPECT_TRUE(popups.log().empty());
    // Once the run is over, each scan unpacks again; a missing archive says why on line two.
    EXPECT_EQ(GetExciteTime(sp, nullptr, nullptr, nullptr, nullptr, nullptr, 1), -1);
    EXPECT_EQ(popups.last().text.rfind("Cannot unzip file!\n", 0), 0u) << popups.last().text;
    ASSERT_EQ(rename_file(path("away.Z"), path("run1.dat.Z")), 0);

    // Archives off: the packed bytes hold no script.
    winzip_on = 0;
    // With archives off the .Z bytes are read as text and hold no Data: marker.
    EXPECT_EQ(GetExciteTime(sp, nullptr, nullptr, nullptr, nullptr, nullptr, 1), -1);
    EXPECT_EQ(popups.last().text, "No Data Marker Found");
}
