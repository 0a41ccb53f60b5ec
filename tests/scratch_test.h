// A fresh folder per test, removed afterwards, with the program's state reset before and after
// each test. Suites that keep more state override reset_state().
#pragma once

#include "platform/base/files.h"
#include "program_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

class ScratchTest : public ::testing::Test {
protected:
    // `prefix` names the folders of one test program ("phase": tavix_phase_<pid>_<suite>_<test>).
    explicit ScratchTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("tavix_" + prefix_ + "_" + std::to_string(::getpid()) + "_" +
               info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        folder = dir.string();
        reset_state();
    }
    void TearDown() override
    {
        reset_state();
        std::filesystem::remove_all(dir);
    }
    // The state every test starts from and leaves behind.
    virtual void reset_state() { reset_program_state(); }

    std::string path(const std::string& name) const { return join_path(folder, name); }
    std::string write(const std::string& name, const std::string& text) const
    {
        EXPECT_EQ(write_text_file_atomic(path(name), text), 0);
        return path(name);
    }

    std::filesystem::path dir;
    std::string folder;

private:
    std::string prefix_;
};
