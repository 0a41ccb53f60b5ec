#include "app/wiring.h"

#include "acqview/ui/comment_panel.h"
#include "acqview/ui/resolution_batch.h"
#include "acqview/ui/sequence_viewer.h"
#include "acqview/ui/simulator_panel.h"
#include "batch/batch_state.h"
#include "batch/ui/batch_hd_commands.h"
#include "batch/ui/batch_petro_commands.h"
#include "batch/ui/batch_run_commands.h"
#include "batch/ui/coadd_commands.h"
#include "batch/ui/petro_daemon.h"
#include "batch/ui/qiv_commands.h"
#include "batch/ui/remote_cal_steps.h"
#include "batch/ui/remote_job.h"
#include "batch/ui/remote_phase_steps.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/trace_exports.h"
#include "datafiles/ui/converted_choice_panel.h"
#include "datafiles/ui/export_commands.h"
#include "datafiles/ui/frequency_commands.h"
#include "datafiles/ui/save_commands.h"
#include "deconv/ui/charge_deconv_menu.h"
#include "deconv/ui/deconv_menu.h"
#include "deconv/ui/deconv_panels.h"
#include "deconv/ui/mascot_panel.h"
#include "deconv/ui/mass_panel.h"
#include "deconv/ui/sequence_panel.h"
#include "deconv/ui/thrash_panels.h"
#include "formula/formula_state.h"
#include "formula/ui/assignment_panels.h"
#include "formula/ui/assignment_pass.h"
#include "formula/ui/error_plots.h"
#include "formula/ui/eye_chart.h"
#include "formula/ui/formula_work.h"
#include "formula/ui/kendrick_calibration.h"
#include "formula/ui/kendrick_command.h"
#include "formula/ui/kendrick_panels.h"
#include "formula/ui/petro_commands.h"
#include "panels/PrintSave.h"
#include "panels/dadereri.h"
#include "panels/phase.h"
#include "peaks/peak_search.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/peak_list_panels.h"
#include "peaks/ui/user_work.h"
#include "phase/excite_script.h"
#include "phase/shown_halves.h"
#include "phase/ui/batch_ranges_panels.h"
#include "phase/ui/batch_seeker_panels.h"
#include "phase/ui/manual_phase_panel.h"
#include "phase/ui/phase_fixer_panel.h"
#include "phase/ui/phase_optimize_panel.h"
#include "phase/ui/phase_panel.h"
#include "phase/ui/phase_seek_panel.h"
#include "phase/ui/phasing_loaders.h"
#include "platform/base/files.h"
#include "platform/base/popups.h"
#include "platform/base/workers.h"
#include "platform/ui/ui.h"
#include "shell/change_calibration.h"
#include "shell/chromatograms.h"
#include "shell/graph_windows.h"
#include "shell/main_menu.h"
#include "shell/panel_snapshots.h"
#include "shell/process_menu.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"
#include "shell/zipping_panel.h"

#include <map>
#include <string>

namespace {

// What goes with a closed spectrum, one step per subsystem (connecting one again replaces its
// step): every window showing a result of the spectrum closes with it.
void close_with_spectrum(const std::string& subsystem,
                         std::function<void(const ScanParams& spectrum)> step)
{
    static std::map<std::string, std::function<void(const ScanParams&)>> steps;
    steps[subsystem] = std::move(step);
    spectrum_table_hooks().closing = [](const ScanParams& spectrum) {
        for (const auto& [name, each] : steps)
            each(spectrum);
    };
}

}  // namespace

void connect_shell()
{
    register_main_menu();
    register_zipping_callbacks();
    register_change_calibration();
    register_process_callbacks();
    connect_spectrum_table();
    DatafilesHooks& d = datafiles_hooks();
    d.open_sed_pair = open_sed_pair;
    // The version 3 and 4 readers hand the focus back to the main window when they are done.
    d.activate_main_window = [] {
        if (loaded(parent_panel))
            set_active_panel(parent_panel);
    };
    // File dialogs start beside the current spectrum's file.
    set_file_dialog_current_folder([] {
        const DataRecord* r = current_record();
        return r ? path_folder(r->spectrum.path) : std::string();
    });
}

void connect_datafiles()
{
    register_datafiles_callbacks();
    auto& h = main_menu_handlers();
    h[PARENTMENU_FILE_SAVE_CSV] = [](int, int, void*, int) {
        SaveRawSpectrum(0, nullptr, raw_export_csv);
    };
    h[PARENTMENU_FILE_SAVE_BINARY] = [](int, int, void*, int) {
        SaveRawSpectrum(0, nullptr, raw_export_binary);
    };
    h[PARENTMENU_FILE_SAVE_BINARY2] = [](int, int, void*, int) {
        SaveRawSpectrum(0, nullptr, raw_export_xy_binary);
    };
    h[PARENTMENU_FILE_SAVE_TAVIX] = [](int, int, void*, int) { SaveasTAVIX(0, nullptr); };
    h[PARENTMENU_FILE_SAVE_TAVIX_SEDFT] = [](int, int, void*, int) { SaveasTAVIX_SEDFT(); };
    h[PARENTMENU_FILE_SAVEASWAVEFILE] = [](int, int, void*, int) { save_wave_file_command(); };
    // The Qiv and Tirsel readers ask for their point count on the UPDATECAL panel.
    datafiles_hooks().choose_converted_layout = choose_converted_layout;
    h[PARENTMENU_FILE_ADDSPECT_QIV] = [](int, int, void*, int panel) {
        coadd_qiv_command(panel >= 0 ? panel : parent_panel);
    };
}

void connect_peaks()
{
    register_calibration_callbacks();
    register_peak_list_callbacks();
    auto& h = main_menu_handlers();
    h[PARENTMENU_ANALYZE_OPTIONS] = [](int, int, void*, int) { find_peak_options_command(); };
    h[PARENTMENU_ANALYZE_PEAKS] = [](int, int, void*, int) { find_peaks_command(); };
    // A batch run auto-calibrates on the calibration panel, hidden.
    h[PARENTMENU_ANALYZE_CALIBRATE] = [](int, int, void*, int) {
        if (!refuse_during_long_run(kBatchRunName))
            display_panel(calibrate_panel_handle());
    };
    h[PARENTMENU_ANALYZE_RECALIBRATE] = [](int, int, void*, int) {
        if (!refuse_during_long_run(kBatchRunName))
            display_panel(recalspec_panel_handle());
    };
    // Opening a spectrum switches walking calibration off, so a new file is not recalibrated by
    // segments made for another one.
    spectrum_table_hooks().calibration_walking_off = [] {
        const int cal_panel = calibrate_panel_handle();
        if (cal_panel > 0)
            set_ctrl_val(cal_panel, CALIBRATE_WALKING, 0);
    };
    snapshot_panel_hooks()[PRINT_PEAKS] = [] { return peaklist2_panel; };
    snapshot_panel_hooks()[PRINT_HDHELP] = [] { return hdhelper_panel; };
    // Peaks Found (and the H/D helper on its rows) shows the peaks of one spectrum.
    close_with_spectrum("peaks", [](const ScanParams& spectrum) {
        if (peak_list_source.spectrum != &spectrum)
            return;
        discard_peak_panels();
        clear_peak_list_source();
    });
    close_with_spectrum("user work", user_work_spectrum_closing);
}

void connect_deconv()
{
    register_deconv_callbacks();
    register_charge_deconv_callbacks();
    auto& h = main_menu_handlers();
    h[PARENTMENU_FILE_LOAD_SEQ] = [](int, int, void*, int) { load_sequence_command(); };
    h[PARENTMENU_FILE_LOAD_PEAKLIST] = [](int, int, void*, int) { load_thrash_peaklist_command(); };
    h[PARENTMENU_ANALYZE_CHARGE] = [](int, int, void*, int) { charge_state_command(); };
    h[PARENTMENU_ANALYZE_MASS] = [](int, int, void*, int) { mass_determination_command(); };
    h[PARENTMENU_ANALYZE_SPECPROPS] = [](int, int, void*, int) {
        display_panel(spec_props_panel_handle());
    };
    h[PARENTMENU_ANALYZE_DISPLAY_PEAKS] = [](int, int, void*, int) {
        display_panel(thrash_peak_panel_handle());
    };
    h[PARENTMENU_ANALYZE_THRASH] = [](int, int, void*, int) { show_thrash_panel(); };
    // Analyze > Mascot Submission has a callback of its own (its number is past MenuCallback's).
    register_mascot_callbacks();
    h[PARENTMENU_ANALYZE_NEWMATCH] = [](int, int, void*, int) { show_newok_panel(); };
    spectrum_table_hooks().thrash_two_decimals = thrash_two_decimals;
    thrash_hooks().assignments = assign_thrash_sequence_matches;
    close_with_spectrum("deconv", forget_closed_spectrum);
}

void connect_acqview()
{
    register_comment_panel();
    register_sequence_viewer();
    register_simulator_callbacks();
    register_resolution_batch_callbacks();
    // Present only with SYNTHBATCH=ON in dadereri.ini.
    main_menu_handlers()[PARENTMENU_PHASESEEK_SYNTHBATCH] = RunTTBCallback;
    main_menu_handlers()[PARENTMENU_VIEW_SCRIPT] = [](int, int, void*, int) {
        view_script_command();
    };
    datafiles_hooks().show_comment = [](const std::string& text) {
        set_ctrl_val(comment_panel_handle(), COMPANEL_COMMENT, text);
    };
}

void connect_phase()
{
    register_phase_callbacks();
    register_manual_phase_callbacks();
    auto& menu = main_menu_handlers();
    menu[PARENTMENU_FILE_OPEN_PHASE_DOUBLE] = [](int, int, void*, int) { PhaseTAVIXDouble(); };
    menu[PARENTMENU_FILE_OPEN_PHASE_SINGLE] = [](int, int, void*, int) { phase_single_command(0); };
    menu[PARENTMENU_FILE_OPEN_PHASE_SINGLE_2] = [](int, int, void*, int) {
        phase_single_command(1);
    };
    phase_panel_hooks().show_manual_panels = show_manual_phasing_panels;
    // The phase fixer: its two panels, the Phase menu's "Dispersion" items and the frequency
    // data file it writes.
    register_phase_fixer_callbacks();
    menu[PARENTMENU_FILE_OPEN_PHASE_PHASEFIX] = [](int, int, void*, int) { phase_fix_command(0); };
    menu[PARENTMENU_FILE_OPEN_PHASE_PHASEFIX2] = [](int, int, void*, int) { phase_fix_command(1); };
    menu[PARENTMENU_FILE_OPEN_PHASE_PHASEFIXBATCH] = [](int, int, void*, int) {
        phase_fix_queue_command();
    };
    phase_fixer_hooks().save_frequency_file = save_frequency_data_file;
    // The peak phase optimisation panel: from the manual phasing panel's Optimize and from the
    // automatic run's manual branch; its manual-excite values replace the data file's script.
    register_phase_optimize_callbacks();
    manual_phase_hooks().optimize_from_manual_panel = [] { show_phase_optimize_panel(false); };
    manual_phase_hooks().optimize_for_manual_run = [] { show_phase_optimize_panel(true); };
    phase_hooks().manual_excite = read_manual_excite;
    // The phase seeker, from PHASEOPT's "Phase Seek" box; the entry a window search works on
    // stays open until it ends.
    register_phase_seek_callbacks();
    spectrum_table_hooks().refuse_close = refuse_close_of_searched_entry;
    // The batch phase seekers (Phase Seek menu items 109 to 111) and their file queues.
    register_batch_seeker_callbacks();
    // Their m/z scoring ranges (the regions panels) and Thermo bounds.
    register_batch_ranges_callbacks();
    phase_optimize_hooks().peak_frequencies = [] {
        std::vector<double> frequencies;
        if (peak_values_panel > 0)
            for (const HiddenPeakValues& v : read_hidden_peak_values(peak_values_panel))
                frequencies.push_back(v.frequency);
        return frequencies;
    };
    // The phase stored in a data file is shown on the manual phasing panel.
    DatafilesHooks& d = datafiles_hooks();
    d.set_manual_phase_zero = set_stored_phase_zero;
    d.set_manual_phase_first = set_stored_phase_first;
    d.set_manual_phase_intercept = set_stored_phase_intercept;
    process_menu_hooks().run_phasing = [] {
        PhasingCallback(phase_panel_handle(), PHASE_GO, EVENT_COMMIT, nullptr, 0, 0);
    };
    process_menu_hooks().show_phasing_panel = [] { display_panel(phase_panel_handle()); };
    // A processed SED pair opens zoomed to its excited band with its stored phase applied.
    spectrum_table_hooks().excitation_range = [](const ScanParams& r, double& high, double& low) {
        return GetExciteMaxMinfromScript(&high, &low, r, 0, 0, 0);
    };
    spectrum_table_hooks().apply_stored_phase = apply_stored_pair_phase;
    d.shown_sed_halves = shown_phased_halves;
}

void connect_chromatograms()
{
    GraphWindowHooks& h = graph_window_hooks();
    h.calculate_tic = Calculate_TIC;
    h.calculate_sic = Calculate_SIC;
    h.open_lcms_data_file = Open_LCMS_Data_file;
    h.reload_lcms_scan = [](DataRecord* record) {
        return Open_LCMS_Data_file(record->spectrum.path);
    };
}

void connect_batch()
{
    // The general batch run: the Batch menu and its panels.
    register_batch_run_callbacks();
    // The H/D-exchange batch (Batch menu item 33) and its lookup table.
    register_batch_hd_callbacks();
    // Batch > Petro Files: the petroleum batch and its panel.
    register_batch_petro_callbacks();
    // Batch > Qiv Special: segments of one long transient.
    register_qiv_callbacks();
    // File > Add Spectra: co-adding files into one new spectrum.
    register_coadd_callbacks();
    auto& add = main_menu_handlers();
    add[PARENTMENU_FILE_ADDSPECT_ODYSSEY] = [](int, int, void*, int) { CoAddSpectra(); };
    add[PARENTMENU_FILE_ADDSPECT_TAVIX] = [](int, int, void*, int) { CoAddTavix(); };
    add[PARENTMENU_FILE_ADDSPECT_TAVIXSED] = [](int, int, void*, int) { CoAddTavixSED(); };
    add[PARENTMENU_FILE_ADDSPECT_TAVIXFTD] = [](int, int, void*, int) { CoAddTavixSEDFTD(); };
    // The remote petroleum job: the m/z-window phase run scores by the job panel's "Method 1"
    // while that panel is loaded.
    phase_optimize_hooks().score_method = remote_job_score_method;
    // The remote job's calibration, class check and assignment steps.
    RemoteJobSteps& steps = remote_job_steps();
    steps.FillMolPanels = FillMolPanels;
    steps.AssignMostAbundantKendrick = AssignMostAbundantKendrick;
    steps.RecalData = RecalData;
    steps.VerifyAllowedClass = VerifyAllowedClass;
    steps.ApplyClassConstraint = ApplyClassConstraint;
    steps.UpdatePeakListCal = UpdatePeakListCal;
    steps.AssignMolForms = AssignMolForms;
    // The job's transform, phase and peak steps.
    steps.PhaseRemote = PhaseRemote;
    steps.ApplyPhase = ApplyPhase;
    steps.PeakPickParallel = PeakPickParallel;
    // Petro Daemon (Phase Seek > Petro Daemon, offered with PETRODAEMON=ON): it shows the job's
    // steps, closes at a job's Kill Daemon, and the job's class filter judges the candidates of
    // its formula assignment.
    register_petro_daemon_callbacks();
    add[PARENTMENU_PHASESEEK_PETRODAEMON] = [](int, int, void*, int) { RunPetroDaemon(); };
    steps.UpdatePDaemonStatus = UpdatePDaemonStatus;
    steps.ExitDaemon = [] { ExitDaemon_callback(pdaemon_panel, 0, EVENT_COMMIT, nullptr, 0, 0); };
    steps.BodyFilterSetup = job_body_filter_setup;
    assignment_class_check() = job_class_check;
}

// The peak list's Kendrick button and a calibration applied while the Kendrick panels are open
// build the analysis and its panels.
void connect_formula()
{
    register_formula_callbacks();
    register_kendrick_panel_callbacks();
    register_assignment_pass_callbacks();
    register_calculator_panel_callbacks();
    register_assignment_callbacks();
    register_kendrick_calibration_callbacks();
    // The petroleum panel's No-Hit commands, error plots and eye chart.
    register_petro_command_callbacks();
    register_error_plot_callbacks();
    register_eye_chart_callbacks();
    KendrickDisplayHooks& display = kendrick_display_hooks();
    display.prepare = prepare_kendrick_displays;
    display.fill = fill_kendrick_displays;
    // A closed spectrum takes its Kendrick analysis with it.
    close_with_spectrum("formula",
                        [](const ScanParams& spectrum) { forget_kendrick_analysis(&spectrum); });
    add_user_work_keeper("formula", set_formula_work_aside);
    peak_panel_hooks().kendrick = [](int rows, ScanParams* spectrum, int panel) {
        dbe_limit = 0;
        KendrickCalculate(rows, spectrum, 1, panel);
    };
    calibration_hooks().rebuild_kendrick = [] {
        if (!loaded(kendrick_list_panel))
            return;
        close_kendrick_panels();
        const auto& current = peak_panel_hooks().current;
        ScanParams* spectrum = current ? current().spectrum : nullptr;
        int rows = 0;
        if (loaded(peaklist2_panel))
            get_num_list_items(peaklist2_panel, PEAKLIST2_NUMBER, rows);
        KendrickCalculate(rows, spectrum, 1, registered_panel("dadereri.uir", CALIBRATE));
    };
}

void connect_program()
{
    static void (*const connections[])() = {
        connect_shell, connect_datafiles,     connect_peaks, connect_deconv, connect_acqview,
        connect_phase, connect_chromatograms, connect_batch, connect_formula};
    for (auto connect : connections)
        connect();
}
