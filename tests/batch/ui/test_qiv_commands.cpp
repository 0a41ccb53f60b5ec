#include "batch/ui/qiv_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "../../datafiles/tavix_files.h"
#include "../../shell/spectrum_windows.h"
#include "batch/batch_state.h"
#include "batch/ui/batch_run_commands.h"
#include "batch_ui_test.h"
#include "datafiles/conversions.h"
#include "datafiles/tavix_reader.h"
#include "panels/batch.h"
#include "panels/dadereri.h"
#include "platform/base/console.h"
#include "platform/base/text.h"
#include "platform/base/workers.h"
#include "platform/ui/graph_popup.h"
#include "platform/ui/ui.h"
#include "process/process_chain.h"
#include "program_state.h"
#include "shell/main_menu.h"
#include "shell/shell_state.h"

namespace {

namespace fs = std::filesystem;
using namespace batch_ui_test;

constexpr double kBandwidth = 100000;  // sampled at 2 x 100 kHz

// Tones (frequency, amplitude), and a sweep of `rate` Hz/s on the first.
std::vector<float> transient(int n, const std::vector<std::pair<double, double>>& tones,
                             double rate = 0)
{
    std::vector<float> v(static_cast<std::size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i) {
        const double t = i / (2 * kBandwidth);
        double y = 0;
        for (std::size_t k = 0; k < tones.size(); ++k) {
            const double sweep = k == 0 ? rate * t * t / 2 : 0.0;
            y += tones[k].second * std::cos(2 * std::numbers::pi * (tones[k].first * t + sweep));
        }
        v[static_cast<std::size_t>(i)] = static_cast<float>(y);
    }
    return v;
}

std::string tavix(const ScratchDir& dir, const std::string& name, const std::vector<float>& v)
{
    return TavixBytes()
        .lines({"TAVIX Data File v4", "Storage Type: float",
                "Data Points: " + std::to_string(v.size()), "Bandwidth: 100000", "Data:"})
        .samples(v)
        .write(dir.file(name));
}

class QivSpecial : public SpectrumWindowsTest {
protected:
    void SetUp() override
    {
        SpectrumWindowsTest::SetUp();
        previous_hook =
            set_xy_graph_popup_hook([this](const std::string& title, const std::vector<double>&,
                                           const std::vector<double>& y) { plots[title] = y; });
    }
    void TearDown() override
    {
        set_xy_graph_popup_hook(previous_hook);
        if (qiv_panel > 0 && is_panel_handle(qiv_panel))
            discard_panel(qiv_panel);
        qiv_panel = 0;
        SpectrumWindowsTest::TearDown();
    }

    // Opens the file as the current spectrum and the panel for it.
    void open(const std::string& path)
    {
        ASSERT_EQ(open_spectrum_path(tavix_opener(), path, parent_panel), 0);
        MenuBatchCallback(0, PARENTMENU_FILE_BATCH_QIVSPECIAL, nullptr, 0);
        ASSERT_GT(qiv_panel, 0);
    }
    void choose(int control, int value)
    {
        int index = -1;
        ASSERT_EQ(get_index_from_value(qiv_panel, control, value, index), 0) << value;
        set_ctrl_index(qiv_panel, control, index);
        Qiv_Callback(qiv_panel, control, EVENT_COMMIT, nullptr, 0, 0);
    }
    void check(int control, int on)
    {
        set_ctrl_val(qiv_panel, control, on);
        QivDisplay_CallBack(qiv_panel, control, EVENT_COMMIT, nullptr, 0, 0);
    }
    void set(int control, double value)
    {
        set_ctrl_val(qiv_panel, control, value);
        Qiv_Callback(qiv_panel, control, EVENT_COMMIT, nullptr, 0, 0);
    }
    void run() { Qiv_Callback(qiv_panel, QIV_OK, EVENT_COMMIT, nullptr, 0, 0); }
    // Processing: Hanning, one zero fill, shown against `domain` (0 time ... 3 points).
    void process_automatically(int domain)
    {
        check(QIV_PROCESS, 1);
        set_ctrl_val(qiv_panel, QIV_APODIZE, 3);
        set_ctrl_val(qiv_panel, QIV_ZEROFILL, 1);
        set_ctrl_val(qiv_panel, QIV_TRUNCATE, 0);
        set_ctrl_val(qiv_panel, QIV_DOMAIN, domain);
    }

    ScratchDir dir;
    XyGraphPopupHook previous_hook;
    std::map<std::string, std::vector<double>> plots;
};

int items(int control)
{
    int n = 0;
    get_num_list_items(qiv_panel, control, n);
    return n;
}

int ring(int control)
{
    int v = 0;
    get_ctrl_val(qiv_panel, control, v);
    return v;
}

// N = 65536: the rings, and the most segments of 16384 points shifted by 8192.
TEST_F(QivSpecial, PanelOffersWhatFits)
{
    open(tavix(dir, "long.dat", std::vector<float>(65536, 1.0f)));
    EXPECT_EQ(items(QIV_PROCESSPTS), 6);
    EXPECT_EQ(items(QIV_STEP), 6);
    std::string label;
    get_list_label(qiv_panel, QIV_STEP, 5, label);
    EXPECT_EQ(label, "32 KSample");
    EXPECT_EQ(items(QIV_NUMBER), 127);
    EXPECT_EQ(ctrl_int(qiv_panel, QIV_AVAIL), 65536);
    EXPECT_EQ(ctrl_int(qiv_panel, QIV_PANELS), 30);
    choose(QIV_PROCESSPTS, 16384);
    choose(QIV_STEP, 8192);
    EXPECT_EQ(items(QIV_NUMBER), 6);  // 2 ... 7
    check(QIV_MAXFILES, 1);
    EXPECT_EQ(CheckQivSpecial(), 0);
    EXPECT_EQ(ring(QIV_NUMBER), 7);
    EXPECT_EQ(ctrl_int(qiv_panel, QIV_USED), 65536);
    EXPECT_EQ(ctrl_int(qiv_panel, QIV_WARN), 0);
    PopupResponder popups;
    set(QIV_SKIP, 1);  // now only 6 fit
    EXPECT_EQ(ring(QIV_NUMBER), 6);
    check(QIV_MAXFILES, 0);
    set(QIV_SKIP, 50000);
    EXPECT_EQ(popups.count("Not Enough Datapoints in Spectrum to Perform Operation."), 1);
    EXPECT_EQ(ctrl_int(qiv_panel, QIV_WARN), 1);
    run();  // refused: nothing made
    EXPECT_EQ(spectra_in_use(), (std::vector<int>{0}));
    EXPECT_EQ(popups.count("Not Enough Datapoints"), 2);
}

// Segment j holds source[K + j S + k]; W = 2 keeps segments 0 and 1; every segment is saved as a
// TAVIX file named with four digits and reads back as it was cut.
TEST_F(QivSpecial, SegmentsAreCutKeptAndSaved)
{
    std::vector<float> source(16384);
    for (int i = 0; i < 16384; ++i)
        source[static_cast<std::size_t>(i)] = static_cast<float>(i);
    const std::string path = tavix(dir, "ramp.dat", source);
    open(path);
    choose(QIV_PROCESSPTS, 1024);
    choose(QIV_STEP, 1024);
    set(QIV_SKIP, 100);
    choose(QIV_NUMBER, 13);
    check(QIV_TAVIX, 1);
    set_ctrl_val(qiv_panel, QIV_PANELS, 2);
    check(QIV_SAVE, 1);
    set_ctrl_val(qiv_panel, QIV_TYPE, 1);
    set_ctrl_val(qiv_panel, QIV_NAME, dir.file("data"));
    PopupResponder popups;
    run();
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    EXPECT_EQ(qiv_panel, 0);
    ASSERT_EQ(spectra_in_use(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(active_panel, 0);
    for (int j : {0, 1}) {
        const ScanParams& s = panels[j + 1].spectrum;
        ASSERT_EQ(s.points, 1024);
        EXPECT_EQ(s.parent, 0);
        for (int k : {0, 1, 1023})
            EXPECT_EQ(s.data[static_cast<std::size_t>(k)], source[100 + j * 1024 + k]);
        // Each window says which segment it holds.
        std::string title;
        get_panel_attr(panels[j + 1].graph_panel, ATTR_TITLE, title);
        EXPECT_EQ(title, c_sprintf("%s - segment %d of 13", path.c_str(), j + 1));
    }
    EXPECT_EQ(panels[0].spectrum.points, 16384);  // the parent's count is its own
    ASSERT_TRUE(fs::exists(dir.file("data0012.dat")));
    EXPECT_FALSE(fs::exists(dir.file("data0013.dat")));
    ScanParams back;
    {
        PopupResponder quiet;
        ASSERT_EQ(Get_Tavix_Data(dir.file("data0012.dat"), &back), 0);
    }
    ASSERT_EQ(back.points, 1024);
    EXPECT_EQ(back.data[5], source[100 + 12 * 1024 + 5]);
    EXPECT_EQ(long_run_holder(), "");
}

// Processed segments: every one is processed although the user's Process is refused mid-run,
// the largest peak of the zoom range is the stronger tone to a tenth of a bin, Stop ends the
// run after the current segment and the plot shows 0 for the segments not made.
TEST_F(QivSpecial, ProcessedSegmentsAreMeasuredAndStopEndsTheRun)
{
    const int P = 4096;
    const double strong = 20003.7, weak = 25011.2;
    const std::string path =
        tavix(dir, "tones.dat", transient(65536, {{strong, 100.0}, {weak, 40.0}}));
    open(path);
    choose(QIV_PROCESSPTS, P);
    choose(QIV_STEP, 4096);
    choose(QIV_NUMBER, 6);
    process_automatically(1);
    const ScanParams law = panels[0].spectrum;
    check(QIV_ZOOM, 1);
    set_ctrl_val(qiv_panel, QIV_MAX, law.cal_a / 19000.0);  // m/z of 19 to 26 kHz
    set_ctrl_val(qiv_panel, QIV_MIN, law.cal_a / 26000.0);
    set_ctrl_val(qiv_panel, QIV_PLOT, 1);
    PopupResponder popups;
    // The first segment measured: the user presses Process; the third: Stop.
    OnConsoleLine user("Maxmz equals", 1, [] {
        set_active_entry(0);
        MenuCallback(0, PARENTMENU_PROCESS_PROCESS, nullptr, 0);
        set_console_listener([] {
            int seen = 0;
            for (const std::string& line : console_lines())
                seen += line.find("Maxmz equals") != std::string::npos ? 1 : 0;
            if (seen == 3)
                Qiv_Callback(qiv_panel, QIV_STOP, EVENT_COMMIT, nullptr, 0, 0);
        });
    });
    run();
    EXPECT_TRUE(user.done());
    EXPECT_EQ(popups.count("is running"), 1);
    EXPECT_EQ(panels[0].spectrum.domain, domain_transient);  // the user's Process was refused
    const std::vector<double>& maxima = plots["Absolute value versus process scan"];
    ASSERT_EQ(maxima.size(), 6u);
    // m/z = A/f + B|V|/f^2 under the file's (default) law.
    const auto mz = [&law](double f) {
        return law.cal_a / f + law.cal_b * std::fabs(law.trap_voltage) / (f * f);
    };
    const double bin = kBandwidth / (P / 2.0);
    const double lo = mz(strong + bin / 10), hi = mz(strong - bin / 10);
    for (int j = 0; j < 3; ++j) {
        EXPECT_GT(maxima[static_cast<std::size_t>(j)], lo) << j;
        EXPECT_LT(maxima[static_cast<std::size_t>(j)], hi) << j;
    }
    for (int j = 3; j < 6; ++j)
        EXPECT_EQ(maxima[static_cast<std::size_t>(j)], 0.0) << j;
    EXPECT_EQ(spectra_in_use(), (std::vector<int>{0}));
    EXPECT_EQ(long_run_holder(), "");
}

// The centre of frequency of one tone lies within a bin of it; a tone swept at R Hz/s gives sweep
// rates within 2 % of R.
TEST_F(QivSpecial, CentreOfFrequencyAndSweepRate)
{
    const int P = 4096, S = 2048, n = 8;
    const double f0 = 18000.0, rate = 200000.0;
    const std::vector<float> chirp = transient(P + (n - 1) * S, {{f0, 100.0}}, rate);
    // The threshold: a tenth of the tallest point of the first processed segment.
    ScanParams first;
    first.bandwidth = kBandwidth;
    first.points = P;
    first.data.assign(chirp.begin(), chirp.begin() + P);
    ProcessSettings settings;
    settings.apodization = 3;
    settings.zero_fills = 1;
    ASSERT_EQ(Process_Data(&first, settings), process_done);
    const float top = *std::max_element(first.data.begin(), first.data.end());

    open(tavix(dir, "chirp.dat", chirp));
    choose(QIV_PROCESSPTS, P);
    choose(QIV_STEP, S);
    check(QIV_MAXFILES, 1);
    process_automatically(2);
    set_ctrl_val(qiv_panel, QIV_COF, 1);
    set_ctrl_val(qiv_panel, QIV_PLOTCOF, 1);
    set_ctrl_val(qiv_panel, QIV_COFTHRESH, 0.1 * top);
    PopupResponder popups;
    run();
    const std::vector<double>& cof = plots["COF display"];
    ASSERT_EQ(cof.size(), static_cast<std::size_t>(n));
    const double bin = kBandwidth / P;
    for (int j = 0; j < n; ++j) {
        const double t_mid = (j * S + P / 2.0) / (2 * kBandwidth);
        EXPECT_NEAR(cof[static_cast<std::size_t>(j)], f0 + rate * t_mid, bin) << j;
    }
    const std::vector<double>& rates = plots["Sweep Rate"];
    ASSERT_EQ(rates.size(), static_cast<std::size_t>(n - 1));
    for (double r : rates)
        EXPECT_NEAR(r, rate, 0.02 * rate);
}

}  // namespace
