/*
 * Shows the experiment sequence behind a spectrum, read-only. ViewScript reads the sequence file
 * twice through LoadTavixScript, first for its version and then for its content, into the global
 * experiment_script, and fills ACQUIRE's loop, table and event lists. Choosing a loop refills the
 * tables, choosing a table refills the events, and choosing an event fills ACQUIRE's fields and
 * INSTRUMENT's pages through show_sequence_event. The selection lives in sequence_viewer and
 * experiment_script.current_table, and a non-zero acq_panel marks the viewer as open and guards
 * the callbacks. Every way of closing ends in close_sequence_viewer, which undoes what
 * set_windows_for_viewing changed.
 */
#include "acqview/ui/sequence_viewer.h"

#include "acqview/acqview_state.h"
#include "acqview/sequence_reader.h"
#include "acqview/ui/blank_callbacks.h"
#include "acqview/ui/event_pages.h"
#include "acqview/viewer_rules.h"
#include "panels/dadereri.h"
#include "panels/zavided.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

#include <string>

namespace {

// Shorthand for the one global viewer state that every function here reads and writes.
SequenceViewer& v() { return sequence_viewer; }

constexpr const char* kResource = "zavided.uir";

// The tab pages as the resource holds them; the viewer keeps one of the first four.
constexpr int kResourceDetectionPages = 4;
// These are tab indexes after load_instrument_panel has left a single detection page. Excitation,
// triggers and voltages then sit at 1 to 3, so show_page can use the enum value as the active tab.
enum Page { page_detection = 0, page_excitation = 1, page_triggers = 2, page_voltages = 3 };

// Maps the detection kind to its place among the resource's first four tabs. A value outside the
// switch falls back to the general page.
int detection_page_index(DetectPage kind)
{
    switch (kind) {
    case DetectPage::general: return 0;
    case DetectPage::ni: return 1;
    case DetectPage::tek: return 2;
    case DetectPage::hp: return 3;
    }
    return 0;
}

// Returns null when v().loop is out of range, as it is for a sequence with no loops, where loop 0
// of an empty list is chosen.
MajorLoop* selected_loop()
{
    auto& loops = experiment_script.loops;
    if (v().loop < 0 || v().loop >= static_cast<int>(loops.size()))
        return nullptr;
    return &loops[static_cast<std::size_t>(v().loop)];
}

// Returns null when either the loop or the table index is out of range. Callers treat null as
// nothing to show.
EventTable* selected_table()
{
    MajorLoop* loop = selected_loop();
    const int t = experiment_script.current_table;
    if (!loop || t < 0 || t >= static_cast<int>(loop->tables.size()))
        return nullptr;
    return &loop->tables[static_cast<std::size_t>(t)];
}

// Loads INSTRUMENT and keeps the detection page that fits the sequence.
void load_instrument_panel()
{
    v().instrument_panel = load_panel(0, kResource, INSTRUMENT);
    const DetectPage kind = detection_page_for(sequence_version, digitizer);
    const int keep = detection_page_index(kind);
    // Deletes from the highest index down, because each deletion shifts the later pages left. With
    // keep = 2 it removes 3, then 1, then 0, leaving the kept page at 0 and excitation, triggers
    // and voltages at 1 to 3.
    for (int i = kResourceDetectionPages - 1; i >= 0; --i)
        if (i != keep)
            delete_tab_page(v().instrument_panel, INSTRUMENT_TAB, i, 1);
    v().detect_kind = static_cast<int>(kind);
    // The four tabs that are left are read back in tab order into the page handles that the
    // page-filling code uses.
    int* pages[] = {&v().detect_page, &v().excite_page, &v().trigger_page, &v().voltage_page};
    for (int i = 0; i < 4; ++i)
        get_panel_handle_from_tab_page(v().instrument_panel, INSTRUMENT_TAB, i, *pages[i]);
}

// The events of the selected table, event 0 shown; an empty table shows nothing.
void fill_events()
{
    // The list is cleared even when there is no table, so a previous table's events never stay on
    // show.
    clear_list(acq_panel, ACQUIRE_EVENTS);
    const EventTable* table = selected_table();
    if (table)
        for (const SequenceEvent& e : table->events)
            insert_list_item(acq_panel, ACQUIRE_EVENTS, -1, e.label);
    if (table && !table->events.empty())
        set_ctrl_index(acq_panel, ACQUIRE_EVENTS, 0);
    // Called even for an empty or missing table. With no table, show_sequence_event dims the event
    // pages.
    show_sequence_event(0);
}

// The tables of the selected major loop, the first one chosen with its events.
void fill_tables()
{
    clear_list(acq_panel, ACQUIRE_TABLE);
    // Reset before fill_events reads it, since the new loop may have fewer tables than the old one
    // had.
    experiment_script.current_table = 0;
    const MajorLoop* loop = selected_loop();
    if (loop) {
        for (const EventTable& t : loop->tables)
            insert_list_item(acq_panel, ACQUIRE_TABLE, -1, t.name);
        set_ctrl_val(acq_panel, ACQUIRE_LOOPCOUNT, static_cast<int>(loop->repeat_count));
    }
    if (loop && !loop->tables.empty()) {
        set_ctrl_index(acq_panel, ACQUIRE_TABLE, 0);
        set_ctrl_val(acq_panel, ACQUIRE_TABLECOUNT,
                     static_cast<int>(loop->tables.front().repeat_count));
    } else {
        // A loop without tables, or no loop at all, shows a table count of 0.
        set_ctrl_val(acq_panel, ACQUIRE_TABLECOUNT, 0);
    }
    fill_events();
}

void show_page(Page page)
{
    // Does nothing while no viewer is open or INSTRUMENT has not loaded (handle ≤ 0).
    if (!acq_panel || v().instrument_panel <= 0)
        return;
    // The page always shows the event last passed to show_sequence_event, which is 0 after any
    // refill.
    const int index = v().event;
    switch (page) {
    case page_detection: fill_detection_page(index, sequence_version); break;
    case page_excitation: Reset_Excite_Panel(index); break;
    case page_triggers: Reset_Trigger_Page(index); break;
    case page_voltages: Reset_Voltage_Panel(index); break;
    }
    set_ctrl_attr(v().instrument_panel, INSTRUMENT_TAB, ATTR_ACTIVE_TAB, static_cast<int>(page));
    display_panel(v().instrument_panel);
}

// A page button's callback: a commit shows its page.
int show_page_on_commit(int event, Page page)
{
    if (event == EVENT_COMMIT)
        show_page(page);
    return 0;
}

// While the viewer is open the spectra other than the viewed one are out of the way, and the
// main window and the viewed spectrum cannot be closed under it.
void set_windows_for_viewing(int viewed_entry)
{
    // Every in-use spectrum window except the viewed one is hidden.
    for (int i = 0; i < kSpectrumSlots; ++i)
        if (panels[i].in_use && i != viewed_entry)
            hide_panel(panels[i].graph_panel);
    // The handles are kept so that restore_windows can turn their close boxes back on. A negative
    // entry leaves no spectrum window to guard.
    v().main_window = parent_panel;
    v().spectrum_window = viewed_entry >= 0 ? panels[viewed_entry].graph_panel : 0;
    if (v().spectrum_window > 0) {
        display_panel(v().spectrum_window);
        set_panel_attr(v().spectrum_window, ATTR_CLOSE_ITEM_VISIBLE, 0);
    }
    if (is_panel_handle(v().main_window))
        set_panel_attr(v().main_window, ATTR_CLOSE_ITEM_VISIBLE, 0);
}

void restore_windows()
{
    // Close boxes are restored only for handles that are still valid panels.
    if (v().spectrum_window > 0 && is_panel_handle(v().spectrum_window))
        set_panel_attr(v().spectrum_window, ATTR_CLOSE_ITEM_VISIBLE, 1);
    if (v().main_window > 0 && is_panel_handle(v().main_window))
        set_panel_attr(v().main_window, ATTR_CLOSE_ITEM_VISIBLE, 1);
    // The current spectrum last, so that it stays in front.
    for (int i = 0; i < kSpectrumSlots; ++i)
        if (panels[i].in_use && i != active_panel)
            display_panel(panels[i].graph_panel);
    // The current record is displayed after the others, so it ends up in front.
    if (const DataRecord* current = current_record())
        display_panel(current->graph_panel);
    // The main window comes last, and the petroleum-mode box that view_script_command hid is shown
    // again.
    if (parent_panel > 0 && is_panel_handle(parent_panel)) {
        display_panel(parent_panel);
        set_ctrl_attr(parent_panel, PARENT_PETRO, ATTR_VISIBLE, 1);
    }
}

// Matches by the spectrum's address, so only a ScanParams that lives inside panels is found. Any
// other spectrum, a copy for instance, is taken as the active entry.
int entry_of_spectrum(const ScanParams& spectrum)
{
    for (int i = 0; i < kSpectrumSlots; ++i)
        if (&panels[i].spectrum == &spectrum)
            return i;
    return active_panel;
}

}  // namespace

void ViewScript(const ScanParams& spectrum)
{
    // Closing first puts back the windows of an earlier viewer before this one records its own.
    close_sequence_viewer();
    WaitCursor wait;
    const int entry = entry_of_spectrum(spectrum);
    v().spectrum = calibration_of(spectrum);
    v().script_path = spectrum.path;
    v().loop = 0;
    v().event = 0;

    // The version pass: the sequence's version, digitizer and trigger board.
    digitizer = {1, 1, 0};
    // These are the starting values for the version pass (argument 1), which may change them. The
    // content pass (argument 0) then reads with whatever version it left.
    sequence_version = 3;
    SequenceViewing viewing(spectrum.bandwidth);
    const int version_status = LoadTavixScript(v().script_path, sequence_version, 1, viewing);

    // The windows and panels are set up before the status is checked, so close_sequence_viewer has
    // a viewer to close on every path.
    set_windows_for_viewing(entry);
    acq_panel = load_panel(0, kResource, ACQUIRE);
    v().acq_menu = get_panel_menu_bar(acq_panel);
    display_panel(acq_panel);
    load_instrument_panel();
    v().units = units_mz;
    // Emptied after the version pass, so the content pass fills a fresh script and no loops of an
    // earlier sequence remain.
    experiment_script = ExperimentScript{};
    apply_trigger_board(trigger_board_bits);

    // A file the version pass could not read is not asked for again: the panels stay empty.
    if (version_status != 0)
        return;
    // Updates gathered by the version pass are dropped, so only those of the content pass are
    // applied.
    viewing.updates.clear();
    if (LoadTavixScript(v().script_path, sequence_version, 0, viewing) != 0)
        return;
    apply_sequence_displays(viewing.updates);
    apply_display_units();

    for (const MajorLoop& loop : experiment_script.loops)
        insert_list_item(acq_panel, ACQUIRE_LOOP, -1, loop.name);
    if (!experiment_script.loops.empty())
        set_ctrl_index(acq_panel, ACQUIRE_LOOP, 0);
    // Works on loop 0, chosen above, and through fill_events shows event 0.
    fill_tables();

    experiment_script.path = spectrum.path;
    set_panel_attr(acq_panel, ATTR_TITLE, viewer_title(spectrum.path));
    set_ctrl_val(acq_panel, ACQUIRE_STATUS_BOX, "");
    // From ACQUIRE, so that the details open beside it rather than over it.
    set_active_panel(acq_panel);
    display_panel(v().instrument_panel);
}

void view_script_command()
{
    DataRecord* record = current_record();
    if (!record) {
        MessagePopup("No current spectrum chosen",
                     "Please open and choose the spectrum which you want to view the "
                     "experimental script");
        return;
    }
    // Closing comes before hiding the box: that close's restore_windows shows the box again, and
    // the close inside ViewScript then finds no viewer and leaves the box hidden.
    close_sequence_viewer();
    set_ctrl_attr(parent_panel, PARENT_PETRO, ATTR_VISIBLE, 0);
    ViewScript(record->spectrum);
}

void close_sequence_viewer()
{
    // A zero acq_panel means no viewer is open, which also makes a second call do nothing.
    if (!acq_panel)
        return;
    const int acquire = acq_panel;
    const int instrument = v().instrument_panel;
    // Zeroed before the panels are discarded, so any call back into this function while they go
    // returns at the guard above.
    acq_panel = 0;
    if (is_panel_handle(instrument))
        discard_panel(instrument);
    if (is_panel_handle(acquire))
        discard_panel(acquire);
    // Runs before the reset below, because it needs the saved main-window and spectrum-window
    // handles.
    restore_windows();
    // The sequence itself stays in memory until the next viewing.
    v() = SequenceViewer{};
}

void show_sequence_event(int index)
{
    // Stored first, so show_page and Display_Units use this index even when the event cannot be
    // shown.
    v().event = index;
    const EventTable* table = selected_table();
    const SequenceEvent* e = shown_event(index);
    // With no table or no shown event, the pages are dimmed and ACQUIRE's fields keep their last
    // values.
    if (!table || !e) {
        dim_event_pages(true);
        return;
    }
    set_ctrl_val(acq_panel, ACQUIRE_START, event_start_time(*table, index));
    set_ctrl_val(acq_panel, ACQUIRE_EXPCOUNT, static_cast<int>(experiment_script.experiment_count));
    set_ctrl_val(acq_panel, ACQUIRE_LENGTH, e->time);
    set_ctrl_val(acq_panel, ACQUIRE_DETECTION, e->detect ? 1 : 0);
    set_ctrl_val(acq_panel, ACQUIRE_EXCITATION, e->excite ? 1 : 0);
    DimPanel(e->disabled);
    Reset_Panels(index, sequence_version);
}

int LoopRingCallback(int panel, int control, int event, void*, int, int)
{
    // Acts only on commits, and only while a viewer is open.
    if (event != EVENT_COMMIT || !acq_panel)
        return 0;
    int index = 0;
    get_ctrl_index(panel, control, index);
    v().loop = index;
    // Resets the table to 0 and shows that table's event 0.
    fill_tables();
    return 0;
}

int TableRingCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || !acq_panel)
        return 0;
    int index = 0;
    get_ctrl_index(panel, control, index);
    experiment_script.current_table = index;
    const EventTable* table = selected_table();
    // Shows the table's own repeat count, or 0 when the index is out of range.
    set_ctrl_val(acq_panel, ACQUIRE_TABLECOUNT, table ? static_cast<int>(table->repeat_count) : 0);
    fill_events();
    return 0;
}

int EventListCallback(int panel, int control, int event, void*, int, int)
{
    // Reacts to value changes, so moving through the list shows each event without a commit.
    if (event != EVENT_VAL_CHANGED || !acq_panel)
        return 0;
    int index = 0;
    // A failed read, or no selection (a negative index), leaves the shown event as it was.
    if (get_ctrl_index(panel, control, index) >= 0 && index >= 0)
        show_sequence_event(index);
    return 0;
}

void Display_Units(int, int item, void*, int)
{
    // Any other menu item returns before anything is reapplied.
    if (item == ACQMENU_UNITS_MASS)
        v().units = units_mz;
    else if (item == ACQMENU_UNITS_FREQ)
        v().units = units_frequency;
    else
        return;
    apply_display_units();
    // The pages are refilled in the new units only while an event is shown.
    if (shown_event(v().event))
        Reset_Panels(v().event, sequence_version);
}

void AcquireCallback(int, int item, void*, int)
{
    switch (item) {
    // Exit goes through the same close as every other way out.
    case ACQMENU_FILE_EXIT: close_sequence_viewer(); break;
    case ACQMENU_INSTRUMENT_DETECTION: show_page(page_detection); break;
    case ACQMENU_INSTRUMENT_EXCITATION: show_page(page_excitation); break;
    case ACQMENU_INSTRUMENT_TRIGGERS: show_page(page_triggers); break;
    case ACQMENU_INSTRUMENT_VOLTAGES: show_page(page_voltages); break;
    default: break;
    }
}

int DetectButtonCallback(int, int, int event, void*, int, int)
{
    return show_page_on_commit(event, page_detection);
}

int ExciteButtonCallback(int, int, int event, void*, int, int)
{
    return show_page_on_commit(event, page_excitation);
}

int TriggerButtonCallback(int, int, int event, void*, int, int)
{
    return show_page_on_commit(event, page_triggers);
}

int VoltageButtonCallback(int, int, int event, void*, int, int)
{
    return show_page_on_commit(event, page_voltages);
}

int DataButtonCallback(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // Only entries 0 and 1 are shown, in that order, so entry 1 ends up active when both are in
    // use. Unused slots are skipped.
    for (int entry : {0, 1}) {
        if (!panels[entry].in_use)
            continue;
        display_panel(panels[entry].graph_panel);
        set_active_panel(panels[entry].graph_panel);
    }
    return 0;
}

int ACQCallback(int, int event, void*, int, int)
{
    if (event != EVENT_CLOSE)
        return 0;
    // Closing ACQUIRE closes the whole viewer, INSTRUMENT included.
    close_sequence_viewer();
    return 1;
}

int ViewPanelCallback(int panel, int event, void*, int, int)
{
    // Hides rather than discards, so the panel can be shown again.
    if (event == EVENT_CLOSE)
        hide_panel(panel);
    return 0;
}

void EXITMENU(int, int, void*, int) { close_sequence_viewer(); }

int INSTRUMENTCallback(int, int event, void*, int, int)
{
    // Closing INSTRUMENT also closes the whole viewer.
    if (event == EVENT_CLOSE)
        close_sequence_viewer();
    return 0;
}

void register_sequence_viewer()
{
    // Each string binds the function of the same name.
    register_ctrl_callback("LoopRingCallback", LoopRingCallback);
    register_ctrl_callback("TableRingCallback", TableRingCallback);
    register_ctrl_callback("EventListCallback", EventListCallback);
    register_menu_callback("Display_Units", Display_Units);
    register_menu_callback("AcquireCallback", AcquireCallback);
    register_ctrl_callback("DetectButtonCallback", DetectButtonCallback);
    register_ctrl_callback("ExciteButtonCallback", ExciteButtonCallback);
    register_ctrl_callback("TriggerButtonCallback", TriggerButtonCallback);
    register_ctrl_callback("VoltageButtonCallback", VoltageButtonCallback);
    register_ctrl_callback("DataButtonCallback", DataButtonCallback);
    register_panel_callback("ACQCallback", ACQCallback);
    register_panel_callback("ViewPanelCallback", ViewPanelCallback);
    register_menu_callback("EXITMENU", EXITMENU);
    register_panel_callback("INSTRUMENTCallback", INSTRUMENTCallback);
    // Adds the viewer's do-nothing callbacks as well.
    register_blank_callbacks();
}
