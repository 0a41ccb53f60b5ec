// The texts of per-scan peak lists, in the layouts an LC-MS series meets: the batch runs' lists
// (centre-of-mass line with its leading blank, a column header, blank-separated rows) and older
// lists without the centre-of-mass line (rows from line 6, the abundance at character 15).
#pragma once

#include "platform/base/text.h"

#include <string>
#include <vector>

struct ListPeak {
    double mz = 0;
    double height = 0;  // relative, as the lists' "Peak Height" column
    double scaled = 0;  // the scaled abundance the chromatograms sum
};

// Line 4 of a list: the detection time, or an empty line when `seconds` is negative.
inline std::string detection_line(double seconds)
{
    return seconds < 0 ? std::string("\n") : c_sprintf("Data Detected at (seconds): %f\n", seconds);
}

inline std::string list_first_line(long count)
{
    return c_sprintf("There were %ld Peaks found from m/z=   100.00    to m/z=  2000.00.\n", count);
}

// A list as the batch runs write it. `count` is line 1's count (the number of peaks when < 0).
inline std::string batch_list(const std::vector<ListPeak>& peaks, double seconds, long count = -1)
{
    std::string t = list_first_line(count < 0 ? static_cast<long>(peaks.size()) : count);
    t += "POSITIVE ION MODE\n";
    t += "Noise threshold: 5.000000        Peak threshold: 20.000000\n";
    t += detection_line(seconds);
    t += " Center of Mass for the Assigned Window is   812.3456\n\n";
    t += " Peak Location    Peak Height       Scaled Abundance      Resolving Power      "
         "Frequency\n\n";
    for (const ListPeak& p : peaks)
        t += c_sprintf(" %10.5f       %9.4f       %14.7f              %d         %14.6f\n", p.mz,
                       p.height, p.scaled, static_cast<int>(p.mz * 100), 1.0e8 / p.mz);
    return t;
}

// A list without the centre-of-mass line: rows from line 6, m/z at character 0 and the
// abundance (the scaled one) at character 15.
inline std::string plain_list(const std::vector<ListPeak>& peaks, double seconds, long count = -1)
{
    std::string t = list_first_line(count < 0 ? static_cast<long>(peaks.size()) : count);
    t += "POSITIVE ION MODE\n";
    t += "Noise threshold: 5.000000        Peak threshold: 20.000000\n";
    t += detection_line(seconds);
    t += "Calibration parameters: A = 107500000.000000 , B = -1000000.000000\n";
    for (const ListPeak& p : peaks)
        t += c_sprintf("%-15.5f%-16.7f%d\n", p.mz, p.scaled, static_cast<int>(p.mz * 100));
    return t;
}
