// The peak-search panel ANALYZE (its search buttons, snap, full width and exclusion notches) and
// the callbacks that keep the batch panel's inclusion and exclusion tables in shape.
#pragma once

#include "platform/ui/ui_types.h"

// Registers the callbacks below by name; register_peak_list_callbacks() calls it.
void register_peak_search_panel_callbacks();

// ANALYZE: Snap To Zoom Cursors, the S/N and abundance searches (each copies its controls into the
// search settings, then the notch check, then Find Peaks), Close and Full Width. Returns -1 when
// the notch check refuses the search, else 0.
CtrlCallbackFn AnalyzeCallback;
// The S/N search's ratio, noise window and shoulder factor, and the abundance search's relative
// switch and noise and peak thresholds, from ANALYZE `panel` into the search settings.
void read_sn_thresholds(int panel);
void read_abundance_thresholds(int panel);
// What both searches copy from ANALYZE `panel`: the m/z range, the minimum width and the
// decimals of the m/z and calibration columns.
void copy_search_range(int panel);
// The notch check of ANALYZE `panel`: with two or more notches the rows are put in order of their
// Start m/z and the search must begin at or below the first. false, after a message titled
// `title`, when it does not.
bool notches_fit(int panel, const char* title);
// The notch table always has as many rows as the notch count holds (all empty after a change).
CtrlCallbackFn NotchNum_callback;
// Exclusion on widens the panel to show the notch table; off narrows it and empties the table.
CtrlCallbackFn UseExclude_callback;
// An exclusion table's row whose Start m/z lies above its End m/z is swapped, with a line on the
// standard-I/O window (ANALYZE's notch table and BATCH's exclusion table).
CtrlCallbackFn ExcludeTable_callback;

// BATCH: the notch counts size their tables.
CtrlCallbackFn NotchNumBatch_callback;
// BATCH: exclude regions on or off (the exclusion table and its count shown or hidden).
CtrlCallbackFn UseExcludeBatch_callback;
// BATCH: include regions on or off (the inclusion table shown, the search range taken from it).
CtrlCallbackFn UseIncludeBatch_callback;
// BATCH: each inclusion row in order (Start below End; a reversed row is swapped with a line on
// the standard-I/O window), the search range their span; a row with a 0 ends the walk.
CtrlCallbackFn IncludeTable_callback;
// BATCH: Find Max Peak makes Include S/N available; the summary columns are cleared.
CtrlCallbackFn MaxIon_callback;
// BATCH: Include S/N makes the statistics, noise and frequency columns available, all cleared.
CtrlCallbackFn SigNoise_callback;
