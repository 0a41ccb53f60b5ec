/*
 * Fills the sequence viewer's event pages (detection, excitation, trigger and voltage) from one
 * event of experiment_script. The event is chosen by the viewer's loop, the script's current table
 * and an event index. Reset_Panels runs the detection filler for the digitizer and version, then
 * the excitation, trigger and voltage fillers; each does nothing when its page handle is 0 or less
 * or the event is absent. apply_sequence_displays replays collected display updates onto the
 * acquire panel and excitation page. apply_trigger_board and apply_display_units dim or relabel
 * controls for the trigger board and the chosen units.
 */
#include "acqview/ui/event_pages.h"

#include "acqview/acqview_state.h"
#include "acqview/viewer_rules.h"
#include "acqview/waveform_rules.h"
#include "panels/zavided.h"
#include "platform/ui/ui.h"

#include <initializer_list>
#include <string>

namespace {

// Read afresh on every call, so each helper sees the viewer's current pages and units.
SequenceViewer& v() { return sequence_viewer; }

void dim(int panel, int control, bool dimmed)
{
    set_ctrl_attr(panel, control, ATTR_DIMMED, dimmed ? 1 : 0);
}
void dim_all(int panel, std::initializer_list<int> controls, bool dimmed)
{
    for (int c : controls)
        dim(panel, c, dimmed);
}
// Selects the entry with this value; a value no entry has leaves the selection.
void select_value(int panel, int ring, double value)
{
    // A negative return from get_index_from_value means no entry has the value. Example: a data
    // count of 3000 that the ring lacks leaves the ring showing its earlier entry.
    int index = 0;
    if (get_index_from_value(panel, ring, value, index) >= 0)
        set_ctrl_index(panel, ring, index);
}
// Codes below 0 or at or above `entries` leave the ring as it was. Example: code 5 with 5 entries
// is ignored.
void select_entry(int panel, int ring, int index, int entries)
{
    if (index >= 0 && index < entries)
        set_ctrl_index(panel, ring, index);
}
double shown_frequency(double hz)
{
    // In m/z units the frequency is converted with the viewer's spectrum; otherwise hertz pass
    // through unchanged.
    return v().units == units_mz ? frequency_mz(hz, v().spectrum) : hz;
}
bool kept(DetectPage page)
{
    // The viewer holds one detection page handle, so at most one page kind matches at a time.
    return v().detect_page > 0 && v().detect_kind == static_cast<int>(page);
}

// The start of the excitation, trigger and voltage fillers: the event shown on its label; null
// when the viewer kept no such page or there is no event.
SequenceEvent* start_page(int page, int index, int label)
{
    // shown_event does all the bounds checks, and the label is the only field written here.
    SequenceEvent* e = shown_event(index);
    if (page <= 0 || !e)
        return nullptr;
    set_ctrl_val(page, label, e->label);
    return e;
}

// The start of every detection filler, when the viewer kept its page: the disabled state, the
// label, every one of `fields` dimmed, then (when the event detects) the data count, the `shown`
// fields undimmed, the mode and the reference frequency. The event's detection record, or null
// when the page stops there.
DetectParams* start_detection(int index, DetectPage kind, std::initializer_list<int> fields,
                              std::initializer_list<int> shown, int mode, int reference)
{
    // The order is: the kind check, then the disabled box and DimPanel, then the label, then
    // dimming of every listed field. A disabled event therefore dims all event pages before
    // anything else is shown.
    if (!kept(kind))
        return nullptr;
    const int page = v().detect_page;
    SequenceEvent* e = shown_event(index);
    if (!e)
        return nullptr;
    set_ctrl_val(v().instrument_panel, INSTRUMENT_DISABLE, e->disabled ? 1 : 0);
    DimPanel(e->disabled);
    set_ctrl_val(page, DETECTION_CURRENT, e->label);
    dim_all(page, fields, true);
    // An event without a detection leaves every listed field dimmed and holding its previous
    // value.
    if (!e->detect)
        return nullptr;
    // The pointer refers into experiment_script, so it is only good while the script's loops,
    // tables and events are not rebuilt.
    DetectParams* d = &*e->detect;
    // Every detection page has DATACOUNT under the same number.
    select_value(page, DETECTION_DATACOUNT, d->data_count);
    dim_all(page, shown, false);
    select_value(page, mode, d->mode);
    set_ctrl_val(page, reference, d->reference_frequency);
    return d;
}

// The HP digitizer's fields, on the general detection page or the HP page of its own.
struct HpFields {
    int reference;
    int plus_minus;
    int amplitude;
    int bandwidth;
};
void show_hp_fields(int page, DetectParams& d, const HpFields& c)
{
    // The reference field is relabelled for every mode, but it and the plus/minus field are
    // enabled only for digital heterodyne.
    set_ctrl_attr(page, c.reference, ATTR_LABEL_TEXT, "Center (Hz)");
    if (d.mode == sequence_detect_digital_heterodyne)
        dim_all(page, {c.plus_minus, c.reference}, false);
    select_entry(page, c.amplitude, d.hp_amplitude_code, kHpAmplitudeEntries);
    select_entry(page, c.bandwidth, d.hp_bandwidth_code, kHpBandwidthEntries);
    // Filling the page writes into the event. When hp_page_bandwidth gives a value for the code
    // and mode, it replaces the record's bandwidth.
    if (auto bw = hp_page_bandwidth(d.hp_bandwidth_code, d.mode))
        d.bandwidth = *bw;
}

}  // namespace

SequenceEvent* shown_event(int index)
{
    // The loop comes from the viewer and the table from the script's current_table. Any index out
    // of range gives null.
    auto& loops = experiment_script.loops;
    const int loop = v().loop;
    if (loop < 0 || loop >= static_cast<int>(loops.size()))
        return nullptr;
    auto& tables = loops[static_cast<std::size_t>(loop)].tables;
    const int table = experiment_script.current_table;
    if (table < 0 || table >= static_cast<int>(tables.size()))
        return nullptr;
    auto& events = tables[static_cast<std::size_t>(table)].events;
    if (index < 0 || index >= static_cast<int>(events.size()))
        return nullptr;
    return &events[static_cast<std::size_t>(index)];
}

// Any nonzero flag dims. The flag also sets the Disabled box and dims the Detection and Excitation
// buttons on the acquire panel.
void DimPanel(int dim_flag)
{
    dim_event_pages(dim_flag != 0);
    set_ctrl_val(acq_panel, ACQUIRE_DISABLED, dim_flag ? 1 : 0);
    dim(acq_panel, ACQUIRE_DETECTION, dim_flag != 0);
    dim(acq_panel, ACQUIRE_EXCITATION, dim_flag != 0);
}

void dim_event_pages(bool dimmed)
{
    // Handles of 0 or less belong to pages that were not kept and are skipped.
    for (int page : {v().detect_page, v().excite_page, v().trigger_page, v().voltage_page})
        if (page > 0)
            set_panel_attr(page, ATTR_DIMMED, dimmed ? 1 : 0);
}

// Used for sequences of version 3 and below. The Tek part runs before the HP part, so with both
// digitizers the reference label ends as "Center (Hz)".
void Reset_Detect_Panel(int index)
{
    DetectParams* d = start_detection(index, DetectPage::general,
                                      {DETECTION_MODE, DETECTION_DATACOUNT, DETECTION_APODIZATION,
                                       DETECTION_REFFREQ, DETECTION_PLUS_MINUS,
                                       DETECTION_FILTERFREQ, DETECTION_BANDWIDTH,
                                       DETECTION_AMPLITUDE, DETECTION_HP_BW, DETECTION_HP_AMP},
                                      {DETECTION_MODE, DETECTION_DATACOUNT, DETECTION_APODIZATION},
                                      DETECTION_MODE, DETECTION_REFFREQ);
    if (!d)
        return;
    const int page = v().detect_page;
    if (digitizer.tek) {
        dim_all(page, {DETECTION_BANDWIDTH, DETECTION_AMPLITUDE}, false);
        set_ctrl_attr(page, DETECTION_REFFREQ, ATTR_LABEL_TEXT, "Reference (Hz)");
        // The Tek reference frequency is enabled only for analog heterodyne.
        if (d->mode == sequence_detect_analog_heterodyne)
            dim(page, DETECTION_REFFREQ, false);
        set_ctrl_val(page, DETECTION_AMPLITUDE, static_cast<double>(d->amplitude));
        // The Tek bandwidth is shown in the current units.
        set_ctrl_val(page, DETECTION_BANDWIDTH, shown_frequency(d->bandwidth));
    }
    if (digitizer.hp) {
        dim_all(page, {DETECTION_HP_AMP, DETECTION_HP_BW}, false);
        show_hp_fields(
            page, *d, {DETECTION_REFFREQ, DETECTION_PLUS_MINUS, DETECTION_HP_AMP, DETECTION_HP_BW});
    }
}

void Reset_NI_Detect_Panel(int index)
{
    DetectParams* d = start_detection(
        index, DetectPage::ni,
        {DETECT_NI_MODE, DETECT_NI_DATACOUNT, DETECT_NI_APODIZATION, DETECT_NI_REFFREQ,
         DETECT_NI_PLUS_MINUS, DETECT_NI_FILTERFREQ, DETECT_NI_NI_BW, DETECT_NI_NI_AMP,
         DETECT_NI_PROCESSCOUNT, DETECT_NI_DATA_AVAIL, DETECT_NI_AUTOSTORE, DETECT_NI_FILENAME,
         DETECT_NI_PICK},
        {DETECT_NI_MODE, DETECT_NI_DATACOUNT, DETECT_NI_DATA_AVAIL, DETECT_NI_PROCESSCOUNT,
         DETECT_NI_APODIZATION, DETECT_NI_AUTOSTORE, DETECT_NI_FILENAME, DETECT_NI_PICK,
         DETECT_NI_NI_AMP, DETECT_NI_NI_BW},
        DETECT_NI_MODE, DETECT_NI_REFFREQ);
    if (!d)
        return;
    const int page = v().detect_page;
    if (d->mode == sequence_detect_digital_heterodyne)
        dim_all(page, {DETECT_NI_PLUS_MINUS, DETECT_NI_REFFREQ}, false);
    set_ctrl_val(page, DETECT_NI_NI_AMP, static_cast<double>(d->amplitude));
    // The ring shows the bandwidth as read. Only afterwards may ni_page_bandwidth replace the
    // record's bandwidth from the code and mode, so the ring does not show that replacement.
    select_value(page, DETECT_NI_NI_BW, d->bandwidth);
    if (auto bw = ni_page_bandwidth(d->hp_bandwidth_code, d->mode))
        d->bandwidth = *bw;
}

void Reset_TEK_Detect_Panel(int index)
{
    // Only the common part runs. The Tek bandwidth and amplitude stay dimmed, since they are not
    // in the undimmed list.
    start_detection(
        index, DetectPage::tek,
        {DETECT_TEK_MODE, DETECT_TEK_DATACOUNT, DETECT_TEK_APODIZATION, DETECT_TEK_REFFREQ,
         DETECT_TEK_PLUS_MINUS, DETECT_TEK_FILTERFREQ, DETECT_TEK_TEK_BW, DETECT_TEK_TEK_AMP,
         DETECT_TEK_PROCESSCOUNT},
        {DETECT_TEK_MODE, DETECT_TEK_DATACOUNT, DETECT_TEK_PROCESSCOUNT, DETECT_TEK_APODIZATION},
        DETECT_TEK_MODE, DETECT_TEK_REFFREQ);
}

void Reset_HP_Detect_Panel(int index)
{
    DetectParams* d =
        start_detection(index, DetectPage::hp,
                        {DETECT_HP_MODE, DETECT_HP_DATACOUNT, DETECT_HP_APODIZATION,
                         DETECT_HP_REFFREQ, DETECT_HP_PLUS_MINUS, DETECT_HP_FILTERFREQ,
                         DETECT_HP_PROCESSCOUNT, DETECT_HP_HP_BW, DETECT_HP_HP_AMP},
                        {DETECT_HP_MODE, DETECT_HP_DATACOUNT, DETECT_HP_PROCESSCOUNT,
                         DETECT_HP_APODIZATION, DETECT_HP_HP_AMP, DETECT_HP_HP_BW},
                        DETECT_HP_MODE, DETECT_HP_REFFREQ);
    // When start_detection returns null the HP fields stay dimmed and unset.
    if (d)
        show_hp_fields(
            v().detect_page, *d,
            {DETECT_HP_REFFREQ, DETECT_HP_PLUS_MINUS, DETECT_HP_HP_AMP, DETECT_HP_HP_BW});
}

void Reset_Excite_Panel(int index)
{
    const int page = v().excite_page;
    SequenceEvent* e = start_page(page, index, EXCITATION_CURRENT);
    if (!e)
        return;
    const std::initializer_list<int> fields = {
        EXCITATION_MODE,       EXCITATION_AMPLITUDE,      EXCITATION_STARTFREQ,
        EXCITATION_ENDFREQ,    EXCITATION_CHIRPRATE,      EXCITATION_OUTFILTER,
        EXCITATION_CLOCKRATE,  EXCITATION_SFELENGTH,      EXCITATION_LOOPS,
        EXCITATION_SWIFTFILE,  EXCITATION_MSMS_DATACOUNT, EXCITATION_MSMS_BANDWIDTH,
        EXCITATION_MSMS_CUTOFF};
    // Every field is dimmed without an excitation. Otherwise every field is enabled, and each mode
    // below dims what it does not use.
    dim_all(page, fields, !e->excite);
    if (!e->excite)
        return;
    // The wave check's updates are applied before the fields are filled.
    const WaveCheck check = Check_Wave_Size(*e, experiment_script);
    apply_sequence_displays(check.updates);
    const ExciteParams& x = *e->excite;
    set_ctrl_val(page, EXCITATION_LOOPS, static_cast<int>(x.loops));
    select_value(page, EXCITATION_MODE, x.mode);
    set_ctrl_val(page, EXCITATION_AMPLITUDE, static_cast<double>(x.amplitude));
    set_ctrl_val(page, EXCITATION_OUTFILTER, x.filter_frequency);
    set_ctrl_val(page, EXCITATION_SFELENGTH, x.length);
    const auto band = [&] {
        set_ctrl_val(page, EXCITATION_STARTFREQ, shown_frequency(x.low_frequency));
        set_ctrl_val(page, EXCITATION_ENDFREQ, shown_frequency(x.high_frequency));
    };
    const auto msms_fields = {EXCITATION_MSMS_DATACOUNT, EXCITATION_MSMS_BANDWIDTH,
                              EXCITATION_MSMS_CUTOFF};
    // Example: chirp shows the band, sweep rate and clock rate and dims the SWIFT file, the length
    // and the MS/MS fields. Any other mode leaves all fields enabled.
    switch (x.mode) {
    case excite_chirp:
        band();
        set_ctrl_val(page, EXCITATION_CHIRPRATE, static_cast<double>(x.sweep_rate));
        set_ctrl_val(page, EXCITATION_CLOCKRATE, x.clock_rate);
        dim_all(page, {EXCITATION_SWIFTFILE, EXCITATION_SFELENGTH}, true);
        dim_all(page, msms_fields, true);
        break;
    case excite_swift:
        // The clock rate is twice the SWIFT bandwidth, or the constant 10000000 when there is no
        // SWIFT record, in which case the file name is empty.
        set_ctrl_val(page, EXCITATION_CLOCKRATE, x.swift ? 2 * x.swift->bandwidth : 10000000.0);
        set_ctrl_val(page, EXCITATION_SWIFTFILE, x.swift ? x.swift->file_name : std::string());
        dim_all(page,
                {EXCITATION_CLOCKRATE, EXCITATION_SFELENGTH, EXCITATION_STARTFREQ,
                 EXCITATION_ENDFREQ, EXCITATION_CHIRPRATE},
                true);
        dim_all(page, msms_fields, true);
        break;
    case excite_single_frequency:
        band();
        set_ctrl_val(page, EXCITATION_CLOCKRATE, x.clock_rate);
        dim_all(page, {EXCITATION_CHIRPRATE, EXCITATION_SWIFTFILE, EXCITATION_ENDFREQ}, true);
        dim_all(page, msms_fields, true);
        break;
    case excite_msms:
        band();
        // Without an MS/MS record these four fields keep their previous values.
        if (x.msms) {
            set_ctrl_val(page, EXCITATION_CLOCKRATE, 2 * x.msms->bandwidth);
            set_ctrl_val(page, EXCITATION_MSMS_DATACOUNT, static_cast<int>(x.msms->data_count));
            set_ctrl_val(page, EXCITATION_MSMS_BANDWIDTH, x.msms->bandwidth);
            set_ctrl_val(page, EXCITATION_MSMS_CUTOFF, x.msms->cutoff_frequency);
        }
        dim_all(page,
                {EXCITATION_CLOCKRATE, EXCITATION_SFELENGTH, EXCITATION_SWIFTFILE,
                 EXCITATION_CHIRPRATE},
                true);
        break;
    default: break;
    }
}

void Reset_Trigger_Page(int index)
{
    const int page = v().trigger_page;
    SequenceEvent* e = start_page(page, index, TRIGGER_CURRENT);
    if (!e)
        return;
    // Trigger controls are numbered consecutively from TRIGGER_TRIGGER_1. Example: trigger 3 is
    // TRIGGER_TRIGGER_1 + 2. An empty script label keeps the panel's own label.
    for (int n = 1; n <= kSequenceTriggers; ++n) {
        const int control = TRIGGER_TRIGGER_1 + n - 1;
        set_ctrl_val(page, control, e->triggers[static_cast<std::size_t>(n - 1)] ? 1 : 0);
        const std::string& label =
            experiment_script.trigger_labels[static_cast<std::size_t>(n - 1)];
        if (!label.empty())
            set_ctrl_attr(page, control, ATTR_LABEL_TEXT, label);
    }
}

void Reset_Voltage_Panel(int index)
{
    const int page = v().voltage_page;
    SequenceEvent* e = start_page(page, index, VOLTAGE_CURRENT);
    if (!e)
        return;
    for (int n = 1; n <= kSequenceVoltages; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        const int volt = VOLTAGE_VOLT_1 + n - 1;
        const int check = VOLTAGE_VOLTCHECK_1 + n - 1;
        set_ctrl_val(page, volt, static_cast<double>(e->voltages[i]));
        // The first event of a table sets every voltage. The enable boxes of voltages the board
        // does not have stay as the board left them.
        if (voltage_on_board(n, experiment_script.trigger_bits)) {
            set_ctrl_val(page, check, e->voltage_enabled[i] ? 1 : 0);
            // The box is dimmed for the first event of a table (index 0) and enabled for the
            // others.
            dim(page, check, index == 0);
        }
        if (!experiment_script.voltage_labels[i].empty())
            set_ctrl_attr(page, volt, ATTR_LABEL_TEXT, experiment_script.voltage_labels[i]);
    }
    const int trap = experiment_script.trap_selector;
    // The selector is shown only when the script set it. The ring has kSequenceVoltages + 1
    // entries, so values 0 to kSequenceVoltages are accepted.
    if (experiment_script.trap_selector_set)
        select_entry(page, VOLTAGE_TRAP, trap, kSequenceVoltages + 1);
    // After the page is filled, the first enable box's callback runs with a commit, whichever
    // callback is bound to it.
    call_ctrl_callback(page, VOLTAGE_VOLTCHECK_1, EVENT_COMMIT, 0, 0);
}

void fill_detection_page(int index, double version)
{
    // Above version 3 one filler runs for each digitizer present, and each does nothing unless its
    // page kind is the one kept. Example: the simulator's v3.0 files use the general page.
    if (version > 3) {
        if (digitizer.ni)
            Reset_NI_Detect_Panel(index);
        if (digitizer.tek)
            Reset_TEK_Detect_Panel(index);
        if (digitizer.hp)
            Reset_HP_Detect_Panel(index);
    } else {
        Reset_Detect_Panel(index);
    }
}

void Reset_Panels(int index, double version)
{
    // Detection comes first because start_detection's DimPanel sets the dimmed state of every
    // event page that the other fillers then write into.
    fill_detection_page(index, version);
    Reset_Excite_Panel(index);
    Reset_Trigger_Page(index);
    Reset_Voltage_Panel(index);
}

void apply_sequence_displays(const SequenceDisplayUpdates& updates)
{
    const int excite = v().excite_page;
    // Updates are applied in the order collected, each to one control. Data count goes through
    // DETECTION_DATACOUNT on whichever detection page was kept. A page refill runs only when the
    // viewer's event exists.
    for (const SequenceDisplayUpdate& u : updates) {
        switch (u.display) {
        case SequenceDisplay::experiment_count:
            set_ctrl_val(acq_panel, ACQUIRE_EXPCOUNT, static_cast<int>(u.value));
            break;
        case SequenceDisplay::event_length: set_ctrl_val(acq_panel, ACQUIRE_LENGTH, u.value); break;
        case SequenceDisplay::data_count:
            if (v().detect_page > 0)
                select_value(v().detect_page, DETECTION_DATACOUNT, u.value);
            break;
        case SequenceDisplay::status: set_ctrl_val(acq_panel, ACQUIRE_STATUS_BOX, u.text); break;
        case SequenceDisplay::excite_length:
            set_ctrl_val(excite, EXCITATION_SFELENGTH, u.value);
            break;
        case SequenceDisplay::excite_mode: select_value(excite, EXCITATION_MODE, u.value); break;
        case SequenceDisplay::excite_page_refill:
            if (shown_event(v().event))
                Reset_Excite_Panel(v().event);
            break;
        case SequenceDisplay::wave_size:
            set_ctrl_val(excite, EXCITATION_WAVESIZE, static_cast<int>(u.value));
            break;
        case SequenceDisplay::waves_available:
            set_ctrl_val(excite, EXCITATION_WAVES_AVAIL, static_cast<int>(u.value));
            break;
        case SequenceDisplay::over_64k:
            set_ctrl_val(excite, EXCITATION_OVER_64K, u.value != 0 ? 1 : 0);
            break;
        case SequenceDisplay::memory_error:
            set_ctrl_val(excite, EXCITATION_MEM_ERROR, u.value != 0 ? 1 : 0);
            break;
        }
    }
}

void apply_trigger_board(TriggerBoardBits bits)
{
    if (bits != trigger_bits_160 && bits != trigger_bits_32)
        return;  // the resource has the 96-bit board
    const int triggers = v().trigger_page;
    const int voltages = v().voltage_page;
    for (int n = 1; n <= kSequenceTriggers; ++n)
        dim(triggers, TRIGGER_TRIGGER_1 + n - 1, !trigger_on_board(n, bits));
    for (int n = 1; n <= kSequenceVoltages; ++n) {
        const bool off = !voltage_on_board(n, bits);
        dim(voltages, VOLTAGE_VOLT_1 + n - 1, off);
        dim(voltages, VOLTAGE_VOLTCHECK_1 + n - 1, off);
    }
    // On the 32-bit board, the enable boxes of voltages 3 to 8 are also cleared.
    if (bits == trigger_bits_32)
        for (int n = 3; n <= 8; ++n)
            set_ctrl_val(voltages, VOLTAGE_VOLTCHECK_1 + n - 1, 0);
}

void apply_display_units()
{
    const bool mz = v().units == units_mz;
    if (v().excite_page > 0) {
        set_ctrl_attr(v().excite_page, EXCITATION_STARTFREQ, ATTR_LABEL_TEXT,
                      mz ? "Start m/z" : "Start Frequency");
        set_ctrl_attr(v().excite_page, EXCITATION_ENDFREQ, ATTR_LABEL_TEXT,
                      mz ? "End m/z" : "End Frequency");
    }
    const int page = v().detect_page;
    int hp_ring = 0;
    // Only the general page has the Tek bandwidth label. The HP ring is on either the general page
    // or the HP page.
    if (kept(DetectPage::general)) {
        set_ctrl_attr(page, DETECTION_BANDWIDTH, ATTR_LABEL_TEXT,
                      mz ? "Low m/z for Tek" : "Bandwidth for Tek");
        hp_ring = DETECTION_HP_BW;
    } else if (kept(DetectPage::hp)) {
        hp_ring = DETECT_HP_HP_BW;
    }
    if (hp_ring) {
        set_ctrl_attr(page, hp_ring, ATTR_LABEL_TEXT, mz ? "Low m/z for HP" : "Bandwidth for HP");
        // Labels are numbered from 1 and ring entries from 0, so label p replaces entry p − 1.
        for (int p = 1; p <= kHpBandwidthEntries; ++p)
            replace_list_item(page, hp_ring, p - 1, hp_bandwidth_label(p, v().units, v().spectrum),
                              p - 1);
    }
    if (v().acq_menu > 0) {
        // The two unit items are checked so that exactly one of them shows.
        set_menu_bar_attr(v().acq_menu, ACQMENU_UNITS_MASS, ATTR_CHECKED, mz ? 1 : 0);
        set_menu_bar_attr(v().acq_menu, ACQMENU_UNITS_FREQ, ATTR_CHECKED, mz ? 0 : 1);
    }
}
