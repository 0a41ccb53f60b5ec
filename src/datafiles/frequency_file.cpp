/*
 * Reads and writes frequency data files. The reader feeds each header line to apply_line until the
 * "Data:" line, checks the point count against the file's size, then reads 32-bit float samples
 * and closes the file. StoreHFDFile builds the whole CR LF header as text first, then writes it
 * and the samples through write_file_atomic. hfd_path_for derives the output name, and both v10
 * entry points share one reader.
 */
#include "datafiles/frequency_file.h"

#include "datafiles/datafiles_state.h"
#include "datafiles/recalibrated_copy.h"
#include "datafiles/tavix_header.h"
#include "datafiles/tavix_reader.h"
#include "datafiles/tavix_text.h"
#include "platform/base/files.h"
#include "platform/base/owned_file.h"
#include "platform/base/popups.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

// rec.data is written with fwrite as native floats, so the file layout holds only on little-endian
// hosts.
static_assert(std::endian::native == std::endian::little,
              "the samples of a frequency data file are little-endian and written in place");

namespace {

constexpr const char* input_error = "File Input Error";

// The value of a keyword that begins its line, read from the column after the keyword; a line
// shorter than that column holds 0.
std::string_view column(const std::string& line, std::size_t at)
{
    // The offsets callers pass equal their keyword's length, e.g. 7 for "Bterm: " and 22 for
    // "OptimizedSecondorder: ", so this reads right after a keyword only when it starts the line.
    return at < line.size() ? std::string_view(line).substr(at) : std::string_view();
}

bool has(const std::string& line, std::string_view keyword)
{
    return find_keyword(line, keyword, false) != std::string::npos;
}

std::string rest_after(const std::string& line, std::string_view keyword, std::size_t width)
{
    // Called only after has() matched, so find_keyword does not return npos here; e.g. "Project
    // Code = ABC123456789" with width 9 keeps "ABC123456".
    const std::size_t at = find_keyword(line, keyword, false) + keyword.size();
    return line.substr(at, width);
}

// Steps 3 to 5 of the header: the first test that matches takes the line. Returns true at the
// "Data:" line that ends the header.
bool apply_line(const std::string& line, ScanParams& rec)
{
    if (has(line, "Data Collected on ")) {
        rec.collected_on = rest_after(line, "Data Collected on ", 99);
        return false;
    }
    if (has(line, "Project Code = ")) {
        rec.project_code = rest_after(line, "Project Code = ", 9);
        return false;
    }
    if (has(line, "Data Collected by ")) {
        rec.collected_by = rest_after(line, "Data Collected by ", 101);
        return false;
    }
    if (has(line, "Datatype: ")) {
        if (has(line, "FREQUENCY_DOMAIN"))
            rec.domain = domain_frequency;
        return false;
    }
    if (has(line, "Date: ")) {
        rec.date = parse_int(rest_after(line, "Date: ", std::string::npos));
        return false;
    }
    if (has(line, "Datacount:")) {
        set_rounded_point_count(parse_int(column(line, 10)), rec);
        return false;
    }

    // Both keywords are tested and neither returns, so a bandwidth line goes on through the chain
    // below; a value of 1 or less leaves the earlier bandwidth.
    for (const char* bw : {"dbandwidth:", "Bandwidth:"}) {
        if (has(line, bw)) {
            const double v = parse_real(rest_after(line, bw, std::string::npos));
            if (v > 1)
                rec.bandwidth = v;
        }
    }
    // Only the first of these five matches is applied, while the last three tests can all apply to
    // one line; only a line starting with "Data:" ends the header.
    if (has(line, "Aterm:"))
        rec.cal_a = parse_real(column(line, 7));
    else if (has(line, "Bterm: "))
        rec.cal_b = parse_real(column(line, 7));
    else if (has(line, "Trapvoltage: "))
        rec.trap_voltage = parse_real(column(line, 13));
    else if (has(line, "OptimizedSecondorder: "))
        rec.phase_second = parse_real(column(line, 22));
    else if (has(line, "OptimizedFirstorder: "))
        rec.phase_first = parse_real(column(line, 21));
    else {
        if (has(line, "Zeroorder: "))
            rec.phase_zero = parse_real(column(line, 11));
        if (has(line, "ZeroDegrees: "))
            rec.zero_degrees = parse_int(column(line, 13));
        if (has(line, "Phased: "))
            rec.sed = parse_int(column(line, 8));
        return starts_with_keyword(line, "Data:", false);
    }
    return false;
}

int read_frequency_file(std::FILE* raw, ScanParams* rec)
{
    // FilePtr owns the stream, so every return below closes it.
    FilePtr file(raw);
    Set_Default_Parameters(rec);
    rec->cal_type = cal_two_term;
    rec->domain = domain_frequency;
    // A frequency read, like every TAVIX read, leaves no phasing pair open.
    phasing_mode = 0;

    std::string line;
    for (;;) {
        const int got = Get_Next_Line(file.get(), line);
        if (got < 0) {
            // An over-long line names the header; any other negative result, such as the end of
            // the file, means the "Data:" line never came.
            if (got == line_too_long)
                MessagePopup(input_error,
                             not_valid_tavix_text(rec->path, long_line_found("header")));
            else
                MessagePopup(input_error, "No Data Marker Found");
            return -1;
        }
        if (apply_line(line, *rec))
            break;
    }
    if (!check_tavix_point_count(rec->points))
        return -1;
    const auto n = static_cast<std::size_t>(rec->points);
    std::size_t count = n;
    // A positive stored count below the header's count reads fewer values into a block of n: e.g.
    // points 4096 and stored_points 2048 give count 2048 with n still 4096.
    if (rec->stored_points > 0 && rec->stored_points < rec->points)
        count = static_cast<std::size_t>(rec->stored_points);
    // The file is checked against the full n floats, not against count, before the block is read.
    if (!check_count_against_file(file.get(), n, sizeof(float), rec->path))
        return -1;
    rec->data = read_noted_block(file.get(), SampleEncoding::float32, n, count, 1.0, rec->path,
                                 "data block");
    file.reset();
    // Whatever the "Datatype:" line set, the record ends on domain 2.
    rec->domain = domain_frequency_mz;
    if (datafiles_hooks().activate_main_window)
        datafiles_hooks().activate_main_window();
    return 0;
}

std::string fixed6(double v)
{
    std::array<char, 64> buf{};
    // Six decimals, e.g. 0.1234567 gives "0.123457".
    std::snprintf(buf.data(), buf.size(), "%.6f", v);
    return buf.data();
}

// The folder part of a path (up to and with its last '/') and the file name after it.
std::size_t name_start(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // E.g. "/a/b/x.dat" gives 5; a path without '/' gives 0, the whole path being the name.
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

// The same text as the recalibrated copy's coefficients, whose buffer holds every double.
std::string hfd_real_text(double value) { return format_coefficient(value); }

std::string hfd_path_for(const std::string& data_path)
{
    const std::size_t start = name_start(data_path);
    std::string name = data_path.substr(start);
    // find takes the first occurrence anywhere, e.g. "run1.dat.new" becomes "run1" and "x.data"
    // becomes "x".
    for (const char* ext : {".dat", ".new"}) {
        const std::size_t at = name.find(ext);
        if (at != std::string::npos)
            name.resize(at);
    }
    return data_path.substr(0, start) + name + ".hfd";
}

int StoreHFDFile(const ScanParams& rec, const std::string& path)
{
    if (rec.domain != domain_frequency && rec.domain != domain_frequency_mz)
        return hfd_not_frequency;
    // A negative count writes nothing, and have caps the write at the values rec.data holds.
    const std::size_t n = rec.points > 0 ? static_cast<std::size_t>(rec.points) : 0;
    const std::size_t have = std::min(n, rec.data.size());

    std::string header;
    auto line = [&header](std::string_view text) {
        header.append(text);
        header.append("\r\n");
    };
    // E.g. a bandwidth of 1000000 over 4096 points gives 244.140625 per point; zero points give 0
    // instead of dividing by zero.
    const double spacing = rec.points > 0 ? rec.bandwidth / rec.points : 0.0;
    line("Halvoran Frequency Datafile v1.0");
    line("");
    line("GlobalParameters");
    line("");
    line("Data Collected on " + rec.collected_on);
    line("Project Code = " + rec.project_code);
    line("Data Collected by " + rec.collected_by);
    line("Date: " + std::to_string(rec.date));
    line("Datatype: FREQUENCY_DOMAIN");
    line("Datacount: " + std::to_string(rec.points));
    line("Bandwidth: " + hfd_real_text(rec.bandwidth));
    line("hzppt: " + hfd_real_text(spacing));
    line("Aterm: " + fixed6(rec.cal_a));
    line("Bterm: " + fixed6(rec.cal_b));
    line("Trapvoltage: " + hfd_real_text(rec.trap_voltage));
    line("OptimizedSecondorder: " + fixed6(rec.phase_second));
    line("OptimizedFirstorder: " + fixed6(rec.phase_first));
    line("Zeroorder: " + fixed6(rec.phase_zero));
    line("ZeroDegrees: " + std::to_string(rec.zero_degrees));
    // The current global phasing mode, not the record's sed field, which the reader fills from
    // this line.
    line("Phased: " + std::to_string(phasing_mode));
    line("");
    line("");
    line("Data:");

    std::size_t written = 0;
    // The callback's false marks the write as incomplete; written keeps the sample count for the
    // status test below.
    const int status = write_file_atomic(path, [&](std::FILE* f) {
        if (std::fwrite(header.data(), 1, header.size(), f) != header.size())
            return false;
        // A record holding fewer values than its count is written short, that is not at all.
        written = std::fwrite(rec.data.data(), sizeof(float), have, f);
        return written == n;
    });
    // A status of -3 is accepted only when all n points were written; any other non-zero status
    // gives hfd_short_write.
    return status == 0 || (status == -3 && written == n) ? 0 : hfd_short_write;
}

int Get_Tavix_Frequency_Data_v10(std::FILE* file, ScanParams* rec)
{
    return read_frequency_file(file, rec);
}

// Same parsing as the first read; nothing here tells the two apart.
int Get_Tavix_Frequency_Data_v10_SED(std::FILE* file, ScanParams* rec)
{
    return read_frequency_file(file, rec);
}
