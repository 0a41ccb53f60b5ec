/*
 * Converts between point index, frequency and m/z for a ScanParams record. freq_grid and
 * index_of_freq map a point to a frequency and back for each detect mode. plain_law applies the
 * calibration law to each frequency, and walking_segments applies per-segment A and B to walking
 * records. inverse_law turns an m/z into a frequency, which index_of_freq then turns into a point.
 * Bruker records use A/(f+B) or the quadratic root for the two-term family instead of the
 * trap-voltage laws. The axis helpers at the end route window x values through these.
 */
#include "datafiles/conversions.h"

#include <algorithm>
#include <cmath>

#include "platform/base/console.h"

namespace {

// f = base + step*i for the four detect modes; false for an unknown mode.
struct FreqGrid {
    double base = 0;
    double step = 0;
};

// df is bandwidth / points. Example, quadrature with ref_freq 100000, bandwidth 20000 and points
// 1000: df = 20, so point 0 is 90000 Hz and point 500 is 100000 Hz. Heterodyne-above counts
// downward from ref_freq.
bool freq_grid(const ScanParams& s, FreqGrid* g)
{
    const double df = s.bandwidth / s.points;
    switch (s.detect_mode) {
    case detect_direct: *g = {0.0, df}; return true;
    case detect_heterodyne_below: *g = {s.ref_freq, df}; return true;
    case detect_quadrature: *g = {s.ref_freq - s.bandwidth / 2, df}; return true;
    case detect_heterodyne_above: *g = {s.ref_freq, -df}; return true;
    default: return false;
    }
}

// Index of frequency f by the detect mode, written exactly as the inverse of each mode.
bool index_of_freq(const ScanParams& s, double f, double* index)
{
    const double df = s.bandwidth / s.points;
    switch (s.detect_mode) {
    case detect_direct: *index = f / df; return true;
    case detect_heterodyne_below: *index = (f - s.ref_freq) / df; return true;
    case detect_quadrature: *index = (f + s.bandwidth / 2 - s.ref_freq) / df; return true;
    case detect_heterodyne_above: *index = (s.ref_freq - f) / df; return true;
    default: return false;
    }
}

// Used by the two-term and three-term laws so that a negative m/z shows as the large replacement
// value instead.
inline double no_negative(double m) { return m < 0.0 ? negative_mz_replacement : m; }

// law0 is m = A/f + B·V/f², and law3 is m = A + B/f + C·V/f²; callers pass B·V or C·V already
// multiplied.
inline double law0(double f, double A, double BV) { return A / f + BV / (f * f); }
inline double law3(double f, double A, double B, double CV) { return A + B / f + CV / (f * f); }

// Solves (B−f)m² + A·m + C = 0, which is the law f = B + A/m + C/m² solved for m. A nonzero
// root_sign takes the (−A + √D) root and zero takes the (−A − √D) root.
inline double root_form(double f, double A, double B, double C, int root_sign)
{
    const double s = std::sqrt(A * A - 4 * C * (B - f));
    return root_sign != 0 ? (s - A) / (2 * (B - f)) : (-A - s) / (2 * (B - f));
}

inline bool is_bruker(const ScanParams& s) { return s.source_kind == source_bruker; }
inline bool is_two_term_family(int t)
{
    return t == cal_two_term || t == cal_walking || t == cal_walking_ladder;
}

// Applies the plain law of `type` to the frequency of every point. Types 4 and 5 are
// handled as 0 here; the caller routes real walking conversions elsewhere.
template <class FreqOf>
void plain_law(const ScanParams& s, int type, const double* in, double* out, int n, FreqOf freq_of)
{
    const double A = s.cal_a, B = s.cal_b, C = s.cal_c, V = std::fabs(s.trap_voltage);
    // Bruker two-term results, like cal_root results, are not passed through no_negative.
    if (is_two_term_family(type) && is_bruker(s)) {
        if (C == 0) {
            for (int i = 0; i < n; ++i)
                out[i] = A / (freq_of(in[i]) + B);
        } else {
            for (int i = 0; i < n; ++i)
                out[i] = root_form(freq_of(in[i]), A, B, C, s.root_sign);
        }
    } else if (is_two_term_family(type)) {
        const double BV = B * V;
        for (int i = 0; i < n; ++i)
            out[i] = no_negative(law0(freq_of(in[i]), A, BV));
    } else if (type == cal_root) {
        for (int i = 0; i < n; ++i)
            out[i] = root_form(freq_of(in[i]), A, B, C, s.root_sign);
    } else if (type == cal_three_term) {
        const double CV = C * V;
        for (int i = 0; i < n; ++i)
            out[i] = no_negative(law3(freq_of(in[i]), A, B, CV));
    } else {
        // Type 1 and any unlisted type copy the frequency itself into the output.
        for (int i = 0; i < n; ++i)
            out[i] = freq_of(in[i]);
    }
}

int usable_segments(const ScanParams& s)
{
    // Clamped to both segment_count and the vector's length, and never below 0, so a count larger
    // than the stored table never reads past it.
    return std::max(0, std::min<int>(s.segment_count, static_cast<int>(s.segments.size())));
}

// The frequency is always in-point × df, as in direct mode, whatever the record's detect mode is.
// Within a segment, m = (A + B·V/f)/f, which is law0 with that segment's A and B. The first
// segment that matches wins.
void walking_segments(const double* in, double* out, int n, const ScanParams& s)
{
    const int count = usable_segments(s);
    const double df = s.bandwidth / s.points;
    const double V = std::fabs(s.trap_voltage);
    const calpair* seg = s.segments.data();
    if (s.segment_mode == 2) {
        for (int i = 0; i < n; ++i) {
            const double f = in[i] * df;
            double m = f;  // no segment holds it: the frequency stands
            for (int k = 0; k < count; ++k) {
                // In mode 2 an exact start or end frequency returns the segment's stored m/z, and
                // only frequencies strictly inside a segment use its law.
                if (f == seg[k].startfreq) {
                    m = seg[k].start_mz;
                    break;
                }
                if (f == seg[k].endfreq) {
                    m = seg[k].end_mz;
                    break;
                }
                if (seg[k].startfreq > f && f > seg[k].endfreq) {
                    m = (seg[k].A + seg[k].B * V / f) / f;
                    break;
                }
            }
            out[i] = m;
        }
        return;
    }
    // The segment table goes to the standard-I/O window; only segments that exist.
    const int last = std::min(count - 1, s.segment_count + 1 - s.segment_mode);
    for (int k = 0; k <= last; ++k)
        console_printf("A%i = %f, B%i = %f, startfreq[%i] = %f, endfreq[%i] = %f\n", k, seg[k].A, k,
                       seg[k].B, k, seg[k].startfreq, k, seg[k].endfreq);
    for (int i = 0; i < n; ++i) {
        const double f = in[i] * df;
        double m = f;
        for (int k = 0; k < count; ++k) {
            // The test needs startfreq ≥ f ≥ endfreq, so a segment only matches when its start
            // frequency is the higher of the two; the ends are included.
            if (seg[k].startfreq >= f && f >= seg[k].endfreq) {
                m = (seg[k].A + seg[k].B * V / f) / f;
                break;
            }
        }
        out[i] = m;
    }
}

// Frequency of one point by the detect mode, with `unknown` for an unknown mode.
double point_freq(const ScanParams& s, double point, double unknown)
{
    FreqGrid g;
    return freq_grid(s, &g) ? g.base + g.step * point : unknown;
}

// Frequency of one m/z by the inverse laws shared by Mass_topt and One_mass_topt;
// false for a type without an inverse.
bool inverse_law(const ScanParams& s, double m, double* f)
{
    // The non-Bruker two-term inverse takes the positive root of m·f² − A·f − B·V = 0. Example: A
    // = 1e8, B = 0, m = 500 gives f = 2e8 / 1000 = 200000 Hz. The three-term inverse takes the
    // positive root of (m−A)f² − B·f − C·V = 0. A negative discriminant is raised to 0.
    const double A = s.cal_a, B = s.cal_b, C = s.cal_c, V = std::fabs(s.trap_voltage);
    if (is_two_term_family(s.cal_type)) {
        if (is_bruker(s))
            *f = C == 0 ? A / m - B : A / m + C / (m * m) + B;
        else
            *f = (A + std::sqrt(std::max(0.0, A * A + 4 * m * V * B))) / (2 * m);
        return true;
    }
    if (s.cal_type == cal_root) {
        *f = A / m + C / (m * m) + B;
        return true;
    }
    if (s.cal_type == cal_three_term) {
        *f = (B + std::sqrt(std::max(0.0, B * B + 4 * (m - A) * V * C))) / (2 * (m - A));
        return true;
    }
    return false;
}

}  // namespace

void Pt_tofreq(const double* points, double* freq, int n, const ScanParams& s)
{
    FreqGrid g;
    if (!freq_grid(s, &g))
        return;
    for (int i = 0; i < n; ++i)
        freq[i] = g.base + g.step * points[i];
}

// Only direct mode has an answer here; every other mode gives −1.0, even a known one.
double SPt_tofreq(int point, const ScanParams& s)
{
    if (s.detect_mode != detect_direct)
        return -1.0;
    return point * (s.bandwidth / s.points);
}

void Freq_topt(const double* freq, double* points, int n, const ScanParams& s)
{
    double probe;
    // The probe at 0 Hz only tests that the detect mode is known, so an unknown mode returns
    // before any output is written.
    if (!index_of_freq(s, 0.0, &probe))
        return;
    for (int i = 0; i < n; ++i)
        index_of_freq(s, freq[i], &points[i]);
}

void Pt_tomass(const double* points, double* mz, int n, const ScanParams& s)
{
    if (n <= 0)
        return;
    // Only non-Bruker walking types go to the segments; Bruker walking records take the plain
    // Bruker two-term law further down.
    if ((s.cal_type == cal_walking || s.cal_type == cal_walking_ladder) && !is_bruker(s)) {
        Pt_tomass_walking(points, mz, n, s);
        return;
    }
    FreqGrid g;
    if (!freq_grid(s, &g))
        return;
    const double base = g.base, step = g.step;
    plain_law(s, s.cal_type, points, mz, n, [base, step](double p) { return base + step * p; });
}

void Pt_tomass_walking(const double* points, double* mz, int n, const ScanParams& s)
{
    if (n <= 0)
        return;
    if (usable_segments(s) == 0 || is_bruker(s)) {
        FreqGrid g;
        if (!freq_grid(s, &g))
            return;
        const double base = g.base, step = g.step;
        const int type = s.cal_type == cal_walking || s.cal_type == cal_walking_ladder
                             ? cal_two_term
                             : s.cal_type;
        plain_law(s, type, points, mz, n, [base, step](double p) { return base + step * p; });
        return;
    }
    walking_segments(points, mz, n, s);
}

double SPt_tomass(double point, const ScanParams& s)
{
    // Here an unknown detect mode does not stop the call: the frequency becomes 1.0 and the law is
    // applied to it. An unknown law gives 1.0, and the final no_negative covers every branch,
    // Bruker included.
    const double f = point_freq(s, point, 1.0);
    const double A = s.cal_a, B = s.cal_b, C = s.cal_c, V = std::fabs(s.trap_voltage);
    double m;
    if (is_two_term_family(s.cal_type) && is_bruker(s)) {
        if (C == 0) {
            m = A / (f + B);
        } else {
            m = root_form(f, A, B, C, s.root_sign);
            // With the positive root chosen, a Bruker result below 1 is raised to 1 before the
            // negative check.
            if (s.root_sign != 0 && m < 1.0)
                m = 1.0;
        }
    } else if (is_two_term_family(s.cal_type)) {
        m = law0(f, A, B * V);
    } else if (s.cal_type == cal_root) {
        m = root_form(f, A, B, C, s.root_sign);
    } else if (s.cal_type == cal_three_term) {
        m = law3(f, A, B, C * V);
    } else {
        m = 1.0;
    }
    return no_negative(m);
}

double One_pt_tomass(double point, const ScanParams& s)
{
    const double f = point_freq(s, point, 1.0);
    const double A = s.cal_a, B = s.cal_b, C = s.cal_c, V = std::fabs(s.trap_voltage);
    // Unlike SPt_tomass, cal_root is not handled here and returns the frequency, and Bruker
    // results skip the negative check.
    if (is_two_term_family(s.cal_type) && is_bruker(s))
        return C == 0 ? A / (f + B) : root_form(f, A, B, C, s.root_sign);
    if (is_two_term_family(s.cal_type))
        return no_negative(law0(f, A, B * V));
    if (s.cal_type == cal_three_term)
        return no_negative(law3(f, A, B, C * V));
    return f;
}

void Mass_topt(const double* mz, double* points, int n, const ScanParams& s)
{
    double f;
    // inverse_law at m/z 1 only tests that the law has an inverse; a law without one leaves the
    // output untouched.
    if (n <= 0 || !inverse_law(s, 1.0, &f))
        return;
    double probe;
    const bool known_mode = index_of_freq(s, 0.0, &probe);
    for (int i = 0; i < n; ++i) {
        inverse_law(s, mz[i], &f);
        if (known_mode)
            index_of_freq(s, f, &points[i]);
        else
            points[i] = f;  // an unknown detect mode leaves the frequency in place
    }
}

double SMass_toPt(double mz, const ScanParams& s)
{
    const double A = s.cal_a, B = s.cal_b, C = s.cal_c;
    // A zero trap voltage counts as 1 here, while inverse_law uses |V| as it stands.
    const double Vp = s.trap_voltage == 0 ? 1.0 : std::fabs(s.trap_voltage);
    double f = 1.0;
    if (is_two_term_family(s.cal_type) && !is_bruker(s)) {
        // The rationalised root; with B = 0 the law is m = A/f and its limit is used.
        f = B == 0 ? A / mz : 2 * B * Vp / (std::sqrt(std::max(0.0, A * A + 4 * B * Vp * mz)) - A);
    } else if (s.cal_type == cal_three_term) {
        f = C == 0 ? B / (mz - A)
                   : 2 * C * Vp / (std::sqrt(std::max(0.0, B * B + 4 * C * Vp * (mz - A))) - B);
    } else if (s.cal_type == cal_root || is_two_term_family(s.cal_type)) {
        // cal_root and the Bruker two-term family use inverse_law; any other law keeps f = 1.0.
        inverse_law(s, mz, &f);
    }
    double index = 0;
    if (!index_of_freq(s, f, &index))
        index = 0;
    // Callers use the result as an array index: never negative, never not-a-number.
    return index >= 0 ? index : 0.0;
}

double One_mass_topt(double mz, const ScanParams& s)
{
    double f = 0;
    // cal_root is never inverted here: f stays 0 and maps to the point of 0 Hz. An unknown detect
    // mode returns the frequency itself.
    if (s.cal_type != cal_root) {
        if (!inverse_law(s, mz, &f))
            f = 0;
    }
    double index;
    if (!index_of_freq(s, f, &index))
        return f;
    return index;
}

void GetIndexFromMassXcal(double mz, int* index, const ScanParams& s)
{
    // Example, x_axis {100, 200, 300}: m/z 250 gives 1, m/z 50 gives −1, m/z 300 or 400 gives 2.
    // An empty axis gives −1.
    const int n = std::max(0, std::min<int>(s.points, static_cast<int>(s.x_axis.size())));
    for (int i = 0; i < n; ++i) {
        if (s.x_axis[i] > mz) {
            *index = i - 1;
            return;
        }
    }
    *index = n - 1;
}

void Freq_tomass(const double* freq, double* mz, int n, const ScanParams& s)
{
    if (n <= 0)
        return;
    const int t = s.cal_type;
    if (!is_two_term_family(t) && t != cal_root && t != cal_three_term)
        return;
    // Walking records convert a loose frequency by the record's plain A and B.
    plain_law(s, is_two_term_family(t) ? cal_two_term : t, freq, mz, n, [](double f) { return f; });
}

double axis_value_to_point(double value, int axis_mode, const ScanParams& s, double fallback)
{
    double point = fallback;
    switch (axis_mode) {
    case AXIS_POINT: return value;
    // Example: bandwidth 1e6 and 1 ms give 2000 points. In the m/z and kHz views an unknown law or
    // detect mode leaves `point` at `fallback`.
    case AXIS_TIME: return value * 2.0 * s.bandwidth / 1000.0;
    case AXIS_MASS: Mass_topt(&value, &point, 1, s); return point;
    case AXIS_FREQUENCY: {
        // The axis shows kHz and Freq_topt takes Hz, hence the factor of 1000.
        const double hz = value * 1000.0;
        Freq_topt(&hz, &point, 1, s);
        return point;
    }
    default: return fallback;
    }
}

double point_to_axis_value(double point, int axis_mode, const ScanParams& s)
{
    switch (axis_mode) {
    case AXIS_POINT: return point;
    case AXIS_TIME: return point * 1000.0 / (2.0 * s.bandwidth);
    case AXIS_MASS: return SPt_tomass(point, s);
    case AXIS_FREQUENCY: {
        double hz = 0;
        Pt_tofreq(&point, &hz, 1, s);
        return hz / 1000.0;
    }
    default: return 0;
    }
}
