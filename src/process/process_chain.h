// The transient processing chain: truncation, DC removal, apodization over the processed range,
// zero-filling and the transform (FFT magnitude or Lomb periodogram), on one spectrum record
// with the program-wide process settings. No panel code here: the Process command, the
// processing-options panel and the batch runs call these functions and draw the result.
#pragma once

#include "datafiles/scan_params.h"

#include <cstddef>

// Values of `transform_mode`.
enum TransformMode : int {
    transform_none = 0,
    transform_fft = 1,
    transform_lomb = 2,
};

// The program-wide process settings, set at start-up, by the processing-options panel and by
// the batch panels; every later Process_Data uses them.
struct ProcessSettings {
    int truncations = 0;  // halvings of the transient before processing
    int apodization = 3;  // ApodizationKind; Hann by default
    int zero_fills = 1;   // doublings of the point count after the window
    int transform_mode = transform_fft;
    int use_cursor_range = 0;  // 1 = process only process_start..process_end, no truncation
    int process_start = 0;     // first point of the processed range
    int process_end = 0;       // last point of the processed range
    int process_option = 1;    // the "Baseline Correct" box: stored, read by no step
    int fft_timing = 0;        // 1 = print the time each FFT took
};

extern ProcessSettings process_settings;
// Back to the start-up values.
void reset_process_state();

// Statuses of the chain.
enum ProcessStatus : int {
    process_done = 0,
    process_refused = -1,  // bad input, reported to the user; the record is unchanged
};

// Runs the chain on `sp` with `settings` (process_start/process_end are written back, as the
// chain sets them for every run). A record with an explicit m/z axis is left alone (done).
int Process_Data(ScanParams* sp, ProcessSettings& settings);
// The same with the program-wide settings.
int Process_Data(ScanParams* sp);

// Replaces the transient by its magnitude spectrum of N/2 points (negative frequencies first for
// quadrature data). Prints the FFT time when fft_timing is on. N must be even (a multiple of 4
// for quadrature data); anything else is refused with a message.
int Fourier_Transform(ScanParams* sp);

// The ways the usual chain (a real transient, one zero-fill, the FFT) reaches its spectrum
// without building the zero-filled array; they agree to a few parts in 10^7 of the largest value.
// `real_transform`: FFTW's real transform of the zero-filled length in one work array, the offset
// and window applied on the way in. `half_length`: two complex transforms of a quarter of that
// length that skip the zeros altogether. `blocked`: the same two transforms split into short ones
// that run in the cache on the program's own threads, with the window applied in the first of
// them and the magnitudes taken in the last. Which is fastest depends on the length and threads.
enum class ZeroFillScheme : int {
    automatic = 0,  // the fastest for the length and thread count (zero_fill_scheme_for)
    real_transform = 1,
    half_length = 2,
    blocked = 3,
};

// The fastest scheme for a transient of `points` samples whose transform runs on `threads`.
ZeroFillScheme zero_fill_scheme_for(std::size_t points, int threads);

// Forces one scheme on every later run (tests, benchmarks); automatic restores the choice.
void set_zero_fill_scheme(ZeroFillScheme scheme);

// Number of halvings of n down to 1 (log2 n for a power of two).
int Log_2_N(int n);

// Equalises the gain of the two quadrature channels: the imaginary channel is scaled by
// sum|real| / sum|imag|. Skipped with a message when either channel is all zeros.
void Balance_Channels(ScanParams* sp);

// The processed range from the x positions of graph cursors 1 and 2, read in the window's
// axis mode (AxisMode of datafiles/conversions.h): point indices in the point view (and the views
// with their own x axis), times in ms (x * 2 * bandwidth / 1000 points) in the time view, m/z and
// kHz through the record's calibration and detect mode. The range is ordered and truncated to
// whole points; the chain clamps it to the data when it runs.
void cursor_range_to_points(double x1, double x2, int axis_mode, const ScanParams& sp, int* start,
                            int* end);

// The record work of splitting a transformed quadrature spectrum `s` (N points, negative
// frequencies first) into its positive-ion half (kept in s, reversed) and negative-ion half
// (given to t, which starts from the defaults). Both become frequency spectra of N/2 points with
// half the bandwidth; t takes s's calibration. The caller finds the free entry and draws.
void split_quadrature_spectrum(ScanParams* s, ScanParams* t);

// The record work of splitting a quadrature transient `s` into its real part (kept in s) and
// imaginary part (given to t). Returns -1 with the message "You can only split time domain
// complex data." when s is not a quadrature transient (nothing changes), 0 otherwise.
int split_complex_transient(ScanParams* s, ScanParams* t);
