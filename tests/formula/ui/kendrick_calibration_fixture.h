// One spectrum's peaks in the peak panels with its Kendrick analysis shown, and the calibration
// entry emptied around each test, for the commands that calibrate from the Kendrick list.
#pragma once

#include "datafiles/conversions.h"
#include "formula/ui/kendrick_command.h"
#include "formula/ui/kendrick_panels.h"
#include "kendrick_fixture.h"
#include "panels/dadereri.h"
#include "peaks/peak_list_rows.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/console.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "scratch_test.h"
#include "shell/shell_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

class KendrickCalibrationTest : public ScratchTest {
protected:
    explicit KendrickCalibrationTest(std::string prefix) : ScratchTest(std::move(prefix)) {}

    // The analysis and calibration panels, as the program registers them at start-up.
    static void register_calibration_panels()
    {
        for (int number : {ANALYZE, CALIBRATE})
            if (registered_panel("dadereri.uir", number) <= 0)
                register_panel("dadereri.uir", number, load_panel(0, "dadereri.uir", number));
    }

    void SetUp() override
    {
        ScratchTest::SetUp();
        console_clear();
        saved_hooks = calibration_hooks();
        // The entry has no window to redraw.
        calibration_hooks().redraw = [](int) {};
        cal = calibrate_panel_handle();
        Calibration_Callback(cal, CALIBRATE_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    }

    void TearDown() override
    {
        close_kendrick_panels();
        discard_peak_panels();
        Calibration_Callback(cal, CALIBRATE_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
        set_ctrl_val(cal, CALIBRATE_WALKING, 0);
        calibration_hooks() = saved_hooks;
        panels[0] = DataRecord{};
        ScratchTest::TearDown();
    }

    // Spectrum entry 0, current, with these peaks in the peak panels and its Kendrick analysis
    // shown.
    void open(const ScanParams& spectrum, const std::vector<HiddenPeakValues>& values)
    {
        std::vector<PeakValueRow> rows;
        double top = 0;
        for (const HiddenPeakValues& v : values) {
            PeakValueRow r;
            r.number = v.number;
            r.position = v.position;
            r.frequency = v.frequency;
            r.height = v.height;
            r.sn = v.sn;
            r.fwhm = v.fwhm;
            r.number_label = std::to_string(v.number);
            r.visible = "row " + std::to_string(v.number);
            rows.push_back(r);
            top = std::max(top, v.height);
        }
        panels[0].spectrum = spectrum;
        panels[0].in_use = true;
        panels[0].y_max = float(top);
        active_panel = 0;
        active_spectrum = &panels[0].spectrum;
        ASSERT_TRUE(load_peak_panels());
        fill_peak_panels(peak_values_panel, peaklist2_panel, rows);
        ASSERT_EQ(KendrickCalculate(int(rows.size()), active_spectrum, 1, peaklist2_panel), 0);
        list = kendrick_list_panel;
        ASSERT_GT(list, 0);
        ASSERT_TRUE(is_panel_handle(list));
    }

    // Positive ions at these m/z values under the default law, falling heights, S/N 100.
    void open_masses(const std::vector<double>& mz)
    {
        ScanParams s;
        s.domain = domain_frequency_mz;
        s.points = 1 << 21;
        s.bandwidth = 2e6;
        s.trap_voltage = 1.0;
        std::vector<HiddenPeakValues> values;
        for (size_t i = 0; i < mz.size(); ++i) {
            HiddenPeakValues v;
            v.number = int(i) + 1;
            v.position = SMass_toPt(mz[i], s);
            Pt_tofreq(&v.position, &v.frequency, 1, s);
            v.height = 1000 - 10 * double(i);
            v.sn = 100;
            v.fwhm = mz[i] / 400000;
            values.push_back(v);
            PeakRecord p;
            p.position = v.position;
            p.frequency = v.frequency;
            p.height = v.height;
            p.mz = mz[i];
            s.peaks.push_back(p);
        }
        s.peak_count = int(mz.size());
        open(s, values);
    }

    CalibrationHooks saved_hooks;
    int cal = 0;
    int list = 0;  // the Kendrick list panel
};
