/*
 * Matches a batch file's finder rows against reference masses and refits the spectrum's two-term
 * calibration law from the matches. autocalibrate_batch_peaks drives the path: autocal_refined_mz
 * turns each row's position into a parabola-refined m/z, autocal_match flags for each reference
 * the nearest row within tolerance, and autocal_calibration_table builds calibrant rows from the
 * flagged rows. After a successful fit the law is written into the spectrum before
 * autocal_remass_items recomputes the rows' m/z and positions. read_batch_reference_list supplies
 * the reference masses, capped at batch_reference_capacity, and the spectrum and rows change only
 * when the fit succeeds.
 */
#include "batch/batch_autocal.h"

#include <algorithm>
#include <cmath>

#include "batch/batch_file_steps.h"
#include "datafiles/conversions.h"
#include "peaks/reference_list.h"
#include "platform/base/text.h"

namespace {

// A reference's tolerance in m/z, written as the reference matcher of the peak list writes it.
double tolerance_mz(double reference, const AutocalTolerance& t)
{
    // With ppm units the window scales with the reference: 1 ppm of m/z 500 is 500 * 1 * 1e-6 =
    // 0.0005; with any other units the limit is used as m/z as it stands.
    return t.units != 0 ? reference * t.limit * 1e-6 : t.limit;
}

// A finite refined m/z paired with the index of the row it came from, so matches found in m/z
// order can be flagged back in list order.
struct MzRow {
    double mz;
    int row;
};

// The rows that take part, ordered by m/z. The finder leaves them in m/z order (rising or
// falling), so the sort is only needed for a list someone rearranged.
std::vector<MzRow> rows_by_mz(const std::vector<double>& refined)
{
    std::vector<MzRow> rows;
    rows.reserve(refined.size());
    // Rows left not-a-number by the refinement take no part, so an entry's index here can differ
    // from its row.
    for (size_t i = 0; i < refined.size(); ++i)
        if (std::isfinite(refined[i]))
            rows.push_back({refined[i], static_cast<int>(i)});
    auto by_mz = [](const MzRow& x, const MzRow& y) { return x.mz < y.mz; };
    // A list already rising is kept as it is, and a falling one only needs reversing, so neither
    // usual case pays for a full sort.
    if (std::is_sorted(rows.begin(), rows.end(), by_mz))
        return rows;
    std::reverse(rows.begin(), rows.end());
    if (std::is_sorted(rows.begin(), rows.end(), by_mz))
        return rows;
    // Ties on m/z are ordered by row only in this branch; the matcher takes the smallest row among
    // equal errors itself, so the order of ties does not change its result.
    std::sort(rows.begin(), rows.end(), [](const MzRow& x, const MzRow& y) {
        return x.mz < y.mz || (x.mz == y.mz && x.row < y.row);
    });
    return rows;
}

}  // namespace

BatchReferenceList read_batch_reference_list(const std::string& path)
{
    BatchReferenceList list;
    // One value more than is kept tells whether the file held more.
    list.status = read_reference_list(path, batch_reference_capacity + 1, list.masses);
    // Any status other than 1 leaves no masses, so a caller that ignores the status still gets an
    // empty list.
    if (list.status != 1) {
        list.masses.clear();
        return list;
    }
    // Example: a file of 150 values reads 101, is cut to 100 and marked truncated; a file of
    // exactly 100 reads 100 and is not.
    if (static_cast<int>(list.masses.size()) > batch_reference_capacity) {
        list.masses.resize(batch_reference_capacity);
        list.truncated = true;
    }
    return list;
}

std::vector<double> autocal_refined_mz(const ScanParams& spectrum,
                                       const std::vector<BatchListItem>& items, bool sn_filter,
                                       float sn_min)
{
    // The point count is capped by the samples actually held, so the neighbours read below never
    // run past the data.
    const int n = std::min(spectrum.points, static_cast<int>(spectrum.data.size()));
    const float* d = spectrum.data.data();
    std::vector<double> mz(items.size(), std::nan(""));
    for (size_t i = 0; i < items.size(); ++i) {
        const double position = items[i].position;
        // The parabola is centred on the point nearest the apex: taken at floor(), an apex just
        // short of the next point would be fitted on the rising side and lost.
        if (!(position >= 0.5 && position < n - 1.5))
            continue;
        if (sn_filter && items[i].sn < sn_min)
            continue;
        // Rounding to nearest: a position of 12.6 centres on point 13. The range test above keeps
        // k between 1 and n - 2, so k - 1 and k + 1 are both inside, and a not-a-number position
        // fails that test.
        const int k = static_cast<int>(std::floor(position + 0.5));
        const double ym = d[k - 1], y0 = d[k], yp = d[k + 1];
        // With the centre at 0, c1 is the slope and c2 the curvature of the parabola through the
        // three samples, whose vertex lies at -c1 / (2 c2). Example: samples 2, 4, 3 give c1 =
        // 0.5, c2 = -1.5 and a vertex at k + 0.167.
        const double c1 = (yp - ym) / 2.0;
        const double c2 = (yp + ym) / 2.0 - y0;
        // Only a parabola opening downwards has a maximum; a flat or upward-opening shape leaves
        // the entry not-a-number.
        if (c2 < 0)
            mz[i] = SPt_tomass(k - c1 / (2.0 * c2), spectrum);
    }
    return mz;
}

std::vector<bool> autocal_match(const std::vector<double>& references,
                                const std::vector<double>& refined_mz,
                                const AutocalTolerance& tolerance)
{
    std::vector<bool> checked(refined_mz.size(), false);
    const std::vector<MzRow> rows = rows_by_mz(refined_mz);
    // No finite refined m/z means no row can match, so every flag stays false.
    if (rows.empty())
        return checked;
    for (const double m : references) {
        const double tol = tolerance_mz(m, tolerance);
        const auto at = std::lower_bound(rows.begin(), rows.end(), m,
                                         [](const MzRow& r, double v) { return r.mz < v; });
        // lower_bound gives the first row at or above the reference, so pos equals rows.size()
        // when every row lies below it and 0 when every row lies above.
        const size_t pos = static_cast<size_t>(at - rows.begin());
        // The nearest row lies just below or at/above the reference; errors grow from there
        // outwards on both sides.
        double best = std::nan("");
        if (pos > 0)
            best = std::fabs(rows[pos - 1].mz - m);
        if (pos < rows.size()) {
            const double e = std::fabs(rows[pos].mz - m);
            // Written negated so that a not-a-number best (no row below) takes this error; on an
            // equal error the row below is kept, and the tie scans below widen the choice anyway.
            if (!(e >= best))
                best = e;
        }
        // The tolerance is strict: an error equal to it does not match.
        if (!(best < tol))
            continue;
        // Of the rows at that error (equal m/z, or the same distance on both sides) the earliest
        // in list order wins.
        int winner = static_cast<int>(refined_mz.size());
        // Example: rows at 99.5 (row 3) and 100.5 (row 1) around a reference of 100.0 both have
        // error 0.5, so row 1 is checked. The scans walk outwards only while the error equals best
        // exactly.
        for (size_t j = pos; j > 0 && std::fabs(rows[j - 1].mz - m) == best; --j)
            winner = std::min(winner, rows[j - 1].row);
        for (size_t j = pos; j < rows.size() && std::fabs(rows[j].mz - m) == best; ++j)
            winner = std::min(winner, rows[j].row);
        checked[static_cast<size_t>(winner)] = true;
    }
    return checked;
}

std::vector<bool> autocal_match_literal(
    const std::vector<double>& references, const std::vector<double>& refined_mz,
    const AutocalTolerance& tolerance,
    const std::function<void(double reference, double limit, double tolerance)>& on_ppm_candidate)
{
    std::vector<bool> checked(refined_mz.size(), false);
    for (const double m : references) {
        const double tol = tolerance_mz(m, tolerance);
        int best = -1;
        double best_error = 0;
        // A not-a-number row fails the strict test below, as does an error equal to the tolerance.
        for (size_t j = 0; j < refined_mz.size(); ++j) {
            const double error = std::fabs(refined_mz[j] - m);
            if (!(error < tol))
                continue;
            // The callback hears every in-tolerance row, not only the one finally chosen, and only
            // for ppm units.
            if (tolerance.units != 0 && on_ppm_candidate)
                on_ppm_candidate(m, tolerance.limit, tol);
            // The strict comparison keeps the earliest row on equal errors, as autocal_match does.
            if (best < 0 || error < best_error) {
                best = static_cast<int>(j);
                best_error = error;
            }
        }
        if (best >= 0)
            checked[static_cast<size_t>(best)] = true;
    }
    return checked;
}

CalibrationTable autocal_calibration_table(const ScanParams& spectrum,
                                           const std::vector<BatchListItem>& items,
                                           const std::vector<bool>& checked,
                                           bool theoretical_from_measured, double range_max)
{
    CalibrationTable table;
    // Flags or rows beyond the shorter of the two lists are ignored.
    const size_t n = std::min(items.size(), checked.size());
    for (size_t j = 0; j < n; ++j) {
        if (!checked[j])
            continue;
        const BatchListItem& it = items[j];
        CalibrantRow row;
        row.peak_number = static_cast<int>(j) + 1;
        row.frequency = it.frequency;
        // The measured m/z comes from the row's finder position, not from the parabola-refined m/z
        // that decided the match.
        Pt_tomass(&it.position, &row.measured, 1, spectrum);
        row.theoretical = theoretical_from_measured ? row.measured : 0.0;
        row.error_ppm = 0;
        row.scaled_abundance = it.scaled;
        // Example: a height of 50 against a range_max of 200 gives 25; a range_max of 0 gives 0
        // rather than a division by zero.
        row.relative_abundance = range_max != 0 ? 100.0 * it.height / range_max : 0.0;
        row.sn = it.sn;
        table.push_back(row);
    }
    return table;
}

void autocal_remass_items(const ScanParams& spectrum, std::vector<BatchListItem>& items, double a,
                          double b)
{
    for (BatchListItem& it : items) {
        // Negated so that a not-a-number frequency is skipped too; such rows keep their m/z and
        // position.
        if (!(it.frequency > 0) || !std::isfinite(it.frequency))
            continue;
        it.mz = law_mz(a, b, spectrum.trap_voltage, it.frequency);
        // SMass_toPt converts through whatever law the spectrum holds at this moment.
        it.position = SMass_toPt(it.mz, spectrum);
    }
}

AutocalResult autocalibrate_batch_peaks(ScanParams& spectrum, std::vector<BatchListItem>& items,
                                        const std::vector<double>& references,
                                        const AutocalTolerance& tolerance, double range_max,
                                        bool sn_filter, float sn_min)
{
    // The coefficients start as the spectrum's own, which is what a file that cannot be calibrated
    // reports.
    AutocalResult r;
    r.a = spectrum.cal_a;
    r.b = spectrum.cal_b;
    r.checked = autocal_match(references, autocal_refined_mz(spectrum, items, sn_filter, sn_min),
                              tolerance);
    r.checked_count = static_cast<int>(std::count(r.checked.begin(), r.checked.end(), true));
    r.table = autocal_calibration_table(spectrum, items, r.checked, false, range_max);
    // Theoretical masses start at 0 in the table and are filled from the references here with the
    // same tolerance.
    assign_theoretical_masses(r.table, references, tolerance.limit, tolerance.units);

    // Returns a copy of r with its status, reason and blank errors; the spectrum and rows are left
    // untouched on every such path.
    auto not_calibrated = [&r](AutocalStatus status, std::string reason) {
        r.status = status;
        r.reason = std::move(reason);
        // Nothing was fitted: no row has an error to show.
        for (CalibrantRow& row : r.table)
            row.error_ppm = std::nan("");
        return r;
    };
    const int usable = usable_calibrant_count(r.table);
    // The checked count is tested first, so a file with fewer than two matches reports that number
    // rather than the narrower usable count.
    if (r.checked_count < 2)
        return not_calibrated(
            AutocalStatus::too_few_peaks,
            c_sprintf("Must check at least 2 peaks for calibration: %d matched a reference",
                      r.checked_count));
    if (usable < 2)
        return not_calibrated(
            AutocalStatus::too_few_peaks,
            c_sprintf("Must check at least 2 peaks for calibration: %d of the %d matched peaks "
                      "lie within the tolerance of a reference",
                      usable, r.checked_count));
    // Checked before fitting, so the fit is never given a zero voltage.
    if (spectrum.trap_voltage == 0)
        return not_calibrated(AutocalStatus::zero_trap_voltage,
                              "the trap plate voltage is 0 volts (B = slope / |V|)");
    const LawFit fit = fit_calibration_law(r.table, spectrum.trap_voltage);
    if (!fit.ok)
        return not_calibrated(AutocalStatus::fit_failed, "Linear Fit Failed");

    r.status = AutocalStatus::calibrated;
    r.a = fit.a;
    r.b = fit.b;
    // Errors and the rms are computed against the new coefficients only on this successful path.
    r.rms = update_calibration_table(r.table, fit.a, fit.b, spectrum.trap_voltage);
    // The law is set before re-massing because autocal_remass_items converts each new m/z back to
    // a position through the spectrum's law.
    set_two_term_law(spectrum, fit.a, fit.b);
    autocal_remass_items(spectrum, items, fit.a, fit.b);
    return r;
}
