#include "peaks/peaks_state.h"

PeakSearchSettings search_settings;
CalibrationPanelState calibration_state;
int peak_values_panel = 0;
int peaklist2_panel = 0;
int hdhelper_panel = 0;
PeakListSource peak_list_source;
double peak_list_base_height = 0;
int cal_decimals = 3;

void reset_peaks_state()
{
    search_settings = PeakSearchSettings{};
    calibration_state = CalibrationPanelState{};
    peak_values_panel = 0;
    peaklist2_panel = 0;
    hdhelper_panel = 0;
    peak_list_source = PeakListSource{};
    peak_list_base_height = 0;
    cal_decimals = 3;
}
