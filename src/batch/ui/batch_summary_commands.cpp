/*
 * Sets up and keeps the summary files of a general batch run through the shared batch_summaries
 * state. When a run starts, the panel's choices are read into BatchSummarySettings and copied into
 * that state. The maximum-peak summary and the five auto-calibration summaries are then opened,
 * and each is refused when its target is an input file or the maximum-peak target. For each file,
 * the regions are searched, stored in the file's group and written as a row, and then prepared
 * again from their bounds for the next file. At the end the group statistics are appended, every
 * open summary is closed and the state is reset.
 */
#include "batch/ui/batch_summary_commands.h"

#include <filesystem>
#include <system_error>

#include "batch/batch_state.h"
#include "batch/ui/batch_autocal_commands.h"
#include "batch/ui/batch_peak_commands.h"
#include "panels/batch.h"
#include "peaks/reference_list.h"
#include "platform/base/console.h"
#include "platform/base/file_choice.h"
#include "platform/base/files.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"

namespace {

// Title of every refusal popup in this file.
constexpr const char* kRefusal = "Batch Error";

// A control that cannot be read counts as unchecked, the same as one that reads 0.
bool checked(int panel, int control)
{
    int on = 0;
    return get_ctrl_val(panel, control, on) >= 0 && on != 0;
}

// True when two paths name one place, whether or not a file is there yet.
bool same_path(const std::string& a, const std::string& b)
{
    std::error_code ea, eb;
    const std::filesystem::path pa = std::filesystem::weakly_canonical(a, ea);
    const std::filesystem::path pb = std::filesystem::weakly_canonical(b, eb);
    // If either path cannot be resolved, the raw strings are compared, so "a/../b" and "b" then
    // count as different places.
    return ea || eb ? a == b : pa == pb;
}

// Both the bounds and the prepared regions are kept, because prepare_file_regions rebuilds the
// regions from the bounds before each file.
void remember(const BatchSummarySettings& s)
{
    BatchSummaryState& b = batch_summaries;
    b.find_max = s.find_max;
    b.with_stats = s.with_stats;
    b.max_options = s.options;
    b.region_bounds = s.regions;
    b.regions = prepare_max_peak_regions(s.regions);
}

// Opens a summary beside its target, refusing a target that is one of the run's files. false
// after the refusal was shown.
bool open_summary(BatchSummaryFile& file, const std::string& target,
                  const std::vector<std::string>& files)
{
    // The maximum-peak summary is opened first; a calibration summary of the same name would
    // replace it when the run closes them.
    const BatchSummaryFile& maxima = batch_summaries.max_peak;
    // Only a summary other than max_peak is checked against it, so max_peak is never refused for
    // its own name.
    if (&file != &maxima && maxima.is_open() && same_path(target, maxima.target())) {
        MessagePopup(kRefusal, c_sprintf("%s is chosen for the maximum peaks; a calibration "
                                         "summary of that name would replace it.",
                                         target.c_str()));
        return false;
    }
    // input_named_by gives the input file the target clashes with, or an empty string when none
    // does.
    const std::string input = input_named_by(target, files);
    if (!input.empty()) {
        MessagePopup(kRefusal, c_sprintf("%s is one of the files to process; its summary would "
                                         "replace it.",
                                         input.c_str()));
        return false;
    }
    if (!file.open(target)) {
        MessagePopup(kRefusal, c_sprintf("Could not create %s.", target.c_str()));
        return false;
    }
    return true;
}

}  // namespace

BatchSummarySettings read_batch_summary_settings(int panel)
{
    BatchSummarySettings s;
    s.find_max = checked(panel, BATCH_MAX);
    s.with_stats = checked(panel, BATCH_STATS);
    s.options.with_sn = checked(panel, BATCH_SIGNOISE);
    s.options.with_freq = checked(panel, BATCH_FREQ);
    s.regions = batch_notch_rows(panel, BATCH_INC_TABLE, BATCH_INC_NOTCHNUM);
    return s;
}

int start_max_peak_summary(const BatchSummarySettings& settings,
                           const std::vector<std::string>& files)
{
    // This is stored even when find_max is off, so the per-file steps see the switch as off and
    // skip their work.
    remember(settings);
    if (!settings.find_max)
        return 0;
    // Every row and the statistics name region 1.
    if (settings.regions.empty()) {
        MessagePopup(kRefusal, "Find Max Peak needs at least one include region.");
        return -1;
    }
    // A name typed without an extension is the CSV file the dialog offered.
    const std::string path =
        choose_save_file("Select a file to store the max values for each peaklist", ".csv");
    if (path.empty()) {
        console_notice("No file was chosen for the maximum peaks: they are not written.");
        return 0;
    }
    if (!open_summary(batch_summaries.max_peak, path, files))
        return -1;
    batch_summaries.max_peak.write(
        max_peak_header(static_cast<int>(settings.regions.size()), settings.options));
    return 0;
}

int start_autocal_summaries(const std::vector<std::string>& files)
{
    const std::string path = choose_reference_list();
    if (path.empty()) {
        MessagePopup(kRefusal, "Auto Calibrate needs a reference list; none was chosen.");
        return -1;
    }
    int count = 0;
    bool truncated = false;
    std::vector<double> masses;
    // Any result other than 1 stops the run, and no popup is shown here for it.
    if (openCalFile(count, masses, path, &truncated) != 1)
        return -1;
    if (count == 0) {
        MessagePopup(kRefusal, no_reference_masses_text(path));
        return -1;
    }
    if (truncated)
        console_noticef("%s holds more than %d masses; the first %d are used.\n", path.c_str(),
                        batch_reference_capacity, batch_reference_capacity);
    // The masses replace the run's list only after the list has proved to hold at least one.
    batch_reference_masses = std::move(masses);
    // With no files, no summary is opened, but the run may still start.
    if (files.empty())
        return 0;
    // An input named without a folder has an empty folder, so the summaries go to ".".
    const std::string folder = path_folder(files.front());
    for (int i = 0; i < 5; ++i)
        if (!open_summary(batch_summaries.autocal[i],
                          join_path(folder.empty() ? "." : folder, autocal_summary_names[i]),
                          files)) {
            // All five are discarded, including those not opened yet, so a refused run leaves no
            // summary behind.
            for (BatchSummaryFile& f : batch_summaries.autocal)
                f.discard();
            return -1;
        }
    return 0;
}

void start_file_groups(const BatchSummarySettings& settings, const std::vector<std::string>& files)
{
    // This is called again so the group build and the per-file steps use these settings even when
    // start_max_peak_summary was not called.
    remember(settings);
    // The groups are sized by the number of include regions and by whether frequencies are kept.
    if (settings.with_stats)
        batch_summaries.groups.build(files, static_cast<int>(settings.regions.size()),
                                     settings.options.with_freq);
}

void write_autocal_summary_rows(const AutocalSummaryRows& rows)
{
    show_batch_step("Output Results ... ...");
    for (int i = 0; i < 5; ++i)
        batch_summaries.autocal[i].write(rows.text[i]);
}

void prepare_file_regions()
{
    batch_summaries.regions = prepare_max_peak_regions(batch_summaries.region_bounds);
}

void search_file_maxima(ScanParams& spectrum, const std::string& path)
{
    BatchSummaryState& b = batch_summaries;
    if (!b.find_max)
        return;
    // The grid finder keeps point positions in the auto-calibration mode.
    const bool points = batch_autocal != 0 && spectrum.domain != domain_explicit_mz;
    search_max_peaks(b.regions, spectrum, points, b.max_options);
    if (!b.with_stats)
        return;
    // A path that is in no group gives -1; file_group is then left as it was and nothing is
    // stored.
    const int g = b.groups.find(path);
    if (g >= 0) {
        spectrum.file_group = g;
        b.groups.store(g, b.regions);
    }
}

void write_max_peak_row(const std::string& path)
{
    BatchSummaryState& b = batch_summaries;
    if (!b.find_max)
        return;
    b.max_peak.write(max_peak_row(path, b.regions, b.max_options));
    // The next file starts from empty regions even if nobody prepares them.
    prepare_file_regions();
}

int finish_batch_summaries()
{
    BatchSummaryState& b = batch_summaries;
    // The statistics go only into an open maximum-peak summary; after a cancelled dialog they are
    // written nowhere.
    if (b.find_max && b.with_stats && b.max_peak.is_open()) {
        b.groups.compute();
        b.max_peak.write(group_statistics_text(b.groups));
    }
    int status = 0;
    // Each summary is closed even after another one failed, and any single failure makes the whole
    // result -1.
    auto close = [&status](BatchSummaryFile& f) {
        if (f.is_open() && f.close() != 0) {
            console_noticef("Could not write the summary %s; it was left as it was.\n",
                            f.target().c_str());
            status = -1;
        }
    };
    close(b.max_peak);
    for (BatchSummaryFile& f : b.autocal)
        close(f);
    // The reset runs whatever the closes returned, so the next run starts from an empty state.
    b.reset();
    return status;
}

void discard_batch_summaries() { batch_summaries.reset(); }
