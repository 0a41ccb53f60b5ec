// A table sized to a row count that the user sets in another control.
#pragma once

// Grows or shrinks the table to `rows` rows (a negative count: none). Rows are added empty at
// the end; rows past the count go with their contents, and the first rows keep theirs.
int set_num_table_rows(int panel, int control, int rows);
