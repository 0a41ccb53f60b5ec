/*
 * Reads the current row count, then appends or deletes rows at the end to reach the requested
 * count; a failed read returns its negative status unchanged.
 */
#include "platform/ui/table_rows.h"

#include "platform/ui/controls.h"

#include <algorithm>

int set_num_table_rows(int panel, int control, int rows)
{
    const int wanted = std::max(rows, 0);
    int now = 0;
    if (const int status = get_num_table_rows(panel, control, now); status < 0)
        return status;
    if (now < wanted)
        return insert_table_rows(panel, control, -1, wanted - now);
    if (now > wanted)
        return delete_table_rows(panel, control, wanted + 1, -1);
    return UI_OK;
}
