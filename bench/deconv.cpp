// The envelope fit of THRASH against its charge step, on a 2^22-point spectrum at 212 kHz with
// the default calibration (about 940 points per m/z at m/z 1000) holding a 10-kDa averagine
// cluster of charge 10:
//   charge   the charge scores of combo_cd (charge_scores) over the apex +/- 0.6 m/z, Maximum
//            Charge 20: THRASH's charge step, the baseline;
//   match    the FOM scan at charge 10 over the fit range of THRASH's first fit (the 2a isotope
//            steps below the apex, slots over a isotope steps on either side).
// Target: match within 1.5x of the charge step ("ratio" of BM_MatchVsCharge = match / charge,
// measured pair by pair, see paired.h).
//
// THRASH against its own per-cluster work, on the same grid holding 500 separate averagine
// clusters of charges 1 to 10 at apex S/N 20 to 200 (units of twice the noise width) in Gaussian
// noise between m/z 600 and 1800:
//   per_cluster  for each cluster one charge_scores at its apex and one match at its true charge
//                over the fit range of THRASH's first fit: the baseline;
//   thrash       a silent THRASH run over m/z 600 to 1800, without a sequence.
// Target: thrash within 4x of per_cluster ("ratio" of BM_ThrashVsClusters = thrash /
// per_cluster). "recalled" counts the windows whose evaluation the run took from an earlier look
// at the same window.
//
// THRASH on every core, on the same grid holding 50 proteoforms of 8 to 26 kDa, five of each of
// ten proteins whose envelopes overlap, at one or two charges (94 clusters between m/z 600 and
// 1800), in Gaussian noise:
//   one    a silent THRASH run over m/z 600 to 1800 (charges up to 30, peak level 3, so that
//          weak windows and overlapping envelopes call for the charge scans where the time goes)
//          with its charge scans on one thread: the baseline;
//   eight  the same run with each charge scan spread over eight worker slots.
// Target: eight 0.6 s or less with the same rows as one ("ratio" of BM_ThrashThreads =
// eight / one; "same" is 1 when both runs gave the same rows).
//
// Sequence matching against a digest, on a 1000-residue sequence digested by Pepsin (every
// residue a peptide: 500,499 runs of consecutive peptides) and a mass 1 mDa from one of its runs:
//   scan     one linear pass over the run list comparing each run's mass with the measured mass
//            within 10 ppm: the baseline;
//   assign   assign_thrash of that mass (the molecule, then every run, the matches filed).
// Target: assign within 1.5x of scan ("ratio" of BM_AssignVsRunScan = assign / scan).
//
// The charge deconvolution of a region, on 2^17 points from m/z 2110 down to 985 holding the
// charge states 12+ to 25+ of a 25-kDa protein as broad peaks (isotopes not resolved):
//   rank     indexx of the region's intensities: the rank table every run builds, the baseline;
//   highz    the deconvolution with the high-charge method (Poorly Resolved Isotopic Peaks)
//            without drawing.
// Target: highz within 10x of rank ("ratio" of BM_ChargeDeconvolutionVsRank = highz / rank).
#include "paired.h"

#include <benchmark/benchmark.h>

#include "charge_series_fixture.h"
#include "datafiles/conversions.h"
#include "deconv/charge_deconvolution.h"
#include "deconv/charge_state.h"
#include "deconv/deconv_state.h"
#include "deconv/envelope_fit.h"
#include "deconv/protein_sequence.h"
#include "deconv/region_charge.h"
#include "deconv/spectrum_region.h"
#include "deconv/thrash.h"
#include "isotope_reference.h"
#include "platform/analysis/sorting.h"
#include "shell/shell_state.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

struct Setup {
    ScanParams spectrum;
    double apex_mz = 0;
    double envelope[kEnvelopeSlots] = {};
    double low = 0, high = 0;
    int slots = 0;
};

const Setup& setup()
{
    static const Setup s = [] {
        Setup u;
        u.spectrum = isoref::empty_spectrum();
        const std::string formula = isoref::averagine_formula(10000.0);
        const isoref::Cluster c = isoref::add_cluster(u.spectrum, formula, 10, 1000.0);
        u.apex_mz = One_pt_tomass(static_cast<double>(c.apex_point), u.spectrum);
        // The theoretical envelope: the cluster's own pattern, to its 1 % end.
        AveragineTable table;
        const std::vector<double> bins = isoref::neutron_bins(formula, kAveragineColumns, 1e-9);
        for (auto& row : table.row)
            std::copy(bins.begin(), bins.end(), row.begin());
        const int a = static_cast<int>(
            distrib_calculation(u.apex_mz, 10, u.envelope, envelope_most_abundant, table, {}, 1.0));
        const double step = 1.00235 / 10;
        u.low = u.apex_mz - 2 * a * step;
        u.high = u.apex_mz;
        u.slots = static_cast<int>(One_mass_topt(u.apex_mz - a * step, u.spectrum)) -
                  static_cast<int>(One_mass_topt(u.apex_mz + a * step, u.spectrum)) + 1;
        distrib_calculation(u.low, 10, u.envelope, envelope_isotope_count, table, {}, 1.0);
        return u;
    }();
    return s;
}

void BM_MatchVsCharge(benchmark::State& state)
{
    const Setup& u = setup();
    constexpr int zmax = 20;
    const std::size_t points = static_cast<std::size_t>(kChargePointsPerUnit) * zmax;
    std::vector<double> fourier(points), autocorr(points), product(points);
    int charge = 0;
    double best = 0;
    measure_pairs(state,
                  PairedSide{"match",
                             [&] {
                                 best = match({.baseline = 0.0,
                                               .noise_width = 1.0,
                                               .sn_threshold = 10.0,
                                               .z = 10,
                                               .low_mz = u.low,
                                               .high_mz = u.high,
                                               .slots = u.slots,
                                               .envelope = u.envelope},
                                              u.spectrum)
                                            .best_fom();
                             }},
                  PairedSide{"charge", [&] {
                                 charge = charge_scores(u.apex_mz - 0.6, u.apex_mz + 0.6, zmax,
                                                        fourier.data(), autocorr.data(),
                                                        product.data(), &u.spectrum);
                             }});
    state.counters["charge"] = charge;
    state.counters["fom"] = best;
    state.counters["slots"] = u.slots;
}
BENCHMARK(BM_MatchVsCharge)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(bench_min_time(2.0));

// The 500-cluster spectrum, the shipped averagine table and each cluster's apex and charge.
struct ClusterField {
    ScanParams spectrum;
    AveragineTable table;
    std::vector<double> apex_mz;
    std::vector<int> charge;
};

// An empty spectrum of noise around 10 (drawn from `gen`) and the averagine table.
ClusterField noise_field(std::mt19937& gen)
{
    ClusterField u;
    u.spectrum = isoref::empty_spectrum();
    std::normal_distribution<double> noise(10.0, 1.0);
    for (float& v : u.spectrum.data)
        v = static_cast<float>(std::max(0.0, noise(gen)));
    std::string error;
    read_averagine_file(std::string(TAVIX_SOURCE_DIR) + "/src/deconv/" + kAveragineFileName,
                        u.table, error);
    return u;
}

const ClusterField& cluster_field()
{
    static const ClusterField f = [] {
        std::mt19937 gen(5);
        ClusterField u = noise_field(gen);
        constexpr int kClusters = 500;
        const double two_w = 2 * 1.1774;
        for (int i = 0; i < kClusters; ++i) {
            const int z = 1 + i % 10;
            const double mz = 601.0 + 2.4 * i;
            const double sn = 20.0 + 180.0 * ((i * 37) % kClusters) / (kClusters - 1.0);
            const isoref::Cluster c = isoref::add_cluster(
                u.spectrum, isoref::averagine_formula(z * mz - z * 1.00727), z, sn * two_w);
            u.apex_mz.push_back(One_pt_tomass(static_cast<double>(c.apex_point), u.spectrum));
            u.charge.push_back(z);
        }
        return u;
    }();
    return f;
}

void BM_ThrashVsClusters(benchmark::State& state)
{
    const ClusterField& f = cluster_field();
    constexpr int zmax = 20;
    const std::size_t points = static_cast<std::size_t>(kChargePointsPerUnit) * zmax;
    std::vector<double> fourier(points), autocorr(points), product(points);
    ScanParams copy = f.spectrum;
    int hits = 0, recalled = 0;
    double found = 0;
    measure_pairs(state,
                  PairedSide{"thrash",
                             [&] {
                                 ThrashSink sink;
                                 ThrashOptions o;
                                 o.silent = 1;
                                 const ThrashOutcome out = run_thrash(copy, o, f.table, sink);
                                 hits = out.hits;
                                 recalled = out.recalled;
                             },
                             [&] { create_thrash_results(); }},
                  PairedSide{"per_cluster", [&] {
                                 found = 0;
                                 for (std::size_t i = 0; i < f.apex_mz.size(); ++i) {
                                     const double apex = f.apex_mz[i];
                                     const int z = f.charge[i];
                                     found += charge_scores(apex - 0.6, apex + 0.6, zmax,
                                                            fourier.data(), autocorr.data(),
                                                            product.data(), &f.spectrum);
                                     double env[kEnvelopeSlots];
                                     const int a = static_cast<int>(distrib_calculation(
                                         apex, z, env, envelope_most_abundant, f.table, {}, 1.0));
                                     const double step = 1.00235 / z;
                                     const double low = a > 0 ? apex - 2 * a * step : apex - step;
                                     const double high = apex + (a > 0 ? a : 1) * step;
                                     const double slot_low = a > 0 ? apex - a * step : low;
                                     const double slot_high = a > 0 ? apex + a * step : high;
                                     const int slots =
                                         static_cast<int>(One_mass_topt(slot_low, f.spectrum)) -
                                         static_cast<int>(One_mass_topt(slot_high, f.spectrum)) + 1;
                                     distrib_calculation(low, z, env, envelope_isotope_count,
                                                         f.table, {}, 1.0);
                                     match({.baseline = 10.0,
                                            .noise_width = 1.1774,
                                            .sn_threshold = 10.0,
                                            .z = z,
                                            .low_mz = low,
                                            .high_mz = high,
                                            .slots = slots,
                                            .envelope = env},
                                           f.spectrum);
                                 }
                             }});
    state.counters["hits"] = hits;
    state.counters["recalled"] = recalled;
    state.counters["clusters"] = static_cast<double>(f.apex_mz.size());
}
BENCHMARK(BM_ThrashVsClusters)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The 94-cluster spectrum of 50 proteoforms.
const ClusterField& proteoform_field()
{
    static const ClusterField f = [] {
        std::mt19937 gen(9);
        ClusterField u = noise_field(gen);
        const double two_w = 2 * 1.1774;
        std::uniform_real_distribution<double> sn_of(20.0, 200.0);
        // Ten proteins, five proteoforms each (the bare chain, acetylated, phosphorylated, twice
        // oxidised, glycated), whose envelopes overlap at one charge; two charges each, the last
        // six proteoforms one.
        const double modifications[] = {0.0, 42.0106, 79.9663, 31.9898, 162.0528};
        for (int p = 0; p < 10; ++p) {
            const double base = 8000.0 + 2000.0 * p;
            const int first = static_cast<int>(std::ceil(base / 1500.0));
            for (int m = 0; m < 5; ++m) {
                const double mass = base + modifications[m];
                const int states = 5 * p + m < 44 ? 2 : 1;
                for (int z = first; z < first + states; ++z) {
                    const isoref::Cluster c = isoref::add_cluster(
                        u.spectrum, isoref::averagine_formula(mass), z, sn_of(gen) * two_w);
                    u.apex_mz.push_back(
                        One_pt_tomass(static_cast<double>(c.apex_point), u.spectrum));
                    u.charge.push_back(z);
                }
            }
        }
        return u;
    }();
    return f;
}

void BM_ThrashThreads(benchmark::State& state)
{
    const ClusterField& f = proteoform_field();
    ScanParams copy = f.spectrum;
    std::vector<ThrashResult> rows[2];
    int hits = 0, scans = 0;
    auto side = [&](int threads, int which) {
        return PairedSide{threads == 1 ? "one" : "eight",
                          [&, threads, which] {
                              ThrashSink sink;
                              ThrashOptions o;
                              o.silent = 1;
                              o.end_charge = 30;
                              o.max_charge = 30;
                              o.max_mass = 30000;
                              o.peak_level = 3;
                              o.threads = threads;
                              const ThrashOutcome out = run_thrash(copy, o, f.table, sink);
                              hits = out.hits;
                              scans = out.scans;
                              rows[which].assign(thrash_results.begin(),
                                                 thrash_results.begin() + thrash_count);
                          },
                          [&] { create_thrash_results(); }};
    };
    measure_pairs(state, side(8, 1), side(1, 0));
    bool same = rows[0].size() == rows[1].size();
    for (std::size_t i = 0; same && i < rows[0].size(); ++i)
        same = rows[0][i].charge == rows[1][i].charge && rows[0][i].mono_mz == rows[1][i].mono_mz &&
               rows[0][i].rl == rows[1][i].rl;
    state.counters["hits"] = hits;
    state.counters["scans"] = scans;
    state.counters["clusters"] = static_cast<double>(f.charge.size());
    state.counters["same"] = same ? 1 : 0;
}
BENCHMARK(BM_ThrashThreads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A random 1000-residue sequence built for Pepsin, and a measured mass near one of its runs.
struct DigestSetup {
    SequenceData sequence;
    double measured = 0;
};

const DigestSetup& digest_setup()
{
    static const DigestSetup d = [] {
        DigestSetup u;
        const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
        std::mt19937 gen(7);
        std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
        for (int i = 0; i < 1000; ++i)
            u.sequence.text += letters[pick(gen)];
        u.sequence.length = 1000;
        u.sequence.loaded = 1;
        build_fragment_tables(u.sequence, kNTermHydrogen, kCTermFreeAcid);
        build_digest(u.sequence, fragment_pepsin);
        finish_sequence_build(u.sequence, fragment_pepsin);
        u.measured = u.sequence.runs[u.sequence.runs.size() / 3].mass + 0.001;
        return u;
    }();
    return d;
}

void BM_AssignVsRunScan(benchmark::State& state)
{
    const DigestSetup& d = digest_setup();
    SequenceData seq = d.sequence;
    const SequenceMatchSettings settings{10.0, 1e-6, true};
    constexpr int z = 5;
    const double mz = (d.measured + z * kThrashProton) / z;
    long scanned = 0;
    int found = 0;
    measure_pairs(state,
                  PairedSide{"assign",
                             [&] {
                                 assign_thrash(seq, mz, z, 1.0, settings, found);
                                 benchmark::DoNotOptimize(seq.match_count);
                             }},
                  PairedSide{"scan", [&] {
                                 const double tol =
                                     settings.tolerance * settings.units * d.measured;
                                 scanned = 0;
                                 for (const SequenceRun& r : seq.runs)
                                     if (std::abs(r.mass - d.measured) < tol)
                                         ++scanned;
                                 benchmark::DoNotOptimize(scanned);
                             }});
    state.counters["runs"] = static_cast<double>(d.sequence.runs.size());
    state.counters["matches"] = seq.match_count;
    state.counters["scan_matches"] = static_cast<double>(scanned);
}
BENCHMARK(BM_AssignVsRunScan)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench_min_time(2.0));

// 2^20 points from m/z 1806 (point 0) down to 599, m/z = 5e7 / f.
const ScanParams& region_spectrum()
{
    static const ScanParams s = [] {
        ScanParams u;
        u.points = 1 << 20;
        u.detect_mode = detect_heterodyne_below;
        u.ref_freq = 27680.0;
        u.bandwidth = 0.0532 * u.points;
        u.cal_type = cal_two_term;
        u.cal_a = 5e7;
        u.cal_b = 0;
        u.domain = domain_frequency_mz;
        u.data.resize(static_cast<std::size_t>(u.points));
        std::mt19937 gen(7);
        std::normal_distribution<double> noise(10.0, 1.0);
        for (float& v : u.data)
            v = static_cast<float>(std::max(0.0, noise(gen)));
        const double shares[5] = {0.6, 1.0, 0.75, 0.4, 0.15};
        for (int c = 0; c < 200; ++c) {
            const int z = 1 + c % 4;
            const double mono = 603.0 + 6.0 * c;
            const double height = 100.0 + 900.0 * ((c * 37) % 200) / 199.0;
            for (int k = 0; k < 5; ++k) {
                const double centre = mono + k * kIsotopeSpacing / z;
                const double sigma = centre / 100000.0 / 2.35482;  // resolution 100000
                const double p0 = One_mass_topt(centre + 6 * sigma, u);
                const double p1 = One_mass_topt(centre - 6 * sigma, u);
                for (long i = static_cast<long>(p0); i <= static_cast<long>(p1) + 1; ++i) {
                    if (i < 0 || i >= u.points)
                        continue;
                    const double d = SPt_tomass(static_cast<double>(i), u) - centre;
                    u.data[static_cast<std::size_t>(i)] += static_cast<float>(
                        height * shares[k] * std::exp(-d * d / (2 * sigma * sigma)));
                }
            }
        }
        return u;
    }();
    return s;
}

void BM_ChargeMassVsRebuild(benchmark::State& state)
{
    const ScanParams& s = region_spectrum();
    const double x_min = 0, x_max = s.points - 1;
    std::vector<double> mz;
    int charge = 0;
    double peak_mz = 0;
    measure_pairs(state,
                  PairedSide{"charge",
                             [&] {
                                 SpectrumRegion r = build_region(s, x_min, x_max, AXIS_MASS);
                                 ChargeRegion view;
                                 view.mz = r.mz;
                                 view.y = r.y;
                                 view.polarity = r.polarity;
                                 const ChargeMassResult c = charge_and_mass(view);
                                 charge = c.charge;
                                 peak_mz = r.mz[static_cast<std::size_t>(c.peak)];
                                 screen_view_count = r.count();
                                 screen_view_x = std::move(r.mz);
                                 screen_view_y = std::move(r.y);
                             }},
                  PairedSide{"rebuild",
                             [&] {
                                 mz.assign(static_cast<std::size_t>(s.points), 0.0);
                                 for (std::size_t i = 0; i < mz.size(); ++i)
                                     mz[i] = x_min + static_cast<double>(i);
                                 Pt_tomass(mz.data(), mz.data(), static_cast<int>(mz.size()), s);
                             },
                             [&] { std::vector<double>().swap(mz); }});
    state.counters["charge"] = charge;
    state.counters["peak_mz"] = peak_mz;
    state.counters["points"] = s.points;
}

BENCHMARK(BM_ChargeMassVsRebuild)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench_min_time(2.0));

void BM_ChargeDeconvolutionVsRank(benchmark::State& state)
{
    static const ScanParams s = regionfx::charge_series(1 << 17, 1);
    const SpectrumRegion region = build_region(s, 0, s.points - 1, AXIS_MASS);
    ChargeDeconvOptions options;
    options.method = ChargeMethod::high;
    std::vector<int> rank(region.y.size());
    ChargeDeconvResult result;
    measure_pairs(state,
                  PairedSide{"highz", [&] { result = charge_deconvolution(region, options); }},
                  PairedSide{"rank", [&] {
                                 indexx(region.count(), region.y.data(), rank.data());
                                 benchmark::DoNotOptimize(rank.data());
                             }});
    state.counters["labels"] = static_cast<double>(result.labels.size());
    state.counters["masses"] = static_cast<double>(result.masses.size());
    state.counters["points"] = region.count();
}
BENCHMARK(BM_ChargeDeconvolutionVsRank)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench_min_time(2.0));

}  // namespace

BENCHMARK_MAIN();
