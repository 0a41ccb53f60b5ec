// tavix-analysis: starts the user interface, binds the callbacks of every subsystem and runs the
// program: start-up, the consent panel, the event loop and the exit steps.
#include "acqview/comment_panel.h"
#include "datafiles/trace_exports.h"
#include "datafiles/ui/converted_choice_panel.h"
#include "datafiles/ui/export_commands.h"
#include "deconv/ui/deconv_menu.h"
#include "panels/PrintSave.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/phase.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/peak_list_panels.h"
#include "peaks/ui/peaks_menu.h"
#include "phase/ui/manual_phase_panel.h"
#include "phase/ui/phase_panel.h"
#include "phase/ui/phasing_loaders.h"
#include "platform/base/files.h"
#include "platform/ui/ui.h"
#include "shell/change_calibration.h"
#include "shell/chromatograms.h"
#include "shell/graph_windows.h"
#include "shell/main_menu.h"
#include "shell/panel_snapshots.h"
#include "shell/process_menu.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"
#include "shell/zipping_panel.h"

namespace {

// The exports of the File menu and the general batch panel's Stop button.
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
    h[PARENTMENU_FILE_SAVEASWAVEFILE] = [](int, int, void*, int) { save_wave_file_command(); };
    // The Qiv and Tirsel readers ask for their point count on the UPDATECAL panel.
    datafiles_hooks().choose_converted_layout = choose_converted_layout;
    h[PARENTMENU_FILE_ADDSPECT_QIV] = [](int, int, void*, int panel) {
        coadd_qiv_command(panel >= 0 ? panel : parent_panel);
    };
}

// The phasing panels, the File menu's phasing loaders, the phase stored in a data file shown on
// the manual phasing panel, and the Spectrum menu's Process and Process Options while a phasing
// pair is open.
void connect_phase()
{
    register_phase_callbacks();
    register_manual_phase_callbacks();
    register_phasing_menu_items();
    phase_panel_hooks().show_manual_panels = show_manual_phasing_panels;
    DatafilesHooks& d = datafiles_hooks();
    d.set_manual_phase_zero = set_stored_phase_zero;
    d.set_manual_phase_first = set_stored_phase_first;
    d.set_manual_phase_intercept = set_stored_phase_intercept;
    process_menu_hooks().run_phasing = [] {
        PhasingCallback(phase_panel_handle(), PHASE_GO, EVENT_COMMIT, nullptr, 0, 0);
    };
    process_menu_hooks().show_phasing_panel = [] { display_panel(phase_panel_handle()); };
}

// The chromatogram commands of the graph windows: Open Spectrum, Show SIC, Show TIC and the
// Time view of a scan opened from a chromatogram.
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

// The snapshot buttons whose panels live above the shell.
void connect_snapshots()
{
    snapshot_panel_hooks()[PRINT_PEAKS] = [] { return peaklist2_panel; };
}

}  // namespace

int main(int argc, char** argv)
{
    ui_start(argc, argv);
    register_panel_resources();
    register_calibration_callbacks();
    register_peak_list_callbacks();
    // The main menu's table: the shell's rows first, then each subsystem adds its own.
    register_main_menu();
    connect_datafiles();
    register_peaks_menu_items();
    register_deconv_menu_items();
    register_comment_panel();
    register_zipping_callbacks();
    register_change_calibration();
    register_process_callbacks();
    connect_spectrum_table();
    connect_phase();
    connect_chromatograms();
    connect_snapshots();
    return run_tavix_analysis(program_folder());
}
