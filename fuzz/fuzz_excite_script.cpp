// libFuzzer target for the scans of the experiment script in a data file's header. The input is
// the file. Beyond not crashing: a failed scan leaves the outputs as they were, the file-only
// member agrees with the main one while the manual source is off, and a file without any
// "Data:" line is refused by every scan that reads on to it.
#include "phase/excite_script.h"
#include "platform/base/popups.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string scratch_file;
int messages = 0;  // a scan reports every file error it returns

void setup()
{
    PopupBackend quiet;
    quiet.message = [](const std::string&, const std::string&) { ++messages; };
    set_popup_backend(quiet);
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    scratch_file = std::string(dir) + "/tavix-fuzz-script-" + std::to_string(getpid()) + ".dat";
}

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool holds_data_marker(const std::uint8_t* data, std::size_t size)
{
    std::string s(reinterpret_cast<const char*>(data), size);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s.find("data:") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (setup(), true);
    (void)ready;
    std::FILE* f = std::fopen(scratch_file.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    ScanParams sp;
    sp.path = scratch_file;

    constexpr double unset = -12345.0;
    double a[5] = {unset, unset, unset, unset, unset};
    double b[5] = {unset, unset, unset, unset, unset};
    messages = 0;
    const double r1 = GetExciteTime(sp, &a[0], &a[1], &a[2], &a[3], &a[4], 1);
    const bool failed = messages > 0;
    if (failed && r1 != -1)
        std::abort();
    const double r4 = GetExciteTime4(sp, &b[0], &b[1], &b[2], &b[3], &b[4], 1);
    if (!same(r1, r4))
        std::abort();
    for (int i = 0; i < 5; ++i)
        if (!same(a[i], b[i]) || (failed && a[i] != unset))
            std::abort();
    const double r2 = GetExciteTime2(sp, &b[0], &b[1], &b[2], &b[3], &b[4]);
    double mz_high = unset, mz_low = unset;
    const int band = GetExciteMaxMinfromScript(&mz_high, &mz_low, sp, 0, 0, 0);
    if (band == -1 && (mz_high != unset || mz_low != unset))
        std::abort();
    // The first member may end at "detect:"; the others read on to "Data:".
    if (!holds_data_marker(data, size) && (r2 != -1 || band != -1))
        std::abort();
    int first = 0, last = 0;
    double hz = 0;
    GetExciteConditions(&first, &last, &hz, sp);
    std::remove(scratch_file.c_str());
    return 0;
}
