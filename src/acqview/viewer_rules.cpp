/*
 * Turns the sequence and the viewed spectrum into what the viewer panels show: HP bandwidth
 * labels, the bandwidth each detection page writes, event start times, the window title, the
 * detection page, a calibration-only copy of the spectrum and the trigger board's ranges. The m/z
 * labels go through frequency_mz and so through Freq_tomass; the HP page bandwidth reuses
 * hp_bandwidth.
 */
#include "acqview/viewer_rules.h"

#include "datafiles/conversions.h"

#include <cmath>
#include <cstdio>

std::string hp_bandwidth_label(int p, int units, const ScanParams& spectrum)
{
    // p = 12 gives 5000 Hz, shown "5.00 KHz"; p = 13 gives exactly 2500, which is not above 2500
    // and so reads "2500.00 Hz".
    const double f = 2.048e7 / std::pow(2.0, p);
    char text[64];
    if (units == units_mz) {
        const double mz = frequency_mz(f, spectrum);
        // Written as a negated range test so a NaN m/z also reads "Not Used".
        if (!(mz > 0 && mz < 10000))
            return "Not Used";
        std::snprintf(text, sizeof text, "%.0f m/z", mz);
    } else if (f > 999999) {
        std::snprintf(text, sizeof text, "%.2f MHz", f / 1e6);
    } else if (f > 2500) {
        std::snprintf(text, sizeof text, "%.2f KHz", f / 1000);
    } else {
        std::snprintf(text, sizeof text, "%.2f Hz", f);
    }
    return text;
}

std::optional<double> hp_page_bandwidth(int code, int mode)
{
    if (code < 0 || code >= kHpBandwidthEntries)
        return std::nullopt;
    // Code 0 gives 1.024e7 Hz, or 2.048e7 Hz in digital heterodyne mode.
    return hp_bandwidth(code) * (mode == sequence_detect_digital_heterodyne ? 2 : 1);
}

std::optional<double> ni_page_bandwidth(int code, int mode)
{
    // This branch checks no range: code 0 gives 6.4e7 Hz, code 3 gives 8e6 Hz.
    if (mode == sequence_detect_digital_heterodyne)
        return 6.4e7 / std::pow(2.0, code + 1.0) * 2;
    if (code < 0 || code >= static_cast<int>(kNiSampleRates.size()))
        return std::nullopt;
    // Code 0 gives half of 32 MHz, 1.6e7 Hz.
    return 0.5 * kNiSampleRates[static_cast<std::size_t>(code)];
}

double frequency_mz(double frequency, const ScanParams& spectrum, double unconverted)
{
    // mz starts at `unconverted`, so that value comes back whenever Freq_tomass leaves it alone.
    double mz = unconverted;
    Freq_tomass(&frequency, &mz, 1, spectrum);
    return mz;
}

double event_start_time(const EventTable& table, int index)
{
    double start = 0;
    // An index past the table sums every enabled event; index 0 or below gives 0.
    for (int i = 0; i < index && i < static_cast<int>(table.events.size()); ++i)
        if (table.events[static_cast<std::size_t>(i)].disabled == 0)
            start += table.events[static_cast<std::size_t>(i)].time;
    return start;
}

std::string viewer_title(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return "TAVIX:  " + name.substr(0, 25);
}

DetectPage detection_page_for(double version, const DigitizerKind& digitizer)
{
    // The negated test sends a NaN version to the general page too.
    if (!(version > 3))
        return DetectPage::general;
    if (digitizer.ni)
        return DetectPage::ni;
    if (digitizer.hp)
        return DetectPage::hp;
    if (digitizer.tek)
        return DetectPage::tek;
    return DetectPage::hp;
}

ScanParams calibration_of(const ScanParams& spectrum)
{
    // Fields not copied, the arrays among them, keep their defaults.
    ScanParams c;
    c.points = spectrum.points;
    c.bandwidth = spectrum.bandwidth;
    c.detect_mode = spectrum.detect_mode;
    c.ref_freq = spectrum.ref_freq;
    c.cal_type = spectrum.cal_type;
    c.cal_a = spectrum.cal_a;
    c.cal_b = spectrum.cal_b;
    c.cal_c = spectrum.cal_c;
    c.cal_d = spectrum.cal_d;
    c.cal_e = spectrum.cal_e;
    c.root_sign = spectrum.root_sign;
    c.segments = spectrum.segments;
    c.segment_count = spectrum.segment_count;
    c.segment_mode = spectrum.segment_mode;
    c.trap_voltage = spectrum.trap_voltage;
    c.source_kind = spectrum.source_kind;
    c.path = spectrum.path;
    return c;
}

bool trigger_on_board(int n, TriggerBoardBits bits)
{
    // An unknown bit count falls to the last case: 16 lines, the same as 96 bits.
    const int lines = bits == trigger_bits_160 ? 24 : bits == trigger_bits_32 ? 8 : 16;
    return n >= 1 && n <= lines;
}

bool voltage_on_board(int n, TriggerBoardBits bits)
{
    const int voltages = bits == trigger_bits_160 ? 14 : bits == trigger_bits_32 ? 2 : 8;
    return n >= 1 && n <= voltages;
}
