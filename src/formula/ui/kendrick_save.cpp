#include "formula/ui/kendrick_save.h"

#include "formula/formula_state.h"
#include "formula/kendrick_export.h"
#include "formula/ui/kendrick_command.h"
#include "formula/ui/panel_handles.h"
#include "panels/dadereri.h"
#include "peaks/peak_search.h"
#include "peaks/peaks_state.h"
#include "platform/base/console.h"
#include "platform/base/file_choice.h"
#include "platform/base/popups.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

#include <algorithm>

namespace {

// The m/z decimals the peak search shows now; the analysis's copy without its panel.
int display_decimals()
{
    const int analyze = registered_panel("dadereri.uir", ANALYZE);
    int decimals = kendrick_mz_decimals;
    if (loaded(analyze))
        get_ctrl_val(analyze, ANALYZE_PRECISION, decimals);
    return decimals;
}

// The width list of the peak-value lists, row by row (none without the lists).
std::vector<double> width_list()
{
    std::vector<double> widths;
    if (!loaded(peak_values_panel))
        return widths;
    int n = 0;
    if (get_num_list_items(peak_values_panel, PEAKLIST_FWHM, n) < 0 || n <= 0)
        return widths;
    widths.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        get_list_value(peak_values_panel, PEAKLIST_FWHM, i, widths[static_cast<size_t>(i)]);
    return widths;
}

KendrickCsvSettings csv_settings(int layout, const ScanParams& spectrum)
{
    KendrickCsvSettings s;
    s.layout = layout;
    s.mz_decimals = layout == kendrick_csv_calibrant ? 6 : display_decimals();
    s.search_low_mz = search_settings.search_low_mz;
    s.search_high_mz = search_settings.search_high_mz;
    s.noise_threshold = search_settings.noise_threshold;
    s.peak_threshold = search_settings.peak_threshold;
    // The peak-value lists hold the widths of the last search: another spectrum's once a peak
    // search ran there, and then the records keep the resolving power they were built with.
    if (peak_list_belongs_to(&spectrum))
        s.widths = width_list();
    if (spectrum.segment_count > 0) {
        const size_t n =
            std::min(static_cast<size_t>(spectrum.segment_count), spectrum.segments.size());
        s.segments.assign(spectrum.segments.begin(),
                          spectrum.segments.begin() + static_cast<long>(n));
    }
    return s;
}

// The open spectrum the lists were built from, whichever window is current; null when it is
// not open (the lists of a batch's private copy, or none built).
const ScanParams* analysed_open_spectrum()
{
    if (!kendrick_source)
        return nullptr;
    if (active_spectrum == kendrick_source)
        return active_spectrum;
    for (const DataRecord& r : panels)
        if (r.in_use && &r.spectrum == kendrick_source)
            return &r.spectrum;
    return nullptr;
}

}  // namespace

int SaveKendrick(int autoName, const std::string& dataPath, const ScanParams& spectrum, int,
                 std::string* nameOut, int layout)
{
    std::string path;
    if (autoName == 0) {
        char chosen[512] = {};
        if (FileSelectPopupinThread(chosen, "Print Peaks To File", "*.csv", "*.csv",
                                    VAL_SAVE_BUTTON) <= 0)
            return -1;
        path = save_name_with_extension(chosen, ".csv");
        if (path.empty())
            return -1;
    } else {
        path = kendrick_csv_name(autoName, dataPath);
        if (path.empty()) {
            program_reporter().message("File Error", "Could not create " + dataPath);
            return -2;
        }
        if (nameOut)
            *nameOut = path;
        console_printf("Varovoro - Original filename %s, length = %lld\n", dataPath.c_str(),
                       static_cast<long long>(dataPath.size()));
        console_printf("Varovoro - Newfilename = %s\n", path.c_str());
    }
    if (!write_kendrick_csv(path, spectrum, odd_kendrick, even_kendrick,
                            csv_settings(layout, spectrum))) {
        program_reporter().message("File Error", "Could not create " + path);
        return -2;
    }
    return 0;
}

int kendrick_save_command(int layout)
{
    // The header and the rows both describe the spectrum analysed, never the window that
    // happens to be current.
    const ScanParams* analysed = analysed_open_spectrum();
    if (!analysed) {
        MessagePopup("Operator Error",
                     active_spectrum ? kKendrickOtherSpectrumText : "No Spectrum Chosen");
        return 0;
    }
    // The writer only reads the spectrum: no copy of its arrays is needed.
    return SaveKendrick(0, analysed->path, *analysed, 0, nullptr, layout);
}
