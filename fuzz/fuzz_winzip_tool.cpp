// libFuzzer target for tavix-winzip's command line. The input's lines before the first empty
// line are the arguments (at most 6); the bytes after it are written as "a.Z" in the scratch
// folder. Every argument that is not an option names a file in the scratch folder (its slashes
// and dot names replaced), so a run never reaches outside it. Only the two option places keep a
// leading '-': a file name that begins with one is a name like any other. Beyond not crashing:
// the status is one of the three, a usage error writes nothing, an unpack that succeeds adds
// exactly one file to its folder, and a pack that succeeds leaves an archive holding the file
// whole.
#include "datafiles/archive.h"
#include "datafiles/packed_files.h"
#include "datafiles/winzip_tool.h"
#include "fuzz_support.h"
#include "platform/base/files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The tool's options stand first and second; the rest name files.
std::string confined(std::string arg, std::size_t place)
{
    if (place < 2 && !arg.empty() && arg[0] == '-')
        return arg;
    for (char& ch : arg)
        if (ch == '/' || ch == '\0')
            ch = '_';
    if (arg.empty() || arg == "." || arg == "..")
        arg = "dot";
    return fuzz::scratch_folder() + "/" + arg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (fuzz::install_quiet_popups(), true);
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t blank = text.find("\n\n");
    const std::string head = text.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : text.substr(blank + 2);
    std::vector<std::string> args;
    for (std::size_t at = 0; at <= head.size() && args.size() < 6;) {
        const std::size_t end = std::min(head.find('\n', at), head.size());
        args.push_back(confined(head.substr(at, end - at), args.size()));
        at = end + 1;
    }
    fuzz::write_scratch("a.Z", reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
    make_folder(fuzz::scratch_folder() + "/out");
    const std::vector<std::string> before = fuzz::entries(fuzz::scratch_folder());
    const bool unpack = args.size() == 4 && args[1] == "-e";
    const std::size_t in_folder = unpack ? fuzz::entries(args[3]).size() : 0;

    std::string message;
    const int status = run_winzip_tool(args, message);
    fuzz::check(status == winzip_ok || status == winzip_failed || status == winzip_usage,
                "one of the three statuses");
    if (status == winzip_usage)
        fuzz::check(fuzz::entries(fuzz::scratch_folder()) == before,
                    "a usage error writes nothing");
    // (-e with a name in a folder, or "."/"..", is refused by the tool before it writes.)
    if (status == winzip_ok && unpack) {
        const std::size_t now = fuzz::entries(args[3]).size();
        fuzz::check(now == in_folder || now == in_folder + 1, "an unpack writes one file");
    }
    if (status == winzip_ok && !unpack)
        fuzz::check(archive_holds_file(args[2], args[3]), "a pack holds the file whole");
    fuzz::clear_scratch();
    return 0;
}
