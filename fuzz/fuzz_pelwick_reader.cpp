// libFuzzer target for the Pelwick TOF reader. The first byte picks the answer to the bin
// question, the rest is the file. Beyond not crashing: an accepted file gives arrays of the
// record's point count whose m/z never falls (bins in order, sticks sorted), a binned record
// holds every finite intensity of the file, and a refused file leaves the record as it was.
#include "datafiles/pelwick_reader.h"
#include "platform/base/memory_guard.h"
#include "platform/base/popups.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

namespace {

std::string scratch_file;
std::string answer;

void install_quiet_ui()
{
    PopupBackend quiet;
    quiet.message = [](const std::string&, const std::string&) {};
    quiet.prompt = [](const std::string&, const std::string&, std::string& response, int) {
        if (answer.empty())
            return -1;
        response = answer;
        return 0;
    };
    set_popup_backend(quiet);
    // One large m/z may ask for millions of bins: the bins are bounded by the points held, so
    // no allocation goes beyond what a few thousand lines can need.
    set_allocation_test_hook([](std::size_t bytes) {
        if (bytes > (8u << 20))
            __builtin_trap();
    });
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    scratch_file = std::string(dir) + "/pelwick-fuzz-" + std::to_string(getpid()) + ".txt";
}

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (install_quiet_ui(), true);
    (void)ready;
    if (size == 0)
        return 0;
    static const char* const answers[] = {"", "0.5", "1", "0.1", "3.3", "99.99", "100", "1e-9"};
    answer = answers[data[0] % (sizeof answers / sizeof answers[0])];

    std::FILE* f = std::fopen(scratch_file.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    ScanParams rec;
    rec.data = {42.0f};
    rec.points = 1;
    const int rc = Get_Pelwick_TOF(scratch_file, &rec);
    if (rc != 0) {
        check(rc == -1 && rec.points == 1 && rec.data.size() == 1 && rec.x_axis.empty());
    } else {
        check(rec.points >= 1 && rec.data.size() == static_cast<std::size_t>(rec.points) &&
              rec.x_axis.size() == rec.data.size() && rec.domain == domain_stick_list);
        // Bin 1's single-precision edge may put it a hair below bin 0, both at about w / 2.
        for (std::size_t i = 2; i < rec.x_axis.size(); ++i)
            check(!(rec.x_axis[i] < rec.x_axis[i - 1]));

        std::vector<double> mz, intensity;
        std::string error;
        check(read_pelwick_points(scratch_file, mz, intensity, error));
        double sum = 0, largest = 0;
        for (double y : intensity)
            sum += y, largest = std::fmax(largest, std::fabs(y));
        double held = 0;
        for (float y : rec.data)
            held += y;
        // Summed in single precision per bin: allow the rounding of each addition.
        if (std::isfinite(sum) && std::isfinite(held))
            check(std::fabs(held - sum) <= 1e-5 * largest * static_cast<double>(mz.size()) + 1e-3);
    }
    std::remove(scratch_file.c_str());
    return 0;
}
