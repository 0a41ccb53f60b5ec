// Recalibrated copies of data files: a copy named with ".new" in which only the calibration
// coefficients differ from the source. Packed sources are unpacked, rewritten and packed again.
#pragma once

#include <string>

// Rewrites the "Source Coeff0:" and "Source Coeff1:" lines of a TAVIX data file's header with
// `a` and `b`; every other byte of the file is copied as it is. `output` names the copy; for a
// packed source it is replaced by the unpacked copy's name (the source less ".Z", then ".new"),
// which is packed into that name followed by ".Z" and then removed. 0, or -1 after a message.
int Change_TAVIX_Calibration_Go(const std::string& source, std::string& output, double a, double b);

// Copies an Odyssey data file to the source path followed by ".new" (for a packed source, the
// source less ".Z" followed by ".new", packed again with the WINZIP archiver), with the
// two-term calibration type and the coefficients a, b, 0, 0, 0. `output` is not used.
// 0, or -1 after a message.
int Change_Odyssey_Calibration_Go(const std::string& source, std::string& output, double a,
                                  double b);

// False when both coefficients are below 0.00001: the panels then ask for them before any file
// is chosen.
bool calibration_parameters_given(double a, double b);

// A coefficient as written after "Source Coeff0:" and "Source Coeff1:": the shortest decimal in
// fixed notation (never an exponent) that reads back as the same double.
std::string format_coefficient(double value);
