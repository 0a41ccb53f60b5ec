// The header of a TAVIX data file: keyword tables of every version and the line parser.
#pragma once

#include "datafiles/scan_params.h"

#include <cstdio>
#include <string>

enum class TavixVersion { oldest, v20, v30, v40 };

// How the samples after the end-of-header line are stored.
enum class SampleEncoding { int16, float32, float64 };

// What a header says beyond the fields of ScanParams, and the panel updates that wait until
// the file has been read whole.
struct TavixHeaderState {
    SampleEncoding encoding = SampleEncoding::int16;
    double voltage_scale = 1.0;
    bool comment_seen = false;
    std::string comment;
    bool phased_zero_seen = false;
    bool phased_first_seen = false;
    bool phased_intercept_seen = false;
    // A line longer than kMaxTextLine ended the parse: the file is no TAVIX file.
    bool line_too_long = false;
};

// Longest comment kept; the rest of a longer comment is dropped.
constexpr std::size_t max_comment_length = 1023;

// Runs the keyword tests of `version` on one header line and applies what they find to `rec`.
// `file` supplies the lines of a "Comment :" block; on return `line` holds what the end-of-header
// test must see (the rest of the line after the last keyword taken, or the line that ended a
// comment block).
void apply_header_line(std::string& line, TavixVersion version, std::FILE* file, ScanParams& rec,
                       TavixHeaderState& state);

// The end-of-header test: `marker` ("Data:" or, for the second block of a dual file, "SED:")
// anywhere in the line, or at its start in version 4, where a line that begins with "Real Data:"
// (a processed SED file) also ends the header.
bool is_end_of_header(const std::string& line, TavixVersion version, const char* marker);

// Parses header lines, starting with the one in `line`, until the end-of-header line. The file
// is then positioned at the first byte of the data block. Returns false when the file ended
// first, or at a line longer than kMaxTextLine (state.line_too_long). Defaults are not written
// here.
bool parse_tavix_header(std::FILE* file, std::string& line, TavixVersion version,
                        const char* marker, ScanParams& rec, TavixHeaderState& state);

// A point count as the newer headers give it: 32000000 and 16000000 are transients stored short
// of 2^25 and 2^24 points, whose missing samples are zeros; any other count is the count itself.
void set_rounded_point_count(int n, ScanParams& rec);

// The manual-phase panel's split of a first-order term: v = mantissa * 10^exponent with
// exponent = floor(log10 |v|). 0 (and a value that is not finite) gives exponent 0.
void split_decimal(double value, double& mantissa, int& exponent);
