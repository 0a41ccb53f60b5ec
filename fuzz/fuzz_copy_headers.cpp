// libFuzzer target for the header rewriting of the recalibrated (".new") copy and the
// phase-parameter (".phd") copy of a TAVIX data file. The first byte picks the shift of the
// ".phd" copy's point count (bits 0-1) and whether the source is packed into a ".Z" archive
// first (bit 2); the rest is the source. Beyond not crashing: a copy exists exactly when its
// writer says it succeeded, the source is never changed, nothing but the copies' own names is
// left in the folder, and rewriting a recalibrated copy with the same coefficients gives the
// same bytes.
#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/recalibrated_copy.h"
#include "fuzz_support.h"
#include "phase/phase_coeff_file.h"
#include "platform/base/files.h"

#include <cstdint>
#include <set>
#include <string>

namespace {

constexpr double kA = 107435123.25;
constexpr double kB = -2750000000.125;

void setup()
{
    fuzz::install_quiet_popups();
    temp_dir = fuzz::scratch_folder() + "/tmp";
    make_folder(temp_dir);
}

std::string bytes_of(const std::string& path)
{
    std::string text;
    return read_whole_file(path, text) ? text : std::string("<unreadable>");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (setup(), true);
    (void)ready;
    if (size == 0)
        return 0;
    const int shift = data[0] & 3;
    const bool packed = (data[0] & 4) != 0;
    const std::string folder = fuzz::scratch_folder() + "/data";
    make_folder(folder);
    const std::string plain = folder + "/run.dat";
    {
        const std::string raw = fuzz::write_scratch("data/run.dat", data + 1, size - 1);
        (void)raw;
    }
    std::string source = plain;
    winzip_on = packed ? 1 : 0;
    if (packed) {
        if (zip1(plain, folder) != 0) {
            fuzz::clear_scratch();
            make_folder(temp_dir);
            return 0;
        }
        delete_file(plain);
        source = plain + ".Z";
    }
    const std::string before = bytes_of(source);

    std::string output = plain + ".new";
    const int new_rc = Change_TAVIX_Calibration_Go(source, output, kA, kB);
    const std::string new_name = packed ? plain + ".new.Z" : plain + ".new";
    fuzz::check((new_rc == 0) == file_exists(new_name), "a .new copy exists when it succeeded");

    PhaseCoefficients c;
    c.sweep_rate = 123.4567891234;
    c.delay = 0.0000034;
    c.detection_bw = 1000000;
    std::string destination = plain + ".phd";
    const int phd_rc = Save_TAVIX_Phase_Coeff(source, destination, c, shift);
    const std::string phd_name = packed ? plain + ".phd.Z" : plain + ".phd";
    fuzz::check((phd_rc == 0) == file_exists(phd_name), "a .phd copy exists when it succeeded");
    fuzz::check(bytes_of(source) == before, "the source is never changed");

    const std::set<std::string> allowed = {"run.dat",       "run.dat.Z",   "run.dat.new",
                                           "run.dat.new.Z", "run.dat.phd", "run.dat.phd.Z"};
    for (const std::string& name : fuzz::entries(folder))
        fuzz::check(allowed.count(name) == 1, "only the copies' own names are left");
    fuzz::check(fuzz::entries(temp_dir).empty(), "nothing is left in the work folder");

    if (new_rc == 0 && !packed) {
        // The copy of the copy, with the same coefficients, is the copy again.
        std::string again = plain + ".new.new";
        fuzz::check(Change_TAVIX_Calibration_Go(plain + ".new", again, kA, kB) == 0 &&
                        bytes_of(again) == bytes_of(plain + ".new"),
                    "rewriting with the same coefficients changes nothing");
    }
    winzip_on = 0;
    fuzz::clear_scratch();
    make_folder(temp_dir);
    return 0;
}
