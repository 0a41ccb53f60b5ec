#include "datafiles/header_copy.h"

#include "datafiles/packed_files.h"
#include "datafiles/tavix_text.h"
#include "platform/base/files.h"
#include "platform/base/owned_file.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"

#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr const char* input_error = "File Input Error";

enum class RawLine { line, end, too_long };

// One line with its own line ending, so that the copy keeps CR LF or LF as the source has it.
// A line longer than any header line can be (kMaxTextLine) ends the read: no header of ours, and
// its length must not decide how much memory the copy takes.
RawLine read_raw_line(std::FILE* file, std::string& line)
{
    line.clear();
    int c = 0;
    while ((c = std::getc(file)) != EOF) {
        if (line.size() > kMaxTextLine)
            return RawLine::too_long;
        line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    return line.empty() ? RawLine::end : RawLine::line;
}

// The length of a raw line without its line ending.
std::size_t text_length(const std::string& raw)
{
    std::size_t n = raw.size();
    if (n > 0 && raw[n - 1] == '\n')
        --n;
    if (n > 0 && raw[n - 1] == '\r')
        --n;
    return n;
}

bool write_all(std::FILE* out, std::string_view bytes)
{
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

bool tavix_first_line(const std::string& line)
{
    for (const char* family : {"TAVIX Data File", "Halvoran Data File", "TAVIX SWIFT File"})
        if (find_keyword(line, family, false) != std::string::npos)
            return true;
    return false;
}

int cannot_write(const std::string& path)
{
    MessagePopup("File Error", "Could not write " + path);
    return -1;
}

// 0 for a whole copy, or -1 after the message for what went wrong.
int report(HeaderCopyResult result, const std::string& output)
{
    switch (result) {
    case HeaderCopyResult::ok: return 0;
    case HeaderCopyResult::not_tavix:
        MessagePopup(input_error, "Not Valid TAVIX Data File Format");
        break;
    case HeaderCopyResult::no_marker: MessagePopup(input_error, "No Data Marker Found"); break;
    case HeaderCopyResult::no_count: MessagePopup(input_error, "No Data Count Specified"); break;
    case HeaderCopyResult::write_failed: return cannot_write(output);
    }
    return -1;
}

}  // namespace

HeaderCopyResult copy_tavix_header(std::FILE* in, std::FILE* out, const HeaderLineEdit& edit,
                                   HeaderCopyResult long_line)
{
    std::string raw;
    for (;;) {
        if (read_raw_line(in, raw) != RawLine::line)
            return HeaderCopyResult::not_tavix;
        if (text_length(raw) > 0)
            break;
        if (!write_all(out, raw))
            return HeaderCopyResult::write_failed;
    }
    if (!tavix_first_line(raw.substr(0, text_length(raw))))
        return HeaderCopyResult::not_tavix;

    for (;;) {
        const std::size_t length = text_length(raw);
        HeaderCopyLine line{raw.substr(0, length), raw.substr(length), {}};
        edit(line);
        if (!write_all(out, line.before) || !write_all(out, line.text + line.ending))
            return HeaderCopyResult::write_failed;
        if (find_keyword(line.text, "Data:", false) != std::string::npos)
            return HeaderCopyResult::ok;
        if (const RawLine next = read_raw_line(in, raw); next != RawLine::line)
            return next == RawLine::too_long ? long_line : HeaderCopyResult::no_marker;
    }
}

bool copy_to_end(std::FILE* in, std::FILE* out)
{
    std::vector<char> buf(std::size_t{1} << 16);
    for (;;) {
        const std::size_t n = std::fread(buf.data(), 1, buf.size(), in);
        if (!write_all(out, std::string_view(buf.data(), n)))
            return false;
        if (n < buf.size())
            return !std::ferror(in);
    }
}

int write_tavix_copy(const std::string& source, std::string& output, const TavixCopyJob& job)
{
    // The unpacked copy of a packed source lives in a folder of its own, removed on every exit.
    const UnpackedSource unpacked(source);
    if (!unpacked.ok())
        return -1;
    const std::string& input = unpacked.path();
    const bool packed = unpacked.packed();
    // A packed copy is made and packed in a folder of its own beside its archive, so that no
    // file of the user's is written over on the way (the unpacked name may be one of theirs).
    if (packed)
        output = source.substr(0, source.size() - 2) + job.packed_suffix;
    const std::string target = packed ? output + ".Z" : output;
    if (!may_write_copy(target))
        return -1;
    std::optional<UnpackFolder> staging;
    if (packed) {
        staging.emplace(folder_or_dot(target));
        if (!staging->ok())
            return cannot_write(target);
    }
    const std::string written = packed ? staging->file(path_file_name(output)) : output;

    FilePtr in(std::fopen(input.c_str(), "rb"));
    if (!in) {
        MessagePopup(input_error, job.name_unopened_source ? "Cannot open " + input
                                                           : "Not Valid TAVIX Data File Format");
        return -1;
    }
    // The copy appears under its name only once it is whole.
    AtomicFileWriter out(written);
    if (!out.ok())
        return cannot_write(output);
    if (report(job.copy(in.get(), out.file()), output) != 0)
        return -1;
    in.reset();
    if (out.commit() != 0)
        return cannot_write(output);
    return packed ? pack_copy(written, target, Packer::zip1, output) : 0;
}
