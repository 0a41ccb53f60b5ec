// The Kendrick lists belong to the spectrum they were built from: with two spectra open the CSV
// describes that one whichever window is current, and closing it takes the analysis with it, so
// that a spectrum opened into the same entry is never labelled with another's records.
#include "app/wiring.h"
#include "formula/formula_state.h"
#include "formula/ui/kendrick_command.h"
#include "formula/ui/kendrick_panels.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/plotting.h"
#include "peaks/peak_list_file.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/files.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/graph.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "scratch_test.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

class KendrickAnalysedSpectrum : public ScratchTest {
protected:
    KendrickAnalysedSpectrum() : ScratchTest("formula_ui") {}

    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
    }

    void SetUp() override
    {
        ScratchTest::SetUp();
        // Other suites of this program put their own hooks in place: the program's again.
        connect_spectrum_table();
        connect_peaks();
        connect_formula();
        parent = load_panel(0, "plotting.uir", PLOTPANEL);
        ASSERT_GT(parent, 0);
        display_panel(parent);
    }

    void TearDown() override
    {
        close_kendrick_panels();
        discard_peak_panels();
        PopupResponder quiet;
        for (int i = 0; i < kSpectrumSlots; ++i)
            if (panels[i].in_use) {
                set_active_entry(i);
                Close_Active_Spectrum();
            }
        set_active_entry(-1);
        discard_panel(parent);
        ScratchTest::TearDown();
    }

    // A peak list of these (m/z, height) pairs, all at resolving power `rp`, opened into a
    // window of its own, which becomes the current one.
    int open_list(const std::string& name, const std::vector<std::pair<double, double>>& peaks,
                  double rp = 50000)
    {
        ScanParams sp;
        sp.domain = domain_stick_list;
        for (auto [mz, h] : peaks) {
            PeakRecord p;
            p.mz = mz;
            p.height = h;
            p.fwhm = mz / rp;
            p.frequency = 1e7 / mz;
            sp.peaks.push_back(p);
        }
        PeakListFileOptions o;
        o.search_low_mz = 200;
        o.search_high_mz = 900;
        o.y_ref = 100;
        o.mz_decimals = 5;
        const std::string file = write(name, format_peak_list(sp, o));
        PopupResponder quiet;
        return open_spectrum_path(tavix_peak_list_opener(), file, parent);
    }

    // The peak search and the peak list's Kendrick button on the current spectrum.
    static void analyse_current()
    {
        PopupResponder quiet;
        find_peaks_command();
        ASSERT_GT(peaklist2_panel, 0);
        call_ctrl_callback(peaklist2_panel, PEAKLIST2_KENDRICK, EVENT_COMMIT, 0, 0);
        ASSERT_GT(kendrick_list_panel, 0);
    }

    static int annotations(int entry)
    {
        std::vector<int> handles;
        graph_get_annotation_handles(panels[entry].graph_panel, PLOTPANEL_GRAPH, handles);
        return static_cast<int>(handles.size());
    }

    static void press(int control)
    {
        KendrickCallback(kendrick_list_panel, control, EVENT_COMMIT, nullptr, 0, 0);
    }

    std::string read(const std::string& file)
    {
        std::string text;
        EXPECT_TRUE(read_whole_file(file, text)) << file;
        return text;
    }

    int parent = 0;
};

const std::vector<std::pair<double, double>> kAnalysed = {
    {300.2, 40}, {314.216, 80}, {328.231, 60}, {401.3, 20}, {415.316, 30}};
const std::vector<std::pair<double, double>> kOther = {{250.1, 10}, {600.4, 5}};

TEST_F(KendrickAnalysedSpectrum, SaveWritesTheAnalysedSpectrumWhicheverWindowIsCurrent)
{
    const int a = open_list("analysed.pks", kAnalysed);
    ASSERT_GE(a, 0);
    analyse_current();
    ASSERT_EQ(Odd_count + Even_count, 5);
    const int b = open_list("other.pks", kOther);
    ASSERT_GE(b, 0);
    ASSERT_EQ(active_panel, b);

    PopupResponder popups;
    // A name typed without an extension gets the dialog's ".csv".
    popups.file(path("kendrick"), VAL_NEW_FILE_SELECTED);
    press(KENDRICK_SAVE2);
    const std::string text = read(path("kendrick.csv"));
    EXPECT_EQ(text.rfind("There were 5 Peaks", 0), 0u) << text.substr(0, 80);
    // Every row of the analysed list, none of the current one (m/z at the display's decimals).
    int rows = 0;
    for (const auto& [mz, height] : kAnalysed) {
        char cell[32];
        std::snprintf(cell, sizeof cell, "%.3f", mz);
        rows += text.find(cell) != std::string::npos;
    }
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(text.find("250.100"), std::string::npos);
    EXPECT_EQ(text.find("600.400"), std::string::npos);
    EXPECT_EQ(active_panel, b);

    // Label still belongs to the analysed window only.
    press(KENDRICK_LABEL);
    EXPECT_EQ(popups.last().text, kKendrickOtherSpectrumText);
    EXPECT_EQ(annotations(b), 0);
    set_active_entry(a);
    press(KENDRICK_LABEL);
    EXPECT_EQ(annotations(a), 5);
}

// Peaks found in another spectrum after the analysis replace the peak list, not the analysis:
// every column of the CSV, the resolving power too, still comes from the analysed list.
TEST_F(KendrickAnalysedSpectrum, SaveTakesEveryColumnFromTheAnalysedList)
{
    const int a = open_list("analysed.pks", kAnalysed, 50000);
    ASSERT_GE(a, 0);
    analyse_current();
    const int b = open_list("other.pks", kOther, 20000);
    ASSERT_GE(b, 0);
    {
        PopupResponder quiet;
        find_peaks_command();
    }
    ASSERT_GT(peaklist2_panel, 0);

    PopupResponder popups;
    popups.file(path("absolute.csv"), VAL_NEW_FILE_SELECTED);
    press(KENDRICK_SAVE2);
    const std::string text = read(path("absolute.csv"));
    int rows = 0;
    for (size_t at = text.find("50000.00"); at != std::string::npos;
         at = text.find("50000.00", at + 1))
        ++rows;
    EXPECT_EQ(rows, 5) << text;
}

TEST_F(KendrickAnalysedSpectrum, ClosingTheAnalysedSpectrumForgetsItsAnalysis)
{
    const int a = open_list("analysed.pks", kAnalysed);
    ASSERT_GE(a, 0);
    const int kept = open_list("kept.pks", kOther);
    ASSERT_GE(kept, 0);
    // Closing another spectrum leaves the analysis alone.
    set_active_entry(a);
    analyse_current();
    set_active_entry(kept);
    ASSERT_EQ(Close_Active_Spectrum(), 0);
    EXPECT_GT(kendrick_list_panel, 0);
    EXPECT_EQ(Odd_count + Even_count, 5);

    set_active_entry(a);
    ASSERT_EQ(Close_Active_Spectrum(), 0);
    EXPECT_EQ(kendrick_list_panel, -1);
    EXPECT_EQ(petro_panel, -1);
    EXPECT_EQ(Odd_count + Even_count, 0);
    EXPECT_TRUE(Odd_array.empty() && Even_array.empty());
    EXPECT_EQ(kendrick_source, nullptr);

    // A new file in the same entry is not the spectrum analysed: Label and Save refuse it.
    const int b = open_list("next.pks", kOther);
    ASSERT_EQ(b, a);
    prepare_kendrick_displays();
    fill_kendrick_displays(0);
    PopupResponder popups;
    press(KENDRICK_LABEL);
    EXPECT_EQ(popups.count(kKendrickOtherSpectrumText), 1);
    EXPECT_EQ(annotations(b), 0);
    press(KENDRICK_SAVE);
    EXPECT_EQ(popups.count(kKendrickOtherSpectrumText), 2);
    EXPECT_EQ(popups.count("Print Peaks To File"), 0);
}

}  // namespace
