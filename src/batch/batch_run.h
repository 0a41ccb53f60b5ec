// The bookkeeping of a general batch run: the order of its files and what became of each, for
// the end message and the silent-mode counters.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Sorts the paths by name, ignoring case: both paths upper-cased, then compared byte-wise.
void SortByName(std::vector<std::string>& files);

// How far one file got. A file is failed unless it was read and every step it needed worked.
enum class BatchFileStage {
    not_read,   // the read failed
    read,       // read; holds a spectrum already, or nothing more was asked
    processed,  // processed, not searched ("Find Peaks" off)
    searched,   // peaks searched; no list asked for (auto-calibration wrote it)
    written,    // its peak list (or lists) written
    converted,  // written as an XMASS data set
};

struct BatchFileOutcome {
    std::string path;
    BatchFileStage stage = BatchFileStage::not_read;
    bool failed = false;
    std::string reason;  // why it failed or stopped short; empty when it did not
    // A file cut short: its data ended before the samples its header announces and the rest was
    // read as 0. It is worked on all the same, and named in the end message.
    bool cut_short = false;
    std::size_t held = 0, announced = 0;  // samples of its first short block
    // A stop came before any of its work (a raw file stopped before a scan was read): neither
    // done nor failed, it counts among the files the stop left out.
    bool stopped = false;
};

// The outcomes of a run, in the order the files were worked on.
class BatchRunTally {
public:
    void add(BatchFileOutcome outcome) { outcomes_.push_back(std::move(outcome)); }
    const std::vector<BatchFileOutcome>& outcomes() const { return outcomes_; }
    int done() const;
    int failed() const;
    // Done files that were cut short.
    int cut_short() const;
    // "%d of %d files done, %d failed." ("%d of %d files done, %d short, %d failed." when some
    // were cut short), the first ten failures, one per line, with their reasons, then the first
    // ten short files with their sample counts (`total` the number of files chosen, also those a
    // stop left out).
    std::string summary(int total) const;
    // The same for a conversion: "%d of %d files converted." and the failures.
    std::string conversion_summary(int total) const;
    // The lines of the summary: the first ten failures, the first ten short files.
    std::string failures() const;
    std::string short_files() const;

private:
    std::vector<BatchFileOutcome> outcomes_;
};

// The name of a path after its last folder separator.
std::string batch_file_label(const std::string& path);
