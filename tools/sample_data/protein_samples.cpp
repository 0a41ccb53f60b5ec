/*
 * Builds a positive-ion protein sample. residue() maps one-letter codes to residue compositions,
 * peptide() adds them to one water, and make() fills a ProteinSpecies with its monoisotopic and
 * average masses and its charge states with their weights. write_protein_samples spreads each
 * species over its isotope peaks at every charge state, writes the transient and then ubiquitin's
 * sequence file; protein_samples_readme describes the same species. protein_sample_species builds
 * its list anew on every call.
 */
#include "protein_samples.h"

#include <cstdio>
#include <string_view>

#include "sample_data.h"
#include "sample_files.h"

namespace {

constexpr double kTallest = 0.05;  // volts: the summed amplitude of the strongest charge state

// The residue (amino acid less water) of a one-letter code.
Composition residue(char code)
{
    // Fields run C, H, N, O, S: 'G' is C2H3NO. Leucine and isoleucine share one composition, and
    // an unknown code gives an all-zero composition that adds nothing to the peptide.
    switch (code) {
    case 'G': return {2, 3, 1, 1, 0};
    case 'A': return {3, 5, 1, 1, 0};
    case 'S': return {3, 5, 1, 2, 0};
    case 'P': return {5, 7, 1, 1, 0};
    case 'V': return {5, 9, 1, 1, 0};
    case 'T': return {4, 7, 1, 2, 0};
    case 'C': return {3, 5, 1, 1, 1};
    case 'L':
    case 'I': return {6, 11, 1, 1, 0};
    case 'N': return {4, 6, 2, 2, 0};
    case 'D': return {4, 5, 1, 3, 0};
    case 'Q': return {5, 8, 2, 2, 0};
    case 'K': return {6, 12, 2, 1, 0};
    case 'E': return {5, 7, 1, 3, 0};
    case 'M': return {5, 9, 1, 1, 1};
    case 'H': return {6, 7, 3, 1, 0};
    case 'F': return {9, 9, 1, 1, 0};
    case 'R': return {6, 12, 4, 1, 0};
    case 'Y': return {9, 9, 1, 2, 0};
    case 'W': return {11, 10, 2, 1, 0};
    default: return {};
    }
}

Composition peptide(std::string_view residues)
{
    // Residues lack a water each, and the chain's termini take back one, so "GA" gives C2H3NO +
    // C3H5NO + H2O = C5H10N2O3.
    Composition k{0, 2, 0, 1, 0};  // the water of the termini
    for (char code : residues) {
        const Composition r = residue(code);
        k.c += r.c;
        k.h += r.h;
        k.n += r.n;
        k.o += r.o;
        k.s += r.s;
    }
    return k;
}

// weights[i] belongs to charges[i]; write_protein_samples indexes weights by the charge index, so
// the two lists must be the same length.
ProteinSpecies make(const char* name, const char* residues, std::vector<int> charges,
                    std::vector<double> weights)
{
    ProteinSpecies s;
    s.name = name;
    s.residues = residues;
    s.composition = peptide(s.residues);
    s.monoisotopic = monoisotopic_mass(s.composition);
    s.average = average_mass(s.composition);
    s.charges = std::move(charges);
    s.weights = std::move(weights);
    return s;
}

}  // namespace

std::vector<ProteinSpecies> protein_sample_species()
{
    // Ubiquitin's weights peak at 10+; the two peptides are far weaker and stronger at 2+ than at
    // 1+.
    return {
        make("ubiquitin",
             "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG",
             {8, 9, 10, 11, 12}, {0.5, 0.8, 1.0, 0.85, 0.55}),
        make("angiotensin II", "DRVYIHPF", {1, 2}, {0.08, 0.12}),
        make("bradykinin", "RPPGFSPFR", {1, 2}, {0.06, 0.14}),
    };
}

// Adds z protons and divides by z: a neutral of 1000 at z = 2 lands at 500 plus one proton mass.
double protein_sample_mz(double mass, int z) { return (mass + z * sample_proton) / z; }

bool write_protein_samples(const std::filesystem::path& dir)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::vector<TransientLine> lines;
    for (const ProteinSpecies& s : protein_sample_species()) {
        // Peak probabilities are divided by their sum, so one charge state's lines add up to
        // kTallest × its weight whatever isotope_peaks leaves out: ubiquitin at 10+ sums to 0.05
        // V.
        const std::vector<IsotopePeak> peaks = isotope_peaks(s.composition, 0.005);
        double sum = 0;
        for (const IsotopePeak& p : peaks)
            sum += p.probability;
        // Every isotope peak is placed at every charge state of its species.
        for (std::size_t i = 0; i < s.charges.size(); ++i)
            for (const IsotopePeak& p : peaks)
                lines.push_back({protein_sample_mz(p.mass, s.charges[i]),
                                 kTallest * s.weights[i] * p.probability / sum});
    }
    SampleTransient spec;
    spec.comment = "Ubiquitin with angiotensin II and bradykinin, positive electrospray";
    spec.detect_time = 45.0;
    spec.trap_voltage = 1.0;
    spec.bandwidth = protein_sample_bandwidth;
    spec.points = protein_sample_points;
    spec.decay = protein_sample_decay;
    spec.noise = protein_sample_noise;
    spec.seed = 31;
    if (!write_sample_transient(dir / "ubiquitin.dat", spec, lines))
        return false;
    // The list is rebuilt and its first species is ubiquitin; the file holds its name, residue
    // count and residues on one line.
    const ProteinSpecies u = protein_sample_species().front();
    return write_sample_bytes(dir / "ubiquitin.seq", "ubiquitin " +
                                                         std::to_string(u.residues.size()) + " " +
                                                         u.residues + "\n");
}

std::string protein_samples_readme()
{
    std::string r = "proteins/ubiquitin.dat: 2^19-point 16-bit transient (bandwidth 400 kHz) of "
                    "protonated ions, every isotope peak at its mean mass and natural abundance; "
                    "header calibration as in calibration/calibrant.dat:\n";
    char buf[256];
    for (const ProteinSpecies& s : protein_sample_species()) {
        std::string charges;
        // Joins the charges as "8+, 9+, ..." with no separator before the first.
        for (int z : s.charges)
            charges += (charges.empty() ? "" : ", ") + std::to_string(z) + "+";
        std::snprintf(buf, sizeof buf,
                      "  %s (%s): monoisotopic mass %.4f, average mass %.4f; charges %s",
                      s.name.c_str(), formula_text(s.composition).c_str(), s.monoisotopic,
                      s.average, charges.c_str());
        r += buf;
        std::string mz;
        for (int z : s.charges) {
            // The README lists the monoisotopic m/z at each charge, in the order of the species'
            // charges.
            std::snprintf(buf, sizeof buf, "%s%.4f", mz.empty() ? "" : ", ",
                          protein_sample_mz(s.monoisotopic, z));
            mz += buf;
        }
        r += " (monoisotopic m/z " + mz + ")\n";
    }
    r += "proteins/ubiquitin.seq: ubiquitin's sequence file (name, residue count, residues).\n";
    return r;
}
