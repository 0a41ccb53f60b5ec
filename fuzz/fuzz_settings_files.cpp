// libFuzzer target for the settings files. The first input byte picks the file, the rest is its
// text: dadereri.ini, preference.ini, a saved preference file or the recent-file list tavix.ini.
// Beyond not crashing: reading dadereri.ini writes nothing and leaves the scratch folder as it
// was; every file the program writes reads back to the same settings, so that writing what was
// read and reading it again gives the same bytes.
#include "fuzz_support.h"
#include "shell/recent_files.h"
#include "shell/settings_files.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void dadereri(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::write_scratch(kIniFileName, data, size);
    const std::string before = contents(path);
    ShellSettings s;
    ReadINI(s, fuzz::scratch_folder());
    fuzz::check(contents(path) == before, "dadereri.ini is never written");
    fuzz::check(fuzz::entries(fuzz::scratch_folder()) == std::vector<std::string>{kIniFileName},
                "nothing else is left in the folder");
}

// preference.ini: read, written, read and written again.
void preference_ini(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::write_scratch(kPreferenceIniName, data, size);
    ShellSettings s;
    OpenPreference(s, fuzz::scratch_folder());
    if (CreatePreference(s, fuzz::scratch_folder()) != 0)
        return;
    const std::string first = contents(path);
    ShellSettings again;
    OpenPreference(again, fuzz::scratch_folder());
    fuzz::check(CreatePreference(again, fuzz::scratch_folder()) == 0, "written again");
    fuzz::check(contents(path) == first, "preference.ini reads back");
}

void preference_file(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::write_scratch("saved.txt", data, size);
    ShellSettings s;
    if (LoadPreferenceFile(s, path) != 1)
        return;
    const std::string first_path = fuzz::scratch_folder() + "/first.txt";
    const std::string second_path = fuzz::scratch_folder() + "/second.txt";
    fuzz::check(SavePreference(s, first_path) == 0, "a read file is written");
    ShellSettings again;
    fuzz::check(LoadPreferenceFile(again, first_path) == 1, "a written file is read");
    fuzz::check(SavePreference(again, second_path) == 0, "written again");
    fuzz::check(contents(first_path) == contents(second_path), "the preference file reads back");
}

void recent_list(const std::uint8_t* data, std::size_t size)
{
    fuzz::write_scratch(kRecentFileName, data, size);
    const RecentFileList list = loadFileList(fuzz::scratch_folder());
    fuzz::check(list.numfile >= 0 && list.numfile <= kRecentFileSlots, "NUMFILE within slots");
    fuzz::check(recent_menu_entries(list).size() <= static_cast<std::size_t>(kRecentFileSlots),
                "no more menu items than slots");
    if (write_recent_file_list(fuzz::scratch_folder(), list) != 0)
        return;
    const std::string first = contents(fuzz::scratch_folder() + "/" + kRecentFileName);
    const RecentFileList again = loadFileList(fuzz::scratch_folder());
    // The writer always writes the five slot lines, so a slot missing from a hand-made file comes
    // back listed and empty: the count and the paths are what must survive.
    fuzz::check(again.numfile == list.numfile && again.recent_paths == list.recent_paths,
                "the list reads back");
    fuzz::check(write_recent_file_list(fuzz::scratch_folder(), again) == 0, "written again");
    fuzz::check(contents(fuzz::scratch_folder() + "/" + kRecentFileName) == first,
                "the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (fuzz::install_quiet_popups(), true);
    (void)ready;
    if (size == 0)
        return 0;
    switch (data[0] % 4) {
    case 0: dadereri(data + 1, size - 1); break;
    case 1: preference_ini(data + 1, size - 1); break;
    case 2: preference_file(data + 1, size - 1); break;
    default: recent_list(data + 1, size - 1); break;
    }
    fuzz::clear_scratch();
    return 0;
}
