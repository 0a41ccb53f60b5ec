// Where the rows of a ".pks" peak list lie and how a row's values are read, shared by the
// peak-list import and the LC-MS series readers so that both find the same rows.
//
// Three layouts are met:
// - lists without the centre-of-mass line on line 5: rows at fixed character positions, from
//   a line that depends on the reader;
// - lists of the batch runs and of the peak-list panel: the centre-of-mass line (with or
//   without its leading blank), then a column-header line ("Peak Location ..."), then rows of
//   blank-separated numbers;
// - lists with the centre-of-mass line but no column header: fixed positions from line 9.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Lines a reader keeps before it knows the layout: the header and the column header are
// within them.
inline constexpr std::size_t peak_list_head_lines = 12;

struct PeakListLayout {
    std::size_t first_row = 0;  // 0-based index of the first line that may hold a row
    bool marker = false;        // line 5 is the centre-of-mass line
    bool by_fields = false;     // rows are blank-separated numbers under a column header
};

// The layout of a list from its first lines (`head`: at least the first
// peak_list_head_lines of the file, or all of them). `plain_first_row` is where the rows begin
// in a list without the centre-of-mass line (each reader has its own).
PeakListLayout locate_peak_list_rows(const std::vector<std::string>& head,
                                     std::size_t plain_first_row);

// Character positions of the fixed-position layouts; npos for a value the reader does not use.
struct PeakListPositions {
    std::size_t mz = 0;
    std::size_t abundance = 0;
    std::size_t resolving_power = std::string::npos;
    std::size_t frequency = std::string::npos;
};

// The blank-separated fields of a row under a column header: m/z, relative height, scaled
// abundance, resolving power, frequency (and S/N).
enum PeakListField : int {
    field_mz = 0,
    field_height = 1,
    field_scaled_abundance = 2,
    field_resolving_power = 3,
    field_frequency = 4,
};

struct PeakListRow {
    double mz = 0;
    double abundance = 0;
    double resolving_power = 0;
    double frequency = 0;
};

// Reads one row. A line is a row when it holds a finite m/z where the layout puts it; a value
// that is missing (beyond the end of a short line, not a number, not finite) reads as 0.
// `abundance_field` names the field taken as the abundance in the column layout.
bool read_peak_list_row(const std::string& line, const PeakListLayout& layout,
                        const PeakListPositions& positions, PeakListField abundance_field,
                        PeakListRow& row);

// The peak count of line 1 (a number from character 11 on); 0 when there is none or it is not
// below a billion.
int peak_list_count(const std::string& first_line);

// The time of a "Data Detected at (seconds): t" line; false when the line holds none.
bool peak_list_detection_time(const std::string& line, double& seconds);
