#include "shell/spectrum_table.h"

#include "datafiles/bruker_reader.h"
#include "datafiles/converted_binary.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/odyssey_reader.h"
#include "datafiles/peak_list_reader.h"
#include "datafiles/pelwick_reader.h"
#include "datafiles/tavix_reader.h"
#include "datafiles/thermo_raw.h"
#include "panels/plotting.h"
#include "platform/base/file_choice.h"
#include "platform/base/files.h"
#include "platform/base/memory_guard.h"
#include "platform/base/no_copy.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/base/workers.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/panels.h"
#include "shell/display_trace.h"
#include "shell/graph_windows.h"
#include "shell/zoom_float_menu.h"
#include "shell/zoom_panel.h"

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <utility>

namespace {

constexpr const char* too_many_title = "Warning";
constexpr const char* too_many_text = "Too many files open, close some files and reload.";
constexpr std::size_t max_path_length = 255;

void wait_cursor(bool on) { set_wait_cursor(on); }

// The range arithmetic of the windows needs at least three points.
bool too_short(const ScanParams& s) { return s.points < 3 || s.data.size() < 3; }

void refuse_short(const std::string& path)
{
    MessagePopup("Data Error",
                 "The file holds fewer than 3 data points and cannot be shown:\n" + path);
}

template <class T>
void release(std::vector<T>& v)
{
    std::vector<T>().swap(v);
}

OpenerSpec make(std::string name, std::string title, std::string spec, std::string types, int kind,
                OpenDisplay display, int item, bool tavix,
                std::function<int(const std::string&, ScanParams*)> reader = {})
{
    OpenerSpec o;
    o.name = std::move(name);
    o.title = std::move(title);
    o.default_spec = std::move(spec);
    o.file_types = std::move(types);
    o.source_kind = kind;
    o.reader = std::move(reader);
    o.display = display;
    o.display_item = item;
    o.tavix = tavix;
    return o;
}

// The display steps of an opener for the current entry.
void display_opened(const OpenerSpec& opener, int index)
{
    DataRecord& rec = panels[index];
    switch (opener.display) {
    case OpenDisplay::tavix:
        Update_Display(&rec);
        if (rec.spectrum.domain == domain_frequency_mz) {
            rec.axis_mode = AXIS_MASS;
            plot_menu_item(index, 17);
        } else if (rec.spectrum.domain == domain_frequency) {
            rec.axis_mode = AXIS_FREQUENCY;
            plot_menu_item(index, 18);
        }
        break;
    case OpenDisplay::redraw: Update_Display(&rec); break;
    case OpenDisplay::plot_menu_item: plot_menu_item(index, opener.display_item); break;
    }
}

// The entry whose first drawing waits for the graph preferences, with the window and the
// placeholder trace it had then: a drawing since, or another window, settles it.
struct HeldBackOpening {
    int entry = -1;
    int graph_panel = 0;
    int placeholder = -1;
};
HeldBackOpening& held_back_opening()
{
    static HeldBackOpening held;
    return held;
}

// The version 3 and 4 readers hand the focus back to the main window when they are done. When
// a new window inside the main window opens right after, that window takes the focus and the
// main window is raised and activated with it instead: each move of the keyboard focus repaints
// the whole panel it leaves or enters, and the main panel would hold the focus for no time.
class MainWindowActivation : NoCopy {
public:
    // Keeps the readers' request while the object lives.
    MainWindowActivation()
        : saved_(std::exchange(datafiles_hooks().activate_main_window, [this] { asked_ = true; }))
    {}
    ~MainWindowActivation() { restore(); }

    // Ends the keeping; the main window is activated now if a reader asked for it.
    void activate_now()
    {
        restore();
        if (std::exchange(asked_, false) && saved_)
            saved_();
    }
    // Ends the keeping; a reader's request goes to the new window `panel` of the main window,
    // which has the focus already.
    void activate_with(int panel)
    {
        restore();
        if (std::exchange(asked_, false) && saved_)
            set_active_panel(panel);
    }

private:
    void restore()
    {
        if (!restored_)
            datafiles_hooks().activate_main_window = saved_;
        restored_ = true;
    }
    bool asked_ = false;
    bool restored_ = false;
    std::function<void()> saved_;
};

int open_into_table_unguarded(const OpenerSpec& opener, const std::string& path, int parent,
                              bool add_to_recent,
                              const std::function<int(const std::string&, ScanParams*)>& reader)
{
    if (!reader) {
        NotAvailableYetPopup("Opening " + opener.name + " files");
        return -1;
    }
    wait_cursor(true);
    shell_windows.spectrum_parent_panel = parent;
    const int index = Get_New_Panel(panels);
    if (index < 0) {
        set_active_entry(-1);
        MessagePopup(too_many_title, too_many_text);
        wait_cursor(false);
        return -1;
    }
    set_active_entry(index);
    DataRecord& rec = panels[index];
    reset_entry_for_reading(rec, opener.source_kind);
    if (opener.tavix)
        rec.spectrum.parent_mass = 0;

    MainWindowActivation activation;
    if (reader(path, &rec.spectrum) != 0) {
        activation.activate_now();
        if (!rec.in_use)
            set_active_entry(-1);
        wait_cursor(false);
        return -1;
    }
    // Only a new window of the main window takes the activation over.
    if (rec.in_use || parent != parent_panel)
        activation.activate_now();
    if (!rec.in_use && too_short(rec.spectrum)) {
        activation.activate_now();
        release_spectrum_arrays(rec.spectrum);
        set_active_entry(-1);
        wait_cursor(false);
        refuse_short(path);
        return -1;
    }
    if (!opener.reader_stores_path)
        rec.spectrum.path = path.substr(0, max_path_length);
    // A plain transient in a new window, which the graph preferences may process at once: its
    // drawing as a transient waits for them (a second full drawing otherwise, never seen).
    const bool hold_back = opener.display == OpenDisplay::tavix && !rec.in_use &&
                           rec.spectrum.domain == domain_transient && phasing_mode == 0 &&
                           spectrum_table_hooks().set_graph_attribute;
    held_back_opening() = {};
    {
        // The new window's extremes and its first drawing read the samples once. An opener that
        // shows its data through a plot-menu item may read them again (a reloaded scan).
        std::optional<ExtremesScope> one_pass;
        if (opener.display != OpenDisplay::plot_menu_item)
            one_pass.emplace();
        if (!rec.in_use && Initialize_Display(&rec, parent, !hold_back) != 0) {
            activation.activate_now();
            release_spectrum_arrays(rec.spectrum);
            set_active_entry(-1);
            wait_cursor(false);
            return -1;
        }
        activation.activate_with(rec.graph_panel);
        if (hold_back)
            held_back_opening() = {index, rec.graph_panel, rec.plot_handle};
        else
            display_opened(opener, index);
    }
    if (spectrum_table_hooks().set_graph_attribute)
        spectrum_table_hooks().set_graph_attribute(opener.keep_processing_state ? phasing_mode : 0);
    draw_held_back_opening();
    if (add_to_recent && listed_as_recent(opener, path) && spectrum_table_hooks().update_file_list)
        spectrum_table_hooks().update_file_list(path);
    if (opener.tavix && spectrum_table_hooks().thrash_two_decimals)
        spectrum_table_hooks().thrash_two_decimals();
    wait_cursor(false);
    return index;
}

// The readers refuse a file too large for the memory left themselves; this catches what the
// window set-up after a read may still run out of, and leaves the entry free again.
int open_into_table(const OpenerSpec& opener, const std::string& path, int parent,
                    bool add_to_recent,
                    const std::function<int(const std::string&, ScanParams*)>& reader)
{
    try {
        return open_into_table_unguarded(opener, path, parent, add_to_recent, reader);
    } catch (const std::bad_alloc&) {
        if (active_panel >= 0 && !panels[active_panel].in_use) {
            release_spectrum_arrays(panels[active_panel].spectrum);
            set_active_entry(-1);
        }
        wait_cursor(false);
        report_not_enough_memory(path);
        return -1;
    }
}

// The graph preferences of the current window, without processing it again.
void graph_attribute_unprocessed()
{
    if (spectrum_table_hooks().set_graph_attribute)
        spectrum_table_hooks().set_graph_attribute(1);
}

// A stored pair of processed halves: both windows in m/z over the excited band, the stored
// phase applied, the pair closed for phasing, the first half in front.
void show_processed_pair(int first, int second)
{
    SpectrumTableHooks& h = spectrum_table_hooks();
    graph_attribute_unprocessed();
    set_active_entry(first);
    graph_attribute_unprocessed();

    // The m/z view comes first: a zoom given in m/z to a window still in its opening time view
    // would set a range of time values, which the switch then carries over as a wrong band.
    for (const int entry : {first, second}) {
        set_active_entry(entry);
        FloatMenuCallback(0, FLOATMENU_XAXIS_MZ, nullptr, panels[entry].graph_panel);
    }
    set_active_entry(first);
    double high = 0;
    double low = 0;
    if (h.excitation_range && h.excitation_range(panels[first].spectrum, high, low) == 0) {
        // The zoom acts on the current window: each half is made current for its own.
        for (const int entry : {first, second}) {
            set_active_entry(entry);
            Zoomexact(high, low, &panels[entry], entry);
        }
    }
    graph_attribute_unprocessed();
    phasing_mode = 0;
    set_active_entry(first);
    graph_attribute_unprocessed();
    if (h.apply_stored_phase)
        h.apply_stored_phase();
    // The cursors were placed on the first drawing, in the opening view: they start afresh in
    // the band now shown, with readouts in its units.
    for (const int entry : {second, first})
        if (record_in_use(entry))
            place_cursors_in_view(&panels[entry], true);
    show_graph_window(&panels[first]);
}

bool ask_for_file(const OpenerSpec& opener, std::string& path)
{
    if (opener.folder)
        return DirSelectPopup("", opener.title, false, path) == 1;
    std::string chosen = choose_file(opener.title, opener.default_spec, opener.file_types);
    if (chosen.empty())
        return false;
    path = std::move(chosen);
    return true;
}

}  // namespace

bool refuse_too_short(ScanParams& s, const std::string& path)
{
    if (!too_short(s))
        return false;
    release_spectrum_arrays(s);
    refuse_short(path);
    return true;
}

SpectrumTableHooks& spectrum_table_hooks()
{
    static SpectrumTableHooks hooks;
    return hooks;
}

void set_active_entry(int index)
{
    if (index < 0 || index >= kSpectrumSlots) {
        active_panel = -1;
        active_spectrum = nullptr;
        mark_current_window();
        return;
    }
    active_panel = index;
    active_spectrum = &panels[index].spectrum;
    mark_current_window();
}

bool record_in_use(int entry)
{
    return entry >= 0 && entry < kSpectrumSlots && panels[entry].in_use;
}

int free_spectrum_entries()
{
    int n = 0;
    for (const DataRecord& r : panels)
        n += r.in_use ? 0 : 1;
    return n;
}

DataRecord* current_record()
{
    return record_in_use(active_panel) ? &panels[active_panel] : nullptr;
}

void reset_entry_for_reading(DataRecord& rec, int source_kind)
{
    rec.first_mass_view = 1;
    rec.pan_offset = 0;
    rec.spectrum.sed = 0;
    rec.spectrum.parent = -1;
    rec.spectrum.source_kind = source_kind;
}

int Get_New_Panel(DataRecord table[kSpectrumSlots])
{
    if (spectrum_table_hooks().calibration_walking_off)
        spectrum_table_hooks().calibration_walking_off();
    for (int i = 0; i < kSpectrumSlots; ++i)
        if (table[i].in_use == 0)
            return i;
    return -1;
}

DataRecord* Get_Active_Panel(DataRecord* out)
{
    if (active_panel >= 0)
        *out = panels[active_panel];
    return out;
}

int entry_of_panel(int panel)
{
    if (panel <= 0)
        return -1;
    for (int i = 0; i < kSpectrumSlots; ++i)
        if (panels[i].in_use && panels[i].graph_panel == panel)
            return i;
    return -1;
}

const OpenerSpec& tavix_opener()
{
    static const OpenerSpec o = make("TAVIX", "Open TAVIX Data File", "*.dat",
                                     "*.dat;*.swf;*.Z;*.new; *.dat.new;*.hfd;*.ftd", source_tavix,
                                     OpenDisplay::tavix, 0, true, Get_Tavix_Data);
    return o;
}
const OpenerSpec& tavix_recent_opener()
{
    static const OpenerSpec o = [] {
        OpenerSpec r = tavix_opener();
        r.display = OpenDisplay::redraw;
        r.keep_processing_state = true;
        return r;
    }();
    return o;
}
const OpenerSpec& odyssey_opener()
{
    static const OpenerSpec o = [] {
        OpenerSpec r = make("Odyssey", "Open Odyssey Data File", "*.dat", "*.dat;*.Z,*.new",
                            source_odyssey, OpenDisplay::redraw, 0, false, Get_Odyssey_Data);
        // Named as TAVIX files are: a recent item would open it as one.
        r.add_to_recent = false;
        return r;
    }();
    return o;
}
const OpenerSpec& bruker_opener()
{
    static const OpenerSpec o = [] {
        OpenerSpec r = make("Bruker", "Select Directory", "", "", source_bruker,
                            OpenDisplay::redraw, 0, false, Get_Bruker_Data);
        r.folder = true;
        return r;
    }();
    return o;
}
const OpenerSpec& xcalibur_opener()
{
    // Raw files are read through their mzML conversions, which may also be chosen directly.
    static const OpenerSpec o = [] {
        OpenerSpec r = make(
            "Thermo raw", "Open Finnigan RAW Data File", "*.raw", "*.raw;*.mzML", source_thermo_raw,
            OpenDisplay::plot_menu_item, 17, false,
            [](const std::string& path, ScanParams* s) { return Get_Xcalibur_Data(path, s, 0); });
        r.recent_extensions = {".raw", ".mzml"};
        return r;
    }();
    return o;
}
const OpenerSpec& tirsel_opener()
{
    static const OpenerSpec o = [] {
        OpenerSpec r = make("Tirsel", "Open Tirsel Binary Converted Data File", "*.bin", "*.bin",
                            source_tirsel, OpenDisplay::plot_menu_item, 18, false, Get_Tirsel_Data);
        // Tirsel and Qiv files are both ".bin", and a Tirsel file has no header to tell it by.
        r.add_to_recent = false;
        return r;
    }();
    return o;
}
const OpenerSpec& qiv_opener()
{
    static const OpenerSpec o = [] {
        OpenerSpec r = make("Qiv", "Open Qiv Binary Converted Data File", "*.bin", "*.bin",
                            source_tavix, OpenDisplay::plot_menu_item, 15, false, Get_Qiv_Data);
        r.add_to_recent = false;  // a ".bin" file, as a Tirsel file is
        return r;
    }();
    return o;
}
const OpenerSpec& tavix_peak_list_opener()
{
    static const OpenerSpec o = [] {
        OpenerSpec r = make("TAVIX peak list", "Open TAVIX Peak List Files", "*.pks", "*.pks;*.Z",
                            source_peak_list, OpenDisplay::plot_menu_item, 19, false,
                            [](const std::string& chosen, ScanParams* spectrum) {
                                std::string path = chosen;
                                return Get_Tavix_Peak_List(path, spectrum);
                            });
        r.reader_stores_path = true;
        r.recent_extensions = {".pks"};
        return r;
    }();
    return o;
}
const OpenerSpec& pelwick_opener()
{
    static const OpenerSpec o = [] {
        OpenerSpec r =
            make("Pelwick TOF", "Open Pelwick TOF Files", "*.txt", "*.txt", source_peak_list,
                 OpenDisplay::plot_menu_item, 19, false, Get_Pelwick_TOF);
        r.reader_stores_path = true;
        r.recent_extensions = {".txt"};
        return r;
    }();
    return o;
}

const OpenerSpec& recent_opener_for(const std::string& path)
{
    // A Bruker data set is listed as its folder; the reader names the "fid" it misses.
    if (folder_exists(path))
        return bruker_opener();
    const std::string extension = to_lower(path_extension(path));
    for (const OpenerSpec* o : {&pelwick_opener(), &tavix_peak_list_opener(), &xcalibur_opener()})
        if (std::ranges::find(o->recent_extensions, extension) != o->recent_extensions.end())
            return *o;
    return tavix_recent_opener();
}

void draw_held_back_opening()
{
    const HeldBackOpening held = std::exchange(held_back_opening(), HeldBackOpening{});
    if (!record_in_use(held.entry))
        return;
    DataRecord& rec = panels[held.entry];
    if (rec.graph_panel != held.graph_panel || rec.plot_handle != held.placeholder)
        return;
    ExtremesScope one_pass;
    Set_Global_MinMax(&rec);
    rec.local_y_min = rec.y_min;
    rec.local_y_max = rec.y_max;
    Update_Display(&rec);
}

bool listed_as_recent(const OpenerSpec& opener, const std::string& path)
{
    if (!opener.add_to_recent)
        return false;
    if (opener.folder)
        return folder_exists(path);
    if (!opener.recent_extensions.empty())
        return std::ranges::find(opener.recent_extensions, to_lower(path_extension(path))) !=
               opener.recent_extensions.end();
    // A TAVIX file under another kind's name would reopen as that kind.
    return &recent_opener_for(path) == &tavix_recent_opener();
}

const OpenerSpec& drop_opener(int drop_type)
{
    switch (drop_type) {
    case DROP_ODYSSEY: return odyssey_opener();
    case DROP_BRUKER: return bruker_opener();
    default: return tavix_opener();
    }
}

int open_spectrum_path(const OpenerSpec& opener, const std::string& path, int parent)
{
    return open_into_table(opener, path, parent, opener.add_to_recent, opener.reader);
}

int open_spectrum_dialog(const OpenerSpec& opener, int parent)
{
    if (!opener.reader) {
        NotAvailableYetPopup("Opening " + opener.name + " files");
        return -1;
    }
    std::string path;
    if (!ask_for_file(opener, path))
        return -1;
    return open_spectrum_path(opener, path, parent);
}

int open_double_tavix_path(const std::string& path, int parent)
{
    const OpenerSpec& o = tavix_opener();
    const int first = open_into_table(o, path, parent, false, Get_Tavix_Data);
    if (first < 0)
        return -1;
    const int second = open_into_table(o, path, parent, true, Get_Tavix_Data_SED);
    return second < 0 ? -1 : first;
}

int open_double_tavix_dialog(int parent)
{
    std::string path;
    if (!ask_for_file(tavix_opener(), path))
        return -1;
    return open_double_tavix_path(path, parent);
}

void release_spectrum_arrays(ScanParams& s)
{
    release(s.x_axis);
    release(s.peaks);
    s.peak_count = 0;
    release(s.data);
    release(s.data2);
    release(s.real64);
    release(s.imag64);
    release(s.real);
    release(s.imag);
    release(s.phase);
    release(s.lc_files);
    s.lc_file_count = 0;
}

namespace {

// A trace drawn point by point (an explicit m/z axis is never reduced) is as long as its
// spectrum; the last-drawn buffers go with the spectrum instead of holding its size until the
// next large redraw. Replies that read them notice the change and stop.
void release_large_screen_view()
{
    constexpr std::size_t keep = std::size_t{1} << 16;
    if (screen_view_x.capacity() <= keep && screen_view_y.capacity() <= keep)
        return;
    std::vector<double>(2, 0.0).swap(screen_view_x);
    std::vector<float>(2, 0.0f).swap(screen_view_y);
    screen_view_count = 2;
}

}  // namespace

int Close_Active_Spectrum()
{
    if (!current_record()) {
        MessagePopup("Operator Error", "No Spectrum Chosen");
        return -1;
    }
    const int index = active_panel;
    if (refuse_claimed_entry(index))
        return -1;
    if (spectrum_table_hooks().refuse_close && spectrum_table_hooks().refuse_close(index))
        return -1;
    DataRecord& rec = panels[index];
    if (spectrum_table_hooks().closing)
        spectrum_table_hooks().closing(rec.spectrum);
    release_spectrum_arrays(rec.spectrum);
    discard_graph_window(&rec);
    release_large_screen_view();
    rec.in_use = 0;
    rec.graph_panel = 0;
    rec.plot_handle = -1;
    rec.spectrum.sed = 0;
    phasing_mode = 0;
    // A phasing pair must not name an entry that no longer holds its spectrum.
    if (phased_data == index)
        phased_data = -1;
    if (partner_data == index)
        partner_data = -1;
    if (background_data == index)
        background_data = -1;

    int next = -1;
    for (int i = kSpectrumSlots - 1; i >= 0; --i)
        if (panels[i].in_use) {
            next = i;
            break;
        }
    set_active_entry(next);
    if (next >= 0)
        show_graph_window(&panels[next]);
    return 0;
}

int open_sed_pair(ScanParams& first, SedPartner& partner)
{
    int first_index = active_panel;
    if (first_index < 0 || &panels[first_index].spectrum != &first) {
        for (int i = 0; i < kSpectrumSlots; ++i)
            if (&panels[i].spectrum == &first)
                first_index = i;
    }
    if (first_index < 0 || &panels[first_index].spectrum != &first) {
        MessagePopup("SED Collection",
                     "The halves of an SED collection can only be opened into the spectrum table.");
        return -1;
    }
    if (too_short(first)) {
        refuse_short(first.path);
        return -1;
    }
    set_active_entry(first_index);
    phased_data = first_index;
    if (Initialize_Display(&panels[first_index], shell_windows.spectrum_parent_panel) != 0)
        return -1;

    const int second = Get_New_Panel(panels);
    if (second < 0) {
        // Nothing to phase against: the first half stays open on its own.
        MessagePopup(too_many_title, too_many_text);
        phased_data = -1;
        partner_data = -1;
        phasing_mode = 0;
        set_active_entry(first_index);
        return 0;
    }
    const bool processed = partner.processed;
    set_active_entry(second);
    DataRecord& p = panels[second];
    p.first_mass_view = 1;
    p.pan_offset = 0;
    p.spectrum = std::move(partner.params);
    // The second block is read only now that it has an entry to go to.
    if (partner.read && partner.read(p.spectrum, first) != 0) {
        release_spectrum_arrays(p.spectrum);
        phased_data = -1;
        partner_data = -1;
        phasing_mode = 0;
        set_active_entry(first_index);
        return 0;
    }
    p.spectrum.parent = -1;
    p.spectrum.source_kind = source_tavix;
    p.spectrum.sed = 1;
    p.spectrum.phase_zero = 0;
    p.spectrum.zero_degrees = 0;
    p.spectrum.phase_first = 0;
    p.spectrum.phase_intercept = 0;
    // Partner arrays follow the first half's count.
    p.spectrum.data.resize(static_cast<std::size_t>(std::max(0, p.spectrum.points)), 0.0f);
    partner_data = second;
    if (Initialize_Display(&p, shell_windows.spectrum_parent_panel) != 0) {
        release_spectrum_arrays(p.spectrum);
        partner_data = -1;
        phasing_mode = 0;
        set_active_entry(first_index);
        return 0;
    }
    Update_Display(&p);
    if (!processed) {
        graph_attribute_unprocessed();
        set_active_entry(first_index);
        phasing_mode = 1;
        show_graph_window(&panels[first_index]);
        return 0;
    }
    show_processed_pair(first_index, second);
    return 0;
}
