// The samples of unattended work: a batch of ten calibrant transients of one run (batch/) and a
// Petro Daemon root with two submitted jobs (remote/). The generator and the test that reads the
// files back share these values.
#pragma once

#include <string>
#include <vector>

// ---- batch/ ----

inline constexpr int sample_batch_files = 10;
inline constexpr int sample_batch_points = 1 << 18;
// run_04.dat stopped copying part-way: its header announces every sample, its data holds these.
inline constexpr int sample_batch_short_file = 4;
inline constexpr int sample_batch_short_samples = 100000;
// run_08.dat stopped within its header: no "Data:" line, no samples.
inline constexpr int sample_batch_unreadable_file = 8;
inline constexpr int sample_batch_unreadable_bytes = 200;

// "run_01.dat" ... for k = 1 ... sample_batch_files.
std::string sample_batch_name(int k);
// The calibration in file k's header: A and B a few tenths of a ppm and a few parts in 10^4 off
// the true values (sample_true_a, sample_true_b), differently for every file.
double sample_batch_header_a(int k);
double sample_batch_header_b(int k);

// ---- remote/ ----

// The daemon root's user and the two jobs in that user's input folder.
inline constexpr const char* sample_remote_user = "lab";
inline constexpr const char* sample_remote_good_job = "crude";   // crude.dat, crude.txt
inline constexpr const char* sample_remote_failing_job = "tfa";  // tfa.dat, tfa.txt
inline constexpr int sample_remote_points = 1 << 20;
inline constexpr double sample_remote_header_ppm = 0.4;  // every m/z of the header this far off

// One protonated petroleum ion of the good job's transient.
struct SampleRemoteIon {
    std::string class_name;  // "N1", "N1 O1", "S1", "O1", "HC"
    int dbe;
    int carbons;
    std::string formula;  // of the neutral molecule, "C30H37N"
    double mz;            // [M+H]+
    double height;        // relative, tallest 1
};
// Ascending m/z, each at least 30 Hz from the next.
std::vector<SampleRemoteIon> sample_remote_ions();
// The CH2 series (class and DBE) of the largest summed height, which the job calibrates on.
std::string sample_remote_calibration_series();

// The job file both jobs carry (CR LF lines, as the submission client writes them).
std::string sample_remote_job_text();

// Writes batch/ and remote/ under `root` (made when missing); false when a file could not be
// written.
bool write_run_samples(const std::string& root);
// Their lines of README.txt.
std::string run_samples_readme();
