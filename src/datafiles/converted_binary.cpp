/*
 * Reads two float-based converted formats into a ScanParams record: Tirsel files made of
 * five-float records, and Qiv files made of a five-float header followed by samples of per_sample
 * floats, of which value 1 is the signal. Qiv files can also be averaged together. Each reader
 * opens the file and asks the user, through the choose_converted_layout hook, for a point count, a
 * display and an optional calibration. It checks the count against max_tavix_points and against
 * what the file backs, reads into zeroed storage, and reports a short read. Only then does it fill
 * the record. Any −1 return leaves the record untouched.
 */
#include "datafiles/converted_binary.h"

#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "platform/base/console.h"
#include "platform/base/memory_guard.h"
#include "platform/base/no_copy.h"
#include "platform/base/popups.h"
#include "platform/base/regular_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

constexpr const char* open_title = "File Open Error";
constexpr const char* input_title = "Input Error";
// 2^18 floats, so a read buffer never exceeds 1 MiB.
constexpr std::size_t chunk_floats = 1u << 18;
constexpr long long qiv_header_floats = 5;
// Beyond this, every sample after the first lies past the end of any file anyway; the cap keeps
// sample offsets within 64 bits.
constexpr long long max_per_sample = 1LL << 35;

// Owns one FILE*, closed in the destructor; NoCopy keeps the handle from being closed twice.
class File : NoCopy {
public:
    // A FIFO or a folder is refused here: the first would block, the second read as zeros.
    explicit File(const std::string& path) : f_(open_regular_file(path, reason_)) {}
    ~File()
    {
        if (f_)
            std::fclose(f_);
    }
    std::FILE* get() const { return f_; }
    const std::string& reason() const { return reason_; }
    explicit operator bool() const { return f_ != nullptr; }

private:
    std::string reason_;  // before f_: the opener fills it
    std::FILE* f_ = nullptr;
};

void to_host(float* values, std::size_t n)
{
    // The file's floats are little-endian. On a little-endian host this compiles to nothing;
    // elsewhere each 4-byte word is reversed through memcpy, for example 0x11223344 becoming
    // 0x44332211.
    if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t u = 0;
            std::memcpy(&u, &values[i], 4);
            u = (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
            std::memcpy(&values[i], &u, 4);
        }
    }
}

std::size_t read_floats(std::FILE* f, float* out, std::size_t n)
{
    // Only the `got` values actually read are swapped; the rest of `out` is left as it was.
    const std::size_t got = std::fread(out, sizeof(float), n, f);
    to_host(out, got);
    return got;
}

void cannot_open(const std::string& path, const std::string& reason = {})
{
    MessagePopup(open_title, "The file cannot be opened:\n" + (reason.empty() ? path : reason));
}

void note_short(const std::string& path, std::size_t had, std::size_t wanted)
{
    // A complete read is silent; only a shortfall reaches the console and the hook.
    if (had >= wanted)
        return;
    console_noticef("%s holds %zu of the %zu points asked for; the rest are 0.\n", path.c_str(),
                    had, wanted);
    if (datafiles_hooks().note_short_block)
        datafiles_hooks().note_short_block(path, had, wanted);
}

// Shows the panel; false (nothing to report further) when it was closed or cannot be shown.
bool ask(const ConvertedChoiceRequest& request, ConvertedChoice& choice)
{
    auto& hook = datafiles_hooks().choose_converted_layout;
    if (!hook) {
        MessagePopup(input_title, "The point-count panel is not available.");
        return false;
    }
    // Only a hook result of 0 counts as accepted; any other value is taken as a closed panel.
    return hook(request, choice) == 0;
}

bool count_readable(int points)
{
    if (points >= 1 && points <= max_tavix_points)
        return true;
    MessagePopup(input_title, "A point count of " + std::to_string(points) +
                                  " cannot be read: choose between 1 and " +
                                  std::to_string(max_tavix_points) + ".");
    return false;
}

// The chosen count is read only while the file backs a sixteenth of it (or it stays within the
// floor every reader allows): the zeros completing a short file would otherwise cost memory the
// file never held. `held` < 0 when the file's size cannot be told.
bool count_backed(const std::string& path, int points, long long held)
{
    const auto n = static_cast<std::size_t>(points);
    // Integer division makes the test loose by up to one factor step. Example: held 50000 allows
    // points up to 50000 × kShortFileFactor, plus the remainder of that division, and the popup
    // suggests the larger of that product and kShortFileFloor.
    if (held < 0 || n <= kShortFileFloor || n / kShortFileFactor <= static_cast<std::size_t>(held))
        return true;
    const long long most = std::max<long long>(static_cast<long long>(kShortFileFloor),
                                               held * static_cast<long long>(kShortFileFactor));
    MessagePopup(input_title, "A point count of " + std::to_string(points) +
                                  " cannot be read from " + path + ": the file holds only " +
                                  std::to_string(held) + " points (at most " +
                                  std::to_string(kShortFileFactor) +
                                  " times as many are read, the rest as zeros). Choose at most " +
                                  std::to_string(most) + ".");
    return false;
}

// Signal samples a Qiv file holds after its header (value 1 of each sample of `per_sample`
// values); -1 when its size cannot be told.
long long qiv_samples_held(const std::string& path, long long per_sample)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || per_sample < 2)
        return -1;
    // Sample i's signal is float i·k + 1 after the header, so the count is the ceiling of (floats
    // − 1)/k. Example: 11 floats after the header with k = 5 gives (10 + 4)/5 = 2 samples, at
    // floats 1 and 6.
    const long long floats = static_cast<long long>(st.st_size) / 4 - qiv_header_floats;
    return floats < 2 ? 0 : (floats - 1 + per_sample - 1) / per_sample;
}

void apply_choice(const ConvertedChoice& choice, ScanParams* record)
{
    // Without a given calibration, the record keeps the values Set_Default_Parameters put there.
    if (!choice.calibration_given)
        return;
    record->cal_a = choice.cal_a;
    record->cal_b = choice.cal_b;
    record->trap_voltage = choice.trap_voltage;
}

void fill_record(ScanParams* record, int domain, std::vector<float>&& data, double bandwidth)
{
    // Defaults come first, so nothing from a previously loaded record survives. The point count is
    // taken from the data's length.
    Set_Default_Parameters(record);
    record->peaks.clear();
    record->x_axis.clear();
    record->domain = domain;
    record->points = static_cast<int>(data.size());
    record->data = std::move(data);
    record->bandwidth = bandwidth;
    // These traces swing both ways; the graph must not pin y to 0.
    record->positive_data = 0;
}

ConvertedChoiceRequest qiv_request(const QivHeader& h)
{
    ConvertedChoiceRequest r;
    // The preset is −1 when the header's count was unusable; the display is fixed to the signal.
    r.preset_points = h.rounded_count;
    r.preset_display = display_qiv_signal;
    r.display_locked = true;
    r.pause_seconds = 0.3;
    return r;
}

// Opens a Qiv file and reads its header, telling the user what is wrong.
bool open_qiv(const std::string& path, File& file, QivHeader& header)
{
    if (!file) {
        cannot_open(path, file.reason());
        return false;
    }
    std::string error;
    if (!read_qiv_header(file.get(), header, error)) {
        MessagePopup("Qiv File Error", error + "\n" + path);
        return false;
    }
    return true;
}

}  // namespace

bool read_qiv_header(std::FILE* file, QivHeader& h, std::string& error)
{
    h = {};
    if (read_floats(file, h.values, qiv_header_floats) != qiv_header_floats) {
        error = "The file is shorter than the 5 values of a Qiv header.";
        return false;
    }
    const double count = std::nearbyint(static_cast<double>(h.values[0]));
    // An out-of-range or non-finite count is not an error: it only leaves no preset.
    h.rounded_count = std::isfinite(count) && count >= 1 && count <= max_tavix_points
                          ? static_cast<int>(count)
                          : -1;
    const double interval = h.values[1];
    // The check on 0.5/interval also refuses an interval so tiny that the bandwidth would
    // overflow. Example: an interval of 1e-6 s gives a bandwidth of 500000 Hz.
    if (!std::isfinite(interval) || !(interval > 0) || !std::isfinite(0.5 / interval)) {
        error = "The sample interval of the Qiv header (" + std::to_string(interval) +
                " s) is not a time above 0.";
        return false;
    }
    h.bandwidth = 0.5 / interval;
    const double raw = h.values[2];
    const double k = std::isfinite(raw) ? std::floor(raw) : -1;
    // The value is floored and 0 means 5, so 3.7 gives 3. A NaN or infinity becomes −1 and is
    // refused below; large values are capped at max_per_sample.
    h.per_sample = k == 0 ? 5 : static_cast<long long>(std::clamp<double>(k, -1, max_per_sample));
    if (h.per_sample < 2) {
        error = "The Qiv header gives " + std::to_string(raw) +
                " values per sample; at least 2 are needed (0 means 5).";
        return false;
    }
    return true;
}

// Picks one field of a five-float record for the display. The phase is atan(r[3]/r[2]), which
// gives ±π/2 when r[2] is 0 and r[3] is not. Unknown displays give 0.
float tirsel_value(const float r[5], int display)
{
    switch (display) {
    case display_tirsel_value2: return r[2];
    case display_tirsel_phase: {
        const float quotient = r[3] / r[2];
        return static_cast<float>(std::atan(static_cast<double>(quotient)));
    }
    case display_tirsel_value4: return r[4];
    case display_tirsel_value3: return r[3];
    default: return 0.0f;
    }
}

// Reads from the current file position, which the callers place just after the header. Value i·k +
// 1 is stored as output i, or added to it when `add` is set. The result is the number of samples
// stored.
std::size_t read_qiv_signal(std::FILE* f, long long k, std::size_t n, float* out, bool add)
{
    if (n == 0 || k < 2)
        return 0;
    const long long start = ftello(f);
    if (start < 0)
        return 0;
    // No larger than what is left of the file, so a small file costs a small buffer.
    struct stat st {};
    // When fstat fails, `left` is 0 and the chunk holds a single float.
    const long long left = fstat(fileno(f), &st) == 0 ? (st.st_size - start) / 4 : 0;
    const std::size_t chunk_size =
        static_cast<std::size_t>(std::clamp<long long>(left, 1, chunk_floats));
    std::vector<float> chunk(chunk_size);
    std::size_t i = 0;
    long long chunk_first = 0;  // index of chunk[0] among the floats after `start`
    while (i < n) {
        const long long wanted = static_cast<long long>(i) * k + 1;
        // Example with k = 5 and a chunk of 4: floats 0–3 give sample 0 (float 1) and floats 4–7
        // give sample 1 (float 6). Sample 2 needs float 11, past 7, so the reader seeks to float
        // 10. Otherwise reads just continue from where the last one ended.
        if (wanted >= chunk_first + static_cast<long long>(chunk_size)) {
            // Skip straight to the next wanted value when samples are wider than a chunk.
            chunk_first = wanted - 1;
            if (fseeko(f, static_cast<off_t>(start + chunk_first * 4), SEEK_SET) != 0)
                break;
        }
        const std::size_t got = read_floats(f, chunk.data(), chunk_size);
        const long long end = chunk_first + static_cast<long long>(got);
        for (long long j = static_cast<long long>(i) * k + 1; i < n && j < end; j += k, ++i) {
            const float v = chunk[static_cast<std::size_t>(j - chunk_first)];
            out[i] = add ? out[i] + v : v;
        }
        // A short read means the end of the file, so the loop stops even when samples are still
        // missing.
        if (got < chunk_size)
            break;
        chunk_first = end;
    }
    return i;
}

namespace {

// Whole five-value records in the file; -1 when its size cannot be told (not a regular file).
long long tirsel_record_count(std::FILE* file)
{
    struct stat st {};
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // The integer division drops a trailing partial record.
    return static_cast<long long>(st.st_size) / (5 * static_cast<long long>(sizeof(float)));
}

}  // namespace

int Get_Tirsel_Data(const std::string& path, ScanParams* record)
{
    File file(path);
    if (!file) {
        cannot_open(path, file.reason());
        return -1;
    }
    const long long records = tirsel_record_count(file.get());
    // An unknown size (−1) carries on: there is no preset, and count_backed lets any count
    // through.
    if (records == 0) {
        MessagePopup("Tirsel File Error",
                     "The file holds no Tirsel point (5 values of 4 bytes each):\n" + path);
        return -1;
    }
    // The file's own count is offered first, as a Qiv header's count is.
    ConvertedChoiceRequest request;
    if (records > 0 && records <= max_tavix_points)
        request.preset_points = static_cast<int>(records);
    ConvertedChoice choice;
    if (!ask(request, choice) || !count_readable(choice.points) ||
        !count_backed(path, choice.points, records))
        return -1;
    try {
        const std::size_t n = static_cast<std::size_t>(choice.points);
        before_large_allocation(n * sizeof(float));
        std::vector<float> data(n, 0.0f);
        std::vector<float> block(5 * 4096);
        std::size_t done = 0;
        // Value 0 of each record read replaces the bandwidth, so the last record read decides it;
        // when nothing is read, the default stays.
        double bandwidth = ScanParams{}.bandwidth;
        while (done < n) {
            const std::size_t want = std::min<std::size_t>(4096, n - done);
            // Dividing by 5 drops a partial record at the end of the file.
            const std::size_t got = read_floats(file.get(), block.data(), 5 * want) / 5;
            for (std::size_t r = 0; r < got; ++r)
                data[done + r] = tirsel_value(&block[5 * r], choice.display);
            if (got > 0)
                bandwidth = block[5 * (got - 1)];
            done += got;
            if (got < want)
                break;
        }
        note_short(path, done, n);
        fill_record(record, domain_frequency, std::move(data), bandwidth);
        apply_choice(choice, record);
        return 0;
    } catch (const std::bad_alloc&) {
        report_not_enough_memory(path);
        return -1;
    }
}

int Get_Qiv_Data(const std::string& path, ScanParams* record)
{
    File file(path);
    QivHeader header;
    if (!open_qiv(path, file, header))
        return -1;
    ConvertedChoice choice;
    if (!ask(qiv_request(header), choice) || !count_readable(choice.points) ||
        !count_backed(path, choice.points, qiv_samples_held(path, header.per_sample)))
        return -1;
    try {
        const std::size_t n = static_cast<std::size_t>(choice.points);
        before_large_allocation(n * sizeof(float));
        std::vector<float> data(n, 0.0f);
        // Other displays read nothing and leave the trace at zeros.
        if (choice.display == display_qiv_signal)
            note_short(path, read_qiv_signal(file.get(), header.per_sample, n, data.data(), false),
                       n);
        fill_record(record, domain_transient, std::move(data), header.bandwidth);
        apply_choice(choice, record);
        return 0;
    } catch (const std::bad_alloc&) {
        report_not_enough_memory(path);
        return -1;
    }
}

int Coadd_Qiv_Data(const std::vector<std::string>& paths, int count, ScanParams* record)
{
    // `count` limits how many paths are used; a count of 0 or below gives −1.
    const std::size_t files = std::min<std::size_t>(paths.size(), count > 0 ? count : 0);
    if (files == 0)
        return -1;
    QivHeader header;
    ConvertedChoice choice;
    {
        // The first file is opened in its own scope only for the header, and is closed before the
        // panel is shown.
        File first(paths[0]);
        if (!open_qiv(paths[0], first, header))
            return -1;
    }
    if (!ask(qiv_request(header), choice) || !count_readable(choice.points))
        return -1;
    // The sum is as long as the longest file backs.
    long long held = -1;
    // The largest size wins, so −1 remains only when no file's size can be told.
    for (std::size_t f = 0; f < files; ++f)
        held = std::max(held, qiv_samples_held(paths[f], header.per_sample));
    if (!count_backed(paths[0], choice.points, held))
        return -1;
    try {
        const std::size_t n = static_cast<std::size_t>(choice.points);
        before_large_allocation(n * sizeof(float));
        std::vector<float> sum(n, 0.0f);
        int added = 0;
        for (std::size_t f = 0; f < files; ++f) {
            File file(paths[f]);
            // The seek skips the 20-byte header. Only the first file is required; a later file
            // that fails is left out with a popup and not counted.
            if (!file || fseeko(file.get(), qiv_header_floats * 4, SEEK_SET) != 0) {
                if (f == 0) {
                    cannot_open(paths[f]);
                    return -1;
                }
                MessagePopup(open_title,
                             "The file cannot be opened and is left out of the sum:\n" + paths[f]);
                continue;
            }
            if (choice.display == display_qiv_signal)
                note_short(paths[f],
                           read_qiv_signal(file.get(), header.per_sample, n, sum.data(), true), n);
            ++added;
        }
        // Dividing by the files actually added gives the mean. `added` is at least 1 here, because
        // the first file must have been read. Points missing from a shorter file count as 0 in the
        // mean.
        for (float& v : sum)
            v /= static_cast<float>(added);
        fill_record(record, domain_transient, std::move(sum), header.bandwidth);
        apply_choice(choice, record);
        return 0;
    } catch (const std::bad_alloc&) {
        report_not_enough_memory(paths[0]);
        return -1;
    }
}
