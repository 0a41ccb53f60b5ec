// Phase-parameter copies of TAVIX data files: the file with a "Phase Parameters:" block put
// before its "Data Parameters:" line, so that a later read phases it without a search.
#pragma once

#include <string>

// What a phase search found for one transient, as the block stores it.
struct PhaseCoefficients {
    double sweep_rate = 0;        // "Optimized Sweep Rate:"
    double delay = 0;             // "Optimized Delay:"
    double opt_constant = 0;      // "Optimized Constant:"
    double final_freq = 0;        // "Final Frequency:"
    double initial_freq = 0;      // "Initial Frequency:"
    double initial_constant = 0;  // "Initial Constant:"
    int use_delay_f = 0;          // "Use Phase Delay F:"
    double detection_bw = 0;      // "Detection BW:"
};

// Copies the TAVIX data file `source` to `destination` with the block inserted and its
// "Data Points:" value shifted right by `shift` bits; that many samples follow the header, in
// the header's own encoding, and nothing after them. The copy appears only once it is whole.
// A packed source (archives on, a name ending ".Z") is unpacked into a private folder and its
// copy goes beside it as the source less ".Z" followed by ".phd", packed into that name with
// ".Z"; `destination` then receives the unpacked copy's name. 0, or -1 after a message.
int Save_TAVIX_Phase_Coeff(const std::string& source, std::string& destination,
                           const PhaseCoefficients& coefficients, int shift);

// A block value: the shortest decimal in fixed notation (never an exponent) that reads back as
// the same double.
std::string format_phase_value(double value);
