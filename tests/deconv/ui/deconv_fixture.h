// The main window with the deconvolution subsystem connected as the program connects it, for the
// tests of its panels and menu items.
#pragma once

#include "../../shell/menu_fixture.h"

#include "app/wiring.h"

class DeconvFixture : public MainMenuFixture {
protected:
    static void SetUpTestSuite()
    {
        MainMenuFixture::SetUpTestSuite();
        static bool connected = false;
        if (!connected) {
            connect_deconv();
            connected = true;
        }
    }

    static bool visible(int panel)
    {
        int v = 0;
        get_panel_attr(panel, ATTR_VISIBLE, v);
        return v != 0;
    }
};
