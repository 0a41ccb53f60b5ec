// File > Add Spectra: co-adding several data files of one kind into one new spectrum, with the
// progress panel ADD that lists the files added and those that failed (with the reason).
// A run holds the long-run guard; the records it works on are its own until it ends.
#pragma once

#include "platform/ui/ui_types.h"

// Item 44: Odyssey files, plain sum.
void CoAddSpectra();
// Item 45: TAVIX transients, mean weighted by each file's scan count.
void CoAddTavix();
// Item 46: TAVIX SED collection files, mean of each half.
void CoAddTavixSED();
// Item 47: processed SED frequency files (".ftd"), mean of each half.
void CoAddTavixSEDFTD();

// ADD's Close (discards the panel; during a run it asks to stop) and Stop ("Are you sure you
// want to stop the process?").
CtrlCallbackFn AddProgressCallback;

// The name the co-add holds the long-run guard under.
inline constexpr const char* kCoAddRunName = "Co-Adding Spectra";

// Registers AddProgressCallback by name; call once at start-up.
void register_coadd_callbacks();
