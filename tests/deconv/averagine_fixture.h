// The shipped averagine table, read once for a test suite, with the program state reset for each
// test.
#pragma once

#include "program_state.h"

#include "deconv/averagine.h"

#include <gtest/gtest.h>

#include <string>

class AveragineFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        table = new AveragineTable;
        std::string error;
        ASSERT_EQ(read_averagine_file(std::string(TAVIX_FIXTURES) + "/../../src/deconv/" +
                                          kAveragineFileName,
                                      *table, error),
                  0)
            << error;
    }
    static void TearDownTestSuite()
    {
        delete table;
        table = nullptr;
    }
    void SetUp() override { reset_program_state(); }

    static inline AveragineTable* table = nullptr;
};
