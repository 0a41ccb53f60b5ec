#include "phase/phase_coeff_file.h"

#include "datafiles/packed_files.h"
#include "datafiles/recalibrated_copy.h"
#include "datafiles/tavix_reader.h"
#include "datafiles/tavix_text.h"
#include "platform/base/files.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr const char* input_error = "File Input Error";

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// One line with its own ending (the copy keeps CR LF or LF as the source has it). A line longer
// than any header line can be (kMaxTextLine) ends the read: no header of ours, and its length
// must not decide how much memory the copy takes.
bool read_raw_line(std::FILE* file, std::string& line)
{
    line.clear();
    int c = 0;
    while ((c = std::getc(file)) != EOF) {
        if (line.size() > kMaxTextLine)
            return false;
        line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    return !line.empty();
}

std::size_t text_length(const std::string& raw)
{
    std::size_t n = raw.size();
    if (n > 0 && raw[n - 1] == '\n')
        --n;
    if (n > 0 && raw[n - 1] == '\r')
        --n;
    return n;
}

bool write_all(std::FILE* out, const std::string& text)
{
    return text.empty() || std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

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

enum class CopyResult { ok, not_tavix, no_marker, no_count, write_failed };

CopyResult copy_with_block(std::FILE* in, std::FILE* out, const PhaseCoefficients& c, int shift)
{
    std::string raw;
    for (;;) {
        if (!read_raw_line(in, raw))
            return CopyResult::not_tavix;
        if (text_length(raw) > 0)
            break;
        if (!write_all(out, raw))
            return CopyResult::write_failed;
    }
    const std::string first = raw.substr(0, text_length(raw));
    bool family = false;
    for (const char* name : {"TAVIX Data File", "Halvoran Data File", "TAVIX SWIFT File"})
        family = family || find_keyword(first, name, false) != std::string::npos;
    if (!family)
        return CopyResult::not_tavix;
    Encoding enc = encoding_of_first_line(first);

    long long count = 0;
    bool block_written = false;
    for (;;) {
        const std::size_t length = text_length(raw);
        std::string text = raw.substr(0, length);
        const std::string ending = raw.substr(length).empty() ? "\n" : raw.substr(length);
        take_storage_type(text, enc);
        if (const std::size_t at = find_keyword(text, "Data Points:", false);
            at != std::string::npos) {
            count = parse_int(std::string_view(text).substr(at + 12)) >> std::clamp(shift, 0, 30);
            text = "Data Points: " + std::to_string(count);
        }
        const bool last = find_keyword(text, "Data:", false) != std::string::npos;
        // Headers without a "Data Parameters:" line get the block before their "Data:" line:
        // a copy without it would look saved but open unphased.
        if (!block_written &&
            (last || find_keyword(text, "Data Parameters:", false) != std::string::npos)) {
            if (!write_all(out, phase_block(c, ending)))
                return CopyResult::write_failed;
            block_written = true;
        }
        if (!write_all(out, text + ending))
            return CopyResult::write_failed;
        if (last)
            break;
        if (!read_raw_line(in, raw))
            return CopyResult::no_marker;
    }
    if (count <= 0)
        return CopyResult::no_count;

    // The samples the header announces, in its encoding; a source holding fewer gives a copy
    // holding as many as it has, which the readers complete with zeros.
    std::uint64_t left = static_cast<std::uint64_t>(count) * enc.width;
    std::vector<char> buf(1 << 16);
    while (left > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
        const std::size_t n = std::fread(buf.data(), 1, want, in);
        if (n > 0 && std::fwrite(buf.data(), 1, n, out) != n)
            return CopyResult::write_failed;
        if (n < want)
            break;
        left -= n;
    }
    return std::ferror(in) ? CopyResult::write_failed : CopyResult::ok;
}

std::string folder_of(const std::string& path)
{
    std::string folder = path_folder(path);
    return folder.empty() ? std::string(".") : folder;
}

}  // namespace

std::string format_phase_value(double value) { return format_coefficient(value); }

int Save_TAVIX_Phase_Coeff(const std::string& source, std::string& destination,
                           const PhaseCoefficients& coefficients, int shift)
{
    // The unpacked copy of a packed source lives in a folder of its own, removed on every exit.
    const UnpackedSource unpacked(source);
    if (!unpacked.ok())
        return -1;
    const std::string& input = unpacked.path();
    const bool packed = unpacked.packed();
    // Not ".new": that name belongs to the recalibrated copy, which this must not replace.
    if (packed)
        destination = source.substr(0, source.size() - 2) + ".phd";
    // A packed copy is made and packed in a folder of its own beside its archive: the unpacked
    // name may be a file of the user's.
    const std::string target = packed ? destination + ".Z" : destination;
    if (!may_write_copy(target))
        return -1;
    std::optional<UnpackFolder> staging;
    if (packed) {
        staging.emplace(folder_of(target));
        if (!staging->ok()) {
            MessagePopup("File Error", "Could not write " + target);
            return -1;
        }
    }
    const std::string written = packed ? staging->file(path_file_name(destination)) : destination;

    FilePtr in(std::fopen(input.c_str(), "rb"));
    if (!in) {
        MessagePopup(input_error, "Cannot open " + input);
        return -1;
    }
    AtomicFileWriter out(written);
    if (!out.ok()) {
        MessagePopup("File Error", "Could not write " + destination);
        return -1;
    }
    switch (copy_with_block(in.get(), out.file(), coefficients, shift)) {
    case CopyResult::ok: break;
    case CopyResult::not_tavix:
        MessagePopup(input_error, "Not Valid TAVIX Data File Format");
        return -1;
    case CopyResult::no_marker: MessagePopup(input_error, "No Data Marker Found"); return -1;
    case CopyResult::no_count: MessagePopup(input_error, "No Data Count Specified"); return -1;
    case CopyResult::write_failed:
        MessagePopup("File Error", "Could not write " + destination);
        return -1;
    }
    in.reset();
    if (out.commit() != 0) {
        MessagePopup("File Error", "Could not write " + destination);
        return -1;
    }
    return packed ? pack_copy(written, target, Packer::zip1, destination) : 0;
}
