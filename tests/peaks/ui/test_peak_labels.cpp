// The peak list's Label command: labels drawn on a real graph window and kept in the annotation
// store.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/plotting.h"
#include "panels/textlist.h"
#include "peaks/peak_list_file.h"
#include "peaks/peak_search.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/files.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/graph.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "shell/annotations.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

namespace {

// Reads the stored value of each TEXTLIST_2_TEXT item, not its display label, from the annotation
// store panel.
std::vector<std::string> store_texts()
{
    int n = 0;
    get_num_list_items(textlist_store_panel, TEXTLIST_2_TEXT, n);
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) {
        std::string t;
        get_list_value(textlist_store_panel, TEXTLIST_2_TEXT, i, t);
        texts.push_back(t);
    }
    return texts;
}

class PeakLabels : public ::testing::Test {
protected:
    // Runs once for the suite; the per-test state is reset in SetUp.
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_spectrum_table();
    }

    void SetUp() override
    {
        // The directory name includes the process id and the test name, so concurrent runs and
        // separate tests never share files; remove_all clears anything a failed run left behind.
        dir = std::filesystem::temp_directory_path() /
              ("tavix_labels_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // A displayed plotting panel serves as the parent of every opened spectrum window.
        parent = load_panel(0, "plotting.uir", PLOTPANEL);
        ASSERT_GT(parent, 0);
        display_panel(parent);
        spectrum_table_hooks() = {};
        peak_panel_hooks() = {};
        register_peak_list_callbacks();
        // Resets the global annotation table so counts start at zero in every test.
        annotation_count = 0;
        annotation_windows.clear();
        // Discards the text-list panels left by an earlier test and sets each handle to -1;
        // NothingCheckedOrNoMzAxisPlacesNoLabel relies on textlist_panel staying at or below 0
        // when nothing is labelled.
        for (int* p : {&textlist_panel, &textlist_store_panel, &plottext_panel}) {
            if (*p > 0 && is_panel_handle(*p))
                discard_panel(*p);
            *p = -1;
        }
        // Label rounding: m/z to 2 decimals and abundance to 1, so 524.26789 becomes 524.27 and
        // 1234.56 becomes 1234.6.
        shell_settings.pref.peakmz = 2;
        shell_settings.pref.peakabun = 1;
    }

    void TearDown() override
    {
        discard_peak_panels();
        // Absorbs any message that closing a spectrum raises.
        PopupResponder quiet;
        // Closes each occupied slot through the active-entry path.
        for (int i = 0; i < kSpectrumSlots; ++i)
            if (panels[i].in_use) {
                set_active_entry(i);
                Close_Active_Spectrum();
            }
        set_active_entry(-1);
        spectrum_table_hooks() = {};
        peak_panel_hooks() = {};
        discard_panel(parent);
        std::filesystem::remove_all(dir);
        // Restores the default preferences that SetUp changed.
        shell_settings.pref = PreferenceValues{};
    }

    // A peak list of three peaks opened into a window and shown in the peak panels.
    int open_list()
    {
        ScanParams sp;
        sp.domain = domain_stick_list;
        // Three peaks with fwhm = m/z / 50000 and frequency = 1e7 / m/z.
        for (auto [mz, h] : {std::pair{524.26789, 1234.56}, {600.5, 100.0}, {700.25, 50.0}}) {
            PeakRecord p;
            p.mz = mz;
            p.height = h;
            p.fwhm = mz / 50000;
            p.frequency = 1e7 / mz;
            sp.peaks.push_back(p);
        }
        PeakListFileOptions o;
        o.search_low_mz = 400;
        o.search_high_mz = 800;
        o.y_ref = 100;
        o.mz_decimals = 5;
        const std::string path = (dir / "list.pks").string();
        EXPECT_EQ(write_text_file_atomic(path, format_peak_list(sp, o)), 0);
        // Returns the table index of the opened entry, or a negative value on failure.
        const int e = open_spectrum_path(tavix_peak_list_opener(), path, parent);
        EXPECT_GE(e, 0);
        PopupResponder quiet;
        // Find Peaks loads the stored records into the peak panels.
        find_peaks_command();
        EXPECT_GT(peaklist2_panel, 0);
        return e;
    }

    // Checks the given rows and then commits Label; it never unchecks rows, so rows that are
    // already checked stay checked.
    static void label(std::initializer_list<int> rows)
    {
        for (int r : rows)
            check_list_item(peaklist2_panel, PEAKLIST2_NUMBER, r, 1);
        call_ctrl_callback(peaklist2_panel, PEAKLIST2_LABEL, EVENT_COMMIT, 0, 0);
    }

    std::filesystem::path dir;
    int parent = 0;
};

TEST_F(PeakLabels, CheckedPeaksAreLabelledWithRoundedMzAndAbundance)
{
    const int e = open_list();
    ASSERT_GE(e, 0);
    const int graph = panels[e].graph_panel;
    // A y range of 0 to 1000 puts the 1234.6 label above the top of the axis.
    graph_set_axis_range(graph, PLOTPANEL_GRAPH, GRAPH_Y_AXIS, 0, 1000);
    std::vector<int> before;
    graph_get_plot_handles(graph, PLOTPANEL_GRAPH, before);

    PopupResponder popups;
    label({0, 1});
    EXPECT_TRUE(popups.log().empty());
    EXPECT_EQ(store_texts(),
              (std::vector<std::string>{"524.270000, 1234.600000", "600.500000, 100.000000"}));
    double x = 0, y = 0;
    get_list_value(textlist_store_panel, TEXTLIST_2_X_POINT, 0, x);
    get_list_value(textlist_store_panel, TEXTLIST_2_Y_POINT, 0, y);
    EXPECT_DOUBLE_EQ(x, 524.27);
    EXPECT_DOUBLE_EQ(y, 1234.6);
    std::vector<int> after;
    graph_get_plot_handles(graph, PLOTPANEL_GRAPH, after);
    // Each of the two labels adds one plot to the graph.
    EXPECT_EQ(after.size(), before.size() + 2);
    // The label above the range lifted the maximum to 20 above it; the minimum stayed.
    double lo = 0, hi = 0;
    graph_get_axis_range(graph, PLOTPANEL_GRAPH, GRAPH_Y_AXIS, lo, hi);
    EXPECT_DOUBLE_EQ(lo, 0);
    // 1234.6 + 20 = 1254.6.
    EXPECT_NEAR(hi, 1254.6, 1e-9);
    int shown = 0;
    get_panel_attr(textlist_panel, ATTR_VISIBLE, shown);
    EXPECT_EQ(shown, 1);

    // Again, with one more peak checked: only that one is new.
    label({0, 1, 2});
    EXPECT_EQ(annotation_count, 3);
    EXPECT_EQ(store_texts().back(), "700.250000, 50.000000");
}

TEST_F(PeakLabels, NothingCheckedOrNoMzAxisPlacesNoLabel)
{
    const int e = open_list();
    ASSERT_GE(e, 0);
    PopupResponder popups;
    label({});
    EXPECT_EQ(annotation_count, 0);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_LE(textlist_panel, 0);  // the list was not even opened

    // With axis_mode 0 there is no m/z axis, so labelling is refused with a single message.
    panels[e].axis_mode = 0;  // the point view
    label({0});
    EXPECT_EQ(annotation_count, 0);
    EXPECT_EQ(popups.log().size(), 1u);
}

// A full table stops the labelling with one message, not one per peak.
TEST_F(PeakLabels, AFullTableIsReportedOnce)
{
    const int e = open_list();
    ASSERT_GE(e, 0);
    // Fills the table up to one slot below kMaxAnnotations.
    for (int i = 0; i < kMaxAnnotations - 1; ++i) {
        ASSERT_GT(plot_annotation("x", i, 1, GraphFont{}, 0), 0);
        insertItemTextList("x", i, 1);
    }
    PopupResponder popups;
    // The first checked peak takes the last free slot; the other two hit the full table, which is
    // reported once.
    label({0, 1, 2});
    EXPECT_EQ(annotation_count, kMaxAnnotations);
    EXPECT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(store_texts().back(), "524.270000, 1234.600000");
}

}  // namespace
