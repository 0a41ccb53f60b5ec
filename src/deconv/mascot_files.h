// The files of the Mascot search submission: the search settings and a peak list in Mascot's
// generic format (profiles ".pfl" and the submission sendmascot.txt share it), and Mascot.ini,
// the list of saved profiles. Written with CR LF; read with CR LF or LF.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kMascotIniName = "Mascot.ini";
inline constexpr const char* kMascotIniHeader =
    "[DO NOT attempt to change this file manually. Changes made here could result error(s) in "
    "TAVIX Analysis.]";
inline constexpr const char* kMascotSubmissionName = "sendmascot.txt";

// The modifications of both check lists, in list order.
inline constexpr std::array<const char*, 40> kMascotModifications = {
    "AB_old_ICATd0 (C)",
    "Ab_old_ICATd8 (C)",
    "Acetyl (K)",
    "Acetyl (N-term)",
    "Amide",
    "Biotin (K)",
    "Biotin (N-term)",
    "Carbamidomethyl (C)",
    "Carbamyl (K)",
    "Carbamyl (N-term)",
    "Carboxymethyl (C)",
    "Deamidation (NQ)",
    "Guanidination (K)",
    "HNE (CHK)",
    "HSe (C-term M)",
    "Hse_lact (C-term M)",
    "ICAT_heavy",
    "ICAT_light",
    "Me-ester (C-term)",
    "Me-ester (DE)",
    "N-Acetyl (Protein)",
    "N-Formyl (Protein)",
    "NIPCAM (C)",
    "O18 (C-term)",
    "Oxidation (M)",
    "Oxidation (HW)",
    "PEO-Biotin (C)",
    "Phospho (ST)",
    "Phospho (Y)",
    "Propionamide (C)",
    "Pyro-cmC (N-term camC)",
    "Pyro-glu (N-term E)",
    "Pyro-glu(N-term Q)",
    "S-pyridylethyl (C)",
    "SMA (K)",
    "SMA (N-term)",
    "Sodiated (C-term)",
    "Sodiated (DE)",
    "Sulfation (Y)",
    "Sulphone (M)",
};
// The units Mascot takes for fragment tolerances, and the peptide charges offered.
inline constexpr std::array<const char*, 2> kMascotToleranceUnits = {"Da", "mmu"};
inline constexpr std::array<const char*, 2> kMascotPeptideCharges = {"1+, 2+, and 3+", "2+ and 3+"};

enum class MascotMassType { none, monoisotopic, average };

// What a profile holds. The defaults are the panel's reset values.
struct MascotSettings {
    std::string search_title;
    double fragment_tolerance = 1.0;
    std::string tolerance_unit = kMascotToleranceUnits[0];
    std::vector<std::string> fixed_mods;  // checked labels, in list order
    std::vector<std::string> variable_mods;
    MascotMassType mass = MascotMassType::monoisotopic;
    std::string name;
    std::string email;
    std::string peptide_charge = kMascotPeptideCharges[1];
    double precursor = 0.0;
};

// One row of the submitted peak list.
struct MascotPeak {
    double mz = 0;
    double abundance = 0;
};

// The whole file, CR LF line ends: the settings, an empty line, then one query ("BEGIN IONS" to
// "END IONS") with the peaks as m/z (four decimals) and abundance (rounded). Line breaks in the
// title, name and e-mail become blanks, so a typed text cannot add keys or a second query.
std::string format_mascot_file(const MascotSettings& settings,
                               const std::vector<MascotPeak>& peaks);

// Reads the settings of a profile text over `settings`: empty lines and lines starting with "["
// are skipped, each line is split at its first "=", unknown keys and lines without "=" (the
// peak lines) are passed over. "MODS" and "IT_MODS" add to the lists; a "MASS" other than
// "Monoisotopic" means average; a number that cannot be read leaves its value as it was.
void parse_mascot_profile(std::string_view text, MascotSettings& settings);
// The same from a file. False when it cannot be read or holds a line longer than 64 KiB (it is
// then no profile); `settings` keeps what was read before that line.
bool read_mascot_profile(const std::string& path, MascotSettings& settings);

// A saved profile as the list shows it.
struct MascotProfileEntry {
    std::string label;  // the file name less its last four characters (".pfl")
    std::string path;
};
std::string mascot_profile_label(const std::string& path);

// Mascot.ini: the header line, "NUMFILE=" + count, then "FILE<i>=" + path per profile.
std::string format_mascot_ini(const std::vector<std::string>& paths);
// The profiles listed: after "NUMFILE=n" the next n lines are read, and each whose key is
// "FILE<i>" for the i-th of them adds an entry; other lines among them are passed over.
std::vector<MascotProfileEntry> parse_mascot_ini(std::string_view text);
// From a file. False when it cannot be read or holds a line longer than 64 KiB.
bool read_mascot_ini(const std::string& path, std::vector<MascotProfileEntry>& entries);

// The inbox folder the search engine takes its jobs from. True while a submission written
// there has not been taken yet (a link of that name counts too).
bool mascot_submission_waiting(const std::string& inbox);
// Puts `text` into the inbox as sendmascot.txt: written under a staging name in the inbox and
// renamed over the name only when whole, so the engine never takes half a file; a link of that
// name is replaced, not followed. 0, or -1 with `reason` saying why (nothing is left behind).
int submit_to_mascot_inbox(const std::string& inbox, std::string_view text, std::string& reason);
