/*
 * Reads the Maximum Charge control, passes it to charge_scores for the region, and writes the
 * chosen charge into the charge panel's text.
 */
#include "deconv/ui/charge_panel.h"

#include "deconv/charge_state.h"
#include "deconv/ui/deconv_panels.h"
#include "panels/thrashpanels.h"
#include "platform/ui/ui.h"

#include <string>

int max_charge_setting()
{
    // Stays 0 if the control cannot be read.
    int zmax = 0;
    get_ctrl_val(spec_props_panel_handle(), SPEC_PROPS_MAXCHARGE, zmax);
    return zmax;
}

int combo_cd(float low, float high, double* a, double* b, double* score, ScanParams* spectrum)
{
    const int z = charge_scores(low, high, max_charge_setting(), a, b, score, spectrum);
    set_ctrl_val(charge_panel_handle(), CHARGE_TEXT, "Charge: " + std::to_string(z));
    return z;
}
