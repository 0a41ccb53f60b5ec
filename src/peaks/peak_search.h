// The interactive peak search: the range is cut into regions that worker tasks search with
// their own noise estimate (or, with whole-range noise, scanned in pieces by the workers and
// joined into the one scan on the calling thread), and the peaks are merged into one list in
// increasing m/z.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datafiles/noise.h"
#include "datafiles/scan_params.h"
#include "peaks/peaks_state.h"

// Status of a whole-range abundance search whose baseline lies above the peak threshold.
inline constexpr int peak_search_baseline_too_high = -44;

// One exclusion notch, a row of the peak-search panel's notch table.
struct ExclusionNotch {
    double start_mz = 0;
    double end_mz = 0;
};

// What the search takes from the display and the peak-search panel besides the settings.
struct PeakSearchContext {
    double y_ref = 1.0;  // y_max of the current record (default_max without one)
    double scale = 1.0;  // scale factor of the scaled abundance
    // The notch rows as they stand (sorted by start m/z by the panel); empty when exclusion
    // is off or the rows cannot be read.
    std::vector<ExclusionNotch> notches;
    // Keeps the interface alive during the windowed search's scan: run once each time the scan
    // takes another noise window. May be empty.
    std::function<void()> process_events;
    // A run that nobody watches: its messages go to the standard-I/O window, not to popups.
    bool unattended = false;
};

// Baseline and noise width of one region's window.
struct NoiseWindow {
    float baseline = 0;
    float sigma = 0;
    float centre = 0;
};

// A message for the user, raised during a search and shown on the calling thread after
// the workers have finished.
struct SearchMessage {
    std::string title;
    std::string text;
    int region = -1;  // the region that could not be searched; -1 for a message of the search
};

struct PeakSearchResult {
    int status = 0;                 // number of peaks, -44, or 0 after an error
    std::vector<PeakRecord> peaks;  // increasing m/z, flag 0
    double abundance_base = 0;      // height shown as 100 % in the first display of the rows
    // Per region (or per segment with whole-range noise), all segments in search order.
    std::vector<NoiseWindow> noise_windows;
    std::vector<SearchMessage> messages;  // in the order raised (regions in region order)
};

// The search itself: a plain function of the spectrum, the settings and the context. The
// settings are taken by value; the caller's bounds are never changed. Per-region searches
// run on the worker slots, which the caller must hold (see FindPeaksThread).
PeakSearchResult search_peaks(const ScanParams& spectrum, const PeakSearchSettings& settings,
                              const PeakSearchContext& context);

// The windowed search: the workers only estimate the noise of windows W wide along the range,
// then one scan on the calling thread takes its limits (S/N search) or its S/N column (abundance
// search) from the window at its position, calling context.process_events at each change of
// window. With whole-range noise it is the whole-range search with the shoulder factor for the
// abundance search's top limit. Heights are shown against context.y_ref. The spectrum must not
// change while the events run (the caller's own record, or one that nothing else can reach).
PeakSearchResult search_peaks_windowed(const ScanParams& spectrum,
                                       const PeakSearchSettings& settings,
                                       const PeakSearchContext& context);

// The one message a search shows, if any: the regions that could not be searched (one line
// each), the search's own messages and, when it found nothing, "No Peaks Found in Search
// Region". A single message of the search keeps its own title.
std::optional<SearchMessage> search_report(const PeakSearchResult& result);

// The Find Peaks command's search with the program's settings: takes the worker slots
// (refusing with a message while another run holds them), searches, shows the collected
// report (search_report) on the calling thread, and replaces spectrum->peaks (and peak_count) by
// the result. Returns the number of peaks, -44, or 0. The peak panels are filled by the caller from
// the result (peak_value_rows); `result` receives it when not null.
int FindPeaksThread(ScanParams* spectrum, const PeakSearchContext& context,
                    PeakSearchResult* result = nullptr);
// The same for the windowed search, which holds the slots from its noise tasks to the end of its
// scan: a search started from the events its scan processes is refused.
int FindPeaks(ScanParams* spectrum, const PeakSearchContext& context,
              PeakSearchResult* result = nullptr);

// What one job of a region does. A region's noise estimate is spread over several jobs so that
// the widest regions (millions of points at low m/z) do not hold up the search: the spread and
// the median of its window, then the level counts of the window in chunks, then the scan, which
// takes the noise from the summed counts. `whole_region` does all of it in one job.
enum class PeakJob { whole_region, spread, median, levels, scan };

// What the jobs of one region hand on to the next: each job writes only its own fields.
struct RegionNoiseState {
    double step = 0;    // level step of the histogram (spread job)
    double median = 0;  // median of the window (median job)
    // The level counts of each chunk of the window (one levels job per chunk).
    std::vector<std::array<long long, noise_histogram_levels + 1>> level_counts;
};

// The parameter block of one worker slot, refilled for every job it runs.
struct PeakSearchTask {
    PeakJob job = PeakJob::whole_region;
    const float* points = nullptr;  // the window's first point (count + 2 readable points)
    int count = 0;                  // points of the region's window
    int region = 0;
    float window = 0;  // noise window width W
    float centre = 0;  // centre m/z of the window
    int slot = 0;
    int offset = 0;  // spectrum index of the window's first point
    const ScanParams* spectrum = nullptr;
    int sn_mode = 0;
    double peak_limit = 0;  // absolute limits of the abundance search
    double top_limit = 0;
    double sn_factor = 0;
    double shoulder_factor = 0;
    double min_width = 0;
    int start = 0;  // search span inside the window: start..end-1
    int end = 0;
    int chunk = 0;  // levels job: the chunk's number and its points
    size_t chunk_begin = 0;
    size_t chunk_end = 0;
    // Where the jobs write: only their own region's entries.
    RegionNoiseState* state = nullptr;
    std::vector<PeakRecord>* peaks = nullptr;  // in scan order
    NoiseWindow* noise = nullptr;
    std::vector<SearchMessage>* messages = nullptr;
};

// The worker of one job of a region; a whole region's job (and the scan job) ends with the
// span check and the peak scan. Returns 0.
int Peak0Thread(PeakSearchTask* task);
// The worker of one job of a windowed search's noise window: the same noise jobs, the last of
// which stores the window's noise in *task->noise instead of scanning. Returns 0.
int NoiseCalThread0(PeakSearchTask* task);

// An apex accepted by the peak scan: the apex point v, the start a of its segment and the
// parabola c0 + c1*x + c2*x^2 through the apex (x = 0) and its two neighbours; also what its
// segment was tested on: the top t of its rise, its highest value and its valley b, so that a
// scan with lower limits can be narrowed to higher ones afterwards.
struct ScanApex {
    int v;
    int a;
    double c0, c1, c2;
    double t = 0;
    double top = 0;
    int b = 0;
};

// The smoothed-slope segment scan of y over points s..e-1 with minimum segment width,
// peak limit and top limit; reads y up to index e+1.
std::vector<ScanApex> scan_apexes(const float* y, int s, int e, double min_width, double peak_limit,
                                  double top_limit);

// The noise estimate a region's task makes of its `count` points for a window `window`
// m/z wide: the baseline, and the noise width in *sigma.
double task_noise(const float* values, int count, double window, double* sigma);

// Keeps track of which spectrum the live peak list belongs to, so that commands using the
// peak records can refuse to work on another spectrum's records.
void set_peak_list_source(const ScanParams* spectrum);
void clear_peak_list_source();
// The end of a Find Peaks command, once the spectrum holds the search's peaks: the live peak list
// becomes the spectrum's when the search found any (else nobody's), `result` receives the search
// when not null, and the search's status is returned.
int keep_search_result(const ScanParams* spectrum, PeakSearchResult&& r, PeakSearchResult* result);
bool peak_list_belongs_to(const ScanParams* spectrum);
// The check of the commands that use the peak records: true when they may go on, else a
// message says why not.
bool require_peak_list_spectrum(const ScanParams* current);
