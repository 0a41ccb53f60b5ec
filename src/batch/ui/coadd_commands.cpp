/*
 * Co-adds a list of spectrum files that the user chooses into one spectrum and shows the result.
 * co_add takes the files, the long-run guard and the progress panel, then runs one of two paths.
 * On the transient path, the first Odyssey or TAVIX file that can be read becomes the base record,
 * and each later file is read into a scratch record and added to a CoAddSum. On the SED path, each
 * file opens an entry pair in the table; the first pair is kept, and each later pair is added to a
 * CoAddPairSum and then closed. During every read a ReasonSink turns popups into the file's
 * failure reason, and a Stop press reaches the loops through coadd_stop.
 */
#include "batch/ui/coadd_commands.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_state.h"
#include "batch/coadd.h"
#include "batch/ui/run_panels.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/odyssey_reader.h"
#include "datafiles/tavix_reader.h"
#include "panels/batch.h"
#include "platform/base/console.h"
#include "platform/base/file_choice.h"
#include "platform/base/no_copy.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/base/workers.h"
#include "platform/ui/ui.h"
#include "shell/graph_windows.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

namespace {

constexpr const char* kTooManyTitle = "Warning";
constexpr const char* kTooManyText = "Too many files open, close some files and reload.";

enum class Kind { odyssey, tavix, sed, sed_frequency };

struct Dialog {
    const char* spec;
    const char* types;
    const char* title;
};

Dialog dialog_of(Kind kind)
{
    switch (kind) {
    case Kind::odyssey: return {"*.z", "", "Open Multiple Files"};
    case Kind::tavix:
    case Kind::sed: return {"*.dat", "*.dat;*.Z", "Open Multiple TAVIX Files"};
    case Kind::sed_frequency: return {"*.ftd", "*.dat;*.Z; *ftd", "Open Multiple TAVIX Files"};
    }
    // Reached only for a value outside the four kinds.
    return {"*.*", "", ""};
}

// True only while run_pairs or run_transients runs; AddProgressCallback then treats Close as a
// request to stop instead of closing the panel.
bool running = false;

// Returns the last component after a slash or backslash, or the whole path if it has neither; for
// example, "d/x.dat" gives "x.dat".
std::string file_name(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// While a file is read, the reader's messages become the reason the file failed: a run over
// many files must not wait on a popup. A question takes its default answer.
class ReasonSink : NoCopy {
public:
    // The current backend is taken out and kept, so it can be restored later and used as the base
    // of the quiet one.
    ReasonSink() : previous_(set_popup_backend({}))
    {
        // Starting from a copy keeps every hook that is not replaced below working as before.
        PopupBackend quiet = previous_;
        quiet.message = [this](const std::string& title, const std::string& text) {
            note(title, text);
        };
        // Each replaced hook records the message and answers as if declined or cancelled: confirm
        // gives 0, prompt gives -1, and file selection gives VAL_NO_FILE_SELECTED or 0.
        quiet.confirm = [this](const std::string& title, const std::string& text) {
            note(title, text);
            return 0;
        };
        quiet.prompt = [this](const std::string& title, const std::string& text, std::string&,
                              int) {
            note(title, text);
            return -1;
        };
        quiet.generic = [this](const std::string& title, const std::string& text,
                               const std::vector<std::string>&) {
            note(title, text);
            return 0;
        };
        quiet.file_select = [this](const FileSelectRequest& req, std::string&) {
            note(req.title, "no file is chosen while files are co-added");
            return static_cast<int>(VAL_NO_FILE_SELECTED);
        };
        quiet.multi_file_select = [this](const FileSelectRequest& req, std::vector<std::string>&) {
            note(req.title, "no file is chosen while files are co-added");
            return 0;
        };
        quiet.dir_select = [this](const std::string&, const std::string& title, bool,
                                  std::string&) {
            note(title, "no folder is chosen while files are co-added");
            return 0;
        };
        set_popup_backend(std::move(quiet));
    }
    // The previous backend is put back however the read's scope is left.
    ~ReasonSink() { set_popup_backend(std::move(previous_)); }

    // The first message of the read, or `fallback` when it said nothing.
    std::string reason(const std::string& fallback) const
    {
        return first_.empty() ? fallback : first_;
    }

private:
    void note(const std::string& title, const std::string& text)
    {
        // Newlines become spaces so the reason fits on one console line and one list item; for
        // example, title "Error" and text "bad\nheader" give "Error: bad header".
        std::string line = title.empty() ? text : title + ": " + text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        if (first_.empty())
            first_ = line;
    }

    PopupBackend previous_;
    std::string first_;
};

// The progress panel's rows and slide.
struct Progress {
    // tried drives the panel's ADD_FINISHED slide; failures decides whether the panel stays open
    // at the end.
    int tried = 0;
    int failures = 0;

    // value is the number stored with the list item, and the failure is counted before it is
    // logged.
    void failed(const std::string& path, int value, const std::string& reason)
    {
        ++failures;
        console_print("Add Spectra: " + file_name(path) + ": " + reason + "\n");
        if (loaded(add_panel))
            insert_list_item(add_panel, ADD_BADFILES, -1, file_name(path) + ": " + reason, value);
    }
    void added(const std::string& path, int value, const std::string& note = {})
    {
        const std::string label = file_name(path) + (note.empty() ? "" : " (" + note + ")");
        console_print("Add Spectra: " + label + ": added\n");
        if (loaded(add_panel))
            insert_list_item(add_panel, ADD_GOODFILES, -1, label, value);
    }
    // The file after the first: added to the sum unless `why` says why not.
    void summed(const std::string& path, int files_added, const std::string& why,
                const std::string& note = {})
    {
        // An empty why means sum.add took the file.
        if (why.empty())
            added(path, files_added, note);
        else
            failed(path, failures + 1, why);
    }
    void step()
    {
        ++tried;
        if (loaded(add_panel))
            set_ctrl_val(add_panel, ADD_FINISHED, tried);
    }
};

// Events between files; true when Stop was pressed, said with the count of files not tried.
bool stop_pressed(std::size_t i, int n)
{
    // Lets the panel's callback run, which is how a Stop press sets coadd_stop; for example, n =
    // 10 and i = 4 prints "6 of 10 files not tried".
    ProcessSystemEvents();
    if (!coadd_stop)
        return false;
    console_printf("Add Spectra: stopped; %d of %d files not tried.\n", n - static_cast<int>(i), n);
    return true;
}

void discard_add_panel() { discard_run_panel(add_panel); }

bool open_add_panel(int files)
{
    // Any panel left over from an earlier run is dropped first.
    discard_add_panel();
    if (!load_run_panel(add_panel, "batch.uir", ADD, "Add Spectra",
                        "The progress panel could not be loaded."))
        return false;
    // The slide's maximum is at least 1, even for an empty list.
    set_ctrl_attr(add_panel, ADD_FINISHED, ATTR_MAX_VALUE, std::max(files, 1));
    display_panel(add_panel);
    return true;
}

// Stop dimmed, Close undimmed; the panel goes at once unless a file failed (its list is then
// worth reading).
void end_panel(const Progress& p)
{
    if (!loaded(add_panel))
        return;
    set_ctrl_attr(add_panel, ADD_STOP, ATTR_DIMMED, 1);
    set_ctrl_attr(add_panel, ADD_CLOSE, ATTR_DIMMED, 0);
    if (p.failures == 0)
        discard_add_panel();
}

// The display preferences, as the openers apply them (1: do not process again).
void graph_attribute(int already_processed)
{
    // When the hook is unset, nothing is applied.
    if (spectrum_table_hooks().set_graph_attribute)
        spectrum_table_hooks().set_graph_attribute(already_processed);
}

void title_sum(const DataRecord& rec, int files)
{
    if (loaded(rec.graph_panel))
        set_panel_attr(rec.graph_panel, ATTR_TITLE, c_sprintf("Sum of %i Files", files));
}

// The run's own Close of an entry it opened.
void close_entry(int entry)
{
    // An entry that is no longer in use is skipped, so an entry already closed is not closed
    // again.
    if (!record_in_use(entry))
        return;
    LongRunOwnPress own;
    set_active_entry(entry);
    Close_Active_Spectrum();
}

// ---- Odyssey and TAVIX transients: two private records, a window at the end --------------------

int read_file(Kind kind, const std::string& path, ScanParams& rec, std::string& reason)
{
    ReasonSink sink;
    int rc = -1;
    if (kind == Kind::odyssey) {
        rec.source_kind = source_odyssey;
        rc = Get_Odyssey_Data(path, &rec);
    } else {
        rec.source_kind = source_tavix;
        rc = Get_Tavix_Data(path, &rec);
    }
    // A failed read takes the sink's first message; a read that succeeds but has no points or an
    // empty data array still fails, with rc set to -1.
    if (rc != 0)
        reason = sink.reason("could not be read");
    else if (rec.points <= 0 || rec.data.empty())
        reason = "holds no data", rc = -1;
    return rc;
}

// The note of a file whose scan count cannot weigh it.
std::string weight_note(bool weighted, const ScanParams& rec)
{
    // For example, a weighted file whose expcount is 0 is listed as "x.dat (scan count 0 or less,
    // counted as 1)".
    return weighted && rec.expcount <= 0 ? "scan count 0 or less, counted as 1" : "";
}

void run_transients(Kind kind, const std::vector<std::string>& files)
{
    // Only TAVIX transients pass true to CoAddSum; Odyssey files pass false.
    const bool weighted = kind == Kind::tavix;
    const int n = static_cast<int>(files.size());
    Progress progress;
    ScanParams sum_rec;
    ScanParams scratch;
    std::size_t i = 0;
    bool have = false;
    std::string base;
    // Files are tried in order until one can be read; that file becomes the base, and i ends just
    // past it so the summing loop starts at the next file.
    for (; i < files.size() && !have; ++i) {
        std::string why;
        // Cleared before each try so nothing from a failed read stays in the base record.
        sum_rec = ScanParams();
        if (read_file(kind, files[i], sum_rec, why) == 0) {
            have = true;
            base = files[i];
            progress.added(files[i], 1, weight_note(weighted, sum_rec));
        } else {
            progress.failed(files[i], static_cast<int>(i) + 1, why);
        }
        progress.step();
        ProcessSystemEvents();
    }
    if (!have) {
        console_printf("Add Spectra: none of the %d files could be read; nothing was added.\n", n);
        end_panel(progress);
        return;
    }
    CoAddSum sum;
    sum.begin(sum_rec, weighted);
    // Cleared once a base is found, so a Stop press during that search does not end the summing
    // loop.
    coadd_stop = 0;
    for (; i < files.size(); ++i) {
        if (stop_pressed(i, n))
            break;
        std::string why;
        if (read_file(kind, files[i], scratch, why) == 0)
            why = sum.add(scratch);
        progress.summed(files[i], sum.files_added(), why, weight_note(weighted, scratch));
        // Freed before the next read, whose arrays can then take its memory.
        release_spectrum_arrays(scratch);
        progress.step();
    }
    sum.finish();
    console_printf("Add Spectra: %d files added.\n", sum.files_added());

    // The sum's window: the first free entry, the base file's path.
    const int entry = Get_New_Panel(panels);
    // With no free entry, the popup is shown and the sum is dropped together with sum_rec.
    if (entry < 0) {
        MessagePopup(kTooManyTitle, kTooManyText);
        end_panel(progress);
        return;
    }
    set_active_entry(entry);
    DataRecord& rec = panels[entry];
    // The entry is reset for the source kind, then takes over the summed record by move.
    reset_entry_for_reading(rec, kind == Kind::odyssey ? source_odyssey : source_tavix);
    rec.spectrum = std::move(sum_rec);
    rec.spectrum.path = base;
    rec.spectrum.parent = -1;
    rec.spectrum.sed = 0;
    rec.spectrum.source_kind = kind == Kind::odyssey ? source_odyssey : source_tavix;
    {
        LongRunOwnPress own;
        // If the display cannot be set up, the summed arrays are freed and no entry is left
        // active.
        if (Initialize_Display(&rec, parent_panel) != 0) {
            release_spectrum_arrays(rec.spectrum);
            set_active_entry(-1);
            end_panel(progress);
            return;
        }
        Update_Display(&rec);
        graph_attribute(0);
    }
    // The entry is checked again because the display calls ran in between.
    if (record_in_use(entry))
        title_sum(panels[entry], sum.files_added());
    end_panel(progress);
}

// ---- SED pairs: each file opens its own pair in the table ---------------------------------------

// Reads an SED file into the first free entry; its pair (entry, partner) when the reader made
// one. Anything else is closed again and the reason given.
bool read_pair(const std::string& path, int& first, int& partner, std::string& reason)
{
    first = -1;
    partner = -1;
    // Two free entries are needed because a successful SED read fills a second one as the partner.
    if (free_spectrum_entries() < 2) {
        reason = "no free spectrum entry";
        return false;
    }
    const int g = Get_New_Panel(panels);
    shell_windows.spectrum_parent_panel = parent_panel;
    set_active_entry(g);
    DataRecord& rec = panels[g];
    reset_entry_for_reading(rec, source_tavix);
    int rc = -1;
    {
        ReasonSink sink;
        rc = Get_Tavix_Data(path, &rec.spectrum);
        if (rc != 0)
            reason = sink.reason("could not be read");
    }
    // A pair counts only when the reader marked this entry as phased_data and left partner_data
    // pointing at a different entry that is still in use.
    const bool pair = rc == 0 && rec.in_use && phased_data == g && record_in_use(partner_data) &&
                      partner_data != g;
    if (pair) {
        first = g;
        partner = partner_data;
        return true;
    }
    // A read that succeeded without making a pair still fails, with this reason.
    if (rc == 0)
        reason = "is not an SED collection file (no pair was made)";
    // An entry the reader opened is closed through the table; if it was never opened, only its
    // arrays are freed.
    if (rec.in_use)
        close_entry(g);
    else
        release_spectrum_arrays(rec.spectrum);
    set_active_entry(-1);
    return false;
}

void run_pairs(Kind kind, const std::vector<std::string>& files, LongRun& guard)
{
    const int n = static_cast<int>(files.size());
    Progress progress;
    std::size_t i = 0;
    int first = -1, partner = -1;
    for (; i < files.size() && first < 0; ++i) {
        std::string why;
        if (read_pair(files[i], first, partner, why))
            progress.added(files[i], 1);
        else
            progress.failed(files[i], static_cast<int>(i) + 1, why);
        progress.step();
        ProcessSystemEvents();
        // Once fewer than two entries are free, no later file can make a pair, so the search stops
        // and the remaining files are marked failed below.
        if (first < 0 && free_spectrum_entries() < 2)
            break;
    }
    if (first < 0) {
        for (; i < files.size(); ++i) {
            progress.failed(files[i], progress.failures + 1, "no free spectrum entry");
            progress.step();
        }
        console_printf("Add Spectra: none of the %d files gave an SED pair; nothing was added.\n",
                       n);
        end_panel(progress);
        return;
    }
    // The guard claims both entries of the kept pair as the run's own.
    guard.claim(first);
    guard.also_claim(partner);
    // Later reads change phasing_mode, so the value left by the first pair is saved here.
    const int readers_mode = phasing_mode;
    CoAddPairSum sum;
    sum.begin(panels[first].spectrum, panels[partner].spectrum);
    coadd_stop = 0;
    for (; i < files.size(); ++i) {
        if (stop_pressed(i, n))
            break;
        std::string why;
        int g = -1, gp = -1;
        if (read_pair(files[i], g, gp, why)) {
            why = sum.add(panels[g].spectrum, panels[gp].spectrum);
            // Each later pair is closed as soon as it is added, partner first, so two entries are
            // free again for the next file.
            close_entry(gp);
            close_entry(g);
        }
        progress.summed(files[i], sum.files_added(), why);
        progress.step();
    }
    sum.finish();
    console_printf("Add Spectra: %d files added.\n", sum.files_added());
    // The later reads moved phased_data and partner_data to their own entries, so these are
    // pointed back at the kept pair; phasing_mode becomes 1 for SED, or the first pair's mode
    // otherwise.
    phased_data = first;
    partner_data = partner;
    phasing_mode = kind == Kind::sed ? 1 : readers_mode;
    {
        LongRunOwnPress own;
        // The partner is redrawn first so that the kept first entry ends up active for the graph
        // attribute and the graph window.
        set_active_entry(partner);
        Update_Display(&panels[partner]);
        set_active_entry(first);
        Update_Display(&panels[first]);
        graph_attribute(1);
        if (kind == Kind::sed_frequency) {
            // The phased view is made again from the summed halves.
            if (spectrum_table_hooks().apply_stored_phase)
                spectrum_table_hooks().apply_stored_phase();
        }
        show_graph_window(&panels[first]);
    }
    title_sum(panels[first], sum.files_added());
    end_panel(progress);
}

void co_add(Kind kind)
{
    if (refuse_during_long_run())
        return;
    const Dialog d = dialog_of(kind);
    const std::vector<std::string> files = choose_files(d.title, d.spec, d.types);
    // An empty choice returns before the guard or the panel is taken.
    if (files.empty())
        return;
    // If another long run holds the guard, the busy notice is shown and nothing starts.
    LongRun guard(kCoAddRunName);
    if (!guard) {
        show_long_run_busy();
        return;
    }
    // It drives what the general batch drives, so what that refuses, this refuses.
    guard.refuse_as(kBatchRunName);
    if (!open_add_panel(static_cast<int>(files.size())))
        return;
    const bool pairs = kind == Kind::sed || kind == Kind::sed_frequency;
    // This is checked before any file is read; a refusal here drops the panel that was just
    // opened.
    if (free_spectrum_entries() < 2) {
        MessagePopup(kTooManyTitle, kTooManyText);
        discard_add_panel();
        return;
    }
    running = true;
    coadd_stop = 0;
    WaitCursor wait;
    if (pairs)
        run_pairs(kind, files, guard);
    else
        run_transients(kind, files);
    running = false;
}

}  // namespace

void CoAddSpectra() { co_add(Kind::odyssey); }
void CoAddTavix() { co_add(Kind::tavix); }
void CoAddTavixSED() { co_add(Kind::sed); }
void CoAddTavixSEDFTD() { co_add(Kind::sed_frequency); }

// Stop, or Close during a run, asks for confirmation and stores the answer in coadd_stop, which
// stop_pressed reads between files; Close after the run drops the panel, and Stop after the run
// does nothing.
int AddProgressCallback(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (control == ADD_STOP || (control == ADD_CLOSE && running)) {
        if (running)
            coadd_stop = ConfirmPopup("", "Are you sure you want to stop the process?");
        return 0;
    }
    if (control == ADD_CLOSE)
        discard_add_panel();
    return 0;
}

void register_coadd_callbacks()
{
    register_ctrl_callback("AddProgressCallback", AddProgressCallback);
}
