// Readers of TAVIX data files (all versions, SED collections, dual files, ".Z" archives).
// All of them run on the user-interface thread: they report through the popups and change the
// phasing state and, through the hooks of datafiles_state.h, the comment and phase panels.
#pragma once

#include "datafiles/scan_params.h"
#include "datafiles/tavix_header.h"
#include "datafiles/tavix_text.h"

#include <cstdio>
#include <string>

// Largest point count a reader accepts (2^27 values, 512 MB of floats).
constexpr int max_tavix_points = 134217728;

// Reads the TAVIX data file at `path` into `rec`. 0 when the file was read; -1 after a failure
// that has been reported to the user (not enough memory included), in which case rec's arrays
// are unchanged. A header or keyword line longer than 64 KiB makes the file not valid.
int Get_Tavix_Data(const std::string& path, ScanParams* rec);
// As Get_Tavix_Data, but the version 2.0, 3 and 4 headers end at their "SED:" line, so the
// second block of a dual file is read.
int Get_Tavix_Data_SED(const std::string& path, ScanParams* rec);

// Version readers: `file` is open for binary reading and positioned after the first line. They
// read the header and the data and close the file in every case. 0 or -1.
int Get_Tavix_Data_v20(std::FILE* file, ScanParams* rec);
int Get_Tavix_Data_v30(std::FILE* file, ScanParams* rec);
int Get_Tavix_Data_v40(std::FILE* file, ScanParams* rec);
int Get_Tavix_Data_v20_SED(std::FILE* file, ScanParams* rec);
int Get_Tavix_Data_v30_SED(std::FILE* file, ScanParams* rec);
int Get_Tavix_Data_v40_SED(std::FILE* file, ScanParams* rec);

// "Not Valid TAVIX Data File Format", then the file's name and what was found in it (`found`,
// a sentence such as "the file is empty.").
std::string not_valid_tavix_text(const std::string& path, const std::string& found);
// What was found when a line of the header (`which`: "first", "header") is too long.
std::string long_line_found(const char* which);

// A header's point count: none, or more than max_tavix_points, is reported ("File Input Error")
// and gives false.
bool check_tavix_point_count(int points);
// A short file's missing samples are read as zeros only up to this many times the samples it
// holds (and never fewer than kShortFileFloor values): beyond that its count is refused.
inline constexpr std::size_t kShortFileFactor = 16;
inline constexpr std::size_t kShortFileFloor = 4096;
// Whether a block of `total` values of `width` bytes may be read from the file's current
// position: false after "File Input Error" / "The header asks for N data points, but the file
// holds only M ..." when the bytes left in the file cannot hold a sixteenth of them. A header
// can ask for any count, and the zeros completing it would cost memory the file never held.
bool check_count_against_file(std::FILE* file, std::size_t total, std::size_t width,
                              const std::string& path);
// Prints to the standard-I/O window that a block held fewer samples than announced (the rest
// are read as 0).
void note_short_tavix_block(const std::string& path, const char* which, std::size_t held,
                            std::size_t announced);

// What the first line of a file says it is.
enum class TavixFirstLine { v20, v30, v40, swift, frequency, oldest, unknown };
TavixFirstLine classify_first_line(const std::string& line);

// Reads a data block: `count` samples (the rest of `out`'s `total` values stay 0). 16-bit
// samples are multiplied by `scale`; 64-bit samples are also kept in `out64` when it is given,
// as far as the file holds them and with the same zero tail (`out64` is left as it was when the
// file holds none). Returns the number of
// samples the file held. Allocation failures come out as std::bad_alloc.
std::size_t read_sample_block(std::FILE* file, SampleEncoding encoding, std::size_t total,
                              std::size_t count, double scale, std::vector<float>& out,
                              std::vector<double>* out64);
// read_sample_block into a new array, noting in the standard-I/O window (as `which` of the file
// at `path`) when the file held fewer than `count` samples.
std::vector<float> read_noted_block(std::FILE* file, SampleEncoding encoding, std::size_t total,
                                    std::size_t count, double scale, const std::string& path,
                                    const char* which, std::vector<double>* out64 = nullptr);
