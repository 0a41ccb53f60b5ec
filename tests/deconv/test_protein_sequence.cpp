/*
 * Tests the protein-sequence code, from building a loaded sequence to matching measured masses
 * against it. The fixture resets program state and the console around each test, and its built
 * helper runs build_fragment_tables, build_digest and finish_sequence_build in that order. The
 * tests check the fragment ion tables and molecular mass against hand sums and IsoSpec formula
 * masses, and the digest peptides and runs for each enzyme. They also check how assign_thrash
 * matches an m/z within a Da or ppm tolerance and fills the match lists, console lines and
 * assignment texts.
 */
#include "deconv/deconv_state.h"
#include "deconv/protein_sequence.h"
#include "platform/base/console.h"
#include "program_state.h"

#include <IsoSpec++/isoSpec++.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Proton mass used by mz_of to turn a neutral mass into m/z; for example mz_of(75.03166, 1) gives
// 76.03893.
constexpr double kProton = 1.00727;

class ProteinSequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Done on both entry and exit so that state left by one test, such as thrash_results or a
        // built sequence, cannot reach the next.
        reset_program_state();
        // Cleared so that console_lines holds only this test's output; two tests search it for
        // exact text.
        console_clear();
    }
    void TearDown() override { reset_program_state(); }

    // A loaded sequence built as the sequence panel's OK builds it.
    static SequenceData built(const std::string& text, int type = fragment_cad,
                              double n = kNTermHydrogen, double c = kCTermFreeAcid)
    {
        SequenceData s;
        s.loaded = 1;
        s.text = text;
        s.length = static_cast<int>(text.size());
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function; a failed
        // build is reported with its text, and the struct is still returned.
        EXPECT_EQ(build_fragment_tables(s, n, c), 0) << text;
        EXPECT_EQ(build_digest(s, type), 0) << text;
        finish_sequence_build(s, type);
        return s;
    }

    // The m/z of a neutral mass at charge z, positive ions.
    static double mz_of(double mass, int z) { return (mass + z * kProton) / z; }

    static std::vector<int> kinds(const SequenceData& s)
    {
        // Only the first match_count entries are meaningful; later slots of match_type are
        // ignored.
        return {s.match_type.begin(), s.match_type.begin() + s.match_count};
    }
};

TEST_F(ProteinSequence, FragmentTablesOfGPK)
{
    const SequenceData s = built("GPK");
    // Three residues give two b ions, because there is no b ion for the full length; b1 is G at
    // 57.02146, and b2 is G + P: 57.02146 + 97.05276 = 154.07422.
    ASSERT_EQ(s.b_ions.size(), 2u);
    EXPECT_NEAR(s.b_ions[0], 57.02146, 1e-9);
    EXPECT_NEAR(s.b_ions[1], 154.07422, 1e-9);
    EXPECT_EQ(s.c_ions[0], 0.0);  // the next residue is P
    EXPECT_NEAR(s.c_ions[1], 154.07422 + 17.02655, 1e-9);
    // The a1 and a2 offsets differ: a1 is b1 - 26.98709, while a2 is b2 - 27.99491.
    EXPECT_NEAR(s.a_ions[0], 57.02146 - 26.98709, 1e-9);
    EXPECT_NEAR(s.a_ions[1], 154.07422 - 27.99491, 1e-9);
    // G + P + K = 57.02146 + 97.05276 + 128.09496 = 282.16918, plus water gives 300.179745, the
    // value the console line must print.
    EXPECT_NEAR(s.molecular_mass, 282.16918 + 18.010565, 1e-6);
    // The y ions are complements of the b ions: y[0] = 300.179745 - 154.07422 = 146.105525, which
    // is the K-terminal ion.
    EXPECT_NEAR(s.y_ions[0], s.molecular_mass - s.b_ions[1], 1e-9);
    EXPECT_NEAR(s.y_ions[1], s.molecular_mass - s.b_ions[0], 1e-9);
    EXPECT_NEAR(s.z_ions[0], s.y_ions[0] - 16.01872, 1e-9);
    const std::vector<std::string> lines = console_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Protein Mass = 300.179745"), lines.end());
}

// The whole molecule against the monoisotopic mass of its formula: ubiquitin with free termini,
// amidated, acetylated and formylated, within the rounding of the residue masses.
TEST_F(ProteinSequence, TheoreticalMassIsTheFormulaMass)
{
    const std::string ubiquitin =
        "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";
    const struct {
        double n, c;
        const char* formula;
    } cases[] = {
        {kNTermHydrogen, kCTermFreeAcid, "C378H629N105O118S1"},
        {kNTermHydrogen, kCTermAmide, "C378H630N106O117S1"},
        {kNTermAcetyl, kCTermFreeAcid, "C380H631N105O119S1"},
        {kNTermFormyl, kCTermAmide, "C379H630N106O118S1"},
    };
    for (const auto& g : cases) {
        SCOPED_TRACE(g.formula);
        // The monoisotopic peak mass of the formula is the reference; the 2e-4 tolerance absorbs
        // the rounding of the residue masses.
        const double truth = IsoSpec::Iso(g.formula).getMonoisotopicPeakMass();
        EXPECT_NEAR(built(ubiquitin, fragment_cad, g.n, g.c).molecular_mass, truth, 2e-4);
    }
}

TEST_F(ProteinSequence, TerminalGroupsEnterTheFirstIonsOnce)
{
    const struct {
        double n, c;
    } cases[] = {{kNTermAcetyl, kCTermAmide}, {kNTermFormyl, kCTermFreeAcid}};
    for (const auto& g : cases) {
        SCOPED_TRACE(g.n);
        const SequenceData s = built("GAK", fragment_cad, g.n, g.c);
        // The N-terminal group is added to b1, a1 and c1, and once to the molecule, as is the
        // C-terminal group; for the molecule this gives n + G + A + K + c.
        EXPECT_NEAR(s.b_ions[0], g.n + 57.02146, 1e-9);
        EXPECT_NEAR(s.a_ions[0], g.n + 57.02146 - 26.98709, 1e-9);
        EXPECT_NEAR(s.c_ions[0], g.n + 57.02146 + 17.02655, 1e-9);
        EXPECT_NEAR(s.molecular_mass, g.n + 57.02146 + 71.03711 + 128.09496 + g.c, 1e-9);
    }
    // A leading P has no c0.
    EXPECT_EQ(built("PGK").c_ions[0], 0.0);
}

TEST_F(ProteinSequence, AngiotensinMatchesIsoSpec)
{
    const SequenceData s = built("DRVYIHPF");
    IsoSpec::Iso iso("C50H71N13O12");
    const double mono = iso.getMonoisotopicPeakMass();
    // Error in ppm: the difference over the reference mass, times 1e6, must lie within 1 ppm.
    EXPECT_NEAR((s.molecular_mass - mono) / mono * 1e6, 0.0, 1.0);
}

TEST_F(ProteinSequence, BadAndShortSequences)
{
    // Each string fails: a lowercase k, a carriage return, an empty text and a digit. A lowercase
    // q, however, is accepted below.
    for (const char* text : {"GPkG", "GP\r", "", "G1K"}) {
        SCOPED_TRACE(text);
        SequenceData s;
        s.loaded = 1;
        s.text = text;
        EXPECT_EQ(build_fragment_tables(s, 0, kCTermFreeAcid), -1);
        // A failed build also clears loaded, so finish_sequence_build leaves no tables.
        EXPECT_EQ(s.loaded, 0);
        finish_sequence_build(s, fragment_cad);
        EXPECT_EQ(s.tables_built, 0);
        // found starts at 1, so the test sees assign_thrash write 0 rather than leave the value as
        // it was.
        int found = 1;
        assign_thrash(s, 100.0, 1, 1.0, {1e6, 1.0, false}, found);
        EXPECT_EQ(found, 0);
    }
    // Pyroglutamate is a residue.
    EXPECT_NEAR(built("qG").molecular_mass, 111.03203 + 57.02146 + 18.010565, 1e-6);

    // One residue: the molecule and nothing else.
    SequenceData g = built("G");
    // G + water = 57.02146 + 18.010565 = 75.032025; the measured 75.03166 is well inside the 1e6
    // Da tolerance.
    EXPECT_NEAR(g.molecular_mass, 57.02146 + 18.010565, 1e-6);
    EXPECT_TRUE(g.b_ions.empty());
    int found = 0;
    assign_thrash(g, mz_of(75.03166, 1), 1, 1.0, {1e6, 1.0, false}, found);
    EXPECT_EQ(found, 1);
    // With one residue there are no fragments, so the only candidates are the three molecular-ion
    // forms.
    EXPECT_EQ(kinds(g),
              (std::vector<int>{match_molecular_ion, match_molecular_ion, match_molecular_ion}));
}

TEST_F(ProteinSequence, DigestPeptidesAndRuns)
{
    // Collects the runs as (head, foot) residue-index pairs in a set, so that their order does not
    // matter.
    auto runs = [](const SequenceData& s) {
        std::set<std::pair<int, int>> out;
        for (const SequenceRun& r : s.runs)
            out.emplace(r.head, r.foot);
        return out;
    };
    const double water = 18.010565;
    const SequenceData tryp = built("AKRG", fragment_trypsin);
    EXPECT_EQ(tryp.digest_count, 3);  // AK, R, G
    // Trypsin cuts after K and R, giving AK(0-1), R(2) and G(3). Every join of consecutive
    // peptides is a run except the whole sequence (0-3): 3 peptides give 3 x 4 / 2 - 1 = 5 runs.
    EXPECT_EQ(runs(tryp), (std::set<std::pair<int, int>>{{0, 1}, {0, 2}, {2, 2}, {2, 3}, {3, 3}}));
    for (const SequenceRun& r : tryp.runs) {
        // Each run's mass is its residue sum plus one water.
        double sum = water;
        for (int i = r.head; i <= r.foot; ++i)
            sum += residue_mass(tryp.text[static_cast<std::size_t>(i)]);
        EXPECT_NEAR(r.mass, sum, 1e-6);
    }

    const SequenceData aspn = built("ADKDG", fragment_aspn);
    EXPECT_EQ(aspn.digest_count, 3);  // A, DK, DG
    // AspN cuts before D, giving A(0), DK(1-2) and DG(3-4); again every join except 0-4.
    EXPECT_EQ(runs(aspn), (std::set<std::pair<int, int>>{{0, 0}, {0, 2}, {1, 2}, {1, 4}, {3, 4}}));

    // No cut before the first residue, none after a D: DAK is one peptide, and its only run is
    // the whole sequence.
    const SequenceData dak = built("DAK", fragment_aspn);
    EXPECT_EQ(dak.digest_count, 1);
    EXPECT_TRUE(dak.runs.empty());

    // Pepsin cuts before every residue: n peptides, n (n + 1) / 2 - 1 runs.
    const SequenceData pep = built("ACDEFGHIK", fragment_pepsin);
    EXPECT_EQ(pep.digest_count, 9);
    EXPECT_EQ(pep.run_count, 44);
    EXPECT_TRUE(digest_cuts_before(fragment_pepsin) && digest_cuts_before(fragment_aspn));
    EXPECT_FALSE(digest_cuts_before(fragment_trypsin));
}

TEST_F(ProteinSequence, ToleranceInDaAndPpm)
{
    // 175 glycines: about 10000 Da.
    SequenceData s = built(std::string(175, 'G'));
    const double m = s.molecular_mass;
    const struct {
        double offset;
        SequenceMatchSettings settings;
        int found;
    } cases[] = {
        {0.099, {10, 1e-6, true}, 1}, {0.101, {10, 1e-6, true}, 0}, {-0.099, {10, 1e-6, true}, 1},
        {0.4, {0.5, 1.0, false}, 1},  {0.6, {0.5, 1.0, false}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        int found = -1;
        // The returned value is the neutral mass recovered from the m/z and the charge, that is
        // m/z x 7 - 7 protons.
        const double measured = assign_thrash(s, mz_of(m + c.offset, 7), 7, 1.0, c.settings, found);
        EXPECT_NEAR(measured, m + c.offset, 1e-6);
        EXPECT_EQ(found, c.found);
        if (found == 1) {
            EXPECT_EQ(s.match_type[0], match_molecular_ion);
            // The error keeps its sign, measured minus theoretical: the -0.099 case gives -0.099.
            EXPECT_NEAR(s.match_error[0], c.offset, 1e-6);
        }
    }
    // Negative ions: the protons are added back.
    int found = 0;
    // The fourth argument is negative here, where the positive-ion calls pass 1.0. The m/z is (m -
    // 7p) / 7, and the match within 0.01 Da shows that seven protons were added back.
    assign_thrash(s, (m - 7 * kProton) / 7, 7, -5.0, {0.01, 1.0, false}, found);
    EXPECT_EQ(found, 1);
}

TEST_F(ProteinSequence, CandidateOrderPerFragmentation)
{
    // A tolerance of 1e6 Da makes every candidate match any mass, which exposes the full candidate
    // order.
    const SequenceMatchSettings everything{1e6, 1.0, false};
    const struct {
        int type;
        std::vector<int> first;  // after the three molecular-ion forms: fragment 1's ions
    } cases[] = {
        {fragment_cad, {0, 0, 0, 2, 2, 2, 0, 0}},
        {fragment_ecd, {9, 1, 2, 3, 9, 1, 2, 3}},
        {fragment_threshing, {0, 0, 2, 2, 9, 9, 0, 0}},
        {fragment_trypsin, {6, 6, 6, 6, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        SequenceData s = built("AGKRGSAKRG", c.type);
        int found = 0;
        assign_thrash(s, 500.0, 1, 1.0, everything, found);
        ASSERT_EQ(found, 1);
        const std::vector<int> k = kinds(s);
        ASSERT_GE(k.size(), 3 + c.first.size());
        EXPECT_EQ(std::vector<int>(k.begin(), k.begin() + 3), std::vector<int>(3, 7));
        EXPECT_EQ(
            std::vector<int>(k.begin() + 3, k.begin() + 3 + static_cast<long>(c.first.size())),
            c.first);
        // Water and ammonia losses are flagged in that order.
        EXPECT_TRUE(s.match_water[1] == 1 && s.match_ammonia[2] == 1);
        if (c.type == fragment_cad)
            EXPECT_TRUE(s.match_range[3].from == 1 && s.match_range[9].from == 2);
    }
    // More candidates than the list holds: the first 40 stay, a line tells the rest.
    SequenceData big = built(std::string(30, 'G'), fragment_cad);
    int found = 0;
    assign_thrash(big, 500.0, 1, 1.0, everything, found);
    EXPECT_EQ(big.match_count, kSequenceMatches);
    const std::vector<std::string> lines = console_lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("137 further matches") != std::string::npos;
    }));
}

TEST_F(ProteinSequence, ThrashAndMassTexts)
{
    // Creates thrash_results, so that assign_thrash has an entry 0 in which to store the
    // theoretical mass.
    create_thrash_results();
    SequenceData s = built("GPKAR", fragment_cad);
    // b2 of GPKAR matches 154.07422; its y-ion twin of the same mass does not exist.
    int found = 0;
    // The measured 154.07472 lies 0.0005 Da from b2, inside 0.001 Da. The ppm text is 0.0005 /
    // 154.07422 x 1e6 = 3.2452, while the mass text gives the Da error.
    assign_thrash(s, mz_of(154.07422 + 0.0005, 1), 1, 1.0, {0.001, 1.0, false}, found);
    ASSERT_EQ(s.match_count, 1);
    EXPECT_NEAR(thrash_results[0].theor_mass, 154.07422, 1e-9);
    std::vector<ThrashAssignment> t = thrash_assignment_texts(s);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].assignment, "Assignment: b2");
    EXPECT_EQ(t[0].theor_mass_line, "Theoretical mass: 154.074220");
    EXPECT_EQ(t[0].mass_error, "Mass error: 3.2452 ppm");
    EXPECT_FALSE(t[0].dimmed);
    MassAssignmentText mt = mass_assignment_text(s, 0);
    EXPECT_EQ(mt.assignment, "Assignment: b - 2");
    EXPECT_EQ(mt.mass_error, "Mass error: 0.000500");

    // Two candidates of one mass: both marked.
    SequenceData twins = built("GG", fragment_cad);
    // In GG, b1 (57.02146) and y1 less water (G + water - water) have the same mass, so both match
    // and both texts end in " *".
    assign_thrash(twins, mz_of(57.02146, 1), 1, 1.0, {0.001, 1.0, false}, found);
    t = thrash_assignment_texts(twins);
    ASSERT_EQ(t.size(), 2u);  // b1, and y1 less water
    for (const ThrashAssignment& a : t)
        EXPECT_EQ(a.assignment.substr(a.assignment.size() - 2), " *");

    // Molecular-ion and run wordings of both kinds of text.
    SequenceData tryp = built("AKRG", fragment_trypsin);
    // The molecule less water matches; the two text functions word this differently, and each
    // wording is pinned as it is.
    assign_thrash(tryp, mz_of(tryp.molecular_mass - 18.010565, 1), 1, 1.0, {0.001, 1.0, false},
                  found);
    EXPECT_EQ(thrash_assignment_texts(tryp)[0].assignment, "Assignment: Mol. Ion  - H2O");
    EXPECT_EQ(mass_assignment_text(tryp, 0).assignment, "Assignment: Molecular Ion - H20");
    // Takes the first run that starts at R (index 2), either R alone or RG, so the expected text
    // is chosen from its foot; the texts number residues from 1.
    const SequenceRun kr = *std::find_if(tryp.runs.begin(), tryp.runs.end(),
                                         [](const SequenceRun& r) { return r.head == 2; });
    assign_thrash(tryp, mz_of(kr.mass, 1), 1, 1.0, {0.001, 1.0, false}, found);
    ASSERT_EQ(tryp.match_count, 1);
    const std::string run = kr.foot == 2 ? "R 3 - R 3" : "R 3 - G 4";
    EXPECT_EQ(thrash_assignment_texts(tryp)[0].assignment, "Assignment: " + run);
    EXPECT_EQ(mass_assignment_text(tryp, 0).assignment, "Assignment: " + run);

    // No match: one dimmed "None".
    assign_thrash(tryp, 5000.0, 1, 1.0, {0.001, 1.0, false}, found);
    t = thrash_assignment_texts(tryp);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].assignment, "Assignment: None");
    EXPECT_EQ(t[0].mass_error, "Mass error: N/A");
    EXPECT_TRUE(t[0].dimmed);
}

}  // namespace
