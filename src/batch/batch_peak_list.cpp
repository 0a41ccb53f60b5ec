/*
 * Builds and writes the text of the ".pks" peak lists. Both formatters write the same head through
 * add_head and add_centre, then the column line, then one row per peak record. The batch list
 * takes its values straight from the records. The auto-calibration list pairs recalibrated
 * positions with records in reverse order. List names come from name_stem, so a list sits beside
 * its data file, and write_batch_peak_list hands the finished text to write_text_file_atomic.
 */
#include "batch/batch_peak_list.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "datafiles/conversions.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

namespace {

// The data path up to the list's suffix: the last '.' of the file name (never of a folder)
// becomes '_'.
std::string name_stem(const std::string& data_path)
{
    // A dot counts only when it lies inside the file name: "/a.b/run" keeps its folder's dot,
    // while "/d/run.Z" becomes "/d/run_Z".
    const size_t slash = data_path.find_last_of('/');
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = data_path.find_last_of('.');
    std::string stem = data_path;
    if (dot != std::string::npos && dot >= name_start)
        stem[dot] = '_';
    return stem;
}

// Resolving power as written: rounded half up; a width of 0 (and a value beyond the int range)
// is written as 0.
int rounded_resolving_power(double mz, double fwhm)
{
    // A zero width would divide to infinity, so it is written as 0.
    if (fwhm == 0)
        return 0;
    // Adding 0.5 and truncating rounds half up: m/z 500 over a width of 0.004 gives 125000.5,
    // written as 125000.
    const double rp = mz / fwhm + 0.5;
    if (!std::isfinite(rp) || rp >= std::numeric_limits<int>::max() ||
        rp <= std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(rp);
}

// An empty list leaves the weight total at 0, so the centre of mass is written as 0 instead of
// NaN.
double ratio_or_zero(double num, double den) { return den != 0 ? num / den : 0.0; }

void add_line(std::string& text, const std::string& line)
{
    text += line;
    text += kLineEnd;
}

// Lines 1 to 4: count and bounds, polarity, thresholds, detection time.
void add_head(std::string& text, const ScanParams& sp, int count, const BatchPeakListOptions& o)
{
    add_line(text, c_sprintf("There were %d Peaks found from m/z= %8.2f    to m/z= %8.2f.", count,
                             o.search_low_mz, o.search_high_mz));
    add_line(text, sp.trap_voltage < 0 ? "NEGATIVE ION MODE" : "POSITIVE ION MODE");
    add_line(text, c_sprintf("Noise threshold: %f        Peak threshold: %f",
                             static_cast<double>(o.noise_threshold),
                             static_cast<double>(o.peak_threshold)));
    add_line(text, sp.detect_time != 0 ? c_sprintf("Data Detected at (seconds): %f", sp.detect_time)
                                       : std::string());
}

void add_centre(std::string& text, double centre)
{
    add_line(text, " Center of Mass for the Assigned Window is  " + c_sprintf(" %9.4f", centre));
    add_line(text, "");
}

constexpr const char* kColumns =
    " Peak Location    Peak Height       Scaled Abundance      Resolving Power      Frequency";

}  // namespace

std::string batch_peak_list_name(const std::string& data_path, int source_kind, int scan_index)
{
    std::string name = name_stem(data_path);
    // Scan numbers start at 1 in the name: scan_index 0 adds "_0001".
    if (source_kind == source_thermo_raw)
        name += c_sprintf("_%04d", scan_index + 1);
    return name + ".pks";
}

std::string batch_autocal_peak_list_name(const std::string& data_path)
{
    return name_stem(data_path) + ".pks";
}

std::string format_batch_peak_list(const ScanParams& sp, float max, const BatchPeakListOptions& o)
{
    const std::vector<PeakRecord>& recs = sp.peaks;
    // The precision passed to "%.*f" is held to 0..15 whatever the options hold.
    const int D = std::clamp(o.decimals, 0, 15);
    std::string text;
    // The count on the first line is sp.peak_count, not the number of records.
    add_head(text, sp, sp.peak_count, o);
    double weighted = 0, total = 0;
    for (const PeakRecord& r : recs) {
        // Heights weight the positions: records at 100 and 200 with heights 1 and 3 give a centre
        // of 175. A non-zero scale cancels out of the ratio.
        weighted += r.height * o.scale * r.position;
        total += r.height * o.scale;
    }
    add_centre(text, ratio_or_zero(weighted, total));
    add_line(text, std::string(kColumns) + (o.with_sn ? "\t\tSN" : ""));
    add_line(text, "");
    // Row heights are written as a percentage of `max`; a zero `max` makes every such height 0.
    const double per_cent = max / 100.0;
    if (sp.domain == domain_explicit_mz) {
        // The S/N column is announced but the rows of an explicit axis never carry one.
        for (const PeakRecord& r : recs)
            add_line(text,
                     c_sprintf(" %10.5f       %9.4f       %14.7f              %d         %14.6f",
                               r.position, ratio_or_zero(r.height, per_cent), r.height * o.scale,
                               rounded_resolving_power(r.position, r.fwhm), 0.0));
        return text;
    }
    // Counting i down from size() to 1 walks the records from last to first without an unsigned
    // wrap below zero.
    for (size_t i = recs.size(); i > 0; --i) {
        const PeakRecord& r = recs[i - 1];
        double point = 0, freq = 0;
        // Each row's frequency is found by turning its m/z into a grid point and that point into a
        // frequency.
        Mass_topt(&r.position, &point, 1, sp);
        Pt_tofreq(&point, &freq, 1, sp);
        const double height = ratio_or_zero(r.height, per_cent);
        const int rp = rounded_resolving_power(r.position, r.fwhm);
        if (o.with_sn)
            add_line(text,
                     c_sprintf(" %10.*f       %9.4f       %14.7f              %d         %14.6f"
                               "     %9.2f",
                               D, r.position, height, r.height * o.scale, rp, freq, r.sn));
        else
            add_line(text,
                     c_sprintf(" %10.*f       %9.4f       %14.7f              %d         %14.6f", D,
                               r.position, height, r.height * o.scale, rp, freq));
    }
    return text;
}

std::string format_autocal_peak_list(const ScanParams& sp, const std::vector<double>& positions,
                                     float range_max, const BatchPeakListOptions& o)
{
    const std::vector<PeakRecord>& recs = sp.peaks;
    // Only as many rows as both lists can fill; the extra entries of the longer list are dropped.
    const size_t n = std::min(positions.size(), recs.size());
    std::string text;
    add_head(text, sp, sp.peak_count, o);
    // The lists run in the reverse record order: item i is record n - 1 - i.
    std::vector<double> mz(n);
    double weighted = 0, total = 0;
    for (size_t i = 0; i < n; ++i) {
        mz[i] = SPt_tomass(positions[i], sp);
        // Position i pairs with record n - 1 - i because the centroid list runs in reverse record
        // order.
        const double h = recs[n - 1 - i].height;
        weighted += h * mz[i];
        total += h;
    }
    add_centre(text, ratio_or_zero(weighted, total));
    add_line(text, kColumns);
    add_line(text, "");
    const double per_cent = range_max / 100.0;
    for (size_t i = 0; i < n; ++i) {
        const PeakRecord& r = recs[n - 1 - i];
        double law_mz = 0, freq = 0;
        // The record position is a grid point. Its mass from the conversion law gives the
        // resolving power, while the row shows the recalibrated mz[i].
        Pt_tomass(&r.position, &law_mz, 1, sp);
        Pt_tofreq(&r.position, &freq, 1, sp);
        add_line(text, c_sprintf(" %10.5f       %9.4f       %1.7f              %d         %14.6f",
                                 mz[i], ratio_or_zero(r.height, per_cent), r.height * o.scale,
                                 rounded_resolving_power(law_mz, r.fwhm), freq));
    }
    return text;
}

int write_batch_peak_list(const std::string& path, const std::string& text)
{
    // An empty name returns -1 before any file is touched.
    if (path.empty())
        return -1;
    return write_text_file_atomic(path, text);
}
