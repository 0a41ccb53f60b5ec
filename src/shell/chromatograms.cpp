/*
 * Recomputes the chromatogram entries of the spectrum table and opens LC-MS series and their
 * scans. Calculate_TIC and Calculate_SIC both go through recompute_chromatogram and differ only in
 * the m/z window given to sum_lcms_series. Open_LCMS_Data_file picks its path by the current
 * record's axis mode. In the point and time views it reloads the scan's transient in place; in
 * other views it opens the scan's peak list in a new window. open_lcms_series fills an OpenerSpec
 * whose reader reads the whole list set, and hands it to open_spectrum_path; the dialog variant
 * first collects the names.
 */
#include "shell/chromatograms.h"

#include "datafiles/lcms_series.h"
#include "datafiles/odyssey_reader.h"
#include "datafiles/peak_list_reader.h"
#include "datafiles/tavix_reader.h"
#include "panels/plotting.h"
#include "platform/base/memory_guard.h"
#include "platform/base/popups.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/ui.h"
#include "shell/graph_windows.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Recomputes a chromatogram from its scans' lists, over `window` when one is given.
int recompute_chromatogram(int chromatogram, const MzWindow* window)
{
    // Returns -1 without touching anything unless the entry is in use and holds a chromatogram.
    if (!record_in_use(chromatogram) || panels[chromatogram].spectrum.domain != domain_chromatogram)
        return -1;
    // The wait cursor lasts until the function returns, whichever path it takes.
    WaitCursor wait;
    DataRecord& rec = panels[chromatogram];
    ScanParams& s = rec.spectrum;
    std::vector<std::string> lists;
    std::vector<double> times;
    std::vector<float> sums;
    std::vector<std::string> unread;
    // Every step that allocates runs here and writes only to locals. Running out of memory
    // therefore reports and returns -1 with the record's old arrays untouched.
    try {
        lists.reserve(s.lc_files.size());
        for (const std::string& scan : s.lc_files)
            lists.push_back(lcms_list_name(scan));
        unread = sum_lcms_series(lists, window, times, sums);
    } catch (const std::bad_alloc&) {
        report_not_enough_memory(s.path);
        return -1;
    }
    // One point per scan, whatever the lists held.
    s.x_axis = std::move(times);
    s.data = std::move(sums);
    // The point count is the number of scans. For example, 40 scans give 40 points even when 2 of
    // their lists could not be read. lc_file_count is kept equal to it.
    s.points = static_cast<int>(lists.size());
    s.lc_file_count = s.points;
    // The global y range follows the new values.
    if (s.points >= 3)
        Set_Global_MinMax(&rec);
    // The unread lists are reported after the record already holds the new values.
    report_unread_lcms_lists(unread);
    return 0;
}

// The Open Spectrum case: the scan's peak list as a stick spectrum in a window of its own.
int open_scan_peak_list(DataRecord& rec, const std::string& path)
{
    // The scan path becomes its peak-list name, and that name is read straight into the record.
    std::string name = lcms_list_name(path);
    if (Get_Tavix_Peak_List(name, &rec.spectrum) != 0)
        return -1;
    // A list too short to plot is refused after the read; refuse_too_short decides the limit and
    // any message.
    if (refuse_too_short(rec.spectrum, name))
        return -1;
    // The path is set only after both checks pass.
    rec.spectrum.path = name;
    // When no window can be made, the arrays just read are released so the record keeps no
    // half-opened list.
    if (Initialize_Display(&rec, parent_panel) != 0) {
        release_spectrum_arrays(rec.spectrum);
        return -1;
    }
    // Switches the x axis of the active window to Peak List.
    plot_menu_item(active_panel, PLOTMENU_ATTRIBUTES_XAXIS_PEAKLIST);
    return 0;
}

// The Time case: the scan's transient replaces the stick spectrum, only once it has been read.
int reload_scan_transient(DataRecord& rec, const std::string& path)
{
    // The record's source kind chooses the reader; a stick spectrum of any other kind cannot be
    // reloaded.
    const int kind = rec.spectrum.source_kind;
    if (kind != source_tavix && kind != source_odyssey) {
        MessagePopup("Plotting Error",
                     "TIME not allowed for a peak list that was not opened from a chromatogram");
        return -1;
    }
    const std::string name = lcms_scan_name(path);
    // lcms_scan_name returns its input unchanged when the name has no known data-file form, so
    // equality means no data file can be named.
    if (name == path) {
        MessagePopup("File Error", "The data file of this scan is not known: the name of its peak "
                                   "list does not end in \"_Z.pks\".\n" +
                                       path);
        return -1;
    }
    // Reads into a copy of the record's spectrum, so a failed or too-short read returns -1 with
    // the record as it was.
    ScanParams scan = rec.spectrum;
    const int read =
        kind == source_odyssey ? Get_Odyssey_Data(name, &scan) : Get_Tavix_Data(name, &scan);
    if (read != 0 || refuse_too_short(scan, name))
        return -1;
    // The sticks and their peaks belong to the list, not to the transient.
    std::vector<double>().swap(scan.x_axis);
    std::vector<PeakRecord>().swap(scan.peaks);
    scan.peak_count = 0;
    scan.path = name;
    // The record is replaced only here, after every check has passed.
    rec.spectrum = std::move(scan);
    return 0;
}

}  // namespace

int Calculate_TIC(int chromatogram) { return recompute_chromatogram(chromatogram, nullptr); }

int Calculate_SIC(int chromatogram, double x1, double x2)
{
    // Orders the window so either order works: (500, 300) gives [300, 500].
    const MzWindow window{std::min(x1, x2), std::max(x1, x2)};
    return recompute_chromatogram(chromatogram, &window);
}

int Open_LCMS_Data_file(const std::string& path)
{
    // Without a valid current entry there is nothing to load into.
    if (active_panel < 0 || active_panel >= kSpectrumSlots)
        return -1;
    WaitCursor wait;
    DataRecord& rec = panels[active_panel];
    // Point and time views reload the transient; every other axis mode opens the peak list
    // instead.
    if (rec.axis_mode != AXIS_POINT && rec.axis_mode != AXIS_TIME)
        return open_scan_peak_list(rec, path);
    return reload_scan_transient(rec, path);
}

int open_lcms_series(const std::vector<std::string>& lists, int source_kind, int parent)
{
    // An empty selection returns -1 without a message.
    if (lists.empty())
        return -1;
    // The window's range arithmetic needs three points.
    if (lists.size() < 3) {
        MessagePopup("LCMS File Error", "A chromatogram needs the peak lists of at least 3 scans.");
        return -1;
    }
    OpenerSpec o;
    o.name = "LCMS";
    o.title = "Open TAVIX LCMS Data Files";
    o.default_spec = "*.pks";
    o.source_kind = source_kind;
    // The reader captures `lists` by reference and ignores the path it is given; it sums every
    // list of the series.
    o.reader = [&lists](const std::string&, ScanParams* spectrum) {
        return Get_Tavix_Lcms_Data(static_cast<int>(lists.size()), lists, spectrum);
    };
    o.display = OpenDisplay::plot_menu_item;
    o.display_item = PLOTMENU_ATTRIBUTES_XAXIS_CHROMATOGRAPH;
    o.reader_stores_path = true;
    o.add_to_recent = false;
    // The first list's path stands for the series when it is opened.
    return open_spectrum_path(o, lists.front(), parent);
}

int open_lcms_series_dialog(int source_kind, int parent)
{
    int count = 0;
    char** list = nullptr;
    // A cancelled or failed dialog still frees its list before returning -1.
    if (MultiFileSelectPopupinThread("", "*.pks", "", "Open TAVIX LCMS Data Files", 0, 0, 0, &count,
                                     &list) != 1) {
        FreeFileList(list, count);
        return -1;
    }
    const std::vector<std::string> lists(list, list + count);
    FreeFileList(list, count);
    return open_lcms_series(lists, source_kind, parent);
}
