/*
 * Tests for the co-add menu commands. Each test writes data files into a scratch directory and
 * queues their paths for the file dialog. It then fires a menu item through MenuCallback and
 * checks the result: the summed spectrum window, the add-progress panel's good and bad file lists,
 * and whether the long-run guard was given back. OnConsoleLine hooks act partway through a run
 * when a given console line appears, to press Stop or Close. The CoAdd fixture removes any add
 * panel a test leaves open before the base teardown runs.
 */
#include "batch/ui/coadd_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../datafiles/odyssey_files.h"
#include "../../datafiles/tavix_files.h"
#include "../../shell/spectrum_windows.h"
#include "batch/batch_state.h"
#include "batch_ui_test.h"
#include "panels/batch.h"
#include "panels/dadereri.h"
#include "platform/base/console.h"
#include "platform/base/workers.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "shell/main_menu.h"
#include "shell/shell_state.h"

namespace {

using namespace batch_ui_test;

// Samples are 100·sin(0.01·i + phase), so different phases give distinct files of the same length.
// At i = 0, phase 0 gives 0 and phase 1 gives about 84.15.
std::vector<float> wave(int n, double phase)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<float>(100.0 * std::sin(0.01 * i + phase));
    return v;
}

// Writes a Tavix file and returns the path it wrote. The expcount header is the file's scan count,
// which becomes its weight in the sum. A bandwidth other than the default 250000 makes a file that
// clashes with the others.
std::string tavix(const ScratchDir& dir, const std::string& name, const std::vector<float>& v,
                  int expcount, int bandwidth = 250000)
{
    return TavixBytes()
        .lines({"TAVIX Data File v4", "Storage Type: float",
                "Data Points: " + std::to_string(v.size()),
                "Bandwidth: " + std::to_string(bandwidth), "expcount: " + std::to_string(expcount),
                "Data:"})
        .samples(v)
        .write(dir.file(name));
}

// An SED file has two Data sections, the real samples followed by the imaginary ones. It carries
// no expcount line.
std::string sed(const ScratchDir& dir, const std::string& name, const std::vector<float>& re,
                const std::vector<float>& im)
{
    return TavixBytes()
        .lines({"TAVIX Data File v4", "Collection Mode: SED", "Storage Type: float",
                "Data Points: " + std::to_string(re.size()), "Bandwidth: 250000", "Data:"})
        .samples(re)
        .line("")
        .line("Data:")
        .samples(im)
        .write(dir.file(name));
}

// Returns an empty list when no add panel exists or when counting the items fails (a nonzero
// return). Otherwise it reads every label in order.
std::vector<std::string> list_labels(int control)
{
    std::vector<std::string> labels;
    int n = 0;
    if (add_panel <= 0 || get_num_list_items(add_panel, control, n) != 0)
        return labels;
    for (int i = 0; i < n; ++i) {
        std::string label;
        get_list_label(add_panel, control, i, label);
        labels.push_back(label);
    }
    return labels;
}

// Reads the title of the graph panel that belongs to this spectrum entry.
std::string window_title(int entry)
{
    std::string title;
    get_panel_attr(panels[entry].graph_panel, ATTR_TITLE, title);
    return title;
}

class CoAdd : public SpectrumWindowsTest {
protected:
    // Tests that leave the failure panel open would otherwise pass it on to the next test. The
    // handle is reset to 0 so later checks of add_panel start clean.
    void TearDown() override
    {
        if (add_panel > 0 && is_panel_handle(add_panel))
            discard_panel(add_panel);
        add_panel = 0;
        SpectrumWindowsTest::TearDown();
    }
    // The files are queued before the callback fires, so the multi-file dialog opened by the
    // command receives them as the user's choice.
    void item(PopupResponder& popups, int menu_item, const std::vector<std::string>& files)
    {
        popups.files(files);
        MenuCallback(0, menu_item, nullptr, 0);
    }

    ScratchDir dir;
};

// Scan counts 10, 20 and 30: the scan-weighted mean, a scan count of 3, the first file's path,
// the title, and the panel gone as no file failed.
TEST_F(CoAdd, TavixFilesGiveTheScanWeightedMean)
{
    // Weighted mean at k = 0: (10·0 + 20·84.15 + 30·90.93) / 60 ≈ 73.51.
    const std::vector<float> x1 = wave(4096, 0), x2 = wave(4096, 1), x3 = wave(4096, 2);
    const std::vector<std::string> files = {
        tavix(dir, "a.dat", x1, 10), tavix(dir, "b.dat", x2, 20), tavix(dir, "c.dat", x3, 30)};
    PopupResponder popups;
    item(popups, PARENTMENU_FILE_ADDSPECT_TAVIX, files);
    // The multi-file dialog is the only popup, since no file fails.
    EXPECT_TRUE(popups.log().size() == 1 && popups.last().kind == "multifile");
    ASSERT_EQ(spectra_in_use(), (std::vector<int>{0}));
    const ScanParams& r = panels[0].spectrum;
    ASSERT_EQ(r.data.size(), 4096u);
    for (int k : {0, 1, 500, 4095})
        EXPECT_NEAR(r.data[k], (10 * x1[k] + 20 * x2[k] + 30 * x3[k]) / 60.0, 1e-3) << k;
    // The result's scan count is the number of files (3), not the 60 scans that were summed.
    EXPECT_EQ(r.expcount, 3);
    EXPECT_EQ(r.path, files[0]);
    EXPECT_EQ(active_panel, 0);
    EXPECT_EQ(window_title(0), "Sum of 3 Files");
    EXPECT_EQ(add_panel, 0);
    // An empty holder means the run gave the long-run guard back.
    EXPECT_EQ(long_run_holder(), "");
}

// Five copies of one file give its samples back and a scan count of 5; Odyssey files give the
// plain sum.
TEST_F(CoAdd, CopiesGiveTheFileAndOdysseyFilesTheSum)
{
    const std::vector<float> x = wave(2048, 0.3);
    // Each copy has a scan count of 4. Equal weights on identical samples give x back, and the
    // count is 5, one per file.
    const std::string one = tavix(dir, "one.dat", x, 4);
    PopupResponder popups;
    item(popups, PARENTMENU_FILE_ADDSPECT_TAVIX, {one, one, one, one, one});
    ASSERT_EQ(spectra_in_use(), (std::vector<int>{0}));
    for (int k = 0; k < 2048; ++k)
        ASSERT_NEAR(panels[0].spectrum.data[k], x[k], 1e-4) << k;
    EXPECT_EQ(panels[0].spectrum.expcount, 5);

    const std::vector<float> o1 = {1, 2, 3, 4, 5, 6, 7, 8}, o2 = {10, 20, 30, 40, 50, 60, 70, 80};
    // Odyssey files are summed without weights: 1 + 10 = 11, and so on for each point.
    const std::string a = OdysseyBytes().samples(o1).write(dir.file("o1.dat"));
    const std::string b = OdysseyBytes().samples(o2).write(dir.file("o2.dat"));
    item(popups, PARENTMENU_FILE_ADDSPECT_ODYSSEY, {a, b});
    // The second sum opens in entry 1 because entry 0 still holds the first one.
    ASSERT_EQ(spectra_in_use(), (std::vector<int>{0, 1}));
    const ScanParams& s = panels[1].spectrum;
    EXPECT_EQ(s.data, (std::vector<float>{11, 22, 33, 44, 55, 66, 77, 88}));
    EXPECT_EQ(s.source_kind, source_odyssey);
    EXPECT_EQ(s.path, a);
    EXPECT_EQ(window_title(1), "Sum of 2 Files");
}

// An unreadable first file is listed and the second is the base; a short file and one of
// another bandwidth are listed with their reasons; the panel stays until it is closed.
TEST_F(CoAdd, FailedFilesAreListedAndThePanelStays)
{
    const std::string bad = dir.file("bad.dat");
    std::ofstream(bad) << "not a data file\n";
    const std::vector<float> x = wave(1024, 0);
    const std::string base = tavix(dir, "base.dat", x, 1);
    // Half the base's points (512 against 1024) and double its bandwidth give the two refusals
    // checked below.
    const std::string shorter = tavix(dir, "short.dat", wave(512, 0), 1);
    const std::string other = tavix(dir, "other.dat", x, 1, 500000);
    const std::string second = tavix(dir, "second.dat", x, 3);
    PopupResponder popups;
    item(popups, PARENTMENU_FILE_ADDSPECT_TAVIX, {bad, base, shorter, other, second});
    EXPECT_EQ(popups.log().size(), 1u);  // the dialog only: no popup in the loop
    ASSERT_EQ(spectra_in_use(), (std::vector<int>{0}));
    EXPECT_EQ(panels[0].spectrum.path, base);
    // Only base and second are added, so the count is 2 even though second's header says 3. The
    // samples equal x because the two files hold the same data.
    EXPECT_EQ(panels[0].spectrum.expcount, 2);
    for (int k : {0, 700})
        EXPECT_NEAR(panels[0].spectrum.data[k], x[k], 1e-4);
    ASSERT_GT(add_panel, 0);
    const std::vector<std::string> failed = list_labels(ADD_BADFILES);
    ASSERT_EQ(failed.size(), 3u);
    EXPECT_NE(failed[0].find("bad.dat: File Input Error"), std::string::npos) << failed[0];
    EXPECT_NE(failed[1].find("short.dat: holds fewer points"), std::string::npos) << failed[1];
    EXPECT_NE(failed[2].find("other.dat: has another bandwidth"), std::string::npos);
    EXPECT_EQ(list_labels(ADD_GOODFILES), (std::vector<std::string>{"base.dat", "second.dat"}));
    // Starts at 1 so that only an actual read of the attribute can produce the 0 the check
    // expects.
    int dimmed = 1;
    get_ctrl_attr(add_panel, ADD_CLOSE, ATTR_DIMMED, dimmed);
    EXPECT_EQ(dimmed, 0);
    // All five files were handled, refused ones included.
    EXPECT_EQ(ctrl_int(add_panel, ADD_FINISHED), 5);
    // A simulated Close commit must discard the panel and clear the handle.
    AddProgressCallback(add_panel, ADD_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(add_panel, 0);
}

// No readable file: nothing opens, every file is listed, the guard is given back.
TEST_F(CoAdd, NoReadableFileOpensNothing)
{
    const std::string bad1 = dir.file("bad1.dat"), bad2 = dir.file("bad2.dat");
    std::ofstream(bad1) << "nothing\n";
    std::ofstream(bad2) << "nothing either\n";
    PopupResponder popups;
    item(popups, PARENTMENU_FILE_ADDSPECT_TAVIX, {bad1, bad2});
    EXPECT_TRUE(spectra_in_use().empty());
    EXPECT_EQ(list_labels(ADD_BADFILES).size(), 2u);
    EXPECT_EQ(long_run_holder(), "");
    // The SED run over the same files still lists 2, not 4, so each run's list holds only its own
    // failures.
    item(popups, PARENTMENU_FILE_ADDSPECT_TAVIXSED, {bad1, bad2});
    EXPECT_TRUE(spectra_in_use().empty());
    EXPECT_EQ(list_labels(ADD_BADFILES).size(), 2u);
    // -1 means no spectrum window is active, since nothing opened.
    EXPECT_EQ(active_panel, -1);
}

// Stop after the second of five files: the sum holds the first two and the panel goes.
TEST_F(CoAdd, StopKeepsTheFilesAddedSoFar)
{
    std::vector<std::string> files;
    std::vector<std::vector<float>> x;
    for (int i = 0; i < 5; ++i) {
        x.push_back(wave(1024, i));
        files.push_back(tavix(dir, "f" + std::to_string(i) + ".dat", x.back(), 1));
    }
    PopupResponder popups;
    // Answers yes to the stop confirmation asked below.
    popups.confirm(1);
    // Fires once the second file's console line appears, so the loop stops before the third file.
    OnConsoleLine stop("f1.dat: added", [] {
        AddProgressCallback(add_panel, ADD_STOP, EVENT_COMMIT, nullptr, 0, 0);
    });
    item(popups, PARENTMENU_FILE_ADDSPECT_TAVIX, files);
    EXPECT_TRUE(stop.done());
    EXPECT_EQ(popups.count("Are you sure you want to stop the process?"), 1);
    ASSERT_EQ(spectra_in_use(), (std::vector<int>{0}));
    EXPECT_EQ(panels[0].spectrum.expcount, 2);
    // Both files have a scan count of 1, so the sum is their plain mean.
    EXPECT_NEAR(panels[0].spectrum.data[300], (x[0][300] + x[1][300]) / 2, 1e-4);
    EXPECT_EQ(add_panel, 0);
}

// SED files: each half's mean on the first pair, phasing on it; a plain file is refused; the
// user's Close of the sum is refused while the run's own closes of the further pairs pass.
TEST_F(CoAdd, SedPairsGiveTheMeanOfEachHalf)
{
    const std::vector<float> r1 = wave(512, 0), i1 = wave(512, 5), r2 = wave(512, 1),
                             i2 = wave(512, 6), r3 = wave(512, 2), i3 = wave(512, 7);
    const std::vector<std::string> files = {sed(dir, "s1.dat", r1, i1),
                                            tavix(dir, "plain.dat", r1, 1),
                                            sed(dir, "s2.dat", r2, i2), sed(dir, "s3.dat", r3, i3)};
    PopupResponder popups;
    bool refused = false;
    // Selects the sum window and chooses Close while the run is still adding pairs.
    OnConsoleLine user_close("s2.dat: added", [&] {
        set_active_entry(0);
        MenuCallback(0, PARENTMENU_FILE_CLOSE, nullptr, 0);
        // Counts as refused only if entry 0 stays in use and exactly one popup contains "is
        // running".
        refused = panels[0].in_use && popups.count("is running") == 1;
    });
    item(popups, PARENTMENU_FILE_ADDSPECT_TAVIXSED, files);
    EXPECT_TRUE(refused);
    ASSERT_EQ(spectra_in_use(), (std::vector<int>{0, 1}));
    // The real half in entry 0 is the phased data, and the imaginary half in entry 1 is its
    // partner.
    EXPECT_EQ(phased_data, 0);
    EXPECT_EQ(partner_data, 1);
    EXPECT_EQ(phasing_mode, 1);
    EXPECT_EQ(active_panel, 0);
    // Three SED pairs were added; the plain file was refused and is not counted.
    EXPECT_EQ(panels[0].spectrum.expcount, 3);
    for (int k : {0, 100, 511}) {
        EXPECT_NEAR(panels[0].spectrum.data[k], (r1[k] + r2[k] + r3[k]) / 3, 1e-4) << k;
        EXPECT_NEAR(panels[1].spectrum.data[k], (i1[k] + i2[k] + i3[k]) / 3, 1e-4) << k;
    }
    const std::vector<std::string> failed = list_labels(ADD_BADFILES);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("plain.dat: is not an SED collection file"), std::string::npos);
    EXPECT_EQ(window_title(0), "Sum of 3 Files");
    EXPECT_EQ(long_run_holder(), "");
}

}  // namespace
