#include "batch/ui/batch_run_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../../datafiles/mzml_files.h"
#include "../../datafiles/tavix_files.h"
#include "batch/batch_state.h"
#include "batch_ui_test.h"
#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/frequency_file.h"
#include "panels/batch.h"
#include "panels/dadereri.h"
#include "peaks/peak_search.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/peak_list_panels.h"
#include "peaks/ui/peak_search_panel.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/base/text.h"
#include "platform/base/workers.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "process/process_chain.h"
#include "program_state.h"
#include "shell/main_menu.h"
#include "shell/process_menu.h"

namespace {

namespace fs = std::filesystem;
using namespace batch_ui_test;

std::string tavix_file(const ScratchDir& dir, const std::string& name)
{
    TavixBytes b;
    b.lines({"Halvoran Data File v4.00", "Storage Type: float", "Data Points: 16384",
             "Bandwidth: 250000", "Data:"});
    b.samples(three_tones(16384, 250000.0));
    return b.write(dir.file(name));
}

class BatchRun : public BatchPanelsTest {
protected:
    void SetUp() override
    {
        BatchPanelsTest::SetUp();
        good = {tavix_file(dir, "b_1.dat"), tavix_file(dir, "C_2.dat")};
        bad = dir.file("a_bad.dat");
        std::ofstream(bad) << "not a data file\n";
        ScanParams spectrum;
        spectrum.domain = domain_frequency_mz;
        spectrum.points = 4096;
        spectrum.bandwidth = 250000;
        spectrum.data.assign(4096, 1.0);
        spectrum.cal_type = 0;
        hfd = dir.file("d_3.hfd");
        ASSERT_EQ(StoreHFDFile(spectrum, hfd), 0);
        for (const std::string& f : inputs())
            before.push_back(read_all(f));
    }

    void TearDown() override
    {
        winzip_on = 0;
        temp_dir.clear();
        if (batch_panel > 0 && is_panel_handle(batch_panel))
            discard_panel(batch_panel);
        batch_panel = 0;
        batch_running = false;
    }

    std::vector<std::string> inputs() const { return {good[0], good[1], bad, hfd}; }

    // The menu item with the files chosen, then the panel's Process button.
    void open_panel(PopupResponder& popups) { open_panel(popups, inputs()); }
    void open_panel(PopupResponder& popups, const std::vector<std::string>& files,
                    int item = PARENTMENU_FILE_BATCH_TAVIX)
    {
        popups.files(files);
        MenuBatchCallback(0, item, nullptr, 0);
        ASSERT_GT(batch_panel, 0);
    }
    void include_regions(const std::vector<std::pair<double, double>>& regions)
    {
        set_ctrl_val(batch_panel, BATCH_INC_NOTCHNUM, static_cast<int>(regions.size()));
        NotchNumBatch_callback(batch_panel, BATCH_INC_NOTCHNUM, EVENT_COMMIT, nullptr, 0, 0);
        for (size_t r = 0; r < regions.size(); ++r) {
            set_table_cell_val(batch_panel, BATCH_INC_TABLE, 1, int(r) + 1, regions[r].first);
            set_table_cell_val(batch_panel, BATCH_INC_TABLE, 2, int(r) + 1, regions[r].second);
        }
    }
    void process(PopupResponder& popups)
    {
        popups.clear_log();
        StartBatch(batch_panel, BATCH_OK, EVENT_COMMIT, nullptr, 0, 0);
    }

    ScratchDir dir;
    std::vector<std::string> good;
    std::string bad, hfd;
    std::vector<std::string> before;
};

// A run over good, unreadable and already-processed files: lists for the good ones only, one
// popup (the end message), every input as it was.
TEST_F(BatchRun, ARunListsEachGoodFileAndEndsWithAnHonestSummary)
{
    PopupResponder popups;
    open_panel(popups);
    EXPECT_EQ(batch_files.front(), bad);  // by name, ignoring case
    EXPECT_EQ(batch_files[2], good[1]);
    process(popups);

    ASSERT_EQ(popups.log().size(), 1u);
    const PopupLogEntry end = popups.last();
    EXPECT_EQ(end.title, "Batch Finished");
    EXPECT_EQ(end.text.rfind("Batch File Processing Finished.\n3 of 4 files done, 1 failed.", 0),
              0u)
        << end.text;
    EXPECT_NE(end.text.find("a_bad.dat: could not be read"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.file("b_1_dat.pks")));
    EXPECT_TRUE(fs::exists(dir.file("C_2_dat.pks")));
    for (const std::string& name : dir.entries())
        EXPECT_TRUE(name.find(".pks") == std::string::npos || name.rfind("b_1", 0) == 0 ||
                    name.rfind("C_2", 0) == 0)
            << name;
    const std::vector<std::string> in = inputs();
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(read_all(in[i]), before[i]) << in[i];

    const BatchRunTally& t = last_batch_tally();
    ASSERT_EQ(t.outcomes().size(), 4u);
    EXPECT_EQ(t.outcomes()[1].stage, BatchFileStage::written);
    EXPECT_EQ(t.outcomes()[3].stage, BatchFileStage::read);
    EXPECT_FALSE(t.outcomes()[3].failed);
    bool tagged = false;
    for (const std::string& line : console_lines())
        tagged = tagged || line.find("a_bad.dat: File Input Error") != std::string::npos;
    EXPECT_TRUE(tagged);
    EXPECT_EQ(batch_panel, 0);
    EXPECT_TRUE(batch_files.empty());
    EXPECT_FALSE(batch_running);
}

// A file cut in half is read on (its missing samples as 0) and listed, but the end message names
// it with its sample counts instead of counting it among the files done without a word.
TEST_F(BatchRun, AFileCutShortIsNamedInTheEndMessage)
{
    TavixBytes b;
    b.lines({"Halvoran Data File v4.00", "Storage Type: float", "Data Points: 16384",
             "Bandwidth: 250000", "Data:"});
    std::vector<float> half = three_tones(16384, 250000.0);
    half.resize(8192);
    b.samples(half);
    const std::string cut = b.write(dir.file("e_cut.dat"));
    PopupResponder popups;
    open_panel(popups, {good[0], cut, bad});
    process(popups);
    ASSERT_EQ(popups.log().size(), 1u);
    const std::string end = popups.last().text;
    EXPECT_EQ(end.rfind("Batch File Processing Finished.\n2 of 3 files done, 1 short, 1 failed.\n"
                        "a_bad.dat: could not be read: File Input Error: Not Valid TAVIX Data "
                        "File Format " +
                            bad +
                            ": the first line is not a TAVIX header: \"not a data file\".\n"
                            "e_cut.dat: cut short, 8192 of 16384 samples (the rest read as 0)",
                        0),
              0u)
        << end;
    const BatchRunTally& t = last_batch_tally();
    ASSERT_EQ(t.outcomes().size(), 3u);
    const BatchFileOutcome& o = t.outcomes()[2];
    EXPECT_EQ(o.path, cut);
    EXPECT_TRUE(o.cut_short);
    EXPECT_FALSE(o.failed);
    EXPECT_EQ(o.stage, BatchFileStage::written);
    EXPECT_FALSE(t.outcomes()[1].cut_short);
    EXPECT_TRUE(fs::exists(dir.file("e_cut_dat.pks")));
    EXPECT_TRUE(console_has("e_cut.dat: peak list written from a file cut short (8192 of 16384 "
                            "samples)."));
    // Without a short file the message keeps its plain form.
    open_panel(popups, {good[0]});
    process(popups);
    EXPECT_EQ(popups.last().text, "Batch File Processing Finished.\n1 of 1 files done, 0 failed.");
}

// A file that cannot be opened (here a path through a file, as a file without read permission
// for a user) is named in the end message with the system's reason, and a file of another
// format with the reader's: not only "could not be read".
TEST_F(BatchRun, AnUnreadableFileSaysWhyInTheEndMessage)
{
    const std::string plain = dir.file("plain.dat");
    std::ofstream(plain) << "";
    const std::string through = plain + "/x.dat";
    PopupResponder popups;
    open_panel(popups, {bad, through});
    process(popups);
    ASSERT_EQ(popups.log().size(), 1u);
    const std::string end = popups.last().text;
    EXPECT_NE(end.find("\na_bad.dat: could not be read: File Input Error: Not Valid TAVIX Data "
                       "File Format"),
              std::string::npos)
        << end;
    EXPECT_NE(end.find("\nx.dat: could not be read: File Input Error: The file cannot be opened: " +
                       through + ": " + std::strerror(ENOTDIR)),
              std::string::npos)
        << end;
}

// A raw file without its mzML conversion says that this is why it holds no readable scan.
TEST_F(BatchRun, ARawFileWithoutItsConversionSaysSo)
{
    const std::string raw = dir.file("noconv.raw");
    std::ofstream(raw) << "raw\n";
    PopupResponder popups;
    open_panel(popups, {raw}, PARENTMENU_FILE_BATCH_XCALIBUR);
    process(popups);
    EXPECT_NE(popups.last().text.find("noconv.raw: holds no readable scan: no mzML conversion of "
                                      "it (noconv.mzML) lies beside it"),
              std::string::npos)
        << popups.last().text;
}

// Silent mode stays silent after an unknown format, and everything comes back at the end.
TEST_F(BatchRun, SilentModeSurvivesAnUnreadableFile)
{
    PopupResponder popups;
    open_panel(popups);
    set_ctrl_val(batch_panel, BATCH_SILENT, 1);
    process(popups);
    EXPECT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.count("3 of 4 files done, 1 failed."), 1);
    EXPECT_EQ(silent_batch, 0);
    EXPECT_EQ(quietbatch_panel, 0);
    EXPECT_TRUE(fs::exists(dir.file("C_2_dat.pks")));
}

// Refusals before the first file: the panel stays, nothing is written.
TEST_F(BatchRun, RecalibrateWithoutAnATermDoesNotStart)
{
    PopupResponder popups;
    open_panel(popups);
    set_ctrl_val(batch_panel, BATCH_RECAL, 1);
    set_ctrl_val(batch_panel, BATCH_A, 0.0);
    process(popups);
    EXPECT_EQ(popups.count("Batch Error"), 1);
    EXPECT_GT(batch_panel, 0);
    EXPECT_FALSE(batch_running);
    EXPECT_FALSE(fs::exists(dir.file("b_1_dat.pks")));
    // A second menu item while the panel is open is refused.
    popups.clear_log();
    MenuBatchCallback(0, PARENTMENU_FILE_BATCH_ODYSSEY, nullptr, 0);
    EXPECT_EQ(popups.count("Batch Error"), 1);
    EXPECT_EQ(batch_file_type, 0);
    CancelBatch(batch_panel, BATCH_CANCEL, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(batch_panel, 0);
    EXPECT_TRUE(batch_files.empty());
}

// "THRASH Data" changes two labels and the dimming only.
TEST_F(BatchRun, ThrashDataRelabelsTwoControls)
{
    PopupResponder popups;
    open_panel(popups);
    set_ctrl_val(batch_panel, BATCH_THRASH, 1);
    ThrashPeaksCallback(batch_panel, BATCH_THRASH, EVENT_COMMIT, nullptr, 0, 0);
    std::string label;
    get_ctrl_attr(batch_panel, BATCH_FPMINWIDTH, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "Minimum Signal to Noise");
    get_ctrl_attr(batch_panel, BATCH_FPTHRESD, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "Fit Threshold:");
    EXPECT_EQ(ctrl_int(batch_panel, BATCH_FINDPEAKS), 1);
}

// The Relative/Absolute switch reads the mode in force, and the threshold fields say what their
// numbers are, from the panel's opening on.
TEST_F(BatchRun, TheThresholdSwitchShowsTheModeInForce)
{
    PopupResponder popups;
    open_panel(popups);
    const auto label = [](int control) {
        std::string text;
        get_ctrl_attr(batch_panel, control, ATTR_LABEL_TEXT, text);
        return text;
    };
    const auto labels = [&] {
        return label(BATCH_FPRELATIVE) + " | " + label(BATCH_FPTHRESD) + " | " +
               label(BATCH_FPNOISETHRESD);
    };
    EXPECT_EQ(labels(), "Absolute | Threshold (intensity): | Noise Threshold (intensity):");
    ui_test_click(batch_panel, BATCH_FPRELATIVE);
    EXPECT_EQ(ctrl_int(batch_panel, BATCH_FPRELATIVE), 1);
    EXPECT_EQ(labels(), "Relative | Threshold (%): | Noise Threshold (%):");
    // Back from THRASH's labels, the threshold says its mode again.
    set_ctrl_val(batch_panel, BATCH_THRASH, 1);
    ThrashPeaksCallback(batch_panel, BATCH_THRASH, EVENT_COMMIT, nullptr, 0, 0);
    set_ctrl_val(batch_panel, BATCH_THRASH, 0);
    ThrashPeaksCallback(batch_panel, BATCH_THRASH, EVENT_COMMIT, nullptr, 0, 0);
    FindPeaksCallback(batch_panel, BATCH_FINDPEAKS, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(label(BATCH_FPTHRESD), "Threshold (%):");
    ui_test_click(batch_panel, BATCH_FPRELATIVE);
    EXPECT_EQ(labels(), "Absolute | Threshold (intensity): | Noise Threshold (intensity):");
}

// The conversion with the dialog cancelled still says it is complete, honestly.
TEST_F(BatchRun, ConversionWithNoFileStillEnds)
{
    PopupResponder popups;
    MenuBatchCallback(0, PARENTMENU_FILE_BATCH_XMASS, nullptr, 0);
    EXPECT_EQ(popups.last().title, "Conversion Complete");
    EXPECT_NE(popups.last().text.find("0 of 0 files converted."), std::string::npos);
    popups.clear_log();
    popups.files({good[0], bad});
    MenuBatchCallback(0, PARENTMENU_FILE_BATCH_XMASS, nullptr, 0);
    int messages = 0;
    for (const PopupLogEntry& e : popups.log())
        messages += e.kind == "message";
    ASSERT_EQ(messages, 1);
    EXPECT_NE(popups.last().text.find("1 of 2 files converted."), std::string::npos)
        << popups.last().text;
    EXPECT_TRUE(fs::exists(dir.file("b_1/1/fid")));
    EXPECT_FALSE(batch_running);
}

// ---- Thermo raw files ------------------------------------------------------------------------

// A raw file stands for the mzML conversion beside it. Scan s holds triangles at m/z 650, 700 and
// 750; its tallest is the s-th, so each list has its own 100 % peak. `unreadable` leaves that
// scan's intensities out.
std::string thermo_file(const ScratchDir& dir, int scans, int unreadable = 0)
{
    const double centres[3] = {650.0, 700.0, 750.0};
    std::vector<TestMzmlSpectrum> spectra;
    for (int s = 1; s <= scans; ++s) {
        TestMzmlSpectrum sp;
        sp.id = thermo_id(s);
        const int n = 20001;
        for (int i = 0; i < n; ++i)
            sp.mz.values.push_back(600.0 + i * 0.01);
        sp.intensity.values.assign(n, 0.0);
        for (int k = 0; k < 3; ++k) {
            const double h = k == (s - 1) % 3 ? 1000.0 : 300.0 + 100.0 * k;
            const long c = std::lround((centres[k] - 600.0) / 0.01);
            for (long j = -5; j <= 5; ++j)
                sp.intensity.values[static_cast<size_t>(c + j)] +=
                    h * (1.0 - static_cast<double>(std::abs(j)) / 6.0);
        }
        sp.intensity.written = s != unreadable;
        spectra.push_back(sp);
    }
    write_test_file(dir.file("run.mzML"), test_mzml(spectra, false));
    write_test_file(dir.file("run.raw"), "raw\n");
    return dir.file("run.raw");
}

// Every scan of a raw file gets its own list, its tallest peak at 100.
TEST_F(BatchRun, AThermoFileListsEachScanAgainstItsOwnTallestPeak)
{
    const std::string raw = thermo_file(dir, 3);
    const std::string mzml = read_all(dir.file("run.mzML"));
    PopupResponder popups;
    open_panel(popups, {raw}, PARENTMENU_FILE_BATCH_XCALIBUR);
    process(popups);
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_NE(popups.last().text.find("1 of 1 files done, 0 failed."), std::string::npos);
    const double centres[3] = {650.0, 700.0, 750.0};
    for (int s = 1; s <= 3; ++s) {
        const std::string list = dir.file(c_sprintf("run_raw_%04d.pks", s));
        ASSERT_TRUE(fs::exists(list)) << list;
        const auto rows = list_rows(list);
        ASSERT_EQ(rows.size(), 3u) << list;
        const auto tallest =
            *std::max_element(rows.begin(), rows.end(),
                              [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_NEAR(tallest.second, 100.0, 1e-3) << list;
        EXPECT_NEAR(tallest.first, centres[s - 1], 1e-3) << list;
    }
    EXPECT_FALSE(fs::exists(dir.file("run_raw_0004.pks")));
    EXPECT_EQ(read_all(dir.file("run.mzML")), mzml);
    EXPECT_EQ(last_batch_tally().outcomes().at(0).stage, BatchFileStage::written);
}

// Stop during a raw file ends its scans; the end message still comes.
TEST_F(BatchRun, StopDuringAThermoFileEndsItsScans)
{
    const std::string raw = thermo_file(dir, 3, 2);
    PopupResponder popups;
    open_panel(popups, {raw}, PARENTMENU_FILE_BATCH_XCALIBUR);
    OnConsoleLine stop("scan 2 could not be read", [] { stop_batch = 1; });
    process(popups);
    EXPECT_TRUE(stop.done());
    EXPECT_TRUE(fs::exists(dir.file("run_raw_0001.pks")));
    EXPECT_FALSE(fs::exists(dir.file("run_raw_0002.pks")));
    EXPECT_FALSE(fs::exists(dir.file("run_raw_0003.pks")));
    EXPECT_TRUE(console_has("run.raw: stopped before scan 3 of 3."));
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().title, "Batch Finished");
    EXPECT_EQ(batch_panel, 0);
}

// ---- a whole run with its summaries -----------------------------------------------------------

// Three good files of one group (one packed as ".Z"), a file that already holds a spectrum and
// an unreadable one; maxima in two regions, with the group statistics.
class BatchRunSummaries : public BatchRun {
protected:
    void SetUp() override
    {
        BatchRun::SetUp();
        files = {tavix_file(dir, "g_1.dat"), tavix_file(dir, "g_2.dat")};
        ScratchDir packing;
        tavix_file(packing, "g_3.dat");
        ASSERT_EQ(zip1(packing.file("g_3.dat"), dir.path()), 0);
        files.push_back(dir.file("g_3.dat.Z"));
        fs::copy_file(hfd, dir.file("h_4.hfd"));
        files.push_back(dir.file("h_4.hfd"));
        fs::copy_file(bad, dir.file("x_bad.dat"));
        files.push_back(dir.file("x_bad.dat"));
        for (const std::string& f : files)
            bytes.push_back(read_all(f));
        winzip_on = 1;
        temp_dir = unpacked.path();
        summary = dir.file("maxima.csv");
    }

    void start(PopupResponder& popups)
    {
        open_panel(popups, files);
        set_ctrl_val(batch_panel, BATCH_MAX, 1);
        set_ctrl_val(batch_panel, BATCH_STATS, 1);
        include_regions({{590.0, 610.0}, {890.0, 910.0}});
        popups.clear_log();
        popups.file(summary, VAL_NEW_FILE_SELECTED);
        StartBatch(batch_panel, BATCH_OK, EVENT_COMMIT, nullptr, 0, 0);
    }

    // Only the summary's file dialog before the first file, then the end message: nothing modal
    // in between.
    void expect_no_popup_during_the_run(const PopupResponder& popups)
    {
        const std::vector<PopupLogEntry> log = popups.log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].kind, "file");
        EXPECT_EQ(log[1].title, "Batch Finished");
    }

    // The summary's row of a group: members, then per region mean and sdev of m/z and S/N.
    std::vector<double> group_row(const std::vector<std::string>& lines, const std::string& key)
    {
        for (const std::string& line : lines)
            if (line.rfind(key + ",", 0) == 0) {
                std::vector<double> v;
                std::stringstream ss(line.substr(key.size() + 1));
                std::string field;
                while (std::getline(ss, field, ','))
                    v.push_back(std::stod(field));
                return v;
            }
        return {};
    }

    ScratchDir unpacked;
    std::vector<std::string> files, bytes;
    std::string summary;
};

TEST_F(BatchRunSummaries, ListsMaximaAndGroupStatisticsWithoutAPopup)
{
    PopupResponder popups;
    start(popups);
    expect_no_popup_during_the_run(popups);
    EXPECT_NE(popups.last().text.find("4 of 5 files done, 1 failed.\nx_bad.dat: could not be read"),
              std::string::npos)
        << popups.last().text;
    for (const char* list : {"g_1_dat.pks", "g_2_dat.pks", "g_3.dat_Z.pks"})
        EXPECT_TRUE(fs::exists(dir.file(list))) << list;
    EXPECT_FALSE(fs::exists(dir.file("h_4_hfd.pks")));
    EXPECT_FALSE(fs::exists(dir.file("x_bad_dat.pks")));
    // The packed file is the same transient: the same list (named after its last '.').
    EXPECT_EQ(read_all(dir.file("g_3.dat_Z.pks")), read_all(dir.file("g_1_dat.pks")));

    const std::vector<std::string> lines = lines_of(read_all(summary));
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Filename, , Max Mass 1, Max Amp 1, Max Mass 2, Max Amp 2");
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(lines[i + 1].rfind(files[i] + ",", 0), 0u) << lines[i + 1];
    double mz1 = 0, amp1 = 0, mz2 = 0, amp2 = 0;
    ASSERT_EQ(std::sscanf(lines[1].c_str() + files[0].size(), ", , %lf, %lf, %lf, %lf", &mz1, &amp1,
                          &mz2, &amp2),
              4);
    EXPECT_NEAR(mz1, 600.0, 2.0);
    EXPECT_NEAR(mz2, 900.0, 2.0);
    EXPECT_GT(amp1, 0.0);
    EXPECT_NE(lines[5].find(", , 0.000000, -1.000000, 0.000000, -1.000000"), std::string::npos);
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7].rfind("Filegroup, Number of members", 0), 0u);
    const std::vector<double> g = group_row(lines, dir.file("g"));
    ASSERT_EQ(g.size(), 9u);
    EXPECT_EQ(g[0], 3);
    EXPECT_NEAR(g[1], mz1, 1e-6);
    EXPECT_NEAR(g[2], 0.0, 1e-6);
    EXPECT_NEAR(g[5], mz2, 1e-6);

    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(read_all(files[i]), bytes[i]) << files[i];
    EXPECT_TRUE(fs::is_empty(unpacked.path()));
}

// Stop after the first file: the summary holds that file and the statistics all the same.
TEST_F(BatchRunSummaries, StopAfterTheFirstFileStillWritesTheSummary)
{
    PopupResponder popups;
    OnConsoleLine stop("g_1.dat: peak list written.", [] { stop_batch = 1; });
    start(popups);
    EXPECT_TRUE(stop.done());
    expect_no_popup_during_the_run(popups);
    EXPECT_NE(popups.last().text.find("1 of 5 files done, 0 failed."), std::string::npos)
        << popups.last().text;
    EXPECT_TRUE(console_has("Batch stopped: 4 of 5 files not processed."));
    EXPECT_TRUE(fs::exists(dir.file("g_1_dat.pks")));
    EXPECT_FALSE(fs::exists(dir.file("g_2_dat.pks")));
    const std::vector<std::string> lines = lines_of(read_all(summary));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1].rfind(files[0] + ",", 0), 0u);
    EXPECT_EQ(lines[2], "");
    const std::vector<double> g = group_row(lines, dir.file("g"));
    ASSERT_EQ(g.size(), 9u);
    EXPECT_EQ(g[0], 3);  // members of the run, one of them searched
    EXPECT_NEAR(g[1], 600.0, 2.0);
    EXPECT_EQ(long_run_holder(), "");
}

// A file that holds a spectrum already gets no list with auto-calibration on either: an earlier
// list of its name stays, and the summaries have no row of it.
TEST_F(BatchRun, AutoCalibrationLeavesAFileHoldingASpectrumAlone)
{
    const std::string earlier = dir.file("d_3_hfd.pks");
    std::ofstream(earlier) << "an earlier list\n";
    const std::string ref = dir.file("masses.ref");
    std::ofstream(ref) << "; reference\n600.0\n900.0\n1300.0\n";
    PopupResponder popups;
    open_panel(popups, {good[0], hfd});
    set_ctrl_val(batch_panel, BATCH_AUTOCAL, 1);
    popups.clear_log();
    popups.file(ref);
    StartBatch(batch_panel, BATCH_OK, EVENT_COMMIT, nullptr, 0, 0);
    const std::vector<PopupLogEntry> log = popups.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].title, "Batch Finished");
    EXPECT_EQ(read_all(earlier), "an earlier list\n");
    const BatchRunTally& t = last_batch_tally();
    ASSERT_EQ(t.outcomes().size(), 2u);
    EXPECT_EQ(t.outcomes()[1].stage, BatchFileStage::read);
    EXPECT_FALSE(t.outcomes()[1].failed);
    // The searched file's calibrated list comes from the rows auto-calibration worked on.
    EXPECT_EQ(t.outcomes()[0].stage, BatchFileStage::written);
    EXPECT_FALSE(list_rows(dir.file("b_1_dat.pks")).empty());
    for (const char* name : autocal_summary_names) {
        ASSERT_TRUE(fs::exists(dir.file(name))) << name;
        EXPECT_EQ(read_all(dir.file(name)).find("d_3"), std::string::npos) << name;
    }
    EXPECT_EQ(read_all(hfd), before[3]);
}

// A file without peaks says why: a range outside its spectrum or thresholds nothing reaches.
TEST_F(BatchRun, AFileWithoutPeaksSaysWhy)
{
    struct Case {
        double start, end, threshold;
        const char* reason;
    };
    const Case cases[] = {
        {20.0, 30.0, 2.0,
         "its search range m/z 20.00 to 30.00 lies outside its spectrum (Incorrect Mass Range)"},
        {500.0, 1600.0, 1e12, "no peak above the thresholds between m/z 500.00 and 1600.00"},
    };
    for (const Case& c : cases) {
        PopupResponder popups;
        open_panel(popups, {good[0]});
        set_ctrl_val(batch_panel, BATCH_FPSTART, c.start);
        set_ctrl_val(batch_panel, BATCH_FPEND, c.end);
        set_ctrl_val(batch_panel, BATCH_FPTHRESD, c.threshold);
        process(popups);
        ASSERT_EQ(last_batch_tally().outcomes().size(), 1u);
        EXPECT_EQ(last_batch_tally().outcomes()[0].reason, c.reason);
        EXPECT_NE(popups.last().text.find(std::string("b_1.dat: ") + c.reason), std::string::npos)
            << popups.last().text;
    }
}

// ---- one long run at a time -------------------------------------------------------------------

// While a run goes on, what it uses is refused with the guard's message (on the standard-I/O
// window, so that no popup holds the run), and the batch panel's close box asks the Stop
// question between files.
TEST_F(BatchRun, DuringARunItsCommandsAreRefusedAndTheCloseBoxStops)
{
    PopupResponder popups;
    open_panel(popups, {good[0], good[1]});
    std::string holder;
    bool other_run = true;
    OnConsoleLine during("b_1.dat: peak list written.", [&] {
        holder = long_run_holder();
        other_run = LongRun("THRASH").owns();
        MenuBatchCallback(0, PARENTMENU_FILE_BATCH_ODYSSEY, nullptr, 0);
        MenuBatchCallback(0, PARENTMENU_FILE_BATCH_QIVSPECIAL, nullptr, 0);
        find_peaks_command();
        find_peak_options_command();
        process_options_command();
        process_current_spectrum();
        main_menu_handlers().at(PARENTMENU_ANALYZE_CALIBRATE)(0, 0, nullptr, 0);
        main_menu_handlers().at(PARENTMENU_ANALYZE_RECALIBRATE)(0, 0, nullptr, 0);
        ui_test_close_panel(batch_panel);
    });
    popups.confirm(1);  // the Stop question
    process(popups);
    EXPECT_TRUE(during.done());
    EXPECT_EQ(holder, kBatchRunName);
    EXPECT_FALSE(other_run);
    EXPECT_EQ(popups.count("Batch File Processing is running."), 0);
    int refusals = 0;
    for (const std::string& line : console_lines())
        refusals += line == "Busy: Batch File Processing is running. Stop it or wait until it has "
                            "finished.";
    EXPECT_EQ(refusals, 8);
    EXPECT_EQ(popups.count("Are you sure you want to stop batch processing?"), 1);
    EXPECT_TRUE(fs::exists(dir.file("b_1_dat.pks")));
    EXPECT_FALSE(fs::exists(dir.file("C_2_dat.pks")));
    EXPECT_EQ(popups.last().title, "Batch Finished");
    EXPECT_EQ(popups.last().text.rfind("Batch File Processing stopped after 1 of 2 files.\n", 0),
              0u)
        << popups.last().text;
    EXPECT_EQ(batch_file_type, 0);
    EXPECT_EQ(long_run_holder(), "");
    EXPECT_EQ(batch_panel, 0);
}

// Spectrum > Process pressed during a run is refused without a popup: the refusal waits for
// nobody, and the run goes on to list every file.
TEST_F(BatchRun, ARefusalDuringARunDoesNotHoldIt)
{
    PopupResponder popups;
    open_panel(popups, {good[0], good[1]});
    OnConsoleLine during("b_1.dat: peak list written.", [] { process_current_spectrum(); });
    process(popups);
    EXPECT_TRUE(during.done());
    ASSERT_EQ(popups.log().size(), 1u) << popups.log().front().text;
    EXPECT_EQ(popups.last().text.rfind("Batch File Processing Finished.\n2 of 2 files done", 0), 0u)
        << popups.last().text;
    EXPECT_TRUE(console_has("Busy: Batch File Processing is running."));
    EXPECT_TRUE(fs::exists(dir.file("C_2_dat.pks")));
    // Once the run has ended, a refusal is a popup again.
    LongRun thrash("THRASH");
    popups.clear_log();
    EXPECT_TRUE(refuse_during_long_run());
    EXPECT_EQ(popups.count("THRASH is running."), 1);
}

// The Stop button pressed while a file is in hand (as while the first Qiv file's layout panel
// waits): its question is not answered by the file's popup sink but asked between files, and Yes
// ends the run there.
TEST_F(BatchRun, StopPressedDuringAFileIsAskedBetweenFiles)
{
    PopupResponder popups;
    open_panel(popups, {bad, good[0], good[1]});
    OnConsoleLine press("a_bad.dat: File Input Error",
                        [] { ui_test_click(batch_panel, BATCH_STOP); });
    popups.confirm(1);
    process(popups);
    EXPECT_TRUE(press.done());
    EXPECT_EQ(popups.count("Are you sure you want to stop batch processing?"), 1);
    EXPECT_FALSE(console_has("not asked during")) << "the sink answered the Stop question";
    EXPECT_TRUE(console_has("Batch stopped: 2 of 3 files not processed."));
    EXPECT_FALSE(fs::exists(dir.file("b_1_dat.pks")));
    EXPECT_EQ(popups.last().title, "Batch Finished");
    EXPECT_EQ(stop_batch, 1);
}

// Another long run refuses the batch: at the menu, and at Process on a panel opened before.
TEST_F(BatchRun, AnotherLongRunRefusesTheBatch)
{
    PopupResponder popups;
    open_panel(popups);
    {
        LongRun thrash("THRASH");
        ASSERT_TRUE(thrash.owns());
        process(popups);
        EXPECT_EQ(popups.count("THRASH is running."), 1);
        EXPECT_FALSE(fs::exists(dir.file("b_1_dat.pks")));
        EXPECT_GT(batch_panel, 0);
        CancelBatch(batch_panel, BATCH_CANCEL, EVENT_COMMIT, nullptr, 0, 0);
        popups.clear_log();
        popups.files(inputs());
        MenuBatchCallback(0, PARENTMENU_FILE_BATCH_TAVIX, nullptr, 0);
        EXPECT_EQ(popups.count("THRASH is running."), 1);
        EXPECT_EQ(batch_panel, 0);
        MenuBatchCallback(0, PARENTMENU_FILE_BATCH_XMASS, nullptr, 0);
        EXPECT_EQ(popups.count("Conversion Complete"), 0);
    }
    open_panel(popups);
    process(popups);
    EXPECT_TRUE(fs::exists(dir.file("b_1_dat.pks")));
}

}  // namespace

namespace {

struct UserSearch {
    double low, high, min_width;
    float peak, noise;
    int relative;
    bool operator==(const UserSearch&) const = default;
};
UserSearch user_search()
{
    const PeakSearchSettings& s = search_settings;
    return {s.search_low_mz,  s.search_high_mz,  s.min_peak_width,
            s.peak_threshold, s.noise_threshold, s.relative_thresholds};
}

std::vector<double> found_mz(const ScanParams& sp)
{
    std::vector<double> mz;
    for (const PeakRecord& p : sp.peaks)
        mz.push_back(p.mz);
    return mz;
}

}  // namespace

// A batch runs on its own settings and peak panels: a spectrum the user had searched before is
// searched alike after it, processing keeps the user's zero fills, and the user's Peaks Found
// window is still there, shown, holding the user's list.
TEST_F(BatchRun, TheUsersSettingsAndPeakListAreAsBeforeWhenItEnds)
{
    start_spectrum_windows();
    spectrum_table_hooks().set_graph_attribute = {};
    parent_panel = load_panel(0, "dadereri.uir", PARENT);
    ASSERT_GT(parent_panel, 0);
    PopupResponder popups;
    const int entry = open_spectrum_path(tavix_opener(), good[0], parent_panel);
    ASSERT_GE(entry, 0) << popups.last().text;
    process_settings.zero_fills = 1;
    process_current_spectrum();
    ASSERT_EQ(panels[entry].spectrum.domain, domain_frequency_mz) << popups.last().text;
    // The range as the user sets it, on the peak-search panel that Find Peaks reads.
    const int analyze = panel_handle("dadereri.uir", ANALYZE);
    set_ctrl_val(analyze, ANALYZE_FPSTART, 500.0);
    set_ctrl_val(analyze, ANALYZE_FPEND, 1400.0);
    search_settings.search_low_mz = 500;
    search_settings.search_high_mz = 1400;
    search_settings.relative_thresholds = 1;
    search_settings.peak_threshold = 10;
    search_settings.noise_threshold = 5;
    const UserSearch user = user_search();
    find_peaks_command();
    const std::vector<double> before = found_mz(panels[entry].spectrum);
    ASSERT_EQ(before.size(), 3u) << popups.last().text;
    const int list = peaklist2_panel, values = peak_values_panel;
    ASSERT_TRUE(panel_visible(list));

    // The batch searches 150 to 900 with absolute thresholds and three zero fills.
    open_panel(popups, {good[1]});
    set_ctrl_val(batch_panel, BATCH_FPSTART, 150.0);
    set_ctrl_val(batch_panel, BATCH_FPEND, 900.0);
    set_ctrl_val(batch_panel, BATCH_FPRELATIVE, 0);
    set_ctrl_val(batch_panel, BATCH_ZEROFILL, 3);
    process(popups);
    ASSERT_EQ(popups.last().title, "Batch Finished");
    ASSERT_TRUE(fs::exists(dir.file("C_2_dat.pks")));

    EXPECT_TRUE(user_search() == user);
    EXPECT_EQ(process_settings.zero_fills, 1);
    EXPECT_EQ(peaklist2_panel, list);
    EXPECT_EQ(peak_values_panel, values);
    EXPECT_TRUE(panel_visible(list));
    // The user's list still belongs to the spectrum it was found in, and finding again gives it.
    EXPECT_TRUE(peak_list_belongs_to(&panels[entry].spectrum));
    set_active_entry(entry);
    popups.clear_log();
    find_peaks_command();
    EXPECT_EQ(found_mz(panels[entry].spectrum), before) << popups.last().text;

    close_all_spectra();
    discard_peak_panels();
    discard_panel(parent_panel);
    parent_panel = 0;
}
