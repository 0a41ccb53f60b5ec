#include "batch/batch_file_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "../datafiles/mzml_files.h"
#include "batch/batch_state.h"
#include "platform/base/console.h"
#include "scratch_test.h"

namespace {

class BatchFileSteps : public ScratchTest {
protected:
    BatchFileSteps() : ScratchTest("batch_steps") {}

    // A raw file of `scans` scans beside its mzML conversion; the scans listed in `unreadable`
    // (from 1) hold no intensities.
    std::string raw_file(int scans, const std::vector<int>& unreadable)
    {
        std::vector<TestMzmlSpectrum> spectra;
        for (int s = 1; s <= scans; ++s) {
            TestMzmlSpectrum sp = test_scan(s, 16);
            sp.intensity.written =
                std::find(unreadable.begin(), unreadable.end(), s) == unreadable.end();
            spectra.push_back(sp);
        }
        write_test_file(path("run.mzML"), test_mzml(spectra, false));
        write_test_file(path("run.raw"), "raw\n");
        return path("run.raw");
    }
};

bool printed(const std::string& line)
{
    const std::vector<std::string> lines = console_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Scans that are read are worked on in turn, each as a Thermo spectrum; a scan that cannot be
// read is skipped with a line, a failed scan fails the file under its number, a stop ends the
// scans, and a file none of whose scans was read holds no readable scan, unless a stop came
// before any was read: then it is stopped, not failed. The file's stage is the furthest any scan
// got, not the last scan's.
TEST_F(BatchFileSteps, RawScansAreTakenInTurn)
{
    struct Case {
        const char* name;
        std::vector<int> unreadable;  // from 1
        int failing;                  // index of the scan whose work fails (-1: none)
        int stop_at;                  // index before which the run stops (-1: never)
        std::vector<int> worked;      // indices worked on
        std::string reason;           // the file's reason; empty when it did not fail
        BatchFileStage stage;
        std::string line;  // a line the standard-I/O window must hold (none when empty)
        bool stopped = false;
    };
    const Case cases[] = {
        {"all read", {}, -1, -1, {0, 1, 2}, "", BatchFileStage::written, ""},
        {"second unreadable",
         {2},
         -1,
         -1,
         {0, 2},
         "",
         BatchFileStage::written,
         "run.raw: scan 2 could not be read; it is skipped."},
        {"third fails",
         {},
         2,
         -1,
         {0, 1, 2},
         "scan 3: no peak was found",
         BatchFileStage::written,
         "run.raw: scan 3: no peak was found"},
        {"stopped before the second",
         {},
         -1,
         1,
         {0},
         "",
         BatchFileStage::written,
         "run.raw: stopped before scan 2 of 3."},
        {"none readable",
         {1, 2, 3},
         -1,
         -1,
         {},
         "holds no readable scan",
         BatchFileStage::not_read,
         "run.raw: holds no readable scan"},
        {"stopped before the first",
         {},
         -1,
         0,
         {},
         "",
         BatchFileStage::not_read,
         "run.raw: stopped before scan 1 of 3.",
         true},
        {"first unreadable, stopped before the second",
         {1},
         -1,
         1,
         {},
         "",
         BatchFileStage::not_read,
         "run.raw: stopped before scan 2 of 3.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console_clear();
        BatchFileOutcome o;
        o.path = raw_file(3, c.unreadable);
        std::vector<int> worked, after;
        int sinks = 0;
        RawScanSteps steps;
        steps.stop_before = [&](int j) { return j == c.stop_at; };
        steps.within_sink = [&](const std::function<void()>& body) {
            ++sinks;
            body();
        };
        steps.work = [&](BatchFileOutcome& scan, ScanParams& sp, int j) {
            EXPECT_EQ(batch_spectrum, &sp);
            EXPECT_EQ(sp.source_kind, 4);
            EXPECT_EQ(scan.path, o.path);
            EXPECT_EQ(scan.stage, BatchFileStage::read);
            worked.push_back(j);
            if (j == c.failing) {
                scan.stage = BatchFileStage::processed;
                fail_batch_file(scan, "no peak was found");
            } else {
                scan.stage = BatchFileStage::written;
            }
        };
        steps.after_scan = [&](int j) { after.push_back(j); };
        for_each_raw_scan(o, 3, steps);
        EXPECT_EQ(worked, c.worked);
        EXPECT_EQ(after, c.worked);
        EXPECT_EQ(sinks, c.stop_at < 0 ? 3 : c.stop_at);
        EXPECT_EQ(o.failed, !c.reason.empty());
        EXPECT_EQ(o.reason, c.reason);
        EXPECT_EQ(o.stopped, c.stopped);
        if (c.stopped)
            EXPECT_FALSE(printed("run.raw: holds no readable scan"));
        EXPECT_EQ(o.stage, c.stage);
        EXPECT_EQ(batch_spectrum, nullptr);
        if (!c.line.empty())
            EXPECT_TRUE(printed(c.line)) << c.line;
    }
}

// A scan whose work throws fails the file through the file's guard and leaves no spectrum in
// hand: batch_spectrum never outlives the scan's record.
TEST_F(BatchFileSteps, AThrowingScanLeavesNoSpectrumInHand)
{
    BatchFileOutcome o;
    o.path = raw_file(2, {});
    RawScanSteps steps;
    steps.stop_before = [](int) { return false; };
    steps.within_sink = [](const std::function<void()>& body) { body(); };
    steps.work = [](BatchFileOutcome&, ScanParams&, int) { throw std::runtime_error("bad scan"); };
    guard_batch_file(o, [&] { for_each_raw_scan(o, 2, steps); });
    EXPECT_EQ(o.reason, "stopped by an error: bad scan");
    EXPECT_EQ(batch_spectrum, nullptr);
}

// A failure keeps the first reason but every one is said; an error thrown out of a file's work
// fails that file instead of ending the run.
TEST_F(BatchFileSteps, FailuresAreKeptAndSaid)
{
    BatchFileOutcome o;
    o.path = path("a.dat");
    fail_batch_file(o, "could not be read");
    fail_batch_file(o, "its peak list could not be written");
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.reason, "could not be read");
    EXPECT_TRUE(printed("a.dat: could not be read"));
    EXPECT_TRUE(printed("a.dat: its peak list could not be written"));

    struct Throw {
        const char* name;
        std::function<void()> work;
        std::string reason;
    };
    const Throw throws[] = {
        {"nothing thrown", [] {}, ""},
        {"a standard error", [] { throw std::runtime_error("out of range"); },
         "stopped by an error: out of range"},
        {"anything else", [] { throw 3; }, "stopped by an error"},
    };
    for (const Throw& t : throws) {
        SCOPED_TRACE(t.name);
        BatchFileOutcome b;
        b.path = path("b.dat");
        guard_batch_file(b, t.work);
        EXPECT_EQ(b.failed, !t.reason.empty());
        EXPECT_EQ(b.reason, t.reason);
    }
}

}  // namespace
