#include "datafiles/pelwick_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <numeric>
#include <string_view>

#include "datafiles/tavix_reader.h"
#include "platform/base/console.h"
#include "platform/base/memory_guard.h"
#include "platform/base/popups.h"
#include "platform/base/regular_file.h"
#include "platform/base/text.h"

namespace {

constexpr const char* bin_title = "Bin data for greater signal to noise";
constexpr const char* bin_prompt = "Please enter m/z size (between 0.1 and 100 m/z) for each bin";
constexpr int bin_answer_length = 20;

// The upper edge of bin e, rounded to single precision as the bins have always been placed.
double bin_edge(long long e, double w)
{
    return static_cast<double>(static_cast<float>(static_cast<double>(e) * w));
}

// The bin width the user asks for; 0 when the points are to be read unbinned.
double ask_bin_width()
{
    std::string answer;
    if (PromptPopup(bin_title, bin_prompt, answer, bin_answer_length) < 0)
        return 0;
    double w = 0;
    // The prompt's own range; a finer width would only make empty bins. 100 itself reads the
    // file unbinned, as it always has.
    if (!scan_double(answer, w) || !(w >= 0.1 && w < 100))
        return 0;
    return w;
}

void read_unbinned(std::vector<double>& mz, const std::vector<double>& intensity,
                   ScanParams* record)
{
    const std::size_t n = mz.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The stick view and its zoom look the m/z up in ascending order.
    if (!std::is_sorted(mz.begin(), mz.end()))
        std::stable_sort(order.begin(), order.end(),
                         [&mz](std::size_t a, std::size_t b) { return mz[a] < mz[b]; });
    record->x_axis.resize(n);
    record->data.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        record->x_axis[i] = mz[order[i]];
        record->data[i] = static_cast<float>(intensity[order[i]]);
    }
}

void read_binned(const std::vector<double>& mz, const std::vector<double>& intensity, double w,
                 std::size_t bins, ScanParams* record)
{
    std::vector<double> sums(bins, 0.0);
    for (std::size_t i = 0; i < mz.size(); ++i)
        sums[static_cast<std::size_t>(pelwick_bin(mz[i], w))] += intensity[i];
    record->x_axis.resize(bins);
    record->data.resize(bins);
    record->x_axis[0] = w / 2;
    for (std::size_t e = 1; e < bins; ++e)
        record->x_axis[e] = bin_edge(static_cast<long long>(e), w) - w / 2;
    for (std::size_t e = 0; e < bins; ++e)
        record->data[e] = static_cast<float>(sums[e]);
}

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A finite number standing whole at the start of `rest` (after blanks), which then moves past it.
// The number must end at a blank or at the line's end: "0x10" is no number, not 0.
bool take_number(std::string_view& rest, double& v)
{
    std::size_t used = 0;
    if (!scan_double(rest, v, &used) || !std::isfinite(v))
        return false;
    if (used < rest.size() && !blank(rest[used]))
        return false;
    rest.remove_prefix(used);
    return true;
}

bool blank_line(std::string_view line) { return std::all_of(line.begin(), line.end(), blank); }

}  // namespace

bool read_pelwick_points(const std::string& path, std::vector<double>& mz,
                         std::vector<double>& intensity, std::string& error, std::size_t* skipped)
{
    mz.clear();
    intensity.clear();
    if (skipped)
        *skipped = 0;
    std::string reason;
    std::FILE* f = open_regular_file(path, reason);
    if (!f) {
        // The reason names the file and ends its sentence; callers add the path after a colon.
        while (!reason.empty() && reason.back() == '.')
            reason.pop_back();
        error = "Could not open the file: " + reason;
        return false;
    }
    LineReader reader(f);
    std::string line;
    while (reader.next(line)) {
        std::string_view rest(line);
        double m = 0, y = 0;
        // A point is two numbers: anything else (a title, a column header, a damaged line) is
        // skipped and counted, never read as m/z 0 or as intensity 0.
        if (!take_number(rest, m) || !take_number(rest, y)) {
            if (skipped && !blank_line(line))
                ++*skipped;
            continue;
        }
        if (mz.size() >= static_cast<std::size_t>(max_tavix_points)) {
            std::fclose(f);
            error = "The file holds more points than can be read (" + format_int(max_tavix_points) +
                    ")";
            return false;
        }
        if (mz.size() == mz.capacity())
            before_large_allocation((mz.size() + 1) * 2 * 2 * sizeof(double));
        mz.push_back(m);
        intensity.push_back(y);
    }
    const bool failed = reader.error();
    const bool too_long = reader.too_long();
    std::fclose(f);
    if (too_long) {
        error = "A line is longer than 64 KiB: this is no Pelwick TOF file";
        return false;
    }
    if (failed) {
        error = "Could not read the file";
        return false;
    }
    return true;
}

long long pelwick_bin(double mz, double w)
{
    if (!(mz > bin_edge(1, w)))
        return 0;
    long long e = std::max(2LL, static_cast<long long>(std::ceil(mz / w)));
    // The single-precision edges may put the m/z one bin either side of the exact quotient.
    while (e > 2 && mz <= bin_edge(e - 1, w))
        --e;
    while (mz > bin_edge(e, w))
        ++e;
    return e;
}

double pelwick_bin_count(double largest, double w)
{
    const double exact = std::ceil(largest / w) + 1;
    if (!(exact < 4.0 * max_tavix_points))
        return exact;
    return std::max({exact, static_cast<double>(pelwick_bin(largest, w) + 1), 1.0});
}

namespace {

int read_pelwick_tof(const std::string& path, ScanParams* record)
{
    std::string reason;
    std::FILE* probe = open_regular_file(path, reason);
    if (!probe) {
        MessagePopup("File Error", "Could not open the Pelwick TOF file\n" + reason);
        return -1;
    }
    std::fclose(probe);

    double w = ask_bin_width();
    std::vector<double> mz, intensity;
    std::string error;
    std::size_t skipped = 0;
    if (!read_pelwick_points(path, mz, intensity, error, &skipped)) {
        MessagePopup("File Error", error + ":\n" + path);
        return -1;
    }
    if (skipped > 0)
        console_noticef("%s: %zu line%s not an m/z and an intensity %s skipped.\n", path.c_str(),
                        skipped, skipped == 1 ? " that is" : "s that are",
                        skipped == 1 ? "was" : "were");
    if (mz.empty()) {
        MessagePopup("File Error", "The file holds no m/z and intensity lines:\n" + path);
        return -1;
    }

    double bins = 0;
    if (w > 0) {
        bins = pelwick_bin_count(*std::max_element(mz.begin(), mz.end()), w);
        // The bins are bounded by the points the file holds: one large m/z in a short file
        // must not cost memory for millions of empty bins.
        const double limit = std::min(
            {static_cast<double>(max_tavix_points), static_cast<double>(kMaxPelwickBins),
             std::max(static_cast<double>(kPelwickBinFloor),
                      static_cast<double>(kPelwickBinsPerPoint) * static_cast<double>(mz.size()))});
        if (bins > limit) {
            MessagePopup(bin_title,
                         "Bins of " + format_g(w) + " m/z would need " + format_g(bins, 12) +
                             " points for the " + format_int(static_cast<long long>(mz.size())) +
                             (mz.size() == 1 ? " point" : " points") + " the file holds (at most " +
                             format_g(limit, 12) + "); the file is read without binning.");
            w = 0;
        }
    }

    // The new arrays are complete before the record changes.
    ScanParams read;
    if (w > 0) {
        before_large_allocation(static_cast<std::size_t>(bins) *
                                (2 * sizeof(double) + sizeof(float)));
        read_binned(mz, intensity, w, static_cast<std::size_t>(bins), &read);
    } else {
        before_large_allocation(mz.size() * (sizeof(std::size_t) + sizeof(double) + sizeof(float)));
        read_unbinned(mz, intensity, &read);
    }
    Set_Default_Parameters(record);
    record->x_axis = std::move(read.x_axis);
    record->data = std::move(read.data);
    std::vector<PeakRecord>().swap(record->peaks);
    record->peak_count = 0;
    record->points = static_cast<int>(record->data.size());
    record->domain = domain_stick_list;
    record->path = path;
    return 0;
}

}  // namespace

int Get_Pelwick_TOF(const std::string& path, ScanParams* record)
{
    try {
        return read_pelwick_tof(path, record);
    } catch (const std::bad_alloc&) {
        report_not_enough_memory(path);
        return -1;
    }
}
