// A phased record whose halves turn into pure absorption peaks at known grid parameters, for
// the batch phase search's tests.
#pragma once

#include "datafiles/scan_params.h"
#include "phase/phase_arrays.h"

#include <cmath>
#include <numbers>
#include <vector>

// The parameters a fixture spectrum was phased with: its halves turn into pure absorption peaks
// (and nothing negative) at exactly these.
struct Truth {
    double sweep = 100;          // Hz/us
    double delay = 0.6e-3;       // s
    int degrees = 9;             // the constant
    double final_freq = 250000;  // Hz, the pair the search is to use
    double initial_freq = 50000;
    int init_constant = 0;
    int use_delayf = 0;
};

constexpr int kPoints = 1 << 15;
constexpr double kBandwidth = 1000000.0;

// A phased record of kPoints points whose window center - lower .. center + upper - 1 holds
// Gaussian peaks phased by `t`; points outside the window are 0.
inline ScanParams fixture(const Truth& t, int center, int half, double noise = 0.0)
{
    ScanParams sp;
    sp.points = kPoints;
    sp.bandwidth = kBandwidth;
    sp.real.assign(kPoints, 0.0f);
    sp.imag.assign(kPoints, 0.0f);
    const int start = center - half, n = 2 * half;
    std::vector<double> phase(static_cast<std::size_t>(n));
    CalculateFirstOrderDelayAlt6(kBandwidth, kBandwidth / kPoints, start, start + n, phase.data(),
                                 t.sweep, t.delay, t.final_freq, t.initial_freq, t.init_constant,
                                 t.use_delayf, 0);
    unsigned seed = 12345;
    for (int k = 0; k < n; ++k) {
        double a = 0;
        for (int p = 1; p <= 7; ++p) {
            const double d = (k - p * n / 8.0) / 2.5;
            a += (1.0 + 0.4 * (p % 3)) * std::exp(-0.5 * d * d);
        }
        seed = seed * 1103515245u + 12345u;
        a += noise * (double((seed >> 8) & 0xffff) / 65535.0 - 0.5);
        const double turn = -(phase[std::size_t(k)] + t.degrees * std::numbers::pi / 180.0);
        sp.real[std::size_t(start + k)] = float(a * std::cos(turn));
        sp.imag[std::size_t(start + k)] = float(a * std::sin(turn));
    }
    return sp;
}
