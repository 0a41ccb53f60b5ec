/*
 * Drives the Manual Phasing panel (MPHASE) and its companion calculator panel (PHASEMAN). A value
 * change or commit on a term knob re-reads every setting from MPHASE, re-phases the phased entry
 * and its partner through manual_rephase, and redraws both. Each term knob has four digit fields
 * that mirror it, and editing a digit writes the term and goes down the same path. The calculators
 * solve terms A, B and C from the excitation fields, and Apply copies them into the knobs and
 * re-phases. The file-level flag first_rephased links a FIRST value change to the commit that
 * follows it, and both panel handles are cached in globals.
 */
#include "phase/ui/manual_phase_panel.h"

#include "datafiles/conversions.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_header.h"
#include "panels/phase.h"
#include "panels/plotting.h"
#include "phase/phasing_run.h"
#include "phase/thermo_phase_file.h"
#include "phase/ui/phase_panel.h"
#include "platform/base/popups.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/graph_windows.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Handle cached by mphase_panel_handle(); a failed panel_handle lookup leaves 0 here rather than a
// negative value, which is what apply_stored_pair_phase tests.
int mphase_panel = 0;
int phaseman_panel = 0;

namespace {

constexpr const char* kManualTitle = "Manual Phasing";
constexpr const char* kNoHalves =
    "There is no phased spectrum to re-phase: open a pair from Phase Halvoran Data and run "
    "the phasing (Go), or open a processed SED pair.";
constexpr const char* kUndefined =
    "These values leave the result undefined: the sweep rate, the excitation time and the "
    "bandwidth must not be 0.";

// A value change of FIRST has just re-phased; the commit that the same change sends next would
// only repeat it.
bool first_rephased = false;

// Every message in this file goes through here under the Manual Phasing title, with the current
// unattended state passed on to phasing_report.
void tell(const std::string& text) { phasing_report(phasing_unattended(), kManualTitle, text); }

// Null when the phased_data entry is not in use; callers test this before touching the spectrum.
ScanParams* phased_record()
{
    return record_in_use(phased_data) ? &panels[phased_data].spectrum : nullptr;
}

// Does nothing for an entry that record_in_use rejects, so callers may pass the partner index
// without checking it first.
void redraw(int entry)
{
    if (record_in_use(entry))
        Update_Display(&panels[entry]);
}

// NaN and infinities give 0, and other values are clamped to the int range before the cast so the
// conversion stays defined; e.g. 3e10 gives INT_MAX.
int to_int(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

// Control ids of the four fields that show one term as integer part, tenths, hundredths and
// thousandths.
struct DigitFields {
    int integer, tenths, hundredths, thousandths;
};
constexpr DigitFields kZeroDigits = {MPHASE_ZINTEGER, MPHASE_ZTENTHS, MPHASE_ZHUNDREDTHS,
                                     MPHASE_ZTHOUSANDTHS};
constexpr DigitFields kFirstDigits = {MPHASE_FINTEGER, MPHASE_FTENTHS, MPHASE_FHUNDREDTHS,
                                      MPHASE_FTHOUSANDTHS};
constexpr DigitFields kSecondDigits = {MPHASE_SINTEGER, MPHASE_STENTHS, MPHASE_SHUNDREDTHS,
                                       MPHASE_STHOUSANDTHS};

// Splits v with decimal_digits and writes the four parts into the term's digit fields.
void show_digits(int panel, const DigitFields& f, double v)
{
    const DecimalDigits d = decimal_digits(v);
    set_ctrl_val(panel, f.integer, d.integer);
    set_ctrl_val(panel, f.tenths, d.tenths);
    set_ctrl_val(panel, f.hundredths, d.hundredths);
    set_ctrl_val(panel, f.thousandths, d.thousandths);
}

// Rebuilds the term's value from its four digit fields with digits_value, the reverse of
// show_digits.
double read_digits(int panel, const DigitFields& f)
{
    return digits_value({ctrl_int(panel, f.integer), ctrl_int(panel, f.tenths),
                         ctrl_int(panel, f.hundredths), ctrl_int(panel, f.thousandths)});
}

// Clears first_rephased on entry, so the flag is left set only by the FIRST value-change branch,
// which sets it after this returns; a failed check leaves it cleared as well.
void rephase(int panel, int control)
{
    first_rephased = false;
    ScanParams* phased = phased_record();
    if (!phased || !holds_transform_halves(*phased)) {
        tell(kNoHalves);
        return;
    }
    WaitCursor wait;
    const ManualPhaseSettings s = read_manual_phase_panel(panel);
    // Refreshes the digit fields of the term that changed, so typing in a knob keeps its digits in
    // step; EXP and RECAL change no digits.
    switch (control) {
    case MPHASE_FIRST: UpdateIntegersValuesFirstOrder(panel, s.first); break;
    case MPHASE_ZERO: UpdateIntegersValuesZeroOrder(panel, s.zero); break;
    case MPHASE_SECOND: UpdateIntegersValuesSecondOrder(panel, s.second); break;
    default: break;
    }
    // MPHASE_A shows the second-order term that manual_second_order derives from the settings just
    // read.
    set_ctrl_val(panel, MPHASE_A, manual_second_order(s));
    const int partner = phasing_partner();
    // Without a partner (negative index), only the phased spectrum is re-phased.
    manual_rephase(phased, partner >= 0 ? &panels[partner].spectrum : nullptr, s);
    redraw(phased_data);
    redraw(partner);
}

// Recalculate with "Do Not Phase Data": the current entry shifted by the shift value (when
// "Shift data" is on) and redrawn.
void shift_current(int panel)
{
    // No current record means nothing is shifted or redrawn.
    DataRecord* rec = current_record();
    if (!rec)
        return;
    if (ctrl_int(panel, MPHASE_SHIFT)) {
        const ScanParams* phased = phased_record();
        // n is the smallest of the phased point count, the record's point count and its data size,
        // so the loop stays inside the data; e.g. 1024 phased points and 2048 stored values shift
        // the first 1024. Negative counts count as 0, and without a phased record nothing is
        // shifted but the record is still redrawn.
        const std::size_t wanted = phased ? std::size_t(std::max(phased->points, 0)) : 0;
        const std::size_t n = std::min(
            {wanted, std::size_t(std::max(rec->spectrum.points, 0)), rec->spectrum.data.size()});
        const double shift = ctrl_double(panel, MPHASE_BLSHIFT);
        for (std::size_t i = 0; i < n; ++i)
            rec->spectrum.data[i] = static_cast<float>(rec->spectrum.data[i] + shift);
    }
    Update_Display(rec);
}

// With no optimiser hook, a popup is shown and MPHASE stays open; otherwise MPHASE is hidden
// before the hook runs.
void optimize_from_panel(int panel)
{
    if (!manual_phase_hooks().optimize_from_manual_panel) {
        NotAvailableYetPopup("Peak phase optimisation");
        return;
    }
    hide_panel(panel);
    manual_phase_hooks().optimize_from_manual_panel();
}

// Reads the excitation fields by control id so MPHASE and PHASEMAN share one reader; the DELAYF
// checkbox is normalised to 0 or 1.
ExcitationFields read_excitation(int panel, int bandwidth, int sweep, int extime, int delay,
                                 int final_freq, int init_freq, int delayf)
{
    ExcitationFields in;
    in.bandwidth_khz = ctrl_double(panel, bandwidth);
    in.sweep = ctrl_double(panel, sweep);
    in.extime_ms = ctrl_double(panel, extime);
    in.delay_ms = ctrl_double(panel, delay);
    in.final_khz = ctrl_double(panel, final_freq);
    in.init_khz = ctrl_double(panel, init_freq);
    in.extra_point = ctrl_int(panel, delayf) ? 1 : 0;
    return in;
}

ExcitationFields read_mphase_excitation(int panel)
{
    return read_excitation(panel, MPHASE_BANDWIDTH, MPHASE_SWEEP, MPHASE_EXTIME, MPHASE_DELAY,
                           MPHASE_FINALFREQ, MPHASE_INITFREQ, MPHASE_DELAYF);
}

ExcitationFields read_phaseman_excitation(int panel)
{
    return read_excitation(panel, PHASEMAN_BANDWIDTH, PHASEMAN_SWEEP, PHASEMAN_EXTIME,
                           PHASEMAN_DELAY, PHASEMAN_FINALFREQ, PHASEMAN_INITFREQ, PHASEMAN_DELAYF);
}

// Writes the solved A, B and C into the given panel's three result fields.
void show_solution(int panel, const ExcitationSolution& r, int acalc, int bcalc, int ccalc)
{
    set_ctrl_val(panel, acalc, r.a);
    set_ctrl_val(panel, bcalc, r.b);
    set_ctrl_val(panel, ccalc, r.c);
}

// The bandwidth fields hold kHz, as labelled and as the calculators read them.
void show_phased_bandwidth(int panel, int control)
{
    if (const ScanParams* phased = phased_record())
        set_ctrl_val(panel, control, phased->bandwidth / 1000.0);
}

// A and B (and C with `with_zero`) of the calculator into the knobs, then a re-phasing.
// A term as its knob (mantissa) and exponent, so that the knob shows the term in force rather
// than a tiny value rounded to 0.000; the digit fields follow the knob, so that a later digit
// change starts from it.
void show_term(int panel, int knob, int exponent_control, double value)
{
    double mantissa = 0;
    int exponent = 0;
    // The value is split into mantissa and exponent, so a tiny term such as 0.00012 still shows in
    // the knob instead of 0.000.
    split_decimal(value, mantissa, exponent);
    set_ctrl_val(panel, knob, mantissa);
    set_ctrl_val(panel, exponent_control, exponent);
    // Only MPHASE_SECOND uses the second-order digits; any other knob is given the first-order
    // digits.
    if (knob == MPHASE_SECOND)
        UpdateIntegersValuesSecondOrder(panel, ctrl_double(panel, knob));
    else
        UpdateIntegersValuesFirstOrder(panel, ctrl_double(panel, knob));
}

// A goes both to the MPHASE_A display and to the second-order knob, B to the first-order knob, and
// C to the zero-order knob only when with_zero is set.
void apply_solution(int panel, bool with_zero)
{
    const double a = ctrl_double(panel, MPHASE_ACALC);
    set_ctrl_val(panel, MPHASE_A, a);
    show_term(panel, MPHASE_SECOND, MPHASE_EXP_2, a);
    show_term(panel, MPHASE_FIRST, MPHASE_EXP, ctrl_double(panel, MPHASE_BCALC));
    if (with_zero) {
        set_ctrl_val(panel, MPHASE_ZERO, ctrl_double(panel, MPHASE_CCALC));
        UpdateIntegersValuesZeroOrder(panel, ctrl_double(panel, MPHASE_ZERO));
    }
    // One synthetic value change of SECOND is enough: rephase reads every term back from the
    // panel, so all applied terms take effect together.
    ManualPhase_Callback(panel, MPHASE_SECOND, EVENT_VAL_CHANGED, nullptr, 0, 0);
}

// MODE on means the sweep is given: the excitation time is dimmed because it will be computed, and
// the sweep is editable; MODE off reverses this.
void phaseman_mode(int panel)
{
    const int sweep_given = ctrl_int(panel, PHASEMAN_MODE);
    set_ctrl_attr(panel, PHASEMAN_EXTIME, ATTR_DIMMED, sweep_given ? 1 : 0);
    set_ctrl_attr(panel, PHASEMAN_SWEEP, ATTR_DIMMED, sweep_given ? 0 : 1);
}

// The bandwidth field is refreshed from the phased record first, so the calculation uses that
// spectrum's bandwidth; without a phased record the field keeps its old value.
void phaseman_calculate_command(int panel)
{
    show_phased_bandwidth(panel, PHASEMAN_BANDWIDTH);
    const bool sweep_given = ctrl_int(panel, PHASEMAN_MODE) != 0;
    ExcitationSolution r;
    if (!phaseman_calculate(read_phaseman_excitation(panel), sweep_given, r)) {
        tell(kUndefined);
        return;
    }
    // The solved quantity goes into the field that phaseman_mode dimmed.
    if (sweep_given)
        set_ctrl_val(panel, PHASEMAN_EXTIME, r.extime_ms);
    else
        set_ctrl_val(panel, PHASEMAN_SWEEP, r.sweep);
    show_solution(panel, r, PHASEMAN_ACALC, PHASEMAN_BCALC, PHASEMAN_CCALC);
}

// Needs transform halves like rephase; a bad rate gives the undefined-values message, and on
// success the best value found goes into CCALC and the phased entry is made active and redrawn.
void phaseman_iterate_command(int panel)
{
    ScanParams* phased = phased_record();
    if (!phased || !holds_transform_halves(*phased)) {
        tell(kNoHalves);
        return;
    }
    WaitCursor wait;
    double best = 0;
    const int status = phaseman_iterate(phased, read_phaseman_excitation(panel),
                                        ctrl_int(panel, PHASEMAN_MODE) != 0, &best);
    if (status == manual_phase_bad_rate) {
        tell(kUndefined);
        return;
    }
    if (status != manual_phase_done)
        return;  // the worker slots were busy: the user has been told
    set_ctrl_val(panel, PHASEMAN_CCALC, best);
    set_active_entry(phased_data);
    redraw(phased_data);
}

// Solves the excitation from the panel's fields one way and shows the terms, and in `control`
// the value that way gives back.
void solve_on_panel(int panel, bool (*solve)(const ExcitationFields&, ExcitationSolution&),
                    int control, double ExcitationSolution::*value)
{
    ExcitationSolution r;
    if (!solve(read_mphase_excitation(panel), r)) {
        tell(kUndefined);
        return;
    }
    set_ctrl_val(panel, control, r.*value);
    show_solution(panel, r, MPHASE_ACALC, MPHASE_BCALC, MPHASE_CCALC);
}

}  // namespace

// Caches the MPHASE handle, with a failed lookup stored as 0.
int mphase_panel_handle() { return mphase_panel = std::max(0, panel_handle("phase.uir", MPHASE)); }

int phaseman_panel_handle()
{
    return phaseman_panel = std::max(0, panel_handle("phase.uir", PHASEMAN));
}

// One function-local instance shared by all callers; an empty member means the feature is not
// available, as optimize_from_panel and show_manual_phasing_panels check.
ManualPhaseHooks& manual_phase_hooks()
{
    static ManualPhaseHooks hooks;
    return hooks;
}

// Snapshot of every MPHASE setting that rephase and manual_second_order use; DELAYF is normalised
// to 0 or 1.
ManualPhaseSettings read_manual_phase_panel(int panel)
{
    ManualPhaseSettings s;
    s.flip = ctrl_int(panel, MPHASE_FLIP);
    s.zero = ctrl_double(panel, MPHASE_ZERO);
    s.first = ctrl_double(panel, MPHASE_FIRST);
    s.second = ctrl_double(panel, MPHASE_SECOND);
    s.exponent = ctrl_int(panel, MPHASE_EXP);
    s.exponent2 = ctrl_int(panel, MPHASE_EXP_2);
    s.pivot = ctrl_int(panel, MPHASE_ZEROVAL);
    s.extra_point = ctrl_int(panel, MPHASE_DELAYF) ? 1 : 0;
    s.final_khz = ctrl_double(panel, MPHASE_FINALFREQ);
    s.limit = ctrl_int(panel, MPHASE_LIMIT);
    s.mode = ctrl_int(panel, MPHASE_MODE);
    s.process1 = ctrl_int(panel, MPHASE_PROCESS1);
    s.process2 = ctrl_int(panel, MPHASE_PROCESS2);
    return s;
}

// A FIRST value change re-phases and sets first_rephased, and the commit that follows clears the
// flag instead of phasing again; e.g. dragging FIRST phases once per change and not once more on
// release. A commit without a preceding change re-phases.
int ManualPhase_Callback(int panel, int control, int event, void*, int, int)
{
    if (event == EVENT_VAL_CHANGED) {
        switch (control) {
        case MPHASE_SECOND:
        case MPHASE_ZERO:
        case MPHASE_EXP:
        case MPHASE_RECAL: rephase(panel, control); break;
        case MPHASE_FIRST:
            rephase(panel, control);
            // Set after rephase because rephase clears the flag on entry.
            first_rephased = true;
            break;
        default: break;
        }
        return 0;
    }
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case MPHASE_FIRST:
        if (first_rephased)
            first_rephased = false;
        else
            rephase(panel, control);
        break;
    case MPHASE_RECAL:
        // With Do Not Phase Data on, RECAL shifts the current entry instead of phasing it.
        if (ctrl_int(panel, MPHASE_NOPHASE))
            shift_current(panel);
        else
            rephase(panel, control);
        break;
    case MPHASE_OPTIMIZE: optimize_from_panel(panel); break;
    case MPHASE_CLOSE_B: hide_panel(panel); break;
    default: break;
    }
    return 0;
}

namespace {

// A digit of a term changed: the term takes the digits' value and the spectrum is phased with it.
int take_digits(int panel, int term, const DigitFields& digits)
{
    // The term takes the digits' value and a value change is synthesised; for FIRST this sets
    // first_rephased, which BaseUpdate_Callback then clears.
    set_ctrl_val(panel, term, read_digits(panel, digits));
    return ManualPhase_Callback(panel, term, EVENT_VAL_CHANGED, nullptr, 0, 0);
}

}  // namespace

int RadsUpdate_Callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_VAL_CHANGED)
        return 0;
    return take_digits(panel, MPHASE_ZERO, kZeroDigits);
}

int BaseUpdate_Callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_VAL_CHANGED)
        return 0;
    take_digits(panel, MPHASE_FIRST, kFirstDigits);
    // No commit of FIRST follows a digit change.
    first_rephased = false;
    return 0;
}

int Base2Update_Callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_VAL_CHANGED)
        return 0;
    return take_digits(panel, MPHASE_SECOND, kSecondDigits);
}

int UpdateIntegersValuesZeroOrder(int panel, double v)
{
    show_digits(panel, kZeroDigits, v);
    return 0;
}

int UpdateIntegersValuesFirstOrder(int panel, double v)
{
    show_digits(panel, kFirstDigits, v);
    return 0;
}

int UpdateIntegersValuesSecondOrder(int panel, double v)
{
    show_digits(panel, kSecondDigits, v);
    return 0;
}

// Reads cursor 3 of the entry's graph and converts its x to a point index; a failed cursor read or
// an unknown axis mode gives 0.
int GetCrossPosition(const DataRecord& entry)
{
    double x = 0, y = 0;
    if (graph_get_cursor(entry.graph_panel, PLOTPANEL_GRAPH, 3, x, y) < 0)
        return 0;
    switch (entry.axis_mode) {
    // Point axis: x is already a point index and is rounded.
    case AXIS_POINT: return to_int(std::round(x));
    case AXIS_FREQUENCY: {
        // The frequency view is scaled in kHz.
        const double hz = x * 1000.0;
        double point = 0;
        Freq_topt(&hz, &point, 1, entry.spectrum);
        return to_int(std::round(point));
    }
    // The mass axis maps through One_mass_topt and truncates rather than rounds.
    case AXIS_MASS: return to_int(std::trunc(One_mass_topt(x, entry.spectrum)));
    default: return 0;
    }
}

// Stores the cursor's point as the pivot (ZEROVAL) without re-phasing; the next re-phase reads it.
int GetZeroTerm_Callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (!record_in_use(phased_data)) {
        tell(kNoHalves);
        return 0;
    }
    set_ctrl_val(panel, MPHASE_ZEROVAL, GetCrossPosition(panels[phased_data]));
    return 0;
}

// The menu item shows MPHASE, looking up its handle on each call.
void PhasePanelCallback(int, int, void*, int) { display_panel(mphase_panel_handle()); }

int ManPhase_callback(int panel, int event, void*, int, int)
{
    // Closing only hides the panel, so its handle and field values stay in place.
    if (event == EVENT_CLOSE)
        hide_panel(panel);
    return 0;
}

// Solves with the sweep given and writes the resulting excitation time back into MPHASE_EXTIME.
int UseSweepTime_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        solve_on_panel(panel, solve_from_sweep, MPHASE_EXTIME, &ExcitationSolution::extime_ms);
    return 0;
}

// Solves with the excitation time given and writes the resulting sweep back into MPHASE_SWEEP.
int UseExciteTime_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        solve_on_panel(panel, solve_from_excite_time, MPHASE_SWEEP, &ExcitationSolution::sweep);
    return 0;
}

// Applies A, B and C; ApplyPhase2_callback below leaves the zero-order term untouched.
int ApplyPhase_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        apply_solution(panel, true);
    return 0;
}

int ApplyPhase2_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        apply_solution(panel, false);
    return 0;
}

// Copies PHASEMAN's excitation fields and solved terms into MPHASE; DELAYF goes across as an int,
// and the bandwidth is taken from the phased record, not from PHASEMAN.
int FillPanel_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    const int from = phaseman_panel_handle();
    const struct {
        int source, target;
    } copies[] = {
        {PHASEMAN_INITFREQ, MPHASE_INITFREQ}, {PHASEMAN_FINALFREQ, MPHASE_FINALFREQ},
        {PHASEMAN_DELAY, MPHASE_DELAY},       {PHASEMAN_EXTIME, MPHASE_EXTIME},
        {PHASEMAN_SWEEP, MPHASE_SWEEP},       {PHASEMAN_ACALC, MPHASE_ACALC},
        {PHASEMAN_BCALC, MPHASE_BCALC},       {PHASEMAN_CCALC, MPHASE_CCALC},
    };
    for (const auto& c : copies)
        set_ctrl_val(panel, c.target, ctrl_double(from, c.source));
    set_ctrl_val(panel, MPHASE_DELAYF, ctrl_int(from, PHASEMAN_DELAYF));
    show_phased_bandwidth(panel, MPHASE_BANDWIDTH);
    return 0;
}

int PhaseManual_callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case PHASEMAN_CLOSE: hide_panel(panel); break;
    case PHASEMAN_CALCULATE: phaseman_calculate_command(panel); break;
    case PHASEMAN_LOAD:
        // The file load may reset MODE, so the dimming is updated afterwards.
        ThermoLoad2_callback(panel);
        phaseman_mode(panel);
        break;
    case PHASEMAN_MODE: phaseman_mode(panel); break;
    case PHASEMAN_OPTIMIZE: phaseman_iterate_command(panel); break;
    default: break;
    }
    return 0;
}

// A cancelled selection returns false with an empty error, so the caller shows nothing; a read
// failure returns false with the reader's error text.
bool ask_thermo_phase_file(ThermoPhaseParameters& values, std::string& error)
{
    error.clear();
    char chosen[512] = {0};
    if (FileSelectPopupinThread(chosen, "Select File with Thermo Phase Parameters.", "*.txt", "*.*",
                                VAL_LOAD_BUTTON) != VAL_EXISTING_FILE_SELECTED)
        return false;
    return read_thermo_phase_file(chosen, values, error);
}

// Only the values present in the file overwrite fields; an excitation length switches MODE to 0,
// since the excitation time is then the given quantity.
int ThermoLoad2_callback(int panel)
{
    ThermoPhaseParameters values;
    std::string error;
    if (!ask_thermo_phase_file(values, error)) {
        if (!error.empty())
            tell(error);
        return 0;
    }
    if (values.delay)
        set_ctrl_val(panel, PHASEMAN_DELAY, *values.delay);
    if (values.init_freq)
        set_ctrl_val(panel, PHASEMAN_INITFREQ, *values.init_freq);
    if (values.final_freq)
        set_ctrl_val(panel, PHASEMAN_FINALFREQ, *values.final_freq);
    if (values.excite_length) {
        set_ctrl_val(panel, PHASEMAN_EXTIME, *values.excite_length);
        set_ctrl_val(panel, PHASEMAN_MODE, 0);
    }
    show_phased_bandwidth(panel, PHASEMAN_BANDWIDTH);
    return 0;
}

// The optional hook runs after MPHASE is shown, and PHASEMAN's dimming is set before it is
// displayed so its fields match its mode.
void show_manual_phasing_panels()
{
    display_panel(mphase_panel_handle());
    if (manual_phase_hooks().optimize_for_manual_run)
        manual_phase_hooks().optimize_for_manual_run();
    const int companion = phaseman_panel_handle();
    phaseman_mode(companion);
    display_panel(companion);
}

// The digits are taken back from the control rather than from `radians`, so they match whatever
// value the control kept.
void set_stored_phase_zero(double radians)
{
    const int panel = mphase_panel_handle();
    set_ctrl_val(panel, MPHASE_ZERO, radians);
    UpdateIntegersValuesZeroOrder(panel, ctrl_double(panel, MPHASE_ZERO));
}

void set_stored_phase_first(double mantissa, int exponent)
{
    const int panel = mphase_panel_handle();
    set_ctrl_val(panel, MPHASE_FIRST, mantissa);
    set_ctrl_val(panel, MPHASE_EXP, exponent);
    UpdateIntegersValuesFirstOrder(panel, ctrl_double(panel, MPHASE_FIRST));
}

void set_stored_phase_intercept(int intercept)
{
    set_ctrl_val(mphase_panel_handle(), MPHASE_ZEROVAL, intercept);
}

// Does nothing when MPHASE could not be loaded. Without a phased record the knobs are left as they
// are, and the RECAL commit then reports that there is nothing to re-phase, unless Do Not Phase
// Data is on.
void apply_stored_pair_phase()
{
    const int panel = mphase_panel_handle();
    if (panel <= 0)
        return;
    if (const ScanParams* phased = phased_record()) {
        // The file's own terms only: a second-order term (which no file holds) or a term left
        // from earlier phasing must not be applied on top of them.
        show_term(panel, MPHASE_SECOND, MPHASE_EXP_2, 0.0);
        set_ctrl_val(panel, MPHASE_A, 0.0);
        set_stored_phase_zero(phased->phase_zero);
        show_term(panel, MPHASE_FIRST, MPHASE_EXP, phased->phase_first);
        set_stored_phase_intercept(phased->phase_intercept);
    }
    display_panel(panel);
    // The RECAL commit either re-phases with the file's terms or shifts the current entry, as Do
    // Not Phase Data selects.
    ManualPhase_Callback(panel, MPHASE_RECAL, EVENT_COMMIT, nullptr, 0, 0);
}

// Binds each callback under its own name so the panels and menu can find it by that name.
void register_manual_phase_callbacks()
{
    register_ctrl_callback("ManualPhase_Callback", ManualPhase_Callback);
    register_ctrl_callback("RadsUpdate_Callback", RadsUpdate_Callback);
    register_ctrl_callback("BaseUpdate_Callback", BaseUpdate_Callback);
    register_ctrl_callback("Base2Update_Callback", Base2Update_Callback);
    register_ctrl_callback("GetZeroTerm_Callback", GetZeroTerm_Callback);
    register_ctrl_callback("UseSweepTime_callback", UseSweepTime_callback);
    register_ctrl_callback("UseExciteTime_callback", UseExciteTime_callback);
    register_ctrl_callback("ApplyPhase_callback", ApplyPhase_callback);
    register_ctrl_callback("ApplyPhase2_callback", ApplyPhase2_callback);
    register_ctrl_callback("FillPanel_callback", FillPanel_callback);
    register_ctrl_callback("PhaseManual_callback", PhaseManual_callback);
    register_panel_callback("ManPhase_callback", ManPhase_callback);
    register_menu_callback("PhasePanelCallback", PhasePanelCallback);
    // MPHASE's Flip Data Now is bound by name to the phasing panel's FlipData_callback.
}
