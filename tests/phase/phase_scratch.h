// A fresh folder per phasing test, removed afterwards, and the clean phasing state.
#pragma once

#include "datafiles/datafiles_state.h"
#include "phase/phase_state.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "program_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

class PhaseScratch : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("tavix_phase_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
               info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        folder = dir.string();
        reset_program_state();
        console_clear();
    }
    void TearDown() override
    {
        reset_program_state();
        std::filesystem::remove_all(dir);
    }

    std::string path(const std::string& name) const { return join_path(folder, name); }
    std::string write(const std::string& name, const std::string& text) const
    {
        EXPECT_EQ(write_text_file_atomic(path(name), text), 0);
        return path(name);
    }
    bool console_has(const std::string& line) const
    {
        for (const std::string& l : console_lines())
            if (l.find(line) != std::string::npos)
                return true;
        return false;
    }

    std::filesystem::path dir;
    std::string folder;
};
