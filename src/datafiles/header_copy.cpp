#include "datafiles/header_copy.h"

#include "datafiles/tavix_text.h"
#include "platform/base/files.h"
#include "platform/base/owned_file.h"
#include "platform/base/popups.h"
#include "platform/base/regular_file.h"
#include "platform/base/text.h"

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

HeaderCopyResult copy_tavix_header(std::FILE* in, std::FILE* out, const HeaderLineEdit& edit)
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
            return next == RawLine::too_long ? HeaderCopyResult::not_tavix
                                             : HeaderCopyResult::no_marker;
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

int write_copy(std::FILE* in, const std::string& output, std::optional<Packer> packer,
               const CopyEdit& edit)
{
    const std::string target = packer ? output + ".Z" : output;
    std::optional<UnpackFolder> staging;
    if (packer) {
        staging.emplace(folder_or_dot(target));
        if (!staging->ok())
            return cannot_write(target);
    }
    const std::string written = packer ? staging->file(path_file_name(output)) : output;
    AtomicFileWriter out(written);
    if (!out.ok())
        return cannot_write(output);
    if (report(edit(in, out.file()), output) != 0)
        return -1;
    if (out.commit() != 0)
        return cannot_write(output);
    return packer ? pack_copy(written, target, *packer, output) : 0;
}

int write_tavix_copy(const std::string& source, std::string& output, const TavixCopyJob& job)
{
    // The unpacked copy of a packed source lives in a folder of its own, removed on every exit.
    const UnpackedSource unpacked(source);
    if (!unpacked.ok())
        return -1;
    if (unpacked.packed())
        output = source.substr(0, source.size() - 2) + job.packed_suffix;
    if (!may_write_copy(unpacked.packed() ? output + ".Z" : output))
        return -1;
    // Only a regular file: a FIFO would hold the copy for ever.
    std::string reason;
    FilePtr in(open_regular_file(unpacked.path(), reason));
    if (!in) {
        MessagePopup(input_error, "The file cannot be opened:\n" + reason);
        return -1;
    }
    return write_copy(in.get(), output,
                      unpacked.packed() ? std::optional(Packer::zip1) : std::nullopt, job.copy);
}
