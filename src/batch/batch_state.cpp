#include "batch/batch_state.h"

double batch_scale = 1.0;
float batch_peak_threshold = 2.0f;
int batch_autocal = 0;
float batch_range_max = 0;
ScanParams* batch_spectrum = nullptr;
int batch_panel = 0;
std::vector<double> batch_reference_masses;
BatchSummaryState batch_summaries;

void BatchSummaryState::reset()
{
    for (BatchSummaryFile& f : autocal)
        f.discard();
    max_peak.discard();
    find_max = false;
    with_stats = false;
    max_options = {};
    region_bounds.clear();
    regions.clear();
    groups = {};
}

void reset_batch_state()
{
    batch_scale = 1.0;
    batch_peak_threshold = 2.0f;
    batch_autocal = 0;
    batch_range_max = 0;
    batch_spectrum = nullptr;
    batch_panel = 0;
    batch_reference_masses.clear();
    batch_summaries.reset();
}
