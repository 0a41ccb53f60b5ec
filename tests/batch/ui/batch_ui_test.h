// What the batch interface tests share: the run's log on the standard-I/O window, acting at a
// known point of a run, the rows of a ".pks" list, a small transient, and the suites' wiring.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../../shell/spectrum_windows.h"
#include "app/wiring.h"
#include "datafiles/scan_params.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

namespace batch_ui_test {

// The lines of a text, without their CR.
inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line))
        lines.push_back(!line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1)
                                                             : line);
    return lines;
}

inline bool console_has(const std::string& text)
{
    for (const std::string& line : console_lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// The run's log, for failure messages.
inline std::string console_text()
{
    std::string text;
    for (const std::string& line : console_lines())
        text += line + "\n";
    return text;
}

inline bool panel_visible(int panel)
{
    int v = 0;
    return get_panel_attr(panel, ATTR_VISIBLE, v) >= 0 && v != 0;
}

// Runs `action` once, as soon as a line holding `needle` reaches the standard-I/O window for the
// `nth` time: the run's own log says where it is, so the test acts at a known point of the run.
class OnConsoleLine {
public:
    OnConsoleLine(std::string needle, std::function<void()> action)
        : OnConsoleLine(std::move(needle), 1, std::move(action))
    {}
    OnConsoleLine(std::string needle, int nth, std::function<void()> action)
        : needle_(std::move(needle)), nth_(nth), action_(std::move(action))
    {
        set_console_listener([this] {
            if (done_)
                return;
            int seen = 0;
            for (const std::string& line : console_lines())
                seen += line.find(needle_) != std::string::npos ? 1 : 0;
            if (seen >= nth_) {
                done_ = true;
                action_();
            }
        });
    }
    ~OnConsoleLine() { set_console_listener(nullptr); }
    OnConsoleLine(const OnConsoleLine&) = delete;
    OnConsoleLine& operator=(const OnConsoleLine&) = delete;
    bool done() const { return done_; }

private:
    std::string needle_;
    int nth_;
    std::function<void()> action_;
    bool done_ = false;
};

// The rows of a ".pks" list: location and height.
inline std::vector<std::pair<double, double>> list_rows(const std::string& path)
{
    std::vector<std::pair<double, double>> rows;
    bool body = false;
    for (const std::string& line : lines_of(read_all(path))) {
        if (line.find("Peak Location") != std::string::npos) {
            body = true;
            continue;
        }
        double location = 0, height = 0;
        if (body && std::sscanf(line.c_str(), "%lf %lf", &location, &height) == 2)
            rows.emplace_back(location, height);
    }
    return rows;
}

// A transient of three decaying tones, at about m/z 600, 900 and 1300 under the default law.
inline std::vector<float> three_tones(int points, double bandwidth)
{
    const ScanParams law;
    std::vector<float> y(static_cast<size_t>(points), 0.0f);
    for (double mz : {600.0, 900.0, 1300.0}) {
        const double f = law.cal_a / mz;
        for (int i = 0; i < points; ++i) {
            const double t = i / (2.0 * bandwidth);
            y[static_cast<size_t>(i)] += static_cast<float>(
                1000.0 * std::cos(2 * M_PI * f * t) * std::exp(-static_cast<double>(i) / points));
        }
    }
    return y;
}

// The slots of the spectrum table in use.
inline std::vector<int> spectra_in_use()
{
    std::vector<int> used;
    for (int i = 0; i < kSpectrumSlots; ++i)
        if (panels[i].in_use)
            used.push_back(i);
    return used;
}

// The batch panels' suites: the interface up, the panels registered, the batch wired to the
// peaks and the data files. Every test starts from the start-up state.
class BatchPanelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_peaks();
        connect_datafiles();
        connect_batch();
    }
    void SetUp() override
    {
        reset_program_state();
        console_clear();
    }
};

// The suites that work on open spectra (co-adding, segments): the spectrum windows, the batch
// wired once, a main window; no spectrum left open after a test.
class SpectrumWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        start_spectrum_windows();
        static bool wired = false;
        if (!wired) {
            connect_datafiles();
            connect_batch();
            // No preference file here: the windows keep their plain look.
            spectrum_table_hooks().set_graph_attribute = {};
            wired = true;
        }
    }
    void SetUp() override
    {
        close_all_spectra();
        reset_program_state();
        console_clear();
        parent_panel = load_panel(0, "dadereri.uir", PARENT);
        ASSERT_GT(parent_panel, 0);
    }
    void TearDown() override
    {
        close_all_spectra();
        discard_panel(parent_panel);
        parent_panel = 0;
    }
};

}  // namespace batch_ui_test
