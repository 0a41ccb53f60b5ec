/*
 * Loads a Bruker-style data set from a folder into a record. An optional `acqus` text file is
 * parsed for byte order, sample type (32-bit integers or 64-bit reals) and point count TD. The
 * `fid` transient is then read in chunks, decoded and stored as floats, and the record gets
 * default parameters plus fixed acquisition and calibration values. Samples from parameter files
 * whose ORIGIN marks them as written by this program are divided by `bruker_written_scale`. Every
 * refusal is shown to the user in a popup and returns -1.
 */
#include "datafiles/bruker_reader.h"

#include "datafiles/tavix_reader.h"
#include "platform/base/console.h"
#include "platform/base/memory_guard.h"
#include "platform/base/popups.h"
#include "platform/base/regular_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <utility>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

constexpr const char* input_error = "File Input Error";
// The ORIGIN line of the parameter files this program writes.
constexpr const char* own_origin = "TAVIX, OLMEK & UVQ";

// Bytes are assembled most significant first: 01 02 03 04 with width 4 give 0x01020304 when
// big-endian and 0x04030201 when not.
std::uint64_t gather(const unsigned char* b, int width, bool big_endian)
{
    std::uint64_t v = 0;
    for (int k = 0; k < width; ++k) {
        const int at = big_endian ? k : width - 1 - k;
        v = (v << 8) | b[at];
    }
    return v;
}

// The byte count of an open file, -1 when it cannot be told.
long long file_size(std::FILE* f)
{
    if (fseeko(f, 0, SEEK_END) != 0)
        return -1;
    // The position is rewound afterwards, so reading starts at byte 0; `fseeko`/`ftello` handle
    // offsets beyond the range of `long`.
    const long long size = ftello(f);
    std::rewind(f);
    return size;
}

std::string trim(const std::string& s)
{
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const auto b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// A whole integer value, or false.
bool integer_value(const std::string& text, long long& value)
{
    const std::string t = trim(text);
    if (t.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    // After trimming, "12" is accepted while "12x" and out-of-range values (`ERANGE`) are refused.
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    value = v;
    return true;
}

// Reads a whole small text file; false when it cannot be read.
bool read_text(const std::string& path, std::string& text)
{
    // Only a regular file: a FIFO named "acqus" would block the read.
    std::string reason;
    FilePtr f(open_regular_file(path, reason));
    if (!f)
        return false;
    // Parameter files are a few tens of kilobytes; more is no acqus this reader can use.
    constexpr std::size_t limit = 4u << 20;
    text.clear();
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        text.append(buf, n);
        // Reading stops as soon as the text exceeds 4 MiB. The caller then treats the file as
        // absent, just like an unreadable one.
        if (text.size() > limit)
            return false;
    }
    return std::ferror(f.get()) == 0;
}

}  // namespace

bool parse_bruker_acqus(const std::string& text, BrukerAcquisition& acq, std::string& error)
{
    // Fields not named in the text keep their defaults, because `acq` is reset first.
    acq = {};
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("##", 0) != 0)
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // "##$TD= 65536" gives the name "TD" after the '$' is dropped. Names without '$' other
        // than ORIGIN are ignored, and a later duplicate overwrites an earlier one.
        std::string name = line.substr(2, eq - 2);
        const std::string value = line.substr(eq + 1);
        if (name == "ORIGIN") {
            acq.written_here = trim(value) == own_origin;
            continue;
        }
        if (name.rfind('$', 0) != 0)
            continue;
        name.erase(0, 1);
        long long v = 0;
        if (name == "BYTORDA") {
            if (!integer_value(value, v) || (v != 0 && v != 1)) {
                error = "its byte order BYTORDA (" + trim(value) + ") is neither 0 nor 1";
                return false;
            }
            acq.big_endian = v == 1;
        } else if (name == "DTYPA") {
            if (!integer_value(value, v) || (v != 0 && v != 2)) {
                error = "its sample type DTYPA (" + trim(value) +
                        ") is neither 0 (32-bit integers) nor 2 (64-bit reals)";
                return false;
            }
            acq.doubles = v == 2;
        } else if (name == "TD") {
            if (!integer_value(value, v) || v < 0) {
                error = "its size TD (" + trim(value) + ") is not a count";
                return false;
            }
            acq.td = v;
        }
    }
    return true;
}

int Get_Bruker_Data(const std::string& folder, ScanParams* rec)
{
    const std::string fid = folder + "/fid";
    const std::string acqus = folder + "/acqus";
    BrukerAcquisition acq;
    std::string text;
    const bool has_acqus = read_text(acqus, text);
    if (has_acqus) {
        std::string error;
        if (!parse_bruker_acqus(text, acq, error)) {
            MessagePopup(input_error,
                         "The parameter file " + acqus + " cannot be used: " + error + ".");
            return -1;
        }
    }
    // A folder or a FIFO named "fid" is refused before it is read (a FIFO would block).
    std::string reason;
    FilePtr f(open_regular_file(fid, reason));
    if (!f) {
        MessagePopup(input_error,
                     "Cannot open the transient " + fid + " of this data set.\n" + reason);
        return -1;
    }
    const int width = acq.doubles ? 8 : 4;
    const long long size = file_size(f.get());
    if (size <= 0 || size % width != 0) {
        MessagePopup(input_error,
                     "The transient " + fid +
                         (size == 0 ? " is empty."
                                    : std::string(" does not hold a whole number of ") +
                                          (acq.doubles ? "64-bit" : "32-bit") + " values."));
        return -1;
    }
    const long long in_file = size / width;
    // A 40000-byte 32-bit transient holds 10000 values. With TD 16384 the record gets 16384
    // points, the last 6384 being 0; with TD 8192 only the first 8192 are read; with TD 0 or
    // without TD all 10000 are read. Without any acqus the fixed `bruker_points` count is used.
    long long wanted = bruker_points;
    if (has_acqus)
        wanted = acq.td > 0 ? acq.td : in_file;
    if (wanted > max_tavix_points) {
        MessagePopup(input_error, "The transient " + fid + " is said to hold " +
                                      std::to_string(wanted) + " values; at most " +
                                      std::to_string(max_tavix_points) + " can be read.");
        return -1;
    }
    const auto n = static_cast<std::size_t>(wanted);
    const std::size_t held = std::min(n, static_cast<std::size_t>(in_file));
    const double scale = has_acqus && acq.written_here ? 1.0 / bruker_written_scale : 1.0;
    std::vector<float> data;
    try {
        before_large_allocation(n * sizeof(float));
        data.assign(n, 0.0f);
        constexpr std::size_t chunk = 1u << 16;
        // The byte buffer holds at most one chunk of 65536 values, however long the transient is.
        std::vector<unsigned char> bytes(std::min(held, chunk) * static_cast<std::size_t>(width));
        for (std::size_t done = 0; done < held;) {
            const std::size_t m = std::min(chunk, held - done);
            const std::size_t len = m * static_cast<std::size_t>(width);
            if (std::fread(bytes.data(), 1, len, f.get()) != len) {
                MessagePopup(input_error, "The transient " + fid + " could not be read.");
                return -1;
            }
            for (std::size_t i = 0; i < m; ++i) {
                const std::uint64_t raw =
                    gather(&bytes[i * static_cast<std::size_t>(width)], width, acq.big_endian);
                // 32-bit samples are signed, so the low 32 bits are reinterpreted: 0xFFFFFFFF
                // becomes -1.
                const double v = acq.doubles ? std::bit_cast<double>(raw)
                                             : static_cast<double>(std::bit_cast<std::int32_t>(
                                                   static_cast<std::uint32_t>(raw)));
                data[done + i] = static_cast<float>(v * scale);
            }
            done += m;
        }
    } catch (const std::bad_alloc&) {
        report_not_enough_memory(fid);
        return -1;
    }
    // The notice is given only when TD came from an acqus file and asked for more values than the
    // file holds.
    if (has_acqus && held < n)
        console_noticef("%s holds %zu values where its acqus gives TD %zu; the rest are 0.\n",
                        fid.c_str(), held, n);

    // The defaults are set first; the assignments that follow override them with fixed acquisition
    // and calibration values.
    Set_Default_Parameters(rec);
    rec->bandwidth = 1000000.0;
    rec->points = static_cast<int>(n);
    // Zero, as `Truncate` also sets it after resizing.
    rec->stored_points = 0;
    rec->cal_type = cal_two_term;
    rec->cal_a = 184265162.300805;
    rec->cal_b = 16.417159487674827;
    rec->cal_c = 0;
    rec->root_sign = 1;
    rec->trap_voltage = 1.0;
    rec->init_freq = 92004.1;
    rec->final_freq = 1500001.41;
    rec->sweep_rate = 62.58;
    rec->delay = 0.0035039999056607485;
    rec->detect_bw = 1000000.0;
    rec->data = std::move(data);
    return 0;
}
