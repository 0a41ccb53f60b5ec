// Calibration from the Kendrick list's check marks: against a reference list, with the
// measured masses as placeholders, and the quick calibration, where the single-peak calculator
// confirms one peak's formula and a CH2 ladder from its mass is assigned to the checked peaks.
#pragma once

#include "platform/ui/ui_types.h"

// Checks, for each of the first `count` Kendrick list lines that is checked, the peak-list row
// that the line's value names (rows the peak list does not hold are skipped). 1.
int SelectPL_fromKendrick(int count);
// The peak list's check marks become the Kendrick list's.
void copy_kendrick_selection();
// Deletes the calibration table's rows without a theoretical mass (exactly 0) and sets POINTS
// to the rows left. 1.
int RemoveUnassignedCalPeaks();

// The Kendrick list's Calibrate Ref File: the checked peaks against a reference list, fitted at
// once. 0, or -1 when the list could not be read or the table not filled.
int kendrick_reference_calibration();
// The Kendrick list's Calibrate: the checked peaks with their measured masses as theoretical
// ones, for the user to edit. 0, or -1 when the table could not be filled.
int kendrick_measured_calibration();
// The record that the Kendrick list's chosen line names.
enum class KendrickLineKind {
    record,     // the line names a record of the odd or the even list
    no_line,    // the list is empty or the line blank (a break between series)
    separator,  // the line between the odd and the even block
    no_record,  // no record number and parity on the line, or a number the list does not hold
};
struct KendrickLineRecord {
    KendrickLineKind kind = KendrickLineKind::no_line;
    int odd = 0;      // 1: odd_kendrick, 0: even_kendrick
    int record = -1;  // the index in that list
    double mz = 0;
};
// Makes the first checked line of the Kendrick list current (the first line when none is
// checked) and reads the record it names. Only the whole separator is the separator: a record
// line may carry its formula's "*" marker.
KendrickLineRecord chosen_kendrick_record();

// Quick Calibrate Series: the single-peak calculator on the first checked record, in quick
// mode, with its candidates listed. 0, or -1 when the line names no record.
int kendrick_quick_calibration();

// The CH2 ladder from the calculator's THEORMASS up to UPMASS (at most the search's high m/z)
// assigned to the checked peaks in the calibration table. walking -1 leaves the walking settings
// alone; otherwise WALKING = walking and WALKPTS 2 (mode 1, 3) or 3 (mode 2, 4). fitNow fits and
// applies at once; replace 1 empties the table first, 0 appends. 0, or -1 with fewer than two
// Kendrick lines, no theoretical mass, a ladder of no mass or a table that could not be filled.
int FinishQuickCal(int walking, int mode, int fitNow, int replace);

// Recalibrate (RECAL: fill), Recalibrate and Apply (RECAL_2: fill, fit, apply) and Recalibrate
// and Append (RECAL_3: add to the table) of the single-peak calculator: the chosen candidate is
// written into its series and FinishQuickCal runs on it.
CtrlCallbackFn RecalKendrick_callback;

// Binds RecalKendrick_callback by name.
void register_kendrick_calibration_callbacks();
