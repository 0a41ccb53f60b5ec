#include "deconv/thrash.h"

#include "datafiles/conversions.h"
#include "datafiles/noise.h"
#include "deconv/charge_state.h"
#include "deconv/deconv_state.h"
#include "deconv/point_index.h"
#include "platform/base/workers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {

constexpr double kIsotopeStep = 1.00235;
constexpr double kSpanStep = 1.0029;
constexpr double kProton = kThrashProton;
// The first fit is kept without a charge scan from this reliability on.
constexpr double kSureFit = 0.9;
// The share of the isotope spacing a peak's width must take before the fits at the neighbouring
// charges are asked (see settle_charge).
constexpr double kBroadPeakShare = 0.125;
// The least min fit a run takes.
constexpr double kLeastMinFit = 0.5;
// A window whose original data stand this many times above the copy's apex is a residue of a
// cluster already subtracted.
constexpr double kResidueRatio = 20.0;
constexpr double kNoiseBelow = kThrashNoiseBelow;
constexpr double kNoiseAbove = kThrashNoiseAbove;
constexpr double kNoiseRefresh = 20.0;
constexpr float kNoClip = -std::numeric_limits<float>::infinity();
// Two fits at one charge closer than this share of a peak's width are one cluster (a cluster
// its subtraction left enough of to be fitted again a fraction of a point away); without a width,
// closer than this in m/z.
constexpr double kSameClusterWidths = 0.5;
constexpr double kSameCluster = 1e-6;
// The narrowest isotope step of natural molecules, that of 15N; 34S lines lie at two steps of
// 0.9979, 18O ones at two of 1.0021.
constexpr double kNarrowestIsotopeStep = 0.99703;
// A fit on a reported cluster's ladder whose tallest isotope holds less than this many times what
// that cluster's fit put there is its remainder: a fit placed an isotope off leaves remainders
// of about twice its own heights on the envelope's flanks, while a species past the envelope
// stands many times above the little the fit put there.
constexpr double kRemainderShare = 2.0;
// S/N (in twice the noise width) above which a fitted peak is subtracted, when the peak level is
// higher.
constexpr double kLeastSubtracted = 1.5;
// Points the width of a peak is looked for on either side of its apex.
constexpr long kWidthReach = 64;

// The working copy with its clipping: each step sets every value below its threshold to 0, over
// the whole copy. As clipping with t1 and then t2 clips with max(t1, t2), a block of points is
// clipped only when a step reads it, with the largest threshold of the steps since it was last
// brought up to date; subtraction changes values only in blocks that are up to date. A block
// already clipped with a threshold at least as large, and not written since, is left as it is.
class WorkingCopy {
public:
    WorkingCopy(std::vector<float>& copy, bool literal)
        : c_(copy), last_(static_cast<long>(copy.size()) - 1), literal_(literal),
          block_step_(copy.size() / kBlock + 1, 0), block_clip_(copy.size() / kBlock + 1, kNoClip)
    {}

    long last() const { return last_; }

    // A new step that clips with `threshold` (kNoClip: none).
    void begin_step(float threshold)
    {
        ++step_;
        if (literal_) {
            if (threshold != kNoClip)
                for (float& v : c_)
                    if (v < threshold)
                        v = 0;
            return;
        }
        if (thresholds_.empty() || thresholds_.back().second != threshold)
            thresholds_.emplace_back(step_, threshold);
    }

    // Brings the points a .. b (either order, clamped) up to date.
    void ensure(long a, long b)
    {
        if (last_ < 0)
            return;
        if (a > b)
            std::swap(a, b);
        a = std::clamp(a, 0L, last_);
        b = std::clamp(b, 0L, last_);
        if (recording_) {
            read_from_ = std::min(read_from_, a);
            read_to_ = std::max(read_to_, b);
        }
        if (literal_)
            return;
        for (long k = a / kBlock; k <= b / kBlock; ++k)
            bring_up(k);
    }
    // The points that the ensures from start_reads() to reads() covered (from > to: none).
    void start_reads()
    {
        recording_ = true;
        read_from_ = last_ + 1;
        read_to_ = -1;
    }
    std::pair<long, long> reads()
    {
        recording_ = false;
        return {read_from_, read_to_};
    }
    // The same for an m/z range, a few points wider.
    void ensure_mz(double low, double high, const ScanParams& sp)
    {
        const long a = to_index(One_mass_topt(low, sp)), b = to_index(One_mass_topt(high, sp));
        ensure(std::min(a, b) - kMargin, std::max(a, b) + kMargin);
    }
    // One value, brought up to date first, that may be written.
    float& at(long i)
    {
        if (!literal_) {
            bring_up(i / kBlock);
            block_clip_[static_cast<std::size_t>(i / kBlock)] = kNoClip;
        }
        return c_[static_cast<std::size_t>(i)];
    }
    // Every point up to date (at the end of a run, for comparison).
    void ensure_all() { ensure(0, last_); }

private:
    static constexpr long kBlock = 4096;
    static constexpr long kMargin = 8;

    void bring_up(long k)
    {
        int& done = block_step_[static_cast<std::size_t>(k)];
        if (done == step_)
            return;
        // The largest threshold of the steps done + 1 .. step_.
        float t = kNoClip;
        for (std::size_t i = thresholds_.size(); i-- > 0;) {
            const int first = thresholds_[i].first;
            const int end = i + 1 == thresholds_.size() ? step_ : thresholds_[i + 1].first - 1;
            if (end <= done)
                break;
            t = std::max(t, thresholds_[i].second);
            if (first <= done + 1)
                break;
        }
        float& clipped = block_clip_[static_cast<std::size_t>(k)];
        if (t != kNoClip && !(t <= clipped)) {
            const long from = k * kBlock, to = std::min(last_, from + kBlock - 1);
            for (long i = from; i <= to; ++i)
                if (c_[static_cast<std::size_t>(i)] < t)
                    c_[static_cast<std::size_t>(i)] = 0;
            clipped = t;
        }
        done = step_;
    }

    std::vector<float>& c_;
    long last_;
    bool literal_;
    bool recording_ = false;
    long read_from_ = 0, read_to_ = -1;
    int step_ = 0;
    std::vector<int> block_step_;
    // The threshold each block was last clipped with; kNoClip once written.
    std::vector<float> block_clip_;
    // (first step, threshold) of each run of equal thresholds.
    std::vector<std::pair<int, float>> thresholds_;
};

struct Fit {
    bool usable = false;   // the fit's windows hold points
    bool matched = false;  // the FOM comes from the scan of the envelope over the spectrum
    bool pending = false;  // that scan is to run, as the fit's MatchJob
    double fom = 0;
    double m = 0;  // fitted most abundant m/z
    double low = 0;
    int a = 0;  // most abundant index of the envelope the fit placed
    // The best FOM the same scan gave a position one isotope step off the winner's.
    double neighbour_fom = 0;
};

// One FOM scan of a charge scan, set up while the copy may change and run when it no longer
// does, beside the scans of the other charges.
struct MatchJob {
    int z = 0;
    double low = 0, high = 0;
    int slots = 0;
    double width = 0;
    std::array<double, kEnvelopeSlots> envelope{};
    EnvelopeFitResult result;
};

// What a window's evaluation finds from its charge step on. It depends only on the apex, the
// noise, the charge scan's end and the working copy around the apex, so a window looked at again
// with all of them unchanged (the steps back after a reported cluster) finds the same.
struct Evaluation {
    long apex = 0;
    double baseline = 0, width = 0;
    int scan_end = 0;
    long from = 0;            // the first point of the copy it read
    std::vector<float> copy;  // the copy's values it read, from `from` on
    int z0 = 0;               // the charge step's charge
    double peak_width = 0;    // of the apex's peak in m/z, 0 when not measured
    std::vector<int> scan_windows;
    bool usable = false;
    int z = 0;  // the chosen charge and fit
    Fit fit;
};
// Evaluations kept for a later look at the same window.
constexpr std::size_t kKeptEvaluations = 32;

class ThrashRun {
public:
    ThrashRun(ScanParams& sp, const ThrashOptions& o, const AveragineTable& table, ThrashSink& sink)
        : sp_(sp), o_(o), table_(table), sink_(sink), copy_(sp.data2, o.literal_clip)
    {
        o_.envelope.offset = 0;
        min_fit_ = std::max(o_.min_fit, kLeastMinFit);
        trap_sign_ = o_.polarity >= 0 ? 1.0 : -1.0;
        const std::size_t points =
            o_.max_charge >= 1 ? static_cast<std::size_t>(o_.max_charge) * kChargePointsPerUnit : 0;
        fourier_.assign(points, 0.0);
        autocorr_.assign(points, 0.0);
        product_.assign(points, 0.0);
        workers_ = std::clamp(o_.threads > 0 ? o_.threads : thread_count, 1, MAX_THREAD_SLOTS);
    }

    ThrashOutcome run();
    // Brings the whole working copy up to date.
    void settle_copy() { copy_.ensure_all(); }

private:
    bool above(double excess, double threshold) const
    {
        return w_ > 0 ? excess / (2 * w_) > threshold : excess > 0;
    }
    double mz_of(double point) const { return One_pt_tomass(point, sp_); }
    long point_of(double mz) const { return to_index(One_mass_topt(mz, sp_)); }
    // Points of an m/z range, clamped to the data: false when none is left.
    bool points_of(double low_mz, double high_mz, long& from, long& to) const
    {
        const long a = point_of(low_mz), b = point_of(high_mz);
        from = std::max(std::min(a, b), 0L);
        to = std::min(std::max(a, b), copy_.last());
        return from <= to;
    }
    double data_max(long from, long to) const
    {
        float m = sp_.data[static_cast<std::size_t>(from)];
        for (long i = from + 1; i <= to; ++i)
            m = std::max(m, sp_.data[static_cast<std::size_t>(i)]);
        return m;
    }
    double copy_max(long from, long to, long* where = nullptr)
    {
        copy_.ensure(from, to);
        long at = from;
        for (long i = from + 1; i <= to; ++i)
            if (sp_.data2[static_cast<std::size_t>(i)] > sp_.data2[static_cast<std::size_t>(at)])
                at = i;
        if (where)
            *where = at;
        return sp_.data2[static_cast<std::size_t>(at)];
    }
    int envelope_of(double mz, int z, double* env, int kind) const
    {
        return static_cast<int>(
            distrib_calculation(mz, z, env, kind, table_, o_.envelope, trap_sign_));
    }

    void noise_step();
    void ThrashPeakFind(long apex_point, double apex_value, long window_from, long window_to);
    int scan_end_charge() const;
    const Evaluation* recall(long apex, int scan_end);
    void evaluate(Evaluation& e);
    // Moves the chosen charge of `e` to a neighbouring one that fits better (see there); `scan`
    // holds the charge scan's fits from charge `begin` on, when one ran.
    void settle_charge(Evaluation& e, double peak, const std::vector<Fit>* scan = nullptr,
                       int begin = 0);
    // The fit at charge z around `peak`: the first fit, or with `scan` one of the charge scan's,
    // whose window goes into scan->scan_windows. `same` is the first fit when it was made at z.
    // With `defer`, a fit that needs its FOM scan is returned pending, the scan set up in *defer.
    Fit fit_at(int z, double peak, double width, Evaluation* scan = nullptr,
               const Fit* same = nullptr, MatchJob* defer = nullptr);
    void run_match(MatchJob& job) const;
    // Two species two isotopes apart at like heights make one envelope, a little wider than
    // averagine's, that fits best one isotope above the lighter: the share the single envelope at
    // (mono_mz, z) has against such a pair, from the misfits of the isotope heights in the copy by
    // the one and by the two (1 when the one fits better, down to one half as the pair's misfit
    // falls to nothing).
    double pair_share(double mono_mz, int z);
    // The FOM scans of `jobs` (those at `indices`), spread over the worker slots.
    void run_matches(std::vector<MatchJob>& jobs, const std::vector<std::size_t>& indices);
    void finish_fit(Fit& f, const MatchJob& job) const;
    bool ReportThrashPeak(double mono_mz, int z, double mono_mass, double abundant_mass,
                          double abundant_mz, int abundant_index, double rl);
    void SubtractMatchedPeaks(double mono_mz, int z);
    // The monoisotopic m/z of a fit at mono_mz moved onto the apexes of its peaks in the copy.
    double measured_mono_mz(double mono_mz, int z);

    ScanParams& sp_;
    ThrashOptions o_;
    const AveragineTable& table_;
    ThrashSink& sink_;
    WorkingCopy copy_;
    double min_fit_ = 0.5;
    double trap_sign_ = 1.0;
    std::vector<double> fourier_, autocorr_, product_;

    double cur_ = 0;
    int h_ = 0;
    double b_ = 0, w_ = 0, next_mz_ = 0;
    int noise_known_ = 0;
    bool store_full_ = false;
    // Every cluster this run reported, and every residue of one that it took away.
    struct Reported {
        int z = 0;
        double mono_mz = 0;
        double peak_width = 0;
        int isotopes = 1;
        std::vector<double> heights;  // of its fitted isotopes above the baseline
    };
    std::vector<Reported> reported_, removed_;
    // The steps, in isotopes, from cluster r to a fit at charge z and mono_mz (whose apex peak is
    // `width` wide) when the fit lies on r's isotope ladder (at a whole number of isotope steps
    // within r's envelope); none otherwise.
    std::optional<long> ladder_steps(const Reported& r, int z, double mono_mz, double width) const;
    // Whether a fit (charge z, monoisotopic and most abundant m/z, most abundant index a, apex
    // peak `width` wide) is what a reported cluster left: on its ladder, with its tallest isotope
    // inside that cluster's envelope and not well above the height the cluster's fit gave there.
    bool remainder_of_reported(int z, double mono_mz, double abundant_mz, int a, double width);
    // Takes a residue of a reported cluster, fitted at (mono_mz, z), away from the working copy.
    void remove_residue(double mono_mz, int z);
    std::deque<Evaluation> evaluations_;  // the latest first
    int recalled_ = 0;
    int scans_ = 0;
    int workers_ = 1;  // threads a charge scan may run on, the calling one included
};

ThrashOutcome ThrashRun::run()
{
    ThrashOutcome out;
    cur_ = o_.begin_mz;
    store_full_ = thrash_count >= static_cast<int>(thrash_results.size());
    while (cur_ <= o_.end_mz && h_ <= o_.hit_limit - 1 && !store_full_) {
        sink_.process_events();
        if (thrash_stop == 1) {
            out.stopped = true;
            cur_ = o_.end_mz + 1;
            break;
        }
        ++out.steps;
        sink_.step(cur_);
        noise_step();
        // The window: the points of cur + 1 up to, not including, that of cur.
        const long p_cur = point_of(cur_), p_next = point_of(cur_ + 1);
        const long from = std::max(std::min(p_cur, p_next), 0L);
        const long to = std::min(std::max(p_cur, p_next) - 1, copy_.last());
        if (from > to) {
            cur_ += 1;
            continue;
        }
        long apex = from;
        const double value = copy_max(from, to, &apex);
        // Without a noise width the test is "above the baseline".
        const bool stands_out = w_ > 0 ? (value - b_) / (2 * w_) >= o_.peak_level : value - b_ > 0;
        if (!stands_out) {
            cur_ += 1;
            continue;
        }
        ThrashPeakFind(apex, value, from, to);
    }
    out.hits = h_;
    out.store_full = store_full_;
    out.recalled = recalled_;
    out.scans = scans_;
    return out;
}

void ThrashRun::noise_step()
{
    if (cur_ >= next_mz_) {
        long from = 0, to = 0;
        if (points_of(cur_ + kNoiseAbove, cur_ - kNoiseBelow, from, to))
            copy_.ensure(from, to);
    }
    b_ = CalculateThrashNoise(cur_, &next_mz_, &w_, b_, 1, &noise_known_, sp_);
    copy_.begin_step(noise_known_ ? static_cast<float>(b_ * o_.profile) : kNoClip);
}

void ThrashRun::ThrashPeakFind(long apex_point, double apex_value, long window_from, long window_to)
{
    double peak = mz_of(static_cast<double>(apex_point));
    if (peak - cur_ > 0.5) {
        long from = 0, to = 0;
        if (!points_of(cur_ + 1.5, cur_ + 0.5, from, to)) {
            cur_ += 1;
            return;
        }
        apex_value = copy_max(from, to, &apex_point);
        peak = mz_of(static_cast<double>(apex_point));
        window_from = from;
        window_to = to;
    }
    // Residue of a cluster already subtracted.
    if (apex_value == b_) {
        cur_ += 1;
        return;
    }
    if ((data_max(window_from, window_to) - b_) / (apex_value - b_) >= kResidueRatio) {
        cur_ += 1;
        return;
    }

    const int scan_end = scan_end_charge();
    const Evaluation* known = recall(apex_point, scan_end);
    if (known) {
        ++recalled_;
    } else {
        Evaluation fresh;
        fresh.apex = apex_point;
        fresh.baseline = b_;
        fresh.width = w_;
        fresh.scan_end = scan_end;
        copy_.start_reads();
        evaluate(fresh);
        const auto [from, to] = copy_.reads();
        if (from <= to) {
            fresh.from = from;
            fresh.copy.assign(sp_.data2.begin() + from, sp_.data2.begin() + to + 1);
        }
        if (evaluations_.size() >= kKeptEvaluations)
            evaluations_.pop_back();
        evaluations_.push_front(std::move(fresh));
        known = &evaluations_.front();
    }
    sink_.charge_text(known->z0);
    for (int high_point : known->scan_windows)
        sink_.scan_window(high_point);
    if (!known->usable) {
        cur_ += 1;
        return;
    }
    const int chosen_z = known->z;
    const Fit chosen = known->fit;

    // Result. The monoisotopic m/z steps back from the fitted most abundant isotope by the index
    // of the envelope the fit placed: an envelope of the fitted m/z itself may have its largest
    // isotope one further where two are nearly equal.
    const int a = chosen.a;
    const double placed_mono = thrash_mono_mz(chosen.m, a, chosen_z);
    // The fit's positions lie on a grid of a point or more and its score leans to one side of a
    // peak, a few ppm; the measured apexes of the placed peaks say where the cluster is.
    const double mono_mz = measured_mono_mz(placed_mono, chosen_z);
    const double chosen_m = chosen.m + (mono_mz - placed_mono);
    const double protons = chosen_z * kProton * o_.polarity;
    const double mono_mass = chosen_z * mono_mz - protons;
    const double abundant_mass = chosen_z * chosen_m - protons;
    const double rl = convert_FOM_to_RL(chosen.fom, chosen_z);
    const double width = known->peak_width;
    // A composition far from averagine's, or two species two isotopes apart, can fit one isotope
    // off nearly as well as at the right place; the reliability shown carries the chosen
    // position's share of the squared FOMs of it and the better of those one step off, so it
    // warns when the two fit nearly alike (half the fit's reliability when they fit alike).
    const double shown_rl = rl > min_fit_
                                ? rl * thrash_offset_share(chosen.fom, chosen.neighbour_fom) *
                                      pair_share(mono_mz, chosen_z)
                                : rl;
    auto same_place = [&](const std::vector<Reported>& list) {
        return std::any_of(list.begin(), list.end(), [&](const Reported& r) {
            const std::optional<long> n = ladder_steps(r, chosen_z, mono_mz, width);
            return r.z == chosen_z && n.has_value() && *n == 0;
        });
    };
    // A cluster its own subtraction could not remove (the fit placed it off the data) would be
    // found again three windows on, and again, until the run had reported it a thousand times.
    if (rl > min_fit_ && same_place(reported_)) {
        cur_ += 1;
        return;
    }
    // What the subtraction of a strong cluster leaves on its flanks, or beside its peaks where
    // the isotopic fine structure is resolved, can itself look like a cluster on that one's
    // ladder: it is no new cluster, and it is taken away unreported, so that the window is looked
    // at again without it.
    if (rl > min_fit_ && remainder_of_reported(chosen_z, mono_mz, chosen_m, chosen.a, width)) {
        if (same_place(removed_)) {
            cur_ += 1;
        } else {
            removed_.push_back({chosen_z, mono_mz, width, 1, {}});
            remove_residue(mono_mz, chosen_z);
        }
        return;
    }
    if (rl > min_fit_) {
        double env[kEnvelopeSlots];
        reported_.push_back({chosen_z,
                             mono_mz,
                             width,
                             envelope_of(mono_mz, chosen_z, env, envelope_isotope_count),
                             {}});
        if (!ReportThrashPeak(mono_mz, chosen_z, mono_mass, abundant_mass, chosen_m, a, shown_rl))
            return;
        // The heights the fit gave its isotopes, which its remainders are measured against.
        Reported& r = reported_.back();
        for (int k = 0; k < r.isotopes && k < kEnvelopePoints; ++k)
            r.heights.push_back(fitted_envelope[static_cast<std::size_t>(k)].height - b_);
        SubtractMatchedPeaks(mono_mz, chosen_z);
        cur_ = std::max(o_.begin_mz, cur_ - 3);
    } else {
        cur_ += 1;
    }
}

std::optional<long> ThrashRun::ladder_steps(const Reported& r, int z, double mono_mz,
                                            double width) const
{
    // A fit at a charge that divides r's has its isotopes on r's ladder too (every second line
    // of a 2+ cluster reads as a 1+ one).
    if (z < 1 || r.z % z != 0)
        return std::nullopt;
    // Two fits closer than half a peak's width are one cluster; the lines of n isotope steps lie
    // between n 15N steps (0.99703 Da) and n 13C steps, the fine structure of one isotope peak.
    const double same = std::max(kSameCluster, kSameClusterWidths * std::max(r.peak_width, width));
    const double d = mono_mz - r.mono_mz;
    const long n = std::lround(d * r.z / kSpanStep);
    if (std::abs(n) > std::max(r.isotopes, 1))
        return std::nullopt;
    const double near = n * kNarrowestIsotopeStep / r.z, far = n * kWidestIsotopeStep / r.z;
    if (d > std::min(near, far) - same && d < std::max(near, far) + same)
        return n;
    return std::nullopt;
}

bool ThrashRun::remainder_of_reported(int z, double mono_mz, double abundant_mz, int a,
                                      double width)
{
    // The fit's tallest isotope, over the spread of its fine structure.
    const double s = 1.0 / z;
    long from = 0, to = 0;
    const double half = std::max(width, kSameCluster);
    if (!points_of(abundant_mz - half - a * (kIsotopeStep - kNarrowestIsotopeStep) * s,
                   abundant_mz + half + a * (kWidestIsotopeStep - kIsotopeStep) * s, from, to))
        return false;
    const double height = copy_max(from, to) - b_;
    return std::any_of(reported_.begin(), reported_.end(), [&](const Reported& r) {
        const std::optional<long> n = ladder_steps(r, z, mono_mz, width);
        if (!n.has_value())
            return false;
        // The isotope of r where the fit has its tallest one: a fit whose tallest isotope lies
        // past r's envelope, or stands well above what r's fit put there, is a species of its own.
        const long j = *n + static_cast<long>(r.z / z) * a;
        if (j < 0 || j >= static_cast<long>(r.heights.size()))
            return false;
        return height < kRemainderShare * r.heights[static_cast<std::size_t>(j)];
    });
}

void ThrashRun::remove_residue(double mono_mz, int z)
{
    double env[kEnvelopeSlots];
    const int count = envelope_of(mono_mz, z, env, envelope_isotope_count);
    copy_.ensure_mz(mono_mz - 2, mono_mz + count * kSpanStep / z + 2, sp_);
    // The scaled envelope fills `fitted_envelope`; the record it names the isotope count of is
    // the next row's, which this leaves as it was.
    const bool record_free =
        thrash_count >= 0 && thrash_count < static_cast<int>(thrash_results.size());
    const int kept =
        record_free ? thrash_results[static_cast<std::size_t>(thrash_count)].isotope_count : 0;
    sp_.envelope_target = 0;
    calc_distrib(mono_mz, z, b_, 1, table_, 0, o_.envelope, &sp_);
    if (record_free)
        thrash_results[static_cast<std::size_t>(thrash_count)].isotope_count = kept;
    SubtractMatchedPeaks(mono_mz, z);
}

int ThrashRun::scan_end_charge() const
{
    int end = o_.end_charge;
    if (o_.max_mass > 0 && end * cur_ - end * kProton > o_.max_mass)
        end = static_cast<int>(std::floor(o_.max_mass / cur_));
    return end;
}

// An earlier evaluation of this apex with the same noise and scan end, when the copy still holds
// every value it read. The literal form evaluates every window afresh.
const Evaluation* ThrashRun::recall(long apex, int scan_end)
{
    if (o_.literal_clip)
        return nullptr;
    for (const Evaluation& e : evaluations_) {
        if (e.apex != apex || e.baseline != b_ || e.width != w_ || e.scan_end != scan_end ||
            e.copy.empty())
            continue;
        const long to = e.from + static_cast<long>(e.copy.size()) - 1;
        copy_.ensure(e.from, to);
        if (std::memcmp(e.copy.data(), sp_.data2.data() + e.from, e.copy.size() * sizeof(float)) ==
            0)
            return &e;
    }
    return nullptr;
}

// The charge step, the first fit and, when that is not sure, the charge scan and the choice.
void ThrashRun::evaluate(Evaluation& e)
{
    const double peak = mz_of(static_cast<double>(e.apex));
    copy_.ensure(e.apex - kWidthReach - 1, e.apex + kWidthReach + 1);
    e.peak_width = peak_width_mz(sp_, sp_.data2, e.apex, b_, kWidthReach);
    copy_.ensure_mz(peak - 0.6, peak + 0.6, sp_);
    e.z0 = charge_scores(static_cast<float>(peak - 0.6), static_cast<float>(peak + 0.6),
                         o_.max_charge, fourier_.data(), autocorr_.data(), product_.data(), &sp_);
    const int z = e.z0 == 0 ? 1 : e.z0;

    const Fit first = fit_at(z, peak, e.peak_width);
    e.usable = first.usable;
    if (!first.usable)
        return;
    e.z = z;
    e.fit = first;
    if (convert_FOM_to_RL(first.fom, z) >= kSureFit) {
        settle_charge(e, peak);
        return;
    }
    const int end = e.scan_end;
    const int begin = o_.begin_charge;
    if (end < begin) {
        settle_charge(e, peak);
        return;
    }
    std::vector<Fit> scan;
    std::vector<MatchJob> jobs(static_cast<std::size_t>(end - begin + 1));
    std::vector<std::size_t> pending;
    for (int j = begin; j <= end; ++j) {
        const auto i = static_cast<std::size_t>(j - begin);
        scan.push_back(fit_at(j, peak, e.peak_width, &e, j == z ? &first : nullptr, &jobs[i]));
        if (scan.back().pending)
            pending.push_back(i);
    }
    ++scans_;
    run_matches(jobs, pending);
    std::vector<double> foms;
    for (std::size_t i = 0; i < scan.size(); ++i) {
        if (scan[i].pending)
            finish_fit(scan[i], jobs[i]);
        foms.push_back(scan[i].fom);
    }
    const int chosen = thrash_scan_choice(foms, begin, z, first.fom, min_fit_);
    if (chosen >= begin && chosen <= end) {
        e.z = chosen;
        e.fit = scan[static_cast<std::size_t>(chosen - begin)];
    }
    // No FOM above 0: the cluster is taken at the begin charge with a FOM of 0.
    if (!(e.fit.fom > 0)) {
        e.fit.fom = 0;
        return;
    }
    settle_charge(e, peak, &scan, begin);
}

// The charge scores weigh a charge by the spectrum's component at z cycles per m/z, which the
// width of the peaks damps the more the higher z is: once the peaks take a good share of the
// isotope spacing (25+ and above at a resolving power of 100,000, where the isotopes stand a few
// peak widths apart) their maximum leans below z, and its integer part reads z - 1, which still
// fits with a reliability above 0.9. The fits at the neighbouring charges place every isotope of
// the envelope, and the one whose isotopes lie where the peaks are fits best: the charge moves to
// the better neighbour, and on while the next one fits better still.
void ThrashRun::settle_charge(Evaluation& e, double peak, const std::vector<Fit>* scan, int begin)
{
    // A fit no threshold could take is left as it is.
    if (!e.fit.matched || !(convert_FOM_to_RL(e.fit.fom, e.z) > kLeastMinFit))
        return;
    const int top = std::max(o_.max_charge, e.scan_end);
    auto allowed = [&](int j) {
        return j >= 1 && j <= top && !(o_.max_mass > 0 && j * (peak - kProton) > o_.max_mass);
    };
    // A fit the charge scan made already.
    auto known = [&](int j) -> const Fit* {
        if (!scan || j < begin || j >= begin + static_cast<int>(scan->size()))
            return nullptr;
        const Fit& f = (*scan)[static_cast<std::size_t>(j - begin)];
        return f.matched ? &f : nullptr;
    };
    auto fit = [&](int j) {
        const Fit* f = known(j);
        return f ? *f : fit_at(j, peak, e.peak_width);
    };
    // The neighbours, and, when the fits chose another charge than the charge step's, the
    // charges two and three times as high: peaks so narrow that the valley between two of the
    // fit's isotopes misses the peak between them let a cluster read as the charge of every
    // second or third isotope (where the fine structure is resolved, the charge step reads the
    // spacing of its lines).
    const int z = e.z;
    const bool harmonics = e.z != e.z0;
    if (!harmonics && !(e.peak_width * z / kIsotopeStep > kBroadPeakShare))
        return;
    const int tried[] = {z - 1, z + 1, 2 * z, 3 * z};
    constexpr std::size_t kTried = std::size(tried);
    std::vector<MatchJob> jobs(kTried);
    std::vector<std::size_t> pending;
    std::array<Fit, kTried> side;
    for (std::size_t i = 0; i < kTried; ++i) {
        const int j = tried[i];
        if (!allowed(j) || (i >= 2 && (!harmonics || j == z + 1)))
            continue;
        if (const Fit* f = known(j)) {
            side[i] = *f;
            continue;
        }
        side[i] = fit_at(j, peak, e.peak_width, nullptr, nullptr, &jobs[i]);
        if (side[i].pending)
            pending.push_back(i);
    }
    run_matches(jobs, pending);
    std::size_t best = kTried;
    for (std::size_t i = 0; i < kTried; ++i) {
        if (side[i].pending)
            finish_fit(side[i], jobs[i]);
        if (side[i].matched && side[i].fom > (best < kTried ? side[best].fom : e.fit.fom))
            best = i;
    }
    if (best == kTried)
        return;
    e.z = tried[best];
    e.fit = side[best];
    if (best >= 2)
        return;
    const int dir = best == 0 ? -1 : 1;
    for (int j = e.z + dir; allowed(j); j += dir) {
        const Fit f = fit(j);
        if (!(f.matched && f.fom > e.fit.fom))
            break;
        e.z = j;
        e.fit = f;
    }
}

Fit ThrashRun::fit_at(int z, double peak, double width, Evaluation* scan, const Fit* same,
                      MatchJob* defer)
{
    Fit f;
    double env[kEnvelopeSlots];
    const int a = envelope_of(peak, z, env, envelope_most_abundant);
    const double s = kIsotopeStep / z;
    double high = 0, slot_low = 0, slot_high = 0;
    if (a > 0) {
        f.low = peak - 2 * a * s;
        high = peak;
        slot_low = peak - a * s;
        slot_high = peak + a * s;
    } else {
        f.low = peak - s;
        high = peak + s;
        slot_low = f.low;
        slot_high = high;
    }
    f.m = f.low;
    long from = 0, to = 0;
    if (!points_of(slot_low, slot_high, from, to))
        return f;
    const int count = envelope_of(f.low, z, env, envelope_isotope_count);
    if (count < 1)
        return f;
    f.a = envelope_of(f.low, z, env, envelope_most_abundant);
    f.usable = true;
    // Everything the fit reads: the M-1 peak below the range, the last isotope's valley above.
    copy_.ensure_mz(f.low - 2 * s - 1, high + count * kSpanStep / z + 2 * s + 1, sp_);
    if (scan) {
        scan->scan_windows.push_back(
            static_cast<int>(std::clamp(point_of(slot_high), -1L, copy_.last())));
        const double spectrum_excess = data_max(from, to) - b_;
        const double copy_excess = copy_max(from, to) - b_;
        if (!(spectrum_excess / copy_excess < kResidueRatio))
            return f;
        // The same scan over the same copy as the first fit's.
        if (same && same->matched)
            return *same;
    } else if (data_max(from, to) == b_) {
        return f;
    }
    MatchJob own;
    MatchJob& job = defer ? *defer : own;
    job.z = z;
    job.low = f.low;
    job.high = high;
    job.slots = static_cast<int>(to - from + 1);
    job.width = width;
    std::copy(env, env + kEnvelopeSlots, job.envelope.begin());
    if (defer) {
        f.pending = true;
        return f;
    }
    run_match(job);
    finish_fit(f, job);
    return f;
}

// Reads the working copy only: every point it reads was brought up to date when it was set up.
double ThrashRun::pair_share(double mono_mz, int z)
{
    double env[kEnvelopeSlots];
    const int count = envelope_of(mono_mz, z, env, envelope_isotope_count);
    if (count < 3)
        return 1.0;
    auto t = [&](int k) { return k >= 0 && k < count ? env[k] : 0.0; };
    const double s = kIsotopeStep / z;
    // Sums of the least-squares fits of the isotope heights h by the envelope (t), and by two
    // like envelopes one step below and one above it (p). Unequal heights of the two would let
    // the pair stand for one envelope moved by a fraction of a step, as a composition off
    // averagine's is.
    double hh = 0, ht = 0, tt = 0, hp = 0, pp = 0;
    for (int k = -1; k <= count; ++k) {
        const double x = mono_mz + k * s;
        long from = 0, to = 0;
        if (!points_of(x - s / 4, x + s / 4, from, to))
            return 1.0;
        const double h = std::max(0.0, copy_max(from, to) - b_);
        const double tk = t(k), pk = t(k + 1) + t(k - 1);
        hh += h * h;
        ht += h * tk;
        tt += tk * tk;
        hp += h * pk;
        pp += pk * pk;
    }
    if (!(tt > 0) || !(pp > 0) || !(hh > 0))
        return 1.0;
    const double single = hh - ht * ht / tt;
    const double pair = hh - hp * hp / pp;
    if (!(single > 0) || !(pair < single))
        return 1.0;
    return (1.0 + std::max(pair, 0.0) / single) / 2;
}

void ThrashRun::run_match(MatchJob& job) const
{
    job.result = match({.baseline = b_,
                        .noise_width = w_,
                        .sn_threshold = o_.peak_level,
                        .z = job.z,
                        .low_mz = job.low,
                        .high_mz = job.high,
                        .slots = job.slots,
                        .valley_terms = true,
                        .envelope = job.envelope.data(),
                        .peak_width = job.width},
                       sp_);
}

void ThrashRun::run_matches(std::vector<MatchJob>& jobs, const std::vector<std::size_t>& indices)
{
    const int workers = std::min(workers_, static_cast<int>(indices.size()));
    // The slots are held for one scan only, so that a peak search of another spectrum meanwhile
    // finds them free; when another run holds them, the scans run here one by one.
    std::optional<ThreadSlotLock> slots;
    if (workers > 1)
        slots.emplace("THRASH");
    if (!slots.has_value() || !slots->owns()) {
        for (std::size_t i : indices)
            run_match(jobs[i]);
        return;
    }
    // Each thread takes the next scan not yet taken; this thread is one of them.
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable ended;
    int running = workers - 1;
    auto work = [&] {
        for (std::size_t n = next.fetch_add(1); n < indices.size(); n = next.fetch_add(1))
            run_match(jobs[indices[n]]);
    };
    for (int slot = 1; slot < workers; ++slot)
        if (!schedule_slot_task(slot, [&] {
                work();
                const std::lock_guard<std::mutex> lock(mutex);
                --running;
                ended.notify_one();
            }))
            --running;
    work();
    // Sleep while the others finish their last scans, then until their flags are clear (the
    // moment after each task has returned).
    {
        std::unique_lock<std::mutex> lock(mutex);
        ended.wait(lock, [&] { return running == 0; });
    }
    while (any_thread_busy(workers))
        std::this_thread::yield();
}

void ThrashRun::finish_fit(Fit& f, const MatchJob& job) const
{
    const int k = job.result.best_slot();
    f.pending = false;
    f.matched = true;
    f.fom = job.result.best_fom();
    // Where the winning position put its most abundant isotope: the first slot also holds the
    // positions that placed it above the range's end, and its own point would report those one
    // or more isotopes low.
    f.m = mz_of(static_cast<double>(job.result.placed[static_cast<std::size_t>(k)]));
    // The best FOM of the positions one isotope step either side of the winner, within half a
    // peak's width (a point at least) of it.
    const double s = kIsotopeStep / job.z;
    const double reach = std::max(job.width / 2, 0.0);
    for (const double side : {-s, s}) {
        long from = 0, to = 0;
        if (!points_of(f.m + side - reach, f.m + side + reach, from, to))
            continue;
        from -= 1;
        to += 1;
        for (std::size_t i = 0; i < job.result.fom.size(); ++i) {
            const long p = job.result.placed[i];
            if (p >= from && p <= to)
                f.neighbour_fom = std::max(f.neighbour_fom, job.result.fom[i]);
        }
    }
}

bool ThrashRun::ReportThrashPeak(double mono_mz, int z, double mono_mass, double abundant_mass,
                                 double abundant_mz, int abundant_index, double rl)
{
    if (thrash_count >= static_cast<int>(thrash_results.size())) {
        store_full_ = true;
        return false;
    }
    std::vector<ThrashAssignment> assignments;
    if (thrash_hooks().assignments)
        assignments = thrash_hooks().assignments(mono_mz, z, o_.polarity);
    if (assignments.empty())
        assignments.emplace_back();

    double env[kEnvelopeSlots];
    const int count = envelope_of(mono_mz, z, env, envelope_isotope_count);
    copy_.ensure_mz(mono_mz - 2, mono_mz + count * kSpanStep / z + 2, sp_);
    sp_.envelope_target = 0;
    const EnvelopeDisplay shown =
        calc_distrib(mono_mz, z, b_, 1, table_, o_.silent ? 0 : 1, o_.envelope, &sp_);
    sink_.envelope(shown, sp_);

    ThrashHitTexts t{
        cluster_texts(z, mono_mz, abundant_mz, mono_mass, abundant_mass, abundant_index, rl), {}};
    const int peak_number = h_ + 1;
    for (std::size_t i = 0; i < assignments.size(); ++i) {
        if (thrash_count >= static_cast<int>(thrash_results.size())) {
            store_full_ = true;
            break;
        }
        const ThrashAssignment& as = assignments[i];
        ThrashResult& rec = thrash_results[static_cast<std::size_t>(thrash_count)];
        rec.charge = z;
        rec.mono_mz = mono_mz;
        rec.abundant_index = abundant_index;
        rec.rl = rl;
        rec.envelope = fitted_envelope;
        rec.isotope_count = shown.count;
        rec.rl_text = t.rl;
        rec.assignment = as.assignment;
        rec.theor_mass = as.theor_mass;
        rec.mass_error = as.mass_error;

        t.assignment = as;
        sink_.hit(t, peak_number);

        ThrashRow row;
        row.first_of_cluster = i == 0;
        if (i == 0) {
            row.charge = z;
            row.mono_mass = mono_mass;
            row.abundant_mass = abundant_mass;
            row.mono_mz = mono_mz;
            row.abundant_mz = abundant_mz;
            ++h_;
        }
        row.peak_number = h_;
        row.assignment = as.assignment.size() > 12 ? as.assignment.substr(12) : std::string();
        row.mass_difference = as.mass_error.size() > 12 ? as.mass_error.substr(12) : std::string();
        row.theor_mass = as.theor_mass;
        row.rl = rl;
        sink_.row(row);
        ++thrash_count;
    }
    // The last record in use ends the run.
    if (thrash_count >= static_cast<int>(thrash_results.size()))
        store_full_ = true;
    return true;
}

double ThrashRun::measured_mono_mz(double mono_mz, int z)
{
    double env[kEnvelopeSlots];
    const int count = envelope_of(mono_mz, z, env, envelope_isotope_count);
    if (count < 1)
        return mono_mz;
    copy_.ensure_mz(mono_mz - 1, mono_mz + count * kSpanStep / z + 1, sp_);
    // An apex must stand out as a peak the subtraction would take.
    const double least = w_ > 0 ? 2 * w_ * std::min(kLeastSubtracted, o_.peak_level) : 0.0;
    return apex_refined_mono_mz(sp_, sp_.data2, mono_mz, z, env, b_, least);
}

void ThrashRun::SubtractMatchedPeaks(double mono_mz, int z)
{
    double env[kEnvelopeSlots];
    const int count = envelope_of(mono_mz, z, env, envelope_isotope_count);
    const long last = copy_.last();
    auto c = [&](long i) -> float& { return copy_.at(i); };
    for (int k = 0; k < count && k < kEnvelopePoints; ++k) {
        const EnvelopePoint pair = fitted_envelope[static_cast<std::size_t>(k)];
        if (!(pair.mz > 0))
            continue;
        const long pt = point_of(pair.mz);
        if (pt <= 0 || pt > last)
            continue;
        if (!above(pair.height - b_, std::min(kLeastSubtracted, o_.peak_level)))
            continue;
        // The apex, looked for from the fitted peak to where the widest isotope spacing puts it.
        const long far = point_of(mono_mz + k * kWidestIsotopeStep / z);
        long apex = std::max(0L, std::min(pt, far) - 3);
        for (long i = apex + 1; i <= std::min(last, std::max(pt, far) + 3); ++i)
            if (c(i) > c(apex))
                apex = i;
        const double half = b_ + (c(apex) - b_) / 2;
        long r = apex + 1;
        while (r < last && c(r) > half)
            ++r;
        r = std::min(r, last);
        auto R = [&](long x) { return static_cast<double>(c(x)) + c(x + 1) + c(x + 2); };
        while (r >= 1 && r + 2 <= last && R(r - 1) > R(r))
            ++r;
        long l = apex == 0 ? 0 : apex - 1;
        while (l > 0 && c(l) > half)
            --l;
        auto S = [&](long x) { return static_cast<double>(c(x)) + c(x - 1) + c(x - 2); };
        while (l >= 2 && l + 1 <= last && S(l + 1) > S(l))
            --l;
        float pm = c(l);
        for (long x = l + 1; x <= r; ++x)
            pm = std::max(pm, c(x));
        // Clipped data: nothing to scale the subtraction by.
        if (!(pm > 0))
            continue;
        const double amount = pair.height - b_;
        for (long x = l; x <= r; ++x) {
            float& v = c(x);
            v = static_cast<float>(v - v / pm * amount);
            if (v < 0)
                v = static_cast<float>(b_);
        }
        for (long x = l; x <= r; ++x)
            if (c(x) < b_)
                c(x) = static_cast<float>(b_);
    }
}

// The end of every run: the maximum message, the stop flag reset, the working copy released.
void WrapUpThrash(ScanParams& sp, const ThrashOutcome& out, ThrashSink& sink,
                  int limit = kThrashHitLimit)
{
    if (out.hits >= limit || out.store_full)
        sink.message(kThrashLimitTitle, thrash_limit_text(limit));
    thrash_stop = 0;
    sink.wrap_up(out.hits, sp);
    sp.data2.clear();
    sp.data2.shrink_to_fit();
    sp.use_working_copy = 0;
}

}  // namespace

ThrashHooks& thrash_hooks()
{
    static ThrashHooks hooks;
    return hooks;
}

void prepare_thrash_store(int table_rows, bool clear)
{
    if (table_rows <= 0 || clear) {
        create_thrash_results();
        return;
    }
    if (thrash_results.empty())
        create_thrash_results();
    thrash_count = table_rows;
}

std::string thrash_limit_text(int limit)
{
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "This version of THRASH was designed to find a maximum of %i peaks which have "
                  "been found.\nPlease describe new THRASH parameters and rerun or contact support "
                  "to discuss programmable options.",
                  limit);
    return buf;
}

double thrash_mono_mz(double m, int a, int z) { return m - a * kIsotopeStep / z; }

double thrash_offset_share(double fom, double neighbour_fom)
{
    if (!(fom > 0) || !(neighbour_fom > 0))
        return 1.0;
    const double r = std::min(neighbour_fom / fom, 1.0);
    return 1.0 / (1.0 + r * r);
}

int thrash_scan_choice(const std::vector<double>& foms, int begin, int z, double first_fom,
                       double min_fit)
{
    const int n = static_cast<int>(foms.size());
    if (n == 0)
        return z;
    const int end = begin + n - 1;
    int best = -1;
    for (int i = 0; i < n; ++i)
        if (foms[i] > 0 && (best < 0 || foms[i] > foms[best]))
            best = i;
    double best_fom = 0;
    if (best < 0) {
        best = 0;
    } else {
        if (best == 0 && begin == 1) {
            // A charge-1 win gives way to the best of the higher charges when that one is
            // reliable by its own charge's law.
            int alt = -1;
            for (int i = 1; i < n; ++i)
                if (alt < 0 || foms[i] > foms[alt])
                    alt = i;
            if (alt > 0 &&
                convert_FOM_to_RL(foms[alt], begin + alt) > std::max(min_fit, kLeastMinFit))
                best = alt;
        }
        best_fom = foms[best];
    }
    if ((z < begin || z > end) && first_fom > best_fom)
        return z;
    return begin + best;
}

double CalculateThrashNoise(double mz, double* next_mz, double* noise_width,
                            double previous_baseline, int from_working_copy, int* noise_known,
                            const ScanParams& sp)
{
    if (mz < *next_mz)
        return previous_baseline;
    const std::vector<float>& copy =
        from_working_copy == 1 && !sp.data2.empty() ? sp.data2 : sp.data;
    const long last = static_cast<long>(std::min(copy.size(), sp.data.size())) - 1;
    const long a = to_index(One_mass_topt(mz + kNoiseAbove, sp));
    const long b = to_index(One_mass_topt(mz - kNoiseBelow, sp));
    const long from = std::max(0L, std::min(a, b));
    const long to = std::min(last, std::max(a, b));
    if (from > to)
        return previous_baseline;
    const auto n = static_cast<std::size_t>(to - from + 1);

    // Median (by selection) and deviation of the copy's values.
    std::vector<float> values(copy.begin() + from, copy.begin() + to + 1);
    double sum = 0;
    for (float v : values)
        sum += v;
    const double mean = sum / static_cast<double>(n);
    double squares = 0;
    for (float v : values)
        squares += (v - mean) * (v - mean);
    const double sigma = std::sqrt(squares / static_cast<double>(n));
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(values.begin(), mid, values.end());
    double median = *mid;
    if (n % 2 == 0)
        median = (median + *std::max_element(values.begin(), mid)) / 2;
    const double delta = sigma / 25;

    // The data are counted at the first of the levels max(0, median + (k - 50) * delta) above
    // them; the counts summed upward make the histogram of the estimate.
    NoiseLevelCounts bins = {};
    count_noise_levels(sp.data.data() + from, n, median, delta, bins);
    const double baseline = noise_from_level_counts(bins, median, delta, noise_width);
    *next_mz = mz + kNoiseRefresh;
    *noise_known = 1;
    return baseline;
}

ThrashOutcome run_thrash(ScanParams& spectrum, const ThrashOptions& options,
                         const AveragineTable& table, ThrashSink& sink)
{
    if (thrash_results.empty())
        create_thrash_results();
    spectrum.data2 = spectrum.data;
    spectrum.use_working_copy = 1;
    ThrashOutcome out;
    {
        ThrashRun run(spectrum, options, table, sink);
        out = run.run();
        run.settle_copy();
    }
    WrapUpThrash(spectrum, out, sink, options.hit_limit);
    return out;
}
