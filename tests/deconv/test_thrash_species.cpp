// THRASH on species of known composition: proteins at 25+ to 35+ whose isotopes the resolving
// power just separates, peptides whose isotopic fine structure is resolved (15N, 34S and 18O
// lines beside the 13C ones), pairs of species a reduction, a deamidation or an oxidation apart,
// and a cysteine-rich protein whose envelope lies well above averagine's. Every isotopologue
// comes from IsoSpec at its own mass, as a Gaussian line of the resolving power given, over
// seeded Gaussian noise.
#include "averagine_fixture.h"
#include "isotope_reference.h"

#include "deconv/deconv_state.h"
#include "deconv/thrash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kNoiseSigma = 1.0;
// Twice the noise width the estimate finds for Gaussian noise (1.18 sigma).
constexpr double kTwoW = 2 * 1.1774 * kNoiseSigma;
constexpr double kProtonMass = 1.00727;

void add_noise(ScanParams& s, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal(10.0, kNoiseSigma);
    for (float& v : s.data)
        v += static_cast<float>(std::max(0.0, normal(gen)));
}

// Element counts of a formula such as "C62H89N17O14S1".
using Counts = std::map<std::string, long>;

Counts counts_of(const std::string& formula)
{
    Counts c;
    std::size_t i = 0;
    while (i < formula.size()) {
        std::string element(1, formula[i++]);
        while (i < formula.size() && std::islower(static_cast<unsigned char>(formula[i])))
            element += formula[i++];
        long n = 0;
        bool digits = false;
        while (i < formula.size() && std::isdigit(static_cast<unsigned char>(formula[i]))) {
            n = 10 * n + (formula[i++] - '0');
            digits = true;
        }
        c[element] += digits ? n : 1;
    }
    return c;
}

std::string formula_of(const Counts& c)
{
    std::string f;
    for (const char* e : {"C", "H", "N", "O", "S"}) {
        const auto at = c.find(e);
        if (at != c.end() && at->second > 0)
            f += e + std::to_string(at->second);
    }
    return f;
}

// A formula with counts added (negative: taken away).
std::string modified(const std::string& formula, const Counts& change)
{
    Counts c = counts_of(formula);
    for (const auto& [e, n] : change)
        c[e] += n;
    return formula_of(c);
}

// The formula of a peptide chain: its residues and one water.
std::string chain_formula(const std::string& sequence)
{
    static const std::map<char, Counts> residues = {
        {'G', {{"C", 2}, {"H", 3}, {"N", 1}, {"O", 1}}},
        {'A', {{"C", 3}, {"H", 5}, {"N", 1}, {"O", 1}}},
        {'S', {{"C", 3}, {"H", 5}, {"N", 1}, {"O", 2}}},
        {'P', {{"C", 5}, {"H", 7}, {"N", 1}, {"O", 1}}},
        {'V', {{"C", 5}, {"H", 9}, {"N", 1}, {"O", 1}}},
        {'T', {{"C", 4}, {"H", 7}, {"N", 1}, {"O", 2}}},
        {'C', {{"C", 3}, {"H", 5}, {"N", 1}, {"O", 1}, {"S", 1}}},
        {'L', {{"C", 6}, {"H", 11}, {"N", 1}, {"O", 1}}},
        {'I', {{"C", 6}, {"H", 11}, {"N", 1}, {"O", 1}}},
        {'N', {{"C", 4}, {"H", 6}, {"N", 2}, {"O", 2}}},
        {'D', {{"C", 4}, {"H", 5}, {"N", 1}, {"O", 3}}},
        {'Q', {{"C", 5}, {"H", 8}, {"N", 2}, {"O", 2}}},
        {'K', {{"C", 6}, {"H", 12}, {"N", 2}, {"O", 1}}},
        {'E', {{"C", 5}, {"H", 7}, {"N", 1}, {"O", 3}}},
        {'M', {{"C", 5}, {"H", 9}, {"N", 1}, {"O", 1}, {"S", 1}}},
        {'H', {{"C", 6}, {"H", 7}, {"N", 3}, {"O", 1}}},
        {'F', {{"C", 9}, {"H", 9}, {"N", 1}, {"O", 1}}},
        {'R', {{"C", 6}, {"H", 12}, {"N", 4}, {"O", 1}}},
        {'Y', {{"C", 9}, {"H", 9}, {"N", 1}, {"O", 2}}},
        {'W', {{"C", 11}, {"H", 10}, {"N", 2}, {"O", 1}}},
    };
    Counts c{{"H", 2}, {"O", 1}};
    for (char r : sequence)
        for (const auto& [e, n] : residues.at(r))
            c[e] += n;
    return formula_of(c);
}

double mono_mass_of(const std::string& formula)
{
    return IsoSpec::Iso(formula.c_str()).getMonoisotopicPeakMass();
}

// A species placed in a spectrum: its composition, charge, height (S/N of its tallest
// isotopologue, in twice the noise width) and resolving power.
struct Placed {
    std::string name;
    std::string formula;
    int z = 1;
    double sn = 100;
    double resolving_power = 100000;
};

// Right: a row with the species' charge and monoisotopic mass within the tolerance; duplicate:
// a further such row; false: a row that is no species'; missed: a species without a row.
struct Figures {
    int right = 0;
    int false_rows = 0;
    int duplicates = 0;
    int missed = 0;
    std::string detail;
};

Figures score(const std::vector<ThrashRow>& rows, const std::vector<Placed>& placed,
              double tolerance_ppm)
{
    Figures f;
    std::vector<int> found(placed.size(), 0);
    for (const ThrashRow& r : rows) {
        bool known = false;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const double mass = mono_mass_of(placed[i].formula);
            if (r.charge == placed[i].z &&
                std::abs(r.mono_mass - mass) <= tolerance_ppm * 1e-6 * mass) {
                ++found[i];
                known = true;
                if (r.rl < 0.95) {
                    char line[160];
                    std::snprintf(line, sizeof line, "\n  low %s %d+ %.4f Da RL %.3f at %.0fk",
                                  placed[i].name.c_str(), r.charge, r.mono_mass, r.rl,
                                  placed[i].resolving_power / 1000);
                    f.detail += line;
                }
            }
        }
        if (!known) {
            ++f.false_rows;
            char line[160];
            std::snprintf(line, sizeof line, "\n  false %d+ %.4f Da RL %.3f", r.charge, r.mono_mass,
                          r.rl);
            f.detail += line;
        }
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
        f.right += found[i] > 0 ? 1 : 0;
        f.duplicates += std::max(0, found[i] - 1);
        if (found[i] == 0) {
            ++f.missed;
            char line[160];
            std::snprintf(line, sizeof line, "\n  missed %s %d+ %.4f Da at %.0fk",
                          placed[i].name.c_str(), placed[i].z, mono_mass_of(placed[i].formula),
                          placed[i].resolving_power / 1000);
            f.detail += line;
        }
    }
    return f;
}

class ThrashSpecies : public AveragineFixture {
protected:
    void SetUp() override
    {
        AveragineFixture::SetUp();
        create_thrash_results();
    }

    struct Sink : ThrashSink {
        std::vector<ThrashRow> rows;
        void row(const ThrashRow& r) override { rows.push_back(r); }
    };

    // The species in one spectrum over seeded noise, and the rows of a run over m/z low .. high.
    std::vector<ThrashRow> rows_of(const std::vector<Placed>& placed, unsigned seed,
                                   ThrashOptions o, int log2_points = 22)
    {
        ScanParams s = isoref::empty_spectrum();
        s.points = 1 << log2_points;
        s.data.assign(static_cast<std::size_t>(s.points), 0.0f);
        add_noise(s, seed);
        for (const Placed& p : placed)
            isoref::add_cluster(s, p.formula, p.z, p.sn * kTwoW, p.resolving_power);
        create_thrash_results();
        Sink sink;
        run_thrash(s, o, *table, sink);
        return sink.rows;
    }
};

// The averagine formula of a neutral mass.
std::string averagine(double mass) { return isoref::averagine_formula(mass); }

// A green fluorescent protein (238 residues, 26.9 kDa, 6 S).
const std::string kGfp = chain_formula(
    "MSKGEELFTGVVPILVELDGDVNGHKFSVSGEGEGDATYGKLTLKFICTTGKLPVPWPTLVTTFSYGVQCFSRYPDHMKQHDFFKSAM"
    "PEGYVQERTIFFKDDGNYKTRAEVKFEGDTLVNRIELKGIDFKEDGNILGHKLEYNYNSHNVYIMADKQKNGIKVNFKIRHNIEDGSVQ"
    "LADHYQQNTPIGDGPVLLPDNHYLSTQSALSKDPNEKRDHMVLLEFVTAAGITHGMDELYK");
// A metallothionein (61 residues, 20 of them cysteines, 6.0 kDa).
const std::string kMetallothionein =
    chain_formula("MDPNCSCAAGDSCTCAGSCKCKECKCTSCKKSCCSCCPVGCAKCAQGCICKGASDKCSCCA");

void print(const char* what, const Figures& f, std::size_t species)
{
    std::printf("%s: %d of %zu right, %d false, %d duplicate, %d missed%s\n", what, f.right,
                species, f.false_rows, f.duplicates, f.missed, f.detail.c_str());
}

ThrashOptions high_charge_options(double begin_mz, double end_mz)
{
    ThrashOptions o;
    o.begin_mz = begin_mz;
    o.end_mz = end_mz;
    o.max_charge = 40;
    o.end_charge = 40;
    o.max_mass = 60000;
    return o;
}

TEST(ThrashOffsetShare, FallsToOneHalfAsTheNeighbourFitsAlike)
{
    const struct {
        double fom, neighbour, share;
    } cases[] = {
        {200, 0, 1.0},      // nothing fits one isotope off
        {200, 20, 0.9901},  // a tenth of the FOM: still "99%+"
        {200, 100, 0.8},    // half
        {200, 200, 0.5},    // alike
        {200, 300, 0.5},    // never below one half
        {0, 50, 1.0},       // no FOM: nothing to weigh
    };
    for (const auto& c : cases)
        EXPECT_NEAR(thrash_offset_share(c.fom, c.neighbour), c.share, 1e-4)
            << c.fom << " against " << c.neighbour;
}

// Proteins of 20 to 39 kDa at 25+ to 35+ at resolving powers of 84,000 to 148,000, where their
// isotopes stand 2.5 to 6 peak widths apart, and a green fluorescent protein at 25+, 28+, 32+
// and 35+: each once at its own charge, its monoisotopic mass within 10 ppm, and no other row
// (one charge low they read about 1 kDa light, beside a second row 3-5 isotopes off).
TEST_F(ThrashSpecies, HighChargeProteinsAtTheirOwnCharge)
{
    std::vector<Placed> placed;
    const double rps[] = {84000, 92000, 100000, 116000, 130000, 148000};
    const int charges[] = {25, 28, 30, 33, 35, 26, 29, 32, 34, 27, 31, 28};
    for (int i = 0; i < 12; ++i) {
        const int z = charges[i];
        const double mz = 820 + 40.0 * i;
        placed.push_back(
            {"averagine", averagine(z * (mz - kProtonMass)), z, 60.0 + 15 * (i % 4), rps[i % 6]});
    }
    for (const int z : {25, 28, 32, 35})
        placed.push_back({"GFP", kGfp, z, 80, 110000 + 1000.0 * z});
    const Figures f = score(rows_of(placed, 31, high_charge_options(760, 1320)), placed, 10);
    print("25+ to 35+", f, placed.size());
    EXPECT_EQ(f.right, static_cast<int>(placed.size()));
    EXPECT_EQ(f.false_rows, 0) << f.detail;
    EXPECT_EQ(f.duplicates, 0);
}

// Peptides of 1 to 2.5 kDa at 1+ to 3+ (real compositions, among them sulfur-rich ones with two
// and five S, and averagine ones) at resolving powers of 244,000 to 900,000, where the 15N lines
// stand 6.3 mDa from the 13C ones, the 34S lines 2 x 3.9 mDa below the second 13C step and the
// 18O lines above it: one row per species. What the subtraction of a cluster leaves on its fine-
// structure lines is no species of its own (no row 0.997 or 1.996 Da up, no 1+ row from the
// lines of a 2+ cluster, no second row at the same mass).
TEST_F(ThrashSpecies, ResolvedFineStructureGivesOneRowPerSpecies)
{
    const std::vector<std::pair<const char*, std::string>> peptides = {
        {"bradykinin", "C50H73N15O11"},      {"angiotensin I", "C62H89N17O14"},
        {"substance P", "C63H98N18O13S1"},   {"oxytocin", "C43H66N12O12S2"},
        {"somatostatin", "C76H104N18O19S2"}, {"endothelin", "C109H159N25O32S5"},
        {"peptide", "C74H116N20O22S1"},      {"averagine 1.4k", averagine(1400)},
        {"averagine 2.2k", averagine(2200)},
    };
    const double rps[] = {500000, 650000, 800000, 900000, 244000, 400000};
    ThrashOptions o;
    o.begin_mz = 300;
    o.end_mz = 2600;
    Figures all;
    int species = 0;
    for (int set = 0; set < 3; ++set) {
        std::vector<Placed> placed;
        int k = 0;
        for (const auto& [name, formula] : peptides) {
            const int z = 1 + (k + set) % 3;
            placed.push_back({name, formula, z, 50.0 + 30 * (k % 4), rps[(k + 2 * set) % 6]});
            ++k;
        }
        // Twice the usual points, so that a line of 900,000 spans three points or more.
        const Figures f = score(rows_of(placed, 40 + set, o, 23), placed, 5);
        all.right += f.right;
        all.false_rows += f.false_rows;
        all.duplicates += f.duplicates;
        all.missed += f.missed;
        all.detail += f.detail;
        species += static_cast<int>(placed.size());
    }
    print("fine structure", all, static_cast<std::size_t>(species));
    EXPECT_EQ(all.false_rows, 0) << all.detail;
    EXPECT_EQ(all.duplicates, 0);
    EXPECT_GE(all.right, species - 2) << all.detail;
}

// Pairs of a species and its oxidised (+15.995 Da), reduced (+2.016 Da) or deamidated
// (+0.984 Da) form at 10+, 18+ and 28+, 1:1 and 1:0.3, at resolving powers of 100,000 and
// 500,000. An oxidised partner lies beyond its base's envelope, a fraction of a peak width off
// the base's isotope ladder: it is a species of its own, however close to the ladder (at 100,000
// every base and every partner is found). Two species two isotopes
// apart at like heights look like one envelope a step above the lighter: where that is what is
// reported it is not at full reliability. A pair no resolving power here separates (a
// deamidation at 10+ and above) gives at least its base at the base's mass or reads as one.
TEST_F(ThrashSpecies, PairsKeepTheirPartnersAndWarnOfTheOneBetween)
{
    const struct {
        const char* what;
        Counts change;
    } changes[] = {
        {"+15.995", {{"O", 1}}},
        {"+2.016", {{"H", 2}}},
        {"+0.984", {{"N", -1}, {"H", -1}, {"O", 1}}},
    };
    for (const double rp : {100000.0, 500000.0}) {
        SCOPED_TRACE(rp);
        std::vector<Placed> placed;
        struct Pair {
            std::size_t base;
            const char* what;
            double ratio;
        };
        std::vector<Pair> pairs;
        int k = 0;
        for (const int z : {10, 18, 28})
            for (const auto& c : changes)
                for (const double ratio : {1.0, 0.3}) {
                    const double mz = 700 + 25.0 * k++;
                    const std::string base = averagine(z * (mz - kProtonMass));
                    pairs.push_back({placed.size(), c.what, ratio});
                    placed.push_back({"base", base, z, 80, rp});
                    placed.push_back({c.what, modified(base, c.change), z, 80 * ratio, rp});
                }
        const std::vector<ThrashRow> rows =
            rows_of(placed, 50, high_charge_options(690, 700 + 25.0 * k));
        const Figures f = score(rows, placed, 10);
        char what[40];
        std::snprintf(what, sizeof what, "pairs at %.0fk", rp / 1000);
        print(what, f, placed.size());

        auto found = [&](const Placed& p) {
            const double mass = mono_mass_of(p.formula);
            return std::any_of(rows.begin(), rows.end(), [&](const ThrashRow& r) {
                return r.charge == p.z && std::abs(r.mono_mass - mass) <= 10e-6 * mass;
            });
        };
        int oxidised = 0;
        for (const Pair& pair : pairs) {
            const Placed& base = placed[pair.base];
            const Placed& partner = placed[pair.base + 1];
            if (std::string(pair.what) == "+15.995") {
                oxidised += (found(base) ? 1 : 0) + (found(partner) ? 1 : 0);
                continue;
            }
            if (std::string(pair.what) != "+2.016" || pair.ratio != 1.0)
                continue;
            // A row one step above the lighter, between the two, never at "99%+".
            const double between = mono_mass_of(base.formula) + 1.00335;
            for (const ThrashRow& r : rows)
                if (r.charge == base.z && std::abs(r.mono_mass - between) < 0.02)
                    EXPECT_LE(r.rl, 0.99) << base.z << "+ pair at " << between;
        }
        if (rp < 2e5)
            EXPECT_EQ(oxidised, 12);
    }
}

// A metallothionein (20 of its 61 residues cysteines), whose envelope stands about a dalton
// above averagine's of its mass, at 4+ to 7+ and resolving powers of 150,000 and 300,000: the
// averagine fit cannot know the composition and mostly places it one isotope up, but there the
// neighbouring position fits nearly as well, and no row off the true mass shows a reliability
// that would pass the default Min Fit Threshold (0.95).
TEST_F(ThrashSpecies, ACysteineRichCompositionOffAveragineIsReportedWithALowerReliability)
{
    ThrashOptions o;
    o.begin_mz = 800;
    o.end_mz = 1600;
    Figures all;
    std::string high;
    for (const double rp : {150000.0, 300000.0}) {
        std::vector<Placed> placed;
        int k = 0;
        for (const int z : {4, 5, 6, 7})
            placed.push_back({"metallothionein", kMetallothionein, z, 60.0 + 40 * (k++ % 3), rp});
        const std::vector<ThrashRow> rows = rows_of(placed, rp < 2e5 ? 60 : 61, o);
        const Figures f = score(rows, placed, 10);
        all.right += f.right;
        all.false_rows += f.false_rows;
        all.duplicates += f.duplicates;
        all.missed += f.missed;
        all.detail += f.detail;
        const double mass = mono_mass_of(kMetallothionein);
        for (const ThrashRow& r : rows)
            if (std::abs(r.mono_mass - mass) > 10e-6 * mass && r.rl >= 0.95)
                high += " " + std::to_string(r.charge) + "+ " + std::to_string(r.mono_mass) +
                        " RL " + std::to_string(r.rl);
    }
    print("metallothionein", all, 8);
    EXPECT_TRUE(high.empty()) << high;
    EXPECT_EQ(all.duplicates, 0);
}

}  // namespace
