// The spectrum table's room, for the runs that open spectra of their own (co-adding, Qiv).
#pragma once

#include "shell/shell_state.h"

// The entries of the spectrum table that are free.
inline int free_spectrum_entries()
{
    int n = 0;
    for (const DataRecord& r : panels)
        n += r.in_use ? 0 : 1;
    return n;
}
