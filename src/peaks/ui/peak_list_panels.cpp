#include "peaks/ui/peak_list_panels.h"

#include <algorithm>
#include <cmath>

#include "datafiles/conversions.h"
#include "datafiles/datafiles_state.h"
#include "panels/dadereri.h"
#include "peaks/peak_list_file.h"
#include "peaks/peak_search.h"
#include "peaks/peaks_state.h"
#include "peaks/profile_search.h"
#include "peaks/reference_list.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/hd_helper.h"
#include "peaks/ui/peak_label_command.h"
#include "peaks/ui/peak_search_panel.h"
#include "platform/base/workers.h"
#include "platform/ui/ui.h"
#include "shell/graph_windows.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"

namespace {

// What a graph window's x axis shows (the spectrum table's axis modes).
constexpr int kAxisMass = 2;
constexpr int kAxisFrequency = 3;
constexpr int kAxisPeaks = 5;
constexpr int kAxisExplicitMass = 6;

// The value lists of the hidden panel, in the order of a row.
constexpr int kValueLists[] = {PEAKLIST_NUMBER,    PEAKLIST_CENTROID, PEAKLIST_FREQUENCY,
                               PEAKLIST_ABUNDANCE, PEAKLIST_SN,       PEAKLIST_SCALED_ABUNDANCE,
                               PEAKLIST_FWHM};

PeakCurrentSpectrum current_spectrum()
{
    const auto& hook = peak_panel_hooks().current;
    return hook ? hook() : PeakCurrentSpectrum{};
}

int analyze_panel() { return registered_panel("dadereri.uir", ANALYZE); }

// The scale factor of the scaled abundance, read from the peak-search panel at every use.
double analyze_scale()
{
    double scale = 1.0;
    if (get_ctrl_val(analyze_panel(), ANALYZE_SCALE, scale) < 0)
        return 1.0;
    return scale;
}

// Decimals of the m/z column of the files, read from the peak-search panel when one is written.
int analyze_precision()
{
    int decimals = search_settings.mz_decimals;
    if (get_ctrl_val(analyze_panel(), ANALYZE_PRECISION, decimals) < 0)
        return search_settings.mz_decimals;
    return decimals;
}

// The exclusion notches as they stand on the peak-search panel; none when exclusion is off or
// a row cannot be read.
std::vector<ExclusionNotch> analyze_notches()
{
    const int panel = analyze_panel();
    int use = 0, n = 0;
    if (get_ctrl_val(panel, ANALYZE_USEEXCLUDE, use) < 0 || !use)
        return {};
    if (get_ctrl_val(panel, ANALYZE_NOTCHNUM, n) < 0 || n <= 0)
        return {};
    std::vector<ExclusionNotch> notches;
    for (int row = 1; row <= n; ++row) {
        ExclusionNotch notch;
        if (get_table_cell_val(panel, ANALYZE_TABLE, 1, row, notch.start_mz) < 0 ||
            get_table_cell_val(panel, ANALYZE_TABLE, 2, row, notch.end_mz) < 0)
            return {};
        notches.push_back(notch);
    }
    return notches;
}

// The peak-search panel is where the search range lives: the menu's search, like the panel's
// buttons, takes the range and the decimals of the m/z column that the panel shows, so no bound
// left by an earlier step (the options command sets only the low one) holds a later search to a
// range nobody can see.
void take_range_from_panel()
{
    PeakSearchSettings& s = search_settings;
    const int panel = analyze_panel();
    double low = 0, high = 0;
    if (get_ctrl_val(panel, ANALYZE_FPSTART, low) < 0 ||
        get_ctrl_val(panel, ANALYZE_FPEND, high) < 0)
        return;
    s.search_low_mz = low;
    s.search_high_mz = high;
    int decimals = 0;
    if (get_ctrl_val(panel, ANALYZE_PRECISION, decimals) >= 0)
        s.mz_decimals = decimals;
}

bool needs_spectrum(const PeakCurrentSpectrum& current)
{
    if (current.spectrum)
        return true;
    MessagePopup("Operator Error", "No Spectrum Chosen");
    return false;
}

bool searchable_domain(const ScanParams& spectrum)
{
    if (spectrum.domain == domain_frequency || spectrum.domain == domain_frequency_mz ||
        spectrum.domain == domain_explicit_mz)
        return true;
    MessagePopup("Operator Error", "Not in Mass/Frequency Domain\n Peak Finding Not Allowed");
    return false;
}

void not_available(const std::string& what) { NotAvailableYetPopup("\"" + what + "\""); }

int visible_rows(int panel)
{
    int rows = 0;
    get_num_list_items(panel, PEAKLIST2_NUMBER, rows);
    return std::max(rows, 0);
}

PeakListFileOptions file_options(const PeakCurrentSpectrum& current, bool with_sn)
{
    PeakListFileOptions o;
    o.search_low_mz = search_settings.search_low_mz;
    o.search_high_mz = search_settings.search_high_mz;
    o.noise_threshold = search_settings.noise_threshold;
    o.peak_threshold = search_settings.peak_threshold;
    o.y_ref = current.y_max;
    o.scale = analyze_scale();
    o.mz_decimals = analyze_precision();
    o.with_sn = with_sn;
    return o;
}

// The commands that use the peak records go on only for the spectrum that holds them.
ScanParams* records_spectrum()
{
    ScanParams* spectrum = current_spectrum().spectrum;
    return require_peak_list_spectrum(spectrum) ? spectrum : nullptr;
}

// A command on the visible rows, for the spectrum that holds the records only: the installed
// hook when there is one, else the command itself.
template <class Command>
void run_on_visible_rows(int panel, const std::function<void(int)>& hook, Command command)
{
    if (!records_spectrum())
        return;
    if (hook)
        hook(visible_rows(panel));
    else
        command(visible_rows(panel));
}

// Auto calibration: reference masses check their peaks, which fill the calibration table with
// the masses assigned, and the law is fitted. -1 when no reference list was read.
int calibrate_against_reference_list(int panel)
{
    int count = 0;
    std::vector<double> masses;
    if (OpenCalFile(count, masses, kRefListPeakListMax) < 0)
        return -1;
    MatchTheo_toMeasured(count, masses);
    int rows = 0;
    // Without two checked peaks there is no table to fit; the user has been told.
    if (FillCalTable(panel, rows, 0, 1) < 0)
        return 0;
    AssignTheor_toCalPanel(count, masses, rows);
    const int cal = calibrate_panel_handle();
    Calibration_Callback(cal, CALIBRATE_CALCULATE, EVENT_COMMIT, nullptr, 0, 0);
    set_ctrl_attr(cal, CALIBRATE_RECAL_MULTIPLE, ATTR_DIMMED, 0);
    set_ctrl_attr(cal, CALIBRATE_RECAL_SINGLE, ATTR_DIMMED, 0);
    return 0;
}

// The checked peaks into the calibration table, their measured m/z as the true ones.
void calibrate_from_checked_peaks(int panel)
{
    int rows = 0;
    FillCalTable(panel, rows, 1, 1);
    const int cal = calibrate_panel_handle();
    set_ctrl_attr(cal, CALIBRATE_RECAL_MULTIPLE, ATTR_DIMMED, 1);
    set_ctrl_attr(cal, CALIBRATE_RECAL_SINGLE, ATTR_DIMMED, 1);
}

}  // namespace

PeakPanelHooks& peak_panel_hooks()
{
    static PeakPanelHooks hooks;
    return hooks;
}

void register_peak_list_callbacks()
{
    register_peak_search_panel_callbacks();
    register_ctrl_callback("PeakList2Callback", PeakList2Callback);
    register_ctrl_callback("PeakListCallback", PeakListCallback);
    register_ctrl_callback("PeakIndexChangeCallback", PeakIndexChangeCallback);
    register_hd_helper_callbacks();
    // The current entry of the spectrum table, unless a caller put its own source in place.
    if (!peak_panel_hooks().current)
        peak_panel_hooks().current = [] {
            PeakCurrentSpectrum c;
            DataRecord* current = current_record();
            if (!current)
                return c;
            DataRecord& r = *current;
            c.spectrum = &r.spectrum;
            c.y_max = r.y_max;
            c.axis_mode = r.axis_mode;
            c.home_min = r.home_min;
            c.home_max = r.home_max;
            c.graph_panel = r.graph_panel;
            return c;
        };
    CalibrationHooks& cal = calibration_hooks();
    // The calibration panel works on the spectrum table's entries and redraws their windows.
    auto entry_in_use = [](int e) { return record_in_use(e); };
    if (!cal.current_entry)
        cal.current_entry = [] { return active_panel; };
    if (!cal.entry_spectrum)
        cal.entry_spectrum = [entry_in_use](int e) -> ScanParams* {
            return entry_in_use(e) ? &panels[e].spectrum : nullptr;
        };
    if (!cal.entry_y_max)
        cal.entry_y_max = [entry_in_use](int e) {
            return entry_in_use(e) ? double(panels[e].y_max) : 0.0;
        };
    if (!cal.make_current)
        cal.make_current = [entry_in_use](int e) {
            if (entry_in_use(e))
                set_active_entry(e);
        };
    if (!cal.redraw)
        cal.redraw = [entry_in_use](int e) {
            if (entry_in_use(e))
                Update_Display(&panels[e]);
        };
    cal.peak_values_panel = [] { return peak_values_panel; };
    cal.peak_list_panel = [] { return peaklist2_panel; };
    cal.update_peak_list_view = [](int panel) { Update_Peaklist2(panel); };
}

void discard_peak_panels()
{
    // The helper shows rows of these lists: it goes with them.
    if (loaded(hdhelper_panel))
        discard_panel(hdhelper_panel);
    hdhelper_panel = 0;
    if (loaded(peaklist2_panel))
        discard_panel(peaklist2_panel);
    if (loaded(peak_values_panel))
        discard_panel(peak_values_panel);
    peaklist2_panel = 0;
    peak_values_panel = 0;
}

bool load_peak_panels()
{
    discard_peak_panels();
    const int hidden = load_panel(0, "dadereri.uir", PEAKLIST);
    const int visible = load_panel(0, "dadereri.uir", PEAKLIST2);
    if (hidden <= 0 || visible <= 0) {
        if (hidden > 0)
            discard_panel(hidden);
        if (visible > 0)
            discard_panel(visible);
        MessagePopup("Peak List", "The peak list panels could not be loaded.");
        return false;
    }
    peak_values_panel = hidden;
    peaklist2_panel = visible;
    return true;
}

void fill_peak_panels(int hidden, int visible, const std::vector<PeakValueRow>& rows)
{
    for (const PeakValueRow& r : rows) {
        insert_list_item(hidden, PEAKLIST_NUMBER, -1, r.number_label,
                         static_cast<double>(r.number));
        insert_list_item(hidden, PEAKLIST_CENTROID, -1, r.centroid_label, r.position);
        insert_list_item(hidden, PEAKLIST_FREQUENCY, -1, r.frequency_label, r.frequency);
        insert_list_item(hidden, PEAKLIST_ABUNDANCE, -1, r.abundance_label, r.height);
        insert_list_item(hidden, PEAKLIST_SN, -1, r.sn_label, r.sn);
        insert_list_item(hidden, PEAKLIST_SCALED_ABUNDANCE, -1, r.scaled_label, r.height);
        insert_list_item(hidden, PEAKLIST_FWHM, -1, r.fwhm_label, r.fwhm);
        insert_list_item(visible, PEAKLIST2_NUMBER, -1, r.visible, static_cast<double>(r.number));
    }
}

std::vector<HiddenPeakValues> read_hidden_peak_values(int hidden)
{
    int n = 0;
    if (get_num_list_items(hidden, PEAKLIST_NUMBER, n) < 0)
        return {};
    // A list shorter than the number list would break the row-for-row reading.
    for (int list : kValueLists) {
        int count = 0;
        if (get_num_list_items(hidden, list, count) < 0)
            return {};
        n = std::min(n, count);
    }
    std::vector<HiddenPeakValues> values(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        HiddenPeakValues& v = values[static_cast<size_t>(i)];
        double number = 0;
        get_list_value(hidden, PEAKLIST_NUMBER, i, number);
        v.number = static_cast<int>(number);
        get_list_value(hidden, PEAKLIST_CENTROID, i, v.position);
        get_list_value(hidden, PEAKLIST_FREQUENCY, i, v.frequency);
        get_list_value(hidden, PEAKLIST_ABUNDANCE, i, v.height);
        get_list_value(hidden, PEAKLIST_SN, i, v.sn);
        get_list_value(hidden, PEAKLIST_FWHM, i, v.fwhm);
    }
    return values;
}

int Update_Peaklist2(int panel)
{
    if (!loaded(panel))
        return 0;
    hide_panel(panel);
    const PeakCurrentSpectrum current = current_spectrum();
    if (current.spectrum && loaded(peak_values_panel)) {
        const std::vector<HiddenPeakValues> values = read_hidden_peak_values(peak_values_panel);
        const std::vector<std::string> rows = rebuild_visible_rows(
            values, *current.spectrum, abundance_reference(peak_list_base_height, current.y_max),
            analyze_scale(), search_settings.mz_decimals);
        // Check marks (calibrants) follow their rows through the rebuild.
        std::vector<int> checked(rows.size(), 0);
        for (size_t i = 0; i < rows.size(); ++i)
            is_list_item_checked(panel, PEAKLIST2_NUMBER, static_cast<int>(i), checked[i]);
        clear_list(panel, PEAKLIST2_NUMBER);
        for (size_t i = 0; i < rows.size(); ++i) {
            insert_list_item(panel, PEAKLIST2_NUMBER, -1, rows[i],
                             static_cast<double>(values[i].number));
            if (checked[i])
                check_list_item(panel, PEAKLIST2_NUMBER, static_cast<int>(i), 1);
        }
    }
    display_panel(panel);
    return 0;
}

int FillInPeakPanel(ScanParams* spectrum)
{
    discard_peak_panels();
    if (!spectrum || spectrum->peaks.empty()) {
        MessagePopup("Peak Find Results", "No Peaks Found in Search Region");
        return 0;
    }
    if (!load_peak_panels())
        return 0;
    fill_peak_panels(peak_values_panel, peaklist2_panel, stored_peak_rows(*spectrum));
    // A stored list shows its heights as they are: they are percentages already.
    peak_list_base_height = 100.0;
    set_peak_list_source(spectrum);
    display_panel(peaklist2_panel);
    return 0;
}

int PeakList2Callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case PEAKLIST2_CLOSE:
        discard_peak_panels();
        // Discarding another panel than the live one (a batch's own) still closes this one.
        if (loaded(panel))
            discard_panel(panel);
        return 0;
    case PEAKLIST2_SAVE2:
        save_peak_list_beside_data(current_spectrum().spectrum,
                                   file_options(current_spectrum(), false));
        return 0;
    case PEAKLIST2_SAVE_2:
        save_peak_list_as(current_spectrum().spectrum, file_options(current_spectrum(), true));
        return 0;
    case PEAKLIST2_SAVE:
        save_peak_list_as(current_spectrum().spectrum, file_options(current_spectrum(), false));
        return 0;
    case PEAKLIST2_CALIBRATE_AUTO: {
        if (!records_spectrum())
            return 0;
        const int rows = visible_rows(panel);
        for (int i = 0; i < rows; ++i)
            check_list_item(panel, PEAKLIST2_NUMBER, i, 0);
        const auto& hook = peak_panel_hooks().calibrate_auto;
        const int status = hook ? hook(panel, rows) : calibrate_against_reference_list(panel);
        return status < 0 ? -1 : 0;
    }
    case PEAKLIST2_CALIBRATE: {
        if (!records_spectrum())
            return 0;
        const auto& hook = peak_panel_hooks().calibrate;
        if (hook)
            hook(panel, visible_rows(panel));
        else
            calibrate_from_checked_peaks(panel);
        return 0;
    }
    case PEAKLIST2_LABEL:
        run_on_visible_rows(panel, peak_panel_hooks().label_peaks, LabelPeaks);
        return 0;
    case PEAKLIST2_HDHELP: run_on_visible_rows(panel, peak_panel_hooks().hd_help, HDHelp); return 0;
    case PEAKLIST2_KENDRICK: {
        ScanParams* spectrum = records_spectrum();
        if (!spectrum)
            return 0;
        const auto& hook = peak_panel_hooks().kendrick;
        if (hook)
            hook(visible_rows(panel), spectrum, panel);
        else
            not_available("Kendrick");
        return 0;
    }
    default: return 0;
    }
}

int PeakListCallback(int, int, int, void*, int, int) { return 0; }

int PeakIndexChangeCallback(int panel, int control, int event, void*, int, int)
{
    if (event == EVENT_VAL_CHANGED) {
        int index = -1;
        if (get_ctrl_index(panel, control, index) < 0 || index < 0)
            return 0;
        for (int list : {PEAKLIST_NUMBER, PEAKLIST_CENTROID, PEAKLIST_FREQUENCY, PEAKLIST_ABUNDANCE,
                         PEAKLIST_SCALED_ABUNDANCE, PEAKLIST_FWHM})
            if (list != control)
                set_ctrl_index(panel, list, index);
    } else if (event == EVENT_LEFT_DOUBLE_CLICK && control != PEAKLIST_NUMBER) {
        double value = 0;
        if (get_ctrl_val(panel, control, value) >= 0)
            set_ctrl_val(panel, PEAKLIST_VIEW, value);
    }
    return 0;
}

void find_peak_options_command()
{
    // A batch run searches with the settings and peak panels it set up itself.
    if (refuse_during_long_run(kBatchRunName))
        return;
    const PeakCurrentSpectrum current = current_spectrum();
    if (!needs_spectrum(current))
        return;
    ScanParams& spectrum = *current.spectrum;
    if (current.axis_mode == kAxisPeaks) {
        FillInPeakPanel(&spectrum);
        return;
    }
    if (!searchable_domain(spectrum))
        return;
    if (current.axis_mode == kAxisFrequency) {
        MessagePopup("Error Message", "Frequency domain peak finding not available now.");
        return;
    }
    const int panel = analyze_panel();
    if (spectrum.domain == domain_explicit_mz) {
        set_ctrl_val(panel, ANALYZE_SCALE, 1.0);
        double low = ctrl_double(panel, ANALYZE_FPSTART);
        // The start follows the home range: its first point's m/z, then the axis' first m/z.
        if (!spectrum.x_axis.empty()) {
            const double last = static_cast<double>(spectrum.x_axis.size() - 1);
            const size_t home = static_cast<size_t>(std::clamp(current.home_min, 0.0, last));
            low = std::max(low, spectrum.x_axis[home]);
            low = std::max(low, spectrum.x_axis.front());
        }
        search_settings.search_low_mz = low;
        set_ctrl_val(panel, ANALYZE_FPSTART, low);
        display_panel(panel);
    } else if (spectrum.domain == domain_frequency_mz) {
        set_ctrl_val(panel, ANALYZE_SCALE, 1.0);
        search_settings.search_low_mz = ctrl_double(panel, ANALYZE_FPSTART);
        const double point = std::trunc(SMass_toPt(search_settings.search_low_mz, spectrum));
        if (point > current.home_max)
            set_ctrl_val(panel, ANALYZE_FPSTART, SPt_tomass(current.home_max, spectrum));
        display_panel(panel);
    }
}

int run_find_peaks()
{
    if (refuse_during_long_run(kBatchRunName))
        return 0;
    const PeakCurrentSpectrum current = current_spectrum();
    if (!needs_spectrum(current))
        return 0;
    ScanParams* spectrum = current.spectrum;
    if (current.axis_mode == kAxisPeaks) {
        FillInPeakPanel(spectrum);
        return 0;
    }
    if (!searchable_domain(*spectrum))
        return 0;
    if (current.axis_mode == kAxisFrequency) {
        MessagePopup("Error Message", "Frequency domain peak finding not available now.");
        return 0;
    }
    if (current.axis_mode != kAxisMass && current.axis_mode != kAxisExplicitMass)
        return 0;

    take_range_from_panel();
    set_wait_cursor(true);
    if (!load_peak_panels()) {
        set_wait_cursor(false);
        return 0;
    }
    int count = 0;
    PeakSearchResult result;
    PeakSearchContext context;
    context.y_ref = current.y_max;
    context.scale = analyze_scale();
    // Every relative abundance of the new list is a percentage of its base peak, whichever
    // search made it and however the list is later rebuilt (the fitted apex of the base peak
    // may lie above the largest sample, which would show it above 100 %).
    peak_list_base_height = 0;
    const bool by_mass = current.axis_mode == kAxisMass;
    if (by_mass) {
        context.notches = analyze_notches();
        count = FindPeaksThread(spectrum, context, &result);
    } else {
        count = FindPeaksProfile(spectrum, context, &result);
    }
    peak_list_base_height = base_peak_height(result.peaks);
    if (count > 0) {
        const double base = abundance_reference(peak_list_base_height, context.y_ref);
        fill_peak_panels(peak_values_panel, peaklist2_panel,
                         by_mass ? search_value_rows(result.peaks, base, context.scale,
                                                     search_settings.mz_decimals)
                                 : profile_value_rows(result.peaks, base, context.scale));
    }
    spectrum->peak_count = std::max(count, 0);
    if (count > 0) {
        display_panel(peaklist2_panel);
    } else {
        // No list exists after an empty or stopped search: nothing is left open or half filled.
        discard_peak_panels();
        // A search that had something to say has said it, the empty result included.
        const bool reported = !result.messages.empty();
        if (count == 0 && !reported)
            MessagePopup("Peak Find Results", "No Peaks Found in Search Region");
    }
    set_wait_cursor(false);
    return count;
}

void find_peaks_command() { run_find_peaks(); }
