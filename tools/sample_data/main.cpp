// tavix-sample-data FOLDER: the sample files for a new user (scripts/sample-data runs it).
#include <cstdio>
#include <string>

#include "sample_data.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavix-sample-data FOLDER\n");
        return 2;
    }
    std::string error;
    if (write_sample_data(argv[1], error) != 0) {
        std::fprintf(stderr, "tavix-sample-data: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
