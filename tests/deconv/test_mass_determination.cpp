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
    // (The apexes are weighed by the envelope of the neutral mass, two protons a charge heavier.)
    EXPECT_NEAR(n.mono_mz, r.mono_mz, 1e-6);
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

namespace {

// The neutral formula of a protein sequence (free termini).
std::string protein_formula(const std::string& seq)
{
    struct Residue {
        char code;
        int c, h, n, o, s;
    };
    static const Residue residues[] = {
        {'G', 2, 3, 1, 1, 0},  {'A', 3, 5, 1, 1, 0},  {'S', 3, 5, 1, 2, 0}, {'P', 5, 7, 1, 1, 0},
        {'V', 5, 9, 1, 1, 0},  {'T', 4, 7, 1, 2, 0},  {'C', 3, 5, 1, 1, 1}, {'L', 6, 11, 1, 1, 0},
        {'I', 6, 11, 1, 1, 0}, {'N', 4, 6, 2, 2, 0},  {'D', 4, 5, 1, 3, 0}, {'Q', 5, 8, 2, 2, 0},
        {'K', 6, 12, 2, 1, 0}, {'E', 5, 7, 1, 3, 0},  {'M', 5, 9, 1, 1, 1}, {'H', 6, 7, 3, 1, 0},
        {'F', 9, 9, 1, 1, 0},  {'R', 6, 12, 4, 1, 0}, {'Y', 9, 9, 1, 2, 0}, {'W', 11, 10, 2, 1, 0},
    };
    int c = 0, h = 2, n = 0, o = 1, s = 0;
    for (char x : seq)
        for (const Residue& r : residues)
            if (r.code == x) {
                c += r.c;
                h += r.h;
                n += r.n;
                o += r.o;
                s += r.s;
            }
    return "C" + std::to_string(c) + "H" + std::to_string(h) + "N" + std::to_string(n) + "O" +
           std::to_string(o) + (s > 0 ? "S" + std::to_string(s) : std::string());
}

const std::string kUbiquitin =
    "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";
const std::string kLysozyme =
    "KVFGRCELAAAMKRHGLDNYRGYSLGNWVCAAKFESNFNTQATNRNTDGSTDYGILQINSRWWCNDGRTPGSRNLCNIPCSALLSSDI"
    "TASVNCAKKIVSDGNGMNAWVAWRNRCKGTDVQAWIRGCRL";
const std::string kGfp =
    "MSKGEELFTGVVPILVELDGDVNGHKFSVSGEGEGDATYGKLTLKFICTTGKLPVPWPTLVTTFSYGVQCFSRYPDHMKQHDFFKSAMP"
    "EGYVQERTIFFKDDGNYKTRAEVKFEGDTLVNRIELKGIDFKEDGNILGHKLEYNYNSHNVYIMADKQKNGIKVNFKIRHNIEDGSVQL"
    "ADHYQQNTPIGDGPVLLPDNHYLSTQSALSKDPNEKRDHMVLLEFVTAAGITHGMDELYK";
// Human metallothionein-2: 20 of its 61 residues are cysteines.
const std::string kMetallothionein =
    "MDPNCSCAAGDSCTCAGSCKCKECKCTSCKKSCCSCCPVGCAKCAQGCICKGASDKCSCCA";

struct TableCluster {
    std::string name;
    std::string formula;
    int z;
    double mz;  // about where the cluster lies
    double resolving_power;
};

// Clusters of 2+ to 30+ of the averagine formulas, each at a resolving power that sets its
// isotopes 3.5 to 8 peak widths apart, 46 m/z apart from each other.
std::vector<TableCluster> averagine_clusters()
{
    std::vector<TableCluster> t;
    const int charges[] = {2,  3,  5,  7,  9,  11, 13, 15, 17, 19,
                           21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
    double mz = 520;
    int i = 0;
    for (int z : charges) {
        const double spacing_widths = 3.5 + (i * 37 % 10) * 0.45;
        const double rp = std::clamp(spacing_widths * z * mz / 1.00235, 90000.0, 900000.0);
        t.push_back({"averagine", isoref::averagine_formula(z * mz), z, mz, rp});
        mz += 46;
        ++i;
    }
    return t;
}

// Real proteins: ubiquitin, hen lysozyme (ten sulfurs), GFP and a metallothionein, whose twenty
// cysteines set its envelope about a dalton above averagine's.
std::vector<TableCluster> real_clusters()
{
    struct Protein {
        const char* name;
        const std::string* sequence;
        int z;
        double rp;
    };
    const Protein proteins[] = {
        {"ubiquitin", &kUbiquitin, 6, 300000},
        {"ubiquitin", &kUbiquitin, 11, 160000},
        {"lysozyme", &kLysozyme, 9, 250000},
        {"lysozyme", &kLysozyme, 17, 150000},
        {"GFP", &kGfp, 25, 110000},
        {"GFP", &kGfp, 28, 140000},
        {"GFP", &kGfp, 30, 260000},
        {"metallothionein", &kMetallothionein, 4, 400000},
        {"metallothionein", &kMetallothionein, 6, 200000},
    };
    std::vector<TableCluster> t;
    for (const Protein& p : proteins) {
        const std::string formula = protein_formula(*p.sequence);
        const double mono = IsoSpec::Iso(formula.c_str()).getMonoisotopicPeakMass();
        t.push_back({p.name, formula, p.z, (mono + p.z * kProton) / p.z, p.rp});
    }
    return t;
}

}  // namespace

// Every cluster of 2+ to 30+ under five brackets: tight, wide (three isotope steps beyond each
// end), short of the last isotopes, starting on the second isotope (or, where the first isotope
// is the tallest, well around the cluster), and around the top alone. The charge is always right;
// the averagine clusters' first three brackets give the monoisotopic mass; and a result an
// isotope off (as the averagine fit of the cysteine-rich metallothionein, whose envelope sits
// about a dalton above averagine's, must be) reads a reliability well below full.
TEST_F(MassDetermination, ClustersOfEveryChargeUnderFiveBrackets)
{
    MassOptions options;
    options.max_charge = 32;
    for (const std::vector<TableCluster>& clusters : {averagine_clusters(), real_clusters()}) {
        ScanParams s = isoref::empty_spectrum();
        std::mt19937 gen(17);
        std::normal_distribution<double> noise(2.0, 0.3);
        for (float& v : s.data)
            v = static_cast<float>(std::max(0.0, noise(gen)));
        std::vector<double> monos;
        monos.reserve(clusters.size());
        for (const TableCluster& c : clusters)
            monos.push_back(
                isoref::add_cluster(s, c.formula, c.z, 300.0, c.resolving_power).mono_mz);
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            const TableCluster& c = clusters[i];
            const double truth = c.z * monos[i] - c.z * kProton;
            const std::vector<double> bins = isoref::neutron_bins(c.formula, 120, 1e-6);
            int first = -1, last = 0, top = 0;
            for (int k = 0; k < 120; ++k) {
                const double v = bins[static_cast<std::size_t>(k)];
                if (v > 0.1) {
                    last = k;
                    if (first < 0)
                        first = k;
                }
                if (v > bins[static_cast<std::size_t>(top)])
                    top = k;
            }
            const double sp = 1.00235 / c.z;
            const double m0 = monos[i];
            const std::pair<double, double> brackets[] = {
                {m0 + (first - 0.4) * sp, m0 + (last + 0.4) * sp},
                {m0 + (first - 3.0) * sp, m0 + (last + 3.0) * sp},
                {m0 + (first - 0.4) * sp, m0 + (std::max(last - 2, first + 1) + 0.4) * sp},
                top >= 2 ? std::pair{m0 + (first + 0.6) * sp, m0 + (last + 0.4) * sp}
                         : std::pair{m0 + (first - 1.4) * sp, m0 + (last + 1.3) * sp},
                {m0 + (top - 2.5) * sp, m0 + (top + 2.5) * sp},
            };
            for (std::size_t b = 0; b < std::size(brackets); ++b) {
                const auto [lo, hi] = brackets[b];
                SCOPED_TRACE(c.name + " " + std::to_string(c.z) + "+ at resolving power " +
                             std::to_string(c.resolving_power) + ", bracket " + std::to_string(b));
                const MassResult r = mass_from_bracket(s, lo, hi, shipped_table(), options);
                EXPECT_EQ(r.z, c.z);
                const bool right = std::abs(r.mono_mass - truth) < 10e-6 * truth;
                if (c.name == "averagine" && b <= 2)
                    EXPECT_TRUE(right) << r.mono_mass - truth << " Da off";
                if (!right)
                    EXPECT_LT(r.rl, 0.8) << r.mono_mass - truth << " Da off";
            }
        }
    }
}

// The cursors over two of ubiquitin's clusters (10+ and 9+), around the 10+ alone, widely and
// closely: the tallest cluster is determined, at its charge and mass, at full reliability.
TEST_F(MassDetermination, BracketsOverSeveralClustersGiveTheTallest)
{
    using namespace protein_transient;
    ScanParams s = spectrum(kShort);
    const double truth = mono_mass(species()[0]);
    for (const auto& [low, high] :
         {std::pair{840.0, 960.0}, std::pair{850.0, 870.0}, std::pair{856.4, 858.4}}) {
        SCOPED_TRACE(std::to_string(low) + " .. " + std::to_string(high));
        const MassResult r = mass_from_bracket(s, low, high, shipped_table(), {});
        EXPECT_EQ(r.z, 10);
        EXPECT_NEAR(r.mono_mass, truth, 2e-6 * truth);
        EXPECT_GT(r.rl, 0.99);
    }
}
