// What the phasing tests that open spectra into real (offscreen) graph windows share once each
// test is over.
#pragma once

#include "datafiles/datafiles_state.h"
#include "shell/shell_state.h"
#include "shell/spectrum_windows.h"

// Closes every spectrum, answering whatever the closes ask, and ends the phasing pair.
inline void close_phasing_spectra()
{
    close_all_spectra();
    phased_data = partner_data = background_data = -1;
    phasing_mode = 0;
}
