// Manual phasing: the quadratic phase phi = A H^2 - sigma B G + C about a pivot point, set by
// hand on the manual phasing panel and applied to the phased entry's stored transform halves,
// and the calculators that derive A, B and C from a chirp excitation. The panel copies its
// controls into these structs; everything here works on the records alone.
#pragma once

#include "datafiles/scan_params.h"

// The re-phasing's inputs, as the panel holds them.
struct ManualPhaseSettings {
    double second = 0;     // SECOND: mantissa of A
    double first = 0;      // FIRST: mantissa of B
    double zero = 0;       // ZERO: C, radians
    int exponent = 0;      // EXP: decimal exponent of B
    int exponent2 = 0;     // EXP_2: decimal exponent of A
    int pivot = 0;         // ZEROVAL: p, a point index (any integer)
    int extra_point = 0;   // DELAYF: e, 0 or 1
    double final_khz = 0;  // FINALFREQ, kHz
    int limit = 0;         // LIMIT: restrict to [process1, process2)
    int mode = 1;          // MODE: abscissa mode 1 .. 5 (any other value: the fifth form)
    int process1 = 0;      // PROCESS1: first point of the limited range
    int process2 = 0;      // PROCESS2: end of the limited range (excluded)
    int flip = 0;          // FLIP: negate both spectra afterwards
};

enum ManualPhaseStatus : int {
    manual_phase_done = 0,
    // The phased record holds no transform halves for its points: nothing was changed.
    manual_phase_no_halves = -2,
    // Iterate: the sweep rate would be 0 or not a finite number.
    manual_phase_bad_rate = -3,
};

// A' = second 10^exponent2 and B' = first 10^exponent.
double manual_second_order(const ManualPhaseSettings& s);
double manual_first_order(const ManualPhaseSettings& s);

// The phase of point i under the settings, for a record of `points` points over `bandwidth`
// Hz (abscissae H and G by mode, sigma = -1 before the pivot and +1 from it on).
double manual_phase_at(const ManualPhaseSettings& s, int i, int points, double bandwidth);

// Re-phases the phased record from its halves (`real`, `imag`, `points` values each): writes
// the phase terms (phase_zero, zero_degrees, phase_first, phase_second, phase_intercept), the
// phase of every point into its `phase`, the absorption into its data over the range and the local
// phase slope into the partner's (phi_i - phi_{i+1}; phi_i on the range's last two points), zeroes
// both outside the range and negates both when flip is on. The partner (may be null) is written at
// most to its own count. Returns a ManualPhaseStatus; on manual_phase_no_halves neither record
// changed.
int manual_rephase(ScanParams* phased, ScanParams* partner, const ManualPhaseSettings& s);

// Whether the record holds the halves a re-phasing needs.
bool holds_transform_halves(const ScanParams& sp);

// The four decimal digit fields of a term's value v: integer, tenths, hundredths, thousandths,
// each with the sign of v (-1.234 gives -1, -2, -3, -4). The thousandths are rounded.
struct DecimalDigits {
    int integer = 0;
    int tenths = 0;
    int hundredths = 0;
    int thousandths = 0;
};
DecimalDigits decimal_digits(double v);
// integer + 0.1 tenths + 0.01 hundredths + 0.001 thousandths.
double digits_value(const DecimalDigits& d);

// The excitation calculators of the manual phasing panel. Frequencies and the bandwidth are in
// kHz, times in ms, the sweep rate in Hz/us, as the panel's fields are labelled.
struct ExcitationFields {
    double bandwidth_khz = 0;
    double sweep = 0;      // Hz/us
    double extime_ms = 0;  // excitation time
    double delay_ms = 0;
    double final_khz = 0;
    double init_khz = 0;
    int extra_point = 0;  // "Use Delayf"
};

struct ExcitationSolution {
    double extime_ms = 0;
    double sweep = 0;
    double a = 0;  // A Calculated, rad/Hz^2
    double b = 0;  // B Calculated, rad/Hz
    double c = 0;  // C Calculated, radians
};

// "Use Sweep": the excitation time from the sweep rate (negative for a falling chirp), and A, B
// and C. "Use Ex Time": the sweep rate from the excitation time, and A, B and C. False (and
// `out` unchanged) when a result would not be a finite number (a sweep rate, excitation time
// or bandwidth of 0).
bool solve_from_sweep(const ExcitationFields& in, ExcitationSolution& out);
bool solve_from_excite_time(const ExcitationFields& in, ExcitationSolution& out);

// The companion panel's Calculate: with `sweep_given` the excitation time from the sweep rate,
// else the sweep rate from the excitation time (both from the band's width, whichever way it
// is swept); then A = pi / (sweep 10^6), B = 2 pi delay (the field's value as it stands),
// C = 0. False (and `out` unchanged) when a result would not be finite.
bool phaseman_calculate(const ExcitationFields& in, bool sweep_given, ExcitationSolution& out);

// The companion panel's Iterate: the fields in their labelled units become the record's
// excitation (init_freq, final_freq in Hz, sweep_rate in Hz/us, delay in s, use_delay_f) and its
// stored solution is cleared; a model phase without constant over the excited band (the
// record's scoring range [phase_range_first, phase_range_last) from then on) is scored by
// ThreadedPhase, and `best` receives the best constant of its last stage. Nothing is applied
// to the spectrum; the record is marked phased (sed 1, phased_count = points). With
// `rate_from_extime` the sweep rate comes from the band's width and the excitation time, else
// it is the sweep field. Returns 0, manual_phase_no_halves, manual_phase_bad_rate (the sweep
// rate would be 0 or not finite; nothing changed) or zero_order_busy (the worker slots are
// held by another run; the user has been told).
int phaseman_iterate(ScanParams* phased, const ExcitationFields& in, bool rate_from_extime,
                     double* best_constant);
