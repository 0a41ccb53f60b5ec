// The THRASH peak table panel PEAK ("Peak List") and the row display on the mass panel MASS:
// Save Peaklist (".tpk" beside the data file), Export Peaklist (".pkl", appended and printed),
// Delete Row, Plot Distribution, the mass panel's Next/Previous and Add to Peaklist. Row r of the
// table and record r - 1 of `thrash_results` stay paired through every command.
#pragma once

#include "deconv/thrash_table.h"
#include "platform/ui/ui_types.h"

#include <vector>

// The rows of the table as its cells hold them.
std::vector<ThrashTableRow> read_peak_table();

// Shows row `row` of the table on the mass panel: the numbers of the first row of its cluster,
// its own assignment texts, and the spectrum with the stored isotope peaks of the cluster's
// record on the graph. `row_again` is not used. Nothing happens for a row outside the table.
void plot_peak(int row, int row_again);

// The mass panel's Add to Peaklist: a row from the panel's texts, its fitted envelope filed in
// the record of that row. Refused while THRASH runs, without a result on the panel or a current
// spectrum, for a cluster found in another spectrum, and when every record is in use. A list that
// holds another spectrum's clusters is started afresh for this one when the user agrees.
void add_to_peaklist();

// The mass panel's Close: the row navigation and STOP THRASH are hidden with the panel.
void close_mass_panel();

CtrlCallbackFn PeakCallback;
PanelCallbackFn PeakClose;
CtrlCallbackFn MassCallback;
