// The sequence viewer through its panels: opened on data files written here, navigated and
// closed as the user does it, with the main window and spectrum windows of the shell.
#include "acqview/ui/sequence_viewer.h"

#include "acqview/acqview_scratch.h"
#include "acqview/acqview_state.h"
#include "acqview/ui/event_pages.h"
#include "acqview/viewer_rules.h"
#include "app/wiring.h"
#include "datafiles/conversions.h"
#include "panels/dadereri.h"
#include "panels/zavided.h"
#include "phase/excite_script.h"
#include "phase/synthetic_chirp.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "shell/main_menu.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"
#include "shell/spectrum_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Two major loops; the first holds two tables. Events of "First table": a quench, a disabled
// pause, a digital-heterodyne HP detection (code 3) and a detection of 20000 points.
const char* const kVersion3 = R"(TAVIX Data File v3.0
Begin Experiment Sequence
expcount: 5
experiment: Viewer test
Main:2
Second:7
endexperiment:
loop:
First table:3
Other table:4
endloop:
loop:
Lonely:9
endloop:
table:
event: 0
event: 1
event: 2
event: 3
endtable:
table:
event: o0
endtable:
table:
event: l0
event: l1
endtable:
event: 0
label:Quench
time: 0.002
trig:3,1
volt:2,-5.5
endevent:
event: 1
label:Pause
time: 0.5
disabled event
endevent:
event: 2
label:Detect
detect:
dmode: dheterodyne
dhpbandwidth: 3
dreferencefreq: 123456
datacount: 65536
endevent:
event: 3
label:Odd count
detect:
datacount: 20000
endevent:
event: o0
label:Other
time: 0.25
endevent:
event: l0
label:Lonely first
time: 1
endevent:
event: l1
label:Lonely second
time: 2
endevent:
Data:
)";

// A version 4 sequence of one event for the digitizer and board given.
std::string version4(const std::string& digitizer_line, int bits)
{
    // Only the digitizer line and the bit count vary between cases; the single event "a" detects
    // 16384 points, which every case reads back as DETECTION_DATACOUNT. An empty digitizer_line
    // leaves a blank line where the digitizer line would be.
    return "TAVIX Data File v4.0\nBegin Experiment Sequence\nexpcount: 1\nexperiment: x\n"
           "Main:1\nendexperiment:\nloop:\nT:1\nendloop:\ntable:\nevent: a\nendtable:\n"
           "event: a\nlabel:Only\ndetect:\ndatacount: 16384\nendevent:\n" +
           digitizer_line + "\nNumber of Bits: " + std::to_string(bits) + "\nData:\n";
}

// Each of these helpers starts its result at -1, so a lookup that never sets the value shows up as
// -1 instead of passing for 0 or 1.
int visible(int panel)
{
    int v = -1;
    get_panel_attr(panel, ATTR_VISIBLE, v);
    return v;
}
int dimmed(int panel, int control)
{
    int v = -1;
    get_ctrl_attr(panel, control, ATTR_DIMMED, v);
    return v;
}
int page_dimmed(int page)
{
    int v = -1;
    get_panel_attr(page, ATTR_DIMMED, v);
    return v;
}
int close_box(int panel)
{
    int v = -1;
    get_panel_attr(panel, ATTR_CLOSE_ITEM_VISIBLE, v);
    return v;
}
// Reads the list's item count, then each label by index. A count of 0 gives an empty vector, which
// is how the refused-file test sees empty lists.
std::vector<std::string> labels(int panel, int control)
{
    int n = 0;
    get_num_list_items(panel, control, n);
    std::vector<std::string> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        get_list_label(panel, control, i, out[static_cast<std::size_t>(i)]);
    return out;
}
// The label of the selected item, not its index, so the checks read the text the user sees in the
// current units.
std::string ring_label(int panel, int control)
{
    int index = -1;
    std::string label;
    get_ctrl_index(panel, control, index);
    get_list_label(panel, control, index, label);
    return label;
}

// Each test gets scratch files from AcqviewScratch and a freshly loaded parent panel with its menu
// bar shown. It leaves with the viewer, the spectra and that panel gone.
class SequenceViewerTest : public AcqviewScratch {
protected:
    // Runs once for the whole suite, before any panel is loaded, so the spectrum windows and the
    // acqview wiring exist for every test.
    static void SetUpTestSuite()
    {
        start_spectrum_windows();
        connect_acqview();
    }
    void SetUp() override
    {
        // The scratch base comes first, since write() and path() used by the tests rely on it.
        AcqviewScratch::SetUp();
        // Spectra open as they are: no graph preferences, no processing.
        spectrum_table_hooks() = {};
        shell_settings.autoload = 0;
        // A failed load ends SetUp, and gtest then skips the test body, so no test runs without a
        // parent panel.
        parent_panel = load_panel(0, "dadereri.uir", PARENT);
        ASSERT_GT(parent_panel, 0);
        // Kept for menu(), which sends items through this bar as the user would.
        menubar = get_panel_menu_bar(parent_panel);
        display_panel(parent_panel);
    }
    void TearDown() override
    {
        // The viewer goes first: while it is open, the close box of its spectrum and of the parent
        // panel does nothing, as the closing test shows.
        close_sequence_viewer();
        close_all_spectra();
        discard_panel(parent_panel);
        AcqviewScratch::TearDown();
    }

    // Opens a spectrum whose file is `path` (the file itself is not read).
    int open(const std::string& path, ScanParams record = {})
    {
        // Spectra open redrawn and stay out of the recent-files list, so tests don't touch it.
        OpenerSpec o = tavix_opener();
        o.display = OpenDisplay::redraw;
        o.add_to_recent = false;
        // Every spectrum gets 1000 points of 1.0 whatever the caller passed. record is a by-value
        // parameter, so the caller's copy is left as it was.
        record.points = 1000;
        record.data.assign(1000, 1.0F);
        // The reader never reads the file. It hands back the captured record with the path it was
        // given, so spectrum.path is exactly the opened path, which the moved-file test relies on.
        o.reader = [record](const std::string& p, ScanParams* s) {
            *s = record;
            s->path = p;
            return 0;
        };
        // Returns the entry index used with panels[]. The tests treat a negative result as a
        // failed open.
        return open_spectrum_path(o, path, parent_panel);
    }
    // Fires the parent menu's callback with the parent panel, the same way a pick from the menu
    // bar would.
    void menu(int item) { MenuCallback(menubar, item, nullptr, parent_panel); }

    int instrument() const { return sequence_viewer.instrument_panel; }
    int detect() const { return sequence_viewer.detect_page; }
    int excite() const { return sequence_viewer.excite_page; }
    // Sets the selection and then runs the control's callback, because setting the index alone
    // triggers no callback. The events list is sent EVENT_VAL_CHANGED and the loop and table rings
    // EVENT_COMMIT, the events each one reacts to.
    void choose(int control, int index)
    {
        set_ctrl_index(acq_panel, control, index);
        call_ctrl_callback(acq_panel, control,
                           control == ACQUIRE_EVENTS ? EVENT_VAL_CHANGED : EVENT_COMMIT, 0, 0);
    }
    // Indexes the loaded script directly. at() throws on a bad index, so a wrong loop, table or
    // event number fails the test instead of reading past the end.
    SequenceEvent& event(int loop, int table, int index)
    {
        return experiment_script.loops.at(static_cast<std::size_t>(loop))
            .tables.at(static_cast<std::size_t>(table))
            .events.at(static_cast<std::size_t>(index));
    }

    int menubar = 0;
};

}  // namespace

// Opens kVersion3 and walks loops, tables and events, checking counts, names and times without any
// popup.
TEST_F(SequenceViewerTest, LoopsTablesAndEventsWithTheirTimes)
{
    const std::string file = write("run7.dat", kVersion3);
    ASSERT_GE(open(file), 0);
    PopupResponder popups;
    menu(PARENTMENU_VIEW_SCRIPT);
    ASSERT_GT(acq_panel, 0);
    std::string title;
    get_panel_attr(acq_panel, ATTR_TITLE, title);
    // The title is "TAVIX:" followed by two spaces and the file name without its folder.
    EXPECT_EQ(title, "TAVIX:  run7.dat");
    EXPECT_EQ(visible(instrument()), 1);
    EXPECT_EQ(ctrl_int(acq_panel, ACQUIRE_EXPCOUNT), 5);
    EXPECT_EQ(labels(acq_panel, ACQUIRE_LOOP), (std::vector<std::string>{"Main", "Second"}));
    EXPECT_EQ(labels(acq_panel, ACQUIRE_TABLE),
              (std::vector<std::string>{"First table", "Other table"}));
    EXPECT_EQ(labels(acq_panel, ACQUIRE_EVENTS),
              (std::vector<std::string>{"Quench", "Pause", "Detect", "Odd count"}));
    // 2 is Main's count and 3 is First table's count. The first event, Quench, starts at 0 and
    // lasts 0.002.
    EXPECT_EQ(ctrl_int(acq_panel, ACQUIRE_LOOPCOUNT), 2);
    EXPECT_EQ(ctrl_int(acq_panel, ACQUIRE_TABLECOUNT), 3);
    EXPECT_EQ(ctrl_double(acq_panel, ACQUIRE_START), 0.0);
    EXPECT_EQ(ctrl_double(acq_panel, ACQUIRE_LENGTH), 0.002);
    EXPECT_EQ(ctrl_string(acq_panel, ACQUIRE_STATUS_BOX), "");

    // The third event starts after the first; the disabled second does not count.
    choose(ACQUIRE_EVENTS, 2);
    // Quench adds 0.002 and the disabled Pause adds nothing for its 0.5, so Detect starts at
    // 0.002.
    EXPECT_EQ(ctrl_double(acq_panel, ACQUIRE_START), 0.002);
    EXPECT_EQ(ctrl_int(acq_panel, ACQUIRE_DETECTION), 1);
    EXPECT_EQ(ctrl_int(acq_panel, ACQUIRE_EXCITATION), 0);

    // Another table: its repeat count and its event 0; another loop likewise.
    choose(ACQUIRE_TABLE, 1);
    // Choosing a table moves current_table and refills the events list with that table's events,
    // the first one shown.
    EXPECT_EQ(experiment_script.current_table, 1);
    EXPECT_EQ(ctrl_int(acq_panel, ACQUIRE_TABLECOUNT), 4);
    EXPECT_EQ(labels(acq_panel, ACQUIRE_EVENTS), (std::vector<std::string>{"Other"}));
    EXPECT_EQ(ctrl_double(acq_panel, ACQUIRE_LENGTH), 0.25);
    choose(ACQUIRE_LOOP, 1);
    // Choosing another loop resets current_table to 0 and reloads its table list. Here Second has
    // 7 and its only table, Lonely, has 9.
    EXPECT_EQ(experiment_script.current_table, 0);
    EXPECT_EQ(ctrl_int(acq_panel, ACQUIRE_LOOPCOUNT), 7);
    EXPECT_EQ(ctrl_int(acq_panel, ACQUIRE_TABLECOUNT), 9);
    EXPECT_EQ(labels(acq_panel, ACQUIRE_TABLE), (std::vector<std::string>{"Lonely"}));
    EXPECT_EQ(labels(acq_panel, ACQUIRE_EVENTS),
              (std::vector<std::string>{"Lonely first", "Lonely second"}));
    int selected = -1;
    get_ctrl_index(acq_panel, ACQUIRE_EVENTS, selected);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(ctrl_double(acq_panel, ACQUIRE_LENGTH), 1.0);
    choose(ACQUIRE_EVENTS, 1);
    // Lonely second starts at 1.0, the length of Lonely first before it.
    EXPECT_EQ(ctrl_double(acq_panel, ACQUIRE_START), 1.0);
    // An empty popup log means the whole walk raised no message.
    EXPECT_TRUE(popups.log().empty());
}

// Checks which fields are dimmed for a plain event, a disabled event, a detection and an unusual
// point count, plus the trigger and voltage pages.
TEST_F(SequenceViewerTest, DisabledEventsAndTheGeneralDetectionPage)
{
    ASSERT_GE(open(write("run.dat", kVersion3)), 0);
    PopupResponder popups;
    menu(PARENTMENU_VIEW_SCRIPT);
    ASSERT_GT(acq_panel, 0);
    // With no digitizer line in a version 3 file, the general DETECTION page is the one used. The
    // tab holds four pages: detection, excitation, trigger and voltage.
    EXPECT_EQ(get_panel_number(detect()), DETECTION);
    int pages = 0;
    get_ctrl_attr(instrument(), INSTRUMENT_TAB, ATTR_NUM_ITEMS, pages);
    EXPECT_EQ(pages, 4);

    // No detection: every field dimmed, the label shown.
    EXPECT_EQ(ctrl_string(detect(), DETECTION_CURRENT), "Quench");
    for (int c : {DETECTION_MODE, DETECTION_DATACOUNT, DETECTION_APODIZATION, DETECTION_REFFREQ,
                  DETECTION_FILTERFREQ, DETECTION_BANDWIDTH, DETECTION_AMPLITUDE, DETECTION_HP_BW,
                  DETECTION_HP_AMP})
        EXPECT_EQ(dimmed(detect(), c), 1) << c;

    choose(ACQUIRE_EVENTS, 1);  // disabled
    // The disabled event shows on both panels, and all four pages are dimmed together.
    EXPECT_EQ(ctrl_int(instrument(), INSTRUMENT_DISABLE), 1);
    EXPECT_EQ(ctrl_int(acq_panel, ACQUIRE_DISABLED), 1);
    for (int page :
         {detect(), excite(), sequence_viewer.trigger_page, sequence_viewer.voltage_page})
        EXPECT_EQ(page_dimmed(page), 1);
    EXPECT_EQ(dimmed(acq_panel, ACQUIRE_DETECTION), 1);

    // Code 3 in digital heterodyne mode: the record's bandwidth becomes 2.048e7 / 16 x 2.
    EXPECT_EQ(event(0, 0, 2).detect->bandwidth, 1.28e6);
    // Before the event is shown the record holds 1.28e6. Selecting it writes 2.56e6, so showing an
    // event can change the script in memory.
    choose(ACQUIRE_EVENTS, 2);
    EXPECT_EQ(ctrl_int(instrument(), INSTRUMENT_DISABLE), 0);
    for (int page :
         {detect(), excite(), sequence_viewer.trigger_page, sequence_viewer.voltage_page})
        EXPECT_EQ(page_dimmed(page), 0);
    EXPECT_EQ(dimmed(acq_panel, ACQUIRE_DETECTION), 0);
    EXPECT_EQ(event(0, 0, 2).detect->bandwidth, 2.56e6);
    EXPECT_EQ(ctrl_int(detect(), DETECTION_HP_BW), 3);
    EXPECT_EQ(ctrl_int(detect(), DETECTION_DATACOUNT), 65536);
    // Mode index 2 is what "dmode: dheterodyne" reads to. In this mode the reference frequency and
    // the plus-minus box are live, the filter frequency is dimmed, and the reference is labelled
    // as a center.
    EXPECT_EQ(ctrl_int(detect(), DETECTION_MODE), 2);
    EXPECT_EQ(ctrl_double(detect(), DETECTION_REFFREQ), 123456);
    EXPECT_EQ(dimmed(detect(), DETECTION_REFFREQ), 0);
    EXPECT_EQ(dimmed(detect(), DETECTION_PLUS_MINUS), 0);
    EXPECT_EQ(dimmed(detect(), DETECTION_FILTERFREQ), 1);
    std::string label;
    get_ctrl_attr(detect(), DETECTION_REFFREQ, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "Center (Hz)");

    // 20000 points: no entry has that value, the selector stays where it was.
    choose(ACQUIRE_EVENTS, 3);
    EXPECT_EQ(ctrl_string(detect(), DETECTION_CURRENT), "Odd count");
    // 65536 is still shown from the previous event, which is how a count with no matching entry is
    // recognised.
    EXPECT_EQ(ctrl_int(detect(), DETECTION_DATACOUNT), 65536);

    // The trigger and voltage pages of the first event; its enable boxes are dimmed.
    choose(ACQUIRE_EVENTS, 0);
    const int triggers = sequence_viewer.trigger_page;
    const int voltages = sequence_viewer.voltage_page;
    // "trig:3,1" sets trigger 3 only, and "volt:2,-5.5" gives voltage 2 both its value and its
    // check box.
    EXPECT_EQ(ctrl_int(triggers, TRIGGER_TRIGGER_3), 1);
    EXPECT_EQ(ctrl_int(triggers, TRIGGER_TRIGGER_2), 0);
    EXPECT_EQ(ctrl_double(voltages, VOLTAGE_VOLT_2), -5.5);
    EXPECT_EQ(ctrl_int(voltages, VOLTAGE_VOLTCHECK_2), 1);
    EXPECT_EQ(dimmed(voltages, VOLTAGE_VOLTCHECK_2), 1);
    choose(ACQUIRE_EVENTS, 2);
    EXPECT_EQ(dimmed(voltages, VOLTAGE_VOLTCHECK_2), 0);
    EXPECT_EQ(dimmed(voltages, VOLTAGE_VOLTCHECK_9), 1);  // not on the 96-bit board
    EXPECT_TRUE(popups.log().empty());
}

// Builds a SWIFT event with no settings and checks that the excitation page falls back to fixed
// values instead of keeping what it last showed.
TEST_F(SequenceViewerTest, ASwiftEventWithoutSettingsShowsTheStationDefaults)
{
    ASSERT_GE(open(write("run.dat", kVersion3)), 0);
    PopupResponder popups;
    menu(PARENTMENU_VIEW_SCRIPT);
    ASSERT_GT(acq_panel, 0);
    // The reader never leaves a SWIFT event without its settings: made by hand.
    ExciteParams swift;
    swift.mode = excite_swift;
    // swift is emptied so the event has a SWIFT mode but no SWIFT settings.
    swift.swift.reset();
    event(0, 0, 0).excite = swift;
    // A stale file name is put on the page first, so the check below shows that the reset clears
    // it.
    set_ctrl_val(excite(), EXCITATION_SWIFTFILE, "left over");
    Reset_Excite_Panel(0);
    // With no settings, the clock rate shows 10000000 and is dimmed, while the SWIFT file field
    // stays editable and empty.
    EXPECT_EQ(ctrl_double(excite(), EXCITATION_CLOCKRATE), 10000000.0);
    EXPECT_EQ(ctrl_string(excite(), EXCITATION_SWIFTFILE), "");
    EXPECT_EQ(ctrl_int(excite(), EXCITATION_MODE), excite_swift);
    EXPECT_EQ(dimmed(excite(), EXCITATION_CLOCKRATE), 1);
    EXPECT_EQ(dimmed(excite(), EXCITATION_SWIFTFILE), 0);
    EXPECT_EQ(ctrl_int(excite(), EXCITATION_WAVESIZE), 0);
    EXPECT_EQ(ctrl_int(excite(), EXCITATION_WAVES_AVAIL), 15);
    EXPECT_TRUE(popups.log().empty());
}

// A spectrum with a two-term calibration opens the viewer in mass units. Switching units rewrites
// the labels of the bandwidth selector and the excitation band, but not which entry is selected.
TEST_F(SequenceViewerTest, UnitsRelabelTheBandwidthSelectorAndTheBand)
{
    // The pairs checked here fit cal_a divided by the frequency: 1e9 / 1.28e6 = 781.25, shown as
    // 781 m/z, and 1e9 / 10.24e6 ≈ 97.7, shown as 98.
    ScanParams record;
    record.cal_type = cal_two_term;
    record.cal_a = 1.0e9;
    record.cal_b = 0;
    ASSERT_GE(open(write("run.dat", kVersion3), record), 0);
    PopupResponder popups;
    menu(PARENTMENU_VIEW_SCRIPT);
    ASSERT_GT(acq_panel, 0);
    const int bar = sequence_viewer.acq_menu;
    std::vector<std::string> entries = labels(detect(), DETECTION_HP_BW);
    // All 25 entries stay in both units. Only their text changes, with frequency labels switching
    // from MHz to KHz to Hz as the values fall.
    ASSERT_EQ(entries.size(), 25U);
    EXPECT_EQ(entries[0], "98 m/z");
    EXPECT_EQ(entries[6], "6250 m/z");
    EXPECT_EQ(entries[7], "Not Used");
    int checked = -1;
    // Mass is checked on the units menu from the start. After the switch, frequency alone is
    // checked.
    get_menu_bar_attr(bar, ACQMENU_UNITS_MASS, ATTR_CHECKED, checked);
    EXPECT_EQ(checked, 1);

    call_menu_callback(bar, ACQMENU_UNITS_FREQ, acq_panel);
    EXPECT_EQ(sequence_viewer.units, units_frequency);
    entries = labels(detect(), DETECTION_HP_BW);
    EXPECT_EQ(entries[0], "10.24 MHz");
    EXPECT_EQ(entries[11], "5.00 KHz");
    EXPECT_EQ(entries[12], "2500.00 Hz");
    EXPECT_EQ(entries[24], "0.61 Hz");
    get_menu_bar_attr(bar, ACQMENU_UNITS_MASS, ATTR_CHECKED, checked);
    EXPECT_EQ(checked, 0);
    get_menu_bar_attr(bar, ACQMENU_UNITS_FREQ, ATTR_CHECKED, checked);
    EXPECT_EQ(checked, 1);
    std::string label;
    get_ctrl_attr(detect(), DETECTION_HP_BW, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "Bandwidth for HP");
    get_ctrl_attr(excite(), EXCITATION_STARTFREQ, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "Start Frequency");
    // The selection stays the event's code whatever the labels.
    choose(ACQUIRE_EVENTS, 2);
    // Event 2's code, 3, stays selected across the switch and reads 1.28 MHz, then 781 m/z.
    EXPECT_EQ(ring_label(detect(), DETECTION_HP_BW), "1.28 MHz");
    call_menu_callback(bar, ACQMENU_UNITS_MASS, acq_panel);
    EXPECT_EQ(ring_label(detect(), DETECTION_HP_BW), "781 m/z");
    get_ctrl_attr(detect(), DETECTION_BANDWIDTH, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "Low m/z for Tek");
    EXPECT_TRUE(popups.log().empty());
}

// Writes a sequence file from a synthetic chirp and checks that the excitation page shows the same
// band the phase code reads back from the script.
TEST_F(SequenceViewerTest, TheChirpFixtureShowsTheBandThePhaseCodeReads)
{
    const SyntheticChirp chirp = standard_chirp(1 << 12);
    const std::string file = path("chirp.dat");
    // The first option, 2, comes back as the excitation loop count checked below.
    ASSERT_TRUE(write_chirp_sequence_file(file, chirp, {2, true, 0.25}));
    ScanParams record = chirp_record(chirp);
    // The record's samples are dropped, so the spectrum holds open()'s 1000 points of 1.0. The
    // viewer needs the path and calibration, not the data.
    record.data.clear();
    ASSERT_GE(open(file, record), 0);
    PopupResponder popups;
    menu(PARENTMENU_VIEW_SCRIPT);
    ASSERT_GT(acq_panel, 0);
    EXPECT_EQ(get_panel_number(detect()), DETECT_HP);  // version 4, HP digitizer

    double mz_high = 0, mz_low = 0;
    // The band is read from the script for the active spectrum and must succeed, returning 0,
    // before its limits are compared.
    ASSERT_EQ(GetExciteMaxMinfromScript(&mz_high, &mz_low, panels[active_panel].spectrum, 0, 0, 0),
              0);
    const double start = ctrl_double(excite(), EXCITATION_STARTFREQ);
    const double end = ctrl_double(excite(), EXCITATION_ENDFREQ);
    // Max and min are used so the check holds whichever end the page lists first in mass units.
    EXPECT_EQ(std::max(start, end), mz_high);
    EXPECT_EQ(std::min(start, end), mz_low);
    EXPECT_EQ(ctrl_int(excite(), EXCITATION_LOOPS), 2);
    EXPECT_EQ(ctrl_int(excite(), EXCITATION_MODE), excite_chirp);
    EXPECT_EQ(dimmed(excite(), EXCITATION_SWIFTFILE), 1);

    call_menu_callback(sequence_viewer.acq_menu, ACQMENU_UNITS_FREQ, acq_panel);
    // In frequency units the page shows the chirp model's own start and end frequencies and its
    // sweep rate.
    EXPECT_EQ(ctrl_double(excite(), EXCITATION_STARTFREQ), chirp.model.initial_freq);
    EXPECT_EQ(ctrl_double(excite(), EXCITATION_ENDFREQ), chirp.model.final_freq);
    EXPECT_EQ(ctrl_double(excite(), EXCITATION_CHIRPRATE), chirp.model.sweep_rate);
    EXPECT_TRUE(popups.log().empty());
}

// For each digitizer line in a version 4 file, checks which detection page is shown and which
// trigger and voltage lines the board's bit count leaves available.
TEST_F(SequenceViewerTest, DigitizerPagesAndTriggerBoards)
{
    struct Case {
        const char* digitizer;
        int bits;
        int page;
        bool trigger_20;  // available
        bool trigger_9;
        bool voltage_3;
    };
    const Case cases[] = {
        {"Digitizer: NI_DIGITIZER", 160, DETECT_NI, true, true, true},
        {"Digitizer: TEK_DIGITIZER", 96, DETECT_TEK, false, true, true},
        {"Digitizer: HP_DIGITIZER", 32, DETECT_HP, false, false, false},
        {"", 96, DETECT_HP, false, true, true},  // no digitizer line: HP and TEK stay set
    };
    // Each case opens its own spectrum and closes the viewer and all spectra at the end, so no
    // case sees the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digitizer);
        ASSERT_GE(open(write("v4.dat", version4(c.digitizer, c.bits))), 0);
        PopupResponder popups;
        menu(PARENTMENU_VIEW_SCRIPT);
        ASSERT_GT(acq_panel, 0);
        EXPECT_EQ(get_panel_number(detect()), c.page);
        EXPECT_EQ(ctrl_string(detect(), DETECTION_CURRENT), "Only");
        EXPECT_EQ(dimmed(detect(), DETECTION_MODE), 0);
        EXPECT_EQ(ctrl_int(detect(), DETECTION_DATACOUNT), 16384);
        const int triggers = sequence_viewer.trigger_page;
        const int voltages = sequence_viewer.voltage_page;
        EXPECT_EQ(dimmed(triggers, TRIGGER_TRIGGER_20), c.trigger_20 ? 0 : 1);
        EXPECT_EQ(dimmed(triggers, TRIGGER_TRIGGER_9), c.trigger_9 ? 0 : 1);
        EXPECT_EQ(dimmed(voltages, VOLTAGE_VOLT_3), c.voltage_3 ? 0 : 1);
        // On the 32-bit board, voltage 3 is unavailable and its check box is off.
        if (c.bits == 32)
            EXPECT_EQ(ctrl_int(voltages, VOLTAGE_VOLTCHECK_3), 0);
        close_sequence_viewer();
        close_all_spectra();
        EXPECT_TRUE(popups.log().empty());
    }
}

// Opens the viewer on the second of two spectra of the same file, then closes it each of five
// ways. Every way must restore the panels, the close boxes and the PETRO control.
TEST_F(SequenceViewerTest, EveryWayOfClosingLeavesTheProgramAsItWas)
{
    const std::string file = write("run.dat", kVersion3);
    const int first = open(file);
    const int second = open(file);
    ASSERT_GE(second, 0);
    const int viewed = panels[second].graph_panel;
    const int other = panels[first].graph_panel;

    const std::vector<std::string> ways = {"close box", "Exit", "EXITMENU", "INSTRUMENTCallback",
                                           "item 90 again"};
    for (const std::string& way : ways) {
        SCOPED_TRACE(way);
        // The second entry is made active before every round, so the viewer always opens on it.
        set_active_entry(second);
        PopupResponder popups;
        menu(PARENTMENU_VIEW_SCRIPT);
        ASSERT_GT(acq_panel, 0);
        // While the viewer is open, the PETRO control and the other spectrum are hidden, and the
        // close boxes of the parent and viewed panels are removed.
        int petro = -1;
        get_ctrl_attr(parent_panel, PARENT_PETRO, ATTR_VISIBLE, petro);
        EXPECT_EQ(petro, 0);
        EXPECT_EQ(visible(other), 0);
        EXPECT_EQ(visible(viewed), 1);
        EXPECT_EQ(close_box(parent_panel), 0);
        EXPECT_EQ(close_box(viewed), 0);
        // Neither can be closed under the viewer.
        ui_test_close_panel(viewed);
        ui_test_close_panel(parent_panel);
        EXPECT_TRUE(panels[second].in_use);
        EXPECT_TRUE(popups.log().empty());

        // The handles are kept so that, after closing, the test can check that both viewer panels
        // were discarded, not just hidden.
        const int acquire = acq_panel;
        const int details = instrument();
        if (way == "close box")
            ui_test_close_panel(acquire);
        else if (way == "Exit")
            call_menu_callback(sequence_viewer.acq_menu, ACQMENU_FILE_EXIT, acquire);
        else if (way == "EXITMENU")
            EXITMENU(0, 0, nullptr, 0);
        else if (way == "INSTRUMENTCallback")
            INSTRUMENTCallback(details, EVENT_CLOSE, nullptr, 0, 0);
        else
            menu(PARENTMENU_VIEW_SCRIPT);  // one viewer at a time: the old one goes first
        // Runs pending UI events, so work queued by the close has finished before the checks.
        ui_test_process();
        if (way == "item 90 again") {
            // Picking the item again replaces the viewer with a new panel, which then has to be
            // closed like any other.
            EXPECT_GT(acq_panel, 0);
            EXPECT_NE(acq_panel, acquire);
            close_sequence_viewer();
        }
        EXPECT_EQ(acq_panel, 0);
        EXPECT_FALSE(is_panel_handle(acquire));
        EXPECT_FALSE(is_panel_handle(details));
        EXPECT_EQ(visible(other), 1);
        EXPECT_EQ(visible(viewed), 1);
        EXPECT_EQ(visible(parent_panel), 1);
        EXPECT_EQ(close_box(parent_panel), 1);
        EXPECT_EQ(close_box(viewed), 1);
        get_ctrl_attr(parent_panel, PARENT_PETRO, ATTR_VISIBLE, petro);
        EXPECT_EQ(petro, 1);
        EXPECT_TRUE(popups.log().empty());
    }
    // The close box of the spectrum works again.
    PopupResponder popups;
    // With the viewer gone, the viewed spectrum's close box works again and frees its entry.
    ui_test_close_panel(viewed);
    EXPECT_FALSE(panels[second].in_use);
}

// The instrument panel's close box only hides it, and each page button shows it on its own tab.
TEST_F(SequenceViewerTest, PageButtonsDataButtonAndInstrumentCloseBox)
{
    const std::string file = write("run.dat", kVersion3);
    const int first = open(file);
    const int second = open(file);
    ASSERT_GE(second, 0);
    PopupResponder popups;
    menu(PARENTMENU_VIEW_SCRIPT);
    ASSERT_GT(acq_panel, 0);
    // The close box hides the instrument panel but leaves the acquire panel open.
    ui_test_close_panel(instrument());
    EXPECT_EQ(visible(instrument()), 0);
    EXPECT_GT(acq_panel, 0);  // only the details went
    struct Way {
        int button;
        int tab;
    };
    // The voltage, trigger, excitation and detection buttons open tabs 3, 2, 1 and 0. The
    // instrument panel is hidden before each click, so every click has to show it again.
    for (const Way w : {Way{ACQUIRE_VOLTAGEBUTTON, 3}, Way{ACQUIRE_TRIGGERBUTTON, 2},
                        Way{ACQUIRE_EXCITEBUTTON, 1}, Way{ACQUIRE_DETECTBUTTON, 0}}) {
        hide_panel(instrument());
        ui_test_click(acq_panel, w.button);
        EXPECT_EQ(visible(instrument()), 1);
        int tab = -1;
        get_ctrl_attr(instrument(), INSTRUMENT_TAB, ATTR_ACTIVE_TAB, tab);
        EXPECT_EQ(tab, w.tab);
    }
    // The Triggers menu item opens the same tab as the trigger button.
    call_menu_callback(sequence_viewer.acq_menu, ACQMENU_INSTRUMENT_TRIGGERS, acq_panel);
    int tab = -1;
    get_ctrl_attr(instrument(), INSTRUMENT_TAB, ATTR_ACTIVE_TAB, tab);
    EXPECT_EQ(tab, 2);
    // The inert controls and items do nothing.
    call_menu_callback(sequence_viewer.acq_menu, ACQMENU_EDIT_EVENT_COPY, acq_panel);
    call_menu_callback(sequence_viewer.acq_menu, ACQMENU_HELP_ABOUT, acq_panel);
    // These inert controls must not close or change the viewer.
    ui_test_click(acq_panel, ACQUIRE_RUN);
    EXPECT_GT(acq_panel, 0);

    // Data brings entry 0 and then entry 1 forward.
    EXPECT_EQ(visible(panels[first].graph_panel), 0);
    ui_test_click(acq_panel, ACQUIRE_DATABUTTON);
    EXPECT_EQ(visible(panels[first].graph_panel), 1);
    EXPECT_EQ(active_panel, second);
    EXPECT_TRUE(popups.log().empty());
}

// A spectrum whose file is missing: the user confirms and picks another script, which is read in
// place. A later refusal leaves the viewer open but empty.
TEST_F(SequenceViewerTest, AMovedFileIsBrowsedForAndLeftInPlace)
{
    const std::string moved = write("elsewhere.exp", kVersion3);
    const std::string gone = path("gone.dat");
    ASSERT_GE(open(gone), 0);
    PopupResponder popups;
    // Queued answers: confirm the first question, then return the moved file from the file dialog.
    popups.confirm(1);
    popups.file(moved);
    menu(PARENTMENU_VIEW_SCRIPT);
    ASSERT_GT(acq_panel, 0);
    ASSERT_EQ(popups.log().size(), 2U);
    EXPECT_EQ(popups.log()[0].title, "Can't find old experiment!");
    EXPECT_EQ(popups.log()[1].title, "Select Experiment File");
    EXPECT_EQ(labels(acq_panel, ACQUIRE_EVENTS).size(), 4U);
    // The chosen file becomes the viewer's script path, while the spectrum keeps its own path.
    EXPECT_EQ(sequence_viewer.script_path, moved);
    EXPECT_EQ(panels[active_panel].spectrum.path, gone);
    close_sequence_viewer();
    // The picked file still exists after closing, so browsing to it neither moves nor deletes it.
    EXPECT_TRUE(std::filesystem::exists(moved));

    // Refused: the panels stay open and empty, and the user is asked once.
    popups.clear_log();
    menu(PARENTMENU_VIEW_SCRIPT);
    ASSERT_GT(acq_panel, 0);
    EXPECT_EQ(popups.count("Can't find old experiment!"), 1);
    EXPECT_TRUE(labels(acq_panel, ACQUIRE_LOOP).empty());
    EXPECT_TRUE(labels(acq_panel, ACQUIRE_EVENTS).empty());
}

// With no spectrum open, the viewer item shows a single message and opens nothing.
TEST_F(SequenceViewerTest, NoCurrentSpectrumNoViewer)
{
    PopupResponder popups;
    menu(PARENTMENU_VIEW_SCRIPT);
    EXPECT_EQ(acq_panel, 0);
    ASSERT_EQ(popups.log().size(), 1U);
    EXPECT_EQ(popups.log()[0].title, "No current spectrum chosen");
    EXPECT_EQ(popups.log()[0].text,
              "Please open and choose the spectrum which you want to view the experimental script");
}
