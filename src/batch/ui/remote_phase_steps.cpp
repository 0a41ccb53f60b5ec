#include "batch/ui/remote_phase_steps.h"

#include "batch/remote_phase.h"
#include "batch/ui/remote_job.h"
#include "datafiles/array_utils.h"
#include "datafiles/conversions.h"
#include "panels/dadereri.h"
#include "panels/phase_optimize.h"
#include "panels/plotting.h"
#include "panels/remote.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/peak_list_panels.h"
#include "peaks/ui/peak_search_panel.h"
#include "phase/excite_script.h"
#include "phase/peak_phase.h"
#include "phase/phase_state.h"
#include "phase/phased_transform.h"
#include "phase/ui/phase_optimize_panel.h"
#include "phase/ui/phase_panel.h"
#include "platform/base/console.h"
#include "platform/base/popups.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/events.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/panels.h"
#include "platform/ui/stdio_window.h"
#include "platform/ui/ui.h"
#include "process/apodization.h"
#include "process/process_chain.h"
#include "shell/graph_windows.h"
#include "shell/spectrum_table.h"
#include "shell/zoom_float_menu.h"
#include "shell/zoom_panel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr int kModeAbsorption = 2;
constexpr int kModeMagnitude = 1;
constexpr int kApodHalfHann = 1;
constexpr int kApodFullHann = 2;
constexpr int kNotchOutOfRange = -10;
constexpr int kPhaseFailed = -6;

int analyze_panel_handle() { return panel_handle("dadereri.uir", ANALYZE); }

ScanParams* entry_spectrum(int entry)
{
    return record_in_use(entry) ? &panels[entry].spectrum : nullptr;
}

// The partner of the pair when it is an open entry other than the phased one.
int partner_entry()
{
    return partner_data != phased_data && record_in_use(partner_data) ? partner_data : -1;
}

std::size_t stored_points(const ScanParams& s)
{
    return std::min(s.data.size(), static_cast<std::size_t>(std::max(s.points, 0)));
}

// The excited band as the entry's m/z view and home range (step 8 of the transform).
void zoom_to_band(int entry, int axis_item, double high, double low)
{
    set_active_entry(entry);
    DataRecord& r = panels[entry];
    FloatMenuCallback(0, axis_item, nullptr, r.graph_panel);
    Zoomexact(high, low, &r, entry);
}

// The job's pre-processing choices on PDRAVO.
struct RemoteChain {
    int baseline = 0;
    int apodization = 0;
    int mode = 0;
    int fills = 0;
    int truncations = 0;
};

RemoteChain read_remote_chain(int pd)
{
    RemoteChain c;
    c.baseline = ctrl_int(pd, PDRAVO_BASELINE);
    c.apodization = ctrl_int(pd, PDRAVO_APOD);
    c.mode = ctrl_int(pd, PDRAVO_MODE);
    c.fills = ctrl_int(pd, PDRAVO_FILLS);
    c.truncations = ctrl_int(pd, PDRAVO_TRUNC);
    // Step 1: an absorption job never gets the full window.
    if (c.mode == kModeAbsorption && c.apodization == kApodFullHann)
        c.apodization = kApodHalfHann;
    return c;
}

// Steps 2 to 5: truncation, baseline, window and zero fill of the transient (and the partner's).
void prepare_remote_transients(ScanParams* sp, ScanParams* pp, const RemoteChain& c,
                               int with_partner)
{
    // Step 2.
    if (c.truncations > 0) {
        Truncate(sp, c.truncations);
        if (pp)
            Truncate(pp, c.truncations);
    }
    // Step 3.
    if (c.baseline != 0) {
        if (!with_partner)
            Baseline_Correct(sp->data.data(), static_cast<int>(stored_points(*sp)));
        else
            console_print("Still working on it.\n");
    }
    // Step 4.
    if (c.apodization == kApodFullHann) {
        apply_window(sp->data.data(), stored_points(*sp), apod_hann);
    } else if (c.apodization == kApodHalfHann) {
        HalfApod(sp, 1, 0);
        if (pp)
            HalfApod(pp, 1, 0, sp);
        console_print("Half Han Apod\n");
    } else if (c.apodization == 0) {
        console_print("No Apod\n");
    }
    // Step 5.
    if (c.fills > 0) {
        Zerofill(sp, c.fills);
        if (pp)
            Zerofill(pp, c.fills);
    }
}

// Step 6. The absorption transform is scaled like the interactive phased transform, so that the
// job's thresholds mean the same in both modes.
void transform_remote(ScanParams* sp, ScanParams* pp, int mode, DataRecord& rec)
{
    if (mode == kModeAbsorption) {
        console_print("entering Fourier_transform_phased1\n");
        const int n = sp->points;
        if (Fourier_Transform_Phased(sp, 0) != 0)
            return;
        const auto half = static_cast<std::size_t>(std::max(sp->points, 0));
        sp->data.assign(sp->real.begin(),
                        sp->real.begin() + static_cast<long>(std::min(half, sp->real.size())));
        sp->data.resize(half, 0.0f);
        sp->domain = domain_frequency;
        console_printf("Numpoints23 = %i\n", n);
        if (pp) {
            // The partner shows the dispersion spectrum: the same points as the phased one.
            pp->data.assign(sp->imag.begin(),
                            sp->imag.begin() + static_cast<long>(std::min(half, sp->imag.size())));
            pp->data.resize(half, 0.0f);
            pp->points = sp->points;
            pp->domain = domain_frequency;
        }
    } else if (mode == kModeMagnitude) {
        Fourier_Transform(sp);
        sp->domain = domain_frequency;
        rec.axis_mode = AXIS_FREQUENCY;
    }
}

// Step 8: the excited band on the phased entry and its partner entry `pe` (-1: none).
void zoom_remote_band(int pd, const ScanParams& sp, int pe, DataRecord& rec)
{
    if (sp.source_kind == source_tavix) {
        double high = 0, low = 0;
        if (GetExciteMaxMinfromScript(&high, &low, sp, 0, 0, 0) == 0) {
            // A header without an excitation script gives both ends at 1 Hz: a band of no width
            // at the far end of the spectrum, whose noise would then be the 100 % of every
            // relative abundance and the whole picture. The job's own mass range stands in for
            // a band that is missing or misses that range.
            const double start = ctrl_double(pd, PDRAVO_STARTMASS);
            const double end = ctrl_double(pd, PDRAVO_ENDMASS);
            const double job_low = std::min(start, end), job_high = std::max(start, end);
            if (!(std::isfinite(high) && std::isfinite(low) && high > low && high > job_low &&
                  low < job_high) &&
                job_high > job_low) {
                high = job_high;
                low = job_low;
            }
            zoom_to_band(phased_data, FLOATMENU_XAXIS_MZ, high, low);
            if (pe >= 0)
                zoom_to_band(pe, FLOATMENU_XAXIS_MZ, high, low);
        }
        Update_Display(&rec);
    } else if (sp.source_kind == source_bruker) {
        zoom_to_band(phased_data, FLOATMENU_XAXIS_POINT, 1000000.0, 900000.0);
        if (pe >= 0)
            zoom_to_band(pe, FLOATMENU_XAXIS_POINT, 1000000.0, 900000.0);
        Update_Display(&rec);
    }
}

}  // namespace

void PhaseRemote(int with_partner)
{
    const int pd = pdravo_panel_handle();
    const RemoteChain chain = read_remote_chain(pd);
    ScanParams* sp = entry_spectrum(phased_data);
    if (!sp) {
        console_notice("The remote job has no transient to transform: the data file was not "
                       "loaded.\n");
        return;
    }
    const int pe = with_partner ? partner_entry() : -1;
    ScanParams* pp = entry_spectrum(pe);
    DataRecord& rec = panels[phased_data];

    prepare_remote_transients(sp, pp, chain, with_partner);
    transform_remote(sp, pp, chain.mode, rec);
    // Step 7.
    if (with_partner) {
        phasing_mode = 1;
        sp->sed = 1;
        if (pp)
            pp->sed = 1;
    }
    zoom_remote_band(pd, *sp, pe, rec);
    // Step 9.
    if (!with_partner) {
        partner_data = -1;
    } else if (pe >= 0) {
        set_active_entry(pe);
        Update_Display(&panels[pe]);
    }
    // Step 10.
    set_active_entry(phased_data);
    sp->phased_count = sp->points;
    Update_Display(&rec);
    Plot_Panel_Callback(rec.graph_panel, EVENT_GOT_FOCUS, nullptr, 0, 0);
    if (phase_panel > 0)
        hide_panel(phase_panel);
    set_wait_cursor(false);
    set_active_panel(rec.graph_panel);
    // Step 11.
    if (with_partner) {
        const int opt = phaseopt_panel_handle();
        set_ctrl_attr(opt, PHASEOPT_APPLYPHASE, ATTR_DIMMED, 1);
        set_ctrl_val(opt, PHASEOPT_CANCEL2, 0);
        set_ctrl_val(opt, PHASEOPT_MANEXCITE, 0);
        UpdateSinglePhase_Callback(opt, PHASEOPT_INITIALPHASE_D, EVENT_COMMIT, nullptr, 0, 0);
        display_panel(opt);
    }
}

int ApplyPhase(int diagnostic, int filter)
{
    const int pd = pdravo_panel_handle();
    const int opt = phaseopt_panel_handle();
    ScanParams* sp = entry_spectrum(phased_data);
    if (!sp) {
        console_notice("The remote job has no spectrum to phase.\n");
        return kPhaseFailed;
    }
    const int n = sp->points;
    if (diagnostic)
        console_print("The filter's diagnostic display is not available; the filter runs as "
                      "usual.\n");

    // Step 1. The radians and the step follow the degrees and the count, as when typed.
    set_ctrl_val(opt, PHASEOPT_INITIALPHASE_D, ctrl_double(pd, PDRAVO_STARTPHASE));
    set_ctrl_val(opt, PHASEOPT_FINALPHASE_D, ctrl_double(pd, PDRAVO_ENDPHASE));
    set_ctrl_val(opt, PHASEOPT_NUMSTEPS, ctrl_int(pd, PDRAVO_STEPS));
    UpdateSinglePhase_Callback(opt, PHASEOPT_INITIALPHASE_D, EVENT_COMMIT, nullptr, 0, 0);

    // Step 2: the search starts no lower than the spectrum's lowest m/z.
    const double lowest = std::ceil(SPt_tomass(n, *sp));
    double start_mass = ctrl_double(pd, PDRAVO_STARTMASS);
    if (start_mass < lowest) {
        start_mass = lowest;
        set_ctrl_val(pd, PDRAVO_STARTMASS, start_mass);
    }
    const int begin_mz = static_cast<int>(std::floor(start_mass));
    const int end_mz = static_cast<int>(std::ceil(ctrl_double(pd, PDRAVO_ENDMASS)));
    set_ctrl_val(opt, PHASEOPT_BEGINMZ, begin_mz);
    set_ctrl_val(opt, PHASEOPT_ENDMZ, end_mz);
    set_ctrl_val(opt, PHASEOPT_SHORTCUT, ctrl_int(pd, PDRAVO_PHASEMETHOD));
    set_ctrl_val(opt, PHASEOPT_APPLYCLOSE, 1);
    const bool manual_excite = ctrl_int(opt, PHASEOPT_MANEXCITE) != 0;
    if (!manual_excite) {
        double high = 0, low = 0, rate = 0, delay = 0, detect_bw = 0;
        GetExciteTime(*sp, &high, &low, &rate, &delay, &detect_bw, 1);
    }

    // Step 3.
    const bool close_after = ctrl_int(opt, PHASEOPT_APPLYCLOSE) != 0;
    set_ctrl_attr(opt, PHASEOPT_APPLYPHASE, ATTR_DIMMED, 1);
    set_active_entry(phased_data);
    set_active_panel(panels[phased_data].graph_panel);
    plot_menu_item(phased_data, PLOTMENU_ZOOM_IN);
    plot_menu_item(phased_data, PLOTMENU_ZOOM_LAST);

    // Step 4: the phase of every point by m/z windows; without "Phase every point" the service
    // would look for a peak list, which the job does not have yet. Without "Adaptive" the base
    // phase is the straight line of the window centre's delay, radians off the sweep's quadratic
    // phase over a job's wide window; the job cannot ask for it, so both are on for the run.
    sp->phase.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    const int all_points = ctrl_int(opt, PHASEOPT_ALLPOINTS);
    const int adaptive = ctrl_int(opt, PHASEOPT_ADAPTIVE);
    set_ctrl_val(opt, PHASEOPT_ALLPOINTS, 1);
    set_ctrl_val(opt, PHASEOPT_ADAPTIVE, 1);
    const int found = BatchCalculatePhaseOptimization(opt, n, sp);
    set_ctrl_val(opt, PHASEOPT_ALLPOINTS, all_points);
    set_ctrl_val(opt, PHASEOPT_ADAPTIVE, adaptive);
    console_printf("panels[phased_data].spectrum.phase = %f\n",
                   sp->phase.empty() ? 0.0 : sp->phase[0]);
    set_ctrl_attr(opt, PHASEOPT_APPLYPHASE, ATTR_DIMMED, 0);
    if (found != 0) {
        console_notice("The phase optimisation computed no phase: the job cannot go on.\n");
        return kPhaseFailed;
    }

    // Step 5.
    if (!close_after && !ctrl_int(opt, PHASEOPT_APPLYCLOSE))
        return 0;

    // Steps 6 to 8: the rotation, the filter range and the passes.
    {
        WaitCursor wait;
        console_printf("phased_data = %i\n", phased_data);
        const int pe = partner_entry();
        ScanParams scratch;  // the dispersion of a pair without its partner goes nowhere
        ScanParams& partner = pe >= 0 ? panels[pe].spectrum : scratch;
        if (pe < 0)
            scratch.data.assign(sp->data.size(), 0.0f);
        const DataRecord* cur = current_record();
        const ScanParams& cal = cur ? cur->spectrum : *sp;
        const FilterRange first = manual_excite
                                      ? clamp_filter_range(phase_startpoint, phase_endpoint, n)
                                      : filter_range_of_mz(cal, begin_mz, end_mz);
        console_printf("startpoint = %i, endpoint = %i\n", first.start, first.end);
        RemotePhaseFilter f;
        f.passes = ctrl_int(opt, PHASEOPT_FREQSEC);
        f.flip = ctrl_int(opt, PHASEOPT_FLIP) != 0;
        f.filter = filter != 0;
        f.range = sp->source_kind == source_bruker
                      ? clamp_filter_range(phase_startpoint, phase_endpoint, n)
                      : filter_range_of_mz(cal, begin_mz, end_mz);
        if (f.passes > 0) {
            const int l = std::max(f.range.length(), 0);
            set_ctrl_attr(opt, PHASEOPT_LOWFIL, ATTR_MAX_VALUE, l);
            f.width = static_cast<int>(ctrl_double(opt, PHASEOPT_LOWFIL));
            if (f.width > l) {
                set_ctrl_val(opt, PHASEOPT_LOWFIL, static_cast<double>(l));
                f.width = l;
            }
        }
        apply_remote_phase(*sp, partner, f);
    }

    // Step 9.
    Update_Display(&panels[phased_data]);
    if (const int pe = partner_entry(); pe >= 0)
        Update_Display(&panels[pe]);
    if (close_after) {
        set_stdio_window_visible(false);
        hide_panel(opt);
    }
    return 0;
}

int PeakPickParallel()
{
    const int pd = pdravo_panel_handle();
    const int an = analyze_panel_handle();
    PeakSearchSettings& s = search_settings;
    display_panel(an);
    const double start = ctrl_double(pd, PDRAVO_STARTMASS);
    const double end = ctrl_double(pd, PDRAVO_ENDMASS);
    set_ctrl_val(an, ANALYZE_FPSTART, start);
    s.search_low_mz = start;
    set_ctrl_val(an, ANALYZE_FPEND, end);
    s.search_high_mz = end;
    s.sn_mode = ctrl_int(pd, PDRAVO_SNREL);
    set_ctrl_val(an, ANALYZE_FPRELATIVE, 0);
    const auto thresh = static_cast<float>(ctrl_double(pd, PDRAVO_THRESH));
    const auto noise = static_cast<float>(ctrl_double(pd, PDRAVO_NOISE));
    s.peak_threshold = s.sn_threshold = thresh;
    set_ctrl_val(an, ANALYZE_FPRELTHRESD, static_cast<double>(thresh));
    set_ctrl_val(an, ANALYZE_SNRATIO, static_cast<double>(thresh));
    s.noise_threshold = s.noise_factor = noise;
    set_ctrl_val(an, ANALYZE_FPNOISETHRESD, static_cast<double>(noise));
    set_ctrl_val(an, ANALYZE_SHOULTHRESD, static_cast<double>(noise));
    return s.sn_mode ? PeakParallelSN() : PeakParallelAbs();
}

int PeakParallelSN()
{
    const int an = analyze_panel_handle();
    PeakSearchSettings& s = search_settings;
    if (ctrl_int(an, ANALYZE_ACLOSE))
        hide_panel(an);
    s.sn_mode = 1;
    s.relative_thresholds = ctrl_int(an, ANALYZE_FPRELATIVE);
    s.noise_threshold = static_cast<float>(ctrl_double(an, ANALYZE_FPNOISETHRESD));
    s.peak_threshold = static_cast<float>(ctrl_double(an, ANALYZE_FPRELTHRESD));
    // SCALE is read by the search itself.
    copy_search_range(an);
    if (!notches_fit(an, "Exclude Notch Value Out of Range - SN"))
        return kNotchOutOfRange;
    return MenuCallback2(0, PARENTMENU_ANALYZE_PEAKS, nullptr, 0);
}

int PeakParallelAbs()
{
    const int an = analyze_panel_handle();
    PeakSearchSettings& s = search_settings;
    if (ctrl_int(an, ANALYZE_ACLOSE))
        hide_panel(an);
    s.sn_mode = 0;
    s.sn_threshold = static_cast<float>(ctrl_double(an, ANALYZE_SNRATIO));
    s.noise_window = static_cast<float>(ctrl_double(an, ANALYZE_SNWIDTH));
    s.noise_factor = static_cast<float>(ctrl_double(an, ANALYZE_SHOULTHRESD));
    copy_search_range(an);
    if (!notches_fit(an, "Exclude Notch Value Out of Range - ABS"))
        return kNotchOutOfRange;
    return MenuCallback2(0, PARENTMENU_ANALYZE_PEAKS, nullptr, 0);
}

int MenuCallback2(int, int item, void*, int)
{
    if (item != PARENTMENU_ANALYZE_PEAKS)
        return 0;
    const int r = run_find_peaks();
    return r > 0 ? 0 : r;
}
