#include "averagine_fixture.h"
#include "isotope_reference.h"
#include "protein_transient_fixture.h"

#include "deconv/deconv_state.h"
#include "deconv/thrash.h"
#include "platform/base/workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Records what a run shows.
struct RecordingSink : ThrashSink {
    std::vector<double> steps;
    std::vector<double> hit_steps;  // the step of each row
    std::vector<ThrashRow> rows;
    std::vector<std::pair<std::string, std::string>> messages;
    std::vector<int> scan_windows;
    std::vector<float> final_copy;
    int wrap_ups = 0;
    bool copy_finite = true;
    const ScanParams* watched = nullptr;  // its working copy is checked at every step

    void step(double cur) override
    {
        steps.push_back(cur);
        if (watched)
            for (float v : watched->data2)
                copy_finite = copy_finite && std::isfinite(v);
    }
    void scan_window(int high_point) override { scan_windows.push_back(high_point); }
    void row(const ThrashRow& r) override
    {
        rows.push_back(r);
        hit_steps.push_back(steps.empty() ? 0.0 : steps.back());
    }
    void message(const std::string& title, const std::string& text) override
    {
        messages.emplace_back(title, text);
    }
    void wrap_up(int, const ScanParams& s) override
    {
        ++wrap_ups;
        final_copy = s.data2;
        for (float v : s.data2)
            copy_finite = copy_finite && std::isfinite(v);
    }
};

constexpr double kNoiseMean = 10.0;
constexpr double kNoiseSigma = 1.0;
// Twice the noise width the estimate finds for Gaussian noise (1.18 sigma).
constexpr double kTwoW = 2 * 1.1774 * kNoiseSigma;

void add_noise(ScanParams& s, unsigned seed, double mean = kNoiseMean, double sigma = kNoiseSigma)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal(mean, sigma);
    for (float& v : s.data)
        v += static_cast<float>(std::max(0.0, normal(gen)));
}

double neutral_mass(double mono_mz, int z) { return z * mono_mz - z * kThrashProton; }

// The averagine formula whose monoisotopic ion of charge z lies nearest to `mz` (rounding the
// element counts moves it by up to some Da).
std::string formula_near(double mz, int z)
{
    std::string best;
    double best_gap = 1e9;
    for (int d = -30; d <= 30; ++d) {
        const std::string f = isoref::averagine_formula(neutral_mass(mz, z) + d);
        const double mono = (IsoSpec::Iso(f.c_str()).getMonoisotopicPeakMass() + z * 1.00727) / z;
        if (std::abs(mono - mz) < best_gap) {
            best_gap = std::abs(mono - mz);
            best = f;
        }
    }
    return best;
}

// A cluster of charge z whose monoisotopic m/z is near `mz`, `sn` above the noise in units of
// twice the noise width.
isoref::Cluster cluster_at(ScanParams& s, double mz, int z, double sn)
{
    return isoref::add_cluster(s, isoref::averagine_formula(neutral_mass(mz, z)), z, sn * kTwoW);
}

class Thrash : public AveragineFixture {
protected:
    void SetUp() override
    {
        AveragineFixture::SetUp();
        create_thrash_results();
    }
    ThrashOutcome run(ScanParams& s, const ThrashOptions& o, RecordingSink& sink)
    {
        return run_thrash(s, o, *table, sink);
    }
};

TEST(ThrashParts, MonoisotopicMzStepsBackByTheFitsIsotopeSpacing)
{
    struct Case {
        double m;
        int a, z;
    };
    for (const Case c : {Case{1000.5, 0, 1}, Case{1201.7, 7, 10}, Case{880.25, 3, 4}})
        EXPECT_DOUBLE_EQ(thrash_mono_mz(c.m, c.a, c.z), c.m - c.a * 1.00235 / c.z);
    // The proton mass would put a 10-kDa ion of charge 10 (a = 6) 2.9 ppm too low.
    EXPECT_NEAR(thrash_mono_mz(1001.0, 6, 10), 1001.0 - 0.601410, 1e-9);
}

TEST(ThrashParts, TheChargeScansChoice)
{
    // RL at charge 3: 0.957 for a FOM of 20, 0.784 for 10.
    const struct {
        const char* what;
        int begin, z;
        double first_fom;
        std::vector<double> foms;  // charges begin, begin + 1, ...
        double min_fit;
        int chosen;
    } cases[] = {
        {"a charge-1 win gives way to a reliable charge 3", 1, 1, 25, {25, 5, 20, 8}, 0.95, 3},
        {"... not to an unreliable one", 1, 1, 25, {25, 5, 10, 8}, 0.95, 1},
        {"... judged with min fit 0.5 at least", 1, 1, 25, {25, 5, 10, 8}, 0.3, 3},
        {"... and by the min fit above that", 1, 1, 25, {25, 5, 10, 8}, 0.8, 1},
        {"a win at the begin charge 2 stands", 2, 2, 25, {25, 20, 5}, 0.95, 2},
        {"the first of equal FOMs", 1, 2, 9, {5, 9, 9}, 0.95, 2},
        {"no FOM above 0: the begin charge", 1, 2, 0, {0, 0, 0}, 0.95, 1},
        {"a larger first fit outside the scan", 1, 7, 9, {4, 6}, 0.95, 7},
        {"... but not a smaller one", 1, 7, 5, {4, 6}, 0.95, 2},
        {"... beating a scan without a FOM above 0", 2, 1, 3, {0, 0}, 0.95, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thrash_scan_choice(c.foms, c.begin, c.z, c.first_fom, c.min_fit), c.chosen)
            << c.what;
}

TEST(ThrashParts, NoiseOfGaussianNoise)
{
    ScanParams s = isoref::empty_spectrum();
    const double mean = 40.0, sigma = 7.0;
    add_noise(s, 7, mean, sigma);
    const double mz = 1050.0;
    const long first = static_cast<long>(One_mass_topt(mz + 40, s));
    const long last = static_cast<long>(One_mass_topt(mz - 10, s));
    ASSERT_GT(last - first, 40000);

    double next = 0, width = 0;
    int known = 0;
    const double baseline = CalculateThrashNoise(mz, &next, &width, -1.0, 0, &known, s);
    EXPECT_NEAR(baseline, mean, 0.25 * sigma);
    EXPECT_NEAR(width, 1.1774 * sigma, 0.1 * 1.1774 * sigma);
    EXPECT_EQ(known, 1);
    EXPECT_DOUBLE_EQ(next, mz + 20);

    // Until the next m/z is reached the estimate stands; a range beyond the data keeps it.
    double w2 = width;
    EXPECT_EQ(CalculateThrashNoise(mz + 19.9, &next, &w2, 123.0, 0, &known, s), 123.0);
    EXPECT_EQ(w2, width);
}

TEST_F(Thrash, NoClusterAboveThePeakLevel)
{
    ScanParams s = isoref::empty_spectrum();
    add_noise(s, 1);
    RecordingSink sink;
    const ThrashOptions o;
    const ThrashOutcome out = run(s, o, sink);
    EXPECT_EQ(out.steps, 1201);
    EXPECT_EQ(out.hits, 0);
    EXPECT_TRUE(sink.rows.empty());
    EXPECT_EQ(sink.wrap_ups, 1);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(thrash_count, 0);
    // The working copy lives only for the run.
    EXPECT_TRUE(s.data2.empty());
    EXPECT_EQ(s.use_working_copy, 0);
}

TEST_F(Thrash, AReportedClusterStepsBackThree)
{
    ScanParams s = isoref::empty_spectrum();
    add_noise(s, 2);
    const isoref::Cluster c = cluster_at(s, 700.2, 10, 100);
    // The step after the hit: three back, but not below the begin m/z.
    auto next_after_hit = [&](double begin, double& hit) {
        create_thrash_results();
        RecordingSink sink;
        ThrashOptions o;
        o.begin_mz = begin;
        o.end_mz = 710;
        const ThrashOutcome out = run(s, o, sink);
        EXPECT_EQ(out.hits, 1);
        if (sink.rows.size() != 1U)
            return -1.0;
        EXPECT_EQ(sink.rows[0].charge, 10);
        EXPECT_NEAR(sink.rows[0].mono_mz, c.mono_mz, 3e-6 * c.mono_mz);
        hit = sink.hit_steps[0];
        const auto at = std::find(sink.steps.begin(), sink.steps.end(), hit);
        return at + 1 < sink.steps.end() ? *(at + 1) : -1.0;
    };
    double hit = 0;
    EXPECT_EQ(next_after_hit(650, hit), hit - 3);
    EXPECT_GE(hit, 698.0);
    double again = 0;
    EXPECT_EQ(next_after_hit(hit - 1, again), hit - 1);
    EXPECT_EQ(again, hit);
}

TEST_F(Thrash, MaximumMassCapsTheChargeScan)
{
    // A lone peak: no isotope cluster fits it well, so every charge of the scan is tried.
    ScanParams s = isoref::empty_spectrum();
    add_noise(s, 3);
    const long p = static_cast<long>(One_mass_topt(1000.4, s));
    for (long i = p - 3; i <= p + 3; ++i)
        s.data[static_cast<std::size_t>(i)] +=
            static_cast<float>(60 * kTwoW * std::exp(-0.3 * (i - p) * (i - p)));
    for (const auto& [max_mass, scanned] : {std::pair{15000.0, 15}, std::pair{0.0, 20}}) {
        SCOPED_TRACE(max_mass);
        create_thrash_results();
        RecordingSink sink;
        ThrashOptions o;
        o.begin_mz = 1000;
        o.end_mz = 1000;
        o.max_mass = max_mass;
        run(s, o, sink);
        EXPECT_EQ(static_cast<int>(sink.scan_windows.size()), scanned);
    }
}

TEST_F(Thrash, MinFitBelowOneHalfActsAsOneHalf)
{
    ScanParams s = isoref::empty_spectrum();
    add_noise(s, 4);
    cluster_at(s, 900.3, 4, 8);
    cluster_at(s, 950.3, 7, 12);
    const long p = static_cast<long>(One_mass_topt(1000.4, s));
    s.data[static_cast<std::size_t>(p)] += static_cast<float>(30 * kTwoW);
    auto rows_with = [&](double min_fit) {
        create_thrash_results();
        RecordingSink sink;
        ThrashOptions o;
        o.begin_mz = 890;
        o.end_mz = 1010;
        o.min_fit = min_fit;
        run(s, o, sink);
        return sink.rows;
    };
    const std::vector<ThrashRow> floor = rows_with(0.5);
    const std::vector<ThrashRow> low = rows_with(0.3);
    ASSERT_EQ(low.size(), floor.size());
    for (std::size_t i = 0; i < low.size(); ++i) {
        EXPECT_EQ(low[i].mono_mz, floor[i].mono_mz);
        EXPECT_GT(low[i].rl, 0.5);
    }
}

TEST_F(Thrash, AFullStoreEndsTheRunWithoutWritingPastIt)
{
    ScanParams s = isoref::empty_spectrum();
    add_noise(s, 5);
    cluster_at(s, 800.2, 5, 80);
    cluster_at(s, 850.2, 5, 80);
    // A kept table of 999 rows leaves one record.
    prepare_thrash_store(999, false);
    EXPECT_EQ(thrash_count, 999);
    RecordingSink sink;
    ThrashOptions o;
    o.begin_mz = 790;
    o.end_mz = 900;
    const ThrashOutcome out = run(s, o, sink);
    EXPECT_TRUE(out.store_full);
    EXPECT_EQ(out.hits, 1);
    ASSERT_EQ(sink.rows.size(), 1U);
    EXPECT_EQ(sink.rows[0].peak_number, 1);  // numbers restart at 1 when appending
    EXPECT_EQ(thrash_count, kThrashResultCapacity);
    EXPECT_EQ(thrash_results.size(), static_cast<std::size_t>(kThrashResultCapacity));
    EXPECT_EQ(thrash_results.back().charge, 5);
    EXPECT_GT(thrash_results.back().isotope_count, 0);
    ASSERT_EQ(sink.messages.size(), 1U);
    EXPECT_EQ(sink.messages[0].first, kThrashLimitTitle);
    EXPECT_NE(sink.messages[0].second.find("maximum of 1000 peaks"), std::string::npos);
    // The window after the first cluster's was never looked at.
    EXPECT_LT(sink.steps.back(), 850.0);

    // A store missing when the table is kept is created.
    thrash_results.clear();
    prepare_thrash_store(12, false);
    EXPECT_EQ(thrash_results.size(), static_cast<std::size_t>(kThrashResultCapacity));
    EXPECT_EQ(thrash_count, 12);
    prepare_thrash_store(12, true);
    EXPECT_EQ(thrash_count, 0);
}

// The cluster that reaches the run's limit (1000 in the program) ends the run there, with the
// maximum message once; the clusters found stay.
TEST_F(Thrash, TheClusterAtTheLimitEndsTheRun)
{
    ScanParams s = isoref::empty_spectrum();
    add_noise(s, 12);
    for (double mz : {800.2, 850.2, 900.2})
        cluster_at(s, mz, 5, 80);
    RecordingSink sink;
    ThrashOptions o;
    o.begin_mz = 790;
    o.end_mz = 910;
    o.hit_limit = 2;
    const ThrashOutcome out = run(s, o, sink);
    EXPECT_EQ(out.hits, 2);
    EXPECT_FALSE(out.store_full);
    EXPECT_EQ(thrash_count, 2);
    ASSERT_EQ(sink.rows.size(), 2U);
    EXPECT_EQ(sink.rows.back().peak_number, 2);
    EXPECT_EQ(thrash_results[1].charge, 5);
    EXPECT_EQ(thrash_results[2].charge, 0);
    ASSERT_EQ(sink.messages.size(), 1U);
    EXPECT_EQ(sink.messages[0].first, kThrashLimitTitle);
    EXPECT_EQ(sink.messages[0].second, thrash_limit_text(2));
    // No step after the second cluster's.
    EXPECT_EQ(sink.steps.back(), sink.hit_steps.back());
    EXPECT_LT(sink.steps.back(), 900.0);
    EXPECT_EQ(sink.wrap_ups, 1);
    EXPECT_NE(thrash_limit_text(kThrashHitLimit).find("maximum of 1000 peaks"), std::string::npos);
}

TEST_F(Thrash, StopFlagEndsTheRunAtTheFirstStep)
{
    ScanParams s = isoref::empty_spectrum();
    add_noise(s, 6);
    cluster_at(s, 800.2, 5, 80);
    thrash_stop = 1;  // as a missing averagine table leaves it
    RecordingSink sink;
    const ThrashOutcome out = run(s, ThrashOptions{}, sink);
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(out.steps, 0);
    EXPECT_TRUE(sink.rows.empty());
    EXPECT_EQ(sink.wrap_ups, 1);
    EXPECT_EQ(thrash_stop, 0);
}

// Ranges beyond the data, data clipped to 0 under an isotope, no noise at all: the run reads
// nothing outside the copy (the sanitizers watch) and leaves no NaN in it.
TEST_F(Thrash, EdgesOfTheDataLeaveNoNaN)
{
    ScanParams s = isoref::empty_spectrum();
    s.points = 1 << 18;
    s.data.assign(static_cast<std::size_t>(s.points), 0.0f);
    const double low_mz = One_pt_tomass(static_cast<double>(s.points - 1), s);
    RecordingSink sink;
    sink.watched = &s;
    ThrashOptions o;
    o.begin_mz = 1.0;
    o.end_mz = 30.0;
    EXPECT_EQ(run(s, o, sink).hits, 0);

    // A noiseless cluster at the low end of the data, one of its isotopes clipped to 0.
    const double mz = low_mz + 1.5;
    const isoref::Cluster c = cluster_at(s, mz, 10, 1);
    const long hole = static_cast<long>(One_mass_topt(c.mono_mz + 0.2, s));
    for (long i = hole - 6; i <= hole + 6; ++i)
        s.data[static_cast<std::size_t>(i)] = 0;
    for (double begin : {low_mz - 3, mz - 0.6}) {
        create_thrash_results();
        o.begin_mz = begin;
        o.end_mz = mz + 3;
        o.peak_level = 1;
        run(s, o, sink);
    }
    EXPECT_TRUE(sink.copy_finite);
}

// The clip over the whole copy at every step, and the clip of only what a step reads: the
// same rows, the same records and the same copy at the end. The same holds for the evaluations
// that the cheaper form takes from an earlier look at the same window.
TEST_F(Thrash, TheCheaperClipEqualsTheLiteralOne)
{
    auto compare = [&](const ScanParams& s, double begin, double end, double profile) {
        ThrashOptions o;
        o.begin_mz = begin;
        o.end_mz = end;
        o.profile = profile;
        ScanParams c = s;
        create_thrash_results();
        RecordingSink cheap;
        const ThrashOutcome cheap_out = run(c, o, cheap);
        const std::vector<ThrashResult> cheap_records(thrash_results.begin(),
                                                      thrash_results.begin() + thrash_count);
        o.literal_clip = true;
        create_thrash_results();
        RecordingSink literal;
        const ThrashOutcome literal_out = run(c, o, literal);
        EXPECT_EQ(literal_out.recalled, 0);
        EXPECT_EQ(cheap.steps, literal.steps);
        EXPECT_EQ(cheap.scan_windows, literal.scan_windows);
        EXPECT_TRUE(cheap.final_copy == literal.final_copy);
        EXPECT_GE(cheap.rows.size(), 2U);
        EXPECT_EQ(cheap.rows.size(), literal.rows.size());
        for (std::size_t i = 0; i < std::min(cheap.rows.size(), literal.rows.size()); ++i) {
            EXPECT_EQ(cheap.rows[i].mono_mz, literal.rows[i].mono_mz);
            EXPECT_EQ(cheap.rows[i].rl, literal.rows[i].rl);
            EXPECT_EQ(cheap_records[i].envelope, thrash_results[i].envelope);
        }
        return cheap_out.recalled;
    };

    // A quarter of the usual grid keeps the literal clip's passes short.
    ScanParams s = isoref::empty_spectrum();
    s.points = 1 << 20;
    s.data.assign(static_cast<std::size_t>(s.points), 0.0f);
    add_noise(s, 8);
    cluster_at(s, 700.3, 3, 40);
    cluster_at(s, 705.1, 8, 60);
    cluster_at(s, 760.5, 2, 30);
    for (double profile : {1.0, 0.9}) {
        SCOPED_TRACE(profile);
        compare(s, 690, 800, profile);
    }

    // Clusters 2.4 m/z apart, some looked at again after a hit with nothing they read changed.
    ScanParams field = isoref::empty_spectrum();
    field.points = 1 << 20;
    field.data.assign(static_cast<std::size_t>(field.points), 0.0f);
    add_noise(field, 5);
    for (int i = 0; i < 7; ++i)
        cluster_at(field, 601.0 + 2.4 * i, 1 + i, 20.0 + 180.0 * ((i * 37) % 500) / 499.0);
    int recalled = compare(field, 600, 612, 1.0);

    // Lone peaks that no envelope fits, each followed closely by a cluster: the steps back after
    // the cluster's hit look at the lone peak's window again, unchanged.
    ScanParams lone = isoref::empty_spectrum();
    lone.points = 1 << 20;
    lone.data.assign(static_cast<std::size_t>(lone.points), 0.0f);
    add_noise(lone, 6);
    for (int i = 0; i < 4; ++i) {
        const double at = 601.3 + 3.0 * i;
        const long p = static_cast<long>(One_mass_topt(at, lone));
        for (long d = -3; d <= 3; ++d)
            lone.data[static_cast<std::size_t>(p + d)] +=
                static_cast<float>(60 * kTwoW * std::exp(-0.3 * static_cast<double>(d * d)));
        cluster_at(lone, at + 1.6, 2 + i, 50);
    }
    recalled += compare(lone, 600, 614, 1.0);
    EXPECT_GT(recalled, 0);
}

// 30 clusters of 1 to 20 kDa at charges 1 to 10 in Gaussian noise, two pairs overlapping: each
// is reported once with its charge and its monoisotopic mass within 3 ppm, and nothing else.
TEST_F(Thrash, FindsEveryClusterOnceWithItsChargeAndMass)
{
    ScanParams s = isoref::empty_spectrum();
    add_noise(s, 9);
    struct Placed {
        double mz;
        int z;
    };
    std::vector<Placed> placed;
    placed.reserve(30);
    for (int i = 0; i < 28; ++i)
        placed.push_back({650.0 + 45.0 * i, i % 10 + 1 + (i == 0 ? 1 : 0)});
    std::vector<isoref::Cluster> truth;
    for (std::size_t i = 0; i < 30; ++i) {
        // Two pairs: a second cluster starts in the tail of the first one's envelope.
        if (i == 28)
            placed.push_back({truth[8].mono_mz + 1.0, 3});
        if (i == 29)
            placed.push_back({truth[16].mono_mz + 1.1, 5});
        const double sn = 20.0 + 180.0 * static_cast<double>((i * 7) % 30) / 29.0;
        truth.push_back(isoref::add_cluster(s, formula_near(placed[i].mz, placed[i].z), placed[i].z,
                                            sn * kTwoW));
        const double mass = neutral_mass(truth.back().mono_mz, placed[i].z);
        ASSERT_GE(mass, 1000.0);
        ASSERT_LE(mass, 20000.0);
    }
    RecordingSink sink;
    ThrashOptions o;
    o.begin_mz = 640;
    o.end_mz = 1900;
    const ThrashOutcome out = run(s, o, sink);
    EXPECT_EQ(out.hits, static_cast<int>(placed.size()));
    std::vector<int> found(placed.size(), 0);
    for (const ThrashRow& r : sink.rows) {
        bool known = false;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const double mass = neutral_mass(truth[i].mono_mz, placed[i].z);
            if (r.charge == placed[i].z && std::abs(r.mono_mass - mass) <= 3e-6 * mass) {
                ++found[i];
                known = true;
            }
        }
        EXPECT_TRUE(known) << "charge " << r.charge << " mono m/z " << r.mono_mz << " mass "
                           << r.mono_mass;
    }
    for (std::size_t i = 0; i < placed.size(); ++i)
        EXPECT_EQ(found[i], 1) << "cluster at " << truth[i].mono_mz << " charge " << placed[i].z;
}

// The fit's candidates lie on a grid of a point or more and its score leans to one side of a
// peak; the cluster is reported where its peaks are. Clusters of several charges, each at its own
// fraction of a point: every monoisotopic mass within 1 ppm.
TEST_F(Thrash, ReportsTheClusterWhereItsPeaksAre)
{
    ScanParams s = isoref::empty_spectrum();
    add_noise(s, 21);
    const int charges[] = {1, 2, 3, 5, 9, 12};
    struct Placed {
        int z;
        isoref::Cluster c;
    };
    std::vector<Placed> placed;
    for (int i = 0; i < 18; ++i) {
        const int z = charges[i % 6];
        // 0.37 points further on each time, so the clusters sample every fraction of a point.
        const double mz = 700.0 + 55.0 * i + 0.37 * i / 940.0;
        placed.push_back({z, cluster_at(s, mz, z, 60.0 + 10.0 * (i % 5))});
    }
    RecordingSink sink;
    ThrashOptions o;
    o.begin_mz = 690;
    o.end_mz = 1700;
    run(s, o, sink);
    std::vector<int> found(placed.size(), 0);
    for (const ThrashRow& r : sink.rows)
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const double mass = neutral_mass(placed[i].c.mono_mz, placed[i].z);
            if (r.charge == placed[i].z && std::abs(r.mono_mass - mass) < 0.5) {
                ++found[i];
                EXPECT_NEAR(r.mono_mass, mass, 1e-6 * mass) << placed[i].z << "+ at " << mass;
                EXPECT_NEAR(r.abundant_mass - r.mono_mass,
                            (r.abundant_mz - r.mono_mz) * placed[i].z, 1e-6 * mass);
            }
        }
    for (std::size_t i = 0; i < placed.size(); ++i)
        EXPECT_EQ(found[i], 1) << placed[i].z << "+ at " << placed[i].c.mono_mz;
}

// 20 species of 1 to 20 kDa at charges 1 to 25 at the resolving power of an FT-ICR cell (400,000
// at m/z 500 falling to 100,000 at m/z 2000, where a peak is narrower than a quarter of the
// point spacing's usual candidate step), four of them overlapping another's envelope, in noise:
// each is found once with its charge and its monoisotopic mass within 10 ppm, at most one
// false cluster beside them.
TEST_F(Thrash, HighResolvingPowerKeepsTheMonoisotopicPeak)
{
    ScanParams s = isoref::empty_spectrum();
    add_noise(s, 11);
    struct Species {
        double mz;  // near the monoisotopic m/z, or the offset from its partner's
        int z;
        int partner = -1;  // the species whose envelope this one overlaps
    };
    const std::vector<Species> species = {
        {1450, 1}, {960, 2},  {1210, 3},   {1620, 4},     {1950, 5},    {1330, 7},    {1105, 9},
        {560, 10}, {510, 14}, {530, 21},   {575, 18},     {600, 24},    {690, 16},    {720, 19},
        {760, 25}, {665, 22}, {1.2, 2, 3}, {0.9, 23, 11}, {0.6, 20, 9}, {0.8, 11, 6},
    };
    std::vector<double> mono_mass;
    for (std::size_t i = 0; i < species.size(); ++i) {
        const Species& sp = species[i];
        const double mz = sp.partner < 0 ? sp.mz
                                         : mono_mass[static_cast<std::size_t>(sp.partner)] /
                                                   species[static_cast<std::size_t>(sp.partner)].z +
                                               kThrashProton + sp.mz;
        const double sn = 20.0 + 180.0 * static_cast<double>((i * 7) % 20) / 19.0;
        const isoref::Cluster c =
            isoref::add_cluster(s, formula_near(mz, sp.z), sp.z, sn * kTwoW, 2.0e8 / mz);
        mono_mass.push_back(neutral_mass(c.mono_mz, sp.z));
        ASSERT_GE(mono_mass.back(), 1000.0);
        ASSERT_LE(mono_mass.back(), 20000.0);
    }
    RecordingSink sink;
    ThrashOptions o;
    o.begin_mz = 500;
    o.end_mz = 1960;
    o.end_charge = 25;
    o.max_charge = 25;
    o.max_mass = 25000;
    run(s, o, sink);
    std::vector<int> found(species.size(), 0);
    int false_clusters = 0;
    std::string unknown;
    for (const ThrashRow& r : sink.rows) {
        bool known = false;
        for (std::size_t i = 0; i < species.size(); ++i)
            if (r.charge == species[i].z &&
                std::abs(r.mono_mass - mono_mass[i]) <= 10e-6 * mono_mass[i]) {
                ++found[i];
                known = true;
            }
        if (!known) {
            ++false_clusters;
            unknown += " " + std::to_string(r.charge) + "+ at " + std::to_string(r.mono_mz);
        }
    }
    int right = 0, duplicates = 0;
    for (std::size_t i = 0; i < species.size(); ++i) {
        right += found[i] > 0 ? 1 : 0;
        duplicates += std::max(0, found[i] - 1);
        EXPECT_LE(found[i], 1) << "species of mass " << mono_mass[i] << " charge " << species[i].z;
    }
    EXPECT_GE(right, 19);
    EXPECT_EQ(duplicates, 0);
    EXPECT_LE(false_clusters, 1) << unknown;
}

// Ubiquitin 7+ to 13+, angiotensin I 1+ to 3+ and bradykinin 2+ and 3+ recorded at 2^21 points
// (resolving power 470,000 at m/z 354) and at 2^22 (930,000), THRASH over 340-1400 m/z at charges
// 1-20: every species at every charge once, with its charge and its monoisotopic mass within
// 10 ppm, and no other row. Strong clusters are not found again from what their subtraction
// leaves, and the small 3+ peptides, whose peaks are under a thousandth of an m/z wide, are found
// at their own charge rather than their isotopes at a lower one.
TEST_F(Thrash, AProteinDigestAtVeryHighResolvingPowerGivesEveryClusterOnce)
{
    using namespace protein_transient;
    for (const Recording rec : {kShort, kLong}) {
        SCOPED_TRACE(rec.log2_points);
        ScanParams s = spectrum(rec);
        create_thrash_results();
        RecordingSink sink;
        ThrashOptions o;
        o.begin_mz = 340;
        o.end_mz = 1400;
        run(s, o, sink);
        int right = 0, duplicates = 0, false_rows = 0;
        std::string missing, unknown;
        std::vector<int> found;
        for (const Species& sp : species())
            for (const int z : sp.charges) {
                const double mass = mono_mass(sp);
                int n = 0;
                for (const ThrashRow& r : sink.rows)
                    n += r.charge == z && std::abs(r.mono_mass - mass) <= 10e-6 * mass ? 1 : 0;
                right += n > 0 ? 1 : 0;
                duplicates += std::max(0, n - 1);
                if (n == 0)
                    missing += std::string(" ") + sp.name + " " + std::to_string(z) + "+";
            }
        for (const ThrashRow& r : sink.rows) {
            const bool known =
                std::any_of(species().begin(), species().end(), [&](const Species& sp) {
                    const double mass = mono_mass(sp);
                    return std::find(sp.charges.begin(), sp.charges.end(), r.charge) !=
                               sp.charges.end() &&
                           std::abs(r.mono_mass - mass) <= 10e-6 * mass;
                });
            if (!known) {
                ++false_rows;
                unknown += " " + std::to_string(r.charge) + "+ " + std::to_string(r.mono_mass);
            }
        }
        std::printf("2^%d points: %d of 12 right, %d false, %d duplicate\n", rec.log2_points, right,
                    false_rows, duplicates);
        EXPECT_EQ(right, 12) << "missing:" << missing;
        EXPECT_EQ(false_rows, 0) << unknown;
        EXPECT_EQ(duplicates, 0);
        EXPECT_EQ(sink.rows.size(), 12U);
    }
}

// The charge scans spread over the worker slots: the same rows, records, steps and copy on one
// thread as on three or eight, on clusters whose envelopes overlap.
TEST_F(Thrash, EveryWorkerCountGivesTheSameRows)
{
    ScanParams s = isoref::empty_spectrum();
    s.points = 1 << 20;
    s.data.assign(static_cast<std::size_t>(s.points), 0.0f);
    add_noise(s, 12);
    for (int i = 0; i < 6; ++i) {
        const isoref::Cluster c = cluster_at(s, 601.0 + 2.5 * i, 2 + i, 40.0 + 30.0 * i);
        // A second cluster in the first one's tail, of another charge.
        cluster_at(s, c.mono_mz + 0.7, 7 - i, 30.0);
    }
    struct Run {
        ThrashOutcome out;
        RecordingSink sink;
        std::vector<ThrashResult> records;
    };
    auto run_on = [&](int threads) {
        Run r;
        ThrashOptions o;
        o.begin_mz = 600;
        o.end_mz = 616;
        // Weak windows too, whose first fits are unsure and call for charge scans.
        o.peak_level = 4;
        o.threads = threads;
        ScanParams c = s;
        create_thrash_results();
        r.out = run(c, o, r.sink);
        r.records.assign(thrash_results.begin(), thrash_results.begin() + thrash_count);
        return r;
    };
    const Run one = run_on(1);
    EXPECT_GE(one.out.scans, 5);
    EXPECT_GE(one.sink.rows.size(), 6U);
    for (int threads : {3, 8}) {
        SCOPED_TRACE(threads);
        const Run many = run_on(threads);
        EXPECT_EQ(many.out.hits, one.out.hits);
        EXPECT_EQ(many.out.scans, one.out.scans);
        EXPECT_EQ(many.sink.steps, one.sink.steps);
        EXPECT_EQ(many.sink.scan_windows, one.sink.scan_windows);
        EXPECT_TRUE(many.sink.final_copy == one.sink.final_copy);
        ASSERT_EQ(many.sink.rows.size(), one.sink.rows.size());
        for (std::size_t i = 0; i < one.sink.rows.size(); ++i) {
            EXPECT_EQ(many.sink.rows[i].charge, one.sink.rows[i].charge);
            EXPECT_EQ(many.sink.rows[i].mono_mz, one.sink.rows[i].mono_mz);
            EXPECT_EQ(many.sink.rows[i].rl, one.sink.rows[i].rl);
            EXPECT_EQ(many.records[i].envelope, one.records[i].envelope);
        }
    }
    // Another run holding the slots leaves the scans on this thread, with the same rows.
    {
        ThreadSlotLock other("peak search");
        ASSERT_TRUE(other.owns());
        const Run held = run_on(8);
        ASSERT_EQ(held.sink.rows.size(), one.sink.rows.size());
        for (std::size_t i = 0; i < one.sink.rows.size(); ++i)
            EXPECT_EQ(held.sink.rows[i].mono_mz, one.sink.rows[i].mono_mz);
        EXPECT_EQ(thread_slots_holder(), "peak search");
    }
    EXPECT_EQ(thread_slots_holder(), "");
}

}  // namespace
