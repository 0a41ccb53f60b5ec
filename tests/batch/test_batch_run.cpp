/*
 * Checks two batch-run helpers. SortByName orders whole paths in place without regard to case.
 * BatchRunTally collects per-file outcomes and writes a summary that counts finished and failed
 * files and names only the first ten failures.
 */
#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BatchRunOrder, SortsWholePathsIgnoringCase)
{
    std::vector<std::string> files = {"/d/b.dat", "/D/a.dat", "/d/A_2.dat", "/d/a_1.dat",
                                      "/c/z.dat"};
    // "/D/a.dat" comes before "/d/a_1.dat" because, once case is ignored, the two agree up to "."
    // (0x2E) against "_" (0x5F).
    SortByName(files);
    // '/' (0x2F) sorts before letters, '_' (0x5F) after upper-cased letters.
    EXPECT_EQ(files, (std::vector<std::string>{"/c/z.dat", "/D/a.dat", "/d/a_1.dat", "/d/A_2.dat",
                                               "/d/b.dat"}));
}

TEST(BatchRunTally, CountsAndListsTheFirstTenFailures)
{
    BatchRunTally t;
    BatchFileOutcome ok;
    ok.path = "/x/ok.dat";
    ok.stage = BatchFileStage::written;
    t.add(ok);
    for (int i = 0; i < 12; ++i) {
        BatchFileOutcome bad;
        bad.path = "/x/bad" + std::to_string(i) + ".dat";
        bad.failed = true;
        bad.reason = "could not be read";
        t.add(bad);
    }
    // The total of 15 comes from the caller, not from the 13 outcomes added; "done" counts the one
    // written outcome.
    const std::string s = t.summary(15);
    EXPECT_EQ(s.rfind("1 of 15 files done, 12 failed.\nbad0.dat: could not be read\n", 0), 0u);
    EXPECT_NE(s.find("bad9.dat"), std::string::npos);
    // bad10 and bad11 fall past the first ten, so they only add to the "... and 2 more." count.
    EXPECT_EQ(s.find("bad10.dat"), std::string::npos);
    EXPECT_NE(s.find("... and 2 more."), std::string::npos);
    EXPECT_EQ(BatchRunTally{}.conversion_summary(0), "0 of 0 files converted.");
}

}  // namespace
