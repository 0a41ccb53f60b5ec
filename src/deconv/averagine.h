// The averagine table: the relative isotope intensities of an "average" protein of neutral mass
// (r + 1) x 500 Da in row r, column j holding the peak with j extra neutrons, read from the text
// file averagine_lookup2.txt that ships beside the program.
#pragma once

#include <array>
#include <string>

inline constexpr int kAveragineRows = 150;
inline constexpr int kAveragineColumns = 100;
// Neutral mass step between rows (row r is (r + 1) x this).
inline constexpr double kAveragineRowMass = 500.0;
inline constexpr const char* kAveragineFileName = "averagine_lookup2.txt";

struct AveragineTable {
    // Fractions of 1 (the file's percentages divided by 100).
    std::array<std::array<double, kAveragineColumns>, kAveragineRows> row{};
};

// Reads a table file: 150 records, each a count n (0 .. 100) and n non-negative numbers
// (percent), separated by white space (CR LF or LF), numbers in the C format. 0 when read; -1
// when the file cannot be opened; -2 when it is damaged, with `error` naming the record and what
// is wrong ("record 17 ..."). A table that is not read whole is all zero: a record that holds
// more numbers than its count would shift every later record, so no part of a damaged file is
// used.
int read_averagine_file(const std::string& path, AveragineTable& table, std::string& error);

// Reads averagine_lookup2.txt from the first of `averagine_folders` (deconv_state.h) that holds
// it. A missing file shows "Can't find file", a damaged one "Averagine table error"; both leave
// an all-zero table and set `thrash_stop` to 1, so a THRASH run ends at its first step. 0 when
// read, -1 when missing, -2 when damaged.
int ReadAveragineTable(AveragineTable* table);
