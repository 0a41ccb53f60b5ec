#include "batch/remote_job_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "datafiles/conversions.h"
#include "peaks/peak_list_file.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxFileName = 255;
constexpr size_t kMaxCleanedName = 200;

// No separator, no parent step, no control character: a name that stays in its folder.
bool bare_name(const std::string& s)
{
    if (s.empty() || s == "." || s.find("..") != std::string::npos)
        return false;
    return std::none_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7f;
    });
}

// True when `path` lies below `folder` once both are normalised.
bool lies_below(const std::string& path, const std::string& folder)
{
    const fs::path p = fs::path(path).lexically_normal();
    const fs::path f = fs::path(folder).lexically_normal();
    const fs::path rel = p.lexically_relative(f);
    return !rel.empty() && *rel.begin() != ".." && !rel.is_absolute() && rel != ".";
}

// The absolute path with every link in its existing part followed, the part still to be made
// appended as it stands; nullopt for a link that leads nowhere (or in a loop) and for a path
// that cannot be looked at.
std::optional<fs::path> physical_path(const std::string& path)
{
    std::error_code ec;
    const fs::path abs = fs::absolute(fs::path(path.empty() ? "." : path), ec);
    if (ec)
        return std::nullopt;
    fs::path done;
    fs::path rest;
    for (const fs::path& part : abs) {
        if (done.empty()) {
            done = part;  // the root directory
            continue;
        }
        if (part.empty() || part == ".")
            continue;
        if (!rest.empty()) {
            rest /= part;
            continue;
        }
        if (part == "..") {
            done = done.parent_path();
            continue;
        }
        const fs::path next = done / part;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return std::nullopt;
            rest = part;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            done = next;
            continue;
        }
        done = fs::canonical(next, ec);
        if (ec)
            return std::nullopt;
    }
    return (done / rest).lexically_normal();
}

// Copies `from` (opened without following a link, a regular file only) into a new staging file
// in `folder`; `temp` receives its path. 0, or negative with nothing left behind.
int copy_to_staging(const std::string& from, const std::string& folder, std::string& temp)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return -1;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return -1;
    }
    // Private while it is written, then the input's own permission bits: a submitter's private
    // file stays private.
    const int out = create_staging_file(folder, temp, 0600);
    if (out < 0) {
        ::close(in);
        return -1;
    }
    if (::fchmod(out, st.st_mode & 0777) != 0) {
        ::close(in);
        ::close(out);
        ::unlink(temp.c_str());
        temp.clear();
        return -1;
    }
    std::vector<char> buffer(1 << 20);
    long long copied = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
        copied += n;
    }
    ::close(in);
    ok = ok && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    // The copy must hold the whole file.
    ok = ok && copied == static_cast<long long>(st.st_size) && file_size(temp) == copied;
    if (!ok) {
        ::unlink(temp.c_str());
        temp.clear();
        return -1;
    }
    return 0;
}

int move_inputs(const std::string& target_base, const std::string& input_base)
{
    const std::string folder = path_folder(target_base);
    const char* const extensions[] = {".dat", ".txt"};
    std::string temps[2];
    int result = 0;
    for (int i = 0; i < 2 && result == 0; ++i)
        if (copy_to_staging(input_base + extensions[i], folder, temps[i]) != 0) {
            console_printf("Remote job: could not copy %s%s into %s; the inputs stay.\n",
                           input_base.c_str(), extensions[i], folder.c_str());
            result = -1;
        }
    for (int i = 0; i < 2 && result == 0; ++i)
        if (rename_file(temps[i], target_base + extensions[i]) != 0) {
            console_printf("Remote job: could not replace %s%s; the inputs stay.\n",
                           target_base.c_str(), extensions[i]);
            result = -2;
        } else {
            temps[i].clear();
        }
    for (const std::string& t : temps)
        if (!t.empty())
            ::unlink(t.c_str());
    if (result != 0)
        return result;
    sync_folder(folder);
    for (const char* ext : extensions)
        if (delete_file(input_base + ext) != 0) {
            console_printf("Remote job: could not delete %s%s after copying it.\n",
                           input_base.c_str(), ext);
            result = -3;
        }
    return result;
}

}  // namespace

bool remote_job_file_name_ok(const std::string& file_name)
{
    return file_name.size() <= kMaxFileName && file_name.size() > 4 &&
           ends_with(file_name, ".dat") && bare_name(file_name);
}

bool remote_job_user_ok(const RemoteJobSite& site, const std::string& user)
{
    return bare_name(user) &&
           std::find(site.users.begin(), site.users.end(), user) != site.users.end();
}

bool remote_job_bases(const RemoteJobSite& site, const std::string& file_name,
                      const std::string& user, RemoteJobBases& out, std::string& why)
{
    if (site.root.empty()) {
        why = "no job root is configured";
        return false;
    }
    if (!remote_job_file_name_ok(file_name)) {
        why = "the file name \"" + file_name + "\" is not a bare name ending in \".dat\"";
        return false;
    }
    if (!remote_job_user_ok(site, user)) {
        why = "\"" + user + "\" is not a user of this site";
        return false;
    }
    out.name = file_name.substr(0, file_name.size() - 4);
    out.user = user;
    const std::pair<const std::string*, std::string*> folders[] = {
        {&site.output, &out.output}, {&site.input, &out.input}, {&site.fail, &out.fail}};
    for (const auto& [folder, base] : folders) {
        const std::string top = join_path(site.root, *folder);
        *base = join_path(join_path(top, user), out.name);
        if (folder->empty() || !lies_below(top, site.root) || !lies_below(*base, top)) {
            why = "the folder \"" + *folder + "\" does not lie below the job root";
            return false;
        }
    }
    for (const std::string* folder : {&site.output, &site.input, &site.fail}) {
        const std::string mine = remote_job_user_folder(site, *folder, user);
        if (!remote_job_folder_inside(site.root, mine)) {
            why = "the folder " + mine + " leads outside the job root " + site.root;
            return false;
        }
    }
    return true;
}

bool remote_job_folder_inside(const std::string& root, const std::string& folder)
{
    const std::optional<fs::path> real_root = physical_path(root);
    const std::optional<fs::path> real = physical_path(folder);
    return real_root && real && lies_below(real->string(), real_root->string());
}

std::string remote_job_user_folder(const RemoteJobSite& site, const std::string& folder,
                                   const std::string& user)
{
    return join_path(join_path(site.root, folder), user);
}

bool remote_job_input_ok(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string cleaned_job_name(const std::string& file_name)
{
    std::string name = file_name;
    if (ends_with(name, ".dat"))
        name.resize(name.size() - 4);
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) && u < 0x80) && c != '.' && c != '_' && c != '-')
            c = '_';
    }
    if (name.size() > kMaxCleanedName)
        name.resize(kMaxCleanedName);
    return name;
}

std::string refused_job_fail_base(const RemoteJobSite& site, const std::string& file_name,
                                  const std::string& user)
{
    if (site.root.empty() || site.fail.empty() || !remote_job_user_ok(site, user))
        return {};
    const std::string folder = remote_job_user_folder(site, site.fail, user);
    // Joined by hand: an empty cleaned name still names a report inside the folder.
    const std::string base = folder + "/" + cleaned_job_name(file_name);
    return lies_below(base + "_err0r.txt", folder) && remote_job_folder_inside(site.root, folder)
               ? base
               : std::string();
}

std::string job_error_reason(int code)
{
    switch (code) {
    case kJobUnreadable: return "The data file could not be read.";
    case kJobNoClass: return "No Suitable Calibration Class was found.";
    case kJobRefused: return "The job name or its files were refused.";
    case kJobPhaseFailed: return "The phase optimisation failed.";
    case kJobNotWritten: return "A result file could not be written.";
    case kJobNotMoved: return "The job's input files could not be moved.";
    case kJobNotCalibrated:
        return "The calibration series had too few peaks within the calibration error limit.";
    case kJobNoiseHigh: return "Peak Picking parameters too low. See Administrator.";
    default: return {};
    }
}

std::string job_error_report(int code)
{
    std::string text = c_sprintf("Error Code = %i", code) + kLineEnd;
    const std::string reason = job_error_reason(code);
    if (!reason.empty())
        text += reason + kLineEnd;
    return text;
}

int PrintErrorFile(const std::string& fail_base, int code)
{
    const std::string path = fail_base + "_err0r.txt";
    const ReplaceLinksIn job_folder(path_folder(path));
    const int r = write_text_file_atomic(path, job_error_report(code));
    if (r != 0)
        console_printf("Remote job: could not write the error report %s.\n", path.c_str());
    return r;
}

int MoveSourceFilestoProcessedDir(const std::string& target_base, const std::string& input_base)
{
    console_printf("outputfilebase = %s inpufilebase = %s\n", target_base.c_str(),
                   input_base.c_str());
    return move_inputs(target_base, input_base);
}

int MoveSourceFilestoFailDir(const std::string& target_base, const std::string& input_base)
{
    console_printf("move to failed outputfilebase = %s inpufilebase = %s\n", target_base.c_str(),
                   input_base.c_str());
    return move_inputs(target_base, input_base);
}

int remove_leftover_job_txt(const std::string& txt_path, const std::string& output_base,
                            const std::string& fail_base)
{
    struct stat st {};
    if (::lstat(txt_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20))
        return 0;
    std::string mine;
    if (!read_whole_file(txt_path, mine))
        return 0;
    for (const std::string* base : {&output_base, &fail_base}) {
        std::string copy;
        if (remote_job_input_ok(*base + ".dat") && remote_job_input_ok(*base + ".txt") &&
            read_whole_file(*base + ".txt", copy) && copy == mine)
            return delete_file(txt_path) == 0 ? 1 : -1;
    }
    return 0;
}

std::string format_remote_peak_list(const ScanParams& sp, const RemotePeakListOptions& o)
{
    const int decimals = std::clamp(o.mz_decimals, 0, 15);
    const size_t n = sp.peaks.size();
    std::vector<double> positions(n), mz(n), freq(n);
    for (size_t i = 0; i < n; ++i)
        positions[i] = sp.peaks[i].position;
    if (n > 0) {
        Pt_tomass(positions.data(), mz.data(), static_cast<int>(n), sp);
        Pt_tofreq(positions.data(), freq.data(), static_cast<int>(n), sp);
    }
    double weighted = 0;
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
        weighted += sp.peaks[i].height * mz[i];
        total += sp.peaks[i].height;
    }
    // Without peaks (or heights) there is no centre of mass: 0 stands for it.
    const double centre = total != 0 ? weighted / total : 0.0;

    std::string text;
    auto line = [&text](const std::string& s) {
        text += s;
        text += kLineEnd;
    };
    line(c_sprintf("There were %d Peaks found from m/z= %8.2f    to m/z= %8.2f.",
                   static_cast<int>(n), o.search_low_mz, o.search_high_mz));
    line(sp.trap_voltage >= 0 ? "POSITIVE ION MODE" : "NEGATIVE ION MODE");
    line(c_sprintf("Noise threshold: %f        Peak threshold: %f",
                   static_cast<double>(o.noise_threshold), static_cast<double>(o.peak_threshold)));
    line(sp.detect_time != 0 ? c_sprintf("Data Detected at (seconds): %f", sp.detect_time)
                             : std::string());
    line("Center of Mass for the Assigned Window is  " + c_sprintf("%9.4f", centre));
    line("");
    // The centre's line leaves one blank in front of the column heads.
    line("  Peak Location    Peak Height      Scaled Abundance      Resolving Power     Frequency");
    line("");
    const double per_cent = o.y_ref != 0 ? 100.0 / o.y_ref : 0.0;
    for (size_t k = n; k-- > 0;) {
        const PeakRecord& p = sp.peaks[k];
        line(c_sprintf(" %10.*f       %9.4f       %14.7f              %d         %14.6f", decimals,
                       mz[k], p.height * per_cent, p.height * o.scale,
                       p.fwhm != 0 ? rounded_resolving_power(mz[k], p.fwhm) : 0, freq[k]));
    }
    return text;
}
