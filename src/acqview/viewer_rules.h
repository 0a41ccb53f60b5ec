// What the sequence viewer shows, as plain rules on the sequence and the viewed spectrum: the
// selector entries of the detection pages in either display unit, the start of an event in its
// table, the window title and the detection page that fits a sequence. The panels apply them.
#pragma once

#include "acqview/experiment_script.h"
#include "datafiles/scan_params.h"

#include <array>
#include <optional>
#include <string>

// The viewer's display units.
enum ViewerUnits : int {
    units_frequency = 0,
    units_mz = 1,
};

// Entries of the HP digitizer's selectors: bandwidth code c is entry c (2.048e7 / 2^(c + 1) Hz);
// amplitude codes 0 to 9 are "+/- 10.24 V" halving to "+/- 0.02 V".
inline constexpr int kHpBandwidthEntries = 25;
inline constexpr int kHpAmplitudeEntries = 10;

// The label of HP bandwidth entry p - 1 (p = 1 to 25) for f = 2.048e7 / 2^p: in frequency units
// "10.24 MHz", "5.00 KHz", "2500.00 Hz"; in m/z units the m/z of f by the spectrum's law with no
// decimals and " m/z", or "Not Used" unless it lies strictly between 0 and 10000.
std::string hp_bandwidth_label(int p, int units, const ScanParams& spectrum);

// The NI digitizer's sample-rate entries (32 MHz ... 500 KHz), in Hz.
inline constexpr std::array<double, 8> kNiSampleRates = {
    64e6 / 2, 64e6 / 4, 64e6 / 6, 64e6 / 8, 64e6 / 16, 64e6 / 32, 64e6 / 64, 64e6 / 128};

// The bandwidth the HP pages write into the detection record: 2.048e7 / 2^(code + 1), doubled in
// digital heterodyne mode; none for a code past the selector.
std::optional<double> hp_page_bandwidth(int code, int mode);
// The bandwidth the NI page writes: in digital heterodyne mode 6.4e7 / 2^(code + 1) x 2, else
// half the sample rate of entry `code`; none for a code past the selector.
std::optional<double> ni_page_bandwidth(int code, int mode);

// m/z of one frequency by the spectrum's law; `unconverted` when the law has no conversion.
double frequency_mz(double frequency, const ScanParams& spectrum, double unconverted = 0);

// Seconds from the start of the table to event `index`: the times of the events before it that
// are not disabled.
double event_start_time(const EventTable& table, int index);

// "TAVIX:  " and at most 25 characters of the file name (after the last '/' or '\').
std::string viewer_title(const std::string& path);

// The detection page a sequence is shown on: above version 3 the page of its digitizer (NI, else
// HP, else TEK: a sequence without a "Digitizer:" line keeps HP and TEK set and shows HP), the
// general page for version 3 and below.
enum class DetectPage { general, ni, tek, hp };
DetectPage detection_page_for(double version, const DigitizerKind& digitizer);

// What the viewer needs of the viewed spectrum after it opened: its calibration, bandwidth and
// path (never its arrays, which may be large).
ScanParams calibration_of(const ScanParams& spectrum);

// Whether trigger line n / voltage n (counted from 1) is on the board: 24 lines and 14 voltages
// with 160 bits; 16 and 8 with 96 bits or an unknown board; 8 and 2 with 32 bits.
bool trigger_on_board(int n, TriggerBoardBits bits);
bool voltage_on_board(int n, TriggerBoardBits bits);
