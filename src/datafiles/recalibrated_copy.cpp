#include "datafiles/recalibrated_copy.h"

#include "datafiles/datafiles_state.h"
#include "datafiles/header_copy.h"
#include "datafiles/odyssey_layout.h"
#include "datafiles/odyssey_reader.h"
#include "datafiles/packed_files.h"
#include "datafiles/tavix_text.h"
#include "platform/base/files.h"
#include "platform/base/owned_file.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The line with the number after the coefficient keyword at `at` replaced. What stands before
// and after the number (other keywords of a damaged header, say) stays, so that the copy still
// reads as the source did; a blank keeps what follows from running into the new number.
std::string with_coefficient(const std::string& text, std::size_t at, std::string_view keyword,
                             double value)
{
    const std::size_t value_at = at + keyword.size();
    const std::string rest =
        text.substr(value_at + real_text_length(std::string_view(text).substr(value_at)));
    const std::string number = format_coefficient(value);
    std::string line = text.substr(0, at) + std::string(keyword) + number;
    if (!rest.empty() && real_text_length(number + rest) != number.size())
        line += ' ';
    return line + rest;
}

// Copies the header with the two coefficient lines rewritten, then everything after the line
// that ends it byte for byte, whatever the samples' encoding and whatever blocks follow.
HeaderCopyResult copy_tavix(std::FILE* in, std::FILE* out, double a, double b)
{
    long long count = 0;
    const HeaderCopyResult header = copy_tavix_header(in, out, [&](HeaderCopyLine& line) {
        std::string& text = line.text;
        // Keywords in any case, as the readers take them.
        if (std::size_t at = find_keyword(text, "Data Points:", false); at != std::string::npos)
            count = parse_int(std::string_view(text).substr(at + 12));
        if (std::size_t at = find_keyword(text, "Source Coeff0:", false); at != std::string::npos)
            text = with_coefficient(text, at, "Source Coeff0:", a);
        else if (at = find_keyword(text, "Source Coeff1:", false); at != std::string::npos)
            text = with_coefficient(text, at, "Source Coeff1:", b);
    });
    if (header != HeaderCopyResult::ok)
        return header;
    if (count <= 0)
        return HeaderCopyResult::no_count;
    return copy_to_end(in, out) ? HeaderCopyResult::ok : HeaderCopyResult::write_failed;
}

bool write_at(std::FILE* out, std::uint64_t offset, const unsigned char* bytes, std::size_t size)
{
    return std::fseek(out, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fwrite(bytes, 1, size, out) == size;
}

// Sets every "Calib_Type" to the two-term law and every coefficient table to a, b, 0, 0, 0.
bool patch_odyssey(std::FILE* out, const OdysseyLayout& layout, double a, double b)
{
    for (const OdysseyParameter& p : layout.parameters) {
        if (p.name == "Calib_Type") {
            unsigned char v[4];
            odyssey_put_be32(1, v);
            if (!write_at(out, p.value_offset, v, sizeof v))
                return false;
        } else if (p.is_coefficient_table()) {
            const double values[odyssey_coefficient_count] = {a, b, 0, 0, 0};
            unsigned char table[8 * odyssey_coefficient_count];
            for (int i = 0; i < odyssey_coefficient_count; ++i)
                odyssey_put_be64(std::bit_cast<std::uint64_t>(values[i]), table + 8 * i);
            if (!write_at(out, p.table_offset, table, sizeof table))
                return false;
        }
    }
    return std::fflush(out) == 0;
}

bool has_coefficient_table(const OdysseyLayout& layout)
{
    for (const OdysseyParameter& p : layout.parameters)
        if (p.is_coefficient_table())
            return true;
    return false;
}

}  // namespace

bool calibration_parameters_given(double a, double b)
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    return !(a < 0.00001 && b < 0.00001);
}

std::string format_coefficient(double value)
{
    // The longest fixed form of a double: 309 whole digits or 1074 decimals, a sign and a point.
    char buf[1100];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc())
        return "0";
    return std::string(buf, end);
}

int Change_TAVIX_Calibration_Go(const std::string& source, std::string& output, double a, double b)
{
    TavixCopyJob job;
    job.packed_suffix = ".new";
    job.copy = [a, b](std::FILE* in, std::FILE* out) { return copy_tavix(in, out, a, b); };
    return write_tavix_copy(source, output, job);
}

int Change_Odyssey_Calibration_Go(const std::string& source, std::string&, double a, double b)
{
    std::optional<UnpackFolder> scratch;
    std::string input = source;
    const bool packed = winzip_on && is_packed_name(source);
    const std::string plain_name = (packed ? source.substr(0, source.size() - 2) : source) + ".new";
    const std::string target = packed ? plain_name + ".Z" : plain_name;
    if (!may_write_copy(target))
        return -1;
    if (packed) {
        scratch.emplace();
        if (!scratch->ok()) {
            MessagePopup("Error", "Cannot unzip file!\n" + scratch->reason());
            return -1;
        }
        if (const int status = archiver_extract(source, scratch->path()); status != 0) {
            MessagePopup("Error",
                         "Cannot unzip file!\nThe archiver " + winzip_path +
                             (status < 0 ? " could not be run."
                                         : " failed with status " + std::to_string(status) + "."));
            return -1;
        }
        input = scratch->file(unpacked_name(source));
    }
    FilePtr in(open_plain_odyssey_file(input));
    if (!in)
        return -1;
    OdysseyLayout layout;
    if (parse_odyssey_layout(in.get(), layout) != OdysseyLayoutStatus::ok) {
        MessagePopup("Open Odyssey File Error", "This is NOT an Odyssey Data File");
        return -1;
    }
    // A copy without a coefficient table would carry the old calibration under a new name.
    if (!has_coefficient_table(layout)) {
        MessagePopup("Open Odyssey File Error",
                     "This Odyssey Data File has no calibration coefficient table.");
        return -1;
    }
    return write_copy(in.get(), plain_name, packed ? std::optional(Packer::archiver) : std::nullopt,
                      [&layout, a, b](std::FILE* from, std::FILE* out) {
                          return copy_to_end(from, out) && patch_odyssey(out, layout, a, b)
                                     ? HeaderCopyResult::ok
                                     : HeaderCopyResult::write_failed;
                      });
}
