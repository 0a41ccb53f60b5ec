// tavix-winzip: the archiver the program starts for packed Odyssey files (see
// datafiles/winzip_tool.h for what it accepts).
#include "datafiles/winzip_tool.h"

#include <cstdio>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string message;
    const int status = run_winzip_tool(args, message);
    if (status != winzip_ok)
        std::fprintf(stderr, "tavix-winzip: %s\n", message.c_str());
    return status;
}
