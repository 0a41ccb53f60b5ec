// The one-region mass determination as the panels run it: Analyze > Mass Determination between
// the two cursors of the current window, the result on the mass panel MASS, and the newmatch
// panels NEWOK (charge range and m/z window) and NEWMATCH (scores, Test Peak, Add to Peaklist)
// on which a cluster is placed by hand.
#pragma once

#include "datafiles/scan_params.h"
#include "platform/ui/ui_types.h"

#include <vector>

// The cluster between low and high m/z (envelope_target other than 1), or, with the spectrum's
// envelope_target 1 (reset here), the cluster placed at slot `a` of the newmatch score graph at
// charge `b`. Shows the result on the mass panel with the envelope drawn over the spectrum.
// Nothing is shown when the averagine table cannot be read (its message says why).
void Mass(double a, double b, ScanParams* spectrum);

// Item 102: refused for a transient, a spectrum off the frequency grid and a window not in m/z,
// and while THRASH runs; the bracket of cursors 1 and 2 is clamped to the data.
void mass_determination_command();
// Item 103: the newmatch range panel.
void show_newok_panel();

// Test Charge: the scores of the ring's charge over the newmatch window on GRAPHTOP (cursor 1 on
// the best slot), the window's spectrum on GRAPHBOTTOM.
void newmatch();
// Test Peak: the envelope whose most abundant isotope sits at cursor 1's slot, drawn over the
// spectrum on GRAPHBOTTOM.
void testpeak();
// Scores against their slot on GRAPHTOP in dark blue; the spectrum of the slots' points
// (first_point + slot) on GRAPHBOTTOM in black.
void display_match(const std::vector<double>& scores, long first_point, const ScanParams& spectrum);

CtrlCallbackFn NewokCallback;
CtrlCallbackFn NewmatchCallback;

// Binds NewokCallback and NewmatchCallback by name.
void register_mass_callbacks();
