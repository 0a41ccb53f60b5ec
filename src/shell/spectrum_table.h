// The table of open spectra: 32 entries, each one spectrum with its graph window, and the
// notion of the current entry. Opening a file into the table and closing an entry live here too.
#pragma once

#include "datafiles/datafiles_state.h"
#include "datafiles/scan_params.h"
#include "shell/shell_state.h"

#include <functional>
#include <string>
#include <vector>

// Steps of opening and closing that belong to panels built elsewhere. Each does nothing
// while it is empty.
struct SpectrumTableHooks {
    // Switch off the calibration panel's walking-calibration switch.
    std::function<void()> calibration_walking_off;
    // Apply the graph preferences to the current window (1 = do not process again).
    std::function<void(int already_processed)> set_graph_attribute;
    // Put a path at the top of the recent-file list and rebuild the File menu.
    std::function<void(const std::string& path)> update_file_list;
    // Two decimals in the THRASH panel's m/z fields after a TAVIX open.
    std::function<void()> thrash_two_decimals;
    // The excited band of a record as m/z (the larger first) from its excitation script: 0, or
    // -1 when the script gives none. Unset: a processed SED pair keeps its full range.
    std::function<int(const ScanParams& record, double& high_mz, double& low_mz)> excitation_range;
    // Shows the manual phasing panel and commits its apply control, so the phased entry's
    // stored phase is applied to its halves (a processed SED pair as it opens).
    std::function<void()> apply_stored_phase;
    // True, after telling the user, when `entry` may not be closed now (a search works on it).
    std::function<bool(int entry)> refuse_close;
    // An entry is about to close: results built from its spectrum forget it before its arrays
    // go, so that a spectrum opened later into the same entry is not taken for it.
    std::function<void(const ScanParams& spectrum)> closing;
};
SpectrumTableHooks& spectrum_table_hooks();

// Registers the graph windows' callbacks and lets the readers open SED pairs into the table.
// Called once at start-up, after the user interface has started.
void connect_spectrum_table();

// Whether `entry` is an entry of the table that is in use.
bool record_in_use(int entry);
// The entries of the table that are free (the runs that open spectra of their own check their
// room with it: co-adding, Qiv).
int free_spectrum_entries();
// The current entry's record; null when there is no current entry or it is not in use.
DataRecord* current_record();

// Makes `index` the current entry (-1: none).
void set_active_entry(int index);

// Switches off the walking-calibration switch, then returns the first free entry from 0
// upward, or -1 when all 32 are in use.
int Get_New_Panel(DataRecord table[kSpectrumSlots]);
// What every opener clears in the entry it is about to read a file into: the first m/z view
// applies the HIGHMASS limit again, no pan, no SED collection, no parent; the file's kind.
void reset_entry_for_reading(DataRecord& rec, int source_kind);
// Copies the current entry into `out` and returns `out`.
DataRecord* Get_Active_Panel(DataRecord* out);
// Index of the entry whose window is `panel`, -1 when none.
int entry_of_panel(int panel);

// What the opener does with the window once the reader has filled the record.
enum class OpenDisplay {
    tavix,           // redraw, then m/z or frequency view when the file holds a spectrum
    redraw,          // redraw only
    plot_menu_item,  // the window's plot-menu item `display_item`
};

// One row of the opener table.
struct OpenerSpec {
    std::string name;   // "TAVIX", "Odyssey", ...: for messages
    std::string title;  // dialog title
    std::string default_spec;
    std::string file_types;
    int source_kind = 0;
    // Fills the record from the path: 0 on success, otherwise the reader has told the user.
    // Empty for a format that cannot be read yet.
    std::function<int(const std::string& path, ScanParams* spectrum)> reader;
    OpenDisplay display = OpenDisplay::redraw;
    int display_item = 0;
    bool tavix = false;                  // resets parent_mass, fixes THRASH decimals
    bool keep_processing_state = false;  // graph preferences without processing a phasing pair
    bool reader_stores_path = false;     // the reader keeps the path it read (the peak-list
                                         // reader reads the "_Z.pks" list of a packed scan)
    bool add_to_recent = true;           // the path goes to the recent-file list
    // The recent list keeps a path alone, and its item finds the reader again by that path
    // (recent_opener_for): a file of a kind with extensions here (lower case) is listed only
    // under one of them. Empty: a TAVIX file, listed unless its name would take it for another
    // kind; or, with `folder`, a data set folder, listed as the folder.
    std::vector<std::string> recent_extensions;
    bool folder = false;  // a data set is a folder, chosen with the folder popup
};

// Table rows of the menu's openers.
const OpenerSpec& tavix_opener();
// The TAVIX opener of the recent-file items: the window stays in the view it opens in.
const OpenerSpec& tavix_recent_opener();
const OpenerSpec& odyssey_opener();
const OpenerSpec& bruker_opener();
const OpenerSpec& xcalibur_opener();
const OpenerSpec& tirsel_opener();
const OpenerSpec& qiv_opener();
const OpenerSpec& tavix_peak_list_opener();
const OpenerSpec& pelwick_opener();

// The opener of a recent-file item: the Bruker opener for a folder, the text import or Thermo
// opener whose extension the file has, otherwise the TAVIX opener of the recent items.
const OpenerSpec& recent_opener_for(const std::string& path);

// A transient opened where the graph preferences are about to process it is first drawn
// processed: its window stays empty until then. This draws it as it stands when it is still
// waiting (the preferences did not process it, or the processing was refused); nothing
// otherwise. The preference step calls it before anything reads the window.
void draw_held_back_opening();

// Whether a path that `opener` has just read goes to the recent-file list: only when its item
// will find the same reader again. Odyssey, Tirsel and Qiv files share their extensions with
// TAVIX or with each other, so their items could not tell them apart: they are not listed.
bool listed_as_recent(const OpenerSpec& opener, const std::string& path);

// The opener of a drop type (DROP_TAVIX, DROP_ODYSSEY, DROP_BRUKER).
const OpenerSpec& drop_opener(int drop_type);

// Opens `path` into a free entry with the opener's reader and shows it in a new window
// under `parent`. Returns the entry's index, or -1 when nothing was opened (the user
// has been told why). `menu_bar`/`callback_data` are passed to the plot-menu steps.
int open_spectrum_path(const OpenerSpec& opener, const std::string& path, int parent);

// Asks for a file with the opener's dialog and opens it. -1 when cancelled or refused.
int open_spectrum_dialog(const OpenerSpec& opener, int parent);

// The double TAVIX opener: the file's first block into one entry, the block after its
// "SED:" line into a second one.
int open_double_tavix_dialog(int parent);
int open_double_tavix_path(const std::string& path, int parent);

// Closes the current entry. 0, or -1 with "No Spectrum Chosen" when none is current.
int Close_Active_Spectrum();

// A record under 3 points cannot be shown: its arrays are released, the user is told, true.
bool refuse_too_short(ScanParams& spectrum, const std::string& path);

// Releases every array of a record (the entry keeps its settings).
void release_spectrum_arrays(ScanParams& spectrum);

// Opens both halves of an SED collection: `first` is the current record as read, `partner`
// the second block. Installed as the readers' SED hook.
int open_sed_pair(ScanParams& first, SedPartner& partner);
