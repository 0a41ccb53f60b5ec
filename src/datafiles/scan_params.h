// The spectrum record: everything known about one transient or spectrum.
#pragma once

#include <string>
#include <vector>

// What the values of a record are.
enum DataDomain : int {
    domain_transient = 0,     // time-domain transient
    domain_frequency = 1,     // spectrum on the frequency grid, shown against frequency
    domain_frequency_mz = 2,  // spectrum on the frequency grid, shown against m/z
    domain_stick_list = 3,    // explicit m/z in x_axis (peak lists, TOF files)
    domain_chromatogram = 4,  // times in x_axis
    domain_explicit_mz = 5,   // spectrum with an explicit m/z axis in x_axis
};

// How a point index maps to a frequency (df = bandwidth / N, f0 = ref_freq).
enum DetectMode : int {
    detect_direct = 0,            // i*df
    detect_heterodyne_below = 1,  // f0 + i*df
    detect_quadrature = 2,        // f0 - bandwidth/2 + i*df, values are re/im pairs
    detect_heterodyne_above = 3,  // f0 - i*df
};

// Calibration law of cal_type (m = m/z, f = frequency, V = |trap_voltage|).
enum CalibrationType : int {
    cal_two_term = 0,        // m = A/f + B*V/f^2
    cal_root = 1,            // quadratic root form chosen by root_sign
    cal_three_term = 3,      // m = A + B/f + C*V/f^2 (Odyssey)
    cal_walking = 4,         // walking calibration (segments)
    cal_walking_ladder = 5,  // walking calibration from the ladder calibration; same as 4
};

// File family a record came from.
enum SourceKind : int {
    source_tavix = 0,  // TAVIX data file, also a Qiv file opened from the menu
    source_odyssey = 1,
    source_bruker = 2,     // selects the Bruker laws in the conversions
    source_peak_list = 3,  // TAVIX peak list or Pelwick TOF file
    source_thermo_raw = 4,
    source_tirsel = 6,
    source_qiv_batch = 7,  // Qiv file in a batch run
};

// One peak. Seven doubles, in this order (stored files and callers rely on it).
struct PeakRecord {
    double height = 0;     // fitted apex height
    double position = 0;   // centroid as a fractional 0-based index into the point array
    double frequency = 0;  // Hz, 0 when unknown
    double fwhm = 0;       // m/z
    double flag = 0;       // 0 from the searches, -1 from a ".pks" import
    double mz = 0;         // centroid m/z
    double sn = 0;         // 0 when unknown
};

// One segment of a walking calibration: m = (A + B*|V|/f) / f for endfreq <= f <= startfreq.
struct calpair {
    double A = 0;
    double B = 0;          // per volt
    double startfreq = 0;  // upper frequency bound
    double endfreq = 0;    // lower frequency bound
    double start_mz = 0;
    double end_mz = 0;
    int row = -1;  // peak number of the lower calibrant of a two-point segment, -1 otherwise
};

// The record owns all its arrays; copying a record copies them. Counts that have an
// array beside them (points, peak_count, segment_count, lc_file_count) are kept in step
// by whoever fills the array; readers of the arrays never index past the array itself.
struct ScanParams {
    std::vector<float> data;     // N values; detect mode 2 holds N/2 interleaved re/im pairs
    std::vector<float> data2;    // working copy of the deconvolution code
    std::vector<double> x_axis;  // m/z (domains 3, 5) or retention time (domain 4)
    std::vector<PeakRecord> peaks;
    std::vector<double> real64;  // double-precision SED real part ("Real Data:")
    std::vector<double> imag64;  // "Imaginary Data:"
    std::vector<float> real;     // halves of the phased transform
    std::vector<float> imag;
    std::vector<double> phase;  // per-point phase, radians

    double phase_zero = 0;
    double phase_first = 0;
    double phase_second = 0;
    int zero_degrees = 0;
    int phase_intercept = 0;
    int phased_count = 0;
    int sed = 0;
    int peak_count = 0;
    int domain = domain_transient;
    int points = 16384;
    int stored_points = 0;  // values the file held when N was rounded up; 0 = all
    double bandwidth = 1000000.0;
    int detect_mode = detect_direct;
    double ref_freq = 0;
    int cal_type = cal_two_term;
    double cal_a = 47536770.867829;
    double cal_b = -3379711463.376564;
    double cal_c = 0;
    double cal_d = 0;
    double cal_e = 0;
    std::vector<calpair> segments;
    int segment_count = 0;      // 0 means the plain law of cal_type
    int segment_mode = 0;       // points per walking segment; 2 = exact matching at bounds
    double trap_voltage = 1.0;  // sign is the ion polarity; the laws use |V|
    double detect_time = 0;
    std::string path;
    int root_sign = 0;
    int use_working_copy = 0;  // 1 while THRASH runs: charge scoring and fits read data2
    int envelope_target = 0;   // where a scaled envelope goes (deconvolution code)
    int positive_data = 1;
    double parent_mass = 0;
    std::string collected_on = "Unknown";
    std::string project_code = "Unknown";
    std::string collected_by = "Unknown";
    int date = 0;
    int source_kind = source_tavix;
    std::vector<std::string> lc_files;
    int parent = -1;
    int lc_file_count = 0;
    int applied_truncations = 0;
    int applied_window = 0;
    int applied_baseline = 0;
    int applied_zerofills = 0;
    int expcount = 1;
    int file_group = 0;
    double init_freq = -1;
    double final_freq = -1;
    double sweep_rate = -1;
    double delay = -1;
    double detect_bw = -1;
    double opt_constant = 0;
    double init_constant = 0;
    int phase_range_first = 0;
    int phase_range_last = 0;
    int use_delay_f = 1;
    int phase_params = 0;
    int storage_mode = 0;
    double phase_threshold = 0;
    double relative_x = -1;
};

// Copies the named members of one record to another, e.g.
// copy_members<&ScanParams::cal_a, &ScanParams::cal_b>(from, to).
template <auto... Members>
void copy_members(const ScanParams& from, ScanParams& to)
{
    ((to.*Members = from.*Members), ...);
}

// Writes the default acquisition, calibration, text and excitation values and leaves
// the arrays, path, source_kind, parent, segments and the other kept fields alone.
// Openers also set parent = -1, parent_mass = 0, use_working_copy = 0 and
// envelope_target = 0 themselves.
void Set_Default_Parameters(ScanParams* spectrum);

// Copies points, domain, bandwidth, cal_a, cal_b, detect_mode, trap_voltage, ref_freq,
// detect_time and path from source to target, and sets the target's cal_type to 0.
void TransferParametersfromSpectrum(const ScanParams* source, ScanParams* target);
