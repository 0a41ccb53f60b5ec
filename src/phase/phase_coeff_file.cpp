#include "phase/phase_coeff_file.h"

#include "datafiles/header_copy.h"
#include "datafiles/recalibrated_copy.h"
#include "datafiles/tavix_reader.h"
#include "datafiles/tavix_text.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Bytes per sample as the readers take the data block: "Storage Type:" in versions 3 and 4
// (16-bit when absent), always 32-bit reals in version 2.0 and the oldest files.
struct Encoding {
    bool typed = false;
    std::size_t width = 2;
};

Encoding encoding_of_first_line(const std::string& line)
{
    switch (classify_first_line(line)) {
    case TavixFirstLine::v30:
    case TavixFirstLine::v40:
    case TavixFirstLine::swift: return {true, 2};
    default: return {false, 4};
    }
}

void take_storage_type(const std::string& text, Encoding& enc)
{
    if (!enc.typed)
        return;
    const std::size_t at = find_keyword(text, "Storage Type:", false);
    if (at == std::string::npos)
        return;
    const std::string rest = text.substr(at + 13);
    if (rest.find("int") != std::string::npos)
        enc.width = 2;
    else if (rest.find("double") != std::string::npos)
        enc.width = 8;
    else
        enc.width = 4;
}

std::string phase_block(const PhaseCoefficients& c, const std::string& ending)
{
    std::string b;
    b += "Phase Parameters:" + ending;
    b += "Optimized Sweep Rate:" + format_phase_value(c.sweep_rate) + ending;
    b += "Optimized Delay:" + format_phase_value(c.delay) + ending;
    b += "Optimized Constant:" + format_phase_value(c.opt_constant) + ending;
    b += "Final Frequency:" + format_phase_value(c.final_freq) + ending;
    b += "Initial Frequency:" + format_phase_value(c.initial_freq) + ending;
    b += "Initial Constant:" + format_phase_value(c.initial_constant) + ending;
    b += "Detection BW:" + format_phase_value(c.detection_bw) + ending;
    b += "Use Phase Delay F:" + std::to_string(c.use_delay_f) + ending;
    b += ending;
    return b;
}

HeaderCopyResult copy_with_block(std::FILE* in, std::FILE* out, const PhaseCoefficients& c,
                                 int shift)
{
    bool first = true;
    Encoding enc;
    long long count = 0;
    bool block_written = false;
    const HeaderCopyResult header = copy_tavix_header(in, out, [&](HeaderCopyLine& line) {
        std::string& text = line.text;
        if (first)
            enc = encoding_of_first_line(text);
        first = false;
        if (line.ending.empty())
            line.ending = "\n";
        take_storage_type(text, enc);
        if (const std::size_t at = find_keyword(text, "Data Points:", false);
            at != std::string::npos) {
            count = parse_int(std::string_view(text).substr(at + 12)) >> std::clamp(shift, 0, 30);
            text = "Data Points: " + std::to_string(count);
        }
        // Headers without a "Data Parameters:" line get the block before their "Data:" line:
        // a copy without it would look saved but open unphased.
        if (!block_written &&
            (find_keyword(text, "Data:", false) != std::string::npos ||
             find_keyword(text, "Data Parameters:", false) != std::string::npos)) {
            line.before = phase_block(c, line.ending);
            block_written = true;
        }
    });
    if (header != HeaderCopyResult::ok)
        return header;
    if (count <= 0)
        return HeaderCopyResult::no_count;

    // The samples the header announces, in its encoding; a source holding fewer gives a copy
    // holding as many as it has, which the readers complete with zeros.
    std::uint64_t left = static_cast<std::uint64_t>(count) * enc.width;
    std::vector<char> buf(1 << 16);
    while (left > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
        const std::size_t n = std::fread(buf.data(), 1, want, in);
        if (n > 0 && std::fwrite(buf.data(), 1, n, out) != n)
            return HeaderCopyResult::write_failed;
        if (n < want)
            break;
        left -= n;
    }
    return std::ferror(in) ? HeaderCopyResult::write_failed : HeaderCopyResult::ok;
}

}  // namespace

std::string format_phase_value(double value) { return format_coefficient(value); }

int Save_TAVIX_Phase_Coeff(const std::string& source, std::string& destination,
                           const PhaseCoefficients& coefficients, int shift)
{
    TavixCopyJob job;
    // Not ".new": that name belongs to the recalibrated copy, which this must not replace.
    job.packed_suffix = ".phd";
    job.copy = [&coefficients, shift](std::FILE* in, std::FILE* out) {
        return copy_with_block(in, out, coefficients, shift);
    };
    return write_tavix_copy(source, destination, job);
}
