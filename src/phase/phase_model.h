// The chirp phase model: the phase that a frequency-sweep excitation leaves at each frequency of
// the spectrum, and the rotation of a complex point by a phase into its absorption and
// dispersion values. Every phasing operation evaluates these, so they live in one place.
#pragma once

#include <cmath>
#include <numbers>

// Parameters of the model (frequencies in Hz, sweep rate in Hz per microsecond, times in s).
struct ChirpPhaseModel {
    double final_freq = 0;    // f_A: where the sweep ends (the quadratic's centre, standard form)
    double initial_freq = 0;  // f_B: where it starts (the centre of the alternate form)
    double sweep_rate = 0;    // R, signed
    double delay = 0;         // t_d: from the end of the excitation to the start of detection
    double duration = 0;      // t_x: the excitation's duration (alternate form only)
    double shift = 0;         // t_s: detection-start shift (1/bandwidth for the "extra point")
    double constant = 0;      // C, radians
};

// Second-order coefficient A = pi / (R 10^6), rad/Hz^2.
inline double second_order_term(double sweep_rate) { return std::numbers::pi / (sweep_rate * 1e6); }

// First-order coefficient B = 2 pi (t_d - t_s), rad/Hz.
inline double first_order_term(double delay, double shift)
{
    return 2.0 * std::numbers::pi * (delay - shift);
}

// Standard form, quadratic about the final frequency:
// phi(f) = pi (f - f_A)^2 / (R 10^6) - 2 pi f (t_d - t_s) + C.
inline double chirp_phase(double f, const ChirpPhaseModel& m)
{
    const double d = f - m.final_freq;
    return std::numbers::pi * d * d / (m.sweep_rate * 1e6) -
           2.0 * std::numbers::pi * f * (m.delay - m.shift) + m.constant;
}

// Alternate form, quadratic about the initial frequency with the delay counted from the start
// of the sweep: phi(f) = pi (f - f_B)^2 / (R 10^6) - 2 pi f (t_d + t_x - t_s) + C.
inline double chirp_phase_alternate(double f, const ChirpPhaseModel& m)
{
    const double d = f - m.initial_freq;
    return std::numbers::pi * d * d / (m.sweep_rate * 1e6) -
           2.0 * std::numbers::pi * f * (m.delay + m.duration - m.shift) + m.constant;
}

// Absorption value of (re, im) rotated by phi: re cos(phi) - im sin(phi).
inline double absorption_value(double re, double im, double phi)
{
    return re * std::cos(phi) - im * std::sin(phi);
}

// Dispersion value of (re, im) rotated by phi: re sin(phi) + im cos(phi).
inline double dispersion_value(double re, double im, double phi)
{
    return re * std::sin(phi) + im * std::cos(phi);
}

struct RotatedPoint {
    double absorption;
    double dispersion;
};

// Both values at once (one sine and one cosine).
inline RotatedPoint rotate_point(double re, double im, double phi)
{
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    return {re * c - im * s, re * s + im * c};
}
