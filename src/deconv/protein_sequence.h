// A protein sequence against the masses the deconvolution finds: the residue and terminal-group
// masses, the fragment tables (a, b, c, y, z ions and the whole molecule), the enzymatic digest
// with every run of consecutive peptides, the matching of one neutral mass against them within a
// tolerance, and the assignment texts that THRASH and the mass determination show.
#pragma once

#include "deconv/deconv_state.h"
#include "deconv/thrash.h"
#include "formula/element_masses.h"

#include <string>
#include <vector>

// Monoisotopic residue masses (Da); lower-case q is pyroglutamate. -1 for a letter that is no
// residue code (letters are case-sensitive).
double residue_mass(char letter);

// Terminal groups, from the element masses the formula tools use. The C-terminal group carries
// the N-terminal hydrogen too: a free acid adds water, an amide ammonia.
inline constexpr double kNTermHydrogen = 0.0;
inline constexpr double kNTermAcetyl = 2 * kMassC + 2 * kMassH + kMassO;  // C2H2O
inline constexpr double kNTermFormyl = kMassC + kMassO;                   // CO
inline constexpr double kCTermFreeAcid = 2 * kMassH + kMassO;             // H2O
inline constexpr double kCTermAmide = kMassN + 3 * kMassH;                // NH3

// The fragmentation chosen on the sequence panel (values of its list).
enum FragmentType {
    fragment_none = 0,
    fragment_cad = 1,
    fragment_ecd = 2,
    fragment_lysc = 3,
    fragment_aspn = 4,
    fragment_chymotrypsin = 5,
    fragment_trypsin = 6,
    fragment_gluc = 7,
    fragment_pepsin = 8,
    fragment_threshing = 9,
};
// True for the enzymes of the digest (LysC .. Pepsin).
bool is_digest_type(int type);
// True for the enzymes that cut before their residues (AspN, Pepsin).
bool digest_cuts_before(int type);

// What an assignment is.
enum MatchKind {
    match_b = 0,
    match_c = 1,
    match_y = 2,
    match_z = 3,
    match_internal = 4,
    match_internal_other = 5,
    match_run = 6,
    match_molecular_ion = 7,
    match_none = 8,
    match_a = 9,
};

// Builds the fragment tables and the molecular mass of `seq` (n and c the terminal-group masses)
// and prints "Protein Mass = ..." to the standard-I/O window. A letter that is no residue code,
// or an empty sequence, fails the build: -1, `loaded` 0 and no tables. 0 when built (the tables
// stay unusable until the digest, where one is asked for, is built too).
int build_fragment_tables(SequenceData& seq, double n_terminal, double c_terminal);

// Builds the digest of `seq` for an enzyme (types LysC .. Pepsin): the peptides and the list of
// every run of consecutive peptides but the whole sequence, each with its mass (residues plus
// water). -1 when the lists cannot be allocated ("Memory not allocated for full_digest. 1" is
// printed) or the run list would pass 100 million runs (said on the standard-I/O window), 0
// otherwise.
int build_digest(SequenceData& seq, int type);

// Marks the tables of `seq` as built for `type` (the list value of the sequence panel).
void finish_sequence_build(SequenceData& seq, int type);

// The matching tolerance: `tolerance` x `units` (1 for Da, 1e-6 for ppm), times the mass for ppm.
struct SequenceMatchSettings {
    double tolerance = 0;
    double units = 1.0;
    bool ppm = false;
};

// Matches the neutral mass of (mz, z) (protons subtracted for a trap voltage of 0 or more, added
// for a negative one) against the molecule, its fragments of the built type and the digest runs;
// fills the assignment arrays of `seq` (the first kSequenceMatches matches; a line tells how many
// more were dropped) and, while a THRASH record is free, writes the theoretical mass into the next
// one. `found` is 1 when at least one assignment was made. Returns the neutral mass. Nothing is
// matched while the tables of the loaded sequence are not built.
double assign_thrash(SequenceData& seq, double mz, int z, double trap_voltage,
                     const SequenceMatchSettings& settings, int& found);

// The THRASH texts of the assignments in `seq`: one per assignment (several end in " *"), or one
// "Assignment: None" (dimmed) when there is none. Prints "count = ...  Theor mass = ..." per
// assignment.
std::vector<ThrashAssignment> thrash_assignment_texts(const SequenceData& seq);

// The mass panel's texts of assignment i (the mass determination's own wording, errors in Da).
struct MassAssignmentText {
    std::string assignment;
    std::string theor_mass;
    std::string mass_error;
};
MassAssignmentText mass_assignment_text(const SequenceData& seq, int i);
