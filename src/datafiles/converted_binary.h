// Qiv and Tirsel files: two binary formats converted from other groups' instruments, read as
// little-endian 32-bit floats. Neither carries its point count reliably, so the user confirms
// the count (and, for Tirsel files, which value becomes the data) on the point-count panel
// (DatafilesHooks::choose_converted_layout) before the data are read.
//
// Tirsel: no header; one record of five floats per point, value 0 the point's frequency (Hz).
// Qiv: five header floats (point count, sample interval in s, values per sample k with 0 meaning
// 5, two more), then the samples of k floats each; the transient is the second value of each.
#pragma once

#include "datafiles/scan_params.h"

#include <string>
#include <vector>

// The value choices of the panel (its DISPLAY control).
enum ConvertedDisplay : int {
    display_tirsel_value2 = 0,
    display_tirsel_phase = 1,  // atan(value 3 / value 2), single-precision quotient
    display_tirsel_value4 = 3,
    display_tirsel_value3 = 4,
    display_qiv_signal = 5,  // the second value of each Qiv sample
};

struct QivHeader {
    float values[5] = {0, 0, 0, 0, 0};
    int rounded_count = -1;    // float 0 rounded, -1 when it is no usable count
    double bandwidth = 0;      // 0.5 / interval
    long long per_sample = 0;  // k
};

// Reads and checks the five header floats. False with `error` set for a file shorter than its
// header, a sample interval that is not a finite number above 0, or k below 2.
bool read_qiv_header(std::FILE* file, QivHeader& header, std::string& error);

// One Tirsel point's value for a choice (0 for a choice not in the table).
float tirsel_value(const float record[5], int display);

// Adds (or, with `add` false, writes) the second value of each of n samples of k floats, read
// from the current position of `file`, into `out`. Reading stops at the end of the file; the
// number of points that had data is returned.
std::size_t read_qiv_signal(std::FILE* file, long long k, std::size_t n, float* out, bool add);

// Asks for the point count and value choice, then reads a Tirsel file into `record` as a
// frequency spectrum (domain 1; bandwidth value 0 of the last record). The panel offers the
// number of whole records the file holds first. 0, or -1 when the file cannot be opened, holds
// no whole record, the panel is closed, or the count cannot be read (with a message, except
// for the closed panel). A file shorter than the count gives a zero tail, but only while it
// holds a sixteenth of the count (or the count is within kShortFileFloor): beyond that the count
// is refused, as the TAVIX reader refuses a header's.
int Get_Tirsel_Data(const std::string& path, ScanParams* record);

// Reads a Qiv file into `record` as a transient (domain 0, bandwidth 0.5 / interval) after the
// user confirmed the point count (the header's count preselected, the value choice fixed to the
// second value). 0, or -1 as for Get_Tirsel_Data, or for a header that cannot be used.
int Get_Qiv_Data(const std::string& path, ScanParams* record);

// The mean of the transients of `count` Qiv files; header and point count are those of the first
// file. A later file that cannot be opened is skipped with a message and the sum is divided by
// the number of files added. 0, or -1 when the first file cannot be read, the panel is closed
// or the count is beyond what the longest of the files backs.
int Coadd_Qiv_Data(const std::vector<std::string>& paths, int count, ScanParams* record);
