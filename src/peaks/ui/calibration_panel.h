// The calibration panel CALIBRATE ("TAVIX Calibration") and the small RECALSPEC panel
// ("Recalibrate Special"): thin callbacks over the calibration core (calibration.h,
// reference_list.h), plus the steps the peak list's calibrate commands drive.
#pragma once

#include "peaks/calibration.h"
#include "peaks/peaks_state.h"
#include "platform/ui/ui_types.h"

#include <functional>
#include <vector>

// Steps that belong to panels built elsewhere; each does nothing while it is empty.
struct CalibrationHooks {
    // The spectrum table: the current entry (-1 for none), an entry's spectrum (null when the
    // entry is not in use), its largest intensity, making an entry current, redrawing it.
    std::function<int()> current_entry;
    std::function<ScanParams*(int entry)> entry_spectrum;
    std::function<double(int entry)> entry_y_max;
    std::function<void(int entry)> make_current;
    std::function<void(int entry)> redraw;
    // Handles of the hidden peak-value panel PEAKLIST and the visible peak list PEAKLIST2
    // (0 when no peak list exists).
    std::function<int()> peak_values_panel;
    std::function<int()> peak_list_panel;
    // Rebuilds the visible peak list from the hidden lists.
    std::function<void(int panel)> update_peak_list_view;
    // Closes and rebuilds the Kendrick analysis when its panel is open.
    std::function<void()> rebuild_kendrick;
};
CalibrationHooks& calibration_hooks();

// Binds the callbacks of both panels by name; call once at start-up.
void register_calibration_callbacks();
// The CALIBRATE and RECALSPEC panels, loaded on first use.
int calibrate_panel_handle();
int recalspec_panel_handle();

// The calibration table (control 25) of a panel as rows, and back.
CalibrationTable read_calibration_table(int panel);
void write_calibration_table(int panel, const CalibrationTable& table);

CtrlCallbackFn Calibration_Callback;
CtrlCallbackFn CalibrationIndex_Callback;
CtrlCallbackFn RecalSpecial_callback;

// Recomputes measured m/z, errors and the RMS of the table with this A and B.
void Update_Calibration(int panel, double a, double b);
// Applies the panel's calibration to the current spectrum and re-masses its peak list.
// mode 2 marks a walking calibration as type 5.
int ApplyCalibration(int panel, int mode);
// Re-masses every peak of the hidden peak-value lists (centroid list: label and point).
void Update_Peaklist(int panel, double a, double b, int segment_count, int points_per_segment);
// Sorts the calibration table by measured m/z.
int SortPanelTable(int panel, int table);

// Reference masses into the rows that have no theoretical m/z yet.
int AssignTheor_toCalPanel(int count, const std::vector<double>& masses, int rows);
// Checks, in the visible peak list, the peak closest to each reference mass.
int MatchTheo_toMeasured(int count, const std::vector<double>& masses);
// The checked peaks of the visible peak list into the calibration table. -1 with fewer than 2.
int FillCalTable(int peak_panel, int& rows, int copy_measured, int replace);
