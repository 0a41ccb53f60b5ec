// Writers of TAVIX data files: a transient in memory saved under the header of the data file it
// came from, and a processed SED pair saved as a ".ftd" file. The header is the source's, line by
// line, with the point count, storage type, version line and the few values that the record
// changed rewritten; the samples follow the end-of-header line.
#pragma once

#include "datafiles/scan_params.h"

#include <cstdio>
#include <string>
#include <vector>

// Where a writer's messages go: a popup for a menu command, the standard-I/O window for a run
// that nobody watches.
void report_save_problem(bool unattended, const std::string& title, const std::string& text);

// The messages of the save commands.
inline constexpr const char* kSaveErrorTitle = "Error saving file.";
inline constexpr const char* kNoDoubleHalves =
    "This SED pair holds neither the double-precision halves of a processed SED file nor a "
    "phased spectrum: phase it (Go) first, or open a processed SED file.";

// Header copies, from the open `source` (read from its start) to the open `out`. The line ending
// of every written header line is the source's own (CR LF or LF, from its first line). With
// `sed` set the end-of-header line is replaced by the five phase lines of CopySEDParameters.
// A source without a "Storage Type:" line gets one just before its end. 0, or
// header_no_marker (the source has no "Data:" line and `sed` is 0: the copy could not be read)
// or header_write_failed.
inline constexpr int header_no_marker = -2;
inline constexpr int header_write_failed = -3;
int Write_Tavix_Data_v40(std::FILE* source, std::FILE* out, int sed, const ScanParams& rec, int n);
// Version 2.0 and 3: the first line is kept, "expcount:" is followed directly by the value, and a
// "Data Storage Mode: " line follows the "Data Parameters:" line.
int Write_Tavix_Data_v30(std::FILE* source, std::FILE* out, int sed, const ScanParams& rec, int n);

// The five phase lines of a processed SED file ("Phased_Zero= " ... "Phased_Datacount= ") of
// `rec`, each ended by `eol`. The count is `rec.points`, the number of values of each block that
// follows, so that the file reads back whole. 0, or header_write_failed.
int CopySEDParameters(const ScanParams& rec, std::FILE* out, const char* eol = "\r\n");

// Appends one block of a processed SED file: "Real Data:" (selector 0) or two empty lines and
// "Imaginary Data:" (selector 1), in CR LF, then `count` 64-bit reals. 0, or -1 after
// "Check count not right." on the standard-I/O window when fewer values were written.
int StoreNewDataSED(const double* values, int count, std::FILE* out, int selector);

// Copies the header of the TAVIX data file `source` (a packed name is unpacked first) to `out`,
// which will become `output`, with the rewrites above. Refused with a message: the same file
// for source and output (also under another spelling of its path), a source that cannot be
// unpacked or opened, one that is no TAVIX data file of version 2.0, 3 or 4, an SED save from a
// version 2.0 source, and a source without an end-of-header line. 0, or -1 after the message.
int CopyHeader(const std::string& source, const std::string& output, std::FILE* out, int sed,
               const ScanParams& rec, int n, bool unattended = false);

// Writes `rec`'s `points` samples as a TAVIX transient file at `output` under the header of
// `source`. The file appears only when it was written whole. 0, or -1 after a message.
int save_tavix_transient(const std::string& source, const std::string& output,
                         const ScanParams& rec, bool unattended = false);

// Whether a pair's first half holds what a processed SED file keeps: `real64` and `imag64` of
// `points` values each (a pair phased in memory has float halves only).
bool has_double_halves(const ScanParams& first);

// Writes a processed SED file at `output`: the header of `source` (its "Collection Mode:" line
// made, or added as, "Collection Mode: SED") with the phase lines of `first` (the pair's first
// half), then its `real64` and `imag64`. Given `shown_re` and `shown_im` of `points` values
// each (halves already phased), those are written instead with phase terms of 0. `n` is the
// header's point count. Without either kind of halves the save is refused. 0, or -1 after a
// message.
int save_tavix_sed(const std::string& source, const std::string& output, const ScanParams& first,
                   int n, const std::vector<double>* shown_re = nullptr,
                   const std::vector<double>* shown_im = nullptr);
