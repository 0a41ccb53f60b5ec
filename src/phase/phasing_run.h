// The automatic phasing run: the phasing panel's pre-processing of the phased transient, its
// transform, the chirp phase model from stored, scripted or prompted excitation parameters, the
// zero-order search, the rotation into absorption (and dispersion) values and the baseline roll
// correction, or one of the other transform modes (magnitude, complex division, transfer
// function). The panel side copies its controls into PhasingRunSettings, calls
// run_automatic_phasing() and shows the outcome; everything between runs here on the records.
#pragma once

#include "datafiles/scan_params.h"
#include "phase/phased_transform.h"

#include <functional>
#include <memory>
#include <string>

// The phasing panel's controls, as the run reads them.
struct PhasingRunSettings {
    int subtract_background = 0;  // BASEFILE
    int zero_dc = 0;              // BASELINE
    int apodization = 0;          // APOD: 0 none, 1 half Hann, 2 half Hamming, 3 Blackman-Harris
    int process_mode = 2;         // PROCESS: 0 none, 1 magnitude, 2 absorption, 3 complex
                                  // division, 4 transfer function
    int truncations = 0;          // TRUNC
    int zero_fills = 0;           // FILLS
    int apod_after_excite = 0;    // ESWITCH
    int autozero_data = 0;        // AUTOZERO_DET
    int autozero_excite = 0;      // AUTOZERO_EX
    int analytical = 0;           // ANALYTICAL
    int roll_correct = 0;         // ROLLCORRECT
    int zoom_to_excite = 0;       // PROCESSEXCITE
    int close_panel = 0;          // CLOSE
    int dispersion = 0;           // DISPERSION
    int apodize_first = 0;        // APODFIRST
    double extra_data = 0;        // XTRA_DATA, added to the excitation time as it stands
    double extra_excite = 0;      // XTRA_EXCITE, likewise
    int batch = 0;                // BATCH: stop after the transform
    int manual = 0;               // MANUAL
    int alternate_polarity = 0;   // ALTERNATECTERM
    int alternate_form = 0;       // ALTERNATEWAY
    int inverse = 0;              // INVERSE
    int special = 0;              // SPECIAL
    int debug = 0;                // DEBUG
    int always_prompt = 0;        // TEST_2
    int test = 0;                 // TEST
    int extra_point = 1;          // 1 for Go, 0 for Go2
    // No modal question is asked and every message goes to the standard-I/O window (the batch
    // switch, or a caller that runs the panel unattended).
    bool unattended = false;
};

// Results of a run.
enum PhasingRunStatus : int {
    phasing_done = 0,
    phasing_batch_stop = 1,      // BATCH: stopped after the transform, halves filled
    phasing_insufficient = -15,  // the excitation is not known; the caller closes the pair
    // Refused before anything changed: a missing partner, complex division without the
    // dispersion partner, or the worker slots held by another run. The user (or, unattended,
    // the standard-I/O window) has been told why.
    phasing_refused = -16,
};

// Seconds spent in the parts of an absorption run (diagnostics and the benchmark).
struct PhasingRunTimes {
    double transform = 0;  // the phased transform and the fresh data arrays
    double model = 0;      // the model phase of every point
    double search = 0;     // the zero-order search, its threshold included
    double rotation = 0;   // every point rotated into absorption and dispersion
    double roll = 0;       // the baseline roll correction
};

// What the panel side shows afterwards.
struct PhasingRunResult {
    bool absorption_run = false;      // mode 2 reached its result (the texts below are meaningful)
    bool straight_to_manual = false;  // model-free source under MANUAL: no texts, no display
    bool inverse_done = false;        // the inverse branch left a transient
    int background_status = 0;        // SubtractFile's result when it ran, 0 otherwise
    double score = 0;
    double drop = 0;
    int degrees = 0;              // c
    bool constant_shift = false;  // the stored initial constant is not 0 ("C Shift")
    double sweep_rate = 0;        // R as used (signed)
    double delay = 0;             // t_d
    double initial_freq = 0;      // f_B
    double final_freq = 0;        // f_A
    bool stored_source = false;   // the stored phase block gave the parameters
    PhasingRunTimes times;
};

// Steps of the run that belong to the panel side; each does nothing while it is empty.
struct PhasingRunHooks {
    // Once the run is past its refusals, before it changes anything: the records are given the
    // transients the run starts from.
    std::function<void()> take_transients;
    // Step 9: the phased entry becomes the current one.
    std::function<void()> make_phased_current;
    // The inverse branch: show the absorption in the m/z view, zoom to m/z 855 .. 858, and
    // show the transient again in the time view.
    std::function<void()> show_inverse_absorption;
    std::function<void()> zoom_inverse_absorption;
    std::function<void()> show_inverse_transient;
    // The inverse branch's waits (seconds); unset means no wait.
    std::function<void(double seconds)> wait;
};

// Work buffers of the complex-division modes, allocated and released by each run.
extern std::unique_ptr<ComplexBuffer> phase_work;
extern std::unique_ptr<ComplexBuffer> partner_work;

// Runs steps 2 to 24 on the phased record (the partner and background records may be null).
// Returns a PhasingRunStatus; `result` (may be null) receives what the panel shows.
int run_automatic_phasing(ScanParams* phased, ScanParams* partner, const ScanParams* background,
                          const PhasingRunSettings& settings, const PhasingRunHooks& hooks,
                          PhasingRunResult* result);

// Subtracts the background transient over the excitation period (the excitation event's time
// from the phased record's script at its bandwidth) from the phased transient. 1 when done,
// -1 when there is no background or the point counts differ, -2 when the excitation spans more
// samples than the data; nothing changes on -1 and -2.
int subtract_background(ScanParams* phased, const ScanParams* background);

// Why subtract_background() subtracted nothing (its status -1 or -2), for the user.
std::string describe_background_refusal(int status, const ScanParams& phased,
                                        const ScanParams* background);

// Tells the user (a message) or, unattended, the standard-I/O window.
void phasing_report(bool unattended, const std::string& title, const std::string& text);

// The five questions asked when a data file holds no excitation: start and end frequency (kHz,
// stored in Hz), chirp rate (Hz/us), delay (ms, stored in s) and the extra point ("T"/"F" or a
// number). A cancelled question or an answer that is not a number keeps the value.
void ask_excitation_parameters(double& low, double& high, double& rate, double& delay,
                               int& extra_point);

// The chirp excitation a phasing run models: frequencies in Hz, rate in Hz/us, times in seconds.
struct ChirpExcitation {
    double final_freq = -1;    // f_A
    double initial_freq = -1;  // f_B
    double rate = 1;           // R
    double delay = 0;          // t_d
    double duration = 0;       // t_x
    double detect_bw = 0;
    int extra_point = 1;
};

// The excitation of the script named in `entry`'s header, with the frequencies at 30, 50 and
// 70 % of its band on the standard-I/O window.
void excitation_from_script(const ScanParams& entry, ChirpExcitation& x);

// Asks the five questions; the duration follows the answers (the model counts the delay from
// the start of the sweep, and the alternate form needs it).
void ask_excitation(ChirpExcitation& x);

// True when a frequency, the rate or the delay is 0: nothing to build a model from.
bool excitation_incomplete(const ChirpExcitation& x);
