#include "batch/ui/batch_run_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../datafiles/tavix_files.h"
#include "app/wiring.h"
#include "batch/batch_state.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/frequency_file.h"
#include "panels/batch.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"

namespace {

namespace fs = std::filesystem;

// A transient of three decaying tones, at about m/z 600, 900 and 1300 under the default law.
std::vector<float> transient(int points, double bandwidth)
{
    const ScanParams law;
    std::vector<float> y(static_cast<size_t>(points), 0.0f);
    for (double mz : {600.0, 900.0, 1300.0}) {
        const double f = law.cal_a / mz;
        for (int i = 0; i < points; ++i) {
            const double t = i / (2.0 * bandwidth);
            y[static_cast<size_t>(i)] += static_cast<float>(
                1000.0 * std::cos(2 * M_PI * f * t) * std::exp(-static_cast<double>(i) / points));
        }
    }
    return y;
}

std::string tavix_file(const ScratchDir& dir, const std::string& name)
{
    TavixBytes b;
    b.lines({"Halvoran Data File v4.00", "Storage Type: float", "Data Points: 16384",
             "Bandwidth: 250000", "Data:"});
    b.samples(transient(16384, 250000.0));
    return b.write(dir.file(name));
}

class BatchRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_peaks();
        connect_datafiles();
        connect_batch();
    }

    void SetUp() override
    {
        reset_program_state();
        console_clear();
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
        if (batch_panel > 0 && is_panel_handle(batch_panel))
            discard_panel(batch_panel);
        batch_panel = 0;
        batch_running = false;
    }

    std::vector<std::string> inputs() const { return {good[0], good[1], bad, hfd}; }

    // The menu item with the files chosen, then the panel's Process button.
    void open_panel(PopupResponder& popups)
    {
        popups.files(inputs());
        MenuBatchCallback(0, PARENTMENU_FILE_BATCH_TAVIX, nullptr, 0);
        ASSERT_GT(batch_panel, 0);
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

}  // namespace
