// The Kendrick list and the petroleum panel filled from two record lists, with the formula
// subsystem connected as the program connects it and the program state reset around each test.
#pragma once

#include "app/wiring.h"
#include "formula/formula_state.h"
#include "formula/kendrick_display.h"
#include "formula/ui/kendrick_panels.h"
#include "panels/panel_resources.h"
#include "platform/base/console.h"
#include "platform/ui/test_support.h"
#include "program_state.h"

#include <gtest/gtest.h>

#include <utility>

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
