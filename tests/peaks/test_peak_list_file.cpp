/*
 * Tests the text peak list: format_peak_list lays out a header, a centre-of-mass line and one
 * fixed-width row per peak, write_peak_list puts that text in a file, and Get_Tavix_Peak_List
 * reads it back as a stick-list spectrum. Whether a row's m/z comes from the peak record or from
 * the calibration depends on the domain, the calibration type and the S/N option, and the tests
 * pin each case. The save commands first check the list against the spectrum registered with
 * set_peak_list_source. A PopupResponder records every popup, so a test can assert that none
 * appeared or that a given one did.
 */
#include "peaks/peak_list_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "../datafiles/peak_list_texts.h"
#include "../datafiles/tavix_files.h"
#include "datafiles/conversions.h"
#include "datafiles/lcms_series.h"
#include "peaks/peak_list_rows.h"
#include "peaks/peak_search.h"
#include "platform/base/files.h"
#include "platform/base/popup_responder.h"
#include "platform/base/text.h"

namespace {

// A stick-list record whose peaks carry their own m/z, so every column is under control.
ScanParams own_axis_record()
{
    ScanParams sp;
    sp.domain = domain_stick_list;
    // A negative trap voltage is what the header reports as NEGATIVE ION MODE; a positive one
    // gives POSITIVE ION MODE.
    sp.trap_voltage = -2.0;
    //                height   position frequency   fwhm   flag mz      sn
    sp.peaks.push_back({1500.0, 4.0, 123456.789, 2.0, 0, 24691.0, 55.5});
    // Its row shows the m/z rounded to five decimals, 300.12346, and the resolving power mz / fwhm
    // = 300.123456 / 0.01 = 30012.3456, written as 30012.
    sp.peaks.push_back({500.0, 9.0, 99999.5, 0.01, 0, 300.123456, 7.25});
    return sp;
}

// Shared options: the header prints the range as 250.00 to 25000.50 and both thresholds with %f.
PeakListFileOptions options(bool with_sn)
{
    PeakListFileOptions o;
    o.search_low_mz = 250;
    o.search_high_mz = 25000.5;
    o.noise_threshold = 5;
    o.peak_threshold = 20;
    // y_ref is the height that reads as 100 in the Peak Height column, and scale multiplies
    // heights into Scaled Abundance: 1500 gives 1500 * 100 / 3000 = 50 and 1500 * 2 = 3000.
    o.y_ref = 3000;
    o.scale = 2;
    // Digits after the point in the Peak Location column.
    o.mz_decimals = 5;
    o.with_sn = with_sn;
    return o;
}

}  // namespace

TEST(PeakListFile, LayoutLineByLine)
{
    const std::string text = format_peak_list(own_axis_record(), options(false));
    // Long rows are split over two literals on purpose.
    // NOLINTBEGIN(bugprone-suspicious-missing-comma)
    const std::vector<std::string> want = {
        "There were 2 Peaks found from m/z=   250.00    to m/z= 25000.50.",
        "NEGATIVE ION MODE",
        "Noise threshold: 5.000000        Peak threshold: 20.000000",
        "",
        // (1500*24691 + 500*300.123456) / 2000
        "Center of Mass for the Assigned Window is  18593.2809",
        "",
        "  Peak Location    Peak Height      Scaled Abundance          Resolving Power         "
        "Frequency",
        "",
        // A resolving power of 12345.5 is written as 12346.
        // (an m/z wider than ten characters pushes the row to the right)
        " 24691.00000         50.0000         3000.0000000                   12346          "
        "123456.789000",
        "  300.12346         16.6667         1000.0000000                   30012           "
        "99999.500000",
    };
    // NOLINTEND(bugprone-suspicious-missing-comma)
    EXPECT_EQ(split_lines(text), want);
    // Rows end in CR LF: the first '\n' always has '\r' just before it.
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\r\n"), text.find('\n') - 1);

    ScanParams sp = own_axis_record();
    sp.trap_voltage = 1;
    // A detection time above zero fills the fourth line, which is blank otherwise.
    sp.detect_time = 0.25;
    const std::vector<std::string> with_sn = split_lines(format_peak_list(sp, options(true)));
    EXPECT_EQ(with_sn[1], "POSITIVE ION MODE");
    EXPECT_EQ(with_sn[3], "Data Detected at (seconds): 0.250000");
    EXPECT_EQ(
        with_sn[6],
        "  Peak Location    Peak Height      Scaled Abundance          Resolving Power         "
        "Frequency            S/N");
    EXPECT_EQ(
        with_sn[8],
        " 24691.00000         50.0000         3000.0000000                   12346            "
        "123456.789000         55.50");

    // No peaks: the centre of mass has nothing to weigh.
    sp.peaks.clear();
    // With no peaks the total height is zero, and the line shows 0.0000 rather than a quotient.
    EXPECT_EQ(split_lines(format_peak_list(sp, options(false)))[4],
              "Center of Mass for the Assigned Window is     0.0000");
}

// In the frequency domain the row's m/z and frequency are computed from the peak's position, so a
// stale p.mz never reaches the file.
TEST(PeakListFile, FrequencyGridUsesTheCalibration)
{
    ScanParams sp;
    sp.domain = domain_frequency;
    sp.points = 1 << 16;
    PeakRecord p;
    p.position = 8000.25;
    p.height = 100;
    p.fwhm = 0.01;
    p.mz = 1.0;  // stale: the row follows the calibration
    sp.peaks.push_back(p);
    double mz = 0, f = 0;
    Pt_tomass(&p.position, &mz, 1, sp);
    Pt_tofreq(&p.position, &f, 1, sp);
    PeakListFileOptions o = options(false);
    o.mz_decimals = 4;
    const auto lines = split_lines(format_peak_list(sp, o));
    // The first eleven characters hold the m/z as " %10.4f", because mz_decimals is 4 here.
    EXPECT_EQ(lines[8].substr(0, 11), c_sprintf(" %10.4f", mz));
    EXPECT_NE(lines[8].find(c_sprintf("%14.6f", f)), std::string::npos);
}

// The list without S/N follows the walking segments only for calibration type 4; types 0, 1
// and 3 give the plain law, and the list with S/N always does.
TEST(PeakListFile, RowMzFollowsTheCalibrationType)
{
    ScanParams sp;
    sp.domain = domain_frequency_mz;
    sp.points = 1 << 16;
    sp.bandwidth = 1.0e6;
    sp.trap_voltage = 1.0;
    sp.cal_c = 2.0e5;
    sp.root_sign = 1;
    PeakRecord p;
    p.position = 8000.25;
    p.height = 100;
    p.fwhm = 0.01;
    sp.peaks.push_back(p);
    // One walking segment around the peak's frequency with its own, different law.
    const double f = p.position * sp.bandwidth / sp.points;
    calpair seg;
    // A different A makes the segment's law move the peak away from the plain law's m/z.
    seg.A = 0.9 * sp.cal_a;
    seg.B = sp.cal_b;
    seg.startfreq = f + 1000;
    seg.endfreq = f - 1000;
    sp.segments = {seg};
    sp.segment_count = 1;
    sp.segment_mode = 2;

    const auto row_mz = [](const ScanParams& r, bool with_sn) {
        PeakListFileOptions o = options(with_sn);
        o.mz_decimals = 4;
        return split_lines(format_peak_list(r, o))[8];
    };
    const auto starts_with = [](const std::string& row, double mz) {
        const std::string want = c_sprintf(" %10.4f", mz);
        return row.substr(0, want.size()) == want;
    };
    // Each calibration type is checked against both laws, so a row that used the wrong law would
    // fail.
    for (const int type : {cal_two_term, cal_root, cal_three_term, cal_walking}) {
        SCOPED_TRACE(type);
        sp.cal_type = type;
        double plain = 0, walking = 0;
        Pt_tomass(&p.position, &plain, 1, sp);
        Pt_tomass_walking(&p.position, &walking, 1, sp);
        if (type == cal_walking) {
            // The segments must move the peak, or the row could not tell them from no segments.
            ScanParams bare = sp;
            bare.segment_count = 0;
            double lawful = 0;
            Pt_tomass(&p.position, &lawful, 1, bare);
            // A shift of more than 1 m/z is far above the four decimals compared, so the row shows
            // which law was used.
            ASSERT_GT(std::abs(walking - lawful), 1.0);
            EXPECT_TRUE(starts_with(row_mz(sp, false), walking)) << row_mz(sp, false);
        } else {
            ASSERT_GT(std::abs(plain - walking), 1.0);  // the two laws must tell apart here
            EXPECT_TRUE(starts_with(row_mz(sp, false), plain)) << row_mz(sp, false);
        }
        // The list with S/N uses the plain law for every type, segments or not.
        EXPECT_TRUE(starts_with(row_mz(sp, true), plain)) << row_mz(sp, true);
    }
}

TEST(PeakListFile, WrittenAndReadBack)
{
    PopupResponder popups;
    const ScratchDir scratch;
    const std::string& dir = scratch.path();
    ScanParams sp;
    sp.domain = domain_frequency;
    sp.points = 1 << 16;
    for (int i = 0; i < 5; ++i) {
        PeakRecord p;
        // Positions run down from 20000.3 in steps of 3000, giving five well-separated peaks.
        p.position = 20000.0 - 3000.0 * i + 0.3;
        p.height = 100.0 + 37.5 * i;
        Pt_tomass(&p.position, &p.mz, 1, sp);
        Pt_tofreq(&p.position, &p.frequency, 1, sp);
        // The fwhm is chosen so that mz / fwhm is a whole resolving power, 50000 + 1000 i, which
        // the file stores as an integer, so the fwhm read back is exact.
        p.fwhm = p.mz / (50000.0 + 1000 * i);
        p.sn = 10 + i;
        sp.peaks.push_back(p);
    }
    for (bool with_sn : {false, true}) {
        std::string path = dir + (with_sn ? "/sn.pks" : "/plain.pks");
        PeakListFileOptions o = options(with_sn);
        o.y_ref = 200;
        ASSERT_EQ(write_peak_list(path, sp, o), 0);
        ScanParams back;
        // Nine stale records show that the reader sets the list to the five rows it reads.
        back.peaks.assign(9, PeakRecord{});
        ASSERT_EQ(Get_Tavix_Peak_List(path, &back), 0);
        ASSERT_EQ(back.peak_count, 5);
        ASSERT_EQ(back.peaks.size(), 5u);
        EXPECT_EQ(back.domain, domain_stick_list);
        // The axis has 5 points per peak plus the two ends: 5 * 5 + 2 = 27.
        EXPECT_EQ(back.points, 27);
        ASSERT_EQ(back.x_axis.size(), 27u);
        ASSERT_EQ(back.data.size(), 27u);
        // The ends lie 1 m/z outside the search range: 250 - 1 = 249 and 25000.5 + 1 = 25001.5.
        EXPECT_DOUBLE_EQ(back.x_axis[0], 249.0);
        EXPECT_DOUBLE_EQ(back.x_axis[26], 25001.5);
        for (int i = 0; i < 5; ++i) {
            const PeakRecord& want = sp.peaks[i];
            const PeakRecord& got = back.peaks[i];
            // The tolerances are half a unit in the last decimal written: five for the m/z, six
            // for the frequency.
            EXPECT_NEAR(got.mz, want.mz, 0.5e-5);
            // The height read back comes from the Scaled Abundance column, so it is the written
            // height times the scale of 2.
            EXPECT_NEAR(got.height, want.height * 2.0, 0.5e-4);  // scaled abundance, scale 2
            EXPECT_NEAR(got.frequency, want.frequency, 0.5e-6);
            EXPECT_NEAR(got.fwhm, got.mz / (50000.0 + 1000 * i), 1e-9);
            // A reopened list has flag -1 and S/N 0, and each peak's position is the index of its
            // stick, 5 i + 4, with a zero point just before it.
            EXPECT_EQ(got.flag, -1);
            EXPECT_EQ(got.sn, 0);
            EXPECT_EQ(got.position, 5.0 * i + 4);
            EXPECT_EQ(back.x_axis[5 * i + 4], got.mz);
            EXPECT_FLOAT_EQ(back.data[5 * i + 4], static_cast<float>(got.height));
            EXPECT_EQ(back.data[5 * i + 3], 0.0f);
        }
    }
    // Written again under the same name: replaced, not appended to.
    std::string path = dir + "/plain.pks";
    // Writing two peaks over a five-peak file must leave two, so the file is replaced and not
    // appended to.
    sp.peaks.resize(2);
    ASSERT_EQ(write_peak_list(path, sp, options(false)), 0);
    ScanParams back;
    ASSERT_EQ(Get_Tavix_Peak_List(path, &back), 0);
    EXPECT_EQ(back.peak_count, 2);
    EXPECT_TRUE(popups.log().empty());
    // An empty path and a path in a missing folder both give a negative return.
    EXPECT_LT(write_peak_list("", sp, options(false)), 0);
    EXPECT_LT(write_peak_list(dir + "/no/such/folder/x.pks", sp, options(false)), 0);
}

// A list keeps the polarity it was found in through a save and a reopening (the trap voltage's
// sign carries it), and a reopened list is known to hold no S/N, whatever its columns.
TEST(PeakListFile, ReopenedListKeepsItsIonModeAndHasNoSn)
{
    PopupResponder popups;
    const ScratchDir scratch;
    for (const double trap : {-2.0, 3.0}) {
        for (const bool with_sn : {false, true}) {
            SCOPED_TRACE(c_sprintf("trap %g, S/N column %d", trap, with_sn));
            ScanParams sp = own_axis_record();
            sp.trap_voltage = trap;
            // Its peaks carry nonzero S/N (55.5 and 7.25), so it does not count as a stored list
            // without S/N.
            EXPECT_FALSE(stored_list_without_sn(sp));  // its peaks carry S/N
            const std::string path = scratch.path() + "/list.pks";
            ASSERT_EQ(write_peak_list(path, sp, options(with_sn)), 0);
            ScanParams back;
            std::string name = path;
            ASSERT_EQ(Get_Tavix_Peak_List(name, &back), 0);
            // Only the sign of the trap voltage is compared, because it alone carries the
            // polarity.
            EXPECT_EQ(back.trap_voltage < 0, trap < 0);
            EXPECT_TRUE(stored_list_without_sn(back));
            // Saved again from the reopened list: the same second line.
            const std::string again = format_peak_list(back, options(false));
            // Seventeen characters are the length of either ion-mode line.
            const std::string second = again.substr(again.find('\n') + 1, 17);
            EXPECT_EQ(second, trap < 0 ? "NEGATIVE ION MODE" : "POSITIVE ION MODE");
        }
    }
    ScanParams none;
    none.domain = domain_stick_list;
    // A stick list with no peaks gives false.
    EXPECT_FALSE(stored_list_without_sn(none));  // no peaks: nothing to say
    EXPECT_TRUE(popups.log().empty());
}

TEST(PeakListFile, ReaderLayoutsAndFailures)
{
    PopupResponder popups;
    const ScratchDir scratch;
    const std::string& dir = scratch.path();
    // A list without the centre-of-mass line: rows from line 7, columns at characters 0, 17,
    // 52 and 72.
    std::string old_layout = "There were 3 Peaks found from m/z=   300.00    to m/z=   900.00.\n"
                             "POSITIVE ION MODE\n"
                             "Noise threshold: 5.000000        Peak threshold: 20.000000\n"
                             "\n"
                             "\n"
                             "\n";
    // Builds a 90-character row with each field at its fixed column, ending in CR LF; the extra
    // "\n" between the two rows puts a blank line between them.
    auto row = [](double mz, double ab, int rp, double f) {
        std::string r(90, ' ');
        auto put = [&r](size_t at, const std::string& s) { r.replace(at, s.size(), s); };
        put(0, c_sprintf("%.4f", mz));
        put(17, c_sprintf("%.4f", ab));
        put(52, c_sprintf("%d", rp));
        put(72, c_sprintf("%.2f", f));
        return r + "\r\n";
    };
    old_layout += row(400.5, 12.5, 40050, 118000.25) + "\n" + row(500.25, 100, 50025, 94000.5);
    // Only two of the three counted rows are there.
    const std::string scan = dir + "/scan7.Z";
    ASSERT_EQ(write_text_file_atomic(dir + "/scan7_Z.pks", old_layout), 0);
    std::string path = scan;
    ScanParams r;
    ASSERT_EQ(Get_Tavix_Peak_List(path, &r), 0);
    // The path is rewritten in place: "scan7.Z" becomes "scan7_Z.pks", the same mapping as
    // automatic_peak_list_name.
    EXPECT_EQ(path, dir + "/scan7_Z.pks");
    // The header claims 3 peaks, but the count follows the rows actually read.
    ASSERT_EQ(r.peak_count, 2);
    // With two peaks the axis has 5 * 2 + 2 = 12 points.
    EXPECT_EQ(r.points, 12);
    EXPECT_DOUBLE_EQ(r.peaks[0].mz, 400.5);
    EXPECT_DOUBLE_EQ(r.peaks[0].height, 12.5);
    // The fwhm is recovered as mz / resolving power.
    EXPECT_DOUBLE_EQ(r.peaks[0].fwhm, 400.5 / 40050);
    EXPECT_DOUBLE_EQ(r.peaks[1].frequency, 94000.5);
    // Sticks: two zero points in the gap, then the stick itself.
    EXPECT_DOUBLE_EQ(r.x_axis[0], 299.0);
    // The two gap points sit at thirds between the lower end (299) and the first stick, and
    // between consecutive sticks.
    EXPECT_DOUBLE_EQ(r.x_axis[1], 299.0 + (400.5 - 299.0) / 3);
    EXPECT_DOUBLE_EQ(r.x_axis[7], 400.5 + 2 * (500.25 - 400.5) / 3);
    EXPECT_DOUBLE_EQ(r.x_axis[11], 901.0);

    const std::string empty = dir + "/empty.pks";
    ASSERT_EQ(write_text_file_atomic(empty, ""), 0);
    path = empty;
    ASSERT_EQ(Get_Tavix_Peak_List(path, &r), 0);
    EXPECT_EQ(r.peak_count, 0);
    // An empty file still yields a two-point axis, from 100 to 1000.
    EXPECT_EQ(r.points, 2);
    EXPECT_EQ(r.x_axis, (std::vector<double>{100.0, 1000.0}));
    EXPECT_TRUE(popups.log().empty());

    path = dir + "/missing.pks";
    r.peaks.assign(1, PeakRecord{});
    // A missing file returns -1, leaves the caller's records untouched, and raises one popup that
    // names the file.
    EXPECT_EQ(Get_Tavix_Peak_List(path, &r), -1);
    EXPECT_EQ(r.peaks.size(), 1u);
    EXPECT_EQ(popups.count("missing.pks"), 1);
}

TEST(PeakListFile, AutomaticName)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/data/run1.dat", "/data/run1.pks"},
        {"/data/run1.Z", "/data/run1_Z.pks"},
        {"/data/x.tvx", "/data/x.pks"},
        {"ab", "ab.pks"},
    };
    for (const auto& [data, pks] : cases)
        EXPECT_EQ(automatic_peak_list_name(data), pks) << data;
}

TEST(PeakListRows, VisibleAndHiddenRows)
{
    // The last argument sets the m/z decimals (400.123), and the resolving power 40000.4 is
    // written as a whole number.
    EXPECT_EQ(visible_search_row(3, 400.123456, 118000.256, 12.5, 1250000, 40000.4, 17.25, 3),
              "\033p30c3\033p100c400.123\033p200c118000.26\033p300c12.5000\033p410c1250000.0000"
              "\033p520c40000\033p600c17.2500");
    EXPECT_EQ(visible_short_row(1, 400.5, 1.0, 2.0, 3.0, 4.6),
              "\033p30c1\033p100c400.5000\033p200c1.00\033p300c2.0000\033p410c3.0000\033p520c5");

    std::vector<PeakRecord> peaks(2);
    peaks[0] = {50, 100.5, 2000, 0.5, 0, 500, 9};
    peaks[1] = {200, 90.25, 2100, 0.25, 0, 450, 30};
    // With 200 as the reference height and 10 as the scale, height 50 gives abundance 50 * 100 /
    // 200 = 25 and scaled 500; fwhm_label holds the resolving power, 500 / 0.5 = 1000.
    const auto rows = search_value_rows(peaks, 200, 10, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_EQ(rows[0].position, 100.5);
    EXPECT_EQ(rows[0].height, 50);
    EXPECT_EQ(rows[0].fwhm, 0.5);
    EXPECT_EQ(rows[0].centroid_label, "500.000000");
    EXPECT_EQ(rows[0].abundance_label, "25.000000");
    EXPECT_EQ(rows[0].scaled_label, "500.000000");
    EXPECT_EQ(rows[0].fwhm_label, "1000.000000");
    EXPECT_EQ(rows[1].visible, visible_search_row(2, 450, 2100, 100, 2000, 1800, 30, 2));

    // Rebuilt from the hidden values with the current spectrum's calibration.
    ScanParams sp;
    sp.domain = domain_frequency;
    const std::vector<HiddenPeakValues> hidden = {{1, 100.5, 2000, 50, 9, 0.5}};
    // The hidden values are number, position, frequency, height, S/N and fwhm; the m/z is
    // recomputed from the position with sp, and the abundance is 50 * 100 / 400 = 12.5.
    const auto rebuilt = rebuild_visible_rows(hidden, sp, 400, 1, 4);
    const double mz = SPt_tomass(100.5, sp);
    EXPECT_EQ(rebuilt,
              std::vector<std::string>{visible_search_row(1, mz, 2000, 12.5, 50, mz / 0.5, 9, 4)});

    ScanParams list;
    list.domain = domain_stick_list;
    list.peaks = {{75, 9, 1234.5, 0.01, -1, 400.5, 0}};
    const auto stored = stored_peak_rows(list);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].sn, 12.0);
    EXPECT_EQ(stored[0].position, 9.0);
    // A stored list shows its height in both abundance columns, with resolving power 400.5 / 0.01
    // = 40050.
    EXPECT_EQ(stored[0].visible, visible_short_row(1, 400.5, 1234.5, 75, 75, 40050));
}

TEST(PeakListFile, SaveCommandsOnlyForTheSearchedSpectrum)
{
    PopupResponder popups;
    const ScratchDir scratch;
    const std::string& dir = scratch.path();
    ScanParams sp = own_axis_record();
    sp.path = dir + "/run1.dat";
    // Registers this spectrum and its current peaks as the source that the save commands accept.
    set_peak_list_source(&sp);

    ASSERT_EQ(save_peak_list_beside_data(&sp, options(false)), 0);
    EXPECT_TRUE(file_exists(dir + "/run1.pks"));
    // Queues the answer that the next file dialog will return.
    popups.file(dir + "/chosen.pks", VAL_NEW_FILE_SELECTED);
    ASSERT_EQ(save_peak_list_as(&sp, options(true)), 0);
    std::string text;
    ASSERT_TRUE(read_whole_file(dir + "/chosen.pks", text));
    EXPECT_NE(text.find("S/N"), std::string::npos);
    EXPECT_EQ(popups.last().title, "Print Peaks To File");
    // Cancelling the dialog is not an error, so the call returns 0.
    popups.file_cancel();
    EXPECT_EQ(save_peak_list_as(&sp, options(true)), 0);
    popups.file(dir + "/no/such/folder/x.pks");
    EXPECT_EQ(save_peak_list_as(&sp, options(true)), -1);
    EXPECT_EQ(popups.last().title, "File Error");

    // Another spectrum (or this one with other peaks) is refused before anything is written.
    ScanParams other = sp;
    other.path = dir + "/run2.dat";
    popups.clear_log();
    EXPECT_EQ(save_peak_list_beside_data(&other, options(false)), -1);
    EXPECT_FALSE(file_exists(dir + "/run2.pks"));
    EXPECT_EQ(popups.last().title, "Peak List");
    sp.peaks[0].height = 1;
    EXPECT_EQ(save_peak_list_as(&sp, options(false)), -1);
    EXPECT_EQ(popups.log().size(), 2u);
    // The registered source is shared state, so it is cleared to keep it from reaching later
    // tests.
    clear_peak_list_source();
}

// Lists saved from the peak-list panel, read as an LC-MS series, sum the same scaled
// abundances as the batch runs' lists of the same scans, with or without the S/N column.
TEST(PeakListFile, PanelListsSumInASeries)
{
    const ScratchDir scratch;
    const std::string& dir = scratch.path();
    // A zero height ends that scan's peaks, so the scans hold 2, 3 and 1 peaks.
    const double heights[3][3] = {{100, 250.5, 0}, {40, 60, 80}, {7.25, 0, 0}};
    // The batch list takes -1 where the scan has no time.
    const double times[3] = {30.5, 31.0, 0};  // 0: the list has no detection time
    PeakListFileOptions o = options(false);
    std::vector<std::string> panel_lists, batch_lists, panel_sn_lists;
    std::vector<float> want;
    for (int s = 0; s < 3; ++s) {
        ScanParams sp;
        sp.domain = domain_stick_list;
        sp.detect_time = times[s];
        std::vector<ListPeak> batch;
        double sum = 0;
        for (int k = 0; k < 3 && heights[s][k] > 0; ++k) {
            const double mz = 300.0 + 111.125 * k + s;
            sp.peaks.push_back({heights[s][k], 4.0 + 5 * k, 0, mz / 50000.0, 0, mz, 3.0});
            // Batch peaks hold the m/z, the height relative to y_ref 3000 (height / 30), and the
            // scaled abundance.
            batch.push_back({mz, heights[s][k] / 30.0, heights[s][k] * o.scale});
            sum += heights[s][k] * o.scale;
        }
        want.push_back(static_cast<float>(sum));
        const std::string stem = dir + "/scan" + std::to_string(s);
        panel_lists.push_back(stem + "_Z.pks");
        panel_sn_lists.push_back(stem + "_sn_Z.pks");
        batch_lists.push_back(stem + "_batch_Z.pks");
        ASSERT_EQ(write_peak_list(panel_lists.back(), sp, o), 0);
        ASSERT_EQ(write_peak_list(panel_sn_lists.back(), sp, options(true)), 0);
        ASSERT_EQ(write_text_file_atomic(batch_lists.back(),
                                         batch_list(batch, times[s] > 0 ? times[s] : -1)),
                  0);
    }
    PopupResponder popups;
    // All three kinds of list must give the same sums, and the same axis in which the scan without
    // a time sits at 2.0.
    for (const auto* lists : {&panel_lists, &panel_sn_lists, &batch_lists}) {
        ScanParams rec;
        ASSERT_EQ(Get_Tavix_Lcms_Data(3, *lists, &rec), 0);
        EXPECT_EQ(rec.data, want);
        EXPECT_EQ(rec.x_axis, (std::vector<double>{30.5, 31.0, 2.0}));
    }
    EXPECT_TRUE(popups.log().empty());
}
