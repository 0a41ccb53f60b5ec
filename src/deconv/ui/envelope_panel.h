// The envelope computations as the panels use them: the settings of the spectrum-properties
// panel, the current spectrum, and the fitted envelope drawn on the mass or newmatch panel.
#pragma once

#include "deconv/deconv_state.h"
#include "deconv/envelope_fit.h"

#include <vector>

// The envelope settings of the spectrum-properties panel. Writes 0 into its OFFSET first, as
// every envelope calculation does.
EnvelopeOptions read_envelope_options();

// The theoretical envelope of (mz, z) with the panel's settings and the current spectrum's
// polarity; `buffer` is not used. Returns by kind (envelope_fit.h).
double distrib_calculation(double mz, int z, double* envelope, void* buffer, int kind,
                           AveragineTable* table);

// Scales the envelope of (mono_mz, z) to the current spectrum with the panel's settings and
// draws it where the spectrum's envelope_target says: 0 the mass panel's graph (only with show 1,
// which also shows the panel), 1 the newmatch panel's lower graph, 2 nothing (the peaks are filed
// as a THRASH result). 0; -1 when target 2 found the THRASH store full or there is no current
// spectrum.
int calc_distrib(double mono_mz, int z, double baseline, int from_working_copy,
                 AveragineTable* table, int show);

// The spectrum `values` from point a to point b (either order, both within `values`) as a thin
// red line against m/z.
void plot_trace(int panel, int graph, const ScanParams& spectrum, const std::vector<float>& values,
                long a, long b);

// The first n isotope peaks of `peaks` as solid squares, black for the first isotope and dark
// green for the others.
void plot_isotopes(int panel, int graph, const FittedEnvelope& peaks, int n);

// Draws a scaled envelope: the spectrum under it as a thin red line, replacing earlier plots,
// and the fitted peaks of `fitted_envelope` as solid squares, black for the first isotope and
// dark green for the others.
void draw_fitted_envelope(const EnvelopeDisplay& shown, const ScanParams& spectrum);

// The spectrum-properties panel's OK: an isotopic mixture needs a ratio above 0. True when the
// settings were taken (the panel may close).
bool spec_props_settings_valid();
