/*
 * Formats a spectrum record's live peak list as text and writes it to a .pks file, either beside
 * the data file under a derived name or under a name picked in a file dialog. format_peak_list
 * converts each record's position to m/z and frequency through the record's calibration, or takes
 * the stored values for spectra with their own m/z axis, then adds a height-weighted centre of
 * mass and one fixed-width line per peak. Both save commands check the spectrum with
 * require_peak_list_spectrum, then share save_checked, which reports a failed write in a popup.
 */
#include "peaks/peak_list_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "datafiles/conversions.h"
#include "peaks/peak_search.h"
#include "platform/base/file_request.h"
#include "platform/base/files.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"

namespace {

bool has_own_axis(const ScanParams& sp)
{
    return sp.domain == domain_stick_list || sp.domain == domain_explicit_mz;
}

double row_mz(const ScanParams& sp, const PeakRecord& p, bool with_sn)
{
    // Such spectra have no position grid to convert, so the stored m/z is used.
    if (has_own_axis(sp))
        return p.mz;
    double mz = 0;
    // The list without S/N follows a walking calibration; otherwise the record's law.
    if (!with_sn && sp.cal_type == cal_walking)
        Pt_tomass_walking(&p.position, &mz, 1, sp);
    else
        Pt_tomass(&p.position, &mz, 1, sp);
    return mz;
}

double row_frequency(const ScanParams& sp, const PeakRecord& p)
{
    if (has_own_axis(sp))
        return p.frequency;
    double f = 0;
    Pt_tofreq(&p.position, &f, 1, sp);
    return f;
}

}  // namespace

int rounded_resolving_power(double mz, double fwhm)
{
    // Adding 0.5 and truncating rounds half up for positive values: 500 / 0.0011 = 454545.45 gives
    // 454545. A width of 0 gives inf or NaN, which the test turns into 0.
    const double rp = std::trunc(mz / fwhm + 0.5);
    if (!std::isfinite(rp) || rp > std::numeric_limits<int>::max() ||
        rp < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(rp);
}

std::string format_peak_list(const ScanParams& sp, const PeakListFileOptions& o)
{
    // The clamp keeps the precision passed to %.*f between 0 and 15.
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
    // An empty string still ends a line, so the header keeps the same number of lines with or
    // without a detection time.
    line(sp.detect_time != 0 ? c_sprintf("Data Detected at (seconds): %f", sp.detect_time)
                             : std::string());
    // The m/z values are computed once, so the centre and the rows use the same numbers.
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
    // height / (y_ref / 100) is the height as a percentage of y_ref.
    const double per_cent = o.y_ref / 100.0;
    for (size_t i = 0; i < sp.peaks.size(); ++i) {
        const PeakRecord& p = sp.peaks[i];
        const int rp = rounded_resolving_power(mz[i], p.fwhm);
        const double freq = row_frequency(sp, p);
        if (o.with_sn)
            line(c_sprintf(
                " %10.*f       %9.4f       %14.7f              %10d         %16.6f    %10.2f", D,
                mz[i], p.height / per_cent, p.height * o.scale, rp, freq, p.sn));
        else
            line(c_sprintf(" %10.*f       %9.4f       %14.7f              %10d         %14.6f", D,
                           mz[i], p.height / per_cent, p.height * o.scale, rp, freq));
    }
    return text;
}

int write_peak_list(const std::string& path, const ScanParams& spectrum,
                    const PeakListFileOptions& options)
{
    // The empty path is refused before any text is formatted.
    if (path.empty())
        return -1;
    return write_text_file_atomic(path, format_peak_list(spectrum, options));
}

std::string automatic_peak_list_name(const std::string& data_path)
{
    if (ends_with(data_path, ".Z"))
        return data_path.substr(0, data_path.size() - 2) + "_Z.pks";
    if (data_path.size() < 4)
        return data_path + ".pks";
    return data_path.substr(0, data_path.size() - 4) + ".pks";
}

namespace {

int save_checked(const ScanParams* current, const std::string& path,
                 const PeakListFileOptions& options)
{
    // Any nonzero status counts as a failure.
    if (write_peak_list(path, *current, options) != 0) {
        MessagePopup("File Error", "Could not write the peak list\n" + path);
        return -1;
    }
    return 0;
}

}  // namespace

int save_peak_list_beside_data(const ScanParams* current, const PeakListFileOptions& options)
{
    if (!require_peak_list_spectrum(current))
        return -1;
    return save_checked(current, automatic_peak_list_name(current->path), options);
}

int save_peak_list_as(const ScanParams* current, const PeakListFileOptions& options)
{
    if (!require_peak_list_spectrum(current))
        return -1;
    std::string path;
    const int status = FileSelectPopup(
        file_request("Print Peaks To File", "*.pks", VAL_SAVE_BUTTON, path_folder(current->path)),
        path);
    // A cancelled dialog returns 0, so it is not reported as an error.
    if (status <= 0 || path.empty())
        return 0;
    // A name typed without an extension gets the list's own, as the file type offered it.
    if (!std::filesystem::path(path).has_extension())
        path += ".pks";
    return save_checked(current, path, options);
}
