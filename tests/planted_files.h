// What a submitter can put at the name of one of their files to stop or steer a reader: a FIFO
// (an open or read waits for a writer), a link to /dev/zero (a read never ends) or a link to a
// file outside their folders (its bytes read in their name).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

inline const std::vector<std::string>& planted_kinds()
{
    static const std::vector<std::string> kinds = {"fifo", "zero", "outside"};
    return kinds;
}

// Puts a thing of `kind` at `at` in place of whatever stood there; "outside" links to `outside`.
inline void plant_at(const std::string& kind, const std::filesystem::path& at,
                     const std::filesystem::path& outside)
{
    std::filesystem::remove(at);
    if (kind == "fifo")
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    else if (kind == "zero")
        std::filesystem::create_symlink("/dev/zero", at);
    else
        std::filesystem::create_symlink(outside, at);
}
