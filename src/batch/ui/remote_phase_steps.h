// The remote job's first steps, driven from the remote-job panel PDRAVO: the transform of the
// loaded transient into a magnitude spectrum or into the halves of an absorption spectrum, the
// phase of every point with its baseline filter, and the peak search with the job's range and
// thresholds. Unattended: messages go where the job sends them (the standard-I/O window).
#pragma once

// Truncation, DC offset, window, zero-fill and transform of the phased entry (and its partner
// with `with_partner`, an absorption job), then the excited band's m/z zoom, and PHASEOPT
// prepared for the phase step.
void PhaseRemote(int with_partner);

// The phase step of an absorption job: the phase of every point by m/z windows (PHASEOPT's
// "Phase every point in spectrum" on for the run, then as it was), the rotation into absorption
// and dispersion and `filter` passes of the baseline filter. 0, or -6 when no phase could be
// computed. `diagnostic` is not supported (a line says so).
int ApplyPhase(int diagnostic, int filter);

// The job's range and thresholds into the peak-search panel and its settings, then the search
// of the job's mode: 0 after a search (with or without peaks), -10 when an exclusion notch lies
// below the search range, or the finder's negative result (-44: noise above the threshold).
int PeakPickParallel();
int PeakParallelSN();
int PeakParallelAbs();

// Find Peaks for item 99 (any other item returns 0): 0 after a search that found peaks, or
// when none ran; otherwise the finder's result (0 when nothing was found, or negative).
int MenuCallback2(int menu_bar, int item, void* callback_data, int panel);
