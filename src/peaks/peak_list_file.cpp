#include "peaks/peak_list_file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "datafiles/conversions.h"
#include "peaks/peak_search.h"
#include "platform/base/files.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"

namespace {

bool has_own_axis(const ScanParams& sp) {
  return sp.domain == domain_stick_list || sp.domain == domain_explicit_mz;
}

double row_mz(const ScanParams& sp, const PeakRecord& p, bool with_sn) {
  if (has_own_axis(sp)) return p.mz;
  double mz = 0;
  // The list without S/N follows a walking calibration; otherwise the record's law.
  if (!with_sn && sp.cal_type == cal_walking)
    Pt_tomass_walking(&p.position, &mz, 1, sp);
  else
    Pt_tomass(&p.position, &mz, 1, sp);
  return mz;
}

double row_frequency(const ScanParams& sp, const PeakRecord& p) {
  if (has_own_axis(sp)) return p.frequency;
  double f = 0;
  Pt_tofreq(&p.position, &f, 1, sp);
  return f;
}

// Rounded resolving power; a width of 0 or a value beyond the int range cannot be written
// as a number of this column and is written as 0.
int rounded_resolving_power(double mz, double fwhm) {
  const double rp = std::trunc(mz / fwhm + 0.5);
  if (!std::isfinite(rp) || rp > std::numeric_limits<int>::max() ||
      rp < std::numeric_limits<int>::min())
    return 0;
  return static_cast<int>(rp);
}

}  // namespace

std::string format_peak_list(const ScanParams& sp, const PeakListFileOptions& o) {
  const int D = std::clamp(o.mz_decimals, 0, 15);
  std::string text;
  auto line = [&text](const std::string& s) {
    text += s;
    text += kLineEnd;
  };
  line(c_sprintf("There were %d Peaks found from m/z= %8.2f    to m/z= %8.2f.",
                 static_cast<int>(sp.peaks.size()), o.search_low_mz, o.search_high_mz));
  line(sp.trap_voltage < 0 ? "NEGATIVE ION MODE" : "POSITIVE ION MODE");
  line(c_sprintf("Noise threshold: %f        Peak threshold: %f",
                 static_cast<double>(o.noise_threshold), static_cast<double>(o.peak_threshold)));
  line(sp.detect_time != 0 ? c_sprintf("Data Detected at (seconds): %f", sp.detect_time)
                           : std::string());
  std::vector<double> mz(sp.peaks.size());
  double weighted = 0, total = 0;
  for (size_t i = 0; i < sp.peaks.size(); ++i) {
    mz[i] = row_mz(sp, sp.peaks[i], o.with_sn);
    weighted += sp.peaks[i].height * mz[i];
    total += sp.peaks[i].height;
  }
  // An empty list (or one without height) has no centre of mass; 0 stands for it.
  const double centre = total != 0 ? weighted / total : 0.0;
  line(c_sprintf("Center of Mass for the Assigned Window is  %9.4f", centre));
  line("");
  line(std::string("  Peak Location    Peak Height      Scaled Abundance          Resolving Power"
                   "         Frequency") +
       (o.with_sn ? "            S/N" : ""));
  line("");
  const double per_cent = o.y_ref / 100.0;
  for (size_t i = 0; i < sp.peaks.size(); ++i) {
    const PeakRecord& p = sp.peaks[i];
    const int rp = rounded_resolving_power(mz[i], p.fwhm);
    const double freq = row_frequency(sp, p);
    if (o.with_sn)
      line(c_sprintf(" %10.*f       %9.4f       %14.7f              %10d         %16.6f    %10.2f", D,
                     mz[i], p.height / per_cent, p.height * o.scale, rp, freq, p.sn));
    else
      line(c_sprintf(" %10.*f       %9.4f       %14.7f              %10d         %14.6f", D, mz[i],
                     p.height / per_cent, p.height * o.scale, rp, freq));
  }
  return text;
}

int write_peak_list(const std::string& path, const ScanParams& spectrum,
                    const PeakListFileOptions& options) {
  if (path.empty()) return -1;
  return write_text_file_atomic(path, format_peak_list(spectrum, options));
}

std::string automatic_peak_list_name(const std::string& data_path) {
  if (ends_with(data_path, ".Z")) return data_path.substr(0, data_path.size() - 2) + "_Z.pks";
  if (data_path.size() < 4) return data_path + ".pks";
  return data_path.substr(0, data_path.size() - 4) + ".pks";
}

namespace {

int save_checked(const ScanParams* current, const std::string& path,
                 const PeakListFileOptions& options) {
  if (write_peak_list(path, *current, options) != 0) {
    MessagePopup("File Error", "Could not write the peak list\n" + path);
    return -1;
  }
  return 0;
}

}  // namespace

int save_peak_list_beside_data(const ScanParams* current, const PeakListFileOptions& options) {
  if (!require_peak_list_spectrum(current)) return -1;
  return save_checked(current, automatic_peak_list_name(current->path), options);
}

int save_peak_list_as(const ScanParams* current, const PeakListFileOptions& options) {
  if (!require_peak_list_spectrum(current)) return -1;
  FileSelectRequest request;
  request.default_spec = "*.pks";
  request.type_list = "*.pks";
  request.title = "Print Peaks To File";
  request.kind = VAL_SAVE_BUTTON;
  request.default_dir = path_folder(current->path);
  std::string path;
  const int status = FileSelectPopup(request, path);
  if (status <= 0 || path.empty()) return 0;
  return save_checked(current, path, options);
}

namespace {

// A number read from character `pos` on, blanks skipped; false when there is none.
bool number_at(const std::string& line, size_t pos, double& value) {
  if (pos >= line.size()) return false;
  return scan_double(std::string_view(line).substr(pos), value);
}

struct ListRow {
  double mz = 0, abundance = 0, resolving_power = 0, frequency = 0;
};

// Rows laid out under a column-header line: m/z, abundance, scaled abundance, resolving
// power, frequency (and S/N), separated by blanks.
bool row_by_columns(const std::string& line, ListRow& r) {
  std::vector<double> v;
  std::string_view rest(line);
  while (v.size() < 5) {
    size_t used = 0;
    double x;
    if (!scan_double(rest, x, &used)) break;
    v.push_back(x);
    rest.remove_prefix(used);
  }
  if (v.size() < 5) return false;
  r = {v[0], v[1], v[3], v[4]};
  return true;
}

// Rows at fixed character positions (lists written without a column header).
bool row_by_positions(const std::string& line, const size_t pos[4], ListRow& r) {
  if (!number_at(line, pos[0], r.mz) || !number_at(line, pos[1], r.abundance)) return false;
  if (!number_at(line, pos[2], r.resolving_power)) r.resolving_power = 0;
  if (!number_at(line, pos[3], r.frequency)) r.frequency = 0;
  return true;
}

}  // namespace

int Get_Tavix_Peak_List(std::string& path, ScanParams* record) {
  {
    const size_t name_at = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
    const size_t z = path.find(".Z", name_at);
    if (z != std::string::npos) path = path.substr(0, z) + "_Z.pks";
  }
  std::string contents;
  if (!read_whole_file(path, contents)) {
    MessagePopup("File Error", "Could not read the peak list\n" + path);
    return -1;
  }
  const std::vector<std::string> lines = split_lines(contents);

  int count = 0;
  double low = 100.0, high = 1000.0;
  if (!lines.empty() && !trim(lines[0]).empty()) {
    const std::string& first = lines[0];
    double c = 0;
    if (number_at(first, 11, c) && c > 0 && c < 1e9) count = static_cast<int>(c);
    // The bounds follow the two "m/z=" marks (their character positions move with the
    // width of the count).
    const int m1 = find_text(first, "m/z=");
    const int m2 = m1 >= 0 ? find_text(first, "m/z=", m1 + 4) : -1;
    low = 0;
    high = 0;
    if (m1 < 0 || !number_at(first, m1 + 4, low)) number_at(first, 37, low);
    if (m2 < 0 || !number_at(first, m2 + 4, high)) number_at(first, 57, high);
    low -= 1.0;
    high += 1.0;
  }

  size_t first_row = 6;
  bool by_columns = false;
  size_t pos_plain[4] = {0, 17, 52, 72};
  size_t pos_marked[4] = {0, 34, 69, 89};
  const size_t* pos = pos_plain;
  if (lines.size() > 4 &&
      to_lower(lines[4]).find("center of mass for the assigned window is") != std::string::npos) {
    first_row = 8;
    pos = pos_marked;
    for (size_t i = 5; i < lines.size() && i < 12; ++i)
      if (lines[i].find("Peak Location") != std::string::npos) {
        first_row = i + 1;
        by_columns = true;
        break;
      }
  }

  std::vector<ListRow> rows;
  for (size_t i = first_row; i < lines.size() && static_cast<int>(rows.size()) < count; ++i) {
    if (trim(lines[i]).empty()) continue;
    ListRow r;
    if (by_columns ? row_by_columns(lines[i], r) : row_by_positions(lines[i], pos, r))
      rows.push_back(r);
  }
  const int n = static_cast<int>(rows.size());

  Set_Default_Parameters(record);
  record->x_axis.assign(static_cast<size_t>(5 * n + 2), 0.0);
  record->data.assign(static_cast<size_t>(5 * n + 2), 0.0f);
  record->peaks.assign(static_cast<size_t>(n), PeakRecord{});
  record->x_axis[0] = low;
  double prev = low;
  for (int i = 0; i < n; ++i) {
    const ListRow& r = rows[static_cast<size_t>(i)];
    const double m = r.mz;
    const size_t b = static_cast<size_t>(5 * i + 1);
    record->x_axis[b] = prev + (m - prev) / 3.0;
    record->x_axis[b + 1] = prev + 2.0 * (m - prev) / 3.0;
    record->x_axis[b + 2] = m;
    record->x_axis[b + 3] = m;
    record->x_axis[b + 4] = m;
    record->data[b + 3] = static_cast<float>(r.abundance);
    PeakRecord& p = record->peaks[static_cast<size_t>(i)];
    p.height = static_cast<float>(r.abundance);
    p.position = 5.0 * i + 4;
    p.frequency = r.frequency;
    p.fwhm = r.resolving_power != 0 ? m / r.resolving_power : 0.0;
    p.flag = -1;
    p.mz = m;
    p.sn = 0;
    prev = m;
  }
  record->x_axis[static_cast<size_t>(5 * n + 1)] = high;
  record->points = 5 * n + 2;
  record->peak_count = n;
  record->domain = domain_stick_list;
  return 0;
}
