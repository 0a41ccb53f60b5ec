/*
 * Stores the m/z scoring ranges that the batch phase seekers read, and lets the user edit them on
 * three regions panels. A range switch on a batch panel shows its regions panel; for the second
 * kind of panel it also records which batch panel owns it. Done hides the regions panel and copies
 * its table into the shared range state: mz_values, or mz_pairs for the pair panel, together with
 * mz_range_count. Load Cal File fills a table from a reference list, reading the whole list before
 * anything is changed. Thermo Load copies bounds from a Thermo parameter file into the second or
 * third batch panel.
 */
#include "phase/ui/batch_ranges_panels.h"

#include "panels/batchphaseseek.h"
#include "peaks/reference_list.h"
#include "phase/phase_state.h"
#include "phase/ui/manual_phase_panel.h"
#include "platform/base/memory_guard.h"
#include "platform/ui/table_rows.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

// The regions panels are read by shared ids; the third batch panel by the second's.
static_assert(PSREG2_REGIONS == PSREG_REGIONS && PSREG2_MZTABLE == PSREG_MZTABLE &&
              PSREG2_MZWIDTH == PSREG_MZWIDTH);
// PS2RegDone2_callback, PS2RegDone3_callback and ThermoLoad_callback write the third panel's
// controls by the second panel's ids, so these ids must be equal.
static_assert(BATCH_PS3_USERANGES2 == BATCH_PS2_USERANGES2 &&
              BATCH_PS3_USERANGES3 == BATCH_PS2_USERANGES3 &&
              BATCH_PS3_THERMOLOAD == BATCH_PS2_THERMOLOAD);

namespace {

constexpr const char* kFile = "batchphaseseek.uir";
// A value is an m/z only above this; empty or zeroed rows fall below it.
constexpr double kSmallestMz = 1.0;

int regions_panel(int number) { return panel_handle(kFile, number); }

// The batch panel whose switch showed a regions panel of the second kind, or the second panel.
int owner_or_second(int owner) { return owner > 0 ? owner : panel_handle(kFile, BATCH_PS2); }

// Only turning a switch on shows its regions panel; turning it off leaves an open regions panel as
// it is.
void show_when_on(int panel, int control, int regions)
{
    if (ctrl_int(panel, control) != 0)
        display_panel(regions_panel(regions));
}

// The rows 1..REGIONS of the table (fewer when the table is shorter), column by column.
std::vector<double> column_values(int panel, int count_control, int table_control, int column)
{
    // The count control may exceed the rows the table really has, and the clamp keeps the reads
    // inside the table. A count of 5 over 3 rows reads rows 1..3, and a negative count reads none.
    int rows = 0;
    get_num_table_rows(panel, table_control, rows);
    const int n = std::clamp(ctrl_int(panel, count_control), 0, rows);
    std::vector<double> values(std::size_t(n), 0.0);
    for (int row = 1; row <= n; ++row)
        get_table_cell_val(panel, table_control, column, row, values[std::size_t(row - 1)]);
    return values;
}

int store_values(int regions, int count_control, int table_control, int batch_panel,
                 int switch_control)
{
    std::vector<float> stored;
    // Only column 1 is read, and a value of 1.0 or less is dropped. Rows of 500.2, 0 and 812.4
    // store two m/z in that order.
    for (double v : column_values(regions, count_control, table_control, 1))
        if (v > kSmallestMz)
            stored.push_back(float(v));
    // The count and the list are replaced together, so the previous Done's ranges are discarded
    // even when nothing passes the filter.
    mz_range_count = int(stored.size());
    mz_values = std::move(stored);
    // The switch is turned off only by a count of 0, not by an empty stored list.
    if (ctrl_int(regions, count_control) == 0)
        set_ctrl_val(batch_panel, switch_control, 0);
    return 0;
}

// The reference list's masses; false after the message when it cannot be read or yields none
// (a list in another layout would otherwise empty the table without a word).
bool read_masses(const std::string& path, std::vector<double>& masses)
{
    // A result of 1 is success; -2 and -3 get their own messages, and every other result gets the
    // generic one.
    switch (read_reference_list(path, INT_MAX, masses)) {
    case 1:
        if (!masses.empty())
            return true;
        MessagePopup("Calibration error", no_reference_masses_text(path));
        return false;
    case -2:
        MessagePopup("Calibration error", "Could not open calibration data file\n" + path +
                                              "\nA line is longer than 64 KiB: this is no "
                                              "reference list.");
        return false;
    case -3: report_not_enough_memory(path); return false;
    default:
        MessagePopup("Calibration error", "Could not open calibration data file");
        return false;
    }
}

}  // namespace

int UseRanges_callback(int panel, int control, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        show_when_on(panel, control, PSREG);
    return 0;
}

int UseRanges2_callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // The owner is recorded only when the switch is turned on, so Done acts on the batch panel
    // that last turned this switch on.
    if (ctrl_int(panel, control) != 0)
        fixed_regions_owner = panel;
    show_when_on(panel, control, PSREG2);
    return 0;
}

int UseRanges3_callback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (ctrl_int(panel, control) != 0)
        pair_regions_owner = panel;
    show_when_on(panel, control, PSREG3);
    return 0;
}

int PSRegions_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        set_num_table_rows(panel, PSREG_MZTABLE, ctrl_int(panel, PSREG_REGIONS));
    return 0;
}

int PSRegions2_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        set_num_table_rows(panel, PSREG2_MZTABLE, ctrl_int(panel, PSREG2_REGIONS));
    return 0;
}

int PSRegions3_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        set_num_table_rows(panel, PSREG3_MZTABLE, ctrl_int(panel, PSREG3_REGIONS));
    return 0;
}

int PSRegDone_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    hide_panel(panel);
    // The first regions panel serves only the first batch panel, so its switch is addressed
    // directly rather than through an owner.
    StoreMZRanges(panel, PSREG_REGIONS, PSREG_MZTABLE, panel_handle(kFile, BATCH_PS),
                  BATCH_PS_USERANGES);
    return 0;
}

// The second kind of regions panel serves the second and the third batch panel: Done acts on
// the one whose switch showed it, and leaves only one kind of range switched on there.
int PS2RegDone2_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    hide_panel(panel);
    // With no recorded owner (0 or less), Done falls back to the second batch panel.
    const int batch = owner_or_second(fixed_regions_owner);
    // The pair switch is turned off on the owner, so only the fixed-width ranges just stored are
    // in force there.
    set_ctrl_val(batch, BATCH_PS2_USERANGES3, 0);
    StoreMZRanges2(panel, PSREG2_REGIONS, PSREG2_MZTABLE, batch, BATCH_PS2_USERANGES2);
    return 0;
}

int PS2RegDone3_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    hide_panel(panel);
    // The fixed-width switch is turned off, so only the pairs just stored are in force on the
    // owner.
    const int batch = owner_or_second(pair_regions_owner);
    set_ctrl_val(batch, BATCH_PS2_USERANGES2, 0);
    StoreMZRanges3(panel, PSREG3_REGIONS, PSREG3_MZTABLE, batch, BATCH_PS2_USERANGES3);
    return 0;
}

int PSRegLoad_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        LoadMZRanges(panel, PSREG_REGIONS, PSREG_MZTABLE);
    return 0;
}

int PS2RegLoad2_callback(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        LoadMZRanges(panel, PSREG2_REGIONS, PSREG2_MZTABLE);
    return 0;
}

int StoreMZRanges(int regions_panel, int count_control, int table_control, int batch_panel,
                  int switch_control)
{
    return store_values(regions_panel, count_control, table_control, batch_panel, switch_control);
}

int StoreMZRanges2(int regions_panel, int count_control, int table_control, int batch_panel,
                   int switch_control)
{
    return store_values(regions_panel, count_control, table_control, batch_panel, switch_control);
}

int StoreMZRanges3(int regions_panel, int count_control, int table_control, int batch_panel,
                   int switch_control)
{
    // Both columns are read with the same count and clamp, so the two vectors always have equal
    // length.
    const std::vector<double> first = column_values(regions_panel, count_control, table_control, 1);
    const std::vector<double> second =
        column_values(regions_panel, count_control, table_control, 2);
    std::vector<std::pair<float, float>> stored;
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (!(first[i] > kSmallestMz && second[i] > kSmallestMz))
            continue;
        // Compared as stored, so that no pair of one m/z (an empty range) is kept.
        const float a = float(first[i]), b = float(second[i]);
        if (a != b)
            stored.emplace_back(std::min(a, b), std::max(a, b));
    }
    // Here the count is the number of pairs, not of single m/z.
    mz_range_count = int(stored.size());
    mz_pairs = std::move(stored);
    if (ctrl_int(regions_panel, count_control) == 0)
        set_ctrl_val(batch_panel, switch_control, 0);
    return 0;
}

int LoadMZRanges(int regions_panel, int count_control, int table_control)
{
    char chosen[512] = {0};
    // Any result other than an existing file being chosen, Cancel included, returns -1 before
    // anything changes.
    if (FileSelectPopupinThread(chosen, "Choose calibration reference file to use", "*.ref",
                                "*.ref", VAL_LOAD_BUTTON) != VAL_EXISTING_FILE_SELECTED)
        return -1;
    // Read before anything is emptied: a list that cannot be read leaves the user's table and
    // the stored ranges as they were.
    std::vector<double> masses;
    if (!read_masses(chosen, masses))
        return -1;
    // The table is about to differ from the stored list, so the stored list is emptied until Done
    // stores the new table.
    mz_values.clear();
    mz_range_count = 0;
    // All rows are removed and one row is appended per mass, so a list of 12 masses gives exactly
    // 12 rows.
    delete_table_rows(regions_panel, table_control, 1, -1);
    insert_table_rows(regions_panel, table_control, -1, int(masses.size()));
    for (std::size_t i = 0; i < masses.size(); ++i)
        set_table_cell_val(regions_panel, table_control, 1, int(i) + 1, masses[i]);
    // The count is set to the number of masses, so Done reads every loaded mass.
    set_ctrl_val(regions_panel, count_control, int(masses.size()));
    return 0;
}

int ThermoLoad_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    ThermoPhaseParameters values;
    std::string error;
    // A false result with an empty error gets no message; only a non-empty error is shown.
    if (!ask_thermo_phase_file(values, error)) {
        if (!error.empty())
            MessagePopup("Thermo Load", error);
        return 0;
    }
    // The third panel takes the values into the controls of the same ids: it is read as the
    // second is.
    if (values.delay) {
        // Each value becomes a narrow bound on either side: a delay of 0.250 gives 0.249 to 0.251.
        set_ctrl_val(panel, BATCH_PS2_LOWERDELAY, *values.delay - 0.001);
        set_ctrl_val(panel, BATCH_PS2_UPPERDELAY, *values.delay + 0.001);
    }
    if (values.init_freq)
        set_ctrl_val(panel, BATCH_PS2_INITFREQ, *values.init_freq);
    if (values.final_freq)
        set_ctrl_val(panel, BATCH_PS2_FINALFREQ, *values.final_freq);
    if (values.excite_length) {
        set_ctrl_val(panel, BATCH_PS2_LOSWEEPTIME, *values.excite_length - 0.001);
        set_ctrl_val(panel, BATCH_PS2_HISWEEPTIME, *values.excite_length + 0.001);
    }
    return 0;
}

void register_batch_ranges_callbacks()
{
    // Each name must match the callback name in the panel file exactly, or the control stays
    // unbound.
    register_ctrl_callback("UseRanges_callback", UseRanges_callback);
    register_ctrl_callback("UseRanges2_callback", UseRanges2_callback);
    register_ctrl_callback("UseRanges3_callback", UseRanges3_callback);
    register_ctrl_callback("PSRegions_callback", PSRegions_callback);
    register_ctrl_callback("PSRegions2_callback", PSRegions2_callback);
    register_ctrl_callback("PSRegions3_callback", PSRegions3_callback);
    register_ctrl_callback("PSRegDone_callback", PSRegDone_callback);
    register_ctrl_callback("PS2RegDone2_callback", PS2RegDone2_callback);
    register_ctrl_callback("PS2RegDone3_callback", PS2RegDone3_callback);
    register_ctrl_callback("PSRegLoad_callback", PSRegLoad_callback);
    register_ctrl_callback("PS2RegLoad2_callback", PS2RegLoad2_callback);
    register_ctrl_callback("ThermoLoad_callback", ThermoLoad_callback);
}
