/*
 * Opens Thermo raw files through an mzML conversion kept beside them: mzml_conversion_path picks
 * that file, list_scans lists its spectra, and the two entry points go on from there.
 * GetNumberFilesinRaw only counts the spectra and reports to the standard-I/O window and `why`.
 * Get_Xcalibur_Data reports through popups, chooses a scan (with ask_for_scan when none is given
 * and there are several), reads its arrays, puts them in ascending m/z order and fills the record.
 * Both declare a ReturnFreedPages before the list, so pages go back to the system after the list
 * is destroyed, and both turn an out-of-memory failure into a message.
 */
#include "datafiles/thermo_raw.h"

#include "datafiles/mzml_reader.h"
#include "platform/base/console.h"
#include "platform/base/memory_guard.h"
#include "platform/base/no_copy.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <new>
#include <numeric>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A list of millions of spectra is made of small blocks that the allocator keeps once freed;
// declared before the list, this hands their pages back when the list is gone.
struct ReturnFreedPages : NoCopy {
    ReturnFreedPages() = default;
    // Locals are destroyed in reverse order of declaration, so this runs after a list declared
    // later has freed its blocks; on other C libraries it does nothing.
    ~ReturnFreedPages()
    {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
};

constexpr const char* error_title = "Xcalibur RAW File Error";
constexpr const char* choose_title = "Xcalibur RAW file contains Multple Files : Please Select One";
constexpr int choose_answer_length = 6;

// Each byte goes through unsigned char first, because std::tolower on a negative char value is
// undefined; only single-byte case changes.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Only the last extension is tested, in any case: "RUN.Raw" passes, "run.raw.bak" does not.
bool is_raw_name(const std::filesystem::path& p) { return lower(p.extension().string()) == ".raw"; }

std::string file_name(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// The scan numbers of a list for the prompt: "" when they are 1..N in order; otherwise
// " (scans A to B)" for a run without gaps, the numbers themselves when there are few, or the
// range with a note of its gaps.
std::string scan_numbers_note(const MzmlSpectrumList& list)
{
    // Duplicates go after sorting, so a run is a count check: {3,4,5} spans 5-3+1 = 3 with 3
    // distinct numbers, giving " (scans 3 to 5)", and {1,2,3} gives "". {4,5,7} spans 4 but has 3,
    // so it becomes " (scans 4, 5, 7)"; more than twelve numbers with gaps give the range and the
    // note.
    std::vector<long long> scans;
    scans.reserve(list.spectra.size());
    for (const MzmlSpectrumRef& s : list.spectra)
        scans.push_back(s.scan);
    std::sort(scans.begin(), scans.end());
    scans.erase(std::unique(scans.begin(), scans.end()), scans.end());
    if (scans.empty())
        return {};
    const long long first = scans.front(), last = scans.back();
    const bool run = last - first + 1 == static_cast<long long>(scans.size());
    if (run && first == 1)
        return {};
    if (run)
        return " (scans " + std::to_string(first) + " to " + std::to_string(last) + ")";
    if (scans.size() <= 12) {
        std::string text = " (scans ";
        for (std::size_t i = 0; i < scans.size(); ++i)
            text += (i ? ", " : "") + std::to_string(scans[i]);
        return text + ")";
    }
    return " (scans " + std::to_string(first) + " to " + std::to_string(last) +
           ", not every number between)";
}

// The user's scan, 0 when the prompt was cancelled. An answer that names no scan of the file
// reads its first scan after saying so.
long long ask_for_scan(const MzmlSpectrumList& list)
{
    std::string answer;
    // A negative prompt result means cancelled, and the caller takes 0 as that.
    if (PromptPopup(choose_title,
                    "This file contains " + std::to_string(list.spectra.size()) + " files" +
                        scan_numbers_note(list) + ". Please choose one",
                    answer, choose_answer_length) < 0)
        return 0;
    int chosen = 0;
    // An answer that does not parse as an int or names no spectrum falls back to the first
    // spectrum in list order, which need not be the smallest number; the list is not empty here
    // because the caller checks that first.
    if (!scan_int(answer, chosen) || !list.find(chosen)) {
        const long long first = list.spectra.front().scan;
        MessagePopup("Scan Number sleceted does not exist",
                     "Scan " + std::to_string(first) + " was chosen instead.");
        return first;
    }
    return chosen;
}

// The list of scans of the conversion of `path`; false after `report` was given the reason.
template <class Report>
bool list_scans(const std::string& path, std::string& mzml, MzmlSpectrumList& list, Report report)
{
    // A path that is not a .raw name comes back unchanged and is read as mzML itself; only a raw
    // file without a conversion gives an empty name. `report` is a popup for Get_Xcalibur_Data and
    // the console for GetNumberFilesinRaw.
    mzml = mzml_conversion_path(path);
    if (mzml.empty()) {
        report("No mzML conversion of the raw file was found beside it:\n" + path +
               "\n\nConvert the raw file to mzML first (for example with ProteoWizard's "
               "msconvert) and keep the .mzML file in the same folder.");
        return false;
    }
    std::string error;
    if (!mzml_list_spectra(mzml, list, error)) {
        report("The mzML file cannot be read: " + error + ".\n" + mzml);
        return false;
    }
    return true;
}

}  // namespace

std::string mzml_conversion_path(const std::string& path)
{
    const std::filesystem::path p(path);
    if (!is_raw_name(p))
        return path;
    const std::string stem = p.stem().string();
    std::filesystem::path folder = p.parent_path();
    // A bare name has no parent, so "." is searched; the result then stays bare, "run.raw" giving
    // "run.mzML" rather than "./run.mzML".
    if (folder.empty())
        folder = ".";
    // The exact spelling first, then any case of the ending in a stable order.
    std::error_code ec;
    const std::filesystem::path exact = folder / (stem + ".mzML");
    if (std::filesystem::is_regular_file(exact, ec))
        return p.parent_path().empty() ? exact.filename().string() : exact.string();
    std::vector<std::string> found;
    // A folder that cannot be read sets `ec` and ends the walk with nothing found; the stem must
    // match exactly, only the ending's case may differ.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::filesystem::path candidate = it->path();
        if (candidate.stem().string() == stem && lower(candidate.extension().string()) == ".mzml" &&
            std::filesystem::is_regular_file(candidate, ec))
            found.push_back(p.parent_path().empty() ? candidate.filename().string()
                                                    : candidate.string());
    }
    if (found.empty())
        return {};
    // Sorting makes the choice independent of directory order: with "run.MZML" and "run.mzml" both
    // present, byte order picks "run.MZML".
    std::sort(found.begin(), found.end());
    return found.front();
}

int GetNumberFilesinRaw(const std::string& path, std::string* why)
{
    const auto tell = [why](const std::string& reason) {
        console_print("Xcalibur RAW file: " + reason + "\n");
        if (why)
            *why = reason;
    };
    try {
        const ReturnFreedPages trim;
        std::string mzml;
        MzmlSpectrumList list;
        if (!list_scans(path, mzml, list, tell))
            return 0;
        // An empty conversion is reported but still returns its size, 0, the same as a failure.
        if (list.spectra.empty())
            tell("The mzML file holds no scans:\n" + mzml);
        // The number of spectra, whatever their scan numbers.
        return static_cast<int>(
            std::min<std::size_t>(list.spectra.size(), std::numeric_limits<int>::max()));
    } catch (const std::bad_alloc&) {
        tell(not_enough_memory_text(path));
        return 0;
    }
}

int Get_Xcalibur_Data(const std::string& path, ScanParams* record, int scan)
{
    try {
        const ReturnFreedPages trim;
        std::string mzml;
        MzmlSpectrumList list;
        if (!list_scans(path, mzml, list,
                        [](const std::string& why) { MessagePopup(error_title, why); }))
            return -1;
        if (list.spectra.empty()) {
            MessagePopup(error_title, "The mzML file holds no scans:\n" + mzml);
            return -1;
        }
        const long long last = list.last_scan();
        long long chosen = scan;
        // A positive `scan` is looked up directly with no prompt, so a batch can name its scan; 0
        // or less asks, and 0 from the prompt means cancelled, with no message.
        if (scan <= 0) {
            // A file of one spectrum opens at once, whatever its scan number.
            chosen = list.spectra.size() == 1 ? list.spectra.front().scan : ask_for_scan(list);
            if (chosen == 0)
                return -1;
        }
        const MzmlSpectrumRef* spectrum = list.find(chosen);
        if (!spectrum) {
            MessagePopup(error_title, "Scan " + std::to_string(chosen) + " does not exist in " +
                                          file_name(mzml) + " (its last scan is " +
                                          std::to_string(last) + ").");
            return -1;
        }
        MzmlArrays arrays;
        std::string error;
        if (!mzml_read_arrays(mzml, list, *spectrum, arrays, error)) {
            MessagePopup(error_title, "Scan " + std::to_string(chosen) + " of " + file_name(mzml) +
                                          " cannot be read: " + error + ".");
            return -1;
        }
        // The m/z view looks its range up in ascending order.
        if (!std::is_sorted(arrays.mz.begin(), arrays.mz.end())) {
            const std::size_t n = arrays.mz.size();
            // Sorting indices rather than values keeps each intensity with its m/z, and the stable
            // sort keeps equal m/z values in file order; m/z {300, 100, 200} gives order {1, 2,
            // 0}.
            std::vector<std::size_t> order(n);
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::stable_sort(order.begin(), order.end(), [&arrays](std::size_t a, std::size_t b) {
                return arrays.mz[a] < arrays.mz[b];
            });
            MzmlArrays sorted;
            sorted.mz.assign(n, 0.0);
            sorted.intensity.assign(n, 0.0f);
            for (std::size_t i = 0; i < n; ++i) {
                sorted.mz[i] = arrays.mz[order[i]];
                sorted.intensity[i] = arrays.intensity[order[i]];
            }
            arrays = std::move(sorted);
        }
        // Defaults first, then the peak list and its count are emptied, so no peaks of an earlier
        // spectrum stay with the new data.
        Set_Default_Parameters(record);
        record->peaks.clear();
        record->peak_count = 0;
        record->domain = domain_explicit_mz;
        // The length is taken before the moves below, after which `arrays.mz` has no contents to
        // rely on.
        record->points = static_cast<int>(arrays.mz.size());
        record->x_axis = std::move(arrays.mz);
        record->data = std::move(arrays.intensity);
        return 0;
    } catch (const std::bad_alloc&) {
        report_not_enough_memory(path);
        return -1;
    }
}
