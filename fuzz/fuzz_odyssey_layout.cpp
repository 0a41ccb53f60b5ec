// libFuzzer target for the Odyssey layout parser and the reader's use of it. The input is the
// file. Beyond not crashing: every offset an accepted layout hands out lies inside the file, the
// parser gives the same answer on the bytes and on the file, the reader keeps its record
// unchanged whenever it refuses, and the file packed into a ".Z" archive reads as it does
// unpacked.
#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/odyssey_layout.h"
#include "datafiles/odyssey_reader.h"
#include "fuzz_support.h"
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
    set_popup_backend(quiet);
    // The unpacked copies go in a folder of the program's own, as the readers require.
    temp_dir = fuzz::scratch_folder();
    scratch_file = temp_dir + "/odyssey-fuzz.dat";
    winzip_on = 0;
    winzip_path.clear();  // no outside archiver: our own unpacking only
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

    OdysseyLayout layout;
    const OdysseyLayoutStatus status = parse_odyssey_layout(data, size, layout);
    check(status != OdysseyLayoutStatus::unreadable);
    if (status == OdysseyLayoutStatus::ok) {
        check(layout.samples_offset + layout.samples_bytes <= size);
        for (const OdysseyParameter& p : layout.parameters) {
            check(p.entry_offset + 16 <= size);
            check(p.name.size() <= odyssey_name_limit);
            if (p.is_coefficient_table())
                check(p.table_offset + 8 * odyssey_coefficient_count <= size);
        }
    }

    std::FILE* f = std::fopen(scratch_file.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    ScanParams rec;
    rec.data = {42.0f};
    rec.points = 1;
    const int rc = Get_Odyssey_Data(scratch_file, &rec);
    check((rc == 0) == (status == OdysseyLayoutStatus::ok));
    if (rc == 0)
        check(rec.data.size() == static_cast<std::size_t>(rec.points) &&
              static_cast<std::uint64_t>(rec.points) == layout.point_count());
    else
        check(rec.points == 1 && rec.data.size() == 1);

    // The same file packed: read through the archive, the same answer.
    const std::string folder = scratch_file.substr(0, scratch_file.rfind('/'));
    if (zip1(scratch_file, folder) == 0) {
        const std::string packed = scratch_file + ".Z";
        winzip_on = 1;
        ScanParams from_archive;
        from_archive.data = {42.0f};
        from_archive.points = 1;
        const int packed_rc = Get_Odyssey_Data(packed, &from_archive);
        winzip_on = 0;
        check(packed_rc == rc && from_archive.points == rec.points &&
              from_archive.data.size() == rec.data.size());
        std::remove(packed.c_str());
    }
    std::remove(scratch_file.c_str());
    return 0;
}
