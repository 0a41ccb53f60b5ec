// The petroleum panel's Process button: the Processed, Class, DBE and carbon-number tables of
// its tab pages, filled from the two Kendrick lists.
#pragma once

#include "formula/petro_tables.h"
#include "platform/ui/ui_types.h"

// Acts on a commit event only; code callers pass the PETRO panel, control 14 and a commit
// event. The four tables are filled when it returns. Always 0.
CtrlCallbackFn ProcessPetro_Callback;

// The records of both lists, sorted, kept for the other tables, and the Processed table.
void ProcessPetrolData2();
// The Class, DBE and carbon-number tables from the records the call above kept.
void ProcessClassData();
void ProcessDBENumData();
void ProcessCarbonNumData();

// Black bold text in every cell of `column` holding a value above 1e-8.
void ChangeDBEsumText_toBlack(int panel, int control, int column);
// Rows from the second on where the series or the parity column changes get a height of 45.
void InsertDividersProcessedData(int panel, int control, int series_column, int parity_column);
// A grey divider row of height 25 above every row from the second on whose key cell is filled.
void InsertDividersClassData(int panel, int control, int key_column);

// Writes a finished table into a table control, emptied first: rows, columns a whole column (or
// run of filled cells) at a time, divider rows, black cells.
void write_petro_table(int panel, int control, const PetroTable& table);

void register_petro_process_callbacks();
