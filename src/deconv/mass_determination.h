// The one-region mass determination: the charge, the averagine fit and the masses of one isotope
// cluster that the user brackets with two cursors, or places by hand on the newmatch panels (a
// slot of the score graph at a chosen charge).
#pragma once

#include "datafiles/scan_params.h"
#include "deconv/averagine.h"
#include "deconv/cluster_texts.h"
#include "deconv/envelope_fit.h"

#include <string>
#include <vector>

// The settings of the spectrum-properties panel the determination reads.
struct MassOptions {
    int max_charge = 20;  // Maximum Charge of the charge scoring
    EnvelopeOptions envelope;
};

// The cluster as determined.
struct MassResult {
    int charge_found = 0;  // the charge scoring's charge (0: none; the cluster is taken as 1+)
    int z = 0;
    double noise_width = 0;
    double fom = 0;
    int slot = 0;    // the best slot of the fit
    long point = 0;  // the point of the most abundant isotope
    double abundant_mz = 0;
    int abundant_index = 0;  // of the envelope of the abundant m/z
    double mono_mz = 0;
    double mono_mass = 0;
    double abundant_mass = 0;
    double rl = 0;  // 0 .. 1
    // The share of the fit's reliability it keeps beside a neighbouring charge or isotope offset
    // that fits nearly as well (1: none does).
    double rival_share = 1.0;
};

// The noise width of the points from .. to (either order, clamped): the sums of the values
// (rounded) below 500 levels 0.05 apart, smoothed, differentiated, and the steep part's width.
double mass_noise_width(const ScanParams& spectrum, long from, long to);

// The cursor bracket low .. high m/z (low < high, inside the data): the charge of the region (0
// is taken as 1), the FOM scan of the averagine envelope along it over the local baseline and
// noise width, with valley terms, at that charge and at its whole divisors (the best fit wins),
// the masses of the best position. Prints its fit details to the standard-I/O window. Reads the
// data, never the working copy.
MassResult mass_from_bracket(ScanParams& spectrum, double low, double high,
                             const AveragineTable& table, const MassOptions& options);

// A cluster placed by hand: the most abundant isotope at slot `slot_x` (rounded) of the newmatch
// score graph of the window begin_mz .. end_mz, at charge `charge` (rounded, at least 1), with
// the FOM fixed at 15.
MassResult mass_from_slot(ScanParams& spectrum, double slot_x, double charge, double begin_mz,
                          double end_mz, const AveragineTable& table, const MassOptions& options);

// The mass panel's texts of a result.
MassTexts mass_texts(const MassResult& result);

// The newmatch window at a charge: the window begin .. end m/z lowered by the most abundant
// isotope's offset of the envelope of (begin, z); slot s stands for the point `first_point` + s.
struct NewmatchWindow {
    double low_mz = 0;
    double high_mz = 0;
    long first_point = 0;  // the point of high_mz
    int slots = 0;
};
NewmatchWindow newmatch_window(const ScanParams& spectrum, double begin_mz, double end_mz, int z,
                               const AveragineTable& table, const EnvelopeOptions& envelope);

// Test Charge: the FOM of each slot of the newmatch window at charge z (no valley terms).
std::vector<double> newmatch_scores(ScanParams& spectrum, double begin_mz, double end_mz, int z,
                                    const AveragineTable& table, const EnvelopeOptions& envelope);

// Test Peak: the monoisotopic m/z of the envelope whose most abundant isotope sits at slot
// `slot_x` (rounded) of the newmatch window at charge z.
double testpeak_mono_mz(const ScanParams& spectrum, double begin_mz, double end_mz, int z,
                        double slot_x, const AveragineTable& table,
                        const EnvelopeOptions& envelope);
