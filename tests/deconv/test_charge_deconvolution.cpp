#include "deconv/charge_deconvolution.h"

#include "deconv/charge_series_fixture.h"
#include "deconv/native_ladder_fixture.h"
#include "deconv/region_charge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace regionfx;

namespace {

SpectrumRegion whole(const ScanParams& s) { return build_region(s, 0, s.points - 1, AXIS_MASS); }

ChargeDeconvOptions with(ChargeMethod m)
{
    ChargeDeconvOptions o;
    o.method = m;
    return o;
}

// The index of the tallest output entry with mass in [lo, hi]; -1 when none.
int tallest_between(const ChargeDeconvResult& r, double lo, double hi)
{
    int best = -1;
    for (std::size_t i = 0; i < r.masses.size(); ++i)
        if (r.masses[i] >= lo && r.masses[i] <= hi &&
            (best < 0 || r.heights[i] > r.heights[static_cast<std::size_t>(best)]))
            best = static_cast<int>(i);
    return best;
}

double grid_step(const SpectrumRegion& r, double mass) { return mass / mass_grid(r).rg; }

// The charge state z of `mass` whose m/z lies nearest `mz`.
int nearest_state(double mass, double mz, int polarity)
{
    int best = 1;
    for (int z = 1; z < 200; ++z)
        if (std::fabs(ladder_mz(mass, z, polarity) - mz) <
            std::fabs(ladder_mz(mass, best, polarity) - mz))
            best = z;
    return best;
}

}  // namespace

TEST(ChargeDeconvolution, ChargeSeriesOfAProteinAddsUpOnItsNeutralMassInBothPolarities)
{
    // 12+ to 25+ of a 25-kDa protein as broad peaks, 2^17 points.
    const SeriesSpec spec;
    for (int polarity : {1, -1}) {
        SCOPED_TRACE(polarity);
        const SpectrumRegion r = whole(charge_series(131072, polarity, spec));
        const ChargeDeconvResult res = charge_deconvolution(r, with(ChargeMethod::high));
        ASSERT_EQ(res.status, ChargeDeconvStatus::done);
        ASSERT_GE(res.labels.size(), 12u);
        std::set<int> charges;
        for (const EnvelopeLabel& l : res.labels) {
            EXPECT_EQ(l.charge, nearest_state(spec.mass, l.mz, polarity)) << l.mz;
            EXPECT_NEAR(l.mz, ladder_mz(spec.mass, l.charge, polarity), spec.width / l.charge);
            charges.insert(l.charge);
        }
        ASSERT_GT(res.masses.size(), 1u);
        EXPECT_TRUE(std::is_sorted(res.masses.begin(), res.masses.end()));
        const auto top = std::max_element(res.heights.begin(), res.heights.end());
        const double at = res.masses[static_cast<std::size_t>(top - res.heights.begin())];
        EXPECT_NEAR(at, spec.mass, grid_step(r, spec.mass));

        // Every output mass is a point A * rho^k of the one grid, so the states add up there: the
        // top is the sum of the heights of the states taken.
        const MassGrid g = mass_grid(r);
        for (double m : res.masses) {
            const double k = std::log(m / g.anchor) / g.ln_rho;
            ASSERT_NEAR(k, std::round(k), 1e-3) << m;
        }
        double sum = 0;
        for (int z : charges)
            sum += series_height(spec, z);
        EXPECT_NEAR(*top, sum, 0.03 * sum);
    }
}

TEST(ChargeDeconvolution, PeptideClustersPeakAtTheirMostAbundantIsotopes)
{
    // 2+ and 3+ peptides of monoisotopic masses 1500 and 2400, resolved isotopes.
    ScanParams s = grid_spectrum(20000, kGridCalA / 830.0, 0.5);
    const std::vector<double> mz = point_mz(s);
    add_cluster(s, mz, 1500.0, 2, 120.0, 0.05);
    add_cluster(s, mz, 2400.0, 3, 90.0, 0.05);
    const SpectrumRegion r = whole(s);
    const ChargeDeconvResult res = charge_deconvolution(r, with(ChargeMethod::low));
    ASSERT_FALSE(res.labels.empty());
    for (const EnvelopeLabel& l : res.labels)
        EXPECT_EQ(l.charge, l.mz > 790 ? 3 : 2) << l.mz;
    for (double mono : {1500.0, 2400.0}) {
        SCOPED_TRACE(mono);
        const int top = tallest_between(res, mono - 2, mono + 6);
        ASSERT_GE(top, 0);
        const double abundant = mono + kIsotopeSpacing;
        EXPECT_NEAR(res.masses[top], abundant, grid_step(r, abundant));
    }
}

TEST(ChargeDeconvolution, MapMergeEqualsTheLiteralMerge)
{
    for (ChargeMethod m : {ChargeMethod::high, ChargeMethod::mixed}) {
        // 18+ to 20+ of the 25-kDa protein, sampled as densely as 2^17 points over 12+ to 25+.
        SeriesSpec spec;
        spec.zlo = 18;
        spec.zhi = 20;
        spec.top = 1420.0;
        spec.bottom = 1230.0;
        const SpectrumRegion r = whole(charge_series(20000, 1, spec));
        ChargeDeconvOptions o = with(m);
        const ChargeDeconvResult fast = charge_deconvolution(r, o);
        o.literal_merge = true;
        const ChargeDeconvResult literal = charge_deconvolution(r, o);
        ASSERT_GT(fast.masses.size(), 100u);
        EXPECT_EQ(fast.masses, literal.masses);
        EXPECT_EQ(fast.heights, literal.heights);
        EXPECT_EQ(fast.labels.size(), literal.labels.size());
    }
}

TEST(ChargeDeconvolution, HeavyEnvelopeWithFewIsotopesIsTakenBackWhole)
{
    // A: 5 kDa at 2+ with five isotope peaks (four collected: 2^4 kDa covers it), accepted.
    // B: the same molecule at 3+ with three peaks (two collected: 4 kDa < 5 kDa), rejected; its
    // grid points fall on A's entries and beyond them.
    auto spectrum = [](bool with_b, int b_count) {
        ScanParams s = grid_spectrum(120000, kGridCalA / 2515.0, 0.15);
        const std::vector<double> mz = point_mz(s);
        add_cluster(s, mz, 5000.0, 2, 200.0, 0.08, 5);
        if (with_b)
            add_cluster(s, mz, 5000.0, 3, 120.0, 0.08, b_count);
        return whole(s);
    };
    const SpectrumRegion only_a = spectrum(false, 0);
    ASSERT_LT(only_a.mz.back(), 1660.0);
    const ChargeDeconvResult a = charge_deconvolution(only_a, with(ChargeMethod::low));
    ASSERT_EQ(a.labels.size(), 1u);
    EXPECT_EQ(a.labels[0].charge, 2);

    const ChargeDeconvResult ab = charge_deconvolution(spectrum(true, 3), with(ChargeMethod::low));
    EXPECT_EQ(ab.masses, a.masses);
    EXPECT_EQ(ab.heights, a.heights);
    ASSERT_EQ(ab.labels.size(), 1u);
    EXPECT_EQ(ab.labels[0].charge, 2);

    // One isotope peak more (three collected: 8 kDa) and it stays.
    const ChargeDeconvResult many =
        charge_deconvolution(spectrum(true, 4), with(ChargeMethod::low));
    ASSERT_EQ(many.labels.size(), 2u);
    EXPECT_EQ(many.labels[1].charge, 3);
    EXPECT_GT(many.masses.size(), a.masses.size());
}

TEST(ChargeDeconvolution, EightIsotopePeaksAreEnoughWhateverTheMass)
{
    // A singly charged ion of 300 kDa (far above 2^8 kDa) with its isotope peaks resolved: eight
    // collected keep it, seven do not.
    auto cluster = [](int peaks) {
        SpectrumRegion r;
        for (int i = 0; i < 600; ++i) {
            r.mz.push_back(300020.0 - 0.05 * i);
            r.y.push_back(1.0f + 0.2f * static_cast<float>((i * 7919) % 17) / 17);
        }
        for (int k = 0; k < peaks; ++k) {
            const double centre = 300000.0 + k * kIsotopeSpacing;
            const double height = k == 1 ? 100.0 : 80.0 - 5.0 * k;
            for (std::size_t i = 0; i < r.mz.size(); ++i) {
                const double d = (r.mz[i] - centre) / 0.06;
                r.y[i] += static_cast<float>(height * std::exp(-0.5 * d * d));
            }
        }
        return r;
    };
    const ChargeDeconvResult nine = charge_deconvolution(cluster(9), with(ChargeMethod::low));
    ASSERT_EQ(nine.labels.size(), 1u);
    EXPECT_EQ(nine.labels[0].charge, 1);
    EXPECT_FALSE(nine.masses.empty());
    const ChargeDeconvResult eight = charge_deconvolution(cluster(8), with(ChargeMethod::low));
    EXPECT_TRUE(eight.labels.empty());
    EXPECT_TRUE(eight.masses.empty());
}

TEST(ChargeDeconvolution, EnvelopeWhoseWalksFindNothingLeavesNoTrace)
{
    // Two charge states as lines far narrower than their isotope spacing: the ladder gives the
    // charge, but no isotope peak is found beside either.
    constexpr double kMass = 10000.0;
    ScanParams s = mz_grid(12000, 1020.0, 905.0, 1);
    const std::vector<double> mz = point_mz(s);
    add_peak(s, mz, ladder_mz(kMass, 10, 1), 150.0, 0.02);
    add_peak(s, mz, ladder_mz(kMass, 11, 1), 100.0, 0.02);
    const SpectrumRegion r = whole(s);
    const int p = tallest_point(r.y);
    const LocalThreshold level = local_threshold(view_of(r), p);
    ASSERT_EQ(determine_high_charge(view_of(r), p, level.threshold, 50.0), 10);
    const ChargeDeconvResult res = charge_deconvolution(r, with(ChargeMethod::high));
    EXPECT_EQ(res.status, ChargeDeconvStatus::done);
    EXPECT_TRUE(res.masses.empty());
    EXPECT_TRUE(res.labels.empty());
}

TEST(ChargeDeconvolution, UsedPointsContributeNothing)
{
    const SpectrumRegion r = whole(charge_series(4000, 1, {.width = 11.0}));
    const int p = tallest_point(r.y);
    std::vector<std::int16_t> used(r.mz.size(), 0);
    DeconvOutput out(mass_grid(r), r.count() + kOutputSpare, false);
    const int appended = incorporate(r, used, p - 5, p + 5, 18, 1.0f, out);
    EXPECT_GT(appended, 5);
    EXPECT_EQ(appended, out.count());
    for (int i = p - 5; i <= p + 5; ++i)
        EXPECT_EQ(used[static_cast<std::size_t>(i)], 18);
    const std::vector<float> first(out.heights().begin(), out.heights().end());
    const float apex = r.y[static_cast<std::size_t>(p)] - 1.0f;
    const auto peak = std::max_element(first.begin(), first.end());
    EXPECT_LE(*peak, apex + 1e-3f);
    EXPECT_GT(*peak, 0.5f * apex);

    // The same points again: they are used, so every grid point they reach gets 0.
    EXPECT_EQ(incorporate(r, used, p - 5, p + 5, 18, 1.0f, out), 0);
    EXPECT_EQ(std::vector<float>(out.heights().begin(), out.heights().end()), first);

    // Taking an envelope back restores merged heights and drops what it appended.
    out.begin_envelope();
    std::fill(used.begin(), used.end(), 0);
    incorporate(r, used, p - 8, p + 8, 18, 1.0f, out);
    EXPECT_GT(out.count(), static_cast<int>(first.size()));
    out.reject_envelope();
    EXPECT_EQ(std::vector<float>(out.heights().begin(), out.heights().end()), first);
}

TEST(ChargeDeconvolution, StopsAtTheFirstRankTooCloseToItsNoise)
{
    // The baseline alone, and one small bump 3.5 standard deviations above it.
    ScanParams s = grid_spectrum(4000, 49400, 0.25);
    const std::vector<double> mz = point_mz(s);
    add_peak(s, mz, 1000.0, 0.15, 0.05);
    const SpectrumRegion r = whole(s);
    const LocalThreshold level = local_threshold(view_of(r), tallest_point(r.y));
    const double sds = (r.y[tallest_point(r.y)] - level.mean) / level.sd;
    ASSERT_GT(sds, 3.0);
    ASSERT_LT(sds, 4.0);

    for (double factor : {4.0, 3.0}) {
        int ranks = 0;
        ChargeDeconvOptions o = with(ChargeMethod::low);
        o.sn_factor = factor;
        const ChargeDeconvResult res = charge_deconvolution(r, o, {[&] { ++ranks; }, {}});
        EXPECT_TRUE(res.masses.empty());
        if (factor == 4.0)
            EXPECT_EQ(ranks, 1);
        else
            EXPECT_GT(ranks, 1);
    }
    EXPECT_EQ(ChargeDeconvOptions{}.sn_factor, 4.0);
}

TEST(ChargeDeconvolution, RegionsWithoutAGridAreRefused)
{
    SpectrumRegion r;
    r.mz = {1000.0};
    r.y = {5.0f};
    EXPECT_FALSE(region_deconvolvable(r));  // one point
    r.mz = {1000.0, 999.0, 999.0};
    r.y = {5.0f, 5.0f, 5.0f};
    EXPECT_FALSE(region_deconvolvable(r));  // equal lowest m/z
    r.mz = {3.0, 2.0, 1.0};
    EXPECT_FALSE(region_deconvolvable(r));  // grid masses at or below 0
    r.polarity = -1;
    EXPECT_TRUE(region_deconvolvable(r));
    r.mz = {3.0, 2.0, 0.0};
    EXPECT_FALSE(region_deconvolvable(r));
    r.polarity = 1;
    r.mz = {3.0, 2.0, 1.01};
    EXPECT_TRUE(region_deconvolvable(r));

    r.mz = {3.0, 2.0, 1.0};
    int ranks = 0;
    const ChargeDeconvResult res =
        charge_deconvolution(r, ChargeDeconvOptions{}, {[&] { ++ranks; }, {}});
    EXPECT_EQ(res.status, ChargeDeconvStatus::region_too_small);
    EXPECT_EQ(ranks, 0);
}

// The refusal names what is wrong with the region: too few points, m/z that do not rise, or a
// lowest m/z (a point read as m/z 0, say) that leaves no positive masses.
TEST(ChargeDeconvolution, RefusalNamesItsCause)
{
    const struct {
        std::vector<double> mz;
        int polarity;
        std::string said;
    } cases[] = {
        {{1000.0},
         1,
         "The displayed region holds 1 point: at least two are needed to deconvolute."},
        {{1000.0, 999.0, 999.0},
         1,
         "The two lowest m/z values of the displayed region (999 and 999) do not rise: they give "
         "no "
         "neutral-mass grid to deconvolute onto."},
        {{1012.0, 1011.5, 0.0},
         1,
         "The lowest m/z of the displayed region, 0, leaves no positive neutral masses: zoom in "
         "above the proton's m/z (1.00728)."},
        {{3.0, 2.0, 0.0},
         -1,
         "The lowest m/z of the displayed region, 0, leaves no positive neutral masses: zoom in "
         "above m/z 0."},
        {{3.0, 2.0, 1.01}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        SpectrumRegion r;
        r.mz = c.mz;
        r.y.assign(c.mz.size(), 5.0f);
        r.polarity = c.polarity;
        EXPECT_EQ(region_refusal(r), c.said);
    }
}

// The states 12+ to 18+ of a 66-kDa protein whose isotopes are not resolved, as Poorly Resolved
// Isotopic Peaks: every isotope walk climbs back to the state's own peak (one isotope peak, far
// too few for 66 kDa), but the other states the ladder found confirm the charge, and the states
// add up at the protein's mass. A weak dimer at odd charges goes to twice the mass. Its odd states
// lie between the monomer's, whose states are also the dimer's even ones: from a few percent of
// dimer the monomer's ladder with the dimer between its rungs must still read as the monomer.
TEST(ChargeDeconvolution, UnresolvedStatesConfirmedByTheirLadderAddUpAtTheMass)
{
    const struct {
        double dimer;
        // Every label below 1.5 times the mass lies at the mass. At 2 % the 12+ state, read after
        // all of its neighbours were taken, is not.
        bool monomer_states_at_mass;
        // Labels above 1.5 times the mass that may lie off twice the mass: the dimer's weakest
        // state, at the end of its ladder, whose neighbours are all taken by then.
        int dimer_states_off;
    } cases[] = {
        {0.0, true, 0}, {0.02, false, 0}, {0.04, true, 0}, {0.08, true, 1}, {0.15, true, 1},
    };
    for (const auto& c : cases) {
        const double dimer = c.dimer;
        SCOPED_TRACE(dimer);
        NativeLadderSpec spec;
        spec.dimer_share = dimer;
        const NativeLadder ladder = native_ladder(spec);
        const SpectrumRegion r = whole(ladder.spectrum);
        ChargeDeconvOptions o = with(ChargeMethod::high);
        o.max_mass_kda = 150.0;
        const ChargeDeconvResult res = charge_deconvolution(r, o);

        const int top = tallest_between(res, 0.0, 1e9);
        ASSERT_GE(top, 0);
        EXPECT_NEAR(res.masses[static_cast<std::size_t>(top)], ladder.average_mass, 10.0);
        std::set<int> charges;
        const EnvelopeLabel* strongest = nullptr;
        int dimer_off = 0;
        for (const EnvelopeLabel& l : res.labels) {
            charges.insert(l.charge);
            if (!strongest || l.y > strongest->y)
                strongest = &l;
            const double mass = (l.mz - kGridProton) * l.charge;
            if (mass > 1.5 * ladder.average_mass) {
                if (c.dimer_states_off == 0)
                    EXPECT_NEAR(mass, 2 * ladder.average_mass, 100.0) << l.charge;
                else if (std::fabs(mass - 2 * ladder.average_mass) > 100.0)
                    ++dimer_off;
            } else if (c.monomer_states_at_mass) {
                EXPECT_NEAR(mass, ladder.average_mass, 100.0) << l.charge;
            }
        }
        EXPECT_LE(dimer_off, c.dimer_states_off);
        if (dimer >= 0.04) {
            // The monomer's 12+ to 18+, and the dimer's strongest odd states.
            for (int z : {12, 13, 17, 18, 27, 29})
                EXPECT_EQ(charges.count(z), 1u) << z;
        }
        for (int z : {14, 15, 16})
            EXPECT_EQ(charges.count(z), 1u) << z;
        ASSERT_NE(strongest, nullptr);
        EXPECT_EQ(strongest->charge, 15);
        if (dimer > 0) {
            const int d = tallest_between(res, 1.5 * ladder.average_mass, 1e9);
            ASSERT_GE(d, 0);
            EXPECT_NEAR(res.masses[static_cast<std::size_t>(d)], ladder.dimer_average_mass, 100.0);
        }

        // The well-resolved and mixed methods find no isotope spacing in these states.
        for (ChargeMethod m : {ChargeMethod::low, ChargeMethod::mixed}) {
            const ChargeDeconvResult none = charge_deconvolution(r, with(m));
            EXPECT_TRUE(none.labels.empty());
            EXPECT_EQ(none.first_dropped.reason, DropReason::no_charge);
        }
    }
}

// A monomer at 14+ to 17+ and its dimer at 20+ to 24+: the dimer's 20+, 22+ and 24+ lie where the
// monomer's 10+, 11+ and 12+ would be, below the monomer's own ladder, between the dimer's odd
// states. They continue the dimer's ladder and are the dimer's.
TEST(ChargeDeconvolution, StatesThatContinueTheDimersLadderAreTheDimers)
{
    NativeLadderSpec spec;
    spec.zlo = 14;
    spec.zhi = 17;
    spec.ztop = 15;
    spec.dimer_share = 0.3;
    spec.dimer_zlo = 20;
    spec.dimer_zhi = 24;
    spec.dimer_ztop = 22;
    spec.dimer_every_charge = true;
    spec.spread = 2.5;
    spec.top_mz = 7200.0;
    spec.points = 10400;
    const NativeLadder ladder = native_ladder(spec);
    const SpectrumRegion r = whole(ladder.spectrum);
    ChargeDeconvOptions o = with(ChargeMethod::high);
    o.max_mass_kda = 200.0;
    const ChargeDeconvResult res = charge_deconvolution(r, o);
    std::set<int> dimer_states;
    for (const EnvelopeLabel& l : res.labels) {
        const double mass = (l.mz - kGridProton) * l.charge;
        if (std::fabs(mass - ladder.dimer_average_mass) < 150.0)
            dimer_states.insert(l.charge);
        else
            EXPECT_NEAR(mass, ladder.average_mass, 100.0) << l.charge << "+ at m/z " << l.mz;
        // No monomer state below its ladder.
        if (std::fabs(mass - ladder.average_mass) < 100.0)
            EXPECT_GE(l.charge, spec.zlo) << "at m/z " << l.mz;
    }
    // Every state of the dimer, the monomer's four.
    EXPECT_EQ(dimer_states, (std::set<int>{20, 21, 22, 23, 24}));
    EXPECT_EQ(res.labels.size(), 9u);
}

// A 66 kDa protein (12+ to 18+) under upper mass limits: one that lets the method try its charges
// reads its mass and says nothing more; one too low takes a ladder of every second or third
// state, a fraction of the mass, and the run says the mass may exceed the limit.
TEST(ChargeDeconvolution, AMassLimitBelowTheMoleculeIsReported)
{
    const NativeLadder ladder = native_ladder();
    const SpectrumRegion r = whole(ladder.spectrum);
    for (double limit : {30.0, 50.0, 100.0, 150.0}) {
        SCOPED_TRACE(limit);
        ChargeDeconvOptions o = with(ChargeMethod::high);
        o.max_mass_kda = limit;
        const ChargeDeconvResult res = charge_deconvolution(r, o);
        ASSERT_FALSE(res.labels.empty());
        const std::string summary = deconvolution_summary(res, o);
        const bool said = summary.find("The mass may exceed the upper limit") != std::string::npos;
        const int top = tallest_between(res, 0.0, 1e9);
        ASSERT_GE(top, 0);
        const bool right =
            std::fabs(res.masses[static_cast<std::size_t>(top)] - ladder.average_mass) < 10.0;
        if (limit * 1000 < ladder.average_mass) {
            EXPECT_TRUE(said) << summary;
            EXPECT_GT(res.beyond_limit, 0);
        } else {
            EXPECT_TRUE(right);
            EXPECT_FALSE(said) << summary;
            EXPECT_EQ(res.beyond_limit, 0);
        }
    }
}

// What a run says: how many envelopes it accepted, or why the strongest candidate was dropped.
TEST(ChargeDeconvolution, SummarySaysWhatWasAcceptedOrWhyTheStrongestWasDropped)
{
    // A 5-kDa molecule at 3+ with three isotope peaks: two collected, short of the 4 kDa per two.
    ScanParams heavy = grid_spectrum(120000, kGridCalA / 2515.0, 0.15);
    add_cluster(heavy, point_mz(heavy), 5000.0, 3, 120.0, 0.08, 3);
    // The baseline and one bump 3.5 standard deviations above it.
    ScanParams faint = grid_spectrum(4000, 49400, 0.25);
    add_peak(faint, point_mz(faint), 1000.0, 0.15, 0.05);
    const SpectrumRegion ladder = whole(native_ladder().spectrum);

    ChargeDeconvOptions high = with(ChargeMethod::high);
    high.max_mass_kda = 150.0;
    ChargeDeconvOptions narrow_limit = high;
    narrow_limit.max_mass_kda = 0.5;
    const struct {
        const char* name;
        SpectrumRegion region;
        ChargeDeconvOptions options;
        DropReason reason;
        std::string said;
    } cases[] = {
        {"ladder", ladder, high, DropReason::none,
         "Deconvolute (Poorly Resolved Isotopic Peaks): 7 envelopes accepted."},
        {"ladder, low", ladder, with(ChargeMethod::low), DropReason::no_charge,
         "Deconvolute (Well Resolved Isotopic Peaks): no envelope accepted; the strongest "
         "candidate, at m/z 4400.6219, was dropped: no charge was found: no other peak above the "
         "noise threshold lies within 1.1 m/z of it."},
        {"ladder, limit", ladder, narrow_limit, DropReason::no_charge,
         "no ladder of other charge states scored above 0 (charges up to 1 were tried, from the "
         "upper mass limit of 0.5 kDa)."},
        {"faint", whole(faint), with(ChargeMethod::low), DropReason::below_sn,
         "standard deviations above its local noise mean, below the S/N threshold of 4."},
        {"heavy", whole(heavy), with(ChargeMethod::mixed), DropReason::too_few_isotopes,
         "at charge 3+ it weighs about 5004 Da, and 2 isotope peaks were found where that mass "
         "needs 3 (Poorly Resolved Isotopic Peaks takes it when other charge states confirm its "
         "charge)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChargeDeconvResult res = charge_deconvolution(c.region, c.options);
        EXPECT_EQ(res.labels.empty(), c.reason != DropReason::none);
        if (c.reason != DropReason::none)
            EXPECT_EQ(res.first_dropped.reason, c.reason);
        const std::string said = deconvolution_summary(res, c.options);
        EXPECT_TRUE(said.ends_with(c.said)) << said;
    }
}

// The native ladder as a lab records it: the states beside the tallest (15+) at about a third of
// it, and a dimer of a tenth of the monomer, both at odd charges between the monomer's states and
// as a distribution of its own above them. Poorly Resolved must accept the 14+, 15+ and 16+ at
// every upper mass limit, on the whole range and in a view of m/z 3900-5300, and read every state
// it accepts at the monomer's or the dimer's mass: a state whose neighbours were taken first is
// still read by them, and states of another molecule, or noise standing on a rung, confirm
// nothing.
TEST(ChargeDeconvolution, StatesOfAStrongLadderAreAcceptedAtEveryLimitAndInAnyView)
{
    struct Case {
        const char* name;
        int dimer_zlo, dimer_zhi, dimer_ztop;
        bool every_charge;
        unsigned seed;
    };
    const Case cases[] = {
        {"dimer between the states", 25, 33, 0, false, 11},
        {"dimer between the states", 25, 33, 0, false, 13},
        {"dimer at 21+ and 23+", 21, 23, 22, false, 11},
        {"dimer above the states", 20, 24, 22, true, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(c.seed));
        NativeLadderSpec spec;
        spec.spread = 0.7;
        spec.dimer_share = 0.10;
        spec.dimer_zlo = c.dimer_zlo;
        spec.dimer_zhi = c.dimer_zhi;
        spec.dimer_ztop = c.dimer_ztop;
        spec.dimer_every_charge = c.every_charge;
        spec.seed = c.seed;
        spec.top_mz = 6600.0;
        spec.points = 8000;
        const NativeLadder ladder = native_ladder(spec);
        const ScanParams& s = ladder.spectrum;
        const std::vector<double> mz = point_mz(s);
        // Point indices fall as m/z rises.
        const auto first = std::find_if(mz.begin(), mz.end(), [](double m) { return m <= 5300; });
        const auto last = std::find_if(mz.begin(), mz.end(), [](double m) { return m < 3900; });
        const struct {
            const char* name;
            SpectrumRegion region;
        } views[] = {
            {"whole", whole(s)},
            {"3900-5300", build_region(s, static_cast<double>(first - mz.begin()),
                                       static_cast<double>(last - mz.begin() - 1), AXIS_MASS)},
        };
        for (const auto& v : views) {
            for (int limit = 100; limit <= 600; limit += 50) {
                SCOPED_TRACE(std::string(v.name) + " at " + std::to_string(limit) + " kDa");
                ChargeDeconvOptions o = with(ChargeMethod::high);
                o.max_mass_kda = limit;
                const ChargeDeconvResult res = charge_deconvolution(v.region, o);
                std::set<int> charges;
                bool dimer = false;
                for (const EnvelopeLabel& l : res.labels) {
                    const double mass = (l.mz - kGridProton) * l.charge;
                    if (std::fabs(mass - ladder.average_mass) < 100.0) {
                        charges.insert(l.charge);
                    } else {
                        EXPECT_NEAR(mass, ladder.dimer_average_mass, 200.0)
                            << l.charge << "+ at m/z " << l.mz;
                        dimer = true;
                    }
                }
                for (int z : {14, 15, 16})
                    EXPECT_EQ(charges.count(z), 1u) << z;
                // Its states between the monomer's pass the same rules: read at twice the mass
                // once the limit reaches it.
                if (c.dimer_ztop == 0 && limit >= 150)
                    EXPECT_TRUE(dimer);
            }
        }
    }
}

// A text import of a list cut at a level (centroided or thresholded: its noise floor is 0) has
// zeros for noise. Their deviation of 0 let every point it kept stand above the noise, down to the
// last one; the smallest intensities the list kept now give the deviation a floor.
// A region shown inside one broad peak measures its noise on the peak itself, and says so.
TEST(ChargeDeconvolution, ListCutAtALevelKeepsANoiseDeviationAndARegionInsideAPeakSaysSo)
{
    constexpr float kCut = 5.0f;
    ScanParams s = grid_spectrum(20000, kGridCalA / 830.0, 0.5);
    const std::vector<double> mz = point_mz(s);
    add_cluster(s, mz, 1500.0, 2, 120.0, 0.05);
    add_cluster(s, mz, 2400.0, 3, 90.0, 0.05);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (float& v : s.data) {
        v += static_cast<float>(std::hypot(noise(rng), noise(rng)));
        if (v < kCut)
            v = 0;
    }
    const SpectrumRegion r = whole(s);
    const ChargeRegion cr = view_of(r);
    const int p = tallest_point(r.y);
    const LocalThreshold level = local_threshold(cr, p);
    EXPECT_GT(level.sd, 1.0);
    EXPECT_GE(level.threshold, kCut);
    EXPECT_FALSE(level.from_peak);
    for (ChargeMethod m : {ChargeMethod::low, ChargeMethod::mixed}) {
        const ChargeDeconvResult res = charge_deconvolution(r, with(m));
        ASSERT_EQ(res.labels.size(), 2u);
        EXPECT_EQ(res.labels[0].charge, 2);
        EXPECT_EQ(res.labels[1].charge, 3);
        // The noise the list kept ends the run.
        EXPECT_EQ(res.first_dropped.reason, DropReason::below_sn);
    }

    // m/z 4399-4402 of the native ladder: inside its 15+ state.
    const ScanParams ladder = native_ladder().spectrum;
    const std::vector<double> lmz = point_mz(ladder);
    const auto first = std::find_if(lmz.begin(), lmz.end(), [](double m) { return m <= 4402; });
    const auto last = std::find_if(lmz.begin(), lmz.end(), [](double m) { return m < 4399; });
    const SpectrumRegion inside =
        build_region(ladder, static_cast<double>(first - lmz.begin()),
                     static_cast<double>(last - lmz.begin() - 1), AXIS_MASS);
    ASSERT_GT(inside.count(), 4);
    EXPECT_TRUE(local_threshold(view_of(inside), tallest_point(inside.y)).from_peak);
    ChargeDeconvOptions high = with(ChargeMethod::high);
    high.max_mass_kda = 150.0;
    const ChargeDeconvResult res = charge_deconvolution(inside, high);
    EXPECT_TRUE(res.labels.empty());
    const std::string said = deconvolution_summary(res, high);
    EXPECT_NE(said.find("the displayed region is narrower than its peak"), std::string::npos)
        << said;
    EXPECT_EQ(said.find("standard deviations"), std::string::npos) << said;
}
