// Per-peak phase optimisation: for one frequency of a phased spectrum, the zero-order angle
// that makes the peak's absorption apex highest, the apex estimated by a parabola through the
// three points around the peak; and the unwrapping of a list of such angles.
#pragma once

#include <vector>

// The angle scan: angle i is start + i * step for i = 0 .. count - 1 (radians).
struct AngleScan {
    double start = 0;
    double step = 0;
    int count = 0;
};

// Apex height of the parabola through (-1, ym), (0, y0), (+1, yp): the vertex value when the
// parabola opens downwards and its vertex lies within [-1, 1], otherwise 0.
double parabola_apex(double ym, double y0, double yp);

// The point of frequency f (Hz): round(f / (bandwidth / points)).
long long peak_point(double frequency, double bandwidth, int points);

struct PeakPhaseResult {
    double best_angle = 0;        // radians; 0 when no angle gave a positive apex
    double best_height = 0;       // the apex height at that angle
    std::vector<double> angles;   // every angle of the scan
    std::vector<double> heights;  // apex height at each angle
};

// Scans the angles at point k of the phased halves (`count` values each). The first of equal
// heights wins. A point without a neighbour on both sides, or outside the halves, has height 0
// at every angle.
PeakPhaseResult scan_peak_phase(const float* real, const float* imag, long long count, long long k,
                                const AngleScan& scan);

// The radian fields and the step of the scan from its degree fields: step =
// (final - initial) / steps, 0 when steps is not positive.
struct PhaseRange {
    double initial_r = 0;
    double final_r = 0;
    double step = 0;
};
PhaseRange phase_range_from_degrees(double initial_deg, double final_deg, int steps);

// "Refine by Ten": the degree fields of a range a tenth as wide as |final - initial| (radians),
// centred on `best`.
struct DegreeRange {
    double initial_deg = 0;
    double final_deg = 0;
};
DegreeRange refined_range(double initial_r, double final_r, double best);

// The angles made continuous, walking from the last to the first: a jump of more than pi
// between neighbours is a wrap, undone by one more turn of 2 pi in the direction against the
// jump. The last angle is kept as it is.
std::vector<double> unwrap_phase_angles(const std::vector<double>& angles);

struct ScanParams;

// Rotates the phased halves point by point by the record's `phase` array into the phased data
// (re cos p - im sin p) and, when given, the partner's data (re sin p + im cos p, at most its own
// count), for the record's `points` points. False, with nothing changed, when the phase array
// or the halves hold fewer values than that.
bool apply_point_phase(ScanParams& phased, ScanParams* partner);

// The phase-window points used when the excitation is set by hand.
extern int phase_startpoint;
extern int phase_endpoint;
