/*
 * Builds the ".tpk" peak table and the ".pkl" peak list as text from the table rows and their
 * paired THRASH records, writes them to disk, and removes one table row while keeping rows and
 * records aligned by index. Both formats share append_numbers and append_texts, so each writes the
 * same numeric line and text line per row; ".tpk" also adds the record's isotope count and fitted
 * envelope. Every write goes through write_peak_file, which builds the whole text in memory first
 * and then hands it to write_text_file_atomic. delete_thrash_row finds cluster boundaries only
 * through the `further` flag of the rows.
 */
#include "deconv/thrash_table.h"

#include "platform/base/files.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>

namespace {

// Every line of both formats ends with CR LF, including the blank separator lines.
constexpr const char* kEol = "\r\n";
// The records carry this prefix before the assignment, while the table cell does not;
// delete_thrash_row puts it back when it rewrites a record.
constexpr const char* kAssignmentLabel = "Assignment: ";

// The one formatting used for every floating-point column, so both formats print the same digits.
std::string f6(double v) { return format_fixed(v, 6); }

// charge, mono mass, abundant mass, mono m/z, abundant m/z and column 9, tab-separated.
void append_numbers(std::string& out, const ThrashTableRow& r)
{
    // No tab comes before the charge and none after the last number; callers end the line or, in
    // ".tpk", add a tab and the isotope count. The peak number and rl are written by neither
    // format.
    out += format_int(r.charge);
    for (double v : {r.mono_mass, r.abundant_mass, r.mono_mz, r.abundant_mz, r.theor_mass}) {
        out += '\t';
        out += f6(v);
    }
}

// The second line of each row: the assignment cell, a tab, and the mass-difference cell.
void append_texts(std::string& out, const ThrashTableRow& r)
{
    out += r.assignment;
    out += '\t';
    out += r.mass_difference;
    out += kEol;
}

std::string errno_text()
{
    // errno is copied at once, before strerror or the string constructor can change it; 0 means
    // the failing call set no code.
    const int e = errno;
    return e != 0 ? std::string(std::strerror(e)) : std::string("unknown error");
}

// The assignment without its last " *" (or "*"): the cluster has one candidate left.
std::string without_star(const std::string& s)
{
    // The cut is made at the first '*', and everything after it is dropped along with one space
    // before it: "12+ *" becomes "12+", "A*B" becomes "A".
    const std::size_t star = s.find('*');
    if (star == std::string::npos)
        return s;
    std::string cut = s.substr(0, star);
    if (!cut.empty() && cut.back() == ' ')
        cut.pop_back();
    return cut;
}

// Writes the text that `make` builds into `path` through a temporary file; `what` names the
// file in the messages. `make` returns false, with `error` set, when it cannot build the text.
int write_peak_file(const std::string& path, const char* what,
                    const std::function<bool(std::string&)>& make, std::string& error)
{
    // Only bad_alloc, which a large reserve or the append can raise, becomes a message; other
    // exceptions leave this function.
    try {
        std::string text;
        // `make` fills `error` itself when it fails, so it is not overwritten here.
        if (!make(text))
            return -1;
        // Cleared so that errno_text reports a code set by this write and not one left over from
        // an earlier call.
        errno = 0;
        if (write_text_file_atomic(path, text) != 0) {
            error = std::string("The ") + what + " could not be written (" + errno_text() + "):\n" +
                    path;
            return -1;
        }
    } catch (const std::bad_alloc&) {
        error = std::string("Not enough memory to write the ") + what + ":\n" + path;
        return -1;
    }
    return 0;
}

}  // namespace

std::string thrash_tpk_text(const std::vector<ThrashTableRow>& rows,
                            const std::vector<ThrashResult>& records,
                            const AppliedProcessing& processing)
{
    std::string out;
    // Only a capacity hint: 64 bytes for the header and 2048 per row for the envelope, so 10 rows
    // reserve 20,544 bytes; longer text still grows the string.
    out.reserve(64 + rows.size() * 2048);
    out +=
        "Isotope clusters found = " + format_int(static_cast<long long>(rows.size())) + " " + kEol;
    out += std::string("Processing parameters ") + kEol;
    // Each of the four values is followed by a tab, so the line reads like "1\t0\t2\t3\t \r\n".
    for (int v :
         {processing.baseline, processing.truncations, processing.zero_fills, processing.window}) {
        out += format_int(v);
        out += '\t';
    }
    out += std::string(" ") + kEol + kEol;
    // Rows past the end of `records` borrow this default-constructed record instead of indexing
    // out of range.
    static const ThrashResult kNoRecord{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ThrashResult& rec = i < records.size() ? records[i] : kNoRecord;
        append_numbers(out, rows[i]);
        out += '\t';
        out += format_int(rec.isotope_count);
        out += kEol;
        append_texts(out, rows[i]);
        // The point whose m/z is 0 is written before the loop stops, so it ends the block as a
        // terminator; points after it are never written.
        for (const EnvelopePoint& p : rec.envelope) {
            out += f6(p.mz);
            out += '\t';
            out += f6(p.height);
            out += kEol;
            if (p.mz == 0)
                break;
        }
        // A blank line separates one row's block from the next.
        out += kEol;
    }
    return out;
}

std::string thrash_pkl_text(const std::string& data_path, const std::vector<ThrashTableRow>& rows)
{
    std::string out;
    // A capacity hint of 160 bytes per row, plus the header and the path.
    out.reserve(64 + data_path.size() + rows.size() * 160);
    out += "TAVIX data file: " + data_path + kEol;
    out += std::string("Thrash Peaks :") + kEol;
    out += format_int(static_cast<long long>(rows.size())) + kEol;
    for (const ThrashTableRow& r : rows) {
        // Unlike ".tpk", the numeric line ends right after the theoretical mass.
        append_numbers(out, r);
        out += kEol;
        append_texts(out, r);
    }
    return out;
}

int write_thrash_tpk(const std::string& path, const std::vector<ThrashTableRow>& rows,
                     const std::vector<ThrashResult>& records, const AppliedProcessing& processing,
                     std::string& error)
{
    return write_peak_file(
        path, "peak table",
        [&](std::string& text) {
            // Building this text cannot fail, so any -1 comes from the write or from memory.
            text = thrash_tpk_text(rows, records, processing);
            return true;
        },
        error);
}

int append_thrash_pkl(const std::string& path, const std::string& data_path,
                      const std::vector<ThrashTableRow>& rows, std::string& error)
{
    return write_peak_file(
        path, "peak list",
        [&](std::string& text) {
            // A missing file starts the list empty; an existing one is read whole, and the new
            // list is appended after its old content.
            if (file_exists(path) && !read_whole_file(path, text)) {
                error =
                    "The peak list could not be read to add to it (" + errno_text() + "):\n" + path;
                return false;
            }
            text += thrash_pkl_text(data_path, rows);
            return true;
        },
        error);
}

int delete_thrash_row(std::vector<ThrashTableRow>& rows, std::vector<ThrashResult>& records,
                      int& count, int row)
{
    const int n = static_cast<int>(rows.size());
    // An out-of-range row returns before anything changes, `count` included.
    if (row < 1 || row > n)
        return 0;
    // Records shorter than the rows are padded first, so records[r - 1] exists for every row r
    // used below.
    if (static_cast<int>(records.size()) < n)
        records.resize(static_cast<std::size_t>(std::max(n, kThrashResultCapacity)));
    // Converts a row number from 1 into a vector index.
    const auto at = [](int r) { return static_cast<std::size_t>(r - 1); };

    // The row that leaves the table, and the first row of the cluster that stays (0: none).
    int removed = row;
    int cluster_first = 0;
    // Deleting a further row: the loop walks up to the cluster's first row. For example, with row
    // 4 first and rows 5 and 6 further, deleting 6 starts at 5, passes it, and stops at 4.
    if (rows[at(row)].further) {
        cluster_first = row - 1;
        while (cluster_first > 1 && rows[at(cluster_first)].further)
            --cluster_first;
    } else if (row < n && rows[at(row + 1)].further) {
        // The first row keeps the cluster's numbers and takes the next candidate.
        ThrashTableRow& first = rows[at(row)];
        // Example: deleting row 4 while row 5 is further copies row 5's texts and theoretical mass
        // into row 4 (and record 4 into record 3), then removes row 5 instead; peak, charge and
        // masses of row 4 stay.
        const ThrashTableRow& next = rows[at(row + 1)];
        first.assignment = next.assignment;
        first.mass_difference = next.mass_difference;
        first.theor_mass = next.theor_mass;
        ThrashResult& rec = records[at(row)];
        const ThrashResult& next_rec = records[at(row + 1)];
        rec.assignment = next_rec.assignment;
        rec.mass_error = next_rec.mass_error;
        rec.theor_mass = next_rec.theor_mass;
        removed = row + 1;
        cluster_first = row;
    }

    // The same index leaves both vectors; the emplace_back keeps the records as long as they were
    // before.
    rows.erase(rows.begin() + (removed - 1));
    records.erase(records.begin() + (removed - 1));
    records.emplace_back();
    // A lone row left, so no cluster remains; every later row's peak number drops by 1, starting
    // at the index the next row now occupies.
    if (cluster_first == 0) {
        // A whole cluster left the table.
        for (std::size_t i = at(removed); i < rows.size(); ++i)
            rows[i].peak -= 1;
    } else {
        const int last = static_cast<int>(rows.size());
        // After the erase, the cluster has one row when its first row is the last row or the row
        // below starts another cluster (further false).
        const bool alone = cluster_first == last || !rows[at(cluster_first + 1)].further;
        ThrashTableRow& first = rows[at(cluster_first)];
        if (alone && first.assignment.find('*') != std::string::npos) {
            first.assignment = without_star(first.assignment);
            // The record gets the trimmed text with the "Assignment: " prefix, keeping cell and
            // record in step.
            records[at(cluster_first)].assignment = kAssignmentLabel + first.assignment;
        }
    }
    // `count` follows the rows, not the records' padded length.
    count = static_cast<int>(rows.size());
    // This can be row + 1 when a cluster's first row took the next candidate.
    return removed;
}

bool number_after_label(const std::string& text, double& value)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    // The text after the first colon goes to scan_double, whose result is returned; without a
    // colon, `value` is left untouched.
    return scan_double(std::string_view(text).substr(colon + 1), value);
}
