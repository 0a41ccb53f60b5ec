// Reader of Pelwick time-of-flight text exports: one "m/z intensity" pair per line, read as a
// stick list or summed into equal m/z bins for a better signal-to-noise ratio.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "datafiles/scan_params.h"

// The points of a file, in the file's order. A point is a line whose first two blank-separated
// fields are whole finite numbers (anything after them is ignored); every other line that is not
// blank is skipped and counted in `skipped` when given. False when the file cannot be read
// (`error` then says why).
bool read_pelwick_points(const std::string& path, std::vector<double>& mz,
                         std::vector<double>& intensity, std::string& error,
                         std::size_t* skipped = nullptr);

// The bin that holds `mz` for bins of width `w`: 0 for every m/z up to w, otherwise the
// smallest e >= 2 whose upper edge e*w (in single precision) is not below it. Bin 1 stays empty.
long long pelwick_bin(double mz, double w);

// Number of bins for width `w` when the largest m/z is `largest`: ceil(largest / w) + 1, or more
// when single-precision edges put the largest m/z further on. At least 1.
double pelwick_bin_count(double largest, double w);

// Bins are bounded by the points a file holds: at most kPelwickBinsPerPoint bins a point (and
// never fewer than kPelwickBinFloor), and never more than kMaxPelwickBins. A width that needs
// more reads the file without binning, after saying so.
inline constexpr long long kPelwickBinsPerPoint = 16;
inline constexpr long long kPelwickBinFloor = 1 << 16;
inline constexpr long long kMaxPelwickBins = 1 << 24;

// Asks for the bin width, then reads the file at `path` into `record` as a stick list
// (domain 3): unbinned (x_axis the m/z values in ascending order, data the intensities) or
// binned (x_axis the bin positions, data the summed intensities). record->path = path.
// Lines that are not two numbers are skipped, and the standard-I/O window says how many.
// 0; -1 (with a message, record untouched) when the file cannot be read or holds no points.
int Get_Pelwick_TOF(const std::string& path, ScanParams* record);
