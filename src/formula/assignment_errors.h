// The assignment-error pairs the error plots draw and save: the ppm error of every assigned
// record against its m/z or its S/N, and their CSV form.
#pragma once

#include "formula/kendrick.h"

#include <string>
#include <vector>

struct ErrorPairs {
    std::vector<double> x;
    std::vector<double> y;  // ppm error
};

enum class ErrorAxis { mass, sn };

// The records of `odd`, then `even`, whose `assigned` is non-zero, in array order.
ErrorPairs assignment_error_pairs(const KendrickList& odd, const KendrickList& even,
                                  ErrorAxis axis);

// The CSV text: the axis' header line ("Mass to charge, ppm error" or "Signal to noise, ppm
// error"), then one "%f, %f" line per pair; lines end in CR LF.
std::string assignment_error_csv(const ErrorPairs& pairs, ErrorAxis axis);
