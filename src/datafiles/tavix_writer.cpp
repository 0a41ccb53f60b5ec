/*
 * Saves a spectrum as a new TAVIX file whose header is copied, line by line, from the file the
 * spectrum came from and rewritten to match the saved data. save_tavix_transient and
 * save_tavix_sed open an AtomicFileWriter on the output, call CopyHeader, write the raw sample
 * blocks and then commit. CopyHeader checks and opens the source, classifies its first line and
 * passes it to the version 3 or version 4 writer, both of which run copy_header_lines. That copy
 * replaces the count, storage and collection lines and drops stale phase lines. For SED output it
 * ends with the phase terms of CopySEDParameters, which the two 64-bit blocks follow. Problems go
 * to a popup, or to the console when the save is unattended.
 */
#include "datafiles/tavix_writer.h"

#include "datafiles/packed_files.h"
#include "datafiles/tavix_reader.h"
#include "datafiles/tavix_text.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"

#include <bit>
#include <charconv>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// The float and double arrays are passed to fwrite as they are, so their in-memory byte order is
// the file's.
static_assert(std::endian::native == std::endian::little,
              "the sample blocks are little-endian and are written in place");

namespace {

// std::unique_ptr never calls its deleter on a null pointer, so fclose only ever receives an open
// file.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The match is exact-case and may stand anywhere in the line, not only at its start.
bool holds(std::string_view line, std::string_view keyword)
{
    return find_keyword(line, keyword, true) != std::string_view::npos;
}

bool put(std::FILE* out, std::string_view text)
{
    // An empty text counts as written without any call to fwrite.
    return text.empty() || std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

bool put_line(std::FILE* out, std::string_view text, std::string_view eol)
{
    return put(out, text) && put(out, eol);
}

// The shortest decimal that reads back as the same double (the readers take exponents).
std::string real_text(double value)
{
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    // Any conversion failure writes "0".
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// The line ending of the source's header, taken from its first line; the source is left at
// its start.
std::string source_line_ending(std::FILE* source)
{
    std::rewind(source);
    int previous = 0;
    int c = 0;
    std::size_t read = 0;
    // The byte before the first line feed decides the ending. A first line longer than
    // kMaxTextLine is judged by the byte where the reading stops.
    while ((c = std::getc(source)) != EOF && c != '\n' && read++ < kMaxTextLine)
        previous = c;
    // Rewinding again makes copy_header_lines read from the version line, so that line is copied,
    // or replaced for version 4, rather than lost.
    std::rewind(source);
    return previous == '\r' ? "\r\n" : "\n";
}

constexpr const char* kSedCollection = "Collection Mode: SED";

// The phase lines that CopySEDParameters writes: a processed source already holds them, and
// a re-save must replace them rather than add a second set.
bool is_sed_phase_line(std::string_view line)
{
    for (const char* key :
         {"Phased_Zero=", "Phased_First=", "Phased_Intercept=", "DOMAIN=", "Phased_Datacount="})
        if (holds(line, key))
            return true;
    return false;
}

// The header copy of both writers; `v4` selects the version 4 rules.
int copy_header_lines(std::FILE* source, std::FILE* out, int sed, const ScanParams& rec, int n,
                      bool v4)
{
    // This must come first: it rewinds the source, which undoes CopyHeader's read of the first
    // line.
    const std::string eol = source_line_ending(source);
    const char* storage = sed ? "Storage Type: double" : "Storage Type: float";
    const std::string storage_mode = "Data Storage Mode: " + std::to_string(rec.storage_mode);
    bool storage_seen = false;
    // One storage-mode line in a version 3 header: a source saved before already holds one.
    bool storage_mode_written = false;
    bool collection_seen = false;
    int blanks = 0;
    std::string line;
    for (;;) {
        // read_text_line keeps empty lines, so they can be counted. Any negative result (end of
        // file, read error, over-long line) ends the copy.
        if (read_text_line(source, line) < 0)
            break;
        // Blank lines are held back and written only before the next kept line, so blanks at the
        // end, before "Data:" or above a dropped phase line disappear.
        if (line.empty()) {
            ++blanks;
            continue;
        }
        // Being tested first, this also matches "Real Data:" and "Imaginary Data:", so a processed
        // SED source stops at its first block title. Nothing after the marker is read.
        if (holds(line, "Data:")) {
            // A header without the line would be read back as 16-bit samples.
            if (!storage_seen && !put_line(out, storage, eol))
                return header_write_failed;
            if (sed && !collection_seen && !put_line(out, kSedCollection, eol))
                return header_write_failed;
            // For SED output the marker itself is not copied: the phase terms close the header,
            // and StoreNewDataSED writes the block titles.
            const bool ok =
                sed ? CopySEDParameters(rec, out, eol.c_str()) == 0 : put_line(out, line, eol);
            return ok ? 0 : header_write_failed;
        }
        std::string text = line;
        bool storage_mode_follows = false;
        // `blanks` is reset, so the blank lines above a dropped phase line go with it.
        if (sed && is_sed_phase_line(line)) {
            blanks = 0;
            continue;
        }
        if (sed && holds(line, "Collection Mode:")) {
            // A pair phased from a single transient: its file must open as a pair again.
            text = kSedCollection;
            collection_seen = true;
        } else if (!v4 && holds(line, "Data Storage Mode:")) {
            // Only the first storage-mode line of a version 3 header is written, as rec's value;
            // any later one is dropped together with the blanks above it.
            if (storage_mode_written) {
                blanks = 0;
                continue;
            }
            text = storage_mode;
            storage_mode_written = true;
        } else if (holds(line, "Storage Type:")) {
            text = storage;
            storage_seen = true;
        } else if (holds(line, "datacount:")) {
            text = "datacount:" + std::to_string(n);
        } else if (holds(line, "expcount:")) {
            // Version 4 puts a blank after the colon; version 3 puts none.
            text = (v4 ? "expcount: " : "expcount:") + std::to_string(rec.expcount);
        } else if (v4 && (holds(line, "TAVIX Data File") || holds(line, "Halvoran Data File"))) {
            text = "Halvoran Data File v4.00";
        } else if (holds(line, "Data Detected at (seconds):") && rec.expcount >= 2) {
            // A sum of several transients has no single detection time.
            continue;
        } else if (holds(line, "Data Points:")) {
            // Also without the blank: the readers take such a count, so it must not go stale.
            text = "Data Points: " + std::to_string(n);
        } else if (!v4 && holds(line, "Data Parameters:")) {
            storage_mode_follows = !storage_mode_written;
        }
        for (; blanks > 0; --blanks)
            if (!put(out, eol))
                return header_write_failed;
        if (!put_line(out, text, eol))
            return header_write_failed;
        if (storage_mode_follows) {
            if (!put_line(out, storage_mode, eol))
                return header_write_failed;
            storage_mode_written = true;
        }
    }
    // A non-SED copy that ends without a marker (including an over-long line or a read error)
    // fails. SED output needs no marker from the source, so it completes the header itself.
    if (!sed)
        return header_no_marker;
    if (!storage_seen && !put_line(out, storage, eol))
        return header_write_failed;
    if (!collection_seen && !put_line(out, kSedCollection, eol))
        return header_write_failed;
    return CopySEDParameters(rec, out, eol.c_str()) == 0 ? 0 : header_write_failed;
}

bool same_file(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // A path that does not exist, or any error, counts as a different file.
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

void refuse_source(bool unattended, const std::string& source, const std::string& why)
{
    report_save_problem(unattended, kSaveErrorTitle,
                        "The header of " + source + " cannot be copied: " + why);
}

int write_samples(std::FILE* out, const float* values, std::size_t count)
{
    // The values are written raw, with no count or title, right after the copied "Data:" line.
    return count == 0 || std::fwrite(values, sizeof(float), count, out) == count ? 0 : -1;
}

void cannot_write(bool unattended, const std::string& output)
{
    report_save_problem(unattended, kSaveErrorTitle,
                        "Could not write " + output + "; nothing was saved.");
}

}  // namespace

void report_save_problem(bool unattended, const std::string& title, const std::string& text)
{
    // Unattended saves never open a popup; the title and the text are joined into one console
    // line.
    if (unattended)
        console_noticef("%s %s\n", title.c_str(), text.c_str());
    else
        MessagePopup(title, text);
}

int Write_Tavix_Data_v40(std::FILE* source, std::FILE* out, int sed, const ScanParams& rec, int n)
{
    return copy_header_lines(source, out, sed, rec, n, true);
}

int Write_Tavix_Data_v30(std::FILE* source, std::FILE* out, int sed, const ScanParams& rec, int n)
{
    return copy_header_lines(source, out, sed, rec, n, false);
}

int CopySEDParameters(const ScanParams& rec, std::FILE* out, const char* eol)
{
    // The zero- and first-order terms go through real_text so that they read back exactly.
    // Phased_Datacount takes rec.points, not the `n` that the count lines of the copy use.
    const bool ok =
        put_line(out, "Phased_Zero= " + real_text(rec.phase_zero), eol) &&
        put_line(out, "Phased_First= " + real_text(rec.phase_first), eol) &&
        put_line(out, "Phased_Intercept= " + std::to_string(rec.phase_intercept), eol) &&
        put_line(out, "DOMAIN= " + std::to_string(rec.domain), eol) &&
        put_line(out, "Phased_Datacount= " + std::to_string(rec.points), eol);
    return ok ? 0 : header_write_failed;
}

int StoreNewDataSED(const double* values, int count, std::FILE* out, int selector)
{
    // The titles always end in CR LF, whatever ending the header uses; the imaginary title begins
    // with two line ends that close the real block.
    const char* title = selector == 1 ? "\r\n\r\nImaginary Data:\r\n" : "Real Data:\r\n";
    const auto n = static_cast<std::size_t>(count > 0 ? count : 0);
    // By precedence this is (put && n > 0) ? fwrite : 0, so the samples are written only after the
    // title. With 1024 samples and a failed title, written is 0 and the call fails.
    const std::size_t written =
        put(out, title) && n > 0 ? std::fwrite(values, sizeof(double), n, out) : 0;
    // With no samples, only the stream's error flag can show that the title failed.
    if (written < n || (n == 0 && std::ferror(out))) {
        console_print("Check count not right.\n");
        return -1;
    }
    return 0;
}

int CopyHeader(const std::string& source, const std::string& output, std::FILE* out, int sed,
               const ScanParams& rec, int n, bool unattended)
{
    // This is checked before the source is unpacked or opened, so nothing is read when the two
    // paths are the same.
    if (same_file(source, output)) {
        report_save_problem(unattended, "Input file and output file can not be the same file.",
                            "Please choose a different output file name.");
        return -1;
    }
    const UnpackedSource unpacked(source, unattended);
    if (!unpacked.ok())
        return -1;
    // `in` is declared after `unpacked`, so it is closed before `unpacked` goes out of scope.
    FilePtr in(std::fopen(unpacked.path().c_str(), "rb"));
    if (!in) {
        refuse_source(unattended, source, "the file cannot be opened.");
        return -1;
    }
    std::string first;
    const TavixFirstLine kind =
        Get_Next_Line(in.get(), first) < 0 ? TavixFirstLine::unknown : classify_first_line(first);
    int status = 0;
    switch (kind) {
    case TavixFirstLine::v20:
        // A version 2.0 header cannot announce the two 64-bit blocks of an SED file.
        if (sed) {
            refuse_source(unattended, source,
                          "a version 2.0 data file cannot head a processed SED file.");
            return -1;
        }
        // A version 2.0 header is copied under the version 3 rules, and its first line is kept as
        // it is.
        status = Write_Tavix_Data_v30(in.get(), out, 0, rec, n);
        break;
    case TavixFirstLine::v30: status = Write_Tavix_Data_v30(in.get(), out, sed, rec, n); break;
    case TavixFirstLine::v40: status = Write_Tavix_Data_v40(in.get(), out, sed, rec, n); break;
    default:
        refuse_source(unattended, source, "it is no TAVIX data file of version 2.0, 3 or 4.");
        return -1;
    }
    // Only a non-SED copy can return this, because SED copies complete a header that has no
    // marker.
    if (status == header_no_marker) {
        refuse_source(unattended, source, "it has no \"Data:\" line.");
        return -1;
    }
    if (status != 0) {
        cannot_write(unattended, output);
        return -1;
    }
    return 0;
}

int save_tavix_transient(const std::string& source, const std::string& output,
                         const ScanParams& rec, bool unattended)
{
    // Values in rec.data beyond rec.points are not written.
    if (rec.points <= 0 || rec.data.size() < static_cast<std::size_t>(rec.points)) {
        report_save_problem(unattended, kSaveErrorTitle, "The spectrum holds no data to save.");
        return -1;
    }
    AtomicFileWriter out(output);
    if (!out.ok()) {
        cannot_write(unattended, output);
        return -1;
    }
    // CopyHeader has already reported its failure, so no second message is given.
    if (CopyHeader(source, output, out.file(), 0, rec, rec.points, unattended) != 0)
        return -1;
    if (write_samples(out.file(), rec.data.data(), static_cast<std::size_t>(rec.points)) != 0) {
        console_print("Check count not right.\n");
        cannot_write(unattended, output);
        return -1;
    }
    if (out.commit() != 0) {
        cannot_write(unattended, output);
        return -1;
    }
    return 0;
}

bool has_double_halves(const ScanParams& first)
{
    const auto count = static_cast<std::size_t>(first.points > 0 ? first.points : 0);
    // Both halves must hold exactly `points` values; longer or shorter arrays do not count.
    return count > 0 && first.real64.size() == count && first.imag64.size() == count;
}

int save_tavix_sed(const std::string& source, const std::string& output, const ScanParams& first,
                   int n, const std::vector<double>* shown_re, const std::vector<double>* shown_im)
{
    const auto count = static_cast<std::size_t>(first.points > 0 ? first.points : 0);
    // For example, with 2048 points and a shown_im of 1024 values, the displayed halves are
    // ignored and real64 and imag64 are written, if they qualify.
    const bool shown =
        shown_re && shown_im && count > 0 && shown_re->size() == count && shown_im->size() == count;
    if (!shown && !has_double_halves(first)) {
        MessagePopup(kSaveErrorTitle, kNoDoubleHalves);
        return -1;
    }
    // Halves written already phased leave no phase to apply on reopening: the header's terms
    // are 0. Only the fields the header copy reads are taken over.
    ScanParams terms;
    const ScanParams* header_rec = &first;
    // Only the fields that copy_header_lines and CopySEDParameters read are copied; the phase
    // terms stay 0.
    if (shown) {
        terms.points = first.points;
        terms.domain = first.domain;
        terms.expcount = first.expcount;
        terms.storage_mode = first.storage_mode;
        terms.phase_zero = 0;
        terms.phase_first = 0;
        terms.phase_intercept = 0;
        header_rec = &terms;
    }
    const double* re = shown ? shown_re->data() : first.real64.data();
    const double* im = shown ? shown_im->data() : first.imag64.data();
    AtomicFileWriter out(output);
    if (!out.ok()) {
        // This path is always attended: its failures go to popups.
        cannot_write(false, output);
        return -1;
    }
    // `n` fills the datacount and "Data Points:" lines, while header_rec->points fills
    // Phased_Datacount.
    if (CopyHeader(source, output, out.file(), 1, *header_rec, n) != 0)
        return -1;
    // Short-circuiting writes the real block first and the imaginary block second, and commits
    // only after both have been written.
    if (StoreNewDataSED(re, first.points, out.file(), 0) != 0 ||
        StoreNewDataSED(im, first.points, out.file(), 1) != 0 || out.commit() != 0) {
        cannot_write(false, output);
        return -1;
    }
    return 0;
}
