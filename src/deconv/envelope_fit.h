// Theoretical isotope envelopes (averagine or binomial), the least-squares scan that slides one
// along a spectrum and scores each position with a figure of merit (FOM), the FOM's reliability
// law, and the scaling of an envelope to the spectrum that the THRASH tools draw or keep.
#pragma once

#include "datafiles/scan_params.h"
#include "deconv/averagine.h"

#include <vector>

// The envelope settings of the spectrum-properties panel. The computations take them as an
// argument; the panel side reads them (and resets the panel's OFFSET to 0 first, as every
// envelope calculation does).
struct EnvelopeOptions {
    int analyte = 0;          // 0 "Protein" (averagine), 1 "RNA", 2 "DNA", other: one-term binomial
    int mixture = 0;          // the Isotopic Mixture switch
    int offset = 0;           // OFFSET, in slots
    double ratio = 1.0;       // RATIO, divisor of the mixture term; 0 or less leaves it out
    double delta_mass = 0.0;  // DELTA_MASS, slots of the binomial classes' second series
};

// Slots of a theoretical envelope: values from index 0 (the monoisotopic peak), then the end
// marker -1, then zeros. At most 99 values precede the marker.
inline constexpr int kEnvelopeSlots = 100;
inline constexpr double kEnvelopeEnd = -1.0;
// Proton mass of the neutral-mass conversions.
inline constexpr double kThrashProton = 1.00727;
// The widest isotope spacing of natural molecules: that of 13C (1.00336), which rules small
// peptides. The fits' spacing (1.00235) is the narrow end; isotope k of a cluster lies between
// the two, which k steps out are more than a peak's width apart at very high resolving power
// (0.0007 m/z at charge 3 by the third isotope, where a peak may be 0.0004 wide). The fits, the
// scaling and THRASH's subtraction read an isotope's height as the largest value between them.
inline constexpr double kWidestIsotopeStep = 1.00345;

// Neutral mass of an ion of m/z `mz` and charge z: protons subtracted for positive ions (trap
// voltage 0 or more), added for negative ones.
double envelope_neutral_mass(double mz, int z, double trap_voltage);

// One value of a binomial envelope at its slot.
struct IsotopeNode {
    double value = 0;
    int index = 0;
};
// The binomial heavy-isotope envelope of a neutral mass: class 1 (321.2916 Da per unit, 0.1509
// heavy atoms per unit at 1.1 %), class 2 (308.8006 Da, 0.1494), any other class one heavy atom.
// Ends before the first value under 1 % of the largest before it, after 99 values at most. With
// the mixture on (and ratio above 0) a second series from slot (int)delta, divided by ratio, is
// added.
std::vector<IsotopeNode> cdistrib(double mass, int analyte_class, int mixture, double ratio,
                                  double delta);

// What distrib_calculation returns.
enum EnvelopeResultKind {
    envelope_isotope_count = 1,  // the number of values before the end marker
    envelope_most_abundant = 2,  // the index of the largest value, first of equal ones
};
// The theoretical envelope of an ion (m/z, z) into envelope[100]: class 0 interpolates the
// averagine rows around the neutral mass (row 0 below 500 Da, row 149 from 75000 Da on), other
// classes take cdistrib's envelope. Returns by `kind` as above, 0 for any other kind. An envelope
// with no positive value is empty: -1 at index 0, count 0, most-abundant index 0.
double distrib_calculation(double mz, int z, double* envelope, int kind,
                           const AveragineTable& table, const EnvelopeOptions& options,
                           double trap_voltage);
// The number of values before the end marker of an envelope of kEnvelopeSlots.
int envelope_isotope_count_of(const double* envelope);

// The full width at half height, in m/z, of the peak whose apex is point `apex` of `values`
// (the spectrum's data or working copy), half being taken above `baseline`; 0 when the apex does
// not stand above the baseline or a flank does not fall to half within `reach` points.
double peak_width_mz(const ScanParams& spectrum, const std::vector<float>& values, long apex,
                     double baseline, long reach);

// The monoisotopic m/z of an envelope placed at `mono_mz` (charge z; `envelope` its theoretical
// envelope) moved onto the measured apexes of its peaks in `values` (the spectrum's data or working
// copy): each isotope of at least 0.3 of the largest climbs to its apex within a quarter of the
// isotope spacing (at least three points), the apex is placed between points by a parabola, and
// the shifts of the apexes that stand more than `least_excess` above `baseline` are averaged by
// isotope height around their weighted median. The position is kept when no apex is measured or
// the shift exceeds a quarter of the isotope spacing, so the isotope the fit chose stays.
double apex_refined_mono_mz(const ScanParams& spectrum, const std::vector<float>& values,
                            double mono_mz, int z, const double* envelope, double baseline,
                            double least_excess);

// What the FOM scan is asked: every candidate monoisotopic m/z from low_mz in steps of a quarter
// point (0.002 .. 0.01 m/z; a quarter of `peak_width` when that is finer than 0.002 and the peak
// spans three points or more, so that a candidate lands on a peak narrower than the coarse step)
// up to high_mz is scored against `envelope` at eleven scales.
struct EnvelopeFitRequest {
    double baseline = 0;
    double noise_width = 0;  // 0 makes each S/N test "above the baseline"
    double sn_threshold = 0;
    int z = 1;
    double low_mz = 0;
    double high_mz = 0;
    int slots = 0;                     // P: positions of the most abundant isotope, in points from
                                       // high_mz's point
    bool valley_terms = true;          // the valley and M-1 terms (THRASH and the bracket fit)
    const double* envelope = nullptr;  // kEnvelopeSlots values of the theoretical envelope
    double peak_width = 0;             // m/z; 0 when not measured
};

// What the FOM scan found, slot by slot.
struct EnvelopeFitResult {
    // The FOM of each slot (P values): a position whose most abundant isotope lies above
    // high_mz is scored in slot 0.
    std::vector<double> fom;
    // The scale chosen at each slot (P + 1 values; the last one only ever receives a position
    // half a point past the last slot).
    std::vector<double> scale;
    // For each slot, the point where the position whose FOM the slot holds put the most abundant
    // isotope (the slot's own point when none did), so that a caller reports the position itself.
    std::vector<long> placed;
    // The slot of the largest FOM, the first of equal ones (0 without slots).
    int best_slot() const;
    double best_fom() const
    {
        return fom.empty() ? 0.0 : fom[static_cast<std::size_t>(best_slot())];
    }
};

// The FOM scan. Reads the working copy data2 in place when it exists, else data; windows past
// the data's ends read its end points.
EnvelopeFitResult match(const EnvelopeFitRequest& request, const ScanParams& spectrum);

// Reliability 0 .. 1 of an FOM at charge z.
double convert_FOM_to_RL(double fom, int z);

// What calc_distrib did, for the panel side to draw.
struct EnvelopeDisplay {
    int status = 0;           // 0; -1 when target 2 found every record of the store in use
    int target = 0;           // the spectrum's envelope_target at the call
    int count = 0;            // isotopes of the envelope
    bool draw = false;        // target 0 with show 1, or target 1
    double trace_low_mz = 0;  // the spectrum range drawn in red under the fitted peaks
    double trace_high_mz = 0;
};
// Scales the envelope of (mono_mz, z) to the spectrum (data2 when from_working_copy is 1, else
// data) over eleven factors, writes the fitted peaks into `fitted_envelope` and stores the
// isotope count in the next THRASH record while one is free. Target 2 (`envelope_target`) files
// the peaks into record `thrash_count` (creating the store when there is none), advances
// `thrash_count` and resets the target to 0; with all records in use it files nothing and
// returns status -1.
EnvelopeDisplay calc_distrib(double mono_mz, int z, double baseline, int from_working_copy,
                             const AveragineTable& table, int show, const EnvelopeOptions& options,
                             ScanParams* spectrum);
