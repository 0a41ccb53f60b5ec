// The batch phase seekers' plain pieces: the queue's scan, the window from the excitation band
// and the phase block that reproduces a searched solution.
#include "phase/batch_seeker.h"

#include "phase/phase_arrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// A list of items with check marks, driven as the panel's FILES list would be.
struct FakeQueue {
    std::vector<bool> items;
    std::vector<int> processed;
    int event_rounds = 0;
    int idle_rounds = 0;
    bool break_on = false;
    int maximum = 0;
    int progress = 0;
    std::function<void(int round)> on_events;
    std::function<void(int index)> on_process;

    FileQueueHooks hooks()
    {
        FileQueueHooks h;
        h.process_events = [this](bool idle) {
            ++event_rounds;
            idle_rounds += idle;
            if (on_events)
                on_events(event_rounds);
        };
        h.break_requested = [this] { return break_on; };
        h.count = [this] { return int(items.size()); };
        h.checked = [this](int i) { return bool(items[std::size_t(i)]); };
        h.progress_maximum = [this](int n) { maximum = n; };
        h.progress = [this](int done) { progress = done; };
        h.process = [this](int i) {
            processed.push_back(i);
            if (on_process)
                on_process(i);
            items[std::size_t(i)] = true;
        };
        return h;
    }
};

}  // namespace

TEST(FileQueue, ScansFromTheTopAfterEachFileAndEndsWhenAllAreChecked)
{
    FakeQueue q;
    q.items = {true, false, true, false};
    // A file loaded during the first file is taken in the same run.
    q.on_process = [&](int i) {
        if (i == 1)
            q.items.push_back(false);
    };
    EXPECT_EQ(run_file_queue(q.hooks()), 3);
    EXPECT_EQ(q.processed, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(q.maximum, 5);
    EXPECT_EQ(q.progress, 5);

    FakeQueue all;
    all.items = {true, true};
    EXPECT_EQ(run_file_queue(all.hooks()), 0);
    EXPECT_EQ(all.event_rounds, 1);
}

TEST(FileQueue, WaitsForFilesAndEndsOnABreak)
{
    // Empty: it waits (idle rounds) until files come, then takes them.
    FakeQueue q;
    q.on_events = [&](int round) {
        if (round == 5)
            q.items = {false, false};
    };
    EXPECT_EQ(run_file_queue(q.hooks()), 2);
    EXPECT_EQ(q.idle_rounds, 5);

    // A break while waiting ends it; a break during a file ends it before the next.
    FakeQueue waiting;
    waiting.on_events = [&](int round) { waiting.break_on = round == 3; };
    EXPECT_EQ(run_file_queue(waiting.hooks()), 0);

    FakeQueue during;
    during.items = {false, false, false};
    during.on_process = [&](int) { during.break_on = true; };
    EXPECT_EQ(run_file_queue(during.hooks()), 1);
    EXPECT_EQ(during.processed, (std::vector<int>{0}));
    EXPECT_EQ(during.maximum, 3);
    EXPECT_EQ(during.progress, 1);
}

TEST(ExcitationWindow, FitsTheBandInEitherOrderAndStaysInTheSpectrum)
{
    struct Case {
        double hz, final_freq, initial_freq;
        int points;
        int low, high, center, lower, upper;
    };
    const Case cases[] = {
        {2.0, 250000, 50000, 1 << 20, 25000, 125000, 75000, 50000, 50000},
        {2.0, 50000, 250000, 1 << 20, 25000, 125000, 75000, 50000, 50000},
        // Truncated points; an odd span puts the centre below the middle.
        {3.0, 1000, 2000, 100000, 333, 666, 499, 166, 167},
        // Beyond the spectrum or below 0: clamped.
        {2.0, 250000, -100, 100000, 0, 99999, 49999, 49999, 50000},
        // A bin width of 0 or a huge frequency does not overflow.
        {0.0, 250000, 50000, 1000, 0, 0, 0, 0, 0},
        {1e-300, 1e300, 0, 1000, 0, 999, 499, 499, 500},
    };
    for (const Case& c : cases) {
        const ExcitationWindow w = excitation_window(c.hz, c.points, c.final_freq, c.initial_freq);
        const std::string at = std::to_string(c.final_freq) + " " + std::to_string(c.initial_freq);
        EXPECT_EQ(w.low, c.low) << at;
        EXPECT_EQ(w.high, c.high) << at;
        EXPECT_EQ(w.center, c.center) << at;
        EXPECT_EQ(w.lower, c.lower) << at;
        EXPECT_EQ(w.upper, c.upper) << at;
    }
}

// The phase a reading run builds from a stored block: the rate negated when the final frequency
// is not above the initial, both constants added, the extra point as 1 / bandwidth.
double stored_phase(const PhaseCoefficients& c, double f)
{
    double rate = c.sweep_rate;
    if (c.final_freq <= c.initial_freq)
        rate = -rate;
    const double d = f - c.final_freq;
    const double shift = c.use_delay_f ? 1.0 / c.detection_bw : 0.0;
    return std::numbers::pi * d * d / (rate * 1e6) -
           2.0 * std::numbers::pi * f * (c.delay - shift) + c.initial_constant + c.opt_constant;
}

TEST(SavedOptimum, ReadsBackAsTheSearchedModelUnderSwapAndEverySweepDirection)
{
    const double bandwidth = 1000000.0;
    const int points = 1 << 15;
    const double hz = bandwidth / points;
    for (const int swap : {0, 1})
        for (const double rate : {120.0, -120.0})
            for (const auto& band : {std::pair{250000.0, 60000.0}, std::pair{60000.0, 250000.0},
                                     std::pair{90000.0, 90000.0}})
                for (const int delayf : {0, 1}) {
                    OptimalSolution s;
                    s.sweep_rate = rate;
                    s.delay = 0.00061;
                    s.constant = 1.25;
                    s.init_constant = 30;
                    s.final_freq = band.first;
                    s.initial_freq = band.second;
                    s.swap = swap;
                    s.use_delayf = delayf;
                    const PhaseCoefficients c = saved_optimum_coefficients(s, bandwidth);
                    double used_final = 0, used_initial = 0;
                    solution_frequencies(s, &used_final, &used_initial);
                    EXPECT_EQ(c.final_freq, used_final);
                    EXPECT_EQ(c.initial_freq, used_initial);
                    EXPECT_EQ(c.initial_constant, 30.0);
                    EXPECT_EQ(c.detection_bw, bandwidth);
                    for (int i = 1500; i < 9500; i += 1999) {
                        double searched = 0;
                        CalculateFirstOrderDelayAlt6(
                            bandwidth, hz, i, i + 1, &searched, s.sweep_rate, s.delay, used_final,
                            used_initial, s.init_constant, s.use_delayf, 0);
                        searched += s.constant;
                        EXPECT_NEAR(stored_phase(c, i * hz), searched, 1e-9 * std::abs(searched))
                            << "swap " << swap << " rate " << rate << " band " << band.first << "/"
                            << band.second << " point " << i;
                    }
                }
}
