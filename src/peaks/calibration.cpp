/*
 * Fits the two-term mass law m f = A + B|V|/f over the usable calibrant rows, writes measured m/z
 * and ppm errors back into the table, and builds walking segments that apply_calibration_to_record
 * stores in the spectrum record. Every fit goes through fit_rows, which takes x = 1/f and y = m f,
 * so a straight line gives A as its intercept and B|V| as its slope. The two-point path orders
 * calibrants by measured m/z, which update_calibration_table writes, so the table's measured
 * column comes from Calculate. remass_peaks then maps peak frequencies to m/z with the plain law
 * or the first segment whose frequency range holds them.
 */
#include "peaks/calibration.h"

#include "platform/analysis/fitting.h"
#include "platform/base/console.h"
#include "platform/base/popups.h"

#include <algorithm>
#include <cmath>

namespace {

// The law m f = A + B|V| (1/f) fitted over the given rows (all assumed usable).
LawFit fit_rows(const std::vector<const CalibrantRow*>& rows, double trap_voltage)
{
    // r starts with ok false, so each early return below reports a failed fit.
    LawFit r;
    const double v = std::fabs(trap_voltage);
    // B is the slope divided by |V|, so a zero voltage returns here with ok still false.
    if (v == 0)
        return r;
    std::vector<double> x, y;
    x.reserve(rows.size());
    y.reserve(rows.size());
    for (const CalibrantRow* row : rows) {
        // Example: a calibrant at m/z 500 and 100000 Hz gives x = 1e-5 and y = 5e7.
        x.push_back(1.0 / row->frequency);
        y.push_back(row->theoretical * row->frequency);
    }
    LineFit line = LinFit(x, y);
    if (!line.ok)
        return r;
    r.a = line.intercept;
    // Example: a slope of 2e7 at V = -2 gives B = 1e7 per volt; the sign of V never matters.
    r.b = line.slope / v;
    // A line that LinFit accepts can still overflow to inf or NaN here; ok goes false and callers
    // fall back.
    r.ok = std::isfinite(r.a) && std::isfinite(r.b);
    return r;
}

std::vector<const CalibrantRow*> usable_rows(const CalibrationTable& table)
{
    // These point into the table, so they stay valid only while it is not reassigned;
    // sort_table_by_measured replaces it, and rows are collected after that sort.
    std::vector<const CalibrantRow*> rows;
    for (const CalibrantRow& row : table)
        if (calibrant_usable(row))
            rows.push_back(&row);
    return rows;
}

void report_fit_failed() { MessagePopup("Calibration Error", "Linear Fit Failed"); }

void print_segment(int i, const calpair& s)
{
    console_printf("A%i = %f, B%i = %f, startfreq[%i] = %f, endfreq[%i] = %f\n", i, s.A, i, s.B, i,
                   s.startfreq, i, s.endfreq);
}

}  // namespace

// Example: A = 1e8 gives 6.512114795548 T.
double field_from_a(double a) { return a * kTeslaPerA; }
double a_from_field(double tesla) { return tesla / kTeslaPerA; }

bool calibrant_usable(const CalibrantRow& row)
{
    return row.theoretical > 0 && std::isfinite(row.theoretical) && row.frequency > 0 &&
           std::isfinite(row.frequency);
}

int usable_calibrant_count(const CalibrationTable& table)
{
    return int(std::count_if(table.begin(), table.end(), calibrant_usable));
}

// Example: a = 1e8, b = 0, f = 100000 gives (1e8 + 0) / 1e5 = 1000.
double law_mz(double a, double b, double trap_voltage, double f)
{
    return (a + b * std::fabs(trap_voltage) / f) / f;
}

double law_frequency(double a, double b, double trap_voltage, double mz)
{
    // The positive root of m f^2 - A f - B|V| = 0, which inverts law_mz; with a = 1e8, b = 0, m =
    // 1000 it gives (1e8 + 1e8) / 2000 = 100000 Hz.
    return (a + std::sqrt(a * a + 4.0 * mz * b * std::fabs(trap_voltage))) / (2.0 * mz);
}

LawFit fit_calibration_law(const CalibrationTable& rows, double trap_voltage)
{
    return fit_rows(usable_rows(rows), trap_voltage);
}

double update_calibration_table(CalibrationTable& table, double a, double b, double trap_voltage)
{
    double sum = 0;
    int n = 0;
    for (CalibrantRow& row : table) {
        // Rows without a positive frequency keep their previous measured value; only usable rows
        // enter the RMS.
        if (row.frequency > 0)
            row.measured = law_mz(a, b, trap_voltage, row.frequency);
        if (calibrant_usable(row)) {
            // Example: measured 500.0005 against theoretical 500 gives 1 ppm.
            row.error_ppm = (row.measured - row.theoretical) / row.theoretical * 1e6;
            sum += row.error_ppm * row.error_ppm;
            ++n;
        } else {
            row.error_ppm = std::numeric_limits<double>::quiet_NaN();
        }
    }
    // Root mean square: errors of 1 and -1 ppm give 1.
    return n > 0 ? std::sqrt(sum / n) : 0.0;
}

CalculateResult calculate_calibration(CalibrationTable& table, double trap_voltage, bool walking,
                                      int points_per_segment)
{
    CalculateResult r;
    // Checked before fitting so the popup names the voltage; fit_rows alone would only report a
    // failed fit.
    if (trap_voltage == 0) {
        MessagePopup("Trap Plate Voltage Error",
                     "Trap plate voltage at the time of detection was set to 0 volts./n"
                     "Calibration not possible because of divide by zero error");
        r.status = CalculateResult::zero_trap_voltage;
        return r;
    }
    LawFit fit = fit_calibration_law(table, trap_voltage);
    if (!fit.ok) {
        report_fit_failed();
        r.status = CalculateResult::fit_failed;
        return r;
    }
    r.status = CalculateResult::ok;
    r.a = fit.a;
    r.b = fit.b;
    r.field = field_from_a(fit.a);
    // The table gets the fitted law's m/z and errors even when the walking case below overwrites
    // them.
    r.rms = update_calibration_table(table, fit.a, fit.b, trap_voltage);
    if (walking && points_per_segment == 2) {
        // Rows that are not usable keep the plain-law m/z and their blank error.
        for (CalibrantRow& row : table) {
            if (!calibrant_usable(row))
                continue;
            row.measured = row.theoretical;
            row.error_ppm = 0;
        }
        // The RMS shown beside the errors is of those errors, not of the plain fit.
        r.rms = 0;
    }
    return r;
}

int MassIndexSort(const MassIndex& a, const MassIndex& b)
{
    // Two NaNs compare equal and a NaN is larger than any number, which keeps the order strict and
    // weak, as the heap functions need.
    const bool na = std::isnan(a.mz), nb = std::isnan(b.mz);
    if (na || nb)
        return na == nb ? 0 : (na ? 1 : -1);
    if (a.mz < b.mz)
        return -1;
    if (a.mz > b.mz)
        return 1;
    return 0;
}

void sort_table_by_measured(CalibrationTable& table)
{
    std::vector<MassIndex> keys;
    keys.reserve(table.size());
    // Each key carries its original row index, so every row is copied exactly once after the keys
    // are sorted.
    for (size_t i = 0; i < table.size(); ++i)
        keys.push_back({table[i].measured, int(i)});
    auto less = [](const MassIndex& a, const MassIndex& b) { return MassIndexSort(a, b) < 0; };
    // make_heap followed by sort_heap under less leaves the keys ascending.
    std::make_heap(keys.begin(), keys.end(), less);
    std::sort_heap(keys.begin(), keys.end(), less);
    CalibrationTable sorted;
    sorted.reserve(table.size());
    for (const MassIndex& k : keys)
        sorted.push_back(table[size_t(k.row)]);
    table = std::move(sorted);
}

std::vector<calpair> build_two_point_segments(const CalibrationTable& table, double trap_voltage,
                                              double a, double b)
{
    const std::vector<const CalibrantRow*> rows = usable_rows(table);
    std::vector<calpair> segs;
    // Fewer than two usable rows give no segment; through apply_calibration_to_record at least
    // three arrive, since walking needs n > p.
    if (rows.size() < 2)
        return segs;
    // Example: four usable rows give three segments joining rows 0-1, 1-2 and 2-3.
    const size_t count = rows.size() - 1;
    segs.resize(count);
    for (size_t j = 0; j < count; ++j) {
        const CalibrantRow& upper = *rows[j];
        const CalibrantRow& lower = *rows[j + 1];
        calpair& s = segs[j];
        // A fit through exactly two points passes through both, so each segment is exact at its
        // calibrants.
        LawFit fit = fit_rows({&upper, &lower}, trap_voltage);
        if (fit.ok) {
            s.A = fit.a;
            s.B = fit.b;
        } else {
            report_fit_failed();
            // The fallback is the whole-table law from the caller.
            s.A = a;
            s.B = b;
        }
        const bool first = j == 0, last = j + 1 == count;
        // The table is sorted ascending by m/z, so the upper row's frequency becomes the start
        // bound; the first segment starts at 1e99 and the last ends at frequency 0, so every
        // frequency above or below the calibrants still falls in an outer segment.
        s.startfreq = first ? kFirstSegmentStartFreq : upper.frequency;
        s.start_mz = first ? 0.0 : upper.theoretical;
        s.endfreq = last ? 0.0 : lower.frequency;
        s.end_mz = last ? kLastSegmentEndMz : lower.theoretical;
        // The last segment has no lower calibrant to name, so it gets -1.
        s.row = last ? -1 : lower.peak_number;
    }
    return segs;
}

std::vector<calpair> build_ladder_segments(const CalibrationTable& table, int points_per_segment,
                                           double trap_voltage, double a, double b)
{
    const std::vector<const CalibrantRow*> rows = usable_rows(table);
    const int p = points_per_segment;
    const int n = int(rows.size());
    std::vector<calpair> segs;
    // Example: six usable rows with p = 3 give four windows, rows 0-2, 1-3, 2-4 and 3-5; five rows
    // with p = 5 give none.
    if (p < 3 || n < p + 1)
        return segs;
    const int count = n + 1 - p;
    segs.resize(size_t(count));
    // A failed fit still needs a lower-bound frequency; it comes from the last good fit.
    double good_a = a, good_b = b;
    for (int j = 0; j < count; ++j) {
        calpair& s = segs[size_t(j)];
        std::vector<const CalibrantRow*> part(rows.begin() + j, rows.begin() + j + p);
        LawFit fit = fit_rows(part, trap_voltage);
        if (fit.ok) {
            s.A = good_a = fit.a;
            s.B = good_b = fit.b;
        } else {
            report_fit_failed();
            s.A = a;
            s.B = b;
        }
        if (j == 0) {
            s.startfreq = kFirstSegmentStartFreq;
            s.start_mz = 0.0;
        } else {
            // Each segment starts exactly where the previous one ended, so the bounds leave no
            // gap.
            s.startfreq = segs[size_t(j - 1)].endfreq;
            s.start_mz = segs[size_t(j - 1)].end_mz;
        }
        const bool last = j == count - 1;
        // Example with p = 3 and a first calibrant at m/z 300: the first end is 300 + 7.00782503 =
        // 307.00782503; the last ends one CH2 step past the previous end.
        if (j == 0)
            s.end_mz = rows[0]->theoretical + (p - 2) * kCh2HalfStep;
        else if (last)
            s.end_mz = segs[size_t(j - 1)].end_mz + kCh2Step;
        else
            s.end_mz = rows[size_t(j)]->theoretical;
        // The end frequency inverts the current or last good law at the end m/z; the last segment
        // runs down to frequency 0.
        s.endfreq = last ? 0.0 : law_frequency(good_a, good_b, trap_voltage, s.end_mz);
        s.row = -1;
    }
    return segs;
}

ApplyOutcome apply_calibration_to_record(ScanParams& spectrum, CalibrationTable& table,
                                         const CalibrationRequest& request)
{
    // Such spectra have no frequency grid: every law would divide by frequency 0.
    if (spectrum.domain == domain_stick_list || spectrum.domain == domain_explicit_mz) {
        MessagePopup("Calibration Error",
                     "This spectrum has its own m/z axis and cannot be recalibrated.");
        return ApplyOutcome::refused;
    }
    const int p = request.points_per_segment;
    const int n = usable_calibrant_count(table);
    // Example: p = 3 with three usable rows falls back to the plain law.
    if (!request.walking || n <= p) {
        spectrum.cal_type = cal_two_term;
        spectrum.cal_a = request.a;
        spectrum.cal_b = request.b;
        // Old segments are dropped so no converter keeps using them with the new A and B.
        spectrum.segments.clear();
        spectrum.segment_count = 0;
        return ApplyOutcome::plain;
    }
    std::vector<calpair> segs;
    if (p == 2) {
        // The caller's table is reordered here, so the panel's rows follow measured m/z.
        sort_table_by_measured(table);
        segs = build_two_point_segments(table, spectrum.trap_voltage, request.a, request.b);
    } else if (p >= 3) {
        // The count printed is the one build_ladder_segments produces.
        console_printf("malloc %i of calpair for alt calibaration.\n", n + 1 - p);
        segs = build_ladder_segments(table, p, spectrum.trap_voltage, request.a, request.b);
    } else {
        // Reached only when p is 1 or less; the record is left as it was.
        return ApplyOutcome::unchanged;
    }
    spectrum.cal_type = request.mode == 2 ? cal_walking_ladder : cal_walking;
    spectrum.cal_a = request.a;
    spectrum.cal_b = request.b;
    spectrum.segment_mode = p;
    spectrum.segments = std::move(segs);
    // segment_count tracks the vector, which may be empty if building found too few rows.
    spectrum.segment_count = int(spectrum.segments.size());
    return ApplyOutcome::walking;
}

std::vector<std::optional<double>> remass_peaks(const std::vector<double>& frequencies, double a,
                                                double b, double trap_voltage,
                                                const std::vector<calpair>& segments,
                                                int points_per_segment)
{
    const double v = std::fabs(trap_voltage);
    // The same law as law_mz, with the segment's own A and B.
    auto seg_law = [v](const calpair& s, double f) { return (s.A + s.B * v / f) / f; };
    // Entries left empty tell the caller to keep that peak's old m/z.
    std::vector<std::optional<double>> out(frequencies.size());
    if (!segments.empty() && points_per_segment != 2)
        for (size_t k = 0; k < segments.size(); ++k)
            print_segment(int(k), segments[k]);
    for (size_t i = 0; i < frequencies.size(); ++i) {
        const double f = frequencies[i];
        // The negated test also skips NaN frequencies.
        if (!(f > 0))
            continue;
        if (segments.empty()) {
            out[i] = law_mz(a, b, trap_voltage, f);
            continue;
        }
        for (const calpair& s : segments) {
            if (points_per_segment == 2) {
                // With p = 2 a peak at a calibrant's exact frequency gets that calibrant's
                // theoretical m/z; strictly between the bounds, it gets the segment law.
                if (s.startfreq == f) {
                    out[i] = s.start_mz;
                } else if (s.endfreq == f) {
                    out[i] = s.end_mz;
                } else if (s.startfreq > f && f > s.endfreq) {
                    out[i] = seg_law(s, f);
                }
            } else if (s.startfreq >= f && f >= s.endfreq) {
                out[i] = seg_law(s, f);
            }
            if (out[i])
                break;
        }
    }
    return out;
}

void copy_calibration(const ScanParams& source, ScanParams& target)
{
    target.cal_a = source.cal_a;
    target.cal_b = source.cal_b;
    target.cal_type = source.cal_type;
    // The target keeps no segments, so only the copied A and B convert its peaks.
    target.segments.clear();
    target.segment_count = 0;
}
