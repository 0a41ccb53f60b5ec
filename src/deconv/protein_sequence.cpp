/*
 * Builds the masses a sequence can explain and matches measured masses against them.
 * build_fragment_tables resets every table and the match list, checks the letters and fills the a,
 * b, c, y and z ion tables and the molecular mass. build_digest then splits the text into enzyme
 * peptides and lists every run of adjacent peptides. finish_sequence_build records the fragment
 * type and enables matching only for a loaded sequence. assign_thrash converts one m/z to a
 * neutral mass and fills the match arrays of SequenceData within the tolerance, and the text
 * functions render those matches for the panels.
 */
#include "deconv/protein_sequence.h"

#include "deconv/envelope_fit.h"
#include "platform/base/console.h"
#include "platform/base/memory_guard.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace {

// Losses tried on the molecular ion and on the fragments; they share the values of the free-acid
// and amide C-terminal groups.
constexpr double kWater = kCTermFreeAcid;
constexpr double kAmmonia = kCTermAmide;
// a = b - CO, c = b + NH3, z = y - NH2 (the first a ion keeps its own constant).
constexpr double kFirstAOffset = 26.98709;
constexpr double kAOffset = 27.99491;
constexpr double kCOffset = 17.02655;
constexpr double kZOffset = 16.01872;
// A run's mass adds the water of its two ends.
constexpr double kRunHydrogen = kMassH;
constexpr double kRunOxygen = kMassO;
constexpr double kProline = 97.05276;
// The run list grows with the square of the peptide count: 16 bytes a run, 1.6 GB at most.
constexpr std::size_t kMaxDigestRuns = 100000000;

// Formats v with `decimals` digits after the point: fixed(1.5, 6) gives "1.500000".
std::string fixed(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Whether enzyme `type` cuts at residue r; whether the cut falls before or after r is
// digest_cuts_before's. Pepsin cuts at every known residue, and a non-digest type never cuts.
bool cleaves(int type, char r)
{
    switch (type) {
    case fragment_lysc: return r == 'K';
    case fragment_aspn: return r == 'D';
    case fragment_chymotrypsin: return r == 'F' || r == 'L' || r == 'W' || r == 'Y';
    case fragment_trypsin: return r == 'K' || r == 'R';
    case fragment_gluc: return r == 'E';
    case fragment_pepsin: return residue_mass(r) > 0;
    default: return false;
    }
}

// One digest peptide: the sum of its residue masses, with no end groups, and its first and last
// residues as zero-based inclusive indices.
struct Peptide {
    double sum = 0;
    int first = 0;
    int last = 0;
};

// Appends one assignment; false once the list is full (the match is then only counted).
bool add_match(SequenceData& seq, int kind, double theor, double measured, int from, int to,
               int water, int ammonia, char head = 0, char foot = 0)
{
    if (seq.match_count >= kSequenceMatches)
        return false;
    // The slot is the count before the increment, so matches fill the arrays in the order they are
    // added.
    const auto i = static_cast<std::size_t>(seq.match_count++);
    seq.match_type[i] = kind;
    seq.match_theor[i] = theor;
    // Measured minus theoretical: positive when the measured mass is heavier.
    seq.match_error[i] = measured - theor;
    seq.match_measured[i] = measured;
    seq.match_range[i] = {from, to};
    seq.match_water[i] = water;
    seq.match_ammonia[i] = ammonia;
    seq.match_head[i] = head;
    seq.match_foot[i] = foot;
    // The current THRASH result row takes the theoretical mass too; each match overwrites it, so
    // the row keeps the last one added.
    if (!thrash_results.empty() && thrash_count >= 0 &&
        thrash_count < static_cast<int>(thrash_results.size()))
        thrash_results[static_cast<std::size_t>(thrash_count)].theor_mass = theor;
    return true;
}

// Water is tested first, so a match flagged with both losses shows only " - H2O".
std::string loss_suffix(const SequenceData& seq, std::size_t i)
{
    if (seq.match_water[i] != 0)
        return " - H2O";
    if (seq.match_ammonia[i] != 0)
        return " - NH3";
    return {};
}

}  // namespace

double residue_mass(char letter)
{
    switch (letter) {
    case 'A': return 71.03711;
    case 'C': return 103.00919;
    case 'D': return 115.02694;
    case 'E': return 129.04259;
    case 'F': return 147.06841;
    case 'G': return 57.02146;
    case 'H': return 137.05891;
    case 'I': return 113.08406;
    case 'K': return 128.09496;
    case 'L': return 113.08406;
    case 'M': return 131.04049;
    case 'N': return 114.04293;
    case 'P': return kProline;
    case 'Q': return 128.05858;
    case 'R': return 156.10111;
    case 'S': return 87.03203;
    case 'T': return 101.04768;
    case 'V': return 99.06841;
    case 'W': return 186.07931;
    case 'X': return 160.03065;
    case 'Y': return 163.06333;
    case 'q': return 111.03203;
    default: return -1.0;
    }
}

// The digest enzymes are the type values from fragment_lysc to fragment_pepsin inclusive.
bool is_digest_type(int type) { return type >= fragment_lysc && type <= fragment_pepsin; }

// AspN and pepsin cut before the residue that cleaves; the other enzymes cut after it.
bool digest_cuts_before(int type) { return type == fragment_aspn || type == fragment_pepsin; }

// Returns -1 and clears loaded for an empty text or any unknown letter, else 0. Every table, the
// runs and the matches are reset first, so build_digest must run after this.
int build_fragment_tables(SequenceData& seq, double n_terminal, double c_terminal)
{
    seq.tables_built = 0;
    seq.a_ions.clear();
    seq.b_ions.clear();
    seq.c_ions.clear();
    seq.y_ions.clear();
    seq.z_ions.clear();
    seq.runs.clear();
    seq.run_count = 0;
    seq.digest_count = 0;
    seq.match_count = 0;
    seq.mods = {};
    seq.molecular_mass = 0;
    const int length = static_cast<int>(seq.text.size());
    seq.length = length;
    bool good = length > 0;
    for (char r : seq.text)
        good = good && residue_mass(r) > 0;
    if (!good) {
        seq.loaded = 0;
        return -1;
    }
    auto residue = [&](int j) {
        double d = residue_mass(seq.text[static_cast<std::size_t>(j)]);
        for (const SequenceModification& m : seq.mods)
            if (m.mass != 0 && m.position == j + 1)
                d += m.mass;
        return d;
    };
    // Fragment k, for k of 1 .. length - 1, lives at index k - 1; a one-residue sequence has no
    // fragments.
    const auto entries = static_cast<std::size_t>(length - 1);
    seq.a_ions.assign(entries, 0.0);
    seq.b_ions.assign(entries, 0.0);
    seq.c_ions.assign(entries, 0.0);
    seq.y_ions.assign(entries, 0.0);
    seq.z_ions.assign(entries, 0.0);
    // s carries the N-terminal group plus the residues so far. For "GA", b0 = n_terminal +
    // 57.02146 and the molecular mass is that + 71.03711 + c_terminal.
    double s = n_terminal;
    for (int j = 0; j < length; ++j) {
        const double d = residue(j);
        // The last residue makes no b ion; it only completes the molecular mass.
        if (j == length - 1) {
            seq.molecular_mass = s + d + c_terminal;
            break;
        }
        const auto u = static_cast<std::size_t>(j);
        const double b = s + d;
        seq.b_ions[u] = b;
        if (j == 0) {
            // b0 holds the N-terminal group already.
            seq.a_ions[u] = b - kFirstAOffset;
            // A c value of 0 marks the ion as absent; assign_thrash skips zero entries.
            seq.c_ions[u] = seq.text[0] == 'P' ? 0.0 : b + kCOffset;
        } else {
            seq.a_ions[u] = b - kAOffset;
            seq.c_ions[u] = b + kCOffset;
            // No c ion forms on the N-terminal side of a proline.
            if (seq.text[u] == 'P')
                seq.c_ions[u - 1] = 0.0;
        }
        s = b;
    }
    console_printf("Protein Mass = %f\n", seq.molecular_mass);
    const double m = seq.molecular_mass;
    // y of j + 1 residues is the molecular mass minus the complementary b: at length 5, y1 (index
    // 0) = M - b4 (index 3). A z ion is cleared when its complementary c ion past the first is
    // absent.
    for (int j = 0; j + 1 < length; ++j) {
        const auto u = static_cast<std::size_t>(j);
        seq.y_ions[u] = m - seq.b_ions[static_cast<std::size_t>(length - 2 - j)];
        seq.z_ions[u] = seq.y_ions[u] - kZOffset;
        if (j > 0 && seq.c_ions[static_cast<std::size_t>(length - 1 - j)] == 0.0)
            seq.z_ions[u - 1] = 0.0;
    }
    return 0;
}

// A non-digest type leaves no runs and returns 0; a failed reservation or more than kMaxDigestRuns
// runs returns -1.
int build_digest(SequenceData& seq, int type)
{
    seq.runs.clear();
    seq.run_count = 0;
    seq.digest_count = 0;
    if (!is_digest_type(type))
        return 0;
    const int length = static_cast<int>(seq.text.size());
    std::vector<Peptide> peptides;
    try {
        // A bad_alloc raised while reserving the peptides is reported and returns -1 with no runs.
        before_large_allocation(static_cast<std::size_t>(length) * sizeof(Peptide));
        peptides.reserve(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        console_notice("Memory not allocated for full_digest. 1 \n");
        return -1;
    }
    const bool before = digest_cuts_before(type);
    Peptide p;
    // With trypsin, "AKGR" gives A-K (0..1) and G-R (2..3), with no empty peptide after the final
    // R; with AspN, "ADG" gives A (0..0) and D-G (1..2).
    for (int i = 0; i < length; ++i) {
        const char r = seq.text[static_cast<std::size_t>(i)];
        // A "before" enzyme never cuts before the first residue.
        if (before && i > 0 && cleaves(type, r)) {
            peptides.push_back(p);
            p = Peptide{0.0, i, i};
        }
        p.sum += residue_mass(r);
        p.last = i;
        if (!before && cleaves(type, r) && i < length - 1) {
            peptides.push_back(p);
            p = Peptide{0.0, i + 1, i + 1};
        }
    }
    if (length > 0)
        peptides.push_back(p);
    seq.digest_count = static_cast<int>(peptides.size());

    const std::size_t n = peptides.size();
    // Every run of adjacent peptides, n(n + 1)/2 of them, minus the whole sequence: 3 peptides
    // give 5 runs.
    const std::size_t runs = n == 0 ? 0 : n * (n + 1) / 2 - 1;
    if (runs > kMaxDigestRuns) {
        console_noticef("The digest has %zu peptides and so %zu runs of them; at most %zu are "
                        "kept. Choose an enzyme that cuts less often.\n",
                        n, runs, kMaxDigestRuns);
        return -1;
    }
    try {
        before_large_allocation(runs * sizeof(SequenceRun));
        seq.runs.reserve(runs);
    } catch (const std::bad_alloc&) {
        console_notice("Memory not allocated for full_digest. 1 \n");
        return -1;
    }
    // Each run gets the water of its two ends, two hydrogens and one oxygen.
    const double ends = kRunHydrogen + kRunHydrogen + kRunOxygen;
    for (std::size_t s = 0; s < n; ++s) {
        double sum = 0;
        for (std::size_t e = s; e < n; ++e) {
            sum += peptides[e].sum;
            // The whole sequence is already matched as the molecular ion.
            if (s == 0 && e == n - 1)
                continue;  // the whole sequence
            seq.runs.push_back({sum + ends, peptides[s].first, peptides[e].last});
        }
    }
    seq.run_count = static_cast<int>(seq.runs.size());
    return 0;
}

// assign_thrash matches only when this has set tables_built, which needs loaded to be 1.
void finish_sequence_build(SequenceData& seq, int type)
{
    seq.fragment_type = type;
    seq.tables_built = seq.loaded == 1 ? 1 : 0;
}

// The neutral mass of mz at charge z is returned in every case, even when no tables are ready;
// found is 1 only when at least one match was stored.
double assign_thrash(SequenceData& seq, double mz, int z, double trap_voltage,
                     const SequenceMatchSettings& settings, int& found)
{
    found = 0;
    seq.match_count = 0;
    const double m = envelope_neutral_mass(mz, z, trap_voltage);
    if (seq.loaded != 1 || seq.tables_built != 1)
        return m;
    // Absolute tolerance is tolerance × units; with ppm set it scales with the mass, so 10 with
    // units 1e-6 at m = 10000 gives 0.1.
    double tol = settings.tolerance * settings.units;
    if (settings.ppm)
        tol *= m;
    long dropped = 0;
    // The bound is strict: a candidate exactly tol away does not match.
    auto near = [&](double candidate) { return std::abs(candidate - m) < tol; };
    auto try_add = [&](double candidate, int kind, int k, int water, int ammonia) {
        if (near(candidate) && !add_match(seq, kind, candidate, m, k, k, water, ammonia))
            ++dropped;
    };

    const double mol = seq.molecular_mass;
    // The molecular ion and its two losses are tried for every fragment type, with range 0.
    try_add(mol, match_molecular_ion, 0, 0, 0);
    try_add(mol - kWater, match_molecular_ion, 0, 1, 0);
    try_add(mol - kAmmonia, match_molecular_ion, 0, 0, 1);

    const int type = seq.fragment_type;
    const int fragments = static_cast<int>(seq.b_ions.size());
    // CAD tries b and y with water and ammonia losses, ECD tries a, c, y and z without losses, and
    // the third type tries b, y and a with water loss.
    if (type == fragment_cad || type == fragment_ecd || type == fragment_threshing) {
        for (int k = 1; k <= fragments; ++k) {
            const auto u = static_cast<std::size_t>(k - 1);
            // An absent fragment (0) is no candidate.
            auto ion = [&](double v, double loss, int kind, int water, int ammonia) {
                if (v != 0.0)
                    try_add(v - loss, kind, k, water, ammonia);
            };
            const double b = seq.b_ions[u], y = seq.y_ions[u], a = seq.a_ions[u], c = seq.c_ions[u],
                         zi = seq.z_ions[u];
            if (type == fragment_cad) {
                ion(b, 0, match_b, 0, 0);
                ion(b, kWater, match_b, 1, 0);
                ion(b, kAmmonia, match_b, 0, 1);
                ion(y, 0, match_y, 0, 0);
                ion(y, kWater, match_y, 1, 0);
                ion(y, kAmmonia, match_y, 0, 1);
            } else if (type == fragment_ecd) {
                ion(a, 0, match_a, 0, 0);
                ion(c, 0, match_c, 0, 0);
                ion(y, 0, match_y, 0, 0);
                ion(zi, 0, match_z, 0, 0);
            } else {
                ion(b, 0, match_b, 0, 0);
                ion(b, kWater, match_b, 1, 0);
                ion(y, 0, match_y, 0, 0);
                ion(y, kWater, match_y, 1, 0);
                ion(a, 0, match_a, 0, 0);
                ion(a, kWater, match_a, 1, 0);
            }
        }
    } else if (is_digest_type(type)) {
        for (const SequenceRun& r : seq.runs) {
            if (!near(r.mass))
                continue;
            const char head = seq.text[static_cast<std::size_t>(r.head)];
            const char foot = seq.text[static_cast<std::size_t>(r.foot)];
            // Runs are stored with one-based head and foot positions and printed only when the
            // list had room.
            if (!add_match(seq, match_run, r.mass, m, r.head + 1, r.foot + 1, 0, 0, head, foot)) {
                ++dropped;
                continue;
            }
            console_printf("theor mass %f measured mass %f difference %f head = %c %d, foot = %c "
                           "%d\n",
                           r.mass, m, m - r.mass, head, r.head + 1, foot, r.foot + 1);
        }
    }
    // Matches beyond kSequenceMatches are only counted and reported here.
    if (dropped > 0)
        console_printf("%ld further matches of mass %f were dropped: the list holds %d.\n", dropped,
                       m, kSequenceMatches);
    found = seq.match_count > 0 ? 1 : 0;
    return m;
}

// One text per stored match, starred when there is more than one; with no matches, a single dimmed
// placeholder entry.
std::vector<ThrashAssignment> thrash_assignment_texts(const SequenceData& seq)
{
    std::vector<ThrashAssignment> out;
    const int count = seq.match_count;
    if (count <= 0) {
        ThrashAssignment none;
        none.assignment = "Assignment: None";
        none.mass_error = "Mass error: N/A";
        none.theor_mass_line = "Theoretical mass: N/A";
        none.dimmed = true;
        out.push_back(none);
        return out;
    }
    for (int n = 0; n < count; ++n) {
        const auto i = static_cast<std::size_t>(n);
        ThrashAssignment t;
        const int kind = seq.match_type[i];
        const std::string number = std::to_string(seq.match_range[i].from);
        switch (kind) {
        case match_b: t.assignment = "Assignment: b" + number + loss_suffix(seq, i); break;
        case match_c: t.assignment = "Assignment: c" + number + loss_suffix(seq, i); break;
        case match_y: t.assignment = "Assignment: y" + number + loss_suffix(seq, i); break;
        case match_z: t.assignment = "Assignment: z" + number + loss_suffix(seq, i); break;
        case match_a: t.assignment = "Assignment: a" + number + loss_suffix(seq, i); break;
        case match_molecular_ion:
            t.assignment = "Assignment: Mol. Ion " + loss_suffix(seq, i);
            break;
        case match_internal:
        case match_internal_other:
            t.assignment =
                "Assignment: i - " + number + " - " + std::to_string(seq.match_range[i].to);
            break;
        case match_run:
            t.assignment = std::string("Assignment: ") + seq.match_head[i] + " " + number + " - " +
                           seq.match_foot[i] + " " + std::to_string(seq.match_range[i].to);
            break;
        default: t.assignment = "Assignment: No Assignment"; break;
        }
        if (count > 1)
            t.assignment += " *";
        // The error is shown in ppm of the theoretical mass: an error of 0.01 at 1000 gives
        // "10.0000 ppm"; a zero theoretical mass shows 0.
        if (kind != match_none) {
            const double theor = seq.match_theor[i];
            t.theor_mass = theor;
            t.theor_mass_line = "Theoretical mass: " + fixed(theor, 6);
            console_printf("count = %i  Theor mass = %f\n", n, theor);
            t.mass_error =
                "Mass error: " + fixed(theor != 0 ? seq.match_error[i] / theor * 1e6 : 0.0, 4) +
                " ppm";
        }
        out.push_back(t);
    }
    return out;
}

// n must lie below match_count, since the arrays are read unchecked. Unlike the THRASH texts, the
// error is shown in mass units with 6 decimals, and only b and y show their losses, both when both
// flags are set.
MassAssignmentText mass_assignment_text(const SequenceData& seq, int n)
{
    MassAssignmentText t;
    const auto i = static_cast<std::size_t>(n);
    const std::string number = std::to_string(seq.match_range[i].from);
    const bool water = seq.match_water[i] != 0, ammonia = seq.match_ammonia[i] != 0;
    std::string losses;
    if (water)
        losses += " - H2O";
    if (ammonia)
        losses += " - NH3";
    switch (seq.match_type[i]) {
    case match_b: t.assignment = "Assignment: b - " + number + losses; break;
    case match_c: t.assignment = "Assignment: c - " + number; break;
    case match_y: t.assignment = "Assignment: y - " + number + losses; break;
    case match_z: t.assignment = "Assignment: z - " + number; break;
    case match_internal:
    case match_internal_other:
        t.assignment = "Assignment: i - " + number + " - " + std::to_string(seq.match_range[i].to);
        break;
    case match_run:
        t.assignment = std::string("Assignment: ") + seq.match_head[i] + " " + number + " - " +
                       seq.match_foot[i] + " " + std::to_string(seq.match_range[i].to);
        break;
    case match_molecular_ion:
        t.assignment = water     ? "Assignment: Molecular Ion - H20"
                       : ammonia ? "Assignment: Molecular Ion - NH3"
                                 : "Assignment: Molecular Ion";
        break;
    case match_a: t.assignment = "Assignment: a- " + number; break;
    default: t.assignment = "Assignment: no assignment"; break;
    }
    t.theor_mass = "Theoretical mass: " + fixed(seq.match_theor[i], 6);
    t.mass_error = "Mass error: " + fixed(seq.match_error[i], 6);
    return t;
}
