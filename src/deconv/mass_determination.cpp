#include "deconv/mass_determination.h"

#include "datafiles/conversions.h"
#include "deconv/charge_state.h"
#include "deconv/point_index.h"
#include "deconv/thrash.h"
#include "platform/base/console.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr int kNoiseLevels = 500;
constexpr double kNoiseLevelStep = 0.05;
constexpr int kNoisePasses = 5;
// The spacing from the most abundant isotope back to the monoisotopic one.
constexpr double kMonoStep = 1.00254;
// The isotope span of the newmatch window.
constexpr double kSpanStep = 1.0029;
constexpr double kPlacedFom = 15.0;
// The isotope spacing of the fits.
constexpr double kIsotopeStep = 1.00235;
// The reliability a charge-1 fit must lose to for a higher charge to win.
constexpr double kMassMinFit = 0.5;
// The power of a rival fit's FOM in its share.
constexpr double kRivalPower = 3.0;
// An apex is measured when it stands this far above the baseline, in twice the noise width.
constexpr double kLeastMeasured = 1.5;
// THRASH's noise window lies this far above the m/z it is asked for: asked for this much below
// the bracket's middle, it is centred on the bracket.
constexpr double kNoiseWindowCentre = (kThrashNoiseAbove - kThrashNoiseBelow) / 2;
// Points a peak's width is looked for on either side of its apex.
constexpr long kWidthReach = 64;

int most_abundant(double mz, int z, const AveragineTable& table, const EnvelopeOptions& envelope,
                  double trap_voltage)
{
    double env[kEnvelopeSlots];
    return static_cast<int>(
        distrib_calculation(mz, z, env, envelope_most_abundant, table, envelope, trap_voltage));
}

// The masses of a cluster whose most abundant isotope sits at `point`.
MassResult finish(const ScanParams& sp, MassResult r, long point, const AveragineTable& table,
                  const EnvelopeOptions& envelope)
{
    const long last = static_cast<long>(sp.data.size()) - 1;
    r.point = std::clamp(point, 0L, std::max(0L, last));
    r.abundant_mz = One_pt_tomass(static_cast<double>(r.point), sp);
    r.abundant_index = most_abundant(r.abundant_mz, r.z, table, envelope, sp.trap_voltage);
    r.mono_mz = r.abundant_mz - r.abundant_index * kMonoStep / r.z;
    // The neutral-mass rule of the envelopes and of THRASH, so that what is shown is what the
    // sequence is matched with.
    r.mono_mass = envelope_neutral_mass(r.mono_mz, r.z, sp.trap_voltage);
    r.abundant_mass = r.mono_mass + r.abundant_index * kMonoStep;
    r.rl = convert_FOM_to_RL(r.fom, r.z);
    return r;
}

}  // namespace

double mass_noise_width(const ScanParams& spectrum, long from, long to)
{
    const long last = static_cast<long>(spectrum.data.size()) - 1;
    if (last < 0)
        return 0;
    if (from > to)
        std::swap(from, to);
    from = std::clamp(from, 0L, last);
    to = std::clamp(to, 0L, last);
    std::vector<float> v(spectrum.data.begin() + from, spectrum.data.begin() + to + 1);
    std::sort(v.begin(), v.end());
    // prefix[n]: the sum of the n smallest values, each rounded.
    std::vector<double> prefix(v.size() + 1, 0.0);
    for (std::size_t i = 0; i < v.size(); ++i)
        prefix[i + 1] = prefix[i] + static_cast<double>(std::lround(v[i]));
    std::vector<double> h(kNoiseLevels);
    for (int i = 0; i < kNoiseLevels; ++i) {
        const auto level = static_cast<float>(kNoiseLevelStep * (i + 1));
        const auto below = std::lower_bound(v.begin(), v.end(), level) - v.begin();
        h[static_cast<std::size_t>(i)] = prefix[static_cast<std::size_t>(below)];
    }
    for (int pass = 0; pass < kNoisePasses; ++pass) {
        const std::vector<double> c = h;
        for (int i = 2; i <= kNoiseLevels - 6; ++i) {
            const auto u = static_cast<std::size_t>(i);
            h[u] = (c[u - 2] + c[u - 1] + c[u] + c[u + 1] + c[u + 2]) / 5;
        }
    }
    std::vector<double> d(kNoiseLevels);
    for (int i = 1; i < kNoiseLevels - 1; ++i) {
        const auto u = static_cast<std::size_t>(i);
        d[u] = (h[u + 1] - h[u - 1]) / 2;
    }
    d[0] = (-3 * h[0] + 4 * h[1] - h[2]) / 2;
    const auto n = static_cast<std::size_t>(kNoiseLevels - 1);
    d[n] = (3 * h[n] - 4 * h[n - 1] + h[n - 2]) / 2;
    const double top = *std::max_element(d.begin(), d.end());
    double w = 0;
    for (double x : d)
        if (x > top / 2)
            w += x;
    return w * 0.5 * kNoiseLevelStep;
}

namespace {

// The charge scoring's charge of the bracket low .. high, at most `max_charge`.
int bracket_charge(ScanParams& sp, double low, double high, int max_charge)
{
    const int zmax = std::max(0, max_charge);
    const auto points = static_cast<std::size_t>(zmax) * kChargePointsPerUnit;
    std::vector<double> fourier(points), autocorr(points), product(points);
    const int charge = charge_scores(static_cast<float>(low), static_cast<float>(high), zmax,
                                     fourier.data(), autocorr.data(), product.data(), &sp);
    console_printf("roundcharge: %i\n", charge);
    return charge;
}

// What the fits of a bracket read: the spectrum, the envelopes, the local baseline and noise
// width, the width and m/z of the bracket's tallest peak, and the slots of the scan.
struct BracketFit {
    const ScanParams& sp;
    double low = 0, high = 0;
    const AveragineTable& table;
    const EnvelopeOptions& envelope;
    double baseline = 0;
    double noise_width = 0;
    double peak_width = 0;
    double tallest_mz = 0;
    int slots = 0;
};

// The fit reads the local baseline and noise width, as THRASH's does: with a baseline of 0 and
// no valley terms, a placement on noise, or between the isotope peaks, fits the shape of what it
// reads as well as one on the cluster.
BracketFit measure_bracket(const ScanParams& sp, double low, double high,
                           const AveragineTable& table, const EnvelopeOptions& envelope)
{
    BracketFit b{sp, low, high, table, envelope};
    const long p_hi = to_index(One_mass_topt(low, sp));
    const long p_lo = to_index(One_mass_topt(high, sp));
    const long last = static_cast<long>(sp.data.size()) - 1;
    double next = 0, width = 0;
    int known = 0;
    b.baseline = CalculateThrashNoise((low + high) / 2 - kNoiseWindowCentre, &next, &width, 0.0, 0,
                                      &known, sp);
    b.noise_width = known ? width : mass_noise_width(sp, p_lo, p_hi);
    long tallest = std::clamp(std::min(p_hi, p_lo), 0L, std::max(0L, last));
    for (long i = tallest + 1; i <= std::min(std::max(p_hi, p_lo), last); ++i)
        if (sp.data[static_cast<std::size_t>(i)] > sp.data[static_cast<std::size_t>(tallest)])
            tallest = i;
    b.peak_width = peak_width_mz(sp, sp.data, tallest, b.baseline, kWidthReach);
    b.tallest_mz = One_pt_tomass(static_cast<double>(tallest), sp);
    const long span = std::labs(p_hi - p_lo) + 1;
    b.slots = static_cast<int>(std::min<long>(span, std::numeric_limits<int>::max() / 4));
    return b;
}

// Whether the envelope whose most abundant isotope sits at `point` (charge z) has an isotope on
// the tallest peak: within a quarter of an isotope spacing of one of its isotopes.
bool covers_tallest(const BracketFit& b, long point, int z)
{
    const double m = One_pt_tomass(static_cast<double>(point), b.sp);
    double env[kEnvelopeSlots];
    const int a = static_cast<int>(distrib_calculation(m, z, env, envelope_most_abundant, b.table,
                                                       b.envelope, b.sp.trap_voltage));
    const int count = envelope_isotope_count_of(env);
    const double mono = m - a * kMonoStep / z;
    const long k = std::lround((b.tallest_mz - mono) * z / kSpanStep);
    return k >= 0 && k < count &&
           std::abs(b.tallest_mz - (mono + k * kSpanStep / z)) <= kSpanStep / (4.0 * z);
}

// The fit of a bracket at one charge: its best slot, the slot's FOM, the point where the slot's
// position put the most abundant isotope, and the envelope it placed (whose most abundant index
// steps back from that point to the monoisotopic one).
struct ChargeFit {
    int z = 0;
    double fom = 0;
    int slot = 0;
    long point = 0;
    std::array<double, kEnvelopeSlots> envelope{};
    int abundant_index = 0;
};

// The best slot of a scan whose envelope covers the tallest peak of the bracket. A fit that leaves
// the tallest peak out (one that starts at its second isotope) explains less of the bracket than
// one that covers it, however well the shape of the rest fits: the best fit that covers it wins.
// Where a position put the most abundant isotope: the first slot also holds the positions past
// the end of the range (`end`), which its own point would report too low.
void take_covering_fit(const BracketFit& b, const EnvelopeFitResult& fit, double end, ChargeFit& f)
{
    auto point_of_slot = [&](int slot) {
        return fit.placed.empty() ? to_index(One_mass_topt(end, b.sp) + slot)
                                  : fit.placed[static_cast<std::size_t>(slot)];
    };
    f.slot = fit.best_slot();
    f.fom = fit.best_fom();
    int covering = -1;
    for (int i = 0; i < static_cast<int>(fit.fom.size()); ++i) {
        const double fom = fit.fom[static_cast<std::size_t>(i)];
        if (fom > 0 && (covering < 0 || fom > fit.fom[static_cast<std::size_t>(covering)]) &&
            covers_tallest(b, point_of_slot(i), f.z))
            covering = i;
    }
    if (covering >= 0) {
        f.slot = covering;
        f.fom = fit.fom[static_cast<std::size_t>(covering)];
    }
    f.point = point_of_slot(f.slot);
}

EnvelopeFitResult scan(const BracketFit& b, const double* env, int z, double low, double high,
                       int slots)
{
    return match({.baseline = b.baseline,
                  .noise_width = b.noise_width,
                  .sn_threshold = 0.0,
                  .z = z,
                  .low_mz = low,
                  .high_mz = high,
                  .slots = slots,
                  .valley_terms = true,
                  .envelope = env,
                  .peak_width = b.peak_width},
                 b.sp);
}

// The FOM scan of the averagine envelope along the bracket at charge z; `show` prints the
// envelope and the scanned range.
ChargeFit fit_at(const BracketFit& b, int z, bool show)
{
    const ScanParams& sp = b.sp;
    const double start = b.low - most_abundant(b.low, z, b.table, b.envelope, sp.trap_voltage) /
                                     static_cast<double>(z);
    const double end = b.high - most_abundant(b.high, z, b.table, b.envelope, sp.trap_voltage) /
                                    static_cast<double>(z);
    ChargeFit f;
    f.z = z;
    double* env = f.envelope.data();
    const int count = static_cast<int>(distrib_calculation(start, z, env, envelope_isotope_count,
                                                           b.table, b.envelope, sp.trap_voltage));
    f.abundant_index = static_cast<int>(distrib_calculation(start, z, env, envelope_most_abundant,
                                                            b.table, b.envelope, sp.trap_voltage));
    if (show)
        for (int c2 = 0; c2 < count; ++c2)
            console_printf("distrib[c2]: %f\n", env[c2]);
    EnvelopeFitResult fit;
    if (count > 0)
        fit = scan(b, env, z, start, end, b.slots);
    if (show)
        console_printf("start: %f end: %f\n", start, end);
    take_covering_fit(b, fit, end, f);
    return f;
}

// The chosen fit's envelope placed `steps` isotopes from it: its best FOM there and where it put
// the most abundant isotope.
ChargeFit offset_fit(const BracketFit& b, const ChargeFit& f, int steps)
{
    const double s = kIsotopeStep / f.z;
    const double abundant = One_pt_tomass(static_cast<double>(f.point), b.sp);
    const double mono = abundant - f.abundant_index * s + steps * s;
    const double low = mono - s / 4, high = mono + s / 4;
    const long a = to_index(One_mass_topt(low, b.sp)), c = to_index(One_mass_topt(high, b.sp));
    const EnvelopeFitResult fit =
        scan(b, f.envelope.data(), f.z, low, high, static_cast<int>(std::labs(a - c) + 2));
    ChargeFit o = f;
    o.slot = fit.best_slot();
    o.fom = fit.best_fom();
    o.point = fit.placed.empty() ? to_index(One_mass_topt(abundant + steps * s, b.sp))
                                 : fit.placed[static_cast<std::size_t>(o.slot)];
    return o;
}

// The share of the reliability the chosen fit keeps beside fits nearly as good: its weight 1
// among the rivals' weights, a rival weighing its FOM over the fit's, cubed: a rival at a fifth of
// the FOM costs under 1 %, one at half about 11 %, one that fits as well half.
double rival_weight(double fom, double rival)
{
    return fom > 0 && rival > 0 ? std::pow(rival / fom, kRivalPower) : 0.0;
}

// The tallest value within a quarter of an isotope spacing of m/z `mz`, above the baseline.
double height_near(const BracketFit& b, double mz, int z)
{
    const double q = kIsotopeStep / (4.0 * z);
    const long last = static_cast<long>(b.sp.data.size()) - 1;
    const long a = to_index(One_mass_topt(mz - q, b.sp)), c = to_index(One_mass_topt(mz + q, b.sp));
    double top = 0;
    for (long i = std::max(0L, std::min(a, c)); i <= std::min(last, std::max(a, c)); ++i)
        top = std::max(top, static_cast<double>(b.sp.data[static_cast<std::size_t>(i)]));
    return top - b.baseline;
}

// A peak one isotope below the fitted monoisotopic one, which an averagine envelope cannot have:
// its height over the height the fit expects of its own first isotope (0 when it does not stand
// out of the noise, or when that first isotope is too weak to compare it with). A composition far
// from averagine (rich in sulfur) is fitted an isotope up, its own monoisotopic peak left there.
double peak_below_share(const BracketFit& b, const ChargeFit& f, double least)
{
    const double* env = f.envelope.data();
    const int count = envelope_isotope_count_of(env);
    if (count < 1 || !(env[f.abundant_index] > 0))
        return 0;
    const double s = kIsotopeStep / f.z;
    const double abundant = One_pt_tomass(static_cast<double>(f.point), b.sp);
    const double mono = abundant - f.abundant_index * s;
    const double first = height_near(b, abundant, f.z) * env[0] / env[f.abundant_index];
    const double below = height_near(b, mono - s, f.z);
    if (!(first > 2 * least) || !(below > least))
        return 0;
    return below / first;
}

}  // namespace

MassResult mass_from_bracket(ScanParams& sp, double low, double high, const AveragineTable& table,
                             const MassOptions& options)
{
    MassResult r;
    sp.use_working_copy = 0;
    EnvelopeOptions envelope = options.envelope;
    envelope.offset = 0;
    r.charge_found = bracket_charge(sp, low, high, options.max_charge);
    const BracketFit b = measure_bracket(sp, low, high, table, envelope);
    r.noise_width = b.noise_width;

    // The charge scoring truncates its peak to a whole charge and, over narrow isotope peaks,
    // may pick a harmonic: its neighbours and whole divisors are fitted too, and the choice among
    // them is THRASH's.
    const int found = r.charge_found < 1 ? 1 : r.charge_found;
    std::vector<int> charges = {found};
    for (int d = 2; d <= found; ++d)
        if (found % d == 0)
            charges.push_back(found / d);
    if (found > 1)
        charges.push_back(found - 1);
    if (found < std::max(1, options.max_charge) || found == 1)
        charges.push_back(found + 1);
    std::sort(charges.begin(), charges.end());
    charges.erase(std::unique(charges.begin(), charges.end()), charges.end());
    std::vector<ChargeFit> fits;
    fits.reserve(charges.size());
    for (int z : charges)
        fits.push_back(fit_at(b, z, z == found));
    const int lowest = charges.front();
    std::vector<double> foms(static_cast<std::size_t>(charges.back() - lowest + 1), 0.0);
    for (const ChargeFit& f : fits)
        foms[static_cast<std::size_t>(f.z - lowest)] = std::max(0.0, f.fom);
    const ChargeFit& first = fits[static_cast<std::size_t>(
        std::find(charges.begin(), charges.end(), found) - charges.begin())];
    const int chosen = thrash_scan_choice(foms, lowest, found, first.fom, kMassMinFit);
    const ChargeFit& best =
        *std::find_if(fits.begin(), fits.end(), [&](const ChargeFit& f) { return f.z == chosen; });
    console_printf("max_index: %i\n", best.slot);

    r.z = best.z;
    r.slot = best.slot;
    r.fom = std::max(0.0, best.fom);

    // The rivals: the neighbouring charges, and the same envelope an isotope either way wherever
    // the bracket let the fit go (a better fit there than inside the bracket warns too). The
    // offset below weighs at least as much as the peak the fit leaves below its first isotope.
    double weights = 1.0;
    for (const ChargeFit& f : fits)
        if (std::abs(f.z - best.z) == 1)
            weights += rival_weight(r.fom, f.fom);
    const double least = 2 * b.noise_width * kLeastMeasured;
    weights += std::max(rival_weight(r.fom, offset_fit(b, best, -1).fom),
                        peak_below_share(b, best, least));
    weights += rival_weight(r.fom, offset_fit(b, best, 1).fom);
    r.rival_share = 1.0 / weights;

    // The monoisotopic m/z steps back from the placed most abundant isotope by the index of the
    // envelope the fit placed, and moves onto the measured apexes of its peaks.
    const long last = static_cast<long>(sp.data.size()) - 1;
    r.point = std::clamp(best.point, 0L, std::max(0L, last));
    const double placed = One_pt_tomass(static_cast<double>(r.point), sp);
    r.abundant_index = best.abundant_index;
    const double placed_mono = thrash_mono_mz(placed, best.abundant_index, r.z);
    r.mono_mz = apex_refined_mono_mz(sp, sp.data, placed_mono, r.z, best.envelope.data(),
                                     b.baseline, least);
    r.abundant_mz = placed + (r.mono_mz - placed_mono);
    r.mono_mass = envelope_neutral_mass(r.mono_mz, r.z, sp.trap_voltage);
    r.abundant_mass = r.mono_mass + r.abundant_index * kMonoStep;
    r.rl = convert_FOM_to_RL(r.fom, r.z) * r.rival_share;
    return r;
}

MassResult mass_from_slot(ScanParams& sp, double slot_x, double charge, double begin_mz,
                          double end_mz, const AveragineTable& table, const MassOptions& options)
{
    MassResult r;
    EnvelopeOptions envelope = options.envelope;
    envelope.offset = 0;
    r.z = std::max(1, static_cast<int>(std::lround(charge)));
    r.charge_found = r.z;
    const int a = most_abundant(begin_mz, r.z, table, envelope, sp.trap_voltage);
    r.slot = static_cast<int>(std::lround(slot_x));
    const double point = std::round(slot_x) + One_mass_topt(end_mz - a * kSpanStep / r.z, sp);
    r.fom = kPlacedFom;
    return finish(sp, r, to_index(point), table, envelope);
}

MassTexts mass_texts(const MassResult& r)
{
    return cluster_texts(r.z, r.mono_mz, r.abundant_mz, r.mono_mass, r.abundant_mass,
                         r.abundant_index, r.rl);
}

NewmatchWindow newmatch_window(const ScanParams& sp, double begin_mz, double end_mz, int z,
                               const AveragineTable& table, const EnvelopeOptions& envelope)
{
    NewmatchWindow w;
    const int a = most_abundant(begin_mz, z, table, envelope, sp.trap_voltage);
    const double shift = a * kSpanStep / z;
    w.low_mz = begin_mz - shift;
    w.high_mz = end_mz - shift;
    w.first_point = to_index(One_mass_topt(w.high_mz, sp));
    const long other = to_index(One_mass_topt(w.low_mz, sp));
    const long span = std::labs(other - w.first_point) + 1;
    w.slots = static_cast<int>(std::min<long>(span, std::numeric_limits<int>::max() / 4));
    return w;
}

std::vector<double> newmatch_scores(ScanParams& sp, double begin_mz, double end_mz, int z,
                                    const AveragineTable& table, const EnvelopeOptions& options)
{
    EnvelopeOptions envelope = options;
    envelope.offset = 0;
    const NewmatchWindow w = newmatch_window(sp, begin_mz, end_mz, z, table, envelope);
    const double noise_width = mass_noise_width(sp, w.first_point, w.first_point + w.slots - 1);
    double env[kEnvelopeSlots];
    const int count = static_cast<int>(distrib_calculation(w.low_mz, z, env, envelope_isotope_count,
                                                           table, envelope, sp.trap_voltage));
    EnvelopeFitResult fit;
    if (count > 0)
        fit = match({.baseline = 0.0,
                     .noise_width = noise_width,
                     .sn_threshold = 0.0,
                     .z = z,
                     .low_mz = w.low_mz,
                     .high_mz = w.high_mz,
                     .slots = w.slots,
                     .valley_terms = false,
                     .envelope = env},
                    sp);
    fit.fom.resize(static_cast<std::size_t>(std::max(0, w.slots)), 0.0);
    return fit.fom;
}

double testpeak_mono_mz(const ScanParams& sp, double begin_mz, double end_mz, int z, double slot_x,
                        const AveragineTable& table, const EnvelopeOptions& options)
{
    EnvelopeOptions envelope = options;
    envelope.offset = 0;
    const NewmatchWindow w = newmatch_window(sp, begin_mz, end_mz, z, table, envelope);
    const long last = static_cast<long>(sp.data.size()) - 1;
    const long pt = std::clamp(w.first_point + std::lround(slot_x), 0L, std::max(0L, last));
    const double m = One_pt_tomass(static_cast<double>(pt), sp);
    const int a = most_abundant(m, z, table, envelope, sp.trap_voltage);
    return m - a * kSpanStep / z;
}
