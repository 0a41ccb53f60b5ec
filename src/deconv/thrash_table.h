// The THRASH peak table as plain rows: the ".tpk" table written beside the data file, the ".pkl"
// list exported to a file of the user's choice, and the deletion of one row with the records that
// belong to the rows (row r is record r - 1).
#pragma once

#include "deconv/deconv_state.h"

#include <string>
#include <vector>

// One row of the table, as its ten columns hold it.
struct ThrashTableRow {
    int peak = 0;  // column 1: one number per cluster
    // Columns 2 to 6 dimmed and empty: a further assignment of the cluster in the rows above.
    bool further = false;
    int charge = 0;               // 2
    double mono_mass = 0;         // 3
    double abundant_mass = 0;     // 4
    double mono_mz = 0;           // 5
    double abundant_mz = 0;       // 6
    std::string assignment;       // 7, without "Assignment: "; " *" marks several candidates
    std::string mass_difference;  // 8, without "Mass error: "
    double theor_mass = 0;        // 9
    double rl = 0;                // 10, 0 .. 1
    bool operator==(const ThrashTableRow&) const = default;
};

// The processing applied to the spectrum, as the ".tpk" header lists it.
struct AppliedProcessing {
    int baseline = 0;     // DC offset removed, 1/0
    int truncations = 0;  // halvings
    int zero_fills = 0;   // doublings
    int window = 0;       // apodization window index
};

// The ".tpk" text (lines end in CR LF): the cluster count, the processing header and an empty
// line; per row the numbers with the record's isotope count, the assignment and mass-difference
// texts, the record's fitted peaks up to and including the first pair whose m/z is 0 (100 at
// most), and an empty line. Integers plain, other numbers with six decimals. A row without a
// record writes an isotope count of 0 and one zero pair.
std::string thrash_tpk_text(const std::vector<ThrashTableRow>& rows,
                            const std::vector<ThrashResult>& records,
                            const AppliedProcessing& processing);

// One ".pkl" list (lines end in CR LF): "TAVIX data file: <path>", "Thrash Peaks :", the row
// count, and per row its numbers and its two texts.
std::string thrash_pkl_text(const std::string& data_path, const std::vector<ThrashTableRow>& rows);

// Writes the ".tpk" file through a temporary file renamed over `path`, so a failed write leaves
// an older file as it was. 0; -1 with `error` saying why.
int write_thrash_tpk(const std::string& path, const std::vector<ThrashTableRow>& rows,
                     const std::vector<ThrashResult>& records, const AppliedProcessing& processing,
                     std::string& error);

// Appends one ".pkl" list to `path` (created when missing): the old content and the new list go
// into a temporary file renamed over it, so a failed write never leaves half a list. 0; -1 with
// `error` saying why (the file then is as it was).
int append_thrash_pkl(const std::string& path, const std::string& data_path,
                      const std::vector<ThrashTableRow>& rows, std::string& error);

// Deletes row `row` (from 1) of the table and keeps the records paired with the rows.
// - A further assignment row is deleted; a cluster's first row followed by a further row takes
//   the next row's assignment, mass difference and theoretical mass (cells and record), and the
//   next row is deleted. A cluster left with one row loses the " *" of its assignment, in the
//   cell and in the record.
// - Any other row is deleted and the peak numbers of the later rows drop by 1.
// The records from the deleted row on move down by one place, the freed last record is cleared
// and `count` (the records in use) becomes the new row count. Returns the row (from 1) removed
// from the table; 0 when `row` lies outside the table (nothing changes).
int delete_thrash_row(std::vector<ThrashTableRow>& rows, std::vector<ThrashResult>& records,
                      int& count, int row);

// The number behind the label of a mass-panel text ("Charge: 5", "Most abundant mass:
// 4000.1 - 2", "RL: 97.40%"): the first number after the first colon. False when there is none.
bool number_after_label(const std::string& text, double& value);
