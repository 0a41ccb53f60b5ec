/*
 * Formats and writes the trace exports. Text goes through a TextOut buffer, whose unchecked writes
 * need reserve_row before each row; binary values go through writers that emit little-endian
 * 32-bit words in chunks. Each writer that takes a path first checks what it can without touching
 * a file, then passes a stream lambda to write_file_atomic and maps the result with atomic_status.
 * The CSV layout follows the record's detect mode and domain, the CSV and XY m/z axes share one
 * calibration law, and the WAV writer finds the samples' range before it builds the header and
 * scales.
 */
#include "datafiles/trace_exports.h"

#include "datafiles/conversions.h"
#include "platform/base/files.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// Text goes through one large buffer and leaves in big writes: formatting, not the stream,
// sets the pace of a multi-million-row export.
class TextOut {
public:
    // One mebibyte buffer; `p_` is the next free byte, and everything before it is still to be
    // written.
    explicit TextOut(FILE* f) : f_(f), buf_(1 << 20) {}

    // Room for a few numbers of any size (a fixed double may take 330 characters).
    void reserve_row()
    {
        if (static_cast<size_t>(buf_.data() + buf_.size() - p_) < kRowRoom)
            flush();
    }
    void text(const char* s, size_t n)
    {
        if (static_cast<size_t>(buf_.data() + buf_.size() - p_) < n + kRowRoom)
            flush();
        // The flush above has emptied the buffer, so a longer string written straight through
        // still follows all earlier text.
        if (n > buf_.size() - kRowRoom) {  // longer than the buffer: straight through
            good_ = good_ && std::fwrite(s, 1, n, f_) == n;
            return;
        }
        std::memcpy(p_, s, n);
        p_ += n;
    }
    void text(const char* s) { text(s, std::strlen(s)); }
    void put(char c) { *p_++ = c; }
    void crlf()
    {
        p_[0] = '\r';
        p_[1] = '\n';
        p_ += 2;
    }
    void fixed(double v, int decimals)
    {
        p_ = std::to_chars(p_, end(), v, std::chars_format::fixed, decimals).ptr;
    }
    void scientific(double v, int decimals)
    {
        p_ = std::to_chars(p_, end(), v, std::chars_format::scientific, decimals).ptr;
    }
    void integer(long v) { p_ = std::to_chars(p_, end(), v).ptr; }
    // The end of a row after its x: a comma, the value to `decimals` places and CR LF.
    void then_value(double v, int decimals)
    {
        put(',');
        fixed(v, decimals);
        crlf();
    }

    bool finish()
    {
        flush();
        return good_;
    }

private:
    static constexpr size_t kRowRoom = 1024;
    char* end() { return buf_.data() + buf_.size(); }
    void flush()
    {
        const size_t n = static_cast<size_t>(p_ - buf_.data());
        if (n > 0)
            good_ = good_ && std::fwrite(buf_.data(), 1, n, f_) == n;
        p_ = buf_.data();
    }

    FILE* f_;
    std::vector<char> buf_;
    // Initialised from `buf_`, which is declared above and so built first; in the other order `p_`
    // would point into an empty vector.
    char* p_ = buf_.data();
    bool good_ = true;
};

// Samples that may be read: the point count, never beyond the array.
long usable_points(const ScanParams& s)
{
    // Points 1000 with 800 samples gives 800, and a negative count gives 0, so no loop reads past
    // `data`.
    return std::max<long>(0, std::min<long>(s.points, static_cast<long>(s.data.size())));
}

// Little-endian bytes of 32-bit values, whatever the host.
template <typename T>
void put_le(unsigned char* out, T value)
{
    static_assert(sizeof(T) == 4);
    const auto bits = std::bit_cast<std::uint32_t>(value);
    out[0] = static_cast<unsigned char>(bits);
    out[1] = static_cast<unsigned char>(bits >> 8);
    out[2] = static_cast<unsigned char>(bits >> 16);
    out[3] = static_cast<unsigned char>(bits >> 24);
}

void put_le16(unsigned char* out, std::uint16_t v)
{
    out[0] = static_cast<unsigned char>(v);
    out[1] = static_cast<unsigned char>(v >> 8);
}

// 32-bit values in chunks, converted to little-endian on the way.
template <typename T, typename Value>
bool write_le32_values(FILE* f, long count, Value value_of)
{
    // 65536 values per chunk, a 256 KiB buffer reused each round; `value_of` gets the absolute
    // index start + i.
    constexpr long kChunk = 1 << 16;
    std::vector<unsigned char> buf(static_cast<size_t>(kChunk) * 4);
    for (long start = 0; start < count; start += kChunk) {
        const long n = std::min(kChunk, count - start);
        for (long i = 0; i < n; ++i)
            put_le<T>(buf.data() + 4 * i, value_of(start + i));
        if (std::fwrite(buf.data(), 4, static_cast<size_t>(n), f) != static_cast<size_t>(n))
            return false;
    }
    return true;
}

bool write_float_values(FILE* f, const float* values, long count)
{
    // On a little-endian host the bytes in memory are already in file order; a count of 0 returns
    // before touching `values`, which may be null for an empty vector.
    if constexpr (std::endian::native == std::endian::little)
        return count == 0 ||
               std::fwrite(values, 4, static_cast<size_t>(count), f) == static_cast<size_t>(count);
    return write_le32_values<float>(f, count, [&](long i) { return values[i]; });
}

void header_lines(TextOut& out, long points, double bandwidth)
{
    out.text("Number of Points: ");
    out.integer(points);
    out.crlf();
    out.text("Bandwidth: ");
    out.fixed(bandwidth, 6);
    out.crlf();
}

bool write_csv(FILE* f, const ScanParams& s)
{
    TextOut out(f);
    const long n = usable_points(s);
    const float* d = s.data.data();
    // The CSV values carry a scale factor that nothing sets.
    constexpr double scale = 1.0;

    if (s.detect_mode == detect_quadrature) {
        // The two channels are interleaved, so the header counts pairs: 7 samples give 3 rows and
        // the last sample is left out.
        const long pairs = n / 2;
        header_lines(out, pairs, s.bandwidth);
        out.text("Data:\r\n");
        for (long i = 0; i < pairs; ++i) {
            out.reserve_row();
            out.fixed(d[2 * i] * scale, 3);
            out.put(',');
            out.put(' ');
            out.fixed(d[2 * i + 1] * scale, 3);
            out.crlf();
        }
        return out.finish();
    }

    header_lines(out, n, s.bandwidth);
    // A bandwidth of 1e6 over 1000 points gives 1000 Hz per point, row 3 at 3000 Hz; with n = 0
    // the quotient is not finite, but no row uses it.
    const double df = s.bandwidth / n;
    switch (s.domain) {
    case domain_frequency_mz: {
        out.text("Coeff 0 = ");
        out.fixed(s.cal_a, 6);
        out.crlf();
        out.text("Coeff 1 = ");
        out.fixed(s.cal_b, 6);
        out.crlf();
        out.text("Data:\r\n");
        // The same law and |V| as the displayed axis; f = 0 has no m/z and gets the stand-in
        // that the XY export uses.
        const double a = s.cal_a;
        const double bv = s.cal_b * std::fabs(s.trap_voltage);
        for (long i = 0; i < n; ++i) {
            const double freq = i * df;
            // At frequency 0 both terms divide by zero, so row 0 gets the replacement value
            // instead.
            const double mz = i == 0 ? negative_mz_replacement : a / freq + bv / (freq * freq);
            out.reserve_row();
            out.fixed(mz, 6);
            out.then_value(d[i] * scale, 3);
        }
        break;
    }
    case domain_frequency:
        out.text("Data:\r\n");
        for (long i = 0; i < n; ++i) {
            out.reserve_row();
            if (i == 0) {
                // The first row is this fixed text, whatever d[0] holds.
                out.text("0.000000,0.000");
                out.crlf();
            } else {
                out.fixed(i * df, 6);
                out.then_value(d[i] * scale, 3);
            }
        }
        break;
    case domain_transient:
        out.text("Data:\r\n");
        for (long i = 0; i < n; ++i) {
            out.reserve_row();
            // Samples lie 1/(2·bandwidth) apart: at 1e6 Hz row 2 is at 1e-6 s, written in
            // scientific form.
            out.scientific(i * 0.5 / s.bandwidth, 6);
            out.then_value(d[i] * scale, 3);
        }
        break;
    default: break;  // no rows for stick lists, chromatograms and explicit axes
    }
    return out.finish();
}

bool write_xy_binary(FILE* f, const ScanParams& s)
{
    const long n = usable_points(s);
    if (n > std::numeric_limits<std::int32_t>::max())
        return false;
    // Twenty bytes: the point count as a little-endian int32, then four 32-bit zeros.
    unsigned char header[20] = {};
    put_le<std::int32_t>(header, static_cast<std::int32_t>(n));
    if (std::fwrite(header, 1, sizeof header, f) != sizeof header)
        return false;
    const double df = s.bandwidth / n;
    const double a = s.cal_a;
    const double bv = s.cal_b * std::fabs(s.trap_voltage);
    const bool x_ok = write_le32_values<float>(f, n, [&](long i) {
        if (i == 0)
            return static_cast<float>(negative_mz_replacement);
        // Single-precision frequency and square, as files already exchanged were written.
        const float freq = static_cast<float>(i * df);
        const float f2 = freq * freq;
        // Only the frequency and its square are single precision; the divisions run in double
        // before narrowing, and a negative m/z also gets the replacement value.
        const double mz = a / freq + bv / f2;
        return mz < 0 ? static_cast<float>(negative_mz_replacement) : static_cast<float>(mz);
    });
    // The values follow the axis unscaled; the && skips them once the axis failed.
    return x_ok && write_float_values(f, s.data.data(), n);
}

int atomic_status(int st)
{
    // write_file_atomic's 0 is success and -1 a file that could not be created; any other value
    // counts as a failed write.
    if (st == 0)
        return export_ok;
    return st == -1 ? export_cannot_create : export_write_failed;
}

}  // namespace

std::string export_failure_text(int status, const std::string& path)
{
    switch (status) {
    case export_ok: return {};
    case export_cannot_create: return "The file " + path + " could not be created.";
    case export_write_failed:
        return "The file " + path + " could not be written completely, so it was not saved.";
    case export_no_samples: return "There are no samples to write.";
    case export_too_long: return "The trace has too many samples for this kind of file.";
    case export_no_record: return "There is no current spectrum to save as " + path + ".";
    default: return "The file " + path + " was not written: unknown export format.";
    }
}

bool write_raw_spectrum(FILE* out, const ScanParams& spectrum, int mode, double scale)
{
    switch (mode) {
    case raw_export_csv: return write_csv(out, spectrum);
    case raw_export_binary: {
        const float* d = spectrum.data.data();
        // A factor of exactly 1 writes the floats as they are; any other multiplies each in single
        // precision, the factor first narrowed to float.
        if (scale == 1.0)
            return write_float_values(out, d, usable_points(spectrum));
        const auto factor = static_cast<float>(scale);
        return write_le32_values<float>(out, usable_points(spectrum),
                                        [&](long i) { return d[i] * factor; });
    }
    case raw_export_xy_binary: return write_xy_binary(out, spectrum);
    }
    return false;
}

int write_raw_spectrum(const std::string& path, const ScanParams& spectrum, int mode, double scale)
{
    // Both checks run before write_file_atomic, so a bad mode or an over-long XY trace never
    // touches the target and gets its own status rather than a failed write.
    if (mode < raw_export_csv || mode > raw_export_xy_binary)
        return export_bad_mode;
    if (mode == raw_export_xy_binary &&
        usable_points(spectrum) > std::numeric_limits<std::int32_t>::max())
        return export_too_long;
    return atomic_status(write_file_atomic(
        path, [&](FILE* f) { return write_raw_spectrum(f, spectrum, mode, scale); }));
}

int write_trace_pairs(const std::string& path, const double* x, const float* y, long count)
{
    // No header; count 0 still creates an empty file, and `x` and `y` must each hold `count`
    // values.
    return atomic_status(write_file_atomic(path, [&](FILE* f) {
        TextOut out(f);
        for (long i = 0; i < count; ++i) {
            out.reserve_row();
            out.fixed(x[i], 6);
            out.then_value(y[i], 6);
        }
        return out.finish();
    }));
}

int write_wav_file(const std::string& path, const float* samples, long count)
{
    if (count <= 0)
        return export_no_samples;
    // Both sizes of the header are 32-bit counts of bytes.
    if (count > (static_cast<long>(std::numeric_limits<std::uint32_t>::max()) - 36) / 2)
        return export_too_long;
    // At the largest count allowed, 2147483629, data_bytes is 4294967258 and the RIFF size
    // 4294967294, still within 32 bits.
    const auto data_bytes = static_cast<std::uint32_t>(2 * count);

    // The range covers finite samples only; when none is finite, lo and hi stay 0.
    double lo = 0, hi = 0;
    bool any = false;
    for (long i = 0; i < count; ++i) {
        const double v = samples[i];
        if (!std::isfinite(v))
            continue;
        if (!any) {
            lo = hi = v;
            any = true;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // A flat range is widened by 1 each way so `half` is never 0: samples all at 5 give mid 5,
    // half 1, and each is written as 0.
    if (lo == hi) {
        hi += 1;
        lo -= 1;
    }
    const double mid = (lo + hi) / 2;
    const double half = (hi - lo) / 2;

    // The chunk tags are bytes, not strings: no terminating zero belongs in the header.
    auto put_tag = [](unsigned char* at, std::string_view tag) {
        std::copy(tag.begin(), tag.end(), at);
    };
    // 44 bytes: the RIFF size, a 16-byte format chunk (PCM, one channel, 11025 samples/s, 22050
    // bytes/s = 11025 × 2, 2-byte blocks, 16 bits) and the data chunk's size.
    unsigned char header[44];
    put_tag(header, "RIFF");
    put_le<std::uint32_t>(header + 4, data_bytes + 36);
    put_tag(header + 8, "WAVEfmt ");
    put_le<std::uint32_t>(header + 16, 16);
    put_le16(header + 20, 1);  // PCM
    put_le16(header + 22, 1);  // mono
    put_le<std::uint32_t>(header + 24, 11025);
    put_le<std::uint32_t>(header + 28, 22050);
    put_le16(header + 32, 2);
    put_le16(header + 34, 16);
    put_tag(header + 36, "data");
    put_le<std::uint32_t>(header + 40, data_bytes);

    return atomic_status(write_file_atomic(path, [&](FILE* f) {
        if (std::fwrite(header, 1, sizeof header, f) != sizeof header)
            return false;
        constexpr long kChunk = 1 << 16;
        std::vector<unsigned char> buf(2 * kChunk);
        for (long start = 0; start < count; start += kChunk) {
            const long n = std::min(kChunk, count - start);
            for (long i = 0; i < n; ++i) {
                const double v = samples[start + i];
                // With lo -2 and hi 6, mid is 2 and half 4, so v = 4 gives 2 × 32760 / 4 = 16380,
                // and the extremes map to ±32760.
                double scaled = std::isfinite(v) ? (v - mid) * 32760.0 / half : 0.0;
                scaled = std::clamp(scaled, -32760.0, 32760.0);
                const auto s16 = static_cast<std::int16_t>(scaled);  // the integer part
                put_le16(buf.data() + 2 * i, static_cast<std::uint16_t>(s16));
            }
            if (std::fwrite(buf.data(), 2, static_cast<size_t>(n), f) != static_cast<size_t>(n))
                return false;
        }
        return true;
    }));
}
