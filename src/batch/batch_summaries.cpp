/*
 * Builds the comma-separated text of a general batch run's summaries and writes it through staging
 * files. Auto-calibration rows come from one call per file. The maximum-peak summary gets a file's
 * regions from prepare_max_peak_regions, fills them with search_max_peaks and prints them with
 * max_peak_row under max_peak_header. For group statistics, FileGroups::build runs once over the
 * run's files, each file's maxima then go to store under the group that find returns, and compute
 * must run before group_statistics_text.
 */
#include "batch/batch_summaries.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "datafiles/conversions.h"
#include "platform/analysis/statistics.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

namespace {

// A number as a list label shows it ("%f") and read back: the sums of the abundance summaries
// add what the lists show.
double as_printed(double value)
{
    // Rounds to the six decimals that "%f" prints, so 1.23456789 becomes 1.234568; gives 0 when
    // the printed text does not scan back.
    double back = 0;
    return scan_double(c_sprintf("%f", value), back) ? back : 0.0;
}

void end_line(std::string& text) { text += kLineEnd; }

}  // namespace

std::string csv_field(const std::string& text)
{
    // Only text holding a comma, a quote or a line break is quoted, so a"b,c becomes "a""b,c" with
    // its quote doubled.
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

AutocalSummaryRows autocal_summary_rows(const std::string& path,
                                        const std::vector<BatchListItem>& items,
                                        const AutocalResult& result)
{
    AutocalSummaryRows rows;
    const std::string p = csv_field(path);
    const bool calibrated = result.status == AutocalStatus::calibrated;
    double total = 0, calibrants = 0;
    // Items past the end of result.checked count toward the total only. Scaled values 1.5, 2.0 and
    // 0.5 with checked {true, false} give a total of 4.0 and a calibrant abundance of 1.5.
    for (size_t i = 0; i < items.size(); ++i) {
        const double scaled = as_printed(items[i].scaled);
        total += scaled;
        if (i < result.checked.size() && result.checked[i])
            calibrants += scaled;
    }
    rows.text[summary_total_abundance] = p + c_sprintf(", %f", total);
    rows.text[summary_abundance] = p + c_sprintf(", %f", calibrants);
    // A file that could not be calibrated shows the coefficients it kept, and says so.
    const char* mark = calibrated ? "" : ", not calibrated";
    rows.text[summary_a_term] = p + c_sprintf(", %f%s", result.a, mark);
    rows.text[summary_b_term] = p + c_sprintf(", %f%s", result.b, mark);
    std::string& accuracy = rows.text[summary_mass_accuracy];
    // The path appears only on this first line; each calibrant row added below starts with an
    // empty field.
    accuracy = p + ", m/z, Error (ppm)";
    if (calibrated) {
        // The table holds the checked rows in list order; only rows that found a reference
        // have an error.
        size_t t = 0;
        for (size_t i = 0; i < items.size() && i < result.checked.size(); ++i) {
            if (!result.checked[i])
                continue;
            if (t >= result.table.size())
                break;
            // t advances for every checked row, including unusable or NaN ones, so the table rows
            // stay paired with the checked items.
            const CalibrantRow& row = result.table[t++];
            if (!calibrant_usable(row) || std::isnan(row.error_ppm))
                continue;
            end_line(accuracy);
            accuracy += ", " + c_sprintf("%f", items[i].mz) + c_sprintf(", %f", row.error_ppm);
        }
    }
    for (std::string& text : rows.text)
        end_line(text);
    return rows;
}

std::vector<MaxPeakRegion> prepare_max_peak_regions(const std::vector<BatchMassRange>& include)
{
    std::vector<MaxPeakRegion> regions(include.size());
    for (size_t r = 0; r < include.size(); ++r) {
        regions[r].low = include[r].start_mz;
        regions[r].high = include[r].end_mz;
    }
    return regions;
}

void search_max_peaks(std::vector<MaxPeakRegion>& regions, const ScanParams& spectrum,
                      bool positions_are_points, const MaxPeakOptions& options)
{
    const std::vector<PeakRecord>& records = spectrum.peaks;
    std::vector<double> mz(records.size());
    // Masses are computed once per record rather than once per region; with point positions, each
    // one goes through Pt_tomass with the spectrum.
    for (size_t i = 0; i < records.size(); ++i) {
        mz[i] = records[i].position;
        if (positions_are_points)
            Pt_tomass(&records[i].position, &mz[i], 1, spectrum);
    }
    for (MaxPeakRegion& region : regions) {
        for (size_t i = 0; i < records.size(); ++i) {
            const PeakRecord& rec = records[i];
            // Regions may overlap, so one peak can be the maximum of several regions. A region
            // with no peak keeps max -1 and mz 0, and its row prints those values.
            if (!(region.low <= mz[i] && mz[i] <= region.high) || !(rec.height > region.max))
                continue;
            region.max = rec.height;
            region.mz = mz[i];
            if (options.with_sn)
                region.sn = rec.sn;
            if (options.with_freq)
                region.freq = rec.frequency;
        }
    }
}

std::string max_peak_header(int regions, const MaxPeakOptions& o)
{
    // max_peak_row must produce the same columns in the same order. For example, two regions
    // without S/N give Filename, , Max Mass 1, Max Amp 1, Max Mass 2, Max Amp 2.
    std::string text = "Filename";
    for (int i = 1; i <= regions; ++i) {
        // The name is followed by an empty column; with S/N every region brings one of its own
        // (with the frequency, later regions two).
        if (!o.with_sn)
            text += c_sprintf("%s, Max Mass %i, Max Amp %i", i == 1 ? ", " : "", i, i);
        else if (!o.with_freq)
            text += c_sprintf(", , Max Mass %i, Max Amp %i, S/N %i", i, i, i);
        else
            text += c_sprintf(", , %sMax Mass %i, Max Frequency %i, Max Amp %i, S/N %i",
                              i == 1 ? "" : ", ", i, i, i, i);
    }
    end_line(text);
    return text;
}

std::string max_peak_row(const std::string& path, const std::vector<MaxPeakRegion>& regions,
                         const MaxPeakOptions& o)
{
    // Columns mirror max_peak_header's empty columns and order; with frequency, each region prints
    // mass, frequency, height and S/N.
    std::string text = csv_field(path);
    for (size_t r = 0; r < regions.size(); ++r) {
        const MaxPeakRegion& g = regions[r];
        const bool first = r == 0;
        if (!o.with_sn)
            text += c_sprintf("%s, %f, %f", first ? ", " : "", g.mz, g.max);
        else if (!o.with_freq)
            text += c_sprintf(", , %f, %f, %f", g.mz, g.max, g.sn);
        else
            text += c_sprintf(", , %s%f, %f, %f, %f", first ? "" : ", ", g.mz, g.freq, g.max, g.sn);
    }
    end_line(text);
    return text;
}

std::string file_group_key(const std::string& path)
{
    // The whole path is searched, so a file name without '_' takes the cut from a folder's last
    // '_' if there is one. For example, data/sample_3.raw gives data/sample, which also drops the
    // extension.
    const size_t cut = path.rfind('_');
    return cut == std::string::npos ? path : path.substr(0, cut);
}

void FileGroups::build(const std::vector<std::string>& files, int region_count, bool frequency)
{
    regions = std::max(region_count, 0);
    with_freq = frequency;
    groups.clear();
    index.clear();
    for (const std::string& file : files) {
        const std::string key = file_group_key(file);
        // emplace inserts only an unseen key, with the next group position as its value, so groups
        // stay in order of first appearance and repeated keys add members.
        auto [at, added] = index.emplace(key, static_cast<int>(groups.size()));
        if (added) {
            groups.emplace_back();
            groups.back().key = key;
        }
        ++groups[static_cast<size_t>(at->second)].members;
    }
    // Files a_1, a_2 and b_1 with two regions give group a with 2 members and 4 values per
    // quantity, and group b with 1 member and 2 values.
    const size_t R = static_cast<size_t>(regions);
    for (FileGroup& g : groups) {
        const size_t values = static_cast<size_t>(g.members) * R;
        g.sn_sdev.assign(R, 0);
        g.sn_mean.assign(R, 0);
        g.sn_values.assign(values, 0);
        g.mz_sdev.assign(R, 0);
        g.mz_mean.assign(R, 0);
        g.mz_values.assign(values, 0);
        // Otherwise the frequency arrays stay empty; compute and group_statistics_text touch them
        // only when with_freq is set.
        if (with_freq) {
            g.freq_sdev.assign(R, 0);
            g.freq_mean.assign(R, 0);
            g.freq_values.assign(values, 0);
        }
    }
}

int FileGroups::find(const std::string& path) const
{
    const auto at = index.find(file_group_key(path));
    return at == index.end() ? -1 : at->second;
}

void FileGroups::store(int g, const std::vector<MaxPeakRegion>& maxima)
{
    // Unknown groups, such as -1 from find, are ignored, and so are stores beyond the member
    // count.
    if (g < 0 || g >= static_cast<int>(groups.size()))
        return;
    FileGroup& group = groups[static_cast<size_t>(g)];
    if (group.filled >= group.members)
        return;
    const size_t R = static_cast<size_t>(regions);
    // Member k = filled fills row k. Maxima shorter than the region count leave the remaining
    // values at 0, and extra regions are dropped.
    const size_t base = static_cast<size_t>(group.filled) * R;
    for (size_t r = 0; r < R && r < maxima.size(); ++r) {
        group.sn_values[base + r] = maxima[r].sn;
        group.mz_values[base + r] = maxima[r].mz;
        if (with_freq)
            group.freq_values[base + r] = maxima[r].freq;
    }
    ++group.filled;
}

void FileGroups::compute()
{
    const size_t R = static_cast<size_t>(regions);
    std::vector<double> column;
    auto stats = [&](const std::vector<double>& values, size_t filled, size_t r,
                     std::vector<double>& mean, std::vector<double>& sdev) {
        column.clear();
        for (size_t k = 0; k < filled; ++k)
            column.push_back(values[k * R + r]);
        double m = 0;
        sdev[r] = StdDev(column, SdForm::sample, &m);
        mean[r] = column.empty() ? 0.0 : m;
    };
    for (FileGroup& g : groups) {
        // Only stored rows enter the statistics, so a group with unsearched members is averaged
        // over fewer files than its member count.
        const size_t filled = static_cast<size_t>(std::clamp(g.filled, 0, g.members));
        for (size_t r = 0; r < R; ++r) {
            stats(g.mz_values, filled, r, g.mz_mean, g.mz_sdev);
            stats(g.sn_values, filled, r, g.sn_mean, g.sn_sdev);
            if (with_freq)
                stats(g.freq_values, filled, r, g.freq_mean, g.freq_sdev);
        }
    }
}

std::string group_statistics_text(const FileGroups& fg)
{
    std::string text;
    end_line(text);
    text += "Filegroup, Number of members";
    for (int i = 1; i <= fg.regions; ++i) {
        if (fg.with_freq)
            text += c_sprintf(i == 1 ? ", Average mz %i, Sdev mz %i, Average Freq %i, Sdev Freq "
                                       "%i,Average sn %i, Sdev sn %i"
                                     : ",Average mz %i, Sdev mz %i, Average Freq %i, Sdev Freq "
                                       "%i, Average sn %i, Sdev sn %i",
                              i, i, i, i, i, i);
        else
            text += c_sprintf(i == 1 ? ", Average mz %i, Sdev mz%i, Average sn %i, Sdev sn %i"
                                     : ",Average mz %i, Sdev mz %i, Average sn %i, Sdev sn %i",
                              i, i, i, i);
    }
    end_line(text);
    for (const FileGroup& g : fg.groups) {
        // Number of members counts every file of the group, not only the stored ones. For each
        // region the row gives the mz mean and deviation, then the frequency pair if kept, then
        // S/N, as in the header.
        text += csv_field(g.key) + c_sprintf(", %i", g.members);
        for (size_t r = 0; r < static_cast<size_t>(fg.regions); ++r) {
            text += c_sprintf(", %f, %f", g.mz_mean[r], g.mz_sdev[r]);
            if (fg.with_freq)
                text += c_sprintf(", %f, %f", g.freq_mean[r], g.freq_sdev[r]);
            text += c_sprintf(", %f, %f", g.sn_mean[r], g.sn_sdev[r]);
        }
        end_line(text);
    }
    return text;
}

BatchSummaryFile::~BatchSummaryFile() { discard(); }

bool BatchSummaryFile::open(const std::string& target)
{
    // Opening again first drops any unclosed staging file. target_ is set even when creation
    // fails, so target() names the path that was attempted.
    discard();
    target_ = target;
    failed_ = false;
    auto writer = std::make_unique<AtomicFileWriter>(target, false);
    if (!writer->ok())
        return false;
    writer_ = std::move(writer);
    return true;
}

bool BatchSummaryFile::is_open() const { return writer_ != nullptr; }

bool BatchSummaryFile::write(const std::string& text)
{
    if (!writer_ || failed_)
        return false;
    // A short write marks the summary as failed for good: later writes return false and close will
    // not commit.
    if (std::fwrite(text.data(), 1, text.size(), writer_->file()) != text.size())
        failed_ = true;
    return !failed_;
}

int BatchSummaryFile::close()
{
    if (!writer_)
        return 0;
    // -2 means a write failed and nothing is committed; -1 means the commit failed. In either case
    // the writer is released.
    int status = -2;
    if (!failed_)
        status = writer_->commit() == 0 ? 0 : -1;
    writer_.reset();
    return status;
}

void BatchSummaryFile::discard() { writer_.reset(); }

bool same_existing_file(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // equivalent reports an error when either path does not exist, and that error yields false
    // here.
    const bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

std::string input_named_by(const std::string& target, const std::vector<std::string>& files)
{
    // Paths are compared by file identity, so two spellings of one path match; the first match in
    // list order wins.
    for (const std::string& f : files)
        if (same_existing_file(target, f))
            return f;
    return "";
}
