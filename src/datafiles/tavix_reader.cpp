#include "datafiles/tavix_reader.h"

#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/frequency_file.h"
#include "datafiles/packed_files.h"
#include "platform/base/console.h"
#include "platform/base/huge_pages.h"
#include "platform/base/memory_guard.h"
#include "platform/base/popups.h"
#include "platform/base/regular_file.h"
#include "platform/base/text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "the sample blocks are little-endian and are read in place");

namespace {

constexpr const char* input_error = "File Input Error";

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool is_packed_name(const std::string& path)
{
    return path.size() >= 2 && path[path.size() - 2] == '.' &&
           (path.back() == 'Z' || path.back() == 'z');
}

// Unpacks the archive into a nameless temporary file; nullptr after the message.
std::FILE* open_packed(const std::string& archive) { return unpack_nameless(archive); }

void report_not_valid(const std::string& path, const std::string& found)
{
    MessagePopup(input_error, not_valid_tavix_text(path, found));
    if (silent_batch) {
        // An unattended run must show its panel again so that its next message is seen.
        silent_batch = 0;
        if (datafiles_hooks().end_silent_batch)
            datafiles_hooks().end_silent_batch();
    }
}

// Hands the panel updates that a header asked for to the user interface, once the read
// has succeeded.
void publish_header(const ScanParams& rec, const TavixHeaderState& st)
{
    DatafilesHooks& h = datafiles_hooks();
    if (st.comment_seen) {
        acquisition_comment = st.comment;
        if (h.show_comment)
            h.show_comment(acquisition_comment);
    }
    if (st.phased_zero_seen && h.set_manual_phase_zero)
        h.set_manual_phase_zero(rec.phase_zero);
    if (st.phased_first_seen && h.set_manual_phase_first) {
        double mantissa = 0;
        int exponent = 0;
        split_decimal(rec.phase_first, mantissa, exponent);
        h.set_manual_phase_first(mantissa, exponent);
    }
    if (st.phased_intercept_seen && h.set_manual_phase_intercept)
        h.set_manual_phase_intercept(rec.phase_intercept);
}

}  // namespace

std::string not_valid_tavix_text(const std::string& path, const std::string& found)
{
    std::string text = "Not Valid TAVIX Data File Format\n";
    if (!path.empty())
        text.append(path).append(": ");
    return text.append(found);
}

std::string long_line_found(const char* which)
{
    return std::string("the ") + which + " line is longer than " + std::to_string(kMaxTextLine) +
           " characters: this is no TAVIX header.";
}

bool check_tavix_point_count(int points)
{
    if (points <= 0) {
        MessagePopup(input_error, "No Data Count Specified");
        return false;
    }
    if (points > max_tavix_points) {
        std::string text = "The header asks for ";
        text.append(std::to_string(points)).append(" data points; at most ");
        text.append(std::to_string(max_tavix_points)).append(" can be read.");
        MessagePopup(input_error, text);
        return false;
    }
    return true;
}

void note_short_tavix_block(const std::string& path, const char* which, std::size_t held,
                            std::size_t announced)
{
    console_noticef("%s: the %s holds %zu of the %zu samples its header announces; the rest "
                    "are read as 0.\n",
                    path.c_str(), which, held, announced);
    if (datafiles_hooks().note_short_block)
        datafiles_hooks().note_short_block(path, held, announced);
}

namespace {

// Reads lines up to one that holds "Data:" (or to the end of the file).
void skip_to_data_line(std::FILE* file)
{
    std::string line;
    while (read_text_line(file, line, true) >= 0) {
        if (find_keyword(line, "Data:", false) != std::string::npos)
            return;
    }
}

int open_sed_pair(ScanParams& rec, SedPartner& partner)
{
    if (datafiles_hooks().open_sed_pair)
        return datafiles_hooks().open_sed_pair(rec, partner);
    MessagePopup("SED Collection",
                 "The paired view of SED collection files is not available yet; only the first "
                 "half of this file is opened.");
    return 0;
}

std::size_t values_left(std::FILE* file, std::size_t width);

std::size_t sample_width(SampleEncoding e)
{
    switch (e) {
    case SampleEncoding::int16: return sizeof(std::int16_t);
    case SampleEncoding::float32: return sizeof(float);
    case SampleEncoding::float64: break;
    }
    return sizeof(double);
}

// Moves past `count` samples of `width` bytes; a file that ends first is left at its end.
void skip_samples(std::FILE* file, std::size_t count, std::size_t width)
{
    const std::size_t left = values_left(file, width);
    const std::size_t n = std::min(count, left);
    if (n > 0)
        fseeko(file, static_cast<off_t>(n * width), SEEK_CUR);
    if (n < count)
        fseeko(file, 0, SEEK_END);
}

// The second read of a dual file: the first read's header up to its "Data:" line, then past
// exactly the bytes that read consumed (its block, and the partner of an SED collection), and
// on to the "SED:" line. Sample bytes are never scanned as keyword lines that way.
bool parse_dual_header(std::FILE* file, std::string& line, TavixVersion version, bool typed,
                       ScanParams& rec, TavixHeaderState& st)
{
    if (!parse_tavix_header(file, line, version, "Data:", rec, st))
        return false;
    const SampleEncoding encoding = typed ? st.encoding : SampleEncoding::float32;
    const std::size_t width = sample_width(encoding);
    if (rec.points > 0 && rec.points <= max_tavix_points) {
        const auto n = static_cast<std::size_t>(rec.points);
        std::size_t count = n;
        if (typed && encoding != SampleEncoding::float64 && rec.stored_points > 0 &&
            rec.stored_points < rec.points)
            count = static_cast<std::size_t>(rec.stored_points);
        skip_samples(file, count, width);
        if (typed && rec.sed == 1) {
            skip_to_data_line(file);
            skip_samples(file, n, width);
        }
    }
    const int got = Get_Next_Line(file, line);
    if (got < 0) {
        st.line_too_long = got == line_too_long;
        return false;
    }
    return parse_tavix_header(file, line, version, "SED:", rec, st);
}

// The version 2.0, 3 and 4 readers; `marker` ends the header.
int read_version(std::FILE* raw, ScanParams* rec, TavixVersion version, const char* marker)
{
    FilePtr file(raw);
    Set_Default_Parameters(rec);
    // Only this file's "Collection Mode:" line may make it an SED collection; a flag left from
    // an earlier record would send a plain file through the two-block path.
    rec->sed = 0;
    TavixHeaderState st;
    const bool dual = std::strcmp(marker, "SED:") == 0;
    const bool typed = version == TavixVersion::v30 || version == TavixVersion::v40;
    st.encoding = typed ? SampleEncoding::int16 : SampleEncoding::float32;

    std::string line;
    const int got = Get_Next_Line(file.get(), line);
    const bool parsed =
        got >= 0 && (dual ? parse_dual_header(file.get(), line, version, typed, *rec, st)
                          : parse_tavix_header(file.get(), line, version, marker, *rec, st));
    if (!parsed) {
        if (got == line_too_long || st.line_too_long)
            report_not_valid(rec->path, long_line_found("header"));
        else
            MessagePopup(input_error, "No Data Marker Found");
        return -1;
    }
    if (!typed) {
        st.encoding = SampleEncoding::float32;
        rec->stored_points = 0;
    }
    if (!check_tavix_point_count(rec->points))
        return -1;
    // A later "Phased_Datacount=" may have made the count smaller than the stored one.
    if (rec->stored_points >= rec->points)
        rec->stored_points = 0;

    const std::size_t n = static_cast<std::size_t>(rec->points);
    std::size_t count = n;
    if (rec->stored_points > 0 && st.encoding != SampleEncoding::float64)
        count = static_cast<std::size_t>(rec->stored_points);
    const bool f64 = st.encoding == SampleEncoding::float64;
    const std::size_t width = sample_width(st.encoding);
    if (!check_count_against_file(file.get(), n, width, rec->path))
        return -1;

    std::vector<double> real64;
    std::vector<float> data = read_noted_block(file.get(), st.encoding, n, count, st.voltage_scale,
                                               rec->path, "data block", f64 ? &real64 : nullptr);

    const bool sed = typed && rec->sed == 1;
    rec->data = std::move(data);
    if (!real64.empty())
        rec->real64 = std::move(real64);
    publish_header(*rec, st);

    int result = 0;
    if (sed) {
        SedPartner partner;
        Set_Default_Parameters(&partner.params);
        TransferParametersfromSpectrum(rec, &partner.params);
        partner.params.sed = 1;
        partner.params.parent = -1;
        partner.params.source_kind = source_tavix;
        partner.processed = f64;
        const std::string path = rec->path;
        const double scale = st.voltage_scale;
        const SampleEncoding encoding = st.encoding;
        partner.read = [&file, path, n, scale, encoding, f64](ScanParams& p, ScanParams& first) {
            try {
                skip_to_data_line(file.get());
                if (!check_count_against_file(file.get(), n, sample_width(encoding), path))
                    return -1;
                std::vector<double> imag64;
                std::vector<float> block = read_noted_block(file.get(), encoding, n, n, scale, path,
                                                            "second half", f64 ? &imag64 : nullptr);
                if (f64) {
                    // The manual phasing works on float halves of `points` values each.
                    first.real.assign(first.data.begin(), first.data.end());
                    first.imag.assign(block.begin(), block.end());
                }
                p.data = std::move(block);
                if (!imag64.empty())
                    first.imag64 = std::move(imag64);
                return 0;
            } catch (const std::bad_alloc&) {
                report_not_enough_memory(path);
                return -1;
            }
        };
        result = open_sed_pair(*rec, partner);
    }
    file.reset();
    if (typed && result == 0 && datafiles_hooks().activate_main_window)
        datafiles_hooks().activate_main_window();
    return result;
}

// The oldest format asks for the detect mode, which its files do not hold.
void ask_detect_mode(ScanParams& rec)
{
    const std::string question =
        "Is this a\n"
        "\t+) heterodyne experiment with reference frequence LOWER then signal frequency\n"
        "\t-) heterodyne experiment with reference frequence HIGER then signal frequency\n"
        "\tD) Direct mode experiment?\n"
        "+/-/D? <D>";
    console_print(question);
    std::string answer;
    const bool answered = PromptPopup("Detect Mode", question, answer, 80) >= 0;
    std::size_t i = answered ? answer.find_first_not_of(" \t") : std::string::npos;
    char c = i == std::string::npos ? 'D' : answer[i];  // no answer means the default, D
    if (c == '-' || c == '+') {
        rec.detect_mode = c == '-' ? detect_heterodyne_above : detect_heterodyne_below;
        console_print(c == '-' ? "\nNegative Heterodyne Mode\n" : "\nPositive Heterodyne Mode\n");
        const std::string ask = "\nWhat is the reference frequency?";
        console_print(ask);
        std::string freq;
        if (PromptPopup("Reference Frequency", ask, freq, 80) >= 0)
            rec.ref_freq = parse_real(freq);
    } else {
        console_print("\nDirect Mode\n");
    }
    console_print("\n");
}

int read_oldest(std::FILE* raw, std::string first_line, ScanParams* rec)
{
    FilePtr file(raw);
    Set_Default_Parameters(rec);
    rec->sed = 0;
    TavixHeaderState st;
    if (!parse_tavix_header(file.get(), first_line, TavixVersion::oldest, "Data:", *rec, st)) {
        if (st.line_too_long)
            report_not_valid(rec->path, long_line_found("header"));
        else
            MessagePopup(input_error, "No Data Marker Found");
        return -1;
    }
    if (!check_tavix_point_count(rec->points))
        return -1;
    const std::size_t n = static_cast<std::size_t>(rec->points);
    rec->data =
        read_noted_block(file.get(), SampleEncoding::float32, n, n, 1.0, rec->path, "data block");
    file.reset();
    publish_header(*rec, st);
    ask_detect_mode(*rec);
    return 0;
}

// Why no first line could be read (Get_Next_Line's result `got`).
std::string first_line_fault(std::FILE* file, int got)
{
    if (got == line_too_long)
        return long_line_found("first");
    if (got != -2)
        return "the file could not be read.";
    return std::ftell(file) <= 0 ? "the file is empty."
                                 : "the file holds only empty lines: there is no header line.";
}

// The start of a line as a message may show it: at most 40 characters, a byte that is no
// printable ASCII character shown as '?'.
std::string shown_line(const std::string& line)
{
    constexpr std::size_t most = 40;
    std::string out;
    for (std::size_t i = 0; i < line.size() && i < most; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        out.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
    }
    if (line.size() > most)
        out.append("...");
    return out;
}

bool has_suffix_after(const std::string& line, std::size_t family_end, const char* suffix)
{
    return line.compare(family_end, std::strlen(suffix), suffix) == 0;
}

int read_file(const std::string& path, ScanParams* rec, bool sed_twin)
{
    rec->path = path;
    phasing_mode = 0;

    FilePtr f;
    if (winzip_on && is_packed_name(path)) {
        f.reset(open_packed(path));
        if (!f)
            return -1;
    } else {
        // A FIFO would block the open; a folder is no data file.
        std::string reason;
        f.reset(open_regular_file(path, reason));
        struct stat st {};
        const bool missing = !f && ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
        if (!f && !missing) {
            // A file the program may not read is no question of format: say that it cannot be
            // opened, and why. A missing file goes on to the format message below.
            const std::string kind = not_regular_reason(path);
            MessagePopup(input_error,
                         kind.empty() ? "The file cannot be opened:\n" + reason : kind);
            return -1;
        }
    }
    std::string first;
    if (!f) {
        report_not_valid(path, "there is no such file.");
        return -1;
    }
    if (const int got = Get_Next_Line(f.get(), first); got < 0) {
        report_not_valid(path, first_line_fault(f.get(), got));
        return -1;
    }
    switch (classify_first_line(first)) {
    case TavixFirstLine::v20:
        return sed_twin ? Get_Tavix_Data_v20_SED(f.release(), rec)
                        : Get_Tavix_Data_v20(f.release(), rec);
    case TavixFirstLine::v30:
        return sed_twin ? Get_Tavix_Data_v30_SED(f.release(), rec)
                        : Get_Tavix_Data_v30(f.release(), rec);
    case TavixFirstLine::v40:
        return sed_twin ? Get_Tavix_Data_v40_SED(f.release(), rec)
                        : Get_Tavix_Data_v40(f.release(), rec);
    case TavixFirstLine::swift: return Get_Tavix_Data_v30(f.release(), rec);
    case TavixFirstLine::frequency:
        return sed_twin ? Get_Tavix_Frequency_Data_v10_SED(f.release(), rec)
                        : Get_Tavix_Frequency_Data_v10(f.release(), rec);
    case TavixFirstLine::oldest: return read_oldest(f.release(), first, rec);
    case TavixFirstLine::unknown: break;
    }
    report_not_valid(path, "the first line is not a TAVIX header: \"" + shown_line(first) + "\".");
    return -1;
}

// Every way into the readers: a file too large for the memory left is refused with a message,
// and the record's arrays stay as they were.
int read_file_guarded(const std::string& path, ScanParams* rec, bool sed_twin)
{
    try {
        return read_file(path, rec, sed_twin);
    } catch (const std::bad_alloc&) {
        report_not_enough_memory(path);
        return -1;
    }
}

}  // namespace

TavixFirstLine classify_first_line(const std::string& line)
{
    struct Family {
        const char* name;
        const char* suffix;
        TavixFirstLine kind;
    };
    // Tested in this order; the family name in any case, the version suffix exactly.
    static const Family versions[] = {
        {"TAVIX Data File", " v2.0", TavixFirstLine::v20},
        {"TAVIX Data File", " v3", TavixFirstLine::v30},
        {"TAVIX Data File", " v4", TavixFirstLine::v40},
        {"Halvoran Data File", " v4", TavixFirstLine::v40},
        {"Halvoran Frequency Datafile", " v1", TavixFirstLine::frequency},
    };
    bool family = false;
    for (const Family& f : versions) {
        std::size_t pos = find_keyword(line, f.name, false);
        if (pos == std::string::npos)
            continue;
        family = true;
        if (has_suffix_after(line, pos + std::strlen(f.name), f.suffix))
            return f.kind;
    }
    if (family)
        return TavixFirstLine::oldest;
    if (find_keyword(line, "TAVIX SWIFT File", false) != std::string::npos)
        return TavixFirstLine::swift;
    return TavixFirstLine::unknown;
}

namespace {

template <typename T>
void reserve_for_samples(std::vector<T>& v, std::size_t total)
{
    before_large_allocation(total * sizeof(T));
    v.clear();
    v.reserve(total);
    advise_huge_pages(v.data(), total * sizeof(T));
}

// Values of `width` bytes left in the file after the current position; the largest count for a
// file whose size cannot be known.
std::size_t values_left(std::FILE* file, std::size_t width)
{
    struct stat st {};
    const off_t at = ftello(file);
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || at < 0)
        return SIZE_MAX;
    return st.st_size > at ? static_cast<std::size_t>(st.st_size - at) / width : 0;
}

// Reads up to `count` values of T in cache-sized chunks and hands each chunk to `take`.
// Returns the number of values read.
template <typename T, typename Take>
std::size_t read_chunks(std::FILE* file, std::size_t count, Take take)
{
    constexpr std::size_t chunk = 1 << 15;
    std::vector<T> buf(std::min(chunk, std::max<std::size_t>(count, 1)));
    std::size_t got = 0;
    while (got < count) {
        std::size_t want = std::min(buf.size(), count - got);
        std::size_t n = std::fread(buf.data(), sizeof(T), want, file);
        take(buf.data(), n);
        got += n;
        if (n < want)
            break;
    }
    return got;
}

}  // namespace

bool check_count_against_file(std::FILE* file, std::size_t total, std::size_t width,
                              const std::string& path)
{
    const std::size_t held = values_left(file, width);
    if (held == SIZE_MAX || total <= kShortFileFloor || total / kShortFileFactor <= held)
        return true;
    MessagePopup(input_error, "The header asks for " + std::to_string(total) +
                                  " data points, but the file " + path + " holds only " +
                                  std::to_string(held) + " (at most " +
                                  std::to_string(kShortFileFactor) +
                                  " times as many are read, the rest as zeros).");
    return false;
}

std::size_t read_sample_block(std::FILE* file, SampleEncoding encoding, std::size_t total,
                              std::size_t count, double scale, std::vector<float>& out,
                              std::vector<double>* out64)
{
    // The arrays are reserved and filled chunk by chunk, so each value is written once; only the
    // tail the file does not hold is zeroed.
    count = std::min(count, total);
    reserve_for_samples(out, total);
    std::size_t got = 0;
    switch (encoding) {
    case SampleEncoding::float32:
        got = read_chunks<float>(
            file, count, [&](const float* v, std::size_t n) { out.insert(out.end(), v, v + n); });
        break;
    case SampleEncoding::int16:
        got = read_chunks<std::int16_t>(file, count, [&](const std::int16_t* v, std::size_t n) {
            std::size_t at = out.size();
            out.insert(out.end(), v, v + n);
            if (scale != 1.0) {
                float* dst = out.data() + at;
                for (std::size_t i = 0; i < n; ++i)
                    dst[i] = static_cast<float>(dst[i] * scale);
            }
        });
        break;
    case SampleEncoding::float64: {
        // The doubles are kept as far as the file goes, with a zero tail like `data`; a file
        // that holds none of them costs no array of doubles.
        if (out64 && values_left(file, sizeof(double)) == 0)
            out64 = nullptr;
        if (out64)
            reserve_for_samples(*out64, total);
        got = read_chunks<double>(file, count, [&](const double* v, std::size_t n) {
            if (out64)
                out64->insert(out64->end(), v, v + n);
            out.insert(out.end(), v, v + n);
        });
        if (out64)
            out64->resize(total, 0.0);
        break;
    }
    }
    out.resize(total, 0.0f);
    return got;
}

std::vector<float> read_noted_block(std::FILE* file, SampleEncoding encoding, std::size_t total,
                                    std::size_t count, double scale, const std::string& path,
                                    const char* which, std::vector<double>* out64)
{
    std::vector<float> out;
    const std::size_t held = read_sample_block(file, encoding, total, count, scale, out, out64);
    if (held < count)
        note_short_tavix_block(path, which, held, count);
    return out;
}

int Get_Tavix_Data(const std::string& path, ScanParams* rec)
{
    return read_file_guarded(path, rec, false);
}
int Get_Tavix_Data_SED(const std::string& path, ScanParams* rec)
{
    return read_file_guarded(path, rec, true);
}

int Get_Tavix_Data_v20(std::FILE* f, ScanParams* rec)
{
    return read_version(f, rec, TavixVersion::v20, "Data:");
}
int Get_Tavix_Data_v30(std::FILE* f, ScanParams* rec)
{
    return read_version(f, rec, TavixVersion::v30, "Data:");
}
int Get_Tavix_Data_v40(std::FILE* f, ScanParams* rec)
{
    return read_version(f, rec, TavixVersion::v40, "Data:");
}
int Get_Tavix_Data_v20_SED(std::FILE* f, ScanParams* rec)
{
    return read_version(f, rec, TavixVersion::v20, "SED:");
}
int Get_Tavix_Data_v30_SED(std::FILE* f, ScanParams* rec)
{
    return read_version(f, rec, TavixVersion::v30, "SED:");
}
int Get_Tavix_Data_v40_SED(std::FILE* f, ScanParams* rec)
{
    return read_version(f, rec, TavixVersion::v40, "SED:");
}
