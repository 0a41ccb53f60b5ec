/*
 * Runs single-cluster mass determination from the panels and shows the result on the mass panel.
 * Analyze > Mass Determination clamps the cursor bracket to the spectrum's m/z range and hands it
 * to Mass. The newmatch path fills the NEWMATCH charge ring from the NEWOK range and scores the
 * m/z window for the ring's charge. Test Peak or Add then draws or determines the cluster at the
 * score cursor's slot. Mass tells the two paths apart by the spectrum's envelope_target flag,
 * which Add sets to 1 just before the call and Mass clears first. Each path reads the averagine
 * table afresh and gives up when that read fails.
 */
#include "deconv/ui/mass_panel.h"

#include "datafiles/conversions.h"
#include "deconv/averagine.h"
#include "deconv/deconv_state.h"
#include "deconv/mass_determination.h"
#include "deconv/protein_sequence.h"
#include "deconv/ui/charge_panel.h"
#include "deconv/ui/deconv_panels.h"
#include "deconv/ui/dialog_steps.h"
#include "deconv/ui/envelope_panel.h"
#include "deconv/ui/sequence_panel.h"
#include "deconv/ui/thrash_panels.h"
#include "panels/plotting.h"
#include "panels/thrashpanels.h"
#include "platform/base/popups.h"
#include "platform/base/workers.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/main_menu.h"
#include "shell/spectrum_table.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Unnamed buttons of the newmatch panels.
constexpr int kNewokOk = 6;
constexpr int kTestCharge = 3;
constexpr int kNewmatchAdd = 8;
constexpr int kScoreColour = 0x000080;
constexpr int kSpectrumColour = 0x000000;

// Dims or undims the three assignment texts together, so they always share one state.
void set_assignment_dimmed(int panel, bool dimmed)
{
    for (int control : {MASS_ASSIGN_OUTPUT, MASS_THEOR_MASS_OUTPUT, MASS_MASS_DIFF_OUTPUT})
        set_ctrl_attr(panel, control, ATTR_DIMMED, dimmed ? 1 : 0);
}

// The assignment texts of a determined cluster.
void show_assignments(int panel, const MassResult& r)
{
    // Without a loaded sequence and its built tables no assignment is tried. The texts read N/A
    // but stay undimmed, unlike the no-match case below, which dims them.
    if (sequence.loaded != 1 || sequence.tables_built != 1) {
        set_assignment_dimmed(panel, false);
        set_ctrl_val(panel, MASS_ASSIGN_OUTPUT, "Assignment: N/A");
        set_ctrl_val(panel, MASS_THEOR_MASS_OUTPUT, "Theoretical mass: N/A");
        set_ctrl_val(panel, MASS_MASS_DIFF_OUTPUT, "Mass error: N/A");
        return;
    }
    // assign_thrash reports through found whether any match exists for this monoisotopic m/z and
    // charge; the matches themselves are then read from sequence.match_type.
    int found = 0;
    assign_thrash(r.mono_mz, r.z, &found);
    if (found == 0) {
        set_ctrl_val(panel, MASS_ASSIGN_OUTPUT, "Assignment: None");
        set_ctrl_val(panel, MASS_THEOR_MASS_OUTPUT, "Theoretical mass: N/A");
        set_ctrl_val(panel, MASS_MASS_DIFF_OUTPUT, "Mass error: N/A");
        set_assignment_dimmed(panel, true);
        return;
    }
    // The last assignment stays on the panel.
    for (int i = 0; i < sequence.match_count; ++i) {
        // Entries of type match_none are skipped. With matches at 0 and 2 and none at 1, the texts
        // of match 2 end on the panel.
        if (sequence.match_type[static_cast<std::size_t>(i)] == match_none)
            continue;
        const MassAssignmentText t = mass_assignment_text(sequence, i);
        set_assignment_dimmed(panel, false);
        set_ctrl_val(panel, MASS_ASSIGN_OUTPUT, t.assignment);
        set_ctrl_val(panel, MASS_THEOR_MASS_OUTPUT, t.theor_mass);
        set_ctrl_val(panel, MASS_MASS_DIFF_OUTPUT, t.mass_error);
    }
}

// The spectrum of the current entry when it lies on the frequency grid; otherwise a message.
ScanParams* frequency_grid_spectrum()
{
    // Returns null with no popup of its own when needs_spectrum refuses. A transient gets a
    // message naming charge determination; any other domain off the frequency grid gets a general
    // one.
    if (!needs_spectrum())
        return nullptr;
    ScanParams& s = panels[active_panel].spectrum;
    if (s.domain == domain_transient) {
        MessagePopup("Operator Error",
                     "Not in Mass/Frequency Domain\n Charge Determination Not Allowed");
        return nullptr;
    }
    if (s.domain != domain_frequency && s.domain != domain_frequency_mz) {
        MessagePopup("Operator Error",
                     "Mass Determination needs a spectrum on the frequency grid.");
        return nullptr;
    }
    // Both the frequency and the frequency-m/z domains are accepted.
    return &s;
}

// The charge the newmatch ring shows; 0 when the ring is empty.
int ring_charge()
{
    const int panel = newmatch_panel_handle();
    int items = 0;
    // The ring is counted first, so an empty ring yields 0 instead of a value read from no item.
    // Only the NEWOK OK button fills it.
    get_num_list_items(panel, NEWMATCH_CHARGE, items);
    if (items <= 0)
        return 0;
    return ctrl_int(panel, NEWMATCH_CHARGE);
}

// What the newmatch buttons need: no THRASH run, a spectrum on the frequency grid, a charge.
ScanParams* newmatch_spectrum(int& z)
{
    // The checks run in this order: a THRASH run refuses first, then a missing charge shows the
    // range-panel hint, then the spectrum checks. A missing charge is the 0 that an empty ring
    // gives.
    if (refuse_during_long_run(kThrashRunName))
        return nullptr;
    z = ring_charge();
    if (z < 1) {
        MessagePopup("Newmatch", "Choose a charge range on the range panel (Analyze > Newmatch...) "
                                 "first.");
        return nullptr;
    }
    return frequency_grid_spectrum();
}

double newok_value(int control) { return ctrl_double(newok_panel_handle(), control); }

bool read_table(AveragineTable& table)
{
    // ReadAveragineTable returns 0 on success; any other result fails the read and clears
    // thrash_stop.
    if (ReadAveragineTable(&table) == 0)
        return true;
    // Only a THRASH run stops on this flag, and none runs now: the next one must not stop at once.
    thrash_stop = 0;
    return false;
}

// The newmatch spectrum with its charge and the averagine table; null when either is missing.
ScanParams* newmatch_inputs(int& z, AveragineTable& table)
{
    ScanParams* s = newmatch_spectrum(z);
    // The table is read only once a spectrum and a charge are in hand, so a refused command never
    // reads it.
    if (s == nullptr || !read_table(table))
        return nullptr;
    return s;
}

double slot_cursor()
{
    double x = 0, y = 0;
    // The x of cursor 1 on the score graph. Because scores are plotted against their index, this
    // is a slot number, snapped to a point by the cursor mode newmatch sets.
    graph_get_cursor(newmatch_panel_handle(), NEWMATCH_GRAPHTOP, 1, x, y);
    return x;
}

}  // namespace

void Mass(double a, double b, ScanParams* spectrum)
{
    // The flag is read and cleared before the table read, so a failed read still leaves it at 0
    // for the next call.
    const bool placed = spectrum->envelope_target == 1;
    spectrum->envelope_target = 0;
    AveragineTable table;
    if (!read_table(table))
        return;
    MassOptions options;
    options.max_charge = max_charge_setting();
    options.envelope = read_envelope_options();
    MassResult r;
    if (placed) {
        // In the placed case a is the slot and b the charge, and the NEWOK m/z window gives the
        // slot its meaning.
        r = mass_from_slot(*spectrum, a, b, newok_value(NEWOK_BEGIN_MTOZ),
                           newok_value(NEWOK_END_MTOZ), table, options);
    } else {
        r = mass_from_bracket(*spectrum, a, b, table, options);
        // The charge panel text is set only in the bracket case, from the charge the bracket
        // search found.
        set_ctrl_val(charge_panel_handle(), CHARGE_TEXT,
                     "Charge: " + std::to_string(r.charge_found));
    }
    calc_distrib(r.mono_mz, r.z, 0.0, 0, &table, 1);
    // Records which spectrum the panel's cluster came from; add_to_peaklist refuses the cluster
    // for any other spectrum in front.
    mass_panel_source = source_of(*spectrum);

    const int panel = mass_panel_handle();
    show_assignments(panel, r);
    const MassTexts t = mass_texts(r);
    set_ctrl_val(panel, MASS_CHARGE_OUTPUT, t.charge);
    set_ctrl_val(panel, MASS_MONO_MTOZ_OUTPUT, t.mono_mz);
    set_ctrl_val(panel, MASS_ABUN_MTOZ_OUTPUT, t.abundant_mz);
    set_ctrl_val(panel, MASS_MONO_MASS_OUTPUT, t.mono_mass);
    set_ctrl_val(panel, MASS_ABUN_MASS_OUTPUT, t.abundant_mass);
    // A determined cluster is always shown as peak number 1.
    set_ctrl_val(panel, MASS_PEAK_NUM, 1);
    set_ctrl_val(panel, MASS_RL_OUTPUT, t.rl);
    display_panel(panel);
}

void mass_determination_command()
{
    if (!needs_spectrum() || refuse_during_long_run(kThrashRunName))
        return;
    ScanParams* s = frequency_grid_spectrum();
    if (s == nullptr)
        return;
    const DataRecord& rec = panels[active_panel];
    // The window must show an m/z axis, even though the spectrum lies on the frequency grid.
    if (rec.axis_mode != AXIS_MASS) {
        MessagePopup("Operator Error", "Switch the window to m/z first.");
        return;
    }
    double low = 0, high = 0;
    if (!cursor_region(low, high))
        return;
    // The bracket ends where the data end (point 0 may stand for no frequency at all).
    const double n = static_cast<double>(s->data.size());
    // Example: with 4096 points the ends are the masses of points 0 and 4095. If point 0 gives no
    // finite mass, point 1 stands in; min and max then handle grids whose mass falls as the point
    // index rises.
    double first = One_pt_tomass(0.0, *s), last = One_pt_tomass(n - 1, *s);
    if (!std::isfinite(first))
        first = One_pt_tomass(1.0, *s);
    const double data_low = std::min(first, last), data_high = std::max(first, last);
    // Each end is clamped only when finite: cursors at 400 and 2500 over data spanning 300 to 2000
    // give the bracket 400 to 2000.
    if (std::isfinite(data_low))
        low = std::max(low, data_low);
    if (std::isfinite(data_high))
        high = std::min(high, data_high);
    // Refuses a bracket that clamping emptied, such as both cursors above the data, and any
    // spectrum of fewer than 2 points.
    if (!(low < high) || s->data.size() < 2) {
        MessagePopup("Operator Error",
                     "Place cursors 1 and 2 on either side of an isotope cluster of the spectrum.");
        return;
    }
    Mass(low, high, s);
}

void show_newok_panel() { display_panel(newok_panel_handle()); }

void display_match(const std::vector<double>& scores, long first_point, const ScanParams& spectrum)
{
    const int panel = newmatch_panel_handle();
    // Both graphs are cleared first, so an empty score list leaves them blank.
    graph_delete_all_plots(panel, NEWMATCH_GRAPHTOP);
    graph_delete_all_plots(panel, NEWMATCH_GRAPHBOTTOM);
    if (scores.empty())
        return;
    std::vector<double> slot(scores.size());
    // Scores are plotted against their index, so the top graph's x is a slot number.
    for (std::size_t i = 0; i < slot.size(); ++i)
        slot[i] = static_cast<double>(i);
    graph_plot_xy(panel, NEWMATCH_GRAPHTOP, slot.data(), scores.data(),
                  static_cast<long>(scores.size()), kScoreColour, PLOT_THIN_LINE);

    const long last = static_cast<long>(spectrum.data.size()) - 1;
    std::vector<double> mz;
    std::vector<float> value;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        // Slot i shows spectrum point first_point + i, and points outside the data are skipped.
        // With first_point -2 and 5 scores, only points 0, 1 and 2 are plotted.
        const long p = first_point + static_cast<long>(i);
        if (p < 0 || p > last)
            continue;
        mz.push_back(One_pt_tomass(static_cast<double>(p), spectrum));
        value.push_back(spectrum.data[static_cast<std::size_t>(p)]);
    }
    if (!mz.empty())
        graph_plot_xy(panel, NEWMATCH_GRAPHBOTTOM, mz.data(), value.data(),
                      static_cast<long>(mz.size()), kSpectrumColour, PLOT_THIN_LINE);
}

void newmatch()
{
    int z = 0;
    AveragineTable table;
    ScanParams* s = newmatch_inputs(z, table);
    if (s == nullptr)
        return;
    const EnvelopeOptions envelope = read_envelope_options();
    const double begin = newok_value(NEWOK_BEGIN_MTOZ), end = newok_value(NEWOK_END_MTOZ);
    const std::vector<double> scores = newmatch_scores(*s, begin, end, z, table, envelope);
    // The window is computed from the same spectrum, m/z range, charge, table and envelope options
    // as the scores. display_match then pairs slot i with point w.first_point + i.
    const NewmatchWindow w = newmatch_window(*s, begin, end, z, table, envelope);
    display_match(scores, w.first_point, *s);
    const int panel = newmatch_panel_handle();
    // One snapping cursor is set up on every run, so slot_cursor later reads a whole slot.
    graph_set_cursor_count(panel, NEWMATCH_GRAPHTOP, 1);
    graph_set_cursor_mode(panel, NEWMATCH_GRAPHTOP, 1, CURSOR_SNAP_TO_POINT);
    if (!scores.empty()) {
        // max_element returns the first of equal maxima, so ties put the cursor on the lowest
        // slot.
        const auto best = std::max_element(scores.begin(), scores.end()) - scores.begin();
        graph_set_cursor(panel, NEWMATCH_GRAPHTOP, 1, static_cast<double>(best),
                         scores[static_cast<std::size_t>(best)]);
    }
}

void testpeak()
{
    int z = 0;
    AveragineTable table;
    ScanParams* s = newmatch_inputs(z, table);
    if (s == nullptr)
        return;
    const double mono =
        testpeak_mono_mz(*s, newok_value(NEWOK_BEGIN_MTOZ), newok_value(NEWOK_END_MTOZ), z,
                         slot_cursor(), table, read_envelope_options());
    // Test Peak clears use_working_copy and brackets calc_distrib with envelope_target 1,
    // restoring 0 afterwards.
    s->use_working_copy = 0;
    s->envelope_target = 1;
    calc_distrib(mono, z, 0.0, 0, &table, 1);
    s->envelope_target = 0;
}

int NewokCallback(int panel, int control, int event, void*, int, int)
{
    // Nothing below runs unless ok_committed accepts the event for the OK button kNewokOk.
    if (!ok_committed(panel, control, event, NEWOK_CANCEL, kNewokOk))
        return 0;
    const int begin = ctrl_int(panel, NEWOK_BEGIN_CHARGE), end = ctrl_int(panel, NEWOK_END_CHARGE);
    // A charge of 0 would divide by 0 in every step that follows.
    if (!(begin >= 1 && begin <= end)) {
        MessagePopup("Newmatch", "The charges must satisfy 1 ≤ begin ≤ end.");
        return 0;
    }
    // The m/z window must be non-empty. If either check fails, the panel stays open for
    // correction.
    if (!(ctrl_double(panel, NEWOK_BEGIN_MTOZ) < ctrl_double(panel, NEWOK_END_MTOZ))) {
        MessagePopup("Newmatch", "The begin m/z must lie below the end m/z.");
        return 0;
    }
    hide_panel(panel);
    const int match_panel = newmatch_panel_handle();
    // The ring is rebuilt with one item per charge, each valued by that charge: begin 2 and end 4
    // give items 2, 3 and 4.
    clear_list(match_panel, NEWMATCH_CHARGE);
    for (int z = begin; z <= end; ++z)
        insert_list_item(match_panel, NEWMATCH_CHARGE, -1, std::to_string(z), z);
    display_panel(match_panel);
    return 0;
}

int NewmatchCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case NEWMATCH_CLOSE: hide_panel(panel); break;
    // Test Charge, Test Peak and Add each check the spectrum, the charge and a THRASH run
    // themselves.
    case kTestCharge: newmatch(); break;
    case NEWMATCH_TESTPEAK: testpeak(); break;
    case kNewmatchAdd: {
        int z = 0;
        ScanParams* s = newmatch_spectrum(z);
        if (s == nullptr)
            break;
        // Flags the spectrum so that Mass reads its arguments as cursor slot and ring charge
        // rather than as an m/z bracket.
        s->envelope_target = 1;
        Mass(slot_cursor(), z, s);
        break;
    }
    default: break;
    }
    return 0;
}

void register_mass_callbacks()
{
    register_ctrl_callback("NewokCallback", NewokCallback);
    register_ctrl_callback("NewmatchCallback", NewmatchCallback);
}
