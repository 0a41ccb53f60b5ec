// The envelope fit of THRASH against its charge step, on a 2^22-point spectrum at 212 kHz with
// the default calibration (about 940 points per m/z at m/z 1000) holding a 10-kDa averagine
// cluster of charge 10:
//   charge   the charge scores of combo_cd (charge_scores) over the apex +/- 0.6 m/z, Maximum
//            Charge 20: THRASH's charge step, the baseline;
//   match    the FOM scan at charge 10 over the fit range of THRASH's first fit (the 2a isotope
//            steps below the apex, slots over a isotope steps on either side).
// Target: match within 1.5x of the charge step ("ratio" of BM_MatchVsCharge = match / charge,
// measured pair by pair, see paired.h).
#include "paired.h"

#include <benchmark/benchmark.h>

#include "../tests/deconv/isotope_reference.h"
#include "deconv/charge_state.h"
#include "deconv/envelope_fit.h"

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
    std::vector<double> scores(2 * static_cast<std::size_t>(u.slots) + 1);
    int charge = 0;
    double best = 0;
    measure_pairs(state,
                  PairedSide{"match",
                             [&] {
                                 match(0.0, 0.0f, 1.0, 10.0, 10, 0, u.low, u.high, u.slots, 0,
                                       u.envelope, &u.spectrum, scores.data());
                                 best = *std::max_element(scores.begin(), scores.begin() + u.slots);
                             },
                             [&] { std::fill(scores.begin(), scores.end(), 0.0); }},
                  PairedSide{"charge", [&] {
                                 charge = charge_scores(u.apex_mz - 0.6, u.apex_mz + 0.6, zmax,
                                                        fourier.data(), autocorr.data(),
                                                        product.data(), &u.spectrum);
                             }});
    state.counters["charge"] = charge;
    state.counters["fom"] = best;
    state.counters["slots"] = u.slots;
}
BENCHMARK(BM_MatchVsCharge)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
