// A saved peak list opened from the File menu's opener: read into a table entry, drawn as
// sticks in the peak-list view, and shown again in the peak panels by Find Peaks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/wiring.h"
#include "datafiles/peak_list_reader.h"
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
#include "shell/display_trace.h"
#include "shell/spectrum_table.h"

namespace {

// Three peaks of a list read back from a file: m/z, relative abundance, resolving power, Hz.
struct ListedPeak {
    double mz, abundance;
    int resolving_power;
    double frequency;
};
const ListedPeak kListed[] = {{402.1234, 12.5, 80000, 118123.45},
                              {505.25, 100.0, 64000, 94012.5},
                              {612.5, 37.25, 52000, 77543.25}};

// The list as the peak panel writes it (with the S/N column).
std::string peak_list_text()
{
    ScanParams sp;
    sp.domain = domain_stick_list;  // m/z and frequency come from the records
    for (const ListedPeak& l : kListed) {
        PeakRecord p;
        p.mz = l.mz;
        p.height = l.abundance;
        p.fwhm = l.mz / l.resolving_power;
        p.frequency = l.frequency;
        p.sn = 20;
        sp.peaks.push_back(p);
    }
    PeakListFileOptions o;
    o.search_low_mz = 400;
    o.search_high_mz = 700;
    o.y_ref = 100;
    o.mz_decimals = 4;
    o.with_sn = true;
    return format_peak_list(sp, o);
}

class PeakListOpener : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_shell();
    }

    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("tavix_pks_open_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        parent = load_panel(0, "plotting.uir", PLOTPANEL);
        ASSERT_GT(parent, 0);
        display_panel(parent);
        spectrum_table_hooks() = {};
        // The peak panels follow the spectrum table's current entry.
        peak_panel_hooks() = {};
        connect_peaks();
    }

    void TearDown() override
    {
        discard_peak_panels();
        PopupResponder quiet;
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
    }

    std::string write_list(const std::string& name)
    {
        std::string path = (dir / name).string();
        EXPECT_EQ(write_text_file_atomic(path, peak_list_text()), 0);
        return path;
    }

    std::filesystem::path dir;
    int parent = 0;
};

}  // namespace

TEST_F(PeakListOpener, OpensAsSticksInThePeakListView)
{
    const std::string path = write_list("scan0007.pks");
    std::vector<std::string> recent;
    spectrum_table_hooks().update_file_list = [&](const std::string& p) { recent.push_back(p); };
    int index = -1;
    {
        PopupResponder popups;
        index = open_spectrum_path(tavix_peak_list_opener(), path, parent);
        EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    }
    ASSERT_GE(index, 0);
    const DataRecord& r = panels[index];
    EXPECT_EQ(active_panel, index);
    EXPECT_EQ(r.axis_mode, AXIS_PEAKS);
    EXPECT_EQ(r.spectrum.domain, domain_stick_list);
    EXPECT_EQ(r.spectrum.source_kind, source_peak_list);
    EXPECT_EQ(r.spectrum.path, path);
    EXPECT_EQ(r.spectrum.points, 17);
    EXPECT_EQ(recent, std::vector<std::string>{path});
    ASSERT_EQ(r.spectrum.peaks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const PeakRecord& p = r.spectrum.peaks[i];
        EXPECT_EQ(p.mz, kListed[i].mz);
        EXPECT_EQ(p.height, kListed[i].abundance);
        EXPECT_EQ(p.frequency, kListed[i].frequency);
        EXPECT_EQ(p.flag, -1);
        EXPECT_EQ(p.position, 5.0 * i + 4);
    }

    // The window draws the sticks against m/z: each peak's top at its m/z.
    std::string label;
    graph_get_axis_label(r.graph_panel, PLOTPANEL_GRAPH, GRAPH_X_AXIS, label);
    EXPECT_EQ(label, "m/z");
    std::vector<double> x, y;
    ASSERT_EQ(graph_get_plot_data(r.graph_panel, PLOTPANEL_GRAPH, r.plot_handle, x, y), 0);
    ASSERT_EQ(x.size(), y.size());
    for (const ListedPeak& l : kListed) {
        bool drawn = false;
        for (size_t k = 0; k < x.size(); ++k)
            if (x[k] == l.mz && y[k] == l.abundance)
                drawn = true;
        EXPECT_TRUE(drawn) << l.mz;
    }

    // Find Peaks in this view shows the stored records in the peak panels.
    {
        PopupResponder popups;
        find_peaks_command();
        EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    }
    ASSERT_GT(peaklist2_panel, 0);
    int rows = 0;
    get_num_list_items(peaklist2_panel, PEAKLIST2_NUMBER, rows);
    EXPECT_EQ(rows, 3);
}

TEST_F(PeakListOpener, PackedScanOpensItsListAndBadFilesOpenNothing)
{
    // Choosing the packed scan opens the list kept beside it.
    const std::string list = write_list("scan0008_Z.pks");
    const int index =
        open_spectrum_path(tavix_peak_list_opener(), (dir / "scan0008.Z").string(), parent);
    ASSERT_GE(index, 0);
    EXPECT_EQ(panels[index].spectrum.path, list);
    EXPECT_EQ(panels[index].spectrum.peaks.size(), 3u);

    struct Case {
        const char* name;
        const char* text;     // null: no file at all
        const char* message;  // part of what the user is told
    } cases[] = {
        {"missing.pks", nullptr, "Could not read the peak list"},
        {"empty.pks", "", "fewer than 3 data points"},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        if (c.text) {
            ASSERT_EQ(write_text_file_atomic(path, c.text), 0);
        }
        PopupResponder popups;
        EXPECT_EQ(open_spectrum_path(tavix_peak_list_opener(), path, parent), -1) << c.name;
        EXPECT_EQ(popups.count(c.message), 1) << c.name;
        EXPECT_EQ(active_panel, -1) << c.name;
        int used = 0;
        for (const DataRecord& r : panels)
            used += r.in_use;
        EXPECT_EQ(used, 1) << c.name;
    }
}
