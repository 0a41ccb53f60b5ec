/*
 * Builds and reads the Mascot generic-format text and the Mascot.ini list, and hands a finished
 * submission to an inbox folder. The writers build the whole text in memory with add_line, turning
 * line breaks in free text into blanks. The readers split each line at its first "=" and take
 * lines either from a text through split_lines or from a file through for_each_file_line, with one
 * per-line handler shared by both paths. Profile lines are independent of each other, but
 * IniReader keeps the announced count between calls, so its lines must arrive in file order.
 */
#include "deconv/mascot_files.h"

#include "platform/base/files.h"
#include "platform/base/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// CR and LF as blanks: each key=value item must stay on its own line.
std::string one_line(std::string_view text)
{
    std::string s(text);
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

void add_line(std::string& out, std::string_view line)
{
    out += line;
    out += kLineEnd;
}

// A settings line cut at its first "=": false for the lines the readers skip or pass over.
bool split_setting(std::string_view line, std::string_view& key, std::string_view& value)
{
    // Lines starting with "[" are section headers, which covers Mascot.ini's header line.
    if (line.empty() || line.front() == '[')
        return false;
    // Only the first "=" splits, so "COM=a=b" gives key "COM" and value "a=b".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = line.substr(0, eq);
    value = line.substr(eq + 1);
    return true;
}

// A finite number at the start of the value; the old value otherwise.
void scan_finite(std::string_view value, double& out)
{
    double v = 0;
    // A result that scans but is not finite leaves `out` unchanged, as does a value that does not
    // scan.
    if (scan_double(value, v) && std::isfinite(v))
        out = v;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Hands every line of the file to `on_line`. False when the file cannot be read or a line is
// longer than the readers take.
bool for_each_file_line(const std::string& path,
                        const std::function<void(std::string_view)>& on_line)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    // On POSIX systems fopen can open a directory for reading, so a path that is a folder is
    // refused here.
    if (!f || folder_exists(path))
        return false;
    LineReader reader(f.get());
    std::string line;
    while (reader.next(line))
        on_line(line);
    // Lines handed over before an over-long line or a read error stay applied; the result only
    // reports the failure.
    return !reader.too_long() && !reader.error();
}

void profile_line(std::string_view line, MascotSettings& s)
{
    std::string_view key, value;
    if (!split_setting(line, key, value))
        return;
    // Keys match exactly and case-sensitively; a repeated scalar key overwrites the earlier value,
    // while MODS and IT_MODS append.
    if (key == "COM")
        s.search_title = std::string(value);
    else if (key == "ITOL")
        scan_finite(value, s.fragment_tolerance);
    else if (key == "ITOLU")
        s.tolerance_unit = std::string(value);
    else if (key == "MODS")
        s.fixed_mods.emplace_back(value);
    else if (key == "IT_MODS")
        s.variable_mods.emplace_back(value);
    else if (key == "MASS")
        s.mass = value == "Monoisotopic" ? MascotMassType::monoisotopic : MascotMassType::average;
    else if (key == "USERNAME")
        s.name = std::string(value);
    else if (key == "USEREMAIL")
        s.email = std::string(value);
    else if (key == "CHARGE")
        s.peptide_charge = std::string(value);
    else if (key == "PEPMASS")
        scan_finite(value, s.precursor);
}

// Mascot.ini is read line by line with the count it announces.
class IniReader {
public:
    explicit IniReader(std::vector<MascotProfileEntry>& entries) : entries_(entries) {}

    void line(std::string_view line)
    {
        if (line.empty() || line.front() == '[')
            return;
        std::string_view key, value;
        const bool setting = split_setting(line, key, value);
        // Every empty-free, non-header line counts toward the announced number, setting or not.
        // With NUMFILE=2 followed by "FILE2=x" and "FILE1=y", neither line matches its position,
        // so nothing is added.
        if (expected_ < listed_) {
            ++expected_;
            if (setting && key == "FILE" + std::to_string(expected_))
                entries_.push_back({mascot_profile_label(std::string(value)), std::string(value)});
            return;
        }
        // A NUMFILE that is unreadable or not above 0 is ignored. A later one restarts the count,
        // and its entries are appended.
        int n = 0;
        if (setting && key == "NUMFILE" && scan_int(value, n) && n > 0) {
            listed_ = n;
            expected_ = 0;
        }
    }

private:
    std::vector<MascotProfileEntry>& entries_;
    int listed_ = 0;    // lines announced by the last "NUMFILE"
    int expected_ = 0;  // of them, read so far
};

}  // namespace

std::string format_mascot_file(const MascotSettings& s, const std::vector<MascotPeak>& peaks)
{
    std::string out;
    add_line(out, "COM=" + one_line(s.search_title));
    // %f writes six decimals, so a tolerance of 1 becomes "ITOL=1.000000".
    add_line(out, c_sprintf("ITOL=%f", s.fragment_tolerance));
    add_line(out, "ITOLU=" + one_line(s.tolerance_unit));
    for (const std::string& m : s.fixed_mods)
        add_line(out, "MODS=" + one_line(m));
    for (const std::string& m : s.variable_mods)
        add_line(out, "IT_MODS=" + one_line(m));
    // MascotMassType::none writes no MASS line, so reading the file back keeps whatever mass the
    // target settings already held.
    if (s.mass == MascotMassType::monoisotopic)
        add_line(out, "MASS=Monoisotopic");
    else if (s.mass == MascotMassType::average)
        add_line(out, "MASS=Average");
    add_line(out, "USERNAME=" + one_line(s.name));
    add_line(out, "USEREMAIL=" + one_line(s.email));
    add_line(out, "CHARGE=" + one_line(s.peptide_charge));
    // The empty line separates the settings from the query block.
    add_line(out, "");
    add_line(out, "BEGIN IONS");
    add_line(out, "TITLE=Peak 1");
    add_line(out, c_sprintf("PEPMASS=%f", s.precursor));
    for (const MascotPeak& p : peaks) {
        // For example, -0.3 rounds to -0.0, which compares equal to 0, so the assignment below
        // stores +0.
        double abundance = std::round(p.abundance);
        if (abundance == 0)
            abundance = 0;  // no "-0"
        add_line(out, c_sprintf("%.4f %.0f", p.mz, abundance));
    }
    add_line(out, "END IONS");
    return out;
}

void parse_mascot_profile(std::string_view text, MascotSettings& settings)
{
    for (const std::string& line : split_lines(text))
        profile_line(line, settings);
}

bool read_mascot_profile(const std::string& path, MascotSettings& settings)
{
    return for_each_file_line(path, [&](std::string_view line) { profile_line(line, settings); });
}

std::string mascot_profile_label(const std::string& path)
{
    const std::string name = path_file_name(path);
    // Names of four characters or fewer give an empty label; "a.pfl" gives "a".
    return name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
}

std::string format_mascot_ini(const std::vector<std::string>& paths)
{
    std::string out;
    add_line(out, kMascotIniHeader);
    add_line(out, "NUMFILE=" + std::to_string(paths.size()));
    for (std::size_t i = 0; i < paths.size(); ++i)
        add_line(out, "FILE" + std::to_string(i + 1) + "=" + paths[i]);
    return out;
}

std::vector<MascotProfileEntry> parse_mascot_ini(std::string_view text)
{
    std::vector<MascotProfileEntry> entries;
    IniReader reader(entries);
    for (const std::string& line : split_lines(text))
        reader.line(line);
    return entries;
}

bool read_mascot_ini(const std::string& path, std::vector<MascotProfileEntry>& entries)
{
    // Unlike read_mascot_profile, which reads over its settings, this clears the list first, so
    // the entries come only from this file.
    entries.clear();
    IniReader reader(entries);
    return for_each_file_line(path, [&](std::string_view line) { reader.line(line); });
}

bool mascot_submission_waiting(const std::string& inbox)
{
    struct stat st {};
    // lstat does not follow links, so a link under the name counts as waiting even when its target
    // is missing.
    return ::lstat(join_path(inbox, kMascotSubmissionName).c_str(), &st) == 0;
}

int submit_to_mascot_inbox(const std::string& inbox, std::string_view text, std::string& reason)
{
    if (!folder_exists(inbox)) {
        reason = "the folder does not exist";
        return -1;
    }
    std::string staging;
    // The staging file lives in the inbox itself, so the final rename stays within one file
    // system.
    const int fd = create_staging_file(inbox, staging);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    // fail reads errno when it is called, which is why the paths below restore errno after close
    // before calling it.
    const auto fail = [&] {
        reason = std::strerror(errno);
        ::unlink(staging.c_str());
        return -1;
    };
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A write interrupted by a signal is retried. A write of 0 bytes makes no progress and is
        // reported as EIO.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int saved = n < 0 ? errno : EIO;
            ::close(fd);
            errno = saved;
            return fail();
        }
        done += static_cast<std::size_t>(n);
    }
    // The data is synced before the rename, so the name never points at contents that are not yet
    // on disk.
    if (::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return fail();
    }
    if (::close(fd) != 0)
        return fail();
    // rename() replaces the directory entry itself: a link planted under the name in a shared
    // folder is dropped, never written through.
    if (::rename(staging.c_str(), join_path(inbox, kMascotSubmissionName).c_str()) != 0)
        return fail();
    // This runs only after the rename has succeeded, and its outcome does not change the 0
    // returned.
    sync_folder(inbox);
    return 0;
}
