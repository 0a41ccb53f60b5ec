// tavix-sample-data FOLDER: the sample files for a new user (scripts/sample-data runs it).
#include <cstdio>
#include <string>

#include "sample_data.h"

int main(int argc, char** argv)
{
    // An option is never taken for a folder ("--help" would otherwise be filled with samples);
    // a folder whose name begins with '-' is given as ./-name.
    const bool option = argc == 2 && argv[1][0] == '-';
    if (argc != 2 || option) {
        const std::string arg = option ? argv[1] : "";
        const bool help = arg == "-h" || arg == "--help";
        std::fprintf(help ? stdout : stderr, "usage: tavix-sample-data FOLDER\n");
        return help ? 0 : 2;
    }
    std::string error;
    if (write_sample_data(argv[1], error) != 0) {
        std::fprintf(stderr, "tavix-sample-data: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
