// Descriptive statistics of one-dimensional arrays.
#pragma once

#include <span>

// Which divisor the standard deviation uses.
enum class SdForm {
    sample,      // divides by n - 1 (the spread of a sample); 0 for fewer than 2 values
    population,  // divides by n; 0 for an empty array
};

// Arithmetic mean; 0 for an empty array.
double Mean(std::span<const double> x);
double Mean(std::span<const float> x);

// Standard deviation about the mean in the chosen form. Computed in two passes so a
// large common offset does not eat the precision. Writes the mean when asked.
double StdDev(std::span<const double> x, SdForm form, double* mean = nullptr);
double StdDev(std::span<const float> x, SdForm form, double* mean = nullptr);

// Median; for an even count the mean of the two middle values; 0 for an empty array.
// The input is left as it is.
double Median(std::span<const double> x);
double Median(std::span<const float> x);

// Root mean square; 0 for an empty array.
double RMS(std::span<const double> x);

// Largest and smallest value and the index of the first occurrence of each.
// An empty array gives 0 values and -1 indices. Any output may be null.
void MaxMin1D(std::span<const double> x, double* max, int* imax, double* min, int* imin);
void MaxMin1D(std::span<const float> x, double* max, int* imax, double* min, int* imin);
