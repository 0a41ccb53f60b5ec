/*
 * Gathers the ppm error of each assigned record, odd list first and then even, against its m/z or
 * its S/N, and renders those pairs as CSV text.
 */
#include "formula/assignment_errors.h"

#include <algorithm>
#include <cstdio>
#include <string>

ErrorPairs assignment_error_pairs(const KendrickList& odd, const KendrickList& even, ErrorAxis axis)
{
    ErrorPairs p;
    for (const KendrickList* list : {&odd, &even}) {
        // The walk stops at the array's size even when count claims more.
        const int count = std::min(list->count, static_cast<int>(list->array.size()));
        for (int i = 0; i < count; ++i) {
            const KendrickRecord& r = list->array[static_cast<size_t>(i)];
            if (r.assigned == 0)
                continue;
            p.x.push_back(axis == ErrorAxis::mass ? r.mz : static_cast<double>(r.sn));
            p.y.push_back(r.ppm_error);
        }
    }
    return p;
}

std::string assignment_error_csv(const ErrorPairs& pairs, ErrorAxis axis)
{
    std::string text = axis == ErrorAxis::mass ? "Mass to charge, ppm error\r\n"
                                               : "Signal to noise, ppm error\r\n";
    // If x and y differ in length, only as many lines as the shorter one holds are written.
    const size_t n = std::min(pairs.x.size(), pairs.y.size());
    char line[128];
    for (size_t i = 0; i < n; ++i) {
        const int len = std::snprintf(line, sizeof line, "%f, %f\r\n", pairs.x[i], pairs.y[i]);
        // snprintf returns the length it needed. The buffer is used only when that length is
        // positive and left room for the terminator.
        if (len > 0 && static_cast<size_t>(len) < sizeof line)
            text.append(line, static_cast<size_t>(len));
        else  // a huge value does not fit the buffer: format it at its full length
            text += std::to_string(pairs.x[i]) + ", " + std::to_string(pairs.y[i]) + "\r\n";
    }
    return text;
}
