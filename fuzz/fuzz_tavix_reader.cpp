// libFuzzer target for the TAVIX header parser and the sample-block reader. The first input byte
// picks the entry: the plain reader, the dual-file reader, or the reader on a packed ".Z" name
// (the rest of the input is then taken as the archive). The rest of the input is the file.
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "platform/base/console.h"
#include "platform/base/popups.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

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
    datafiles_hooks().open_sed_pair = [](ScanParams&, ScanParams& partner) {
        return partner.data.size() == static_cast<std::size_t>(partner.points) ? 0 : -1;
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
    const int mode = data[0] % 3;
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
    console_clear();
    return 0;
}
