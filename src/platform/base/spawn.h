// Starting an outside program (the archiver, the plotting tool). The arguments go to the program
// exactly as given: no command interpreter sees them, so quotes, ';', '&' or '$' in a file name
// are just characters.
#pragma once

#include <string>
#include <vector>

// The program could not be started (not found, not executable, out of resources).
constexpr int SPAWN_NOT_STARTED = -1;
// The program was ended by a signal instead of exiting.
constexpr int SPAWN_KILLED = -2;

struct SpawnOptions {
    bool wait = true;         // wait for the program and return its exit status
    std::string working_dir;  // empty: the current folder
};

// Starts `program` (a path, or a bare name looked up in PATH) with `args` as argv[1..].
// Waiting: the exit status (0-255), SPAWN_KILLED, or SPAWN_NOT_STARTED.
// Not waiting: 0 once started (the child is reaped in the background), or SPAWN_NOT_STARTED.
int launch_program(const std::string& program, const std::vector<std::string>& args,
                   const SpawnOptions& options = {});
