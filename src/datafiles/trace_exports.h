// Trace exports for other programs: the whole record as CSV text, as raw 32-bit values or as an
// XY binary file with an m/z axis, a list of x,y pairs, and a 16-bit WAV sound file. Each
// writer takes the target's name and returns a status; it never asks or tells the user anything,
// so the menu commands and the unattended batches share it. A failed write leaves any file of
// that name as it was.
#pragma once

#include "datafiles/scan_params.h"

#include <cstdio>
#include <string>

// What an export writes.
enum RawExportMode : int {
    raw_export_csv = 0,        // text: a short header and one row per point
    raw_export_binary = 1,     // the values as little-endian 32-bit reals, nothing else
    raw_export_xy_binary = 2,  // five 32-bit integers, N m/z values, N values
};

enum ExportStatus : int {
    export_ok = 0,
    export_cannot_create = -1,  // no file could be created in the target's folder
    export_write_failed = -2,   // the data could not all be written
    export_no_samples = -3,     // nothing to write (a sound of no samples)
    export_too_long = -4,       // more samples than the format can count
    export_bad_mode = -5,
    export_no_record = -6,  // no current spectrum to export
};

// One line for the user or the standard-I/O window: what went wrong with `path`.
std::string export_failure_text(int status, const std::string& path);

// Writes the record in `mode` to `path` (replacing a file of that name). Text lines end in
// CR LF; numbers are written in the C locale. The binary values are multiplied by `scale`
// (the factor the user types), in single precision; the other modes ignore it.
int write_raw_spectrum(const std::string& path, const ScanParams& spectrum, int mode,
                       double scale = 1.0);
// The same onto an open stream: false when a write failed.
bool write_raw_spectrum(FILE* out, const ScanParams& spectrum, int mode, double scale = 1.0);

// Writes one "x,y" line per pair, both with six decimals.
int write_trace_pairs(const std::string& path, const double* x, const float* y, long count);

// Mono 16-bit PCM at 11025 samples per second, centred on the middle of the samples' range and
// scaled so that the extremes become +-32760. Samples that are not finite count for nothing in
// the range and are written as 0.
int write_wav_file(const std::string& path, const float* samples, long count);
