/*
 * Resets a record's acquisition, calibration, text and excitation fields to the values a
 * default-constructed ScanParams holds. It also copies the acquisition settings and the two
 * calibration coefficients from one record to another, and sets the target's law to two-term.
 */
#include "datafiles/scan_params.h"

void Set_Default_Parameters(ScanParams* s)
{
    // A fresh record holds the defaults in its member initialisers.
    const ScanParams defaults;
    // Only the listed members come from the fresh record. The arrays, path, source_kind, parent,
    // segments and unlisted flags keep their values, so a reset never drops the data a reader has
    // loaded.
    copy_members<&ScanParams::phase_zero, &ScanParams::phase_first, &ScanParams::phase_second,
                 &ScanParams::zero_degrees, &ScanParams::phase_intercept, &ScanParams::peak_count,
                 &ScanParams::domain, &ScanParams::points, &ScanParams::stored_points,
                 &ScanParams::bandwidth, &ScanParams::detect_mode, &ScanParams::ref_freq,
                 &ScanParams::cal_type, &ScanParams::cal_a, &ScanParams::cal_b, &ScanParams::cal_c,
                 &ScanParams::cal_d, &ScanParams::cal_e, &ScanParams::trap_voltage,
                 &ScanParams::detect_time, &ScanParams::positive_data, &ScanParams::collected_on,
                 &ScanParams::project_code, &ScanParams::collected_by, &ScanParams::date,
                 &ScanParams::expcount, &ScanParams::init_freq, &ScanParams::final_freq,
                 &ScanParams::sweep_rate, &ScanParams::delay, &ScanParams::detect_bw,
                 &ScanParams::opt_constant, &ScanParams::use_delay_f, &ScanParams::phase_params,
                 &ScanParams::relative_x>(defaults, *s);
}

void TransferParametersfromSpectrum(const ScanParams* source, ScanParams* target)
{
    // The copy is skipped when both pointers name one record, so nothing is assigned to itself;
    // cal_type is set to the two-term law in either case.
    if (source != target)
        copy_members<&ScanParams::points, &ScanParams::domain, &ScanParams::bandwidth,
                     &ScanParams::cal_a, &ScanParams::cal_b, &ScanParams::detect_mode,
                     &ScanParams::trap_voltage, &ScanParams::ref_freq, &ScanParams::detect_time,
                     &ScanParams::path>(*source, *target);
    target->cal_type = cal_two_term;
}
