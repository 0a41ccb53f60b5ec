#include "datafiles/tavix_reader.h"

#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "platform/base/console.h"
#include "platform/base/huge_pages.h"
#include "platform/base/popups.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "the sample blocks are little-endian and are read in place");

namespace {

constexpr const char* input_error = "File Input Error";

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Temporary files made for one read, removed on every way out of it.
class TempFiles {
public:
    ~TempFiles()
    {
        for (const std::string& p : paths_)
            std::remove(p.c_str());
    }
    // Creates an empty file with a unique name in `dir` and returns its path ("" on failure).
    std::string make(const std::string& dir, const std::string& stem)
    {
        std::string tmpl = join_folder(dir, std::string(stem).append(".XXXXXX"));
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        int fd = mkstemp(buf.data());
        if (fd < 0)
            return {};
        ::close(fd);
        paths_.emplace_back(buf.data());
        return paths_.back();
    }

private:
    std::vector<std::string> paths_;
};

bool copy_file_into(const std::string& from, const std::string& to)
{
    FilePtr in(std::fopen(from.c_str(), "rb"));
    if (!in)
        return false;
    FilePtr out(std::fopen(to.c_str(), "wb"));
    if (!out)
        return false;
    std::vector<char> buf(1 << 16);
    for (;;) {
        std::size_t n = std::fread(buf.data(), 1, buf.size(), in.get());
        if (n > 0 && std::fwrite(buf.data(), 1, n, out.get()) != n)
            return false;
        if (n < buf.size())
            break;
    }
    if (std::ferror(in.get()))
        return false;
    return std::fclose(out.release()) == 0;
}

bool is_packed_name(const std::string& path)
{
    return path.size() >= 2 && path[path.size() - 2] == '.' &&
           (path.back() == 'Z' || path.back() == 'z');
}

// Unpacks the archive into uniquely named copies in the temporary folder; `file` becomes the
// unpacked copy. The copies belong to `temps`.
bool unpack_archive(const std::string& archive, TempFiles& temps, std::string& file)
{
    std::error_code ec;
    std::string dir = temp_dir;
    if (dir.empty())
        dir = std::filesystem::temp_directory_path(ec).string();
    if (dir.empty())
        return false;
    std::string name = std::filesystem::path(archive).filename().string();
    std::string stem = name.substr(0, name.size() - 2);
    if (stem.empty())
        stem = "tavix";
    std::string copy = temps.make(dir, "tavix-archive");
    if (copy.empty() || !copy_file_into(archive, copy))
        return false;
    std::string unpacked = temps.make(dir, stem);
    if (unpacked.empty())
        return false;
    if (unzip1(copy, dir, std::filesystem::path(unpacked).filename().string()) != 0)
        return false;
    file = unpacked;
    return true;
}

void report_not_valid()
{
    MessagePopup(input_error, "Not Valid TAVIX Data File Format");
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

bool check_point_count(int points)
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

// Reads lines up to one that holds "Data:" (or to the end of the file).
void skip_to_data_line(std::FILE* file)
{
    std::string line;
    while (read_text_line(file, line) >= 0) {
        if (find_keyword(line, "Data:", false) != std::string::npos)
            return;
    }
}

int open_sed_pair(ScanParams& rec, ScanParams& partner)
{
    if (datafiles_hooks().open_sed_pair)
        return datafiles_hooks().open_sed_pair(rec, partner);
    MessagePopup("SED Collection",
                 "The paired view of SED collection files is not available yet; only the first "
                 "half of this file is opened.");
    return 0;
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
    const bool typed = version == TavixVersion::v30 || version == TavixVersion::v40;
    st.encoding = typed ? SampleEncoding::int16 : SampleEncoding::float32;

    std::string line;
    if (Get_Next_Line(file.get(), line) < 0 ||
        !parse_tavix_header(file.get(), line, version, marker, *rec, st)) {
        MessagePopup(input_error, "No Data Marker Found");
        return -1;
    }
    if (!typed) {
        st.encoding = SampleEncoding::float32;
        rec->stored_points = 0;
    }
    if (!check_point_count(rec->points))
        return -1;
    // A later "Phased_Datacount=" may have made the count smaller than the stored one.
    if (rec->stored_points >= rec->points)
        rec->stored_points = 0;

    const std::size_t n = static_cast<std::size_t>(rec->points);
    std::size_t count = n;
    if (rec->stored_points > 0 && st.encoding != SampleEncoding::float64)
        count = static_cast<std::size_t>(rec->stored_points);
    const bool f64 = st.encoding == SampleEncoding::float64;

    std::vector<float> data;
    std::vector<double> real64;
    read_sample_block(file.get(), st.encoding, n, count, st.voltage_scale, data,
                      f64 ? &real64 : nullptr);

    const bool sed = typed && rec->sed == 1;
    ScanParams partner;
    std::vector<double> imag64;
    if (sed) {
        skip_to_data_line(file.get());
        read_sample_block(file.get(), st.encoding, n, n, st.voltage_scale, partner.data,
                          f64 ? &imag64 : nullptr);
    }
    file.reset();

    rec->data = std::move(data);
    if (f64)
        rec->real64 = std::move(real64);
    publish_header(*rec, st);

    int result = 0;
    if (sed) {
        if (f64)
            rec->imag64 = std::move(imag64);
        std::vector<float> partner_data_block = std::move(partner.data);
        Set_Default_Parameters(&partner);
        TransferParametersfromSpectrum(rec, &partner);
        partner.data = std::move(partner_data_block);
        partner.sed = 1;
        partner.parent = -1;
        partner.source_kind = source_tavix;
        result = open_sed_pair(*rec, partner);
    }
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
        MessagePopup(input_error, "No Data Marker Found");
        return -1;
    }
    if (!check_point_count(rec->points))
        return -1;
    const std::size_t n = static_cast<std::size_t>(rec->points);
    std::vector<float> data;
    read_sample_block(file.get(), SampleEncoding::float32, n, n, 1.0, data, nullptr);
    file.reset();
    rec->data = std::move(data);
    publish_header(*rec, st);
    ask_detect_mode(*rec);
    return 0;
}

bool has_suffix_after(const std::string& line, std::size_t family_end, const char* suffix)
{
    return line.compare(family_end, std::strlen(suffix), suffix) == 0;
}

int read_file(const std::string& path, ScanParams* rec, bool sed_twin)
{
    rec->path = path;
    phasing_mode = 0;

    TempFiles temps;
    std::string file_path = path;
    if (winzip_on && is_packed_name(path)) {
        if (!unpack_archive(path, temps, file_path)) {
            MessagePopup("Error", "Cannot unzip file!");
            return -1;
        }
    }
    std::FILE* f = std::fopen(file_path.c_str(), "rb");
    std::string first;
    if (!f || Get_Next_Line(f, first) < 0) {
        if (f)
            std::fclose(f);
        report_not_valid();
        return -1;
    }
    switch (classify_first_line(first)) {
    case TavixFirstLine::v20:
        return sed_twin ? Get_Tavix_Data_v20_SED(f, rec) : Get_Tavix_Data_v20(f, rec);
    case TavixFirstLine::v30:
        return sed_twin ? Get_Tavix_Data_v30_SED(f, rec) : Get_Tavix_Data_v30(f, rec);
    case TavixFirstLine::v40:
        return sed_twin ? Get_Tavix_Data_v40_SED(f, rec) : Get_Tavix_Data_v40(f, rec);
    case TavixFirstLine::swift: return Get_Tavix_Data_v30(f, rec);
    case TavixFirstLine::frequency:
        std::fclose(f);
        NotAvailableYetPopup("Reading the Halvoran Frequency Datafile format");
        return -1;
    case TavixFirstLine::oldest: return read_oldest(f, first, rec);
    case TavixFirstLine::unknown: break;
    }
    std::fclose(f);
    report_not_valid();
    return -1;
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
    v.clear();
    v.reserve(total);
    advise_huge_pages(v.data(), total * sizeof(T));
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
        std::vector<double> local;
        std::vector<double>& values = out64 ? *out64 : local;
        reserve_for_samples(values, total);
        got = read_chunks<double>(file, count, [&](const double* v, std::size_t n) {
            values.insert(values.end(), v, v + n);
            out.insert(out.end(), v, v + n);
        });
        values.resize(total, 0.0);
        break;
    }
    }
    out.resize(total, 0.0f);
    return got;
}

int Get_Tavix_Data(const std::string& path, ScanParams* rec) { return read_file(path, rec, false); }
int Get_Tavix_Data_SED(const std::string& path, ScanParams* rec)
{
    return read_file(path, rec, true);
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
