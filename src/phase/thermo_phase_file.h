// Thermo phase-parameter files: plain text that names the chirp excitation of a Thermo
// instrument's acquisition by keys ("FTWFHIF = 25"). The manual phasing panel and the batch
// phase seeker read the same four values from them.
#pragma once

#include <istream>
#include <optional>
#include <string>

// The values the file named, as they stand (no unit conversion). A key that the file does not
// hold stays empty.
struct ThermoPhaseParameters {
    std::optional<double> delay;          // "FTDDelay = "
    std::optional<double> init_freq;      // "FTWFHIF = "
    std::optional<double> final_freq;     // "FTWFLOF = "
    std::optional<double> excite_length;  // "ftexwflength[ftcmodemsr] = "
};

// Reads the file's lines (CR LF or LF), each at most kMaxTextLine (64 KiB) long: a longer line,
// or a line with the short lines joined to it growing beyond that, ends the read with nothing
// taken and `too_long` set. A line of at most 3 characters is joined
// to the end of the line before it (a value wrapped onto the next line). A line is taken by the
// first key of the order above that it contains (case-sensitive, anywhere in the line); its
// value is the number right after the key (leading blanks skipped, trailing text ignored; no
// number reads 0). A value that is not a finite number leaves the key as it was. Lines without
// a key are skipped; a key on several lines keeps the last value.
ThermoPhaseParameters parse_thermo_phase_parameters(std::istream& in, bool* too_long = nullptr);

// The same from a file: false with `error` set when it cannot be opened or read, is no regular
// file (a FIFO would block for ever) or has an over-long line.
bool read_thermo_phase_file(const std::string& path, ThermoPhaseParameters& out,
                            std::string& error);
