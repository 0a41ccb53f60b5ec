// A fresh folder per test for the settings files, removed afterwards.
#pragma once

#include "platform/base/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

// Gives each test its own empty temporary folder, named from the process id, suite and test so
// that concurrent runs and different tests never share one. SetUp first removes any folder of that
// name left by an earlier run, and path(), write() and read() all work on names relative to it.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("tavix_shell_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
               info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        folder = dir.string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return join_path(folder, name); }
    void write(const std::string& name, const std::string& text) const
    {
        ASSERT_EQ(write_text_file_atomic(path(name), text), 0);
    }
    std::string read(const std::string& name) const
    {
        std::string s;
        // The status of the read is not checked, so the caller gets whatever read_whole_file left
        // in s.
        read_whole_file(path(name), s);
        return s;
    }

    std::filesystem::path dir;
    std::string folder;
};
