#include "datafiles/scan_params.h"

void Set_Default_Parameters(ScanParams* s)
{
    s->phase_zero = 0;
    s->phase_first = 0;
    s->phase_second = 0;
    s->zero_degrees = 0;
    s->phase_intercept = 0;
    s->peak_count = 0;
    s->domain = domain_transient;
    s->points = 16384;
    s->stored_points = 0;
    s->bandwidth = 1000000.0;
    s->detect_mode = detect_direct;
    s->ref_freq = 0;
    s->cal_type = cal_two_term;
    s->cal_a = 47536770.867829;
    s->cal_b = -3379711463.376564;
    s->cal_c = 0;
    s->cal_d = 0;
    s->cal_e = 0;
    s->trap_voltage = 1.0;
    s->detect_time = 0;
    s->positive_data = 1;
    s->collected_on = "Unknown";
    s->project_code = "Unknown";
    s->collected_by = "Unknown";
    s->date = 0;
    s->expcount = 1;
    s->init_freq = -1;
    s->final_freq = -1;
    s->sweep_rate = -1;
    s->delay = -1;
    s->detect_bw = -1;
    s->opt_constant = 0;
    s->use_delay_f = 1;
    s->phase_params = 0;
    s->relative_x = -1;
}

void TransferParametersfromSpectrum(const ScanParams* source, ScanParams* target)
{
    if (source == target) {
        target->cal_type = cal_two_term;
        return;
    }
    target->points = source->points;
    target->domain = source->domain;
    target->bandwidth = source->bandwidth;
    target->cal_a = source->cal_a;
    target->cal_b = source->cal_b;
    target->detect_mode = source->detect_mode;
    target->trap_voltage = source->trap_voltage;
    target->ref_freq = source->ref_freq;
    target->detect_time = source->detect_time;
    target->path = source->path;
    target->cal_type = cal_two_term;
}
