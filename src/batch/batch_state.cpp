#include "batch/batch_state.h"

double batch_scale = 1.0;
float batch_peak_threshold = 2.0f;
int batch_autocal = 0;
float batch_range_max = 0;
ScanParams* batch_spectrum = nullptr;
int batch_panel = 0;

void reset_batch_state()
{
    batch_scale = 1.0;
    batch_peak_threshold = 2.0f;
    batch_autocal = 0;
    batch_range_max = 0;
    batch_spectrum = nullptr;
    batch_panel = 0;
}
