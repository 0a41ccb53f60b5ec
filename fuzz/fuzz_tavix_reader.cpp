// libFuzzer target for the TAVIX header parser and the sample-block reader, frequency data files
// included. The first input byte picks the entry: the plain reader, the dual-file reader, the
// reader on a packed ".Z" name (the rest of the input is then taken as the archive), or the
// plain reader followed by a frequency data file written from what it read and read back, or
// the plain reader followed by the TAVIX writers, which save what it read under the file's own
// header (a transient, or a processed SED pair when the file held one) and read the copy back.
// The rest of the input is the file.
#include "datafiles/datafiles_state.h"
#include "datafiles/frequency_file.h"
#include "datafiles/tavix_reader.h"
#include "datafiles/tavix_writer.h"
#include "fuzz_support.h"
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
        // Any declared size: a count the file cannot back is refused before this.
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
    // The unpacked copies go in a folder of the program's own, as the readers require.
    temp_dir = fuzz::scratch_folder();
    scratch_file = temp_dir + "/tavix-fuzz.dat";
}

// The bytes a saved file ends with.
bool file_ends_with(const std::string& file, const void* bytes, std::size_t size)
{
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return false;
    std::string tail(size, '\0');
    const bool ok = std::fseek(f, -static_cast<long>(size), SEEK_END) == 0 &&
                    std::fread(tail.data(), 1, size, f) == size &&
                    std::memcmp(tail.data(), bytes, size) == 0;
    std::fclose(f);
    return ok;
}

// A save never replaces its source, and a save that succeeds ends with the whole block it was
// given; the copy then reads without fault, whatever its header made of it.
void check_saved_copy(const std::string& source, const ScanParams& rec)
{
    const std::string copy = scratch_file + ".copy.dat";
    if (save_tavix_transient(source, source, rec) == 0)
        __builtin_trap();
    if (save_tavix_transient(source, copy, rec) == 0) {
        if (!file_ends_with(copy, rec.data.data(), rec.data.size() * sizeof(float)))
            __builtin_trap();
        ScanParams back;
        Get_Tavix_Data(copy, &back);
    }
    std::remove(copy.c_str());
    const auto n = static_cast<std::size_t>(rec.points);
    if (rec.real64.size() == n && rec.imag64.size() == n &&
        save_tavix_sed(source, copy, rec, rec.points) == 0) {
        if (!file_ends_with(copy, rec.imag64.data(), n * sizeof(double)))
            __builtin_trap();
        ScanParams back;
        Get_Tavix_Data(copy, &back);
    }
    std::remove(copy.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (install_quiet_ui(), true);
    (void)ready;
    if (size == 0)
        return 0;
    const int mode = data[0] % 5;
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
    if (mode != 4)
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
    if (mode == 4 && rc == 0 && rec.points <= (1 << 20))
        check_saved_copy(path, rec);
    std::remove(path.c_str());
    console_clear();
    return 0;
}
