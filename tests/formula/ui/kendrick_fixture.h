// The Kendrick list and the petroleum panel filled from two record lists, with the formula
// subsystem connected as the program connects it and the program state reset around each test;
// the lines and check marks of a list control.
#pragma once

#include "app/wiring.h"
#include "formula/formula_state.h"
#include "formula/kendrick_display.h"
#include "formula/ui/kendrick_panels.h"
#include "panels/panel_resources.h"
#include "platform/base/console.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Records of these series, one a line from `first_mz` up by CH2, with rising abundances, S/N 40
// and the peak-list rows from `first_peak` on.
inline KendrickList with_series(const std::vector<int>& series, double first_mz, int first_peak)
{
    KendrickList l;
    for (size_t i = 0; i < series.size(); ++i) {
        KendrickRecord r;
        r.series = series[i];
        r.mz = first_mz + 14.01565 * double(i);
        r.rel_abundance = 10 + double(i);
        r.peak_index = first_peak + int(i);
        r.sn = 40;
        l.array.push_back(std::move(r));
    }
    l.count = int(l.array.size());
    return l;
}

// The labels of a list control's lines, in order.
inline std::vector<std::string> list_labels(int panel, int control)
{
    int n = 0;
    get_num_list_items(panel, control, n);
    std::vector<std::string> out(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        get_list_label(panel, control, i, out[static_cast<size_t>(i)]);
    return out;
}

// The indices of a list control's checked lines, in order.
inline std::vector<int> checked_lines(int panel, int control)
{
    std::vector<int> out;
    int n = 0;
    get_num_list_items(panel, control, n);
    for (int i = 0; i < n; ++i) {
        int on = 0;
        is_list_item_checked(panel, control, i, on);
        if (on)
            out.push_back(i);
    }
    return out;
}

class KendrickFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_peaks();
        connect_formula();
    }

    void SetUp() override
    {
        reset_program_state();
        console_clear();
    }

    void TearDown() override
    {
        close_kendrick_panels();
        reset_program_state();
    }

    // Loads and fills the panels from these lists.
    void show(KendrickList odd, KendrickList even)
    {
        odd_kendrick = std::move(odd);
        even_kendrick = std::move(even);
        prepare_kendrick_displays();
        fill_kendrick_displays(0);
        list = kendrick_list_panel;
        ASSERT_GT(list, 0);
        ASSERT_GT(petro_table_page, 0);
    }

    int list = 0;
};
