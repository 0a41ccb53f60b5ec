/*
 * Starts a program with posix_spawn, searching PATH only when the name has no slash, optionally in
 * another working folder. It then either waits for the exit code or reaps the child on a detached
 * thread.
 */
#include "platform/base/spawn.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {
int wait_child(pid_t pid)
{
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return SPAWN_NOT_STARTED;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return SPAWN_KILLED;
}
}  // namespace

int launch_program(const std::string& program, const std::vector<std::string>& args,
                   const SpawnOptions& options)
{
    if (program.empty())
        return SPAWN_NOT_STARTED;
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    // argv[0] is the program name as given, and the array ends with the nullptr that posix_spawn
    // requires.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.working_dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());

    pid_t pid = 0;
    bool search_path = program.find('/') == std::string::npos;
    int rc = search_path
                 ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                 : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The file actions are destroyed on both paths, before the failure return.
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return SPAWN_NOT_STARTED;

    if (options.wait)
        return wait_child(pid);
    // Reap it when it ends so no zombie is left behind.
    std::thread([pid] { wait_child(pid); }).detach();
    return 0;
}
