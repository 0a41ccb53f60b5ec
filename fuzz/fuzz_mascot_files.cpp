// libFuzzer target for the Mascot panel's readers: a profile (".pfl", the submission format) and
// the profile list Mascot.ini. The input is the file, read both ways. Beyond not crashing: a
// profile written from what was read reads back to the same text, with one query in it; every
// listed profile is labelled from its path, and the list written again reads back the same.
#include "deconv/mascot_files.h"
#include "fuzz_support.h"
#include "platform/base/text.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::write_scratch("profile.pfl", data, size);

    MascotSettings settings;
    read_mascot_profile(path, settings);
    const std::string written = format_mascot_file(settings, {{500.5, 10}});
    MascotSettings again;
    parse_mascot_profile(written, again);
    fuzz::check(format_mascot_file(again, {{500.5, 10}}) == written, "a profile reads back");
    std::size_t queries = 0;
    for (const std::string& line : split_lines(written))
        queries += line == "BEGIN IONS" ? 1 : 0;
    fuzz::check(queries == 1, "one query per file");

    std::vector<MascotProfileEntry> entries;
    read_mascot_ini(path, entries);
    std::vector<std::string> paths;
    bool one_line = true;
    for (const MascotProfileEntry& e : entries) {
        fuzz::check(e.label == mascot_profile_label(e.path), "labels come from the paths");
        one_line = one_line && e.path.find_first_of("\r\n") == std::string::npos;
        paths.push_back(e.path);
    }
    if (one_line) {
        std::vector<std::string> reread;
        for (const MascotProfileEntry& e : parse_mascot_ini(format_mascot_ini(paths)))
            reread.push_back(e.path);
        fuzz::check(reread == paths, "the list reads back");
    }
    fuzz::clear_scratch();
    return 0;
}
