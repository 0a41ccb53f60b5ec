// libFuzzer target for the TAVIX header parser and the sample-block reader, frequency data files
// included. The first input byte picks the entry: the plain reader, the dual-file reader, the
// reader on a packed ".Z" name (the rest of the input is then taken as the archive), or the
// plain reader followed by a frequency data file written from what it read and read back. The
// rest of the input is the file.
#include "datafiles/datafiles_state.h"
#include "datafiles/frequency_file.h"
#include "datafiles/tavix_reader.h"
#include "platform/base/console.h"
#include "platform/base/popups.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

std::string scratch_file;

void install_quiet_ui()
{
    PopupBackend quiet;
    quiet.message = [](const std::string&, const std::string&) {};
    quiet.confirm = [](const std::string&, const std::string&) { return 0; };
    quiet.prompt = [](const std::string&, const std::string&, std::string& r, int) {
        r = "-";  // take the longest path through the oldest format's question
        return 0;
    };
    set_popup_backend(quiet);
    // The second half is read as the table would read it when the pair opens; it holds exactly
    // its point count, like the first.
    datafiles_hooks().open_sed_pair = [](ScanParams& first, SedPartner& pair) {
        // A second half of millions of points takes seconds to fill and reads like the first.
        if (first.points > (1 << 20))
            return -1;
        ScanParams partner = std::move(pair.params);
        if (pair.read(partner, first) != 0)
            return -1;
        if (partner.data.size() != static_cast<std::size_t>(partner.points))
            __builtin_trap();
        // A processed pair hands its halves to the manual phasing whole.
        const auto n = static_cast<std::size_t>(first.points);
        if (!first.real.empty() && (first.real.size() != n || first.imag.size() != n))
            __builtin_trap();
        return 0;
    };
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    scratch_file = std::string(dir) + "/tavix-fuzz-" + std::to_string(getpid()) + ".dat";
    temp_dir = dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (install_quiet_ui(), true);
    (void)ready;
    if (size == 0)
        return 0;
    const int mode = data[0] % 4;
    std::string path = scratch_file + (mode == 2 ? ".Z" : "");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    winzip_on = mode == 2 ? 1 : 0;
    ScanParams rec;
    int rc = mode == 1 ? Get_Tavix_Data_SED(path, &rec) : Get_Tavix_Data(path, &rec);
    if (rc == 0 && rec.data.size() != static_cast<std::size_t>(rec.points))
        __builtin_trap();
    std::remove(path.c_str());
    if (mode == 3 && rc == 0 && rec.points <= (1 << 20)) {
        // What a frequency data file keeps of the record comes back as it was written.
        rec.domain = domain_frequency_mz;
        const std::string hfd = scratch_file + ".hfd";
        if (StoreHFDFile(rec, hfd) != 0)
            __builtin_trap();
        ScanParams back;
        if (Get_Tavix_Data(hfd, &back) != 0 || back.points != rec.points ||
            back.domain != domain_frequency_mz ||
            (rec.bandwidth > 1 && rec.bandwidth < 1e300 && back.bandwidth != rec.bandwidth) ||
            std::memcmp(back.data.data(), rec.data.data(), rec.data.size() * sizeof(float)) != 0)
            __builtin_trap();
        std::remove(hfd.c_str());
    }
    console_clear();
    return 0;
}
