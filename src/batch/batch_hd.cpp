#include "batch/batch_hd.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "batch/batch_summaries.h"
#include "platform/analysis/statistics.h"
#include "platform/base/text.h"

namespace fs = std::filesystem;

namespace {

constexpr int kColumnG = 7;
constexpr int kColumnL = 12;
constexpr int kColumnM = 13;
constexpr int kColumnN = 14;
constexpr int kColumnO = 15;
constexpr int kFirstSheetRow = 3;

// Names of the entries of a folder that are folders (or regular files), by name. A folder that
// cannot be listed has none.
std::vector<std::string> entries(const std::string& folder, bool folders)
{
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return names;
    for (const fs::directory_entry& e : it) {
        std::error_code kind_ec;
        const bool wanted = folders ? e.is_directory(kind_ec) : e.is_regular_file(kind_ec);
        if (wanted && !kind_ec)
            names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string last4(const std::string& s) { return s.size() <= 4 ? s : s.substr(s.size() - 4); }

// The file name, its folder and that folder's folder of a '/' path.
struct PathNames {
    std::string first_level, second_level, file;
};

PathNames names_of(const std::string& path)
{
    PathNames n;
    const fs::path p(path);
    n.file = p.filename().string();
    n.second_level = p.parent_path().filename().string();
    n.first_level = p.parent_path().parent_path().filename().string();
    return n;
}

bool in_scan_range(const std::string& name, const HdListOptions& o, bool& has_number)
{
    int n = 0;
    has_number = hd_scan_number(name, n);
    return has_number && n >= o.first && n <= o.last;
}

}  // namespace

std::string hd_file_pattern(bool tavix, bool xcalibur, bool pick)
{
    if (tavix)
        return "*.Z";
    if (xcalibur)
        return pick ? "*.RAW" : "*_RAW_????.pks";
    return "";
}

bool hd_name_matches(const std::string& name, const std::string& pattern)
{
    if (pattern.empty())
        return false;
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

bool hd_scan_number(const std::string& name, int& number)
{
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (size_t at = lower.find("scan"); at != std::string::npos; at = lower.find("scan", at + 1)) {
        const size_t digits = at + 4;
        if (digits < lower.size() && std::isdigit(static_cast<unsigned char>(lower[digits])) &&
            scan_int(std::string_view(lower).substr(digits), number))
            return true;
    }
    return false;
}

std::vector<std::string> getNumDir(const std::string& top) { return entries(top, true); }

HdFileList getNumFilesExt(const std::string& folder, const HdListOptions& options)
{
    HdFileList list;
    for (const std::string& name : entries(folder, false)) {
        if (!hd_name_matches(name, options.pattern))
            continue;
        const std::string path = (fs::path(folder) / name).string();
        if (options.selected_only) {
            bool has_number = false;
            if (!in_scan_range(name, options, has_number)) {
                if (!has_number)
                    list.without_scan.push_back(path);
                continue;
            }
        }
        list.files.push_back(path);
    }
    return list;
}

HdFileList BuildFileList(const std::string& top, int folders, const HdListOptions& options)
{
    HdFileList list;
    std::vector<std::string> first = getNumDir(top);
    if (folders < static_cast<int>(first.size()))
        first.resize(static_cast<size_t>(std::max(folders, 0)));
    for (const std::string& f : first) {
        const std::string day = (fs::path(top) / f).string();
        for (const std::string& s : getNumDir(day)) {
            HdFileList part = getNumFilesExt((fs::path(day) / s).string(), options);
            list.files.insert(list.files.end(), part.files.begin(), part.files.end());
            list.without_scan.insert(list.without_scan.end(), part.without_scan.begin(),
                                     part.without_scan.end());
        }
    }
    return list;
}

int GetNumFiles(const std::string& top, int folders, const HdListOptions& options)
{
    return static_cast<int>(BuildFileList(top, folders, options).files.size());
}

bool hd_path_before(const std::string& a, const std::string& b)
{
    const PathNames x = names_of(a), y = names_of(b);
    if (const int c = last4(x.first_level).compare(last4(y.first_level)); c != 0)
        return c < 0;
    if (const int c = last4(x.second_level).compare(last4(y.second_level)); c != 0)
        return c < 0;
    return last4(x.file) < last4(y.file);
}

void SortFileList(std::vector<std::string>& files)
{
    // Neighbour exchanges keep equal paths in their order: a stable sort gives the same list.
    std::stable_sort(files.begin(), files.end(), hd_path_before);
}

std::string hd_lookup_line(const HdTarget& t)
{
    return c_sprintf("            %.4f,             %.4f,                %i,                %i,"
                     "                 %.2f,                   %i,               %i,"
                     "                      %s",
                     t.min_mz, t.max_mz, t.min_charge, t.max_charge, t.tolerance, t.n_terminus,
                     t.c_terminus, t.label.c_str());
}

bool parse_hd_lookup_line(const std::string& line, HdTarget& t)
{
    double v[5];
    size_t at = 0;
    for (int i = 0; i < 5; ++i) {
        size_t used = 0;
        if (at > line.size() || !scan_double(std::string_view(line).substr(at), v[i], &used))
            return false;
        at += used;
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (i < 4 && (at >= line.size() || line[at] != ','))
            return false;
        ++at;
    }
    // Written as "within" so that a NaN charge fails too: converting it to int is undefined.
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[4]) ||
        !(std::fabs(v[2]) <= 1e6) || !(std::fabs(v[3]) <= 1e6))
        return false;
    t.min_mz = v[0];
    t.max_mz = v[1];
    t.min_charge = static_cast<int>(v[2]);
    t.max_charge = static_cast<int>(v[3]);
    t.tolerance = v[4];
    return true;
}

std::string hd_report_text(const HdTarget& t, const std::vector<std::vector<std::string>>& results)
{
    std::string text = "TAVIX HDX Report v 3.20\n\n";
    text += c_sprintf("Peaklist were analyzed from %.2f m/z to %.2f m/z with a charge state of %i "
                      "to %i.\n\n",
                      t.min_mz, t.max_mz, t.min_charge, t.max_charge);
    text += c_sprintf("Mass tolerance selected for this calculation was +/- %.2f%% of "
                      "(1.006174922/Z) m/z for each occurence of Z\n\n",
                      t.tolerance);
    text += "Filename,Time,Scans Searched,HDX1,HDX2,HDX3,Average HDX,SD,Charge,Neutral Mass\n\n";
    for (const std::vector<std::string>& row : results) {
        for (size_t i = 0; i < row.size(); ++i)
            text += (i ? "," : "") + row[i];
        text += "\n";
    }
    text += "\n";
    return text;
}

namespace {

constexpr double kHdStep = 1.006174922;        // the report's isotope step, per charge
constexpr double kProton = 1.00727646688;      // neutral mass = (m/z - proton) * z
constexpr double kDeuteronShift = 1.00627675;  // D - H

// The envelope at one charge: the peaks of each isotope position and how many positions it spans.
struct HdWalk {
    std::vector<size_t> peaks;
    int positions = 0;
};

// Every peak within `tol` of `mz` not yet taken, added to `taken`; the height-weighted centre of
// those peaks in `centre`. False when there is none.
bool take_position(const std::vector<HdPeak>& w, double mz, double tol, std::vector<bool>& taken,
                   std::vector<size_t>& peaks, double& centre)
{
    double sum = 0, weighted = 0;
    for (size_t i = 0; i < w.size(); ++i)
        if (!taken[i] && std::fabs(w[i].mz - mz) <= tol) {
            taken[i] = true;
            peaks.push_back(i);
            sum += w[i].height;
            weighted += w[i].height * w[i].mz;
        }
    if (sum <= 0)
        return false;
    centre = weighted / sum;
    return true;
}

// The envelope at one charge, walking out from the apex both ways position by position. A
// position holds every peak within the tolerance of its expected place: at high resolving power
// the 13C and D combinations of one nominal mass are peaks of their own, a few mDa apart. Each
// next place is a step from the centre of the position before, since blended and fine-structure
// peaks sit off the step; the walk ends at the first position without a peak.
HdWalk walk_envelope(const std::vector<HdPeak>& w, size_t apex, int z, double percent)
{
    const double step = kHdStep / z;
    const double tol = std::fabs(percent) / 100.0 * step;
    std::vector<bool> taken(w.size(), false);
    HdWalk walk;
    double apex_centre = 0;
    take_position(w, w[apex].mz, tol, taken, walk.peaks, apex_centre);
    walk.positions = 1;
    for (const double dir : {1.0, -1.0}) {
        double at = apex_centre;
        while (take_position(w, at + dir * step, tol, taken, walk.peaks, at))
            ++walk.positions;
    }
    return walk;
}

std::string folder_time(const std::string& path)
{
    std::string folder = fs::path(path).parent_path().filename().string();
    size_t digits = folder.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(folder[digits - 1])))
        --digits;
    int minutes = 0;
    if (digits < folder.size() && folder.size() - digits <= 9 &&
        scan_int(std::string_view(folder).substr(digits), minutes))
        return std::to_string(minutes);
    return folder;
}

// Two decimals, never "-0.00".
std::string two_decimals(double v)
{
    const std::string text = c_sprintf("%.2f", v);
    return text == "-0.00" ? "0.00" : text;
}

std::string short_path(const std::string& path)
{
    const fs::path p(path);
    return (p.parent_path().parent_path().filename() / p.parent_path().filename() / p.filename())
        .generic_string();
}

}  // namespace

bool hd_find_envelope(const std::vector<HdPeak>& peaks, const HdTarget& target,
                      HdEnvelope& envelope)
{
    std::vector<HdPeak> w;
    for (const HdPeak& p : peaks)
        if (p.mz >= target.min_mz && p.mz <= target.max_mz && p.height > 0 && std::isfinite(p.mz) &&
            std::isfinite(p.height))
            w.push_back(p);
    if (w.empty())
        return false;
    size_t apex = 0;
    for (size_t i = 1; i < w.size(); ++i)
        if (w[i].height > w[apex].height)
            apex = i;
    // Charges beyond any instrument's reach are not walked.
    const int low = std::max(1, std::min(target.min_charge, target.max_charge));
    const int high = std::min(100, std::max(target.min_charge, target.max_charge));
    HdWalk best;
    int best_charge = 0;
    for (int z = low; z <= high; ++z) {
        HdWalk walk = walk_envelope(w, apex, z, target.tolerance);
        if (walk.positions >= 2 && walk.positions >= best.positions) {
            best = std::move(walk);
            best_charge = z;
        }
    }
    if (best_charge == 0)
        return false;
    double sum = 0, weighted = 0;
    for (size_t i : best.peaks) {
        sum += w[i].height;
        weighted += w[i].height * w[i].mz;
    }
    envelope.charge = best_charge;
    envelope.peaks = static_cast<int>(best.peaks.size());
    envelope.centroid_mz = weighted / sum;
    envelope.neutral_mass = (envelope.centroid_mz - kProton) * best_charge;
    return true;
}

std::vector<std::vector<std::string>> hd_result_rows(const std::vector<HdFileFinding>& findings)
{
    // One reference for every charge: the neutral mass does not depend on the charge, so a file
    // whose ions change charge still reads its uptake against the unexchanged mass. The run's
    // first file is that reference; when it shows no envelope the run has none, since a later,
    // exchanged file taken instead would read as unexchanged.
    double reference = 0;
    bool referenced = false;
    std::vector<int> reference_charges;
    if (!findings.empty()) {
        int n = 0;
        for (const HdEnvelope& e : findings.front().scans) {
            if (e.charge <= 0)
                continue;
            reference += e.neutral_mass;
            ++n;
            if (std::find(reference_charges.begin(), reference_charges.end(), e.charge) ==
                reference_charges.end())
                reference_charges.push_back(e.charge);
        }
        referenced = n > 0;
        if (referenced)
            reference /= n;
    }
    const auto joined = [](const std::vector<int>& charges) {
        std::string text;
        for (int z : charges)
            text += (text.empty() ? "" : " ") + std::to_string(z);
        return text;
    };

    std::vector<std::vector<std::string>> rows;
    for (const HdFileFinding& f : findings) {
        std::vector<double> uptake;
        std::vector<int> charges;
        double mass = 0;
        int found = 0;
        for (const HdEnvelope& e : f.scans) {
            if (e.charge <= 0)
                continue;
            ++found;
            uptake.push_back((e.neutral_mass - reference) / kDeuteronShift);
            mass += e.neutral_mass;
            if (std::find(charges.begin(), charges.end(), e.charge) == charges.end())
                charges.push_back(e.charge);
        }
        if (!referenced)
            uptake.clear();
        std::vector<std::string> row{csv_field(short_path(f.path)), csv_field(folder_time(f.path)),
                                     std::to_string(f.scans.size())};
        const char* missing = found == 0 ? "not found" : "no reference";
        for (size_t i = 0; i < 3; ++i)
            row.push_back(i < uptake.size() ? two_decimals(uptake[i]) : (i == 0 ? missing : ""));
        if (found == 0) {
            row.insert(row.end(), {"", "", "", ""});
            rows.push_back(std::move(row));
            continue;
        }
        std::string mean_text, sd;
        if (!uptake.empty()) {
            double mean = 0;
            const double spread = StdDev(uptake, SdForm::sample, &mean);
            mean_text = two_decimals(mean);
            sd = uptake.size() > 1 ? c_sprintf("%.2f", spread) : "";
        }
        // A charge the reference was not measured at is named beside it.
        std::string charge_text = joined(charges);
        const bool other_charge =
            referenced && std::any_of(charges.begin(), charges.end(), [&](int z) {
                return std::find(reference_charges.begin(), reference_charges.end(), z) ==
                       reference_charges.end();
            });
        if (other_charge)
            charge_text += " (reference at " + joined(reference_charges) + ")";
        row.push_back(mean_text);
        row.push_back(sd);
        row.push_back(charge_text);
        row.push_back(c_sprintf("%.4f", mass / found));
        rows.push_back(std::move(row));
    }
    return rows;
}

HdSheetTargets read_sheet_targets(const SheetGrid& grid, int row_limit)
{
    HdSheetTargets t;
    for (int r = 0; r < row_limit; ++r) {
        const int row = kFirstSheetRow + r;
        const SheetCell& l = grid.at(row, kColumnL);
        const SheetCell& m = grid.at(row, kColumnM);
        if (l.kind == SheetCell::empty || m.kind == SheetCell::empty)
            break;
        const SheetCell& n = grid.at(row, kColumnN);
        const SheetCell& o = grid.at(row, kColumnO);
        // A row is taken whole or not at all, so that the lists stay row for row.
        if (n.kind != SheetCell::number || o.kind != SheetCell::number ||
            std::fabs(o.value) >= 2147483647.0) {
            t.skipped_rows.push_back(row);
            continue;
        }
        for (const auto& [cell, list] : {std::pair{&l, &t.min_mz}, std::pair{&m, &t.max_mz}}) {
            HdSheetItem item;
            if (cell->kind == SheetCell::number) {
                // The value is the label read back: the window is kept to three decimals.
                item.label = c_sprintf("%0.3f", cell->value);
                scan_double(item.label, item.value);
            } else {
                item.label = c_sprintf("%f", 0.0);
            }
            list->push_back(item);
        }
        t.error.push_back({c_sprintf("%f", n.value), n.value});
        const int charge = static_cast<int>(o.value);
        t.max_charge.push_back({c_sprintf("%i", charge), static_cast<double>(charge)});
        t.min_charge.push_back({c_sprintf("%i", charge), static_cast<double>(charge)});
        const SheetCell& g = grid.at(row, kColumnG);
        if (g.kind == SheetCell::text)
            t.sequence.push_back({g.str, 0});
        else if (g.kind == SheetCell::empty)
            t.sequence.push_back({" ", 0});
    }
    return t;
}
