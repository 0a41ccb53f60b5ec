// FTMSMATH: point index <-> frequency <-> m/z under every detect mode and calibration law.
//
// These are the single definition of the m/z scale. They read the record and never change
// it, keep no state, and may run on any thread. Point indices are doubles and may be
// fractional. Array forms take (input, output, count, record); the output may be the
// input array itself.
#pragma once

#include "datafiles/scan_params.h"

// What the x axis of a window shows.
enum AxisMode : int {
    AXIS_POINT = 0,          // point index
    AXIS_TIME = 1,           // ms = index * 1000 / (2 * bandwidth)
    AXIS_MASS = 2,           // m/z by the record's calibration
    AXIS_FREQUENCY = 3,      // kHz
    AXIS_CHROMATOGRAM = 4,   // x_axis (retention time, s)
    AXIS_PEAKS = 5,          // x_axis (m/z of a stick spectrum)
    AXIS_EXPLICIT_MASS = 6,  // x_axis (m/z of a profile spectrum)
};

// A value on a window's x axis as a point index: itself in the point view, ms * 2 * bandwidth /
// 1000 in the time view, through the inverse law (Mass_topt) in the m/z view and the detect mode
// in the kHz view. Other views, and an unknown detect mode, give `fallback`.
double axis_value_to_point(double value, int axis_mode, const ScanParams& spectrum,
                           double fallback = 0);
// A point index as a value on a window's x axis: the inverse of axis_value_to_point, with m/z by
// SPt_tomass. Other views, and an unknown detect mode, give 0.
double point_to_axis_value(double point, int axis_mode, const ScanParams& spectrum);

// m/z that stands in for a negative result where a law's negative check applies.
inline constexpr double negative_mz_replacement = 100000.0;

// Frequencies (Hz) of point indices by the detect mode; an unknown mode leaves the output alone.
void Pt_tofreq(const double* points, double* freq, int n, const ScanParams& spectrum);
// i*df in detect mode 0; -1.0 in any other mode.
double SPt_tofreq(int point, const ScanParams& spectrum);
// Point indices of frequencies by the detect mode; an unknown mode leaves the output alone.
void Freq_topt(const double* freq, double* points, int n, const ScanParams& spectrum);

// m/z of point indices under the record's law; walking records go through the segments.
// An unknown detect mode leaves the output alone.
void Pt_tomass(const double* points, double* mz, int n, const ScanParams& spectrum);
// m/z of point indices through the walking segments (direct-mode frequencies); without
// segments, or for a Bruker record, the plain law with types 4 and 5 taken as 0.
void Pt_tomass_walking(const double* points, double* mz, int n, const ScanParams& spectrum);
// Single-value m/z of a point; negative results become 100000 for every law.
double SPt_tomass(double point, const ScanParams& spectrum);
// Single-value m/z twin used by the charge-state code; type 1 and unknown types give the frequency.
double One_pt_tomass(double point, const ScanParams& spectrum);

// Point indices of m/z values by the inverse law (segments never used).
void Mass_topt(const double* mz, double* points, int n, const ScanParams& spectrum);
// Point index of one m/z, never below 0 (a not-a-number index also gives 0).
double SMass_toPt(double mz, const ScanParams& spectrum);
// Point index of one m/z, not clamped.
double One_mass_topt(double mz, const ScanParams& spectrum);

// For records with an explicit m/z axis: index of the last x_axis value not above mz,
// -1 when the first value is already above it, N - 1 when none is above it.
void GetIndexFromMassXcal(double mz, int* index, const ScanParams& spectrum);

// m/z of frequencies (Hz) by the record's law; unknown laws leave the output alone.
void Freq_tomass(const double* freq, double* mz, int n, const ScanParams& spectrum);
