// scripts/sample-data --refresh, as scripts/run calls it after each build: the samples are written
// when missing and again only when the generator's output changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datafiles/tavix_files.h"

namespace fs = std::filesystem;

namespace {

struct ScriptRun {
    int status = -1;
    std::string output;  // standard output and error
};

// `bash scripts/sample-data --refresh folder` with `tool` as the generator.
ScriptRun refresh(const std::string& folder, const std::string& tool, const std::string& log)
{
    setenv("TAVIX_SAMPLE_DATA_TOOL", tool.c_str(), 1);
    std::string bash = "bash", script = TAVIX_SAMPLE_DATA_SCRIPT, option = "--refresh",
                out = folder;
    char* argv[] = {bash.data(), script.data(), option.data(), out.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ScriptRun run;
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "bash", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A small stand-in for the generator, as a script: the samples it writes name their folder, as
// the daemon's lines do. `readme` varies its output, `note` only its bytes (a relinked program).
std::string generator(const ScratchDir& dir, const std::string& name, const std::string& readme,
                      const std::string& note = "")
{
    std::string path = dir.file(name);
    std::ofstream(path) << "#!/bin/sh\n# " << note << "\n"
                        << "mkdir -p \"$1/calibration\" \"$1/remote/root/Petro Incoming/lab\"\n"
                        << "printf '" << readme << "\\n' > \"$1/README.txt\"\n"
                        << "printf '500.1\\n600.2\\n' > \"$1/calibration/calibrant.ref\"\n"
                        << "printf 'PETROROOT=%s/remote/root\\n' \"$1\" > "
                           "\"$1/remote/dadereri-lines.txt\"\n"
                        << "printf 'job\\n' > \"$1/remote/root/Petro Incoming/lab/job_1.txt\"\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

}  // namespace

// The generator built again with the same output (as scripts/bench relinks it) leaves the folder
// as the user and the daemon left it; a generator that writes other files writes the samples
// again and says so.
TEST(SampleRefresh, KeepsEditsUntilTheGeneratorsOutputChanges)
{
    ScratchDir dir;
    const fs::path samples = dir.file("samples");
    const std::string log = dir.file("log.txt");
    const std::string first = generator(dir, "first.sh", "The samples."),
                      relinked = generator(dir, "relinked.sh", "The samples.", "built again"),
                      changed = generator(dir, "changed.sh", "The samples, and a new one.");

    ScriptRun run = refresh(samples, first, log);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "Sample files written in " + samples.string() + ".\n");
    const fs::path edited = samples / "calibration" / "calibrant.ref";
    const fs::path job = samples / "remote" / "root" / "Petro Incoming" / "lab" / "job_1.txt";
    const std::string generated = contents(edited);
    ASSERT_TRUE(fs::exists(job));

    // The user edits a sample and the daemon takes its job away.
    std::ofstream(edited, std::ios::app) << "1234.5678\n";
    const std::string mine = contents(edited);
    fs::remove(job);

    for (const std::string& tool : {first, relinked, relinked}) {
        run = refresh(samples, tool, log);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "") << tool;
        EXPECT_EQ(contents(edited), mine) << tool;
        EXPECT_FALSE(fs::exists(job)) << tool;
    }
    // Nothing is left beside the folder.
    EXPECT_EQ(
        sorted_entries(dir.path()),
        (std::vector<std::string>{"changed.sh", "first.sh", "log.txt", "relinked.sh", "samples"}));

    run = refresh(samples, changed, log);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("the sample files in " + samples.string() + " were written again"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(contents(edited), generated);
    EXPECT_TRUE(fs::exists(job));
    EXPECT_EQ(contents(samples / "README.txt"), "The samples, and a new one.\n");
    EXPECT_EQ(contents(samples / "remote" / "dadereri-lines.txt"),
              "PETROROOT=" + samples.string() + "/remote/root\n");

    // Said once: the same generator again leaves the folder alone.
    std::ofstream(edited, std::ios::app) << "1234.5678\n";
    run = refresh(samples, changed, log);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(contents(edited), mine);
}

// A folder written before the samples carried their stamp is kept when it holds what the
// generator writes, and written again when it does not.
TEST(SampleRefresh, FolderWithoutStampIsComparedWithWhatItHolds)
{
    for (const bool edited : {false, true}) {
        ScratchDir dir;
        const fs::path samples = dir.file("samples");
        const std::string log = dir.file("log.txt");
        ASSERT_EQ(refresh(samples, generator(dir, "first.sh", "The samples."), log).status, 0);
        fs::remove(samples / ".generated");
        if (edited)
            std::ofstream(samples / "README.txt", std::ios::app) << "mine\n";
        const ScriptRun run =
            refresh(samples, generator(dir, "relinked.sh", "The samples.", "built again"), log);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.empty(), !edited) << run.output;
        EXPECT_EQ(contents(samples / "README.txt"), "The samples.\n");
        EXPECT_TRUE(fs::exists(samples / ".generated"));
    }
}
