#include "process/apodization.h"
#include "process/periodogram.h"
#include "process/process_chain.h"
#include "shell/process_menu.h"

#include "datafiles/conversions.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/graph_popup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

// The normalised periodogram at one frequency straight from its definition (no recurrences),
// the reference for `period`.
double lomb_direct(const std::vector<double>& x, const std::vector<double>& y, double f)
{
    const int n = int(x.size());
    double ave = 0;
    for (double v : y)
        ave += v;
    ave /= n;
    double var = 0;
    for (double v : y)
        var += (v - ave) * (v - ave);
    var /= n - 1;
    const double w = 2 * pi * f;
    double s2 = 0, c2 = 0;
    for (double t : x) {
        s2 += std::sin(2 * w * t);
        c2 += std::cos(2 * w * t);
    }
    const double tau = std::atan2(s2, c2) / (2 * w);
    double yc = 0, ys = 0, cc = 0, ss = 0;
    for (int j = 0; j < n; ++j) {
        double c = std::cos(w * (x[j] - tau)), s = std::sin(w * (x[j] - tau));
        yc += (y[j] - ave) * c;
        ys += (y[j] - ave) * s;
        cc += c * c;
        ss += s * s;
    }
    return 0.5 * (yc * yc / cc + ys * ys / ss) / var;
}

// A sparse transient: a value at every `step`-th position (the rest 0).
ScanParams sparse_transient(int n, int step, double cycles_per_point)
{
    ScanParams sp;
    sp.points = n;
    sp.data.assign(n, 0.0f);
    for (int k = 0; k < n; k += step)
        sp.data[k] = float(10.0 + 3.0 * std::sin(2 * pi * cycles_per_point * k + 0.3));
    return sp;
}

class Periodogram : public ::testing::Test {
protected:
    void SetUp() override
    {
        connect_periodogram_windows();
        previous_ =
            set_xy_graph_popup_hook([this](const std::string& title, const std::vector<double>& x,
                                           const std::vector<double>&) {
                graphs_.push_back({title, int(x.size())});
            });
    }
    void TearDown() override { set_xy_graph_popup_hook(previous_); }
    struct Graph {
        std::string title;
        int n;
    };
    std::vector<Graph> graphs_;
    PopupResponder popups_;
    XyGraphPopupHook previous_;
};

}  // namespace

TEST_F(Periodogram, PeriodMatchesTheDirectDefinitionOnUnevenSamples)
{
    // Irregular positions, a tone at 0.031 cycles per unit: the recurrences must reproduce the
    // direct sums, with and without the frequencies shared out among threads.
    for (int n : {60, 1500}) {
        std::vector<double> x, y;
        double t = 0;
        for (int j = 0; j < n; ++j) {
            t += 1 + (j * 7919 % 5);
            x.push_back(t);
            y.push_back(std::sin(2 * pi * 0.031 * t) + 0.2 * std::cos(j * 1.3));
        }
        const double ofac = 4, hifac = 2;
        const int np = int(0.5 * ofac * hifac * n);
        std::vector<double> px(np), py(np);
        int nout = 0, jmax = -1;
        double prob = -1;
        ASSERT_EQ(period(x.data(), y.data(), n, ofac, hifac, px.data(), py.data(), np, &nout, &jmax,
                         &prob),
                  0);
        ASSERT_EQ(nout, np);
        const double span = x.back() - x.front();
        for (int i = 0; i < nout; i += std::max(1, nout / 97)) {
            ASSERT_NEAR(px[i], (i + 1) / (span * ofac), 1e-12);
            ASSERT_NEAR(py[i], lomb_direct(x, y, px[i]), 1e-7 * (1 + py[i]))
                << "n " << n << " i " << i;
        }
        EXPECT_NEAR(px[jmax], 0.031, 1.0 / (span * ofac));
        EXPECT_EQ(*std::max_element(py.begin(), py.end()), py[jmax]);
        EXPECT_LT(prob, 1e-6);
    }
}

TEST_F(Periodogram, TooSmallOutputArrayIsReported)
{
    std::vector<double> x = {0, 1, 3, 4}, y = {1, 2, 1, 3}, px(3), py(3);
    int nout = 0, jmax = 0;
    double prob = 0;
    EXPECT_EQ(period(x.data(), y.data(), 4, 4.0, 1.0, px.data(), py.data(), 3, &nout, &jmax, &prob),
              -1);
    EXPECT_EQ(nout, 8);
    EXPECT_EQ(popups_.last().title, "USD Error");
    EXPECT_EQ(popups_.last().text, "Period array too small");
}

TEST_F(Periodogram, EveryFourthSampleGivesSpacing3AndTheAmplitudeSpectrumHighestFirst)
{
    ScanParams sp = sparse_transient(4096, 4, 0.05);
    ASSERT_EQ(Uneven_Analysis(&sp), 0);
    ASSERT_EQ(sp.points, 12288);  // count 1024, last 4092: spacing 3, 8 x 3 x 1024 / 2
    ASSERT_EQ(sp.data.size(), 12288u);
    ASSERT_EQ(sp.x_axis.size(), 12288u);
    EXPECT_EQ(sp.domain, domain_frequency_mz);

    // Data index i holds frequency nout-1-i (frequency j is (j+1) / (span x ofac)). Sampling
    // every 4th point aliases the 0.05 cycles/point tone to 0.2, 0.3, ...: look below 0.1.
    const double span = 4092, ofac = 8;
    const int first_below = 12288 - int(0.1 * span * ofac);
    int best =
        int(std::max_element(sp.data.begin() + first_below, sp.data.end()) - sp.data.begin());
    double f = (12288 - best) / (span * ofac);
    EXPECT_NEAR(f, 0.05, 1.0 / (span * ofac));

    // Amplitudes, not powers: the square root of the direct periodogram at that frequency.
    std::vector<double> x, y;
    ScanParams original = sparse_transient(4096, 4, 0.05);
    for (int k = 0; k < 4096; ++k)
        if (original.data[k] != 0.0f) {
            x.push_back(k);
            y.push_back(original.data[k]);
        }
    EXPECT_NEAR(sp.data[best], std::sqrt(lomb_direct(x, y, f)), 1e-4 * sp.data[best]);

    // m/z axis from the record's calibration with the new point count.
    ScanParams law = sp;
    double idx[2] = {1, 5000}, mz[2];
    Pt_tomass(idx, mz, 2, law);
    EXPECT_DOUBLE_EQ(sp.x_axis[1], mz[0]);
    EXPECT_DOUBLE_EQ(sp.x_axis[5000], mz[1]);

    ASSERT_EQ(graphs_.size(), 2u);
    EXPECT_EQ(graphs_[0].title, "Total points:  1024.000000");
    EXPECT_EQ(graphs_[0].n, 1024);
    EXPECT_EQ(graphs_[1].title, "");
    EXPECT_EQ(graphs_[1].n, 12288);
    EXPECT_EQ(popups_.count("USD Complete"), 1);
    EXPECT_EQ(popups_.last().text.rfind("Total Time:  ", 0), 0u);
}

TEST_F(Periodogram, RecordsItCannotAnalyseAreRefusedUnchanged)
{
    std::vector<std::vector<float>> cases = {
        std::vector<float>(64, 0.0f),  // nothing present
        [] {
            std::vector<float> v(64, 0.0f);
            v[9] = 2;
            return v;
        }(),                           // one sample
        std::vector<float>(64, 1.5f),  // no gaps: spacing 0
        [] {
            std::vector<float> v(64, 0.0f);
            for (int k = 0; k < 64; k += 4)
                v[k] = 7;
            return v;
        }(),  // no variance
    };
    for (const auto& data : cases) {
        ScanParams sp;
        sp.points = int(data.size());
        sp.data = data;
        popups_.clear_log();
        EXPECT_EQ(Uneven_Analysis(&sp), -1);
        EXPECT_EQ(sp.data, data);
        EXPECT_EQ(sp.points, 64);
        EXPECT_EQ(sp.domain, domain_transient);
        ASSERT_EQ(popups_.log().size(), 1u);
        EXPECT_EQ(popups_.last().title, "USD Error");
    }
    EXPECT_TRUE(graphs_.empty());
}

TEST_F(Periodogram, ProcessChainKeepsTheGapsOfASparseTransient)
{
    const ProcessSettings saved = process_settings;
    ProcessSettings s;  // Hann window and one zero-fill, as a user would leave them
    s.transform_mode = transform_lomb;
    ScanParams sp = sparse_transient(512, 4, 0.1);
    ASSERT_EQ(Process_Data(&sp, s), process_done);
    EXPECT_EQ(sp.domain, domain_frequency_mz);
    // Count 128 (the Hann window zeroes the sample at 0: 127 remain), last 508, spacing 4.
    EXPECT_EQ(sp.points, int(8.0 * 4 * 127 * 0.5));

    // Refused by the periodogram (no gaps): the record is left as it was, not half processed.
    s.apodization = apod_none;
    ScanParams dense;
    dense.points = 256;
    dense.data.assign(256, 0.0f);
    for (int k = 0; k < 256; ++k)
        dense.data[k] = float(1 + k % 3);
    const std::vector<float> kept = dense.data;
    EXPECT_EQ(Process_Data(&dense, s), process_refused);
    EXPECT_EQ(dense.data, kept);
    EXPECT_EQ(dense.applied_window, 0);
    process_settings = saved;
}
