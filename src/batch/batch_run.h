// The bookkeeping of a general batch run: the order of its files and what became of each, for
// the end message and the silent-mode counters.
#pragma once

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
};

// The outcomes of a run, in the order the files were worked on.
class BatchRunTally {
public:
    void add(BatchFileOutcome outcome) { outcomes_.push_back(std::move(outcome)); }
    const std::vector<BatchFileOutcome>& outcomes() const { return outcomes_; }
    int done() const;
    int failed() const;
    // "%d of %d files done, %d failed." and the first ten failures, one per line, with their
    // reasons (`total` the number of files chosen, also those a stop left out).
    std::string summary(int total) const;
    // The same for a conversion: "%d of %d files converted." and the failures.
    std::string conversion_summary(int total) const;

private:
    std::string failures() const;
    std::vector<BatchFileOutcome> outcomes_;
};

// The name of a path after its last folder separator.
std::string batch_file_label(const std::string& path);
