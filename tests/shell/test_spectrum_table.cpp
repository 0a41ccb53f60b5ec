#include "program_state.h"
#include "shell/spectrum_table.h"

#include "../datafiles/mzml_files.h"
#include "../datafiles/odyssey_files.h"
#include "../datafiles/peak_list_texts.h"
#include "../datafiles/tavix_files.h"
#include "datafiles/datafiles_state.h"
#include "panels/panel_resources.h"
#include "panels/plotting.h"
#include "platform/base/memory_guard.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/graph.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "shell/graph_windows.h"
#include "shell/shell_state.h"
#include "spectrum_windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

// Opens spectra made up by the test into real (offscreen) windows under a parent panel.
class SpectrumTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_spectrum_windows(); }

    void SetUp() override
    {
        parent = load_panel(0, "plotting.uir", PLOTPANEL);  // any window serves as the parent
        ASSERT_GT(parent, 0);
        display_panel(parent);
        close_all();
        reset_program_state();
        spectrum_table_hooks() = {};
    }

    void TearDown() override
    {
        close_all();
        spectrum_table_hooks() = {};
        discard_panel(parent);
    }

    static void close_all() { close_all_spectra(); }

    // An opener whose reader fills `n` points of a record in `domain`, or fails.
    static OpenerSpec fake_opener(int n = 1000, int domain = domain_transient, bool fail = false)
    {
        OpenerSpec o = tavix_opener();
        o.reader = [n, domain, fail](const std::string& path, ScanParams* s) {
            if (fail) {
                MessagePopup("File Input Error", "No Data Marker Found");
                return -1;
            }
            Set_Default_Parameters(s);
            s->path = path;
            s->points = n;
            s->domain = domain;
            s->data.assign(n, 0.0f);
            for (int i = 0; i < n; ++i)
                s->data[i] = static_cast<float>(i % 50);
            s->peaks.resize(3);
            return 0;
        };
        return o;
    }

    int open(const std::string& name, const OpenerSpec& o)
    {
        return open_spectrum_path(o, "/data/" + name, parent);
    }

    static std::vector<int> in_use()
    {
        std::vector<int> used;
        for (int i = 0; i < kSpectrumSlots; ++i)
            if (panels[i].in_use)
                used.push_back(i);
        return used;
    }

    int parent = 0;
};

// An allocation failure anywhere in an open, in the reader or in the window set-up after it,
// leaves the table and the spectra already open as they were, and says so.
TEST_F(SpectrumTable, AllocationFailureLeavesTheTableAsItWas)
{
    PopupResponder popups;
    ASSERT_EQ(open("kept.dat", fake_opener(500)), 0);
    const std::vector<float> kept = panels[0].spectrum.data;
    ScratchDir dir;
    TavixBytes b;
    b.lines({"Halvoran Data File v4.00", "Storage Type: float", "Data Points: 64", "Data:"})
        .samples(ramp_floats(64));
    const std::string path = b.write(dir.file("big.dat"));

    OpenerSpec throwing = fake_opener(1000);
    throwing.reader = [](const std::string&, ScanParams* s) -> int {
        s->data.assign(1000, 1.0f);
        throw std::bad_alloc();
    };
    struct Case {
        const char* name;
        std::function<int()> open;
        std::string shown;
    } cases[] = {
        {"TAVIX reader", [&] { return open_spectrum_path(tavix_opener(), path, parent); }, path},
        {"after the reader", [&] { return open("late.dat", throwing); }, "/data/late.dat"},
    };
    for (const Case& c : cases) {
        popups.clear_log();
        set_allocation_test_hook([](std::size_t) { throw std::bad_alloc(); });
        EXPECT_EQ(c.open(), -1) << c.name;
        set_allocation_test_hook(nullptr);
        EXPECT_EQ(in_use(), std::vector<int>{0}) << c.name;
        EXPECT_EQ(panels[0].spectrum.data, kept);
        EXPECT_TRUE(panels[1].spectrum.data.empty()) << c.name;
        EXPECT_EQ(active_panel, -1) << c.name;
        ASSERT_EQ(popups.log().size(), 1u) << c.name;
        EXPECT_EQ(popups.last().text.rfind("not enough memory to open " + c.shown, 0), 0u)
            << popups.last().text;
    }
}

}  // namespace

TEST_F(SpectrumTable, OpenMakesWindowAndCurrentEntry)
{
    std::vector<std::string> recent;
    int graph_attr_calls = 0;
    spectrum_table_hooks().update_file_list = [&](const std::string& p) { recent.push_back(p); };
    spectrum_table_hooks().set_graph_attribute = [&](int processed) {
        EXPECT_EQ(processed, 0);
        ++graph_attr_calls;
    };
    const int i = open("a.dat", fake_opener(1000));
    ASSERT_EQ(i, 0);
    const DataRecord& r = panels[0];
    EXPECT_EQ(active_panel, 0);
    EXPECT_EQ(active_spectrum, &panels[0].spectrum);
    EXPECT_EQ(r.in_use, 1);
    EXPECT_GT(r.graph_panel, 0);
    EXPECT_EQ(r.spectrum.path, "/data/a.dat");
    EXPECT_EQ(r.axis_mode, AXIS_TIME);
    EXPECT_EQ(r.x_min, 1);
    EXPECT_EQ(r.x_max, 998);  // the last sample is never visible
    EXPECT_EQ(r.home_max, 999);
    EXPECT_EQ(r.y_max, 49);
    std::string title;
    get_panel_attr(r.graph_panel, ATTR_TITLE, title);
    EXPECT_EQ(title, "/data/a.dat");
    EXPECT_EQ(ctrl_string(r.graph_panel, PLOTPANEL_POINTS), "1000");
    EXPECT_EQ(ctrl_string(r.graph_panel, PLOTPANEL_NUMBER), "0");
    EXPECT_EQ(recent, std::vector<std::string>{"/data/a.dat"});
    EXPECT_EQ(graph_attr_calls, 1);

    // The next window is cascaded 20 pixels down and 16 across.
    ASSERT_EQ(open("b.dat", fake_opener()), 1);
    int top0 = 0, left0 = 0, top1 = 0, left1 = 0;
    get_panel_attr(panels[0].graph_panel, ATTR_TOP, top0);
    get_panel_attr(panels[0].graph_panel, ATTR_LEFT, left0);
    get_panel_attr(panels[1].graph_panel, ATTR_TOP, top1);
    get_panel_attr(panels[1].graph_panel, ATTR_LEFT, left1);
    EXPECT_EQ(top0, 50);
    EXPECT_EQ(left0, 4);
    EXPECT_EQ(top1 - top0, 20);
    EXPECT_EQ(left1 - left0, 16);
}

// The recent list keeps paths alone: a text import is listed under its own extension only, and
// its item finds its reader again by that extension.
TEST_F(SpectrumTable, RecentItemsOfTextImportsReopenWithTheirReader)
{
    struct Case {
        const char* path;
        const OpenerSpec* opener;
    };
    const Case cases[] = {
        {"/data/tof.txt", &pelwick_opener()},           {"/data/TOF.TXT", &pelwick_opener()},
        {"/data/scan7.pks", &tavix_peak_list_opener()}, {"/data/run.dat", &tavix_recent_opener()},
        {"/data/run.Z", &tavix_recent_opener()},        {"/data/tof.csv", &tavix_recent_opener()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(&recent_opener_for(c.path), c.opener) << c.path;

    std::vector<std::string> recent;
    spectrum_table_hooks().update_file_list = [&](const std::string& p) { recent.push_back(p); };
    OpenerSpec text = fake_opener();
    text.recent_extensions = {".txt"};
    EXPECT_GE(open("tof.csv", text), 0);
    EXPECT_GE(open("tof.txt", text), 0);
    EXPECT_EQ(recent, std::vector<std::string>{"/data/tof.txt"});
}

// Every kind of file the menu opens, read by its own reader: what goes to the recent list is
// reopened by its item with that reader again; a kind whose files the list cannot tell from
// another's is not listed at all, whether opened from the menu or dropped.
TEST_F(SpectrumTable, RecentItemsReopenWithTheReaderThatOpenedThem)
{
    ScratchDir dir;
    const std::string tavix = dir.file("run.dat");
    TavixBytes()
        .lines({"Halvoran Data File v4.00", "Storage Type: float", "Data Points: 64", "Data:"})
        .samples(ramp_floats(64))
        .write(tavix);
    // The same file under a text import's name would reopen as a text import.
    const std::string tavix_as_text = dir.file("run.txt");
    std::filesystem::copy_file(tavix, tavix_as_text);
    const std::string tof = dir.file("tof.TXT");
    std::ofstream(tof) << "100.5 10\n101.5 20\n102.5 15\n103.5 5\n";
    const std::string pks = dir.file("scan.pks");
    std::ofstream(pks) << plain_list({{500.0, 10, 10.0}, {600.0, 100, 1000.0}}, 2.0);
    const std::string mzml = dir.file("scan.mzML");
    write_test_file(mzml, test_mzml({test_scan(1, 16)}, true));
    const std::string bruker = dir.file("set1");
    std::filesystem::create_directory(bruker);
    TavixBytes()
        .raw("##TITLE= XMASS Parameter file\n##ORIGIN= Bruker BioSpin GmbH\n##$BYTORDA= 0 \n"
             "##$DTYPA= 0 \n##$TD= 64 \n##END=\n")
        .write(bruker + "/acqus");
    TavixBytes().samples(std::vector<std::int32_t>(64, 7)).write(bruker + "/fid");
    const std::string odyssey = dir.file("ody.dat");
    OdysseyBytes()
        .samples(ramp_floats(64))
        .int_param("Calib_Type", 3)
        .coefficients({1, 2, 3, 4, 5})
        .write(odyssey);
    // Tirsel and Qiv files ask for their layout on a panel: their listing is what is checked.
    auto without_panel = [](const OpenerSpec& o, int domain) {
        OpenerSpec r = o;
        r.reader = fake_opener(1000, domain).reader;
        return r;
    };
    const std::string bin = dir.file("conv.bin");
    std::ofstream(bin) << "x";

    struct Case {
        const char* kind;
        OpenerSpec opener;
        std::string path;
        bool listed;
    };
    const Case cases[] = {
        {"TAVIX", tavix_opener(), tavix, true},
        {"TAVIX named as text", tavix_opener(), tavix_as_text, false},
        {"Pelwick TOF", pelwick_opener(), tof, true},
        {"peak list", tavix_peak_list_opener(), pks, true},
        {"Thermo mzML", xcalibur_opener(), mzml, true},
        {"Bruker folder", bruker_opener(), bruker, true},
        {"Odyssey", odyssey_opener(), odyssey, false},
        {"Tirsel", without_panel(tirsel_opener(), domain_frequency), bin, false},
        {"Qiv", without_panel(qiv_opener(), domain_transient), bin, false},
    };
    std::vector<std::string> recent;
    spectrum_table_hooks().update_file_list = [&](const std::string& p) { recent.push_back(p); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        recent.clear();
        PopupResponder popups;
        popups.prompt_cancel();  // the text import's bin width: none
        // Nothing but the text import's question is asked.
        const auto only_prompts = [&popups] {
            for (const PopupLogEntry& p : popups.log())
                EXPECT_EQ(p.kind, "prompt") << p.title << " / " << p.text;
        };
        ASSERT_GE(open_spectrum_path(c.opener, c.path, parent), 0);
        only_prompts();
        if (!c.listed) {
            EXPECT_TRUE(recent.empty());
            continue;
        }
        ASSERT_EQ(recent, std::vector<std::string>{c.path});
        // The item's reader is the one that opened the file, and it reads it again.
        const OpenerSpec& again = recent_opener_for(c.path);
        EXPECT_EQ(again.name, c.opener.name);
        popups.clear_log();
        popups.prompt_cancel();
        const int entry = open_spectrum_path(again, c.path, parent);
        ASSERT_GE(entry, 0);
        EXPECT_EQ(panels[entry].spectrum.source_kind, c.opener.source_kind);
        only_prompts();
    }

    // Drops follow the same rule.
    EXPECT_TRUE(listed_as_recent(drop_opener(DROP_TAVIX), tavix));
    EXPECT_TRUE(listed_as_recent(drop_opener(DROP_BRUKER), bruker));
    EXPECT_FALSE(listed_as_recent(drop_opener(DROP_ODYSSEY), odyssey));
    EXPECT_FALSE(listed_as_recent(drop_opener(DROP_TAVIX), tavix_as_text));
}

TEST_F(SpectrumTable, ClosedEntryIsReusedFirst)
{
    ASSERT_EQ(open("a.dat", fake_opener()), 0);
    ASSERT_EQ(open("b.dat", fake_opener()), 1);
    set_active_entry(0);
    ASSERT_EQ(Close_Active_Spectrum(), 0);
    EXPECT_EQ(panels[0].graph_panel, 0);
    EXPECT_EQ(active_panel, 1);
    EXPECT_EQ(open("c.dat", fake_opener()), 0);
    EXPECT_EQ(panels[0].spectrum.path, "/data/c.dat");
    EXPECT_EQ(in_use(), (std::vector<int>{0, 1}));
}

TEST_F(SpectrumTable, ThirtyThirdOpenIsRefused)
{
    for (int i = 0; i < kSpectrumSlots; ++i)
        ASSERT_EQ(open("f" + std::to_string(i), fake_opener(100)), i);
    int walking_off = 0;
    spectrum_table_hooks().calibration_walking_off = [&] { ++walking_off; };
    bool read = false;
    OpenerSpec o = fake_opener();
    o.reader = [&](const std::string&, ScanParams*) {
        read = true;
        return 0;
    };
    PopupResponder popups;
    EXPECT_EQ(open("extra.dat", o), -1);
    EXPECT_FALSE(read);
    EXPECT_EQ(walking_off, 1);
    EXPECT_EQ(popups.last().title, "Warning");
    EXPECT_EQ(popups.last().text, "Too many files open, close some files and reload.");
    EXPECT_EQ(active_panel, -1);
    EXPECT_EQ(in_use().size(), 32u);
    EXPECT_EQ(panels[31].spectrum.path, "/data/f31");
}

TEST_F(SpectrumTable, FailedOrShortReadLeavesEntryFree)
{
    ASSERT_EQ(open("a.dat", fake_opener()), 0);
    const int window = panels[0].graph_panel;
    struct Case {
        const char* what;
        OpenerSpec opener;
        const char* message;
    };
    const Case cases[] = {
        {"reader failure", fake_opener(1000, 0, true), "No Data Marker Found"},
        {"two points", fake_opener(2), "fewer than 3 data points"},
    };
    for (const Case& c : cases) {
        PopupResponder popups;
        std::vector<std::string> recent;
        spectrum_table_hooks().update_file_list = [&](const std::string& p) {
            recent.push_back(p);
        };
        EXPECT_EQ(open("bad.dat", c.opener), -1) << c.what;
        EXPECT_EQ(popups.count(c.message), 1) << c.what;
        EXPECT_EQ(active_panel, -1) << c.what;
        EXPECT_EQ(panels[1].in_use, 0) << c.what;
        EXPECT_TRUE(panels[1].spectrum.data.empty()) << c.what;
        EXPECT_EQ(in_use(), std::vector<int>{0}) << c.what;
        EXPECT_EQ(panels[0].graph_panel, window);
        EXPECT_TRUE(recent.empty());
        spectrum_table_hooks().update_file_list = nullptr;
    }
    // The free entry is taken by the next good open.
    EXPECT_EQ(open("good.dat", fake_opener()), 1);
}

// A reader that hands the focus back to the main window (as the version 3 and 4 readers do) and
// a new window opened under the main window right after: the main panel never takes the focus
// on the way (each move of it repaints the whole panel), the new window has it. Elsewhere the
// reader's request is carried out as it stands, and the readers' hook is left as it was.
TEST_F(SpectrumTable, NewWindowTakesTheReadersActivationOfTheMainWindow)
{
    static int main_focus = 0;
    const int elsewhere = load_panel(0, "plotting.uir", PLOTPANEL);
    ASSERT_GT(elsewhere, 0);
    install_panel_callback(
        parent,
        [](int, int event, void*, int, int) {
            if (event == EVENT_GOT_FOCUS)
                ++main_focus;
            return 0;
        },
        nullptr);
    int asked = 0;
    const std::function<void()> saved = datafiles_hooks().activate_main_window;
    datafiles_hooks().activate_main_window = [&] {
        ++asked;
        set_active_panel(parent);
    };
    auto activating = [](int n) {
        OpenerSpec o = fake_opener(n);
        o.reader = [inner = o.reader](const std::string& path, ScanParams* s) {
            const int status = inner(path, s);
            datafiles_hooks().activate_main_window();
            return status;
        };
        return o;
    };
    struct Case {
        const char* what;
        int points;
        bool under_main;
        int opened;  // the entry, -1 when refused
        int asked;   // calls of the readers' hook
    };
    const Case cases[] = {
        {"new window of the main window", 1000, true, 0, 0},
        {"refused as too short", 2, true, -1, 1},
        {"new window of another window", 1000, false, 0, 1},
    };
    for (const Case& c : cases) {
        PopupResponder popups;
        close_all();
        set_panel_focus(elsewhere);  // so that a focus on the main panel would be new
        main_focus = 0;
        asked = 0;
        parent_panel = c.under_main ? parent : -1;
        EXPECT_EQ(open("a.dat", activating(c.points)), c.opened) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
        if (c.opened >= 0) {
            EXPECT_EQ(get_active_panel(), panels[c.opened].graph_panel) << c.what;
            if (c.under_main)
                EXPECT_EQ(main_focus, 0) << c.what;
        }
        // The hook is the test's own again.
        datafiles_hooks().activate_main_window();
        EXPECT_EQ(asked, c.asked + 1) << c.what;
    }
    parent_panel = -1;
    datafiles_hooks().activate_main_window = saved;
    install_panel_callback(parent, nullptr, nullptr);
    discard_panel(elsewhere);
}

TEST_F(SpectrumTable, CloseMakesHighestRemainingCurrent)
{
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(open("f" + std::to_string(i), fake_opener()), i);
    for (int i : {1, 2, 4}) {
        set_active_entry(i);
        Close_Active_Spectrum();
    }
    ASSERT_EQ(in_use(), (std::vector<int>{0, 3, 5}));
    set_active_entry(3);
    const int window3 = panels[3].graph_panel;
    ASSERT_EQ(Close_Active_Spectrum(), 0);
    EXPECT_EQ(active_panel, 5);
    EXPECT_EQ(active_spectrum, &panels[5].spectrum);
    EXPECT_FALSE(is_panel_handle(window3));
    EXPECT_TRUE(panels[3].spectrum.data.empty());
    EXPECT_TRUE(panels[3].spectrum.peaks.empty());
    Close_Active_Spectrum();
    EXPECT_EQ(active_panel, 0);
    Close_Active_Spectrum();
    EXPECT_EQ(active_panel, -1);
    EXPECT_EQ(active_spectrum, nullptr);

    PopupResponder popups;
    EXPECT_EQ(Close_Active_Spectrum(), -1);
    EXPECT_EQ(popups.last().title, "Operator Error");
    EXPECT_EQ(popups.last().text, "No Spectrum Chosen");
}

TEST_F(SpectrumTable, ClosingHalfOfPhasingPairClearsItsIndices)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(open("f" + std::to_string(i), fake_opener()), i);
    phased_data = 0;
    partner_data = 1;
    background_data = 2;
    phasing_mode = 1;
    set_active_entry(1);
    Close_Active_Spectrum();
    EXPECT_EQ(phasing_mode, 0);
    EXPECT_EQ(phased_data, 0);
    EXPECT_EQ(partner_data, -1);
    EXPECT_EQ(background_data, 2);
    set_active_entry(0);
    Close_Active_Spectrum();
    EXPECT_EQ(phased_data, -1);
    set_active_entry(2);
    Close_Active_Spectrum();
    EXPECT_EQ(background_data, -1);
}

// A spectrum file switches its window to m/z or frequency when it opens.
TEST_F(SpectrumTable, SpectrumOpensInItsOwnView)
{
    ASSERT_EQ(open("mz.dat", fake_opener(4096, domain_frequency_mz)), 0);
    EXPECT_EQ(panels[0].axis_mode, AXIS_MASS);
    EXPECT_EQ(panels[0].first_mass_view, 0);
    const int bar = get_panel_menu_bar(panels[0].graph_panel);
    int mz = 0, time = 1;
    get_menu_bar_attr(bar, 17, ATTR_CHECKED, mz);
    get_menu_bar_attr(bar, 15, ATTR_CHECKED, time);
    EXPECT_EQ(mz, 1);
    EXPECT_EQ(time, 0);
    ASSERT_EQ(open("f.dat", fake_opener(4096, domain_frequency)), 1);
    EXPECT_EQ(panels[1].axis_mode, AXIS_FREQUENCY);
}

// A Bruker folder without its transient: the reader names the file, the entry stays free.
TEST_F(SpectrumTable, BrukerFolderWithoutTransientIsReported)
{
    PopupResponder popups;
    EXPECT_EQ(open_spectrum_path(bruker_opener(), "/nonexistent/data", parent), -1);
    EXPECT_EQ(popups.count("/nonexistent/data/fid"), 1);
    EXPECT_TRUE(in_use().empty());
    EXPECT_EQ(active_panel, -1);
}

// An SED collection: the reader hands both halves over and exactly two windows appear.
TEST_F(SpectrumTable, SedCollectionOpensTwoWindows)
{
    OpenerSpec o = fake_opener(1000);
    auto plain = o.reader;
    o.reader = [plain](const std::string& path, ScanParams* s) {
        plain(path, s);
        s->sed = 1;
        SedPartner partner;
        TransferParametersfromSpectrum(s, &partner.params);
        partner.params.sed = 1;
        partner.read = [](ScanParams& p, ScanParams&) {
            p.data.assign(1000, 2.0f);
            return 0;
        };
        return open_sed_pair(*s, partner);
    };
    int graph_attr_one = 0;
    spectrum_table_hooks().set_graph_attribute = [&](int processed) {
        graph_attr_one += processed;
    };
    ASSERT_EQ(open("sed.dat", o), 0);
    EXPECT_EQ(in_use(), (std::vector<int>{0, 1}));
    EXPECT_EQ(active_panel, 0);
    EXPECT_EQ(phased_data, 0);
    EXPECT_EQ(partner_data, 1);
    EXPECT_EQ(phasing_mode, 1);
    EXPECT_EQ(panels[1].spectrum.sed, 1);
    EXPECT_EQ(panels[1].spectrum.points, 1000);
    EXPECT_EQ(panels[1].spectrum.path, "/data/sed.dat");
    EXPECT_EQ(panels[1].spectrum.parent, -1);
    EXPECT_NE(panels[0].graph_panel, panels[1].graph_panel);
    EXPECT_EQ(graph_attr_one, 1);

    // With one entry left, the first half opens alone and the partner is refused.
    close_all();
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(open("f" + std::to_string(i), fake_opener(100)), i);
    PopupResponder popups;
    ASSERT_EQ(open("sed.dat", o), 31);
    EXPECT_EQ(popups.count("Too many files open"), 1);
    EXPECT_EQ(panels[31].in_use, 1);
    EXPECT_EQ(active_panel, 31);
    EXPECT_EQ(partner_data, -1);
}

// Real files through the TAVIX opener: a transient, and an SED collection whose reader hands
// both halves to the table.
TEST_F(SpectrumTable, TavixFilesOpenThroughTheReader)
{
    ScratchDir dir;
    const std::string plain = TavixBytes()
                                  .lines({"TAVIX Data File v4", "Bandwidth: 2000000",
                                          "Storage Type: float", "Data Points: 1024", "Data:"})
                                  .samples(ramp_floats(1024))
                                  .write(dir.file("plain.dat"));
    int thrash = 0;
    spectrum_table_hooks().thrash_two_decimals = [&] { ++thrash; };
    ASSERT_EQ(open_spectrum_path(tavix_opener(), plain, parent), 0);
    EXPECT_EQ(panels[0].spectrum.points, 1024);
    EXPECT_EQ(panels[0].spectrum.bandwidth, 2000000);
    EXPECT_EQ(panels[0].spectrum.path, plain);
    EXPECT_EQ(panels[0].axis_mode, AXIS_TIME);
    EXPECT_EQ(thrash, 1);

    const std::string sed = TavixBytes()
                                .lines({"TAVIX Data File v4", "Collection Mode: SED",
                                        "Storage Type: float", "Data Points: 64", "Data:"})
                                .samples(ramp_floats(64))
                                .line("")
                                .line("Data:")
                                .samples(ramp_floats(64, 5.0f))
                                .write(dir.file("sed.dat"));
    ASSERT_EQ(open_spectrum_path(tavix_opener(), sed, parent), 1);
    EXPECT_EQ(in_use(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(active_panel, 1);
    EXPECT_EQ(phased_data, 1);
    EXPECT_EQ(partner_data, 2);
    EXPECT_EQ(phasing_mode, 1);
    EXPECT_EQ(panels[2].spectrum.data.size(), 64u);
    EXPECT_EQ(panels[2].spectrum.data[0], 5.0f);
    EXPECT_EQ(panels[2].spectrum.path, sed);
}

// The double opener: a dual file into two entries, each with one window, its path added to the
// recent list once, even when the first block's bytes read as a keyword line and the marker.
TEST_F(SpectrumTable, DoubleOpenerOpensBothBlocksOfADualFile)
{
    ScratchDir dir;
    std::string trap = "\nData Points: 2\nSED:\n";
    trap.resize(16 * sizeof(float), 'x');
    const std::string dual =
        TavixBytes()
            .lines({"TAVIX Data File v4", "Storage Type: float", "Data Points: 16", "Data:"})
            .raw(trap)
            .line("")
            .line("SED:")
            .samples(ramp_floats(16, 7.0f))
            .write(dir.file("dual.dat"));
    int recent = 0;
    spectrum_table_hooks().update_file_list = [&](const std::string& p) {
        EXPECT_EQ(p, dual);
        ++recent;
    };
    ASSERT_EQ(open_double_tavix_path(dual, parent), 0);
    EXPECT_EQ(in_use(), (std::vector<int>{0, 1}));
    EXPECT_EQ(recent, 1);
    EXPECT_EQ(panels[0].spectrum.points, 16);
    EXPECT_EQ(panels[1].spectrum.points, 16);
    EXPECT_EQ(panels[1].spectrum.data, ramp_floats(16, 7.0f));
    EXPECT_EQ(panels[1].spectrum.path, dual);
    EXPECT_GT(panels[0].graph_panel, 0);
    EXPECT_GT(panels[1].graph_panel, 0);
    EXPECT_NE(panels[0].graph_panel, panels[1].graph_panel);
    EXPECT_EQ(active_panel, 1);
}

// A raw SED file with one entry left: the first half fills it, the partner is refused, the
// pair is not opened for phasing.
TEST_F(SpectrumTable, RawSedFileWithOneEntryLeft)
{
    ScratchDir dir;
    const std::string sed = TavixBytes()
                                .lines({"TAVIX Data File v3", "Collection Mode: SED",
                                        "Storage Type: float", "Data Points: 64", "Data:"})
                                .samples(ramp_floats(64))
                                .line("Data:")
                                .samples(ramp_floats(64, 5.0f))
                                .write(dir.file("sed.dat"));
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(open("f" + std::to_string(i), fake_opener(100)), i);
    PopupResponder popups;
    ASSERT_EQ(open_spectrum_path(tavix_opener(), sed, parent), 31);
    EXPECT_EQ(popups.count("Too many files open, close some files and reload."), 1);
    EXPECT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(panels[31].in_use, 1);
    EXPECT_EQ(panels[31].spectrum.data, ramp_floats(64));
    EXPECT_GT(panels[31].graph_panel, 0);
    EXPECT_EQ(active_panel, 31);
    EXPECT_EQ(partner_data, -1);
    EXPECT_EQ(phasing_mode, 0);
}

// The window draws the reduced trace, switches axes from its menu, zooms to its cursors and back.
TEST_F(SpectrumTable, WindowDrawsZoomsAndSwitchesAxes)
{
    ASSERT_EQ(open("big.dat", fake_opener(1 << 20)), 0);
    DataRecord& r = panels[0];
    const int gp = r.graph_panel;
    ASSERT_EQ(set_ctrl_attr(gp, PLOTPANEL_GRAPH, ATTR_WIDTH, 800), 0);
    Update_Display(&r);
    std::vector<double> x, y;
    ASSERT_EQ(graph_get_plot_data(gp, PLOTPANEL_GRAPH, r.plot_handle, x, y), 0);
    EXPECT_EQ(x.size(), 1600u);
    EXPECT_EQ(screen_view_count, 1600);
    std::string label;
    graph_get_axis_label(gp, PLOTPANEL_GRAPH, GRAPH_X_AXIS, label);
    EXPECT_EQ(label, "Time (msec)");

    plot_menu_item(0, 16);  // Data Point
    EXPECT_EQ(r.axis_mode, AXIS_POINT);
    graph_get_axis_label(gp, PLOTPANEL_GRAPH, GRAPH_X_AXIS, label);
    EXPECT_EQ(label, "data point");
    graph_get_plot_data(gp, PLOTPANEL_GRAPH, r.plot_handle, x, y);
    EXPECT_EQ(x.size(), 1600u);

    PopupResponder popups;
    plot_menu_item(0, 18);  // Frequency on a transient is refused
    EXPECT_EQ(popups.last().text, "FREQUENCY not allowed for Current Data");
    EXPECT_EQ(r.axis_mode, AXIS_POINT);

    graph_set_cursor(gp, PLOTPANEL_GRAPH, 1, 3000, 0);
    graph_set_cursor(gp, PLOTPANEL_GRAPH, 2, 1000, 0);
    plot_menu_item(0, 3);  // In
    EXPECT_EQ(r.x_min, 1000);
    EXPECT_EQ(r.x_max, 3000);
    graph_get_plot_data(gp, PLOTPANEL_GRAPH, r.plot_handle, x, y);
    EXPECT_EQ(x.size(), 1600u);
    EXPECT_EQ(x.front(), 1000);

    mass_range_armed = 1;  // the preferred range wins over the cursors, once
    shell_settings.pref.leftrange = 200;
    shell_settings.pref.rightrange = 100;
    plot_menu_item(0, 3);
    EXPECT_EQ(mass_range_armed, 0);
    EXPECT_EQ(r.x_min, 100);
    EXPECT_EQ(r.x_max, 200);
    graph_get_plot_data(gp, PLOTPANEL_GRAPH, r.plot_handle, x, y);
    EXPECT_EQ(x.size(), 101u);

    plot_menu_item(0, 8);  // Full > Display
    EXPECT_EQ(r.x_min, 1);
    EXPECT_EQ(r.prev_min, 100);
    r.home_min = 500;
    plot_menu_item(0, 10);  // Full > Reset
    EXPECT_EQ(r.x_min, 1);
    EXPECT_EQ(r.x_max, (1 << 20) - 2);
    EXPECT_EQ(r.pan_offset, 0);
}
