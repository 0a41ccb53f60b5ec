// The THRASH peak table panel and the row display of the mass panel: Save, Export (with the
// printer replaced), Delete Row, Plot Distribution, Next/Previous and Add to Peaklist, and the
// pairing of table rows and records through all of them.
#include "../thrash_table_fixture.h"
#include "deconv_fixture.h"

#include "deconv/deconv_state.h"
#include "deconv/thrash_table.h"
#include "deconv/ui/deconv_panels.h"
#include "deconv/ui/mass_panel.h"
#include "deconv/ui/peak_table.h"
#include "deconv/ui/thrash_panels.h"
#include "panels/thrashpanels.h"
#include "platform/base/files.h"
#include "platform/base/workers.h"
#include "platform/ui/print_widget.h"

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kAddToPeaklist = 7;

class PeakTable : public DeconvFixture {
protected:
    void SetUp() override
    {
        DeconvFixture::SetUp();
        connect_deconv();
        averagine_folders = {std::string(TAVIX_FIXTURES) + "/../../src/deconv/"};
        dir = std::filesystem::temp_directory_path() /
              ("tavix_peak_table_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        previous_printer = set_text_printer([this](const std::string& path) {
            printed.push_back(path);
            return print_status;
        });
        hide_panel(mass_panel_handle());
        hide_panel(thrash_peak_panel_handle());
    }
    void TearDown() override
    {
        set_text_printer(previous_printer);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir);
        delete_table_rows(thrash_peak_panel_handle(), PEAK_PEAKLIST, 1, -1);
        DeconvFixture::TearDown();
    }

    // A spectrum of the data file `path`, current, with the processing it went through.
    int open_at(const std::string& path)
    {
        OpenerSpec o = tavix_opener();
        o.display = OpenDisplay::redraw;
        o.add_to_recent = false;
        o.reader = [](const std::string& p, ScanParams* s) {
            Set_Default_Parameters(s);
            s->path = p;
            s->points = 4096;
            s->domain = domain_frequency_mz;
            s->data.assign(4096, 0.0f);
            for (int i = 0; i < 4096; ++i)
                s->data[static_cast<std::size_t>(i)] = static_cast<float>(1 + i % 50);
            s->applied_baseline = 1;
            s->applied_truncations = 2;
            s->applied_zerofills = 1;
            s->applied_window = 3;
            return 0;
        };
        return open_spectrum_path(o, path, main_window);
    }

    static void fill(const std::vector<ThrashTableRow>& rows, std::vector<ThrashResult> recs)
    {
        const int panel = thrash_peak_panel_handle();
        delete_table_rows(panel, PEAK_PEAKLIST, 1, -1);
        insert_table_rows(panel, PEAK_PEAKLIST, -1, static_cast<int>(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const ThrashTableRow& r = rows[i];
            const int row = static_cast<int>(i) + 1;
            set_table_cell_val(panel, PEAK_PEAKLIST, 1, row, r.peak);
            if (r.further) {
                for (int c = 2; c <= 6; ++c)
                    set_table_cell_attr(panel, PEAK_PEAKLIST, c, row, ATTR_DIMMED, 1);
            } else {
                set_table_cell_val(panel, PEAK_PEAKLIST, 2, row, r.charge);
                set_table_cell_val(panel, PEAK_PEAKLIST, 3, row, r.mono_mass);
                set_table_cell_val(panel, PEAK_PEAKLIST, 4, row, r.abundant_mass);
                set_table_cell_val(panel, PEAK_PEAKLIST, 5, row, r.mono_mz);
                set_table_cell_val(panel, PEAK_PEAKLIST, 6, row, r.abundant_mz);
            }
            set_table_cell_val(panel, PEAK_PEAKLIST, 7, row, r.assignment);
            set_table_cell_val(panel, PEAK_PEAKLIST, 8, row, r.mass_difference);
            set_table_cell_val(panel, PEAK_PEAKLIST, 9, row, r.theor_mass);
            set_table_cell_val(panel, PEAK_PEAKLIST, 10, row, r.rl);
        }
        recs.resize(kThrashResultCapacity);
        thrash_results = std::move(recs);
        thrash_count = static_cast<int>(rows.size());
    }

    static void peak(int control)
    {
        PeakCallback(thrash_peak_panel_handle(), control, EVENT_COMMIT, nullptr, 0, 0);
    }
    static void mass(int control)
    {
        MassCallback(mass_panel_handle(), control, EVENT_COMMIT, nullptr, 0, 0);
    }
    static void activate(int row)
    {
        set_active_table_cell(thrash_peak_panel_handle(), PEAK_PEAKLIST, row, 1);
    }
    static std::string text(int control)
    {
        std::string s;
        get_ctrl_val(mass_panel_handle(), control, s);
        return s;
    }
    static int attr(int control, int which)
    {
        int v = -1;
        get_ctrl_attr(mass_panel_handle(), control, which, v);
        return v;
    }
    static std::string cell_text(int column, int row)
    {
        std::string s;
        get_table_cell_val(thrash_peak_panel_handle(), PEAK_PEAKLIST, column, row, s);
        return s;
    }
    static int cell_int(int column, int row)
    {
        int v = -1;
        get_table_cell_val(thrash_peak_panel_handle(), PEAK_PEAKLIST, column, row, v);
        return v;
    }
    static int rows()
    {
        int n = 0;
        get_num_table_rows(thrash_peak_panel_handle(), PEAK_PEAKLIST, n);
        return n;
    }
    // The plots of the mass graph by colour: the red trace and the isotope peaks (first in black).
    struct Drawn {
        std::vector<double> trace_x;
        std::vector<double> peak_x, peak_y;
    };
    static Drawn drawn()
    {
        Drawn d;
        std::vector<int> plots;
        graph_get_plot_handles(mass_panel_handle(), MASS_GRAPH, plots);
        for (int p : plots) {
            int colour = 0;
            graph_get_plot_color(mass_panel_handle(), MASS_GRAPH, p, colour);
            std::vector<double> x, y;
            graph_get_plot_data(mass_panel_handle(), MASS_GRAPH, p, x, y);
            if (colour == 0xFF0000) {
                d.trace_x = x;
            } else {
                d.peak_x.insert(colour == 0 ? d.peak_x.begin() : d.peak_x.end(), x.begin(),
                                x.end());
                d.peak_y.insert(colour == 0 ? d.peak_y.begin() : d.peak_y.end(), y.begin(),
                                y.end());
            }
        }
        return d;
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    static std::string read(const std::string& p)
    {
        std::string s;
        EXPECT_TRUE(read_whole_file(p, s)) << p;
        return s;
    }
    static std::string golden(const std::string& name)
    {
        return read(std::string(TAVIX_FIXTURES) + "/thrash/" + name);
    }

    std::filesystem::path dir;
    std::vector<std::string> printed;
    int print_status = 0;
    TextPrinter previous_printer;
};

TEST_F(PeakTable, SaveWritesTheTableBesideTheDataFile)
{
    PopupResponder popups;
    fill(two_clusters(), two_cluster_records());
    // No spectrum, and a spectrum without a data file: refused with a message.
    peak(PEAK_SAVE);
    EXPECT_EQ(popups.last().text, "No Spectrum Chosen");
    const std::string data = path("two clusters.dat");
    ASSERT_GE(open_at(data), 0);
    active_spectrum->path.clear();
    peak(PEAK_SAVE);
    EXPECT_EQ(popups.last().title, "Save Peaklist");
    active_spectrum->path = data;

    popups.clear_log();
    peak(PEAK_SAVE);
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    EXPECT_EQ(read(data + ".tpk"), golden("two_clusters.tpk"));

    // A folder that cannot be written: the message, and the older table stays.
    if (::geteuid() != 0) {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_read |
                                              std::filesystem::perms::owner_exec);
        fill({}, {});
        peak(PEAK_SAVE);
        EXPECT_EQ(popups.last().title, "Save Peaklist");
        EXPECT_NE(popups.last().text.find("could not be written"), std::string::npos);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        EXPECT_EQ(read(data + ".tpk"), golden("two_clusters.tpk"));
    }
    active_spectrum->path = "/proc/tavix-no-folder/x.dat";
    peak(PEAK_SAVE);
    EXPECT_EQ(popups.last().title, "Save Peaklist");
    EXPECT_NE(popups.last().text.find("could not be written"), std::string::npos);
}

TEST_F(PeakTable, ExportAppendsPrintsAndHidesThePanel)
{
    PopupResponder popups;
    fill(two_clusters(), two_cluster_records());
    ASSERT_GE(open_at("/data/two clusters.dat"), 0);
    const int panel = thrash_peak_panel_handle();
    const std::string pkl = path("list.pkl");
    for (int i = 0; i < 2; ++i) {
        display_panel(panel);
        popups.file(pkl, i == 0 ? VAL_NEW_FILE_SELECTED : VAL_EXISTING_FILE_SELECTED);
        peak(PEAK_EXPORT);
        EXPECT_FALSE(visible(panel));
    }
    EXPECT_EQ(popups.last().title, "Save Peaklist");
    EXPECT_EQ(read(pkl), golden("two_clusters.pkl") + golden("two_clusters.pkl"));
    EXPECT_EQ(printed, (std::vector<std::string>{pkl, pkl}));

    // Cancelled: nothing written or printed, the panel hidden all the same.
    display_panel(panel);
    peak(PEAK_EXPORT);
    EXPECT_FALSE(visible(panel));
    EXPECT_EQ(printed.size(), 2U);

    // A printer that fails is reported; the list stays written.
    print_status = -20;
    popups.file(pkl);
    peak(PEAK_EXPORT);
    EXPECT_EQ(popups.last().title, "Export Peaklist");
    EXPECT_NE(popups.last().text.find("could not be printed"), std::string::npos);

    // A table loaded with no spectrum open: the data-file line has an empty path.
    close_all();
    const std::string alone = path("alone.pkl");
    popups.file(alone);
    peak(PEAK_EXPORT);
    EXPECT_EQ(read(alone).substr(0, 35), "TAVIX data file: \r\nThrash Peaks :\r\n");
}

TEST_F(PeakTable, DeleteRowKeepsClustersAndRecordsTogether)
{
    PopupResponder popups;
    fill(two_clusters(), two_cluster_records());
    // The question cancelled, or no active row: nothing changes.
    activate(2);
    peak(PEAK_DELETE);
    EXPECT_EQ(popups.last().title, "Delete Row");
    EXPECT_EQ(popups.last().text, "Are you sure you want to delete\n row 2?");
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(thrash_count, 3);

    // Refused while THRASH runs.
    {
        LongRun run(kThrashRunName);
        popups.confirm(1);
        peak(PEAK_DELETE);
        EXPECT_EQ(rows(), 3);
        EXPECT_NE(popups.last().text.find("THRASH is running"), std::string::npos);
    }

    // The only other candidate goes: the survivor loses its " *" in the cell and the record.
    popups.confirm(1);
    peak(PEAK_DELETE);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell_text(7, 1), "b - 12");
    EXPECT_EQ(thrash_results[0].assignment, "Assignment: b - 12");
    EXPECT_EQ(cell_int(1, 2), 2);
    EXPECT_EQ(thrash_results[1].isotope_count, 1);  // the second cluster's record moved up
    EXPECT_EQ(thrash_results[2].isotope_count, 0);
    EXPECT_EQ(thrash_count, 2);

    // A single-assignment row: the later rows are renumbered.
    activate(1);
    popups.confirm(1);
    peak(PEAK_DELETE);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell_int(1, 1), 1);
    EXPECT_EQ(cell_text(7, 1), "N/A");
    EXPECT_DOUBLE_EQ(thrash_results[0].envelope[0].mz, 500.25727);
    EXPECT_EQ(thrash_count, 1);

    // Identify Protein and the mass panel's Delete do nothing.
    popups.clear_log();
    peak(PEAK_ID_PROT);
    mass(MASS_DELETE);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_EQ(rows(), 1);
}

TEST_F(PeakTable, PlotAndBrowseRowsOnTheMassPanel)
{
    PopupResponder popups;
    fill(two_clusters(), two_cluster_records());
    ASSERT_GE(open_at(path("a.dat")), 0);
    activate(2);
    peak(PEAK_PLOT);
    EXPECT_TRUE(visible(mass_panel_handle()));
    EXPECT_EQ(attr(MASS_THRASHSTOP, ATTR_VISIBLE), 0);
    for (int c : {MASS_NEXT, MASS_PREVIOUS, MASS_DELETE, MASS_CLOSE})
        EXPECT_EQ(attr(c, ATTR_VISIBLE), 1) << c;
    // Row 2 shows the numbers of its cluster's first row and its own assignment.
    int number = 0;
    get_ctrl_val(mass_panel_handle(), MASS_ROWNUM, number);
    EXPECT_EQ(number, 2);
    get_ctrl_val(mass_panel_handle(), MASS_PEAK_NUM, number);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(text(MASS_CHARGE_OUTPUT), "Charge: 3");
    EXPECT_EQ(text(MASS_MONO_MASS_OUTPUT), "Monoisotopic mass: 2997.5000");
    EXPECT_EQ(text(MASS_ABUN_MASS_OUTPUT), "Most abundant mass: 2999.5000");
    EXPECT_EQ(text(MASS_MONO_MTOZ_OUTPUT), "Monoisotopic M/Z: 1000.1720");
    EXPECT_EQ(text(MASS_ABUN_MTOZ_OUTPUT), "Most abundant M/Z:  1000.8400");
    EXPECT_EQ(text(MASS_RL_OUTPUT), "RL: 97.00%");
    EXPECT_EQ(text(MASS_ASSIGN_OUTPUT), "Assignment: y - 8 *");
    EXPECT_EQ(text(MASS_MASS_DIFF_OUTPUT), "Mass error: -0.0040");
    EXPECT_EQ(text(MASS_THEOR_MASS_OUTPUT), "Theoretical mass: 2997.504000");
    EXPECT_EQ(attr(MASS_ASSIGN_OUTPUT, ATTR_DIMMED), 0);
    EXPECT_EQ(drawn().peak_x, (std::vector<double>{1000.172, 1000.506, 1000.84}));
    EXPECT_FALSE(drawn().trace_x.empty());
    EXPECT_EQ(attr(MASS_PREVIOUS, ATTR_DIMMED), 0);
    EXPECT_EQ(attr(MASS_NEXT, ATTR_DIMMED), 0);

    // Next to the last row: Next dimmed there, and it stays.
    mass(MASS_NEXT);
    get_ctrl_val(mass_panel_handle(), MASS_ROWNUM, number);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(attr(MASS_NEXT, ATTR_DIMMED), 1);
    EXPECT_EQ(text(MASS_ASSIGN_OUTPUT), "Assignment: N/A");
    EXPECT_EQ(text(MASS_MASS_DIFF_OUTPUT), "Mass error: N/A");
    EXPECT_EQ(text(MASS_THEOR_MASS_OUTPUT), "Theoretical mass: N/A");
    EXPECT_EQ(attr(MASS_ASSIGN_OUTPUT, ATTR_DIMMED), 1);
    EXPECT_EQ(text(MASS_RL_OUTPUT), "RL: 50.00%");
    mass(MASS_NEXT);
    get_ctrl_val(mass_panel_handle(), MASS_ROWNUM, number);
    EXPECT_EQ(number, 3);
    // Previous back to row 1: Previous dimmed there.
    mass(MASS_PREVIOUS);
    mass(MASS_PREVIOUS);
    get_ctrl_val(mass_panel_handle(), MASS_ROWNUM, number);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(attr(MASS_PREVIOUS, ATTR_DIMMED), 1);
    EXPECT_EQ(attr(MASS_NEXT, ATTR_DIMMED), 0);
    EXPECT_EQ(text(MASS_ASSIGN_OUTPUT), "Assignment: b - 12 *");

    // Close hides the navigation with the panel.
    mass(MASS_CLOSE);
    EXPECT_FALSE(visible(mass_panel_handle()));
    EXPECT_EQ(attr(MASS_NEXT, ATTR_VISIBLE), 0);
    EXPECT_EQ(attr(MASS_PREVIOUS, ATTR_DIMMED), 0);

    // With no rows the commands do nothing.
    fill({}, {});
    peak(PEAK_PLOT);
    mass(MASS_NEXT);
    EXPECT_FALSE(visible(mass_panel_handle()));
}

TEST_F(PeakTable, LoadedRecordsOutsideTheEnvelopeAndChargeRanges)
{
    PopupResponder popups;
    std::vector<ThrashTableRow> list = two_clusters();
    list.resize(1);
    list[0].charge = 0;
    std::vector<ThrashResult> recs(1);
    recs[0].isotope_count = 500;
    for (int k = 0; k < kEnvelopePoints; ++k)
        recs[0].envelope[static_cast<std::size_t>(k)] = {1000.0 + k, 1.0};
    fill(list, recs);
    ASSERT_GE(open_at(path("a.dat")), 0);
    activate(1);
    peak(PEAK_PLOT);
    const Drawn d = drawn();
    EXPECT_TRUE(d.trace_x.empty());  // a charge of 0 spans no m/z range
    EXPECT_EQ(d.peak_x.size(), 100U);
    EXPECT_EQ(text(MASS_CHARGE_OUTPUT), "Charge: 0");
}

// After a delete and an Add to Peaklist, each row still shows its own record's envelope.
TEST_F(PeakTable, RowsAndRecordsStayPairedThroughDeleteAndAdd)
{
    PopupResponder popups;
    std::vector<ThrashTableRow> list;
    std::vector<ThrashResult> recs(3);
    for (int i = 0; i < 3; ++i) {
        ThrashTableRow r = two_clusters()[2];
        r.peak = i + 1;
        r.mono_mz = 600.0 + 100 * i;
        list.push_back(r);
        recs[static_cast<std::size_t>(i)].isotope_count = 2;
        recs[static_cast<std::size_t>(i)].envelope[0] = {600.0 + 100 * i, 1.0};
        recs[static_cast<std::size_t>(i)].envelope[1] = {601.0 + 100 * i, 2.0};
    }
    fill(list, recs);
    ASSERT_GE(open_at(path("a.dat")), 0);
    activate(1);
    popups.confirm(1);
    peak(PEAK_DELETE);
    ASSERT_EQ(rows(), 2);

    // Add to Peaklist without a result on the panel: refused.
    set_ctrl_val(mass_panel_handle(), MASS_CHARGE_OUTPUT, "Charge: ");
    mass(kAddToPeaklist);
    EXPECT_EQ(popups.last().title, "Add to Peaklist");
    EXPECT_EQ(rows(), 2);

    // A cluster on the panel, as Mass Determination leaves it.
    const int m = mass_panel_handle();
    set_ctrl_val(m, MASS_CHARGE_OUTPUT, "Charge: 2");
    set_ctrl_val(m, MASS_MONO_MTOZ_OUTPUT, "Monoisotopic M/Z: 950.250000");
    set_ctrl_val(m, MASS_ABUN_MTOZ_OUTPUT, "Most abundant M/Z: 950.751000");
    set_ctrl_val(m, MASS_MONO_MASS_OUTPUT, "Monoisotopic mass: 1898.485460");
    set_ctrl_val(m, MASS_ABUN_MASS_OUTPUT, "Most abundant mass: 1899.487460 - 1");
    set_ctrl_val(m, MASS_ASSIGN_OUTPUT, "Assignment: N/A");
    set_ctrl_val(m, MASS_MASS_DIFF_OUTPUT, "Mass error: N/A");
    set_ctrl_val(m, MASS_RL_OUTPUT, "RL value: 97.400000%");
    mass(kAddToPeaklist);
    EXPECT_EQ(popups.last().title, "Testing in DADERERI");
    EXPECT_EQ(popups.last().text, "RL value: 97.400000%");
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(thrash_count, 3);
    EXPECT_TRUE(visible(thrash_peak_panel_handle()));
    EXPECT_EQ(cell_int(1, 3), 3);
    EXPECT_EQ(cell_int(2, 3), 2);
    EXPECT_EQ(cell_text(7, 3), "N/A");
    EXPECT_EQ(cell_text(8, 3), "N/A");
    double v = 0;
    get_table_cell_val(thrash_peak_panel_handle(), PEAK_PEAKLIST, 10, 3, v);
    EXPECT_DOUBLE_EQ(v, 0.974);
    get_table_cell_val(thrash_peak_panel_handle(), PEAK_PEAKLIST, 4, 3, v);
    EXPECT_DOUBLE_EQ(v, 1899.48746);
    EXPECT_EQ(active_spectrum->envelope_target, 0);

    const double firsts[] = {700.0, 800.0, 950.25};
    for (int row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        activate(row);
        peak(PEAK_PLOT);
        const Drawn d = drawn();
        ASSERT_FALSE(d.peak_x.empty());
        EXPECT_DOUBLE_EQ(d.peak_x[0], firsts[row - 1]);
        EXPECT_EQ(d.peak_x.size(),
                  static_cast<std::size_t>(
                      thrash_results[static_cast<std::size_t>(row - 1)].isotope_count));
    }

    // A plotted row on the panel adds like any result: its texts read back whole.
    activate(1);
    peak(PEAK_PLOT);
    mass(kAddToPeaklist);
    ASSERT_EQ(rows(), 4);
    EXPECT_EQ(cell_text(7, 4), "N/A");
    get_table_cell_val(thrash_peak_panel_handle(), PEAK_PEAKLIST, 5, 4, v);
    EXPECT_DOUBLE_EQ(v, 700.0);
    EXPECT_EQ(thrash_count, 4);
}

TEST_F(PeakTable, AddToPeaklistCreatesTheStoreAndStopsWhenItIsFull)
{
    PopupResponder popups;
    ASSERT_GE(open_at(path("a.dat")), 0);
    thrash_results.clear();
    thrash_count = 0;
    delete_table_rows(thrash_peak_panel_handle(), PEAK_PEAKLIST, 1, -1);
    const int m = mass_panel_handle();
    set_ctrl_val(m, MASS_CHARGE_OUTPUT, "Charge: 1");
    set_ctrl_val(m, MASS_MONO_MTOZ_OUTPUT, "Monoisotopic M/Z: 800.000000");
    set_ctrl_val(m, MASS_RL_OUTPUT, "RL value: 99%+");
    mass(kAddToPeaklist);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(thrash_results.size(), static_cast<std::size_t>(kThrashResultCapacity));
    EXPECT_EQ(thrash_count, 1);
    EXPECT_GT(thrash_results[0].isotope_count, 0);
    EXPECT_DOUBLE_EQ(thrash_results[0].envelope[0].mz, 800.0);
    double rl = 0;
    get_table_cell_val(thrash_peak_panel_handle(), PEAK_PEAKLIST, 10, 1, rl);
    EXPECT_DOUBLE_EQ(rl, 0.99);

    std::vector<ThrashTableRow> full(kThrashResultCapacity, two_clusters()[2]);
    fill(full, {});
    mass(kAddToPeaklist);
    EXPECT_EQ(popups.last().text, "The THRASH peak list is full (1000 rows).");
    EXPECT_EQ(rows(), kThrashResultCapacity);

    // Refused while THRASH runs.
    fill({}, {});
    LongRun run(kThrashRunName);
    mass(kAddToPeaklist);
    EXPECT_EQ(rows(), 0);
}

// One list holds the clusters of one spectrum. A cluster determined in another spectrum is not
// appended to the list: the user is asked to start a new list for it, and the list and its
// export then name that spectrum. A cluster is added only from the spectrum it was found in.
TEST_F(PeakTable, AddToPeaklistKeepsTheClustersOfOneSpectrumInTheList)
{
    PopupResponder popups;
    const std::string first = path("first.dat"), second = path("second.dat");
    const int a = open_at(first);
    ASSERT_GE(a, 0);
    fill({}, {});
    Mass(900.0, 903.0, active_spectrum);
    mass(kAddToPeaklist);
    mass(kAddToPeaklist);
    ASSERT_EQ(rows(), 2);

    // Mass Determination on the second spectrum, then Add to Peaklist: not appended.
    const int b = open_at(second);
    ASSERT_GE(b, 0);
    Mass(900.0, 903.0, active_spectrum);
    popups.clear_log();
    mass(kAddToPeaklist);
    EXPECT_EQ(popups.count("The THRASH peak list holds the clusters of " + first +
                           ".\nStart a new list for " + second + " with this cluster?"),
              1);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(thrash_table_source.path, first);

    // Yes: the list is the second spectrum's, with its cluster alone, and says so when exported.
    popups.confirm(1);
    mass(kAddToPeaklist);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(thrash_count, 1);
    const std::string pkl = path("list.pkl");
    popups.file(pkl, VAL_NEW_FILE_SELECTED);
    peak(PEAK_EXPORT);
    EXPECT_EQ(read(pkl).substr(0, read(pkl).find('\r')), "TAVIX data file: " + second);

    // The second spectrum's cluster with the first in front: refused.
    set_active_entry(a);
    popups.clear_log();
    mass(kAddToPeaklist);
    EXPECT_EQ(popups.count("The cluster on the mass panel was found in " + second), 1);
    EXPECT_EQ(rows(), 1);

    // Save writes beside the data file of the clusters, with its processing, whichever is in
    // front; the list stays when that spectrum is closed.
    set_active_entry(b);
    ASSERT_EQ(Close_Active_Spectrum(), 0);
    EXPECT_EQ(rows(), 1);
    set_active_entry(a);
    active_spectrum->applied_zerofills = 3;
    peak(PEAK_SAVE);
    EXPECT_NE(read(second + ".tpk").find("1\t2\t1\t3\t"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(first + ".tpk"));
}

TEST_F(PeakTable, TextFilesPrintIntoPdfPages)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\t2997.500000\t0.970000\r\n";
    const std::string file = path("list.pkl"), pdf = path("list.pdf");
    ASSERT_EQ(write_text_file_atomic(file, text), 0);
    PrintRequest r;
    r.pdf_path = pdf;
    EXPECT_EQ(print_text_file(file, r), 0);
    const std::string out = read(pdf);
    EXPECT_EQ(out.substr(0, 5), "%PDF-");
    // 200 lines of 9 points do not fit on one page.
    std::size_t pages = 0;
    for (std::size_t at = out.find("/Type /Page"); at != std::string::npos;
         at = out.find("/Type /Page", at + 1))
        pages += out.compare(at, 12, "/Type /Pages") != 0 ? 1 : 0;
    EXPECT_GE(pages, 2U);
    EXPECT_LT(print_text_file(path("missing.pkl"), r), 0);
}

}  // namespace
