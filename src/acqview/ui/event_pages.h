// The event pages of the sequence viewer's INSTRUMENT panel: detection (the one page kept for
// the sequence's digitizer), excitation, triggers and voltages, filled from one event of the
// selected event table. The pages only display.
#pragma once

#include "acqview/experiment_script.h"

// The event at `index` of the selected table of the selected major loop; null when none.
SequenceEvent* shown_event(int index);

// Fills every page for event `index`: the detection page of each digitizer whose flag is set
// (above version 3) or the general one, then excitation, triggers and voltages.
void Reset_Panels(int index, double version);
// The detection page alone, as Reset_Panels fills it.
void fill_detection_page(int index, double version);
// The detection fillers: the general page (version 3 and below) and the NI, TEK and HP pages.
// A filler whose page the viewer did not keep does nothing.
void Reset_Detect_Panel(int index);
void Reset_NI_Detect_Panel(int index);
void Reset_TEK_Detect_Panel(int index);
void Reset_HP_Detect_Panel(int index);
// The excitation page; runs the waveform-size and memory check first.
void Reset_Excite_Panel(int index);
void Reset_Trigger_Page(int index);
void Reset_Voltage_Panel(int index);
// A disabled event dims the four pages and the main panel's Detection and Excitation boxes and
// shows the flag on the main panel; 0 undims them.
void DimPanel(int dim);
// Dims the four pages without touching the flag: nothing to show (an empty table).
void dim_event_pages(bool dim);

// Writes what the reader and the waveform rules showed into the panels, in order.
void apply_sequence_displays(const SequenceDisplayUpdates& updates);

// The trigger board's lines and voltages: those not on it are dimmed, with 32 bits the enable
// boxes of voltages 3 to 8 show off.
void apply_trigger_board(TriggerBoardBits bits);

// Relabels the unit-dependent labels and the HP bandwidth entries for the viewer's units.
void apply_display_units();
