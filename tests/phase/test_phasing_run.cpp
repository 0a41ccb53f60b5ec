/*
 * Drives run_automatic_phasing end to end on synthetic chirps written as data files. It covers
 * where the phase model comes from (the file's script, a stored parameter block, prompts, or
 * none), the two phases that differ by the extra point, the other transform modes, the inverse
 * branch with its display hooks, auto-zero ranges, background subtraction, and the refusals that
 * must leave both records untouched. The PhasingRun fixture writes each chirp to a scratch file
 * named by the record's path and resets the global phasing_mode, which a completed run sets to 1
 * and a refusal leaves at 0. Results are read from the records, the PhasingRunResult, the popups
 * and the captured console.
 */
#include "phase/phasing_run.h"

#include "datafiles/datafiles_state.h"
#include "phase_scratch.h"
#include "platform/base/popup_responder.h"
#include "platform/base/workers.h"
#include "synthetic_chirp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

// The synthetic chirp written as a data file and read back as a reader would: the phased record
// whose script names the excitation.
class PhasingRun : public PhaseScratch {
protected:
    void SetUp() override
    {
        PhaseScratch::SetUp();
        // phasing_mode is global, so each test starts from 0 and can tell whether its own run set
        // it.
        phasing_mode = 0;
    }

    // A chirp whose phases carry the detection-start shift of Go (1 / bandwidth) when
    // `go_shift` is set, written to a file that the record names.
    ScanParams chirp(SyntheticChirp& c, bool go_shift = true, const char* name = "chirp.dat")
    {
        // At the standard chirp's 1 MHz the shift is one sample period, 1 us; c is changed through
        // the reference, so the caller's SyntheticChirp keeps the shift for later expectations.
        if (go_shift)
            c.model.shift = 1.0 / c.bandwidth;
        const std::string p = path(name);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void; a
        // failed write still fails the test.
        EXPECT_TRUE(write_chirp_file(p, c));
        // The record carries the same samples, and its path is what lets the run read the script.
        ScanParams sp = chirp_record(c);
        sp.path = p;
        return sp;
    }

    // An absorption run with roll correction; extra_point 1 adds the one-sample shift to the model
    // phase and 0 leaves it out, as GoAndGo2PhasesDifferByTheExtraPoint checks.
    static PhasingRunSettings absorption(int extra_point = 1)
    {
        PhasingRunSettings s;
        s.process_mode = 2;
        s.extra_point = extra_point;
        s.roll_correct = 1;
        return s;
    }

    int run(ScanParams* phased, ScanParams* partner, const PhasingRunSettings& s,
            PhasingRunResult* r = nullptr, const PhasingRunHooks& hooks = {})
    {
        // No background record is passed; the one test that needs one calls run_automatic_phasing
        // directly.
        return run_automatic_phasing(phased, partner, nullptr, s, hooks, r);
    }
};

// Dispersion of point i as the model phase phi would give it from the kept halves.
double expected_dispersion(const ScanParams& sp, int i, double phi)
{
    // The imaginary part of the bin rotated by phi: (Re + i Im)(cos phi + i sin phi) has imaginary
    // part Re sin phi + Im cos phi, while its real part, Re cos phi - Im sin phi, is the
    // absorption.
    return double(sp.real[i]) * std::sin(phi) + double(sp.imag[i]) * std::cos(phi);
}

// The fields a refused run must leave as they were.
void expect_same(const ScanParams& a, const ScanParams& b)
{
    // Vector equality compares sizes and every element exactly, so any partial processing shows.
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.real, b.real);
    EXPECT_EQ(a.imag, b.imag);
    EXPECT_EQ(a.points, b.points);
    EXPECT_EQ(a.domain, b.domain);
    EXPECT_EQ(a.applied_truncations, b.applied_truncations);
    EXPECT_EQ(a.applied_zerofills, b.applied_zerofills);
    EXPECT_EQ(a.sed, b.sed);
    EXPECT_EQ(a.phase_threshold, b.phase_threshold);
    EXPECT_EQ(a.phase_zero, b.phase_zero);
}

}  // namespace

TEST_F(PhasingRun, GoRecoversTheConstantAndEveryPeakIsPositive)
{
    SyntheticChirp c = standard_chirp();
    ScanParams sp = chirp(c);
    PopupResponder popups;
    PhasingRunResult r;
    // The fixture's defaults: phases from the file's script, no partner, no background.
    ASSERT_EQ(run(&sp, nullptr, absorption(), &r), phasing_done);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_TRUE(r.absorption_run);
    // The constant comes from the search, so it is held within one degree of the synthetic one.
    EXPECT_NEAR(r.degrees, c.model.constant * 180 / pi, 1.0);
    EXPECT_EQ(sp.points, c.points / 2);
    EXPECT_EQ(sp.domain, domain_frequency);
    EXPECT_EQ(sp.sed, 1);
    EXPECT_EQ(phasing_mode, 1);
    // 100 is the script's sweep rate; the stored-block test with sweep rate 7 shows where it comes
    // from.
    EXPECT_DOUBLE_EQ(r.sweep_rate, 100.0);
    EXPECT_DOUBLE_EQ(r.delay, c.model.delay);
    // No phase block in the file: the zero-order term is kept with its 45 degrees.
    EXPECT_EQ(sp.zero_degrees, r.degrees + 45);
    EXPECT_NEAR(sp.phase_zero, (r.degrees + 45) * pi / 180, 1e-12);
    double largest = 0;
    for (const ChirpLine& line : c.lines)
        largest = std::max(largest, line.amplitude);
    for (const ChirpLine& line : c.lines) {
        const int bin = c.bin_of(line.freq);
        SCOPED_TRACE(bin);
        // Positive at each line's bin means every peak lies in absorption; above 95% of the bin's
        // magnitude bounds the dispersion left in it.
        EXPECT_GT(sp.data[bin], 0.0f);
        // The apex holds nearly all of the line's magnitude.
        const double mag = std::hypot(double(sp.real[bin]), double(sp.imag[bin]));
        EXPECT_GT(sp.data[bin], 0.95 * mag);
    }
    EXPECT_GT(r.score, 0);
}

TEST_F(PhasingRun, GoAndGo2PhasesDifferByTheExtraPoint)
{
    // The analytical solution (a quarter turn) rotates every point by the model itself; the
    // dispersion, which no roll correction touches, shows the phase used.
    for (const int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        SyntheticChirp c = standard_chirp(1 << 14);
        // Written without the shift, so any shift in the phase used comes from the run's extra
        // point.
        ScanParams sp = chirp(c, false);
        ScanParams partner = sp;
        PhasingRunSettings s = absorption(extra);
        // The analytical solution skips the search; the expected model below fixes the constant at
        // pi/4.
        s.analytical = 1;
        s.dispersion = 1;
        ASSERT_EQ(run(&sp, &partner, s), phasing_done);
        // The expected phase is the synthetic model, with the shift only for extra 1.
        ChirpPhaseModel m = c.model;
        m.shift = extra ? 1.0 / c.bandwidth : 0.0;
        m.constant = pi / 4;
        const double df = sp.bandwidth / sp.points;
        ASSERT_EQ(partner.points, sp.points);
        // Every 997th bin from 1 samples the whole spectrum; the tolerance is relative to the
        // bin's magnitude, plus a small absolute part for near-empty bins.
        for (int i = 1; i < sp.points; i += 997) {
            const double mag = std::hypot(double(sp.real[i]), double(sp.imag[i]));
            EXPECT_NEAR(partner.data[i], expected_dispersion(sp, i, chirp_phase(i * df, m)),
                        1e-4 * mag + 1e-3)
                << i;
        }
    }
}

TEST_F(PhasingRun, StoredBlockWithConstant360IsModelFreeOverOnePoint)
{
    SyntheticChirp c = standard_chirp(1 << 14);
    ScanParams sp = chirp_record(c);  // no path: a script scan would fail loudly
    // A stored block of kind 2 with constant 360 takes the model-free path; its frequencies and
    // sweep rate would otherwise describe the chirp.
    sp.phase_params = 2;
    sp.opt_constant = 360;
    sp.init_freq = 100000;
    sp.final_freq = 600000;
    sp.sweep_rate = 100;
    sp.delay = 0;
    // A marker value: the model-free run must leave the stored threshold as it is.
    sp.phase_threshold = -7;
    ScanParams partner = sp;
    PhasingRunSettings s = absorption();
    s.dispersion = 1;
    PopupResponder popups;
    PhasingRunResult r;
    ASSERT_EQ(run(&sp, &partner, s, &r), phasing_done);
    EXPECT_TRUE(popups.log().empty());
    // stored_source shows the parameters came from the record rather than from a script.
    EXPECT_TRUE(r.stored_source);
    // The threshold of a model-free run is 0 and is not stored.
    EXPECT_EQ(sp.phase_threshold, -7);
    EXPECT_FALSE(console_has("2. Aterm"));
    // Every point turned by the constant found on point 0 alone: the DC term, all positive.
    const double turn = r.degrees * pi / 180;
    // The DC term rotated by the found constant has non-negative absorption, Re cos - Im sin.
    EXPECT_GE(sp.real[0] * std::cos(turn) - sp.imag[0] * std::sin(turn), 0.0);
    // The dispersion at every 811th point matches one rotation by that constant, with no
    // frequency-dependent term.
    for (int i = 0; i < sp.points; i += 811)
        EXPECT_NEAR(partner.data[i], expected_dispersion(sp, i, turn),
                    1e-4 * std::hypot(double(sp.real[i]), double(sp.imag[i])) + 1e-3);
}

TEST_F(PhasingRun, TestSwitchTakesTheScriptOverTheStoredBlockWithoutAsking)
{
    SyntheticChirp c = standard_chirp();
    ScanParams sp = chirp(c);
    // Wrong stored values: had they been used, the results would show 7 and 1234.
    sp.phase_params = 1;
    sp.sweep_rate = 7;
    sp.final_freq = 1234;
    PhasingRunSettings s = absorption();
    // test = 1 makes the script win without a popup; the results carry the file's 100 and 600000.
    s.test = 1;
    PopupResponder popups;
    PhasingRunResult r;
    ASSERT_EQ(run(&sp, nullptr, s, &r), phasing_done);
    EXPECT_TRUE(popups.log().empty());
    EXPECT_FALSE(r.stored_source);
    EXPECT_DOUBLE_EQ(r.sweep_rate, 100.0);
    EXPECT_DOUBLE_EQ(r.final_freq, 600000.0);
    EXPECT_NEAR(r.degrees, c.model.constant * 180 / pi, 1.0);
}

TEST_F(PhasingRun, MissingScriptValuesArePromptedOrEndTheRun)
{
    // The script's delay event is 0: the delay is missing.
    SyntheticChirp c = standard_chirp(1 << 14);
    c.model.delay = 0;
    {
        ScanParams sp = chirp(c, true, "a.dat");
        PopupResponder popups;
        // Attended without test: one popup explains, and nothing is prompted.
        EXPECT_EQ(run(&sp, nullptr, absorption()), phasing_insufficient);
        EXPECT_EQ(popups.count("Insufficient information to phase data."), 1);
        EXPECT_EQ(popups.count("Please provide"), 0);
    }
    {
        // TEST asks the five questions; the answers carry the run.
        ScanParams sp = chirp(c, true, "b.dat");
        PopupResponder popups;
        // Five answers are queued before the run, one per prompt in the order asked; the run turns
        // them into the delay of 0.002 and the initial frequency of 100000 checked below.
        for (const char* a : {"100", "600", "100", "2", "T"})
            popups.prompt(a);
        PhasingRunSettings s = absorption();
        s.test = 1;
        PhasingRunResult r;
        EXPECT_EQ(run(&sp, nullptr, s, &r), phasing_done);
        EXPECT_EQ(popups.count("Please provide the necessary phasing parameters"), 5);
        EXPECT_DOUBLE_EQ(r.delay, 0.002);
        EXPECT_DOUBLE_EQ(r.initial_freq, 100000.0);
    }
    {
        // Unattended, nothing is asked: the run ends and says why in the standard-I/O window.
        ScanParams sp = chirp(c, true, "c.dat");
        PopupResponder popups;
        PhasingRunSettings s = absorption();
        s.test = 1;
        s.unattended = true;
        EXPECT_EQ(run(&sp, nullptr, s), phasing_insufficient);
        EXPECT_TRUE(popups.log().empty());
        EXPECT_TRUE(console_has("Insufficient information to phase data."));
    }
    {
        // A stored block with a sweep rate of 0 cannot be phased by the model.
        ScanParams sp = chirp_record(c);
        sp.phase_params = 1;
        sp.init_freq = 1e5;
        sp.final_freq = 6e5;
        // The sweep rate of 0 alone makes the block insufficient; the other stored values are
        // usable.
        sp.sweep_rate = 0;
        sp.delay = 0.001;
        PopupResponder popups;
        EXPECT_EQ(run(&sp, nullptr, absorption()), phasing_insufficient);
        EXPECT_EQ(popups.count("Insufficient information"), 1);
    }
}

TEST_F(PhasingRun, BatchStopsAfterTheTransform)
{
    SyntheticChirp c = standard_chirp(1 << 14);
    ScanParams sp = chirp(c);
    PhasingRunSettings s = absorption();
    // batch ends the run once the transform is done, returning phasing_batch_stop.
    s.batch = 1;
    ASSERT_EQ(run(&sp, nullptr, s), phasing_batch_stop);
    EXPECT_EQ(sp.points, c.points / 2);
    ASSERT_EQ(sp.real.size(), std::size_t(sp.points));
    ASSERT_EQ(sp.imag.size(), std::size_t(sp.points));
    // The halves hold the spectrum: a line's bin lies well above 1.
    EXPECT_GT(std::fabs(sp.real[c.bin_of(c.lines[0].freq)]), 1.0f);
    ASSERT_EQ(sp.data.size(), std::size_t(sp.points));
    // data is sized to the bin count but left at zero, so no phasing was applied.
    EXPECT_TRUE(std::all_of(sp.data.begin(), sp.data.end(), [](float v) { return v == 0; }));
}

TEST_F(PhasingRun, ManualLeavesZerosAndNoSearch)
{
    SyntheticChirp c = standard_chirp(1 << 14);
    ScanParams sp = chirp(c);
    PhasingRunSettings s = absorption();
    // manual transforms but runs no automatic search: the score stays -1 and no search thread is
    // started.
    s.manual = 1;
    PhasingRunResult r;
    ASSERT_EQ(run(&sp, nullptr, s, &r), phasing_done);
    EXPECT_TRUE(r.absorption_run);
    EXPECT_FALSE(r.straight_to_manual);
    EXPECT_EQ(r.score, -1);
    EXPECT_FALSE(console_has("Thread Phasing started"));
    EXPECT_TRUE(std::all_of(sp.data.begin(), sp.data.end(), [](float v) { return v == 0; }));

    // With a model-free source the run goes straight to the manual panels.
    ScanParams held = chirp_record(c);
    // storage_mode 1 marks a model-free source; with manual the run goes to the panels with no
    // absorption run first.
    held.storage_mode = 1;
    // r is reused, and the second run rewrites both flags, as the reversed values show.
    ASSERT_EQ(run(&held, nullptr, s, &r), phasing_done);
    EXPECT_TRUE(r.straight_to_manual);
    EXPECT_FALSE(r.absorption_run);
}

TEST_F(PhasingRun, ASecondGoTransformsTheAbsorptionAgain)
{
    SyntheticChirp c = standard_chirp(1 << 14);
    ScanParams sp = chirp(c);
    ASSERT_EQ(run(&sp, nullptr, absorption()), phasing_done);
    EXPECT_EQ(sp.points, c.points / 2);
    // The record is already a spectrum; a second run transforms its absorption again, halving
    // points once more, 2^13 to 2^12.
    ASSERT_EQ(run(&sp, nullptr, absorption()), phasing_done);
    EXPECT_EQ(sp.points, c.points / 4);
}

TEST_F(PhasingRun, RefusalsChangeNothing)
{
    SyntheticChirp c = standard_chirp(1 << 12);
    const ScanParams original = chirp(c);
    struct Case {
        const char* name;
        int mode;
        int dispersion;
        bool with_partner;
        bool slots_held;
        const char* said;
    };
    // truncations, auto-zero and zero_dc are set in every case, so a refusal that came after any
    // of them would change the records.
    const Case cases[] = {
        {"dispersion without a partner", 2, 1, false, false, "no partner spectrum"},
        {"transfer function without a partner", 4, 0, false, false, "no partner spectrum"},
        {"complex division without dispersion", 3, 0, true, false, "Display Dispersion Data"},
        {"worker slots held", 2, 0, false, true, "is using the worker threads"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Attended runs give the reason in a popup, unattended ones write it to the console.
        for (const bool unattended : {false, true}) {
            ScanParams sp = original;
            ScanParams partner = original;
            PhasingRunSettings s = absorption();
            s.process_mode = k.mode;
            s.dispersion = k.dispersion;
            s.truncations = 1;
            s.autozero_data = 1;
            s.zero_dc = 1;
            s.unattended = unattended;
            // The optional lives to the end of the iteration, so the lock it holds covers the
            // whole run.
            std::optional<ThreadSlotLock> other;
            if (k.slots_held)
                other.emplace("peak search");
            PopupResponder popups;
            console_clear();
            EXPECT_EQ(run(&sp, k.with_partner ? &partner : nullptr, s), phasing_refused);
            EXPECT_EQ(popups.count(k.said), unattended ? 0 : 1);
            EXPECT_EQ(console_has(k.said), unattended);
            expect_same(sp, original);
            expect_same(partner, original);
            EXPECT_EQ(phasing_mode, 0);
        }
    }
}

TEST_F(PhasingRun, AutoZeroRangesAreHeldToTheData)
{
    // Excitation 0.005 s at 1 MHz: 10000 samples. The chirp lasts (600000-100000)/100/1e6.
    SyntheticChirp c = standard_chirp(1 << 14);
    struct Case {
        const char* name;
        bool file_error;
        double extra_data;
        double extra_excite;
        int zero_to;       // the data's zeros end here
        int partner_from;  // the partner's zeros start here (points when none)
    };
    const int n = c.points;
    // As scripted, the data is zeroed over the excitation, 0 to 9999, and the partner from 10000
    // on. Extra times of 10 push both ranges past the data, so the data is all zeros and the
    // partner is zeroed from 0. Minus infinity for the data and plus infinity for the excitation
    // shrink both ranges to nothing, and a file error zeroes neither.
    const Case cases[] = {
        {"as scripted", false, 0, 0, 10000, 10000},
        {"extra times past the data", false, 10, 10, n, 0},
        {"extra times of minus infinity", false, -HUGE_VAL, HUGE_VAL, 0, n},
        {"file error", true, 0, 0, 0, n},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScanParams sp = chirp(c, true, "z.dat");
        if (k.file_error)
            sp.path = path("missing.dat");
        // Ones everywhere, so only the auto-zero can make zeros.
        for (float& v : sp.data)
            v = 1.0f;
        ScanParams partner = sp;
        PhasingRunSettings s;
        s.process_mode = 0;
        s.autozero_data = 1;
        s.autozero_excite = 1;
        s.dispersion = 1;
        s.extra_data = k.extra_data;
        s.extra_excite = k.extra_excite;
        PopupResponder popups;
        ASSERT_EQ(run(&sp, &partner, s), phasing_done);
        // Counts the zeros in [b, e).
        const auto zeros = [](const std::vector<float>& v, int b, int e) {
            return std::count(v.begin() + b, v.begin() + e, 0.0f);
        };
        // Total and head counts agree, so the data's zeros form one run from sample 0; the
        // partner's two checks likewise give one run reaching the end.
        EXPECT_EQ(zeros(sp.data, 0, n), k.zero_to);
        EXPECT_EQ(zeros(sp.data, 0, k.zero_to), k.zero_to);
        EXPECT_EQ(zeros(partner.data, k.partner_from, n), n - k.partner_from);
        EXPECT_EQ(zeros(partner.data, 0, n), n - k.partner_from);
    }
}

TEST_F(PhasingRun, StoredBandOutsideTheSpectrumScoresNothing)
{
    SyntheticChirp c = standard_chirp(1 << 12);
    ScanParams sp = chirp_record(c);
    sp.phase_params = 1;
    sp.init_freq = 5e6;  // both ends above the top of the spectrum
    sp.final_freq = 6e6;
    sp.sweep_rate = 100;
    sp.delay = 0.001;
    PhasingRunResult r;
    PopupResponder popups;
    ASSERT_EQ(run(&sp, nullptr, absorption(), &r), phasing_done);
    // No bin falls in the band: the score is 0 and no value turns to NaN or infinity.
    EXPECT_EQ(r.score, 0);
    EXPECT_TRUE(
        std::all_of(sp.data.begin(), sp.data.end(), [](float v) { return std::isfinite(v); }));
}

TEST_F(PhasingRun, OtherTransformModes)
{
    SyntheticChirp c = standard_chirp(1 << 12);
    const ScanParams original = chirp(c);
    {
        // Magnitude spectra of both.
        ScanParams sp = original, partner = original;
        PhasingRunSettings s;
        s.process_mode = 1;
        s.dispersion = 1;
        ASSERT_EQ(run(&sp, &partner, s), phasing_done);
        EXPECT_EQ(sp.points, c.points / 2);
        EXPECT_EQ(partner.points, c.points / 2);
        EXPECT_EQ(sp.domain, domain_frequency);
        EXPECT_EQ(partner.sed, 1);
        EXPECT_GT(sp.data[c.bin_of(c.lines[0].freq)], 0.0f);
    }
    {
        // A transient divided by itself: 1 and 0 everywhere.
        ScanParams sp = original, partner = original;
        PhasingRunSettings s;
        s.process_mode = 3;
        s.dispersion = 1;
        ASSERT_EQ(run(&sp, &partner, s), phasing_done);
        ASSERT_EQ(sp.data.size(), std::size_t(c.points / 2));
        for (int i = 1; i < sp.points; i += 101) {
            EXPECT_NEAR(sp.data[i], 1.0, 1e-4);
            EXPECT_NEAR(partner.data[i], 0.0, 1e-4);
        }
        // The global work records test false after the complex division, so none is left held
        // between runs.
        EXPECT_FALSE(phase_work);
        EXPECT_FALSE(partner_work);
    }
    {
        // The transfer function: magnitudes into the data, phases into the partner.
        ScanParams sp = original, partner = original;
        PhasingRunSettings s;
        s.process_mode = 4;
        ASSERT_EQ(run(&sp, &partner, s), phasing_done);
        EXPECT_EQ(sp.points, c.points / 2);
        EXPECT_EQ(partner.points, c.points / 2);
        EXPECT_EQ(sp.domain, domain_frequency);
    }
}

TEST_F(PhasingRun, InverseBranchShowsTheAbsorptionAndReturnsATransient)
{
    SyntheticChirp c = standard_chirp(1 << 12);
    ScanParams sp = chirp(c);
    std::vector<std::string> steps;
    PhasingRunHooks hooks;
    // Each hook logs points and domain at the moment it is called, so the sequence shows the state
    // the run displays.
    hooks.show_inverse_absorption = [&] {
        steps.push_back("absorption " + std::to_string(sp.points) + " " +
                        std::to_string(sp.domain));
    };
    hooks.zoom_inverse_absorption = [&] { steps.push_back("zoom"); };
    hooks.show_inverse_transient = [&] {
        steps.push_back("transient " + std::to_string(sp.points) + " " + std::to_string(sp.domain));
    };
    // wait only logs, so the test does not pause; the seconds are truncated to int in the log.
    hooks.wait = [&](double s) { steps.push_back("wait " + std::to_string(int(s))); };
    PhasingRunSettings s = absorption();
    s.inverse = 1;
    s.truncations = 1;  // not applied on the inverse branch
    PhasingRunResult r;
    ASSERT_EQ(run(&sp, nullptr, s, &r, hooks), phasing_done);
    EXPECT_TRUE(r.inverse_done);
    const std::string m = std::to_string(c.points / 2), n = std::to_string(c.points);
    // The absorption shows at n/2 points in domain 1, then after the pauses the transient at n
    // points in domain 0.
    EXPECT_EQ(steps, (std::vector<std::string>{"absorption " + m + " 1", "wait 1", "zoom",
                                               "wait 10", "transient " + n + " 0"}));
    // storage_mode 1 marks the returned transient as model-free, which the next run reports on the
    // console.
    EXPECT_EQ(sp.storage_mode, 1);
    // The next run takes the transient model-free.
    console_clear();
    ASSERT_EQ(run(&sp, nullptr, absorption(), &r), phasing_done);
    EXPECT_TRUE(console_has("datacollection mode = 1"));
}

TEST_F(PhasingRun, BackgroundSubtractionCoversTheExcitationOnly)
{
    SyntheticChirp c = standard_chirp(1 << 12);
    c.pre_excite = 0.0005;  // 1000 samples at 1 MHz
    ScanParams sp = chirp(c);
    ScanParams background = sp;
    std::fill(background.data.begin(), background.data.end(), 0.5f);
    const std::vector<float> before = sp.data;
    // Returns 1 on success; only samples 0 to 999, before the excitation ends, lose the
    // background.
    EXPECT_EQ(subtract_background(&sp, &background), 1);
    for (int i : {0, 999})
        EXPECT_FLOAT_EQ(sp.data[i], before[i] - 0.5f);
    for (int i : {1000, 4000})
        EXPECT_FLOAT_EQ(sp.data[i], before[i]);

    // Unequal counts, no background, an excitation longer than the data: nothing changes.
    ScanParams shorter = background;
    // Halving points and data makes the counts unequal.
    shorter.points /= 2;
    shorter.data.resize(shorter.points);
    const std::vector<float> now = sp.data;
    EXPECT_EQ(subtract_background(&sp, &shorter), -1);
    EXPECT_EQ(subtract_background(&sp, nullptr), -1);
    ScanParams quick = sp;
    // At 1e9 the 0.0005 s excitation spans more samples than the record holds, so the call returns
    // -2.
    quick.bandwidth = 1e9;
    EXPECT_EQ(subtract_background(&quick, &background), -2);
    // None of the refused calls changed sp.
    EXPECT_EQ(sp.data, now);

    // In a run, a background that cannot be subtracted is named, and the run goes on.
    PhasingRunSettings s;
    s.process_mode = 0;
    s.subtract_background = 1;
    PopupResponder popups;
    PhasingRunResult r;
    // The background is the third argument here; the unequal one is refused with status -1 and
    // named in a popup, and the run still completes.
    EXPECT_EQ(run_automatic_phasing(&sp, nullptr, &shorter, s, {}, &r), phasing_done);
    EXPECT_EQ(r.background_status, -1);
    EXPECT_EQ(popups.count("so no background was subtracted"), 1);
}
