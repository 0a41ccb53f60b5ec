// libFuzzer target for the LC-MS series reader. The input is cut at its NUL bytes into up to four
// peak lists of one series. Beyond not crashing: the chromatogram has one point per list with
// the scans' ".Z" names, a list without a time sits at its index, a window covering every m/z
// sums what the whole list sums, and a list in the centre-of-mass layouts gives the peak-list
// import the same rows.
#include "datafiles/lcms_series.h"
#include "datafiles/peak_list_reader.h"
#include "platform/base/popups.h"

#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string scratch_dir;

void install_quiet_ui()
{
    PopupBackend quiet;
    quiet.message = [](const std::string&, const std::string&) {};
    set_popup_backend(quiet);
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    scratch_dir = std::string(dir) + "/lcms-fuzz-" + std::to_string(getpid());
}

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (install_quiet_ui(), true);
    (void)ready;

    std::vector<std::string> texts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && texts.size() < 4)
            texts.emplace_back();
        else
            texts.back().push_back(static_cast<char>(data[i]));
    }
    std::vector<std::string> lists;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        lists.push_back(scratch_dir + "-" + std::to_string(i) + "_Z.pks");
        std::FILE* f = std::fopen(lists.back().c_str(), "wb");
        if (!f)
            return 0;
        std::fwrite(texts[i].data(), 1, texts[i].size(), f);
        std::fclose(f);
    }

    ScanParams rec;
    check(Get_Tavix_Lcms_Data(static_cast<int>(lists.size()), lists, &rec) == 0);
    const std::size_t n = lists.size();
    check(rec.points == static_cast<int>(n) && rec.data.size() == n && rec.x_axis.size() == n &&
          rec.lc_files.size() == n && rec.lc_file_count == static_cast<int>(n) &&
          rec.domain == domain_chromatogram);
    for (std::size_t i = 0; i < n; ++i) {
        check(rec.lc_files[i] == scratch_dir + "-" + std::to_string(i) + ".Z");
        check(lcms_list_name(rec.lc_files[i]) == lists[i]);

        LcmsScanSum whole, wide;
        const MzWindow everything{-DBL_MAX, DBL_MAX};
        const bool read = sum_lcms_scan_list(lists[i], nullptr, whole);
        check(read == sum_lcms_scan_list(lists[i], &everything, wide));
        check(same(whole.abundance, wide.abundance) && whole.rows == wide.rows);
        check(same(static_cast<float>(whole.abundance), rec.data[i]));
        check(rec.x_axis[i] == (whole.has_time ? whole.time : static_cast<double>(i)));

        // Both readers locate the rows of a list with the centre-of-mass line alike.
        std::string path = lists[i];
        ScanParams sticks;
        if (read && whole.marker && Get_Tavix_Peak_List(path, &sticks) == 0)
            check(sticks.peak_count == whole.rows);
    }
    for (const std::string& l : lists)
        std::remove(l.c_str());
    return 0;
}
