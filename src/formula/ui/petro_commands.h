// The petroleum panel's No-Hit commands: the manual walk through the unassigned series members
// of the Kendrick table in the single-peak calculator, the single calculator's Update and
// Assign No Hit, the automatic fixing through the batch calculator, and the ion-mode boxes of
// the element-preference pages.
#pragma once

#include "platform/ui/ui_types.h"

// Fix No Hits Manual: offers each unassigned series member (from the Min Number-th member of
// its run on) in a fresh single calculator, one after the other, until none is left, the
// calculator is closed, or the petroleum panel or the lists are gone. Runs one at a time.
CtrlCallbackFn FixNoHitManualCallback;
// 0 with *row the next unassigned member from *row on (made the table's active cell), 1 with
// *row 0 when there is none. The divider row is Odd_count + 1.
int FindNoHitSeries(int table_panel, int table_control, int* row, int minimum);
// Opens the single calculator on the Kendrick table's active row and lists its candidates.
void FixNoHit();

// The single calculator's Update Kendrick: writes the selected candidate into the record's
// series and rewrites the table, the petroleum tables (when processed) and the figures.
CtrlCallbackFn update_kendrick_callback;
// Assign No Hit: makes the record's whole series a No Hit and rewrites the table and the
// petroleum tables (when processed).
CtrlCallbackFn nohit_kendrick_callback;

// Fix No Hits Auto: the batch calculator in its No-Hit mode; without it, a message.
CtrlCallbackFn FixNoHitAutoCallback;

// The Negative, Neutral and Positive boxes of both element-preference pages: exactly one on.
CtrlCallbackFn Mode_callback;

// Kept for the panels' older layouts; they do nothing.
CtrlCallbackFn CopyDatatoExcel;
CtrlCallbackFn SaveProcessedtoExcel;

// Binds the callbacks above by name.
void register_petro_command_callbacks();
