/*
 * Gives the fuzz targets popups that answer at once and count every call, plus a scratch folder
 * per process in which inputs become files that are listed and wiped between runs. Every scratch
 * helper builds its paths on scratch_folder, which makes the folder on its first call.
 */
#include "fuzz_support.h"

#include "platform/base/popups.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace fuzz {

namespace {
// Raised by each quiet popup and never reset.
int shown = 0;
}  // namespace

void install_quiet_popups()
{
    PopupBackend quiet;
    quiet.message = [](const std::string&, const std::string&) { ++shown; };
    quiet.confirm = [](const std::string&, const std::string&) {
        ++shown;
        return 0;
    };
    quiet.prompt = [](const std::string&, const std::string&, std::string& answer, int) {
        ++shown;
        answer.clear();
        return -1;
    };
    set_popup_backend(quiet);
}

int messages_shown() { return shown; }

const std::string& scratch_folder()
{
    static const std::string folder = [] {
        // The process id in the name keeps concurrent fuzz processes in separate folders.
        const char* root = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string f = std::string(root) + "/tavix-fuzz-" + std::to_string(::getpid());
        // Private, as the program's work folder must be: the readers refuse one others can
        // write into.
        ::mkdir(f.c_str(), 0700);
        return f;
    }();
    return folder;
}

std::string write_scratch(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    std::string path = scratch_folder() + "/" + name;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        // An empty input still leaves an empty file; if fopen fails, the path comes back
        // regardless.
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // An error, such as a missing folder, ends the walk early; sorting lets two listings compare
    // equal.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void clear_scratch()
{
    std::error_code ec;
    for (const std::string& name : entries(scratch_folder()))
        fs::remove_all(scratch_folder() + "/" + name, ec);
}

void fail(const char* invariant)
{
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}

}  // namespace fuzz
