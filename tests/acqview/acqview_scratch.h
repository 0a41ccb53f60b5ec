// A fresh folder per sequence test, removed afterwards, and the program state as at start-up.
#pragma once

#include "acqview/acqview_state.h"
#include "acqview/sequence_reader.h"
#include "platform/base/files.h"
#include "program_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

class AcqviewScratch : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("tavix_acqview_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
               info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        folder = dir.string();
        reset_program_state();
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

    // What the viewer does: presets, the version pass, the full pass. The full pass's result.
    int view(std::string file, double spectrum_bandwidth = 0)
    {
        SequenceViewing viewing(spectrum_bandwidth);
        digitizer = {1, 1, 0};
        version = 3;
        if (LoadTavixScript(file, version, 1, viewing) != 0)
            return -1;
        const int r = LoadTavixScript(file, version, 0, viewing);
        updates = viewing.updates;
        return r;
    }

    std::filesystem::path dir;
    std::string folder;
    double version = 3;
    SequenceDisplayUpdates updates;
};
