/*
 * Checks launch_program, which starts a program with an argument list and returns its exit status,
 * SPAWN_KILLED or SPAWN_NOT_STARTED. Arguments reach the program as they are, with no shell in
 * between. SpawnOptions can set the working folder or make the call return without waiting. Files
 * are made in a temporary folder named after the process id and are checked with list_files and
 * file_exists.
 */
#include "platform/base/files.h"
#include "platform/base/spawn.h"
#include "platform/base/timing.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(Spawn, ReturnsTheProgramsExitStatus)
{
    EXPECT_EQ(launch_program("/bin/sh", {"-c", "exit 0"}), 0);
    EXPECT_EQ(launch_program("/bin/sh", {"-c", "exit 7"}), 7);
    EXPECT_EQ(launch_program("false", {}), 1);  // found through PATH
    // The shell kills itself with signal 9, so it has no exit status and the killed code comes
    // back instead.
    EXPECT_EQ(launch_program("/bin/sh", {"-c", "kill -9 $$"}), SPAWN_KILLED);
    EXPECT_EQ(launch_program("/no/such/program", {"x"}), SPAWN_NOT_STARTED);
    EXPECT_EQ(launch_program("", {}), SPAWN_NOT_STARTED);
}

TEST(Spawn, ArgumentsArriveVerbatimWithoutAShell)
{
    fs::path dir = fs::temp_directory_path() / ("tavix_spawn_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Each name contains shell syntax that would create x, y or z if a shell read it.
    const std::string names[] = {"a;touch x", "$(touch y) `touch z`", "it's \"quoted\" & more|x"};
    for (const auto& name : names)
        EXPECT_EQ(launch_program("touch", {(dir / name).string()}), 0) << name;
    std::vector<std::string> expected(std::begin(names), std::end(names));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list_files(dir.string()), expected);  // no x, y or z
    fs::remove_all(dir);
}

TEST(Spawn, RunsInTheGivenFolderAndCanReturnAtOnce)
{
    fs::path dir = fs::temp_directory_path() / ("tavix_spawn_wd_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    SpawnOptions in_dir;
    in_dir.working_dir = dir.string();
    EXPECT_EQ(launch_program("touch", {"made_here"}, in_dir), 0);
    EXPECT_TRUE(file_exists((dir / "made_here").string()));

    SpawnOptions no_wait;
    no_wait.wait = false;
    EXPECT_EQ(launch_program("touch", {(dir / "later").string()}, no_wait), 0);
    // Without waiting, the file may appear only later. Polling up to 500 times at 10 ms allows
    // about five seconds.
    for (int i = 0; i < 500 && !file_exists((dir / "later").string()); ++i)
        Delay(0.01);
    EXPECT_TRUE(file_exists((dir / "later").string()));
    fs::remove_all(dir);
}
