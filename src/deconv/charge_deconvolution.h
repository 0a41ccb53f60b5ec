// Charge deconvolution of a spectrum region: the peaks of the region, tallest first, each get a
// charge by one of the three charge methods (region_charge.h); the isotope peaks on both sides are
// collected, and every collected peak is mapped onto one logarithmically spaced neutral-mass grid
// shared by the whole run, so that the charge states and isotope peaks of one molecule add up on
// the same grid points.
//
// The grid: ratio rho = 1 + 1/Rg with Rg = A / (mz[n-2] - A) and anchor A = mz[n-1] (the region's
// two lowest m/z values); every grid point is A * rho^k for an integer k.
#pragma once

#include "deconv/spectrum_region.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

enum class ChargeMethod {
    low,    // resolved isotope peaks
    high,   // the ladder of charge states of a poorly resolved ion
    mixed,  // both
};

inline constexpr double kGridProton = 1.00727647;
inline constexpr int kIsotopeSteps = 63;   // isotope peaks looked for on either side
inline constexpr int kOutputSpare = 4096;  // the output holds at most n + this entries
inline constexpr double kDefaultSnFactor = 4.0;
inline constexpr int kGridSpare = 5;             // grid points past an envelope's extent
inline constexpr double kMergeTolerance = 0.02;  // grid steps
inline constexpr int kUnconditionalIsotopes = 8;
inline constexpr double kMassPerIsotope = 1000.0;
// The high-charge method takes a heavy envelope with few isotope peaks when this many other charge
// states of its molecule were found: its isotopes are not resolved, and the ladder gave its charge.
inline constexpr int kLadderConfirmation = 2;

struct ChargeDeconvOptions {
    ChargeMethod method = ChargeMethod::low;
    double max_mass_kda = 50.0;   // the high-charge method's mass limit
    double accuracy_ppm = 100.0;  // the high-charge method's height lookup
    double sn_factor = kDefaultSnFactor;
    // Compare every new grid point with every output entry, as a plain reading of the merge does,
    // instead of finding its entry by grid index. Same result, quadratic time: for checks only.
    bool literal_merge = false;
};

// An accepted envelope: its main peak and charge. The label reads charge_label(mz, charge).
struct EnvelopeLabel {
    double mz = 0;
    float y = 0;
    int charge = 0;
};

enum class ChargeDeconvStatus {
    done,
    // Fewer than 2 points, equal lowest m/z values, or a lowest m/z that leaves grid masses at or
    // below 0: nothing is computed.
    region_too_small,
};

// Why a peak taken as a candidate was dropped.
enum class DropReason {
    none,
    below_sn,          // less than the S/N factor times the deviation above its noise mean
    no_charge,         // the charge method gave -1 or 0
    too_narrow,        // its extent spans fewer than 3 points
    no_isotopes,       // neither isotope walk found a peak
    too_few_isotopes,  // heavy, with too few isotope peaks (and no ladder that confirmed it)
};

struct DroppedCandidate {
    DropReason reason = DropReason::none;
    double mz = 0;
    float y = 0;
    int charge = 0;  // what the charge method gave
    int isotopes = 0;
    double noise_mean = 0, noise_sd = 0;
    bool noise_from_peak = false;  // the region held no point beside the peaks (LocalThreshold)
};

struct ChargeDeconvResult {
    ChargeDeconvStatus status = ChargeDeconvStatus::done;
    std::vector<double> masses;  // ascending
    std::vector<float> heights;
    std::vector<EnvelopeLabel> labels;  // in the order the envelopes were accepted
    // The first candidate of the run that was dropped, the tallest of them (reason none when
    // every candidate was accepted).
    DroppedCandidate first_dropped;
    // High-charge method: the accepted envelopes whose peak a ladder of charges above the mass
    // limit fits better (their mass may exceed the limit), and the m/z of the first of them.
    int beyond_limit = 0;
    double beyond_limit_mz = 0;
};

// Called during a run: once per rank looked at (to keep an interface alive), and once per accepted
// envelope. Either may be empty.
struct ChargeDeconvHooks {
    std::function<void()> each_rank;
    std::function<void(const EnvelopeLabel&)> accepted;
};

// Whether the region can be deconvolved (see ChargeDeconvStatus).
bool region_deconvolvable(const SpectrumRegion& region);
// Why it cannot, as a sentence for the user; empty when it can.
std::string region_refusal(const SpectrumRegion& region);

// What a run did, for the standard-I/O window: how many envelopes were accepted and, when none,
// why the strongest candidate was dropped; and when a ladder above the mass limit fits better,
// that the mass may exceed the upper limit.
std::string deconvolution_summary(const ChargeDeconvResult& result,
                                  const ChargeDeconvOptions& options);

ChargeDeconvResult charge_deconvolution(const SpectrumRegion& region,
                                        const ChargeDeconvOptions& options,
                                        const ChargeDeconvHooks& hooks = {});

// ---- the parts of a run, for checks -------------------------------------------------------

// The shared grid of a run.
struct MassGrid {
    double anchor = 0;  // A
    double rg = 0;      // Rg
    double rho = 0;     // 1 + 1/Rg
    double ln_rho = 0;
};
// The grid of a region that region_deconvolvable accepts.
MassGrid mass_grid(const SpectrumRegion& region);

// The output of a run: (mass, height) entries in the order they were appended, at most
// `capacity` of them. An envelope's contribution can be taken back whole.
class DeconvOutput {
public:
    DeconvOutput(const MassGrid& grid, int capacity, bool literal_merge);

    const MassGrid& grid() const { return grid_; }
    int count() const { return static_cast<int>(masses_.size()); }
    std::span<const double> masses() const { return masses_; }
    std::span<const float> heights() const { return heights_; }

    // Adds height h at grid point g = A * rho^k: to the entry within 0.02 grid steps of g when
    // there is one, else as a new entry while there is room. Returns 1 when appended.
    int merge(std::int64_t k, double g, float h);

    // Starts an envelope; reject_envelope() then restores the output as it was here.
    void begin_envelope();
    void reject_envelope();

    // Moves the entries out (the output is empty afterwards).
    void take(std::vector<double>& masses, std::vector<float>& heights);

private:
    int find_literal(double g) const;

    MassGrid grid_;
    std::size_t capacity_;
    bool literal_;
    std::vector<double> masses_;
    std::vector<float> heights_;
    std::vector<std::int64_t> keys_;
    std::unordered_map<std::int64_t, int> entry_of_;
    // What the envelope under way changed: entries it merged into (with their height before) and
    // where its appended entries begin.
    struct Touch {
        int entry;
        float before;
    };
    std::vector<Touch> touched_;
    std::size_t envelope_start_ = 0;
};

// Adds the points lo..hi of one peak of charge z to the output: each free point contributes its
// height above `baseline` and is marked used with z, a used point contributes 0; the contributions
// are interpolated onto the grid points that span the peak's masses. Returns the number of
// entries appended.
int incorporate(const SpectrumRegion& region, std::span<std::int16_t> used, int lo, int hi, int z,
                float baseline, DeconvOutput& out);
