// tavix-sample-data FOLDER: writes a small set of realistic files to try the program on, one
// folder per way of working (calibration, phase, instruments, lcms), and a README.txt that says
// what each file holds and the values it was made with. The same files every time: every
// random number comes from fixed seeds, and packed files carry a fixed date.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "datafiles/archive.h"
#include "datafiles/mzml_files.h"
#include "datafiles/scan_params.h"
#include "datafiles/xmass_writer.h"
#include "formula_samples.h"
#include "peaks/peak_list_file.h"
#include "phase/synthetic_chirp.h"
#include "protein_samples.h"
#include "run_samples.h"
#include "sample_data.h"
#include "sample_files.h"
#include "sequence_samples.h"

namespace fs = std::filesystem;

namespace {

// One decaying cosine of the transient.
struct Line {
    // Frequency in Hz as frequency_of gives it, amplitude in volts before to_counts scales it, and
    // phase in radians at the first sample.
    double freq;
    double amplitude;
    double phase;
};

// Adds the lines to `x` (samples 1 / (2 bandwidth) apart) by rotating one phasor per line.
void add_lines(std::vector<double>& x, double bandwidth, double decay,
               const std::vector<Line>& lines)
{
    // The sample period. For example, a bandwidth of 1 MHz gives samples 0.5 µs apart.
    const double dt = 1.0 / (2.0 * bandwidth);
    // The per-sample decay factor: after decay seconds the product of these factors is 1/e, so no
    // exp is needed inside the sample loop.
    const double g = std::exp(-dt / decay);
    for (const Line& line : lines) {
        // The phase advance per sample. One step multiplies the phasor by g·e^{iw}, which rotates
        // it and damps it at once.
        const double w = 2.0 * std::numbers::pi * line.freq * dt;
        const double cw = std::cos(w), sw = std::sin(w);
        // The phasor starts at amplitude·e^{i·phase}, so sample 0 gets amplitude·cos(phase) and
        // every sample gets the real part of a decaying complex exponential.
        double re = line.amplitude * std::cos(line.phase);
        double im = line.amplitude * std::sin(line.phase);
        for (double& v : x) {
            // The real part is added before the rotation, so the first sample holds the undecayed
            // starting value.
            v += re;
            // The new real part goes into a temporary because the next line still needs the old re
            // to compute im.
            const double r2 = (re * cw - im * sw) * g;
            im = (re * sw + im * cw) * g;
            re = r2;
        }
    }
}

// The ion of m/z `mz` turns at the frequency for which the two-term law gives `mz`.
double frequency_of(double mz)
{
    // The trap-scaled B term of the law m/z = A/f + B·V/f².
    const double bv = sample_true_b * sample_trap_voltage;
    // Multiplying the law by f² gives mz·f² − A·f − B·V = 0. This is its positive root, so the
    // ion's frequency comes from the true A and B, not from the header's values.
    return (sample_true_a + std::sqrt(sample_true_a * sample_true_a + 4.0 * mz * bv)) / (2.0 * mz);
}

// The ions' lines: at their frequencies, 1 mV per unit of height, phases drawn from `seed`.
std::vector<Line> lines_of(const std::vector<SampleIon>& ions, std::uint32_t seed)
{
    // Each ion gives one line, in the order of `ions`.
    std::vector<Line> lines;
    lines.reserve(ions.size());
    // A fixed seed gives the same phases on every run.
    SampleNoise phases(seed);
    for (const SampleIon& ion : ions)
        lines.push_back(
            {frequency_of(ion.mz), ion.height * 1e-3, 2.0 * std::numbers::pi * phases.uniform()});
    return lines;
}

// The monoisotopic peak and the 13C peaks of an ion with `carbons` carbons, heights relative
// to the monoisotopic peak (binomial in 13C).
std::vector<SampleIon> carbon_isotopes(const std::string& name, double mz, int charge, int carbons,
                                       double height)
{
    // The natural abundance of 13C.
    constexpr double p13 = 0.0107;
    std::vector<SampleIon> out;
    double term = 1.0;
    // At most four peaks come out: the monoisotopic peak and up to three 13C peaks.
    for (int k = 0; k <= 3; ++k) {
        if (k > 0)
            term *= (carbons - k + 1) / static_cast<double>(k) * p13 / (1.0 - p13);
        // The loop stops at the first 13C peak below 2% of the monoisotopic height. With zero
        // carbons the k = 1 term is 0, so only the monoisotopic peak is returned.
        if (k > 0 && term < 0.02)
            break;
        // The 13C spacing in m/z shrinks with charge, so a 3+ ion's isotopes are a third as far
        // apart as a 1+ ion's.
        out.push_back({name, mz + k * sample_c13_shift / charge, height * term, k, charge});
    }
    return out;
}

// Samples as 16-bit counts of `scale` volts, the noise added first.
std::vector<std::int16_t> to_counts(const std::vector<double>& x, double scale, double noise,
                                    SampleNoise& rng)
{
    std::vector<std::int16_t> counts(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Noise is added in volts before rounding to counts. For example, 1 mV at a scale of 1 µV
        // per count becomes about 1000 counts.
        const double c = std::round((x[i] + noise * rng.gaussian()) / scale);
        // Out-of-range values saturate at the int16 limits instead of wrapping around in the cast.
        counts[i] = static_cast<std::int16_t>(std::clamp(c, -32768.0, 32767.0));
    }
    return counts;
}

// A version 4 data file of 16-bit samples under the data station's header lines.
bool write_int16_file(const fs::path& path, const std::string& comment, double detect_time,
                      int points, const std::vector<std::int16_t>& counts)
{
    // The header lines are plain text ending in "Data:\n". The binary samples follow that line
    // directly, with no separator.
    std::string h = "TAVIX Data File v4\n";
    h += "Data Collected by sample-data\n";
    h += "Comment :\n" + comment + "\nEnd of Comment\n";
    h += "Data Detected at (seconds):" + sample_fmt("%.3f", detect_time) + "\n";
    h += "Detect Mode: 0\n";
    h += "Trap Voltage: " + sample_fmt("%.3f", sample_trap_voltage) + "\n";
    h += "Calibration Type: 0\n";
    // The header carries sample_header_a and sample_header_b, while the frequencies were made with
    // sample_true_a and sample_true_b. The file therefore starts with the offset calibration that
    // README.txt reports.
    h += "Source Coeff0: " + sample_fmt("%.6f", sample_header_a) + "\n";
    h += "Source Coeff1: " + sample_fmt("%.6f", sample_header_b) + "\n";
    h += "Bandwidth: " + sample_fmt("%.1f", sample_bandwidth) + "\n";
    h += "Voltage Scale: " + sample_fmt("%.9g", sample_voltage_scale) + "\n";
    h += "Storage Type: int16\n";
    h += "Data Points: " + std::to_string(points) + "\n";
    h += "Data:\n";
    std::string bytes = h;
    // The samples are stored in host byte order, two bytes each.
    bytes.append(reinterpret_cast<const char*>(counts.data()),
                 counts.size() * sizeof(std::int16_t));
    return write_sample_bytes(path, bytes);
}

// ---- the calibration road ----

std::vector<double> calibrant_signal(int points)
{
    std::vector<Line> lines;
    // Seed 7 makes this equal to lines_of(sample_calibrant_ions(), 7).
    SampleNoise phases(7);
    for (const SampleIon& ion : sample_calibrant_ions())
        lines.push_back(
            {frequency_of(ion.mz), ion.height * 1e-3, 2.0 * std::numbers::pi * phases.uniform()});
    std::vector<double> x(static_cast<std::size_t>(points), 0.0);
    add_lines(x, sample_bandwidth, sample_decay, lines);
    return x;
}

// `counts` is an out-parameter that write_sample_data passes on to write_bruker. It is filled
// before either file write, so it holds the samples even when a write fails.
bool write_calibration(const fs::path& dir, std::vector<std::int16_t>& counts)
{
    // Noise seed 1 is used for the calibrant alone, so its noise is the same on every run.
    SampleNoise rng(1);
    counts = to_counts(calibrant_signal(sample_calibrant_points), sample_voltage_scale,
                       sample_noise, rng);
    if (!write_int16_file(dir / "calibrant.dat",
                          "Sodium trifluoroacetate clusters with a peptide at 2+ and 3+", 12.5,
                          sample_calibrant_points, counts))
        return false;
    // The reference list is a comment line, then each monoisotopic m/z to six decimals in
    // ascending order, then a closing "0.0" line.
    std::string ref = "; Calibration file for TAVIX analysis\n";
    for (double m : sample_reference_masses())
        ref += sample_fmt("%.6f", m) + "\n";
    ref += "0.0\n";
    return write_sample_bytes(dir / "calibrant.ref", ref);
}

// ---- the absorption-mode road ----

// A chirp file as the data station writes it: the whole experiment sequence, then the
// calibration (so that its m/z view spans the excited band) and the data description.
std::string chirp_header(const SyntheticChirp& c, bool sed)
{
    // The SED variant adds only the Collection Mode line. Points and bandwidth come from `c`, so
    // both halves of the pair share one Data Points count.
    return "TAVIX Data File v4.0\n" + chirp_sequence(c) +
           "Trap Voltage: " + sample_fmt("%.3f", sample_trap_voltage) +
           "\nCalibration Type: 0\nSource Coeff0: " + sample_fmt("%.6f", sample_header_a) +
           "\nSource Coeff1: " + sample_fmt("%.6f", sample_header_b) + "\n" +
           (sed ? "Collection Mode: SED\n" : "") + "Data Points: " + std::to_string(c.points) +
           "\nBandwidth: " + sample_fmt("%.1f", c.bandwidth) + "\nStorage Type: float\nData:\n";
}

void append_floats(std::string& bytes, const std::vector<float>& values)
{
    // Raw float bytes in host order, four per value.
    bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
}

bool write_phase(const fs::path& dir)
{
    const SyntheticChirp c = sample_chirp();
    std::string chirp = chirp_header(c, false);
    append_floats(chirp, chirp_transient(c));
    // The same bytes go to chirp.dat and chirp_packed.dat, and the second copy is then packed into
    // chirp.Z. The function stops at the first failure.
    if (!write_sample_bytes(dir / "chirp.dat", chirp) ||
        !write_sample_bytes(dir / "chirp_packed.dat", chirp) ||
        !pack_sample(dir / "chirp_packed.dat", dir / "chirp.Z"))
        return false;
    // The raw SED pair: the same detection, its second half a quarter turn on.
    SyntheticChirp quadrature = c;
    // Adding π/2 to the phase constant makes the second half the quadrature of the first.
    quadrature.model.constant += std::numbers::pi / 2.0;
    // The header is built from `c`, not from `quadrature`, because the two halves differ only in
    // phase.
    std::string sed = chirp_header(c, true);
    append_floats(sed, chirp_transient(c));
    // A second "Data:" line separates the two halves of the pair.
    sed += "\nData:\n";
    append_floats(sed, chirp_transient(quadrature));
    return write_sample_bytes(dir / "sed_pair.dat", sed);
}

// ---- other instruments ----

bool write_bruker(const fs::path& dir, const std::vector<std::int16_t>& counts)
{
    // The Bruker set uses the same bandwidth, calibration and trap voltage as calibrant.dat. Only
    // its length is shorter.
    ScanParams rec;
    rec.points = sample_bruker_points;
    rec.bandwidth = sample_bandwidth;
    rec.cal_a = sample_header_a;
    rec.cal_b = sample_header_b;
    rec.trap_voltage = sample_trap_voltage;
    // This needs counts.size() of at least sample_bruker_points. The calibrant counts give 2^20
    // samples, of which the first 2^19 are taken.
    rec.data.resize(static_cast<std::size_t>(sample_bruker_points));
    for (std::size_t i = 0; i < rec.data.size(); ++i)
        rec.data[i] = static_cast<float>(counts[i] * sample_voltage_scale);
    // write_xmass_data_set returns 0 on success.
    return write_xmass_data_set((dir / "calibrant.dat").string(), rec, true) == 0;
}

bool write_thermo(const fs::path& dir)
{
    // Noise seed 3 is used for the two profile scans.
    SampleNoise rng(3);
    const std::vector<double> axis = sample_mzml_axis();
    std::vector<TestMzmlSpectrum> scans;
    for (int scan = 1; scan <= 2; ++scan) {
        TestMzmlSpectrum s;
        s.id = thermo_id(scan);
        s.mz.values = axis;
        s.intensity.values.resize(axis.size());
        for (std::size_t i = 0; i < axis.size(); ++i) {
            // The baseline is 200 counts with a Gaussian spread of 20.
            double y = 200.0 + 20.0 * rng.gaussian();
            for (const SampleIon& ion : sample_calibrant_ions()) {
                const double d =
                    (axis[i] - ion.mz) / (ion.mz / sample_mzml_resolving_power / 2.3548);
                // Ions more than 8 sigma away add nothing, which keeps the inner loop short.
                if (std::fabs(d) < 8)
                    y += ion.height * (scan == 1 ? 100.0 : 60.0) * std::exp(-0.5 * d * d);
            }
            // Negative noise is cut to zero, and intensities are whole numbers as counts are.
            s.intensity.values[i] = std::round(std::max(y, 0.0));
        }
        scans.push_back(std::move(s));
    }
    // The raw file itself is only a name here: the program reads its mzML conversion.
    return write_sample_bytes(dir / "run.raw", "") &&
           write_sample_bytes(dir / "run.mzML", test_mzml(scans, true));
}

// ---- the chromatogram road ----

bool write_lcms(const fs::path& dir)
{
    // Scan k is taken at 60 + 30k seconds.
    for (int k = 0; k < sample_lcms_scans; ++k) {
        const double time = sample_lcms_time(k);
        const std::vector<SampleIon> ions = sample_lcms_ions(time);
        std::vector<double> x(static_cast<std::size_t>(sample_lcms_points), 0.0);
        // Phase seed 100+k and noise seed 200+k make every scan different but the same on every
        // run.
        add_lines(x, sample_bandwidth, sample_decay,
                  lines_of(ions, static_cast<std::uint32_t>(100 + k)));
        SampleNoise rng(static_cast<std::uint32_t>(200 + k));
        const std::string base = sample_lcms_name(k);
        const fs::path dat = dir / (base + ".dat");
        // The .dat file is written and then packed into base.Z. The first failure ends the whole
        // road.
        if (!write_int16_file(dat, "LC-MS scan " + std::to_string(k + 1), time, sample_lcms_points,
                              to_counts(x, sample_voltage_scale, sample_noise, rng)) ||
            !pack_sample(dat, dir / (base + ".Z")))
            return false;

        // The peak list holds the true ions as sticks, with their exact m/z and frequency rather
        // than values measured from the transient.
        ScanParams list;
        list.domain = domain_stick_list;
        list.trap_voltage = sample_trap_voltage;
        list.detect_time = time;
        // At 60 s the early compound is 100·e^{-2} ≈ 13.5 and the late one is about 1e-6. The
        // largest height therefore still sets y_ref.
        double top = 0;
        for (const SampleIon& ion : ions) {
            PeakRecord p;
            p.height = ion.height;
            p.mz = ion.mz;
            p.frequency = frequency_of(ion.mz);
            // A width of m/z/100000, for example about 0.003 at m/z 304.
            p.fwhm = ion.mz / 100000.0;
            list.peaks.push_back(p);
            top = std::max(top, ion.height);
        }
        PeakListFileOptions o;
        // The range 150 to 800 covers both compounds, at m/z 304 and 609, together with their 13C
        // peaks.
        o.search_low_mz = 150;
        o.search_high_mz = 800;
        o.y_ref = top;
        if (write_peak_list((dir / (base + "_Z.pks")).string(), list, o) != 0)
            return false;
    }
    return true;
}

std::string readme()
{
    std::string r = "Sample files of TAVIX Analysis, made by scripts/sample-data.\n\n";
    r += "calibration/calibrant.dat: 2^20-point 16-bit transient of sodium trifluoroacetate "
         "clusters Na(CF3COONa)n+ (n = 1..6) and a peptide at 2+ and 3+, with 13C peaks and "
         "noise. True calibration A = " +
         sample_fmt("%.1f", sample_true_a) + ", B = " + sample_fmt("%.1f", sample_true_b) +
         " (trap voltage " + sample_fmt("%.1f", sample_trap_voltage) +
         "); the header says A = " + sample_fmt("%.1f", sample_header_a) +
         ", B = " + sample_fmt("%.1f", sample_header_b) + ".\n";
    r += "calibration/calibrant.ref: the true m/z of the eight monoisotopic calibrant peaks; the "
         "eighth, m/z " +
         sample_fmt("%.2f", sample_reference_masses().back()) +
         ", lies above the peak search's default end of m/z 800, so seven are checked unless "
         "the search goes further.\n";
    const SyntheticChirp c = sample_chirp();
    // The same truth text describes chirp.dat and sed_pair.dat, because both come from
    // sample_chirp().
    const std::string truth =
        "phase constant " + sample_fmt("%.3f", c.model.constant) + " rad, sweep rate " +
        sample_fmt("%.0f", c.model.sweep_rate) + " MHz/s from " +
        sample_fmt("%.0f", c.model.initial_freq) + " to " + sample_fmt("%.0f", c.model.final_freq) +
        " Hz, delay " + sample_fmt("%.4f", c.model.delay) +
        " s (the first sample one sample period later, as recorded data have it)";
    r += "phase/chirp.dat: chirp-excited transient whose header holds its excitation script; " +
         truth + ".\n";
    r += "phase/chirp.Z: the same transient packed.\n";
    r += "phase/sed_pair.dat: raw SED pair of the same detection (the second half 90 degrees "
         "on); " +
         truth + ".\n";
    r += "instruments/calibrant/1: Bruker data set (fid, acqus, acqu) of the first 2^19 samples "
         "of the calibrant.\n";
    r += "instruments/run.raw, run.mzML: a Thermo raw name (empty) and its mzML conversion of two "
         "profile scans of the calibrant ions.\n";
    r += "lcms/run_001.Z .. run_006.Z and their _Z.pks peak lists: six scans of an LC-MS run, "
         "30 s apart; two compounds elute, at 90 s and at 180 s.\n";
    r += formula_samples_readme();
    r += protein_samples_readme();
    r += run_samples_readme();
    r += sequence_samples_readme();
    return r;
}

}  // namespace

// ---- what the files hold (shared with the test) ----

std::vector<SampleIon> sample_calibrant_ions()
{
    std::vector<SampleIon> ions;
    // NaTFA clusters with n = 1 to 6. Each trifluoroacetate brings two carbons, hence 2n for the
    // 13C pattern.
    for (int n = 1; n <= 6; ++n) {
        // A smooth envelope over the cluster size, largest at n = 3.
        const double height = 100.0 * std::exp(-0.5 * (n - 3) * (n - 3) / 4.0);
        for (const SampleIon& i :
             carbon_isotopes("NaTFA n=" + std::to_string(n), sample_natfa_mz(n), 1, 2 * n, height))
            ions.push_back(i);
    }
    // The peptide appears at 2+ with height 30 and at 3+ with height 45.
    for (int z = 2; z <= 3; ++z)
        for (const SampleIon& i :
             carbon_isotopes("peptide " + std::to_string(z) + "+", sample_peptide_mz(z), z,
                             sample_peptide_carbons, z == 2 ? 30.0 : 45.0))
            ions.push_back(i);
    return ions;
}

std::vector<double> sample_reference_masses()
{
    std::vector<double> m;
    for (int n = 1; n <= 6; ++n)
        m.push_back(sample_natfa_mz(n));
    // These are pushed in mixed order and sorted below, so the list ascends by m/z.
    m.push_back(sample_peptide_mz(3));
    m.push_back(sample_peptide_mz(2));
    std::sort(m.begin(), m.end());
    return m;
}

SyntheticChirp sample_chirp()
{
    SyntheticChirp c = standard_chirp(sample_chirp_points);
    c.model.constant = 0.7;
    // A data station's first stored sample comes one sample period after the scripted delay:
    // what the phasing panel's right-hand Go models, as for any recorded transient.
    c.model.shift = 1.0 / c.bandwidth;
    return c;
}

double sample_frequency_of(double mz) { return frequency_of(mz); }

std::vector<double> sample_mzml_axis()
{
    // As the instrument stores profile data: only the points around each peak, ten to a peak
    // width, four widths either side.
    std::vector<double> axis;
    for (const SampleIon& ion : sample_calibrant_ions()) {
        // Each ion contributes 81 axis points, spaced fwhm/10 apart and spanning ±4 fwhm.
        const double fwhm = ion.mz / sample_mzml_resolving_power;
        for (int k = -40; k <= 40; ++k)
            axis.push_back(ion.mz + k * fwhm / 10.0);
    }
    // Windows of neighbouring peaks can overlap. After sorting, any point within 1e-9 of the last
    // kept point is dropped, so the axis strictly increases.
    std::sort(axis.begin(), axis.end());
    std::vector<double> out;
    for (double m : axis)
        if (out.empty() || m > out.back() + 1e-9)
            out.push_back(m);
    return out;
}

// Scan 0 is at 60 s and scan 5 at 210 s.
double sample_lcms_time(int scan) { return 60.0 + 30.0 * scan; }

std::string sample_lcms_name(int scan)
{
    char buf[32];
    // The name is 1-based and zero-padded to three digits, so scan 0 gives run_001.
    std::snprintf(buf, sizeof buf, "run_%03d", scan + 1);
    return buf;
}

std::vector<SampleIon> sample_lcms_ions(double time)
{
    // Two compounds with Gaussian elution profiles, apexes at 90 s and 180 s.
    const double early = 100.0 * std::exp(-0.5 * std::pow((time - 90.0) / 15.0, 2));
    const double late = 80.0 * std::exp(-0.5 * std::pow((time - 180.0) / 15.0, 2));
    // Both compounds are singly charged, with 17 and 33 carbons for their 13C patterns.
    std::vector<SampleIon> ions = carbon_isotopes("early", 304.15437, 1, 17, early);
    for (const SampleIon& i : carbon_isotopes("late", 609.28066, 1, 33, late))
        ions.push_back(i);
    return ions;
}

int write_sample_data(const std::string& folder, std::string& error)
{
    const fs::path root(folder);
    std::error_code ec;
    // Only these four subfolders are made here. The later writers get root paths and handle their
    // own folders.
    for (const char* sub : {"calibration", "phase", "instruments", "lcms"}) {
        fs::create_directories(root / sub, ec);
        if (ec) {
            error = "cannot create " + (root / sub).string() + ": " + ec.message();
            return -1;
        }
    }
    // Filled by write_calibration and read by write_bruker.
    std::vector<std::int16_t> counts;
    struct Step {
        const char* what;
        bool ok;
    };
    // The calibration runs first because the instruments step needs its counts. The && below skips
    // the Bruker and Thermo writes when it failed.
    const bool cal = write_calibration(root / "calibration", counts);
    // The elements of a braced list are evaluated in order. Every writer therefore runs, in this
    // order, before any result is checked.
    const Step steps[] = {
        {"calibration", cal},
        {"phase", write_phase(root / "phase")},
        {"instruments",
         cal && write_bruker(root / "instruments", counts) && write_thermo(root / "instruments")},
        {"lcms", write_lcms(root / "lcms")},
        {"formula", write_formula_samples(root / "formula")},
        {"proteins", write_protein_samples(root / "proteins")},
        {"batch and remote", write_run_samples(folder)},
        {"sequence and hd", write_sequence_samples(folder)},
        {"README.txt", write_sample_bytes(root / "README.txt", readme())},
    };
    // Only the first failing step in list order is reported, even when several failed.
    for (const Step& s : steps)
        if (!s.ok) {
            error = std::string("cannot write the ") + s.what + " samples in " + folder;
            return -1;
        }
    // Returns 0 when every file was written, and -1 with `error` set otherwise.
    return 0;
}
