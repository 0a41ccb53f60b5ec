/*
 * Runs the Mascot panel: it moves settings between the panel's controls and MascotSettings, keeps
 * the profile list in step with Mascot.ini, and builds submissions from those settings plus the
 * peak list currently on screen. Every profile command first makes sure the list has been read
 * from Mascot.ini (the shared mascot_profiles_read flag), because writeMascotINI saves whatever
 * the list holds at that moment. Store, Submit and writeMascotINI each replace a whole file
 * atomically and report errno on failure. Submit also copies the same text into the configured
 * inbox folder. MascotCB and MascotRunCallback dispatch commit events to these steps.
 */
#include "deconv/ui/mascot_panel.h"

#include "deconv/deconv_state.h"
#include "deconv/mascot_files.h"
#include "panels/Mascot.h"
#include "panels/dadereri.h"
#include "peaks/peaks_state.h"
#include "platform/base/file_choice.h"
#include "platform/base/files.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kSubmitTitle = "Submit Query";

// project_dir is read on each call, so the path follows the current program folder.
std::string mascot_ini_path() { return join_path(project_dir, kMascotIniName); }

// A saved errno of 0 yields a fixed phrase rather than the text strerror gives for 0.
std::string errno_text(int saved) { return saved ? std::strerror(saved) : "the write failed"; }

// The label of a ring's or list's current item ("" when none).
std::string current_label(int panel, int control)
{
    // A failed index read, or no selection (index -1), leaves the label empty.
    int index = -1;
    std::string label;
    if (get_ctrl_index(panel, control, index) >= 0 && index >= 0)
        get_list_label(panel, control, index, label);
    return label;
}

// The index of the first item with this label, -1 when none has it.
int index_of_label(int panel, int control, const std::string& label)
{
    int count = 0;
    get_num_list_items(panel, control, count);
    // The scan is linear; when labels repeat, the first matching item wins.
    for (int i = 0; i < count; ++i) {
        std::string item;
        if (get_list_label(panel, control, i, item) >= 0 && item == label)
            return i;
    }
    return -1;
}

std::vector<std::string> checked_labels(int panel, int control)
{
    std::vector<std::string> labels;
    int count = 0;
    get_num_list_items(panel, control, count);
    for (int i = 0; i < count; ++i) {
        // An item is kept only when both the check query and the label read succeed and the item
        // is checked.
        int checked = 0;
        std::string label;
        if (is_list_item_checked(panel, control, i, checked) >= 0 && checked &&
            get_list_label(panel, control, i, label) >= 0)
            labels.push_back(label);
    }
    return labels;
}

MascotSettings settings_from_panel(int panel)
{
    MascotSettings s;
    s.search_title = ctrl_string(panel, MASCOT_SEARCH_TITLE);
    s.fragment_tolerance = ctrl_double(panel, MASCOT_MS_MS_TOL);
    s.tolerance_unit = current_label(panel, MASCOT_MS_MS_TOL_SCALE);
    s.fixed_mods = checked_labels(panel, MASCOT_FIXED_MOD);
    s.variable_mods = checked_labels(panel, MASCOT_VARIABLE_MOD);
    // If both switches are on, MONOISO wins; if neither is on, the mass type is none.
    if (ctrl_int(panel, MASCOT_MONOISO))
        s.mass = MascotMassType::monoisotopic;
    else if (ctrl_int(panel, MASCOT_AVERAGE))
        s.mass = MascotMassType::average;
    else
        s.mass = MascotMassType::none;
    s.name = ctrl_string(panel, MASCOT_NAME);
    s.email = ctrl_string(panel, MASCOT_EMAIL);
    s.peptide_charge = current_label(panel, MASCOT_PEPTIDE_CHARGE);
    s.precursor = ctrl_double(panel, MASCOT_PRECURSOR);
    return s;
}

// Labels that match no item select or check nothing.
void settings_to_panel(int panel, const MascotSettings& s)
{
    set_ctrl_val(panel, MASCOT_SEARCH_TITLE, s.search_title);
    set_ctrl_val(panel, MASCOT_MS_MS_TOL, s.fragment_tolerance);
    if (const int i = index_of_label(panel, MASCOT_MS_MS_TOL_SCALE, s.tolerance_unit); i >= 0)
        set_ctrl_index(panel, MASCOT_MS_MS_TOL_SCALE, i);
    // Modifications are only ever checked, never unchecked, so an exact load needs the lists
    // cleared first, as loadProfile does through resetCtrl.
    for (const std::string& m : s.fixed_mods)
        if (const int i = index_of_label(panel, MASCOT_FIXED_MOD, m); i >= 0)
            check_list_item(panel, MASCOT_FIXED_MOD, i, 1);
    for (const std::string& m : s.variable_mods)
        if (const int i = index_of_label(panel, MASCOT_VARIABLE_MOD, m); i >= 0)
            check_list_item(panel, MASCOT_VARIABLE_MOD, i, 1);
    // When the mass type is none, the mass pair is left as the panel had it.
    if (s.mass != MascotMassType::none) {
        const bool mono = s.mass == MascotMassType::monoisotopic;
        set_ctrl_val(panel, MASCOT_MONOISO, mono ? 1 : 0);
        set_ctrl_val(panel, MASCOT_AVERAGE, mono ? 0 : 1);
    }
    set_ctrl_val(panel, MASCOT_NAME, s.name);
    set_ctrl_val(panel, MASCOT_EMAIL, s.email);
    if (const int i = index_of_label(panel, MASCOT_PEPTIDE_CHARGE, s.peptide_charge); i >= 0)
        set_ctrl_index(panel, MASCOT_PEPTIDE_CHARGE, i);
    set_ctrl_val(panel, MASCOT_PRECURSOR, s.precursor);
}

// The rows of the peak list on screen: their m/z and scaled abundance as the hidden value lists
// show them. Empty when no peak list is shown.
std::vector<MascotPeak> visible_peak_list()
{
    std::vector<MascotPeak> peaks;
    int shown = 0;
    // Both handles must be positive and valid, and the peak list must be visible; any failure
    // returns no peaks, which Submit reports as having no peak list.
    if (peaklist2_panel <= 0 || !is_panel_handle(peaklist2_panel) || peak_values_panel <= 0 ||
        !is_panel_handle(peak_values_panel) ||
        get_panel_attr(peaklist2_panel, ATTR_VISIBLE, shown) < 0 || !shown)
        return peaks;
    int rows = 0, centroids = 0, abundances = 0;
    get_num_list_items(peaklist2_panel, PEAKLIST2_NUMBER, rows);
    get_num_list_items(peak_values_panel, PEAKLIST_CENTROID, centroids);
    get_num_list_items(peak_values_panel, PEAKLIST_SCALED_ABUNDANCE, abundances);
    // Rows the hidden lists do not hold (they are rebuilt together) are left out.
    rows = std::min({rows, centroids, abundances});
    for (int i = 0; i < rows; ++i) {
        std::string mz_text, abundance_text;
        get_list_label(peak_values_panel, PEAKLIST_CENTROID, i, mz_text);
        get_list_label(peak_values_panel, PEAKLIST_SCALED_ABUNDANCE, i, abundance_text);
        MascotPeak p;
        // Each row pairs the centroid and scaled-abundance labels at the same index, parsed from
        // their display text.
        scan_double(mz_text, p.mz);
        scan_double(abundance_text, p.abundance);
        peaks.push_back(p);
    }
    return peaks;
}

std::vector<std::string> listed_profile_paths(int panel)
{
    std::vector<std::string> paths;
    int count = 0;
    get_num_list_items(panel, MASCOT_PROFILE, count);
    for (int i = 0; i < count; ++i) {
        std::string path;
        // The item's value holds the full path, while its label is the short name made by
        // mascot_profile_label.
        get_list_value(panel, MASCOT_PROFILE, i, path);
        paths.push_back(path);
    }
    return paths;
}

bool profile_listed(int panel, const std::string& path)
{
    for (const std::string& p : listed_profile_paths(panel))
        if (p == path)
            return true;
    return false;
}

// A path with a line break cannot be written into Mascot.ini as one line.
bool listable_path(const std::string& path)
{
    if (path.find_first_of("\r\n") == std::string::npos)
        return true;
    MessagePopup("Profiles", "A profile whose path holds a line break cannot be listed:\n" + path);
    return false;
}

// Appends the profile unless its path is listed, and saves the list.
void list_profile(int panel, const std::string& path)
{
    if (!listable_path(path))
        return;
    WaitCursor wait;
    // A path that is already listed is neither added twice nor causes Mascot.ini to be rewritten.
    if (profile_listed(panel, path))
        return;
    // Index -1 appends at the end; the label is derived from the path, and the value keeps the
    // path itself.
    insert_list_item(panel, MASCOT_PROFILE, -1, mascot_profile_label(path), path);
    writeMascotINI();
}

// The profile list is read before anything can change it, so that a write never drops the
// profiles saved in an earlier run.
void ensure_profiles_read()
{
    if (!mascot_profiles_read)
        initializeMascot();
}

bool choose_profile(const char* title, int kind, std::string& path)
{
    // An empty result is taken to mean no file was chosen.
    path = choose_file(title, "*.pfl", "*.pfl", kind);
    return !path.empty();
}

void add_command(int panel)
{
    ensure_profiles_read();
    std::string path;
    if (!choose_profile("Add Profile", VAL_LOAD_BUTTON, path))
        return;
    list_profile(panel, path);
}

void store_command(int panel)
{
    ensure_profiles_read();
    std::string path;
    if (!choose_profile("Store Profile", VAL_SAVE_BUTTON, path))
        return;
    // A name typed without its extension gets ".pfl": the list labels a profile by its file name
    // less those four characters. The dialog did not ask about that file, so this does.
    if (path_extension(path).empty()) {
        path += ".pfl";
        // Only the extension-less case asks: "run1" becomes "run1.pfl", and if that file exists
        // the user must confirm before it is replaced.
        if (file_exists(path) &&
            !ConfirmPopup("Store Profile", path + " already exists. Replace it?"))
            return;
    }
    // storeProfile clears errno before writing, so the errno read here reflects that write.
    if (!storeProfile(path)) {
        MessagePopup("Store Profile",
                     "Could not write the profile " + path + ": " + errno_text(errno));
        return;
    }
    list_profile(panel, path);
}

void remove_command(int panel)
{
    ensure_profiles_read();
    int index = -1;
    // With no profile selected (index -1) there is nothing to remove.
    if (get_ctrl_index(panel, MASCOT_PROFILE, index) < 0 || index < 0)
        return;
    std::string label;
    get_list_label(panel, MASCOT_PROFILE, index, label);
    if (!ConfirmPopup("Delete Profile",
                      "Are you sure you want to delete \"" + label + "\" from the Profiles list?"))
        return;
    // One item is removed, then Mascot.ini is rewritten so the removal lasts beyond this run.
    delete_list_item(panel, MASCOT_PROFILE, index, 1);
    writeMascotINI();
}

void submit_query(int panel)
{
    // Every missing field is collected so one message lists them all; a failed checked-count query
    // counts as missing.
    std::string missing;
    if (ctrl_string(panel, MASCOT_NAME).empty())
        missing += "          - Name\n";
    if (ctrl_string(panel, MASCOT_EMAIL).empty())
        missing += "          - Email\n";
    if (ctrl_string(panel, MASCOT_SEARCH_TITLE).empty())
        missing += "          - Search Title\n";
    int checked = 0;
    if (get_num_checked_items(panel, MASCOT_FIXED_MOD, checked) < 0 || checked == 0)
        missing += "          - Fixed Modifications\n";
    checked = 0;
    if (get_num_checked_items(panel, MASCOT_VARIABLE_MOD, checked) < 0 || checked == 0)
        missing += "          - Variable Modifications\n";
    if (!missing.empty()) {
        MessagePopup("Missing Fields", "The following required fields are missing:\n" + missing);
        return;
    }
    // Without an inbox folder nothing is written, not even the local copy.
    const std::string inbox = shell_settings.mascot_inbox;
    if (inbox.empty()) {
        MessagePopup(kSubmitTitle, "No inbox folder is set (MASCOTINBOX in dadereri.ini).");
        return;
    }
    const std::vector<MascotPeak> peaks = visible_peak_list();
    if (peaks.empty()) {
        MessagePopup(kSubmitTitle, "There is no peak list to submit.");
        return;
    }
    // The engine takes only this one name: a submission it has not taken yet would be lost.
    if (mascot_submission_waiting(inbox) &&
        !ConfirmPopup(kSubmitTitle, "A submission is still waiting in the inbox. Replace it?"))
        return;
    // The local copy is written first; if that write fails, nothing reaches the inbox.
    const std::string text = format_mascot_file(settings_from_panel(panel), peaks);
    const std::string local = join_path(project_dir, kMascotSubmissionName);
    if (write_text_file_atomic(local, text) != 0) {
        MessagePopup(kSubmitTitle,
                     "Could not write the submission to " + local + ": " + errno_text(errno));
        return;
    }
    std::string reason;
    // A nonzero return means the inbox copy failed, with the cause in `reason`; the local copy
    // stays in place.
    if (submit_to_mascot_inbox(inbox, text, reason) != 0)
        MessagePopup(kSubmitTitle, "Could not copy the submission into " + inbox + ": " + reason);
}

}  // namespace

// A handle <= 0 means the panel is not available, and callers such as show_mascot_panel return
// early on it.
int mascot_panel_handle() { return panel_handle("Mascot.uir", MASCOT); }

void show_mascot_panel()
{
    const int panel = mascot_panel_handle();
    if (panel <= 0)
        return;
    // Reading the profiles before the panel is shown means the list is filled on its first
    // display.
    ensure_profiles_read();
    display_panel(panel);
}

void MascotMenuCallback(int, int, void*, int) { show_mascot_panel(); }

int storeProfile(const std::string& path)
{
    // errno is zeroed so that a failure reports this write's cause rather than a stale one.
    errno = 0;
    // The profile includes the peak list visible at this moment, which is empty when none is
    // shown.
    const std::string text =
        format_mascot_file(settings_from_panel(mascot_panel_handle()), visible_peak_list());
    // Converts write_text_file_atomic's 0-on-success into the 1/0 result callers test.
    return write_text_file_atomic(path, text) == 0 ? 1 : 0;
}

int resetCtrl()
{
    const int panel = mascot_panel_handle();
    // The defaults are empty texts, no modifications checked, charge item 1, tolerance 1.0 in the
    // first unit, precursor 0 and monoisotopic mass.
    set_ctrl_val(panel, MASCOT_NAME, "");
    set_ctrl_val(panel, MASCOT_EMAIL, "");
    set_ctrl_val(panel, MASCOT_SEARCH_TITLE, "");
    for (int list : {MASCOT_FIXED_MOD, MASCOT_VARIABLE_MOD}) {
        int count = 0;
        get_num_list_items(panel, list, count);
        for (int i = 0; i < count; ++i)
            check_list_item(panel, list, i, 0);
    }
    set_ctrl_index(panel, MASCOT_PEPTIDE_CHARGE, 1);
    set_ctrl_val(panel, MASCOT_MS_MS_TOL, 1.0);
    set_ctrl_index(panel, MASCOT_MS_MS_TOL_SCALE, 0);
    set_ctrl_val(panel, MASCOT_PRECURSOR, 0.0);
    set_ctrl_val(panel, MASCOT_MONOISO, 1);
    set_ctrl_val(panel, MASCOT_AVERAGE, 0);
    return 1;
}

int loadProfile(int index)
{
    const int panel = mascot_panel_handle();
    // Resetting first means fields a profile leaves out keep their defaults rather than the
    // previous profile's values.
    resetCtrl();
    std::string path;
    // A bad index or a missing file returns quietly, leaving the panel reset.
    if (get_list_value(panel, MASCOT_PROFILE, index, path) < 0 || !file_exists(path))
        return 1;
    MascotSettings settings;
    if (!read_mascot_profile(path, settings)) {
        MessagePopup("Load Profile", "The profile could not be read:\n" + path);
        return 1;
    }
    settings_to_panel(panel, settings);
    return 1;
}

void writeMascotINI()
{
    const std::string path = mascot_ini_path();
    // errno is cleared so the message names the cause of this write's failure.
    errno = 0;
    if (write_text_file_atomic(path,
                               format_mascot_ini(listed_profile_paths(mascot_panel_handle()))) != 0)
        MessagePopup("Profiles", "Could not write " + path + ": " + errno_text(errno) +
                                     "\nThe profile list will not be kept after this run.");
}

int readMascotINI()
{
    const int panel = mascot_panel_handle();
    // The list is cleared first so that reading again does not duplicate entries.
    clear_list(panel, MASCOT_PROFILE);
    const std::string path = mascot_ini_path();
    std::vector<MascotProfileEntry> entries;
    if (!read_mascot_ini(path, entries))
        MessagePopup("Profiles", "The profile list could not be read from " + path + ".");
    // Whatever entries the read produced are listed, even after a failed read.
    for (const MascotProfileEntry& e : entries)
        insert_list_item(panel, MASCOT_PROFILE, -1, e.label, e.path);
    return 1;
}

int initializeMascot()
{
    // The flag is set before reading, so ensure_profiles_read will not try again in this run even
    // if the read fails.
    mascot_profiles_read = 1;
    // A missing Mascot.ini is created at once from an empty list, so later writes have a file to
    // replace.
    if (!file_exists(mascot_ini_path())) {
        clear_list(mascot_panel_handle(), MASCOT_PROFILE);
        writeMascotINI();
        return 1;
    }
    return readMascotINI();
}

int MascotCB(int panel, int control, int event, void*, int, int)
{
    // Only commit events act; every other event returns 0 untouched.
    if (event != EVENT_COMMIT)
        return 0;
    switch (control) {
    case MASCOT_LOAD: {
        int index = -1;
        // Load acts only when a profile is selected in the list.
        if (get_ctrl_index(panel, MASCOT_PROFILE, index) >= 0 && index >= 0)
            loadProfile(index);
        break;
    }
    case MASCOT_ADD: add_command(panel); break;
    case MASCOT_REMOVE: remove_command(panel); break;
    case MASCOT_STORE: store_command(panel); break;
    // The pair works as radio buttons: one of them is always on.
    case MASCOT_MONOISO:
        set_ctrl_val(panel, MASCOT_MONOISO, 1);
        set_ctrl_val(panel, MASCOT_AVERAGE, 0);
        break;
    case MASCOT_AVERAGE:
        set_ctrl_val(panel, MASCOT_AVERAGE, 1);
        set_ctrl_val(panel, MASCOT_MONOISO, 0);
        break;
    case MASCOT_RESETCTRL: resetCtrl(); break;
    case MASCOT_CANCEL: hide_panel(panel); break;
    default: break;
    }
    return 0;
}

int MascotRunCallback(int panel, int control, int event, void*, int, int)
{
    // Submission runs only on a commit of the Run button.
    if (event == EVENT_COMMIT && control == MASCOT_RUN)
        submit_query(panel);
    return 0;
}

void register_mascot_callbacks()
{
    register_ctrl_callback("MascotCB", MascotCB);
    register_ctrl_callback("MascotRunCallback", MascotRunCallback);
    register_menu_callback("MascotMenuCallback", MascotMenuCallback);
}
