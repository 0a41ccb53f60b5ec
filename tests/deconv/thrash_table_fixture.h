// Two THRASH clusters as the peak table holds them, the first with two candidate assignments
// (its second row's numbers empty), and the records behind them: the fixture of the table-file
// and peak-table tests.
#pragma once

#include "deconv/deconv_state.h"
#include "deconv/thrash_table.h"

#include <vector>

inline std::vector<ThrashTableRow> two_clusters()
{
    ThrashTableRow a;
    a.peak = 1;
    a.charge = 3;
    a.mono_mass = 2997.5;
    a.abundant_mass = 2999.5;
    a.mono_mz = 1000.172;
    a.abundant_mz = 1000.84;
    a.assignment = "b - 12 *";
    a.mass_difference = "0.0021";
    a.theor_mass = 2997.4979;
    a.rl = 0.97;
    ThrashTableRow b;
    b.peak = 1;
    b.further = true;
    b.assignment = "y - 8 *";
    b.mass_difference = "-0.0040";
    b.theor_mass = 2997.504;
    b.rl = 0.97;
    ThrashTableRow c;
    c.peak = 2;
    c.charge = 1;
    c.mono_mass = 499.25;
    c.abundant_mass = 499.25;
    c.mono_mz = 500.25727;
    c.abundant_mz = 500.25727;
    c.assignment = "N/A";
    c.mass_difference = "N/A";
    c.rl = 0.5;
    return {a, b, c};
}

inline std::vector<ThrashResult> two_cluster_records()
{
    std::vector<ThrashResult> recs(kThrashResultCapacity);
    for (int i : {0, 1}) {
        recs[i].isotope_count = 3;
        recs[i].envelope[0] = {1000.172, 50.0};
        recs[i].envelope[1] = {1000.506, 100.0};
        recs[i].envelope[2] = {1000.84, 75.5};
    }
    recs[0].assignment = "Assignment: b - 12 *";
    recs[1].assignment = "Assignment: y - 8 *";
    recs[2].isotope_count = 1;
    recs[2].envelope[0] = {500.25727, 12.125};
    return recs;
}
