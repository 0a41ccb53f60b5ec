// The stores of the deconvolution subsystem that other commands fill or read: the protein
// sequence, the THRASH results, the last fitted envelope, the THRASH stop flag and the background
// level of the region commands.
#pragma once

#include <array>
#include <string>
#include <vector>

// One run of consecutive digest peptides: its mass and its first and last residue (from 0).
struct SequenceRun {
    double mass = 0;
    int head = 0;
    int foot = 0;
};
// A mass added to the residue at a position (from 1).
struct SequenceModification {
    double mass = 0;
    double position = 0;
};
// First and last residue of a run match (from 1), or the fragment number in both.
struct SequenceRange {
    int from = 0;
    int to = 0;
};
inline constexpr int kSequenceMatches = 40;
inline constexpr int kSequenceModifications = 200;

// The loaded protein sequence, its fragment tables and digest (built by the sequence panel's OK)
// and the assignments of the last mass matched against them.
struct SequenceData {
    int loaded = 0;             // 1 after a sequence file was read; 0 after a failed build
    double molecular_mass = 0;  // neutral monoisotopic mass of the whole molecule
    std::string text;           // residue letters, one per residue
    int length = 0;             // number of letters in `text`
    // Stays empty: no way of giving modification masses exists.
    std::array<SequenceModification, kSequenceModifications> mods{};
    // Fragment masses, length - 1 entries each (fragment number k at k - 1); 0 = absent.
    std::vector<double> a_ions, b_ions, c_ions, y_ions, z_ions;
    std::vector<SequenceRun> runs;  // every run of the digest but the whole sequence
    std::array<int, kSequenceMatches> match_type{};  // MatchKind of each assignment
    std::array<double, kSequenceMatches> match_theor{};
    std::array<double, kSequenceMatches> match_error{};  // measured minus theoretical
    std::array<double, kSequenceMatches> match_measured{};
    std::array<SequenceRange, kSequenceMatches> match_range{};
    std::array<char, kSequenceMatches> match_head{};
    std::array<char, kSequenceMatches> match_foot{};
    std::array<int, kSequenceMatches> match_water{};
    std::array<int, kSequenceMatches> match_ammonia{};
    int match_count = 0;
    int digest_count = 0;  // peptides of the digest
    int run_count = 0;
    std::string name;  // one word, at most kSequenceNameLength characters
    // 1 once the tables of the loaded sequence were built; every load clears it.
    int tables_built = 0;
    int fragment_type = 0;  // the fragmentation the tables were built for (FragmentType)
};
inline constexpr std::size_t kSequenceNameLength = 55;
extern SequenceData sequence;

// One fitted isotope peak of an envelope.
struct EnvelopePoint {
    double mz = 0;
    double height = 0;
    bool operator==(const EnvelopePoint&) const = default;
};
inline constexpr int kEnvelopePoints = 100;

// One reported isotope cluster; row r of the THRASH peak table is record r - 1.
struct ThrashResult {
    int charge = 0;
    double mono_mz = 0;
    int abundant_index = 0;
    double rl = 0;  // reliability 0..1
    std::string reserved_text;
    std::string assignment;  // with its "Assignment: " prefix
    int assign_from = 0;
    int assign_to = 0;
    double theor_mass = 0;
    std::string mass_error;
    std::array<EnvelopePoint, kEnvelopePoints> envelope{};
    int isotope_count = 0;  // isotopes of the theoretical envelope
    std::string rl_text;
};

// Records the THRASH results store holds.
inline constexpr int kThrashResultCapacity = 1000;
// Empty until created; then kThrashResultCapacity records.
extern std::vector<ThrashResult> thrash_results;
// Records in use.
extern int thrash_count;
// A fresh store of kThrashResultCapacity empty records, none in use.
void create_thrash_results();

// The isotope peaks of the last envelope that calc_distrib scaled; pairs after the last isotope
// are (0, 0).
using FittedEnvelope = std::array<EnvelopePoint, kEnvelopePoints>;
extern FittedEnvelope fitted_envelope;

// 1 stops a THRASH run at its next step (stop buttons, a missing averagine table).
extern int thrash_stop;

// The background level of the spectrum windows' Centroid/Area Report, set by Set Background Level.
extern double background_level;

// Folders in which averagine_lookup2.txt is looked for, in order; "" is the current folder. At
// start-up: the current folder, then the program's folder.
extern std::vector<std::string> averagine_folders;

// 1 once the Mascot panel's profile list was read from Mascot.ini in this run.
extern int mascot_profiles_read;

struct ScanParams;

// The spectrum a result was found in: its record while it is open, its data file and the
// processing it went through either way. A result that no spectrum claims (a peak list loaded
// from its own file) has none.
struct ResultSource {
    bool known = false;
    const ScanParams* spectrum = nullptr;  // null once the spectrum was closed
    std::string path;
    // As the ".tpk" header lists it: DC offset removed, halvings, zero-fill doublings, window.
    int baseline = 0, truncations = 0, zero_fills = 0, window = 0;
};
// The source that `spectrum` gives a result found in it now.
ResultSource source_of(const ScanParams& spectrum);
// Whether a result of `source` belongs to `spectrum`: the same open record, or the same data file
// (opened again since). False for a result no spectrum claims, and for no spectrum.
bool belongs_to(const ResultSource& source, const ScanParams* spectrum);
// How a result names its spectrum to the user: its data file, or "a spectrum without a data file".
std::string source_name(const ResultSource& source);

// Where the THRASH peak table's clusters came from, and the cluster the mass panel shows.
extern ResultSource thrash_table_source;
extern ResultSource mass_panel_source;

// The deconvolved-spectrum viewer: its window (0 while there is none), the neutral-mass spectrum
// it shows (masses ascending, the summed heights), the mass range drawn, the largest height in it
// and the zoom mark; and the spectrum deconvolved.
struct DeconvolvedView {
    int window = 0;
    const ScanParams* source = nullptr;
    std::vector<double> masses;
    std::vector<float> heights;
    double lower = 0;
    double upper = 0;
    float top = 0;
    double mark = 0;
    int mark_set = 0;
};
extern DeconvolvedView deconvolved_view;

// Back to the start-up values.
void reset_deconv_state();
