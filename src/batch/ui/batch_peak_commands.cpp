/*
 * Turns the batch panel and the program's search settings into BatchSearchSettings, runs the grid
 * or profile finder on a spectrum, and puts the result in three places: the value lists of a
 * peak-value panel, the visible peak list (only in the auto-calibration mode) and the spectrum's
 * own records. A run can pin its settings in batch_run_search_settings, and then the panel is not
 * read again; otherwise each call reads the panel's notch tables and scale. search_batch_file
 * picks the finder by source kind and turns an empty result into a failed file. The writers format
 * batch_spectrum with the same thresholds and scale, and a failed write goes to the standard-I/O
 * window, never to a popup.
 */
#include "batch/ui/batch_peak_commands.h"

#include "batch/batch_file_steps.h"
#include "batch/batch_peak_list.h"
#include "batch/batch_state.h"
#include "panels/batch.h"
#include "panels/dadereri.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/console.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"
#include "process/process_chain.h"

namespace {

// True only when the control can be read and holds a non-zero value; a failed read counts as
// unchecked, so include and exclude stay off.
bool checked(int panel, int control)
{
    int on = 0;
    return get_ctrl_val(panel, control, on) >= 0 && on != 0;
}

// batch_scale, taken from the panel's Scale Factor whenever the panel is loaded.
double read_batch_scale()
{
    // When the panel is not loaded or the read fails, the last batch_scale is kept and returned,
    // so the scale outlives the panel.
    double scale = 0;
    if (loaded(batch_panel) && get_ctrl_val(batch_panel, BATCH_SCALE, scale) >= 0)
        batch_scale = scale;
    return batch_scale;
}

// The count is r.count as the finder gave it; it is not recomputed from the records.
void store(ScanParams* spectrum, const BatchSearchResult& r)
{
    spectrum->peaks = r.records;
    spectrum->peak_count = r.count;
}

// The options both writers share, taken when the list is written: bounds and noise threshold of
// search_settings, batch_peak_threshold and batch_scale. SavePeakList adds decimals and S/N on
// top.
BatchPeakListOptions list_options()
{
    BatchPeakListOptions o;
    o.search_low_mz = search_settings.search_low_mz;
    o.search_high_mz = search_settings.search_high_mz;
    o.noise_threshold = search_settings.noise_threshold;
    o.peak_threshold = batch_peak_threshold;
    o.scale = batch_scale;
    return o;
}

// 0 when written; -1 with a line on the standard-I/O window, so an unattended run never stops on
// it.
int write_list(const std::string& name, const std::string& text)
{
    if (write_batch_peak_list(name, text) != 0) {
        console_printf("Could not write the peak list %s\n", name.c_str());
        return -1;
    }
    return 0;
}

}  // namespace

// Rows are 1-based. A count that cannot be read gives no rows, and so does a count of 0 or less;
// with n = 5 and row 3 unreadable, rows 1 and 2 are returned and rows 4 and 5 are never read.
std::vector<BatchMassRange> batch_notch_rows(int panel, int table, int count_control)
{
    int n = 0;
    if (get_ctrl_val(panel, count_control, n) < 0)
        return {};
    std::vector<BatchMassRange> rows;
    for (int row = 1; row <= n; ++row) {
        BatchMassRange r;
        if (get_table_cell_val(panel, table, 1, row, r.start_mz) < 0 ||
            get_table_cell_val(panel, table, 2, row, r.end_mz) < 0)
            break;
        rows.push_back(r);
    }
    return rows;
}

BatchSearchSettings batch_search_basics()
{
    const PeakSearchSettings& p = search_settings;
    BatchSearchSettings s;
    s.low_mz = p.search_low_mz;
    s.high_mz = p.search_high_mz;
    s.min_peak_width = p.min_peak_width;
    s.peak_threshold = batch_peak_threshold;
    s.noise_threshold = p.noise_threshold;
    s.relative_thresholds = p.relative_thresholds;
    s.scale = batch_scale;
    return s;
}

BatchSearchSettings batch_search_settings(int sn_mode)
{
    // A run reads the panel once, at its start: a cell edited during the run changes nothing.
    if (batch_run_search_settings) {
        // Only the per-call switches are laid over the pinned copy; read_scale is cleared so the
        // finder cannot pick up a Scale Factor edited during the run.
        BatchSearchSettings fixed = *batch_run_search_settings;
        fixed.sn_mode = sn_mode != 0;
        fixed.autocal = batch_autocal != 0;
        fixed.read_scale = nullptr;
        return fixed;
    }
    // Without pinned settings the panel is read on every call.
    BatchSearchSettings s = batch_search_basics();
    s.sn_mode = sn_mode != 0;
    s.autocal = batch_autocal != 0;
    // With the panel not loaded there are no notches and no read_scale: the search uses
    // batch_scale as it stands.
    if (loaded(batch_panel)) {
        s.use_include = checked(batch_panel, BATCH_USEINCLUDE);
        s.use_exclude = checked(batch_panel, BATCH_USEEXCLUDE);
        if (s.use_include)
            s.include = batch_notch_rows(batch_panel, BATCH_INC_TABLE, BATCH_INC_NOTCHNUM);
        if (s.use_exclude)
            s.exclude = batch_notch_rows(batch_panel, BATCH_EXC_TABLE, BATCH_EXC_NOTCHNUM);
        // Lets the finder fetch the panel's Scale Factor itself through read_batch_scale, which
        // also updates batch_scale.
        s.read_scale = read_batch_scale;
    }
    return s;
}

void fill_batch_value_lists(int panel, const std::vector<BatchListItem>& items)
{
    // Each list is filled in one call: thousands of rows one by one would cost more than the
    // file's search.
    const size_t n = items.size();
    // Buffers shared by all seven lists, each of n entries, refilled for each list.
    std::vector<std::string> labels(n);
    std::vector<double> values(n);
    // The label is the text the list shows, the value the number kept with it; index -1 appends
    // after any rows already there.
    auto fill = [&](int control, auto label, auto value) {
        for (size_t i = 0; i < n; ++i) {
            labels[i] = label(items[i]);
            values[i] = value(items[i]);
        }
        insert_list_items(panel, control, -1, labels, values);
    };
    using Item = const BatchListItem&;
    fill(
        PEAKLIST_NUMBER, [](Item it) { return c_sprintf("%i", it.number_label); },
        [](Item it) { return static_cast<double>(it.number); });
    // Both abundance lists keep the height as their value; only their labels differ, relative
    // against scaled.
    fill(
        PEAKLIST_ABUNDANCE, [](Item it) { return c_sprintf("%f", it.relative); },
        [](Item it) { return it.height; });
    fill(
        PEAKLIST_SCALED_ABUNDANCE, [](Item it) { return c_sprintf("%f", it.scaled); },
        [](Item it) { return it.height; });
    fill(
        PEAKLIST_CENTROID, [](Item it) { return c_sprintf("%f", it.mz); },
        [](Item it) { return it.position; });
    // The FWHM list shows the resolving power but keeps the width itself as its value.
    fill(
        PEAKLIST_FWHM, [](Item it) { return c_sprintf("%f", it.resolving_power); },
        [](Item it) { return it.fwhm; });
    fill(
        PEAKLIST_FREQUENCY, [](Item it) { return c_sprintf("%f", it.frequency); },
        [](Item it) { return it.frequency; });
    fill(
        PEAKLIST_SN, [](Item it) { return c_sprintf("%f", it.sn); }, [](Item it) { return it.sn; });
}

void show_threshold_mode(int panel, int relative_switch, int peak_threshold, int noise_threshold)
{
    // Precision 1 for per cent, 6 for intensities: a threshold of 5 shows as 5.0 in relative mode
    // and 5.000000 in absolute mode.
    const bool relative = ctrl_int(panel, relative_switch) != 0;
    const int precision = relative ? 1 : 6;
    set_ctrl_attr(panel, peak_threshold, ATTR_PRECISION, precision);
    set_ctrl_attr(panel, noise_threshold, ATTR_PRECISION, precision);
    set_ctrl_attr(panel, relative_switch, ATTR_LABEL_TEXT, relative ? "Relative" : "Absolute");
    set_ctrl_attr(panel, peak_threshold, ATTR_LABEL_TEXT,
                  relative ? kRelativePeakLabel : kAbsolutePeakLabel);
    set_ctrl_attr(panel, noise_threshold, ATTR_LABEL_TEXT,
                  relative ? kRelativeNoiseLabel : kAbsoluteNoiseLabel);
}

int commit_threshold_mode(int panel, int event, int relative_switch, int peak_threshold,
                          int noise_threshold)
{
    // Other events change nothing; the callback always returns 0.
    if (event == EVENT_COMMIT)
        show_threshold_mode(panel, relative_switch, peak_threshold, noise_threshold);
    return 0;
}

int BatchFindPeaks(ScanParams* spectrum, float* max, int panel, int sn_mode,
                   std::string* empty_reason)
{
    const BatchSearchSettings settings = batch_search_settings(sn_mode);
    const BatchSearchResult r = batch_find_peaks(*spectrum, settings);
    // The reason is worked out only when the caller asked for it and nothing was found.
    if (empty_reason && r.count == 0)
        *empty_reason = batch_empty_search_reason(r, settings);
    // A range without points is reported with the file's path; the result's records and count
    // still go into the spectrum, but the lists, *max and batch_range_max are left as they were,
    // and 0 is returned.
    if (r.range_error) {
        console_printf("%s: %s (%s)\n", r.title.c_str(), r.message.c_str(), spectrum->path.c_str());
        store(spectrum, r);
        return 0;
    }
    return take_batch_search(spectrum, max, panel, r);
}

int take_batch_search(ScanParams* spectrum, float* max, int panel, const BatchSearchResult& r)
{
    if (loaded(panel))
        fill_batch_value_lists(panel, r.items);
    // Rows go in at index i, so the visible list keeps the order of r.visible_rows.
    if (batch_autocal && loaded(peaklist2_panel))
        for (size_t i = 0; i < r.visible_rows.size(); ++i)
            insert_list_item(peaklist2_panel, PEAKLIST2_NUMBER, static_cast<int>(i),
                             r.visible_rows[i].text, static_cast<double>(r.visible_rows[i].value));
    store(spectrum, r);
    *max = r.max;
    // search_batch_file reads this as the spectrum's maximum after a grid search.
    batch_range_max = r.max;
    return r.count;
}

int BatchFindPeaksProfile(ScanParams* spectrum, float* max, int panel, std::string* empty_reason)
{
    // The profile search takes no notches and ignores the batch panel's scale: the factor is
    // ANALYZE_SCALE of the Analyze panel, or 1.0 when that panel is not loaded or its value cannot
    // be read.
    BatchSearchSettings s = batch_search_settings(0);
    s.use_include = s.use_exclude = false;
    s.read_scale = nullptr;
    s.scale = 1.0;
    const int analyze = registered_panel("dadereri.uir", ANALYZE);
    double scale = 1.0;
    if (loaded(analyze) && get_ctrl_val(analyze, ANALYZE_SCALE, scale) >= 0)
        s.scale = scale;
    const BatchSearchResult r = batch_find_peaks_profile(*spectrum, s);
    if (empty_reason && r.count == 0)
        *empty_reason = batch_empty_search_reason(r, s);
    *max = r.max;
    if (loaded(panel))
        fill_batch_value_lists(panel, r.items);
    // Unlike the grid search, the visible rows are appended after any already in the list.
    if (batch_autocal && loaded(peaklist2_panel))
        for (const BatchVisibleRow& row : r.visible_rows)
            insert_list_item(peaklist2_panel, PEAKLIST2_NUMBER, -1, row.text,
                             static_cast<double>(row.value));
    store(spectrum, r);
    return r.count;
}

void copy_batch_settings(int panel, const BatchSettingControls& c)
{
    process_settings.process_option = ctrl_int(panel, c.baseline);
    process_settings.truncations = ctrl_int(panel, c.truncate);
    process_settings.apodization = ctrl_int(panel, c.apodize);
    process_settings.zero_fills = ctrl_int(panel, c.zero_fill);
    search_settings.search_low_mz = ctrl_double(panel, c.start);
    search_settings.search_high_mz = ctrl_double(panel, c.end);
    search_settings.min_peak_width = ctrl_int(panel, c.min_width);
    // The threshold is narrowed to float, the type of batch_peak_threshold.
    batch_peak_threshold = static_cast<float>(ctrl_double(panel, c.threshold));
    search_settings.noise_threshold = ctrl_double(panel, c.noise_threshold);
    search_settings.relative_thresholds = ctrl_int(panel, c.relative);
    batch_scale = ctrl_double(panel, c.scale);
}

bool search_batch_file(BatchFileOutcome& o, ScanParams& sp, int sn_mode, float& max)
{
    // A spectrum still in the time domain fails before any search.
    if (sp.domain == domain_transient) {
        fail_batch_file(o, "was not transformed");
        return false;
    }
    std::string why;
    int count = 0;
    // Source kind 4 takes the profile finder with its own maximum; every other kind takes the grid
    // finder, whose maximum take_batch_search left in batch_range_max.
    if (sp.source_kind == 4) {
        count = BatchFindPeaksProfile(&sp, &max, peak_values_panel, &why);
        batch_spectrum_max = max;
    } else {
        count = BatchFindPeaks(&sp, &max, peak_values_panel, sn_mode, &why);
        batch_spectrum_max = batch_range_max;
    }
    // The count is kept in the spectrum even when the file then fails.
    sp.peak_count = count;
    if (count <= 0) {
        // The finder's reason when it gave one, else a plain "no peak was found".
        fail_batch_file(o, why.empty() ? "no peak was found" : why);
        return false;
    }
    o.stage = BatchFileStage::searched;
    return true;
}

int SavePeakList(const std::string& path, float max, int scan, int decimals, int with_sn)
{
    // -1 with no message when no spectrum is in hand.
    if (!batch_spectrum)
        return -1;
    BatchPeakListOptions o = list_options();
    o.decimals = decimals;
    o.with_sn = with_sn != 0;
    // The name comes from the data path, its source kind and the scan, so each scan of a Thermo
    // raw file gets its own list.
    return write_list(batch_peak_list_name(path, batch_spectrum->source_kind, scan),
                      format_batch_peak_list(*batch_spectrum, max, o));
}

int SaveAutoCalPeakList(const std::string& path)
{
    if (!batch_spectrum)
        return -1;
    // The positions are the values kept in the centroid list, where fill_batch_value_lists put
    // each peak's position; with the panel not loaded or its count unreadable the list is still
    // written, from no positions.
    std::vector<double> positions;
    int n = 0;
    if (loaded(peak_values_panel) &&
        get_num_list_items(peak_values_panel, PEAKLIST_CENTROID, n) >= 0) {
        positions.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            get_list_value(peak_values_panel, PEAKLIST_CENTROID, i,
                           positions[static_cast<size_t>(i)]);
    }
    return write_list(
        batch_autocal_peak_list_name(path),
        format_autocal_peak_list(*batch_spectrum, positions, batch_range_max, list_options()));
}
