#include "deconv/deconv_state.h"
#include "deconv/mass_determination.h"
#include "isotope_reference.h"
#include "program_state.h"
#include "protein_transient_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

constexpr double kProton = 1.00727;

const AveragineTable& shipped_table()
{
    static const AveragineTable t = [] {
        AveragineTable u;
        std::string error;
        EXPECT_EQ(read_averagine_file(std::string(TAVIX_FIXTURES) + "/../../src/deconv/" +
                                          kAveragineFileName,
                                      u, error),
                  0)
            << error;
        return u;
    }();
    return t;
}

// An averagine cluster of about 3000 Da at charge 3 (m/z about 1000) in mild noise.
struct ClusterSpectrum {
    ScanParams spectrum;
    isoref::Cluster cluster;
    double mono_mass = 0;
};
const ClusterSpectrum& charge3()
{
    static const ClusterSpectrum c = [] {
        ClusterSpectrum u;
        u.spectrum = isoref::empty_spectrum();
        std::mt19937 gen(3);
        std::normal_distribution<double> noise(2.0, 0.3);
        for (float& v : u.spectrum.data)
            v = static_cast<float>(std::max(0.0, noise(gen)));
        const std::string formula = isoref::averagine_formula(2990.0);
        u.cluster = isoref::add_cluster(u.spectrum, formula, 3, 200.0);
        u.mono_mass = 3 * u.cluster.mono_mz - 3 * kProton;
        return u;
    }();
    return c;
}

class MassDetermination : public ::testing::Test {
protected:
    void SetUp() override { reset_program_state(); }
    void TearDown() override { reset_program_state(); }
};

TEST_F(MassDetermination, BracketedClusterGivesChargeAndMonoisotopicMass)
{
    ScanParams s = charge3().spectrum;
    const double mono = charge3().cluster.mono_mz;
    const MassResult r = mass_from_bracket(s, mono - 0.3, mono + 3.0, shipped_table(), {});
    EXPECT_EQ(r.charge_found, 3);
    EXPECT_EQ(r.z, 3);
    EXPECT_NEAR((r.mono_mass - charge3().mono_mass) / charge3().mono_mass * 1e6, 0.0, 5.0);
    EXPECT_NEAR(r.abundant_mass, r.mono_mass + r.abundant_index * 1.00254, 1e-9);
    EXPECT_GT(r.fom, 0.0);
    EXPECT_GT(r.noise_width, 0.0);
    EXPECT_EQ(s.use_working_copy, 0);

    // A negative trap voltage of the same size: the same m/z, the protons added back.
    ScanParams neg = charge3().spectrum;
    neg.trap_voltage = -neg.trap_voltage;
    const MassResult n = mass_from_bracket(neg, mono - 0.3, mono + 3.0, shipped_table(), {});
    EXPECT_DOUBLE_EQ(n.mono_mz, r.mono_mz);
    EXPECT_NEAR(n.mono_mass, 3 * n.mono_mz + 3 * kProton, 1e-9);

    const MassTexts t = mass_texts(r);
    EXPECT_EQ(t.charge, "Charge: 3");
    EXPECT_EQ(t.abundant_mass.rfind("Most abundant mass: ", 0), 0u);
    EXPECT_EQ(t.abundant_mass.substr(t.abundant_mass.size() - 4),
              " - " + std::to_string(r.abundant_index));
}

TEST_F(MassDetermination, NoChargeIsTakenAsOne)
{
    ScanParams s = isoref::empty_spectrum();
    const MassResult r = mass_from_bracket(s, 1000.0, 1002.0, shipped_table(), {});
    EXPECT_EQ(r.charge_found, 0);
    EXPECT_EQ(r.z, 1);
    EXPECT_EQ(r.fom, 0.0);
    EXPECT_EQ(mass_texts(r).rl, "RL value: 0.000000%");
}

TEST_F(MassDetermination, PlacedByHandOnTheNewmatchWindow)
{
    ScanParams s = charge3().spectrum;
    const double mono = charge3().cluster.mono_mz;
    const double begin = mono - 0.2, end = mono + 1.5;
    const NewmatchWindow w = newmatch_window(s, begin, end, 3, shipped_table(), {});
    const std::vector<double> scores = newmatch_scores(s, begin, end, 3, shipped_table(), {});
    ASSERT_EQ(static_cast<int>(scores.size()), w.slots);
    const long best = std::max_element(scores.begin(), scores.end()) - scores.begin();
    EXPECT_GT(scores[static_cast<std::size_t>(best)], 0.0);

    // Test Peak at the best slot draws the envelope where the cluster is.
    EXPECT_NEAR(testpeak_mono_mz(s, begin, end, 3, static_cast<double>(best), shipped_table(), {}),
                mono, 0.01);
    // Add to Peaklist there: the same cluster, its reliability that of FOM 15.
    const MassResult r =
        mass_from_slot(s, static_cast<double>(best), 3.2, begin, end, shipped_table(), {});
    EXPECT_EQ(r.z, 3);
    EXPECT_NEAR((r.mono_mass - charge3().mono_mass) / charge3().mono_mass * 1e6, 0.0, 5.0);
    EXPECT_EQ(r.fom, 15.0);

    // FOM 15 at charge 2: RL = exp(-19.504 exp(-6.61725)), about 97.4 %.
    const MassResult two = mass_from_slot(s, 0.0, 2.0, begin, end, shipped_table(), {});
    EXPECT_NEAR(100 * two.rl, 100 * std::exp(-19.504 * std::exp(-0.44115 * 15)), 1e-9);
    EXPECT_EQ(mass_texts(two).rl.substr(0, 14), "RL value: 97.4");
}

// Clusters of charge 1, 3 and 9 bracketed closely, loosely, or short of their last isotopes: the
// charge and the monoisotopic mass come out right every time, and a bracket on noise alone gets
// a lower reliability than any of them.
TEST_F(MassDetermination, BracketsOfSeveralWidthsFindTheCluster)
{
    ScanParams s = isoref::empty_spectrum();
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(2.0, 0.3);
    for (float& v : s.data)
        v = static_cast<float>(std::max(0.0, noise(gen)));
    struct Species {
        double mass;
        int z;
        double height;
    };
    // The charge-3 ion's first peak lies near m/z 354.19.
    const Species species[] = {{1059.6, 3, 40.0}, {1180.0, 1, 60.0}, {8560.0, 9, 30.0}};
    double lowest_rl = 1.0;
    for (const Species& sp : species) {
        const std::string formula = isoref::averagine_formula(sp.mass);
        const isoref::Cluster c = isoref::add_cluster(s, formula, sp.z, sp.height);
        const double mass = sp.z * c.mono_mz - sp.z * kProton;
        // The last isotope above a tenth of the largest.
        const std::vector<double> bins = isoref::neutron_bins(formula, 40, 1e-6);
        int last = 0;
        for (int k = 0; k < 40; ++k)
            if (bins[static_cast<std::size_t>(k)] > 0.1)
                last = k;
        const double spacing = 1.00235 / sp.z;
        const double top = c.mono_mz + last * spacing;
        // Cursor offsets in isotope spacings: below the first peak, and past (or short of) the
        // last one.
        for (double below : {0.2, 1.4})
            for (double past : {-0.45, 0.15, 1.3}) {
                const double a = c.mono_mz - below * spacing, b = top + past * spacing;
                SCOPED_TRACE(std::to_string(sp.z) + "+ bracket " + std::to_string(a) + " .. " +
                             std::to_string(b));
                const MassResult r = mass_from_bracket(s, a, b, shipped_table(), {});
                EXPECT_EQ(r.z, sp.z);
                EXPECT_NEAR(r.mono_mass, mass, 5e-6 * mass);
                lowest_rl = std::min(lowest_rl, r.rl);
            }
    }
    for (double a : {420.0, 1300.0})
        for (double width : {0.6, 1.5, 3.0}) {
            const MassResult r = mass_from_bracket(s, a, a + width, shipped_table(), {});
            EXPECT_LT(r.rl, lowest_rl) << "noise at " << a << " .. " << a + width;
        }
}

// Bradykinin 3+ of the digest recorded at 2^21 points (peaks about 0.0008 m/z wide at m/z 354),
// bracketed from below its monoisotopic peak, tightly around it, and up to its third isotope:
// the fit that covers the tallest peak wins over one that starts at the second, so the mass is
// the monoisotopic one.
TEST_F(MassDetermination, AVeryHighResolution3PlusClusterAtEveryBracket)
{
    using namespace protein_transient;
    ScanParams s = spectrum(kShort);
    const double truth = mono_mass(species()[2]);
    for (const auto& [low, high] : {std::pair{353.8, 356.0}, std::pair{353.8, 355.6},
                                    std::pair{354.18, 354.9}, std::pair{354.0, 355.6}}) {
        SCOPED_TRACE(std::to_string(low) + " .. " + std::to_string(high));
        const MassResult r = mass_from_bracket(s, low, high, shipped_table(), {});
        EXPECT_EQ(r.z, 3);
        EXPECT_NEAR(r.mono_mass, truth, 10e-6 * truth);
    }
}

}  // namespace
