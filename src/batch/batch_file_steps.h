// The steps that the batches take alike with each file: a failure noted once, a file's work
// kept from ending the run when it throws, and the scans of a Thermo raw file taken in turn.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "batch/batch_run.h"
#include "datafiles/scan_params.h"
#include "platform/base/no_copy.h"
#include "process/process_chain.h"

// Marks the file failed, keeps its first reason and says "<name>: <reason>" on the standard-I/O
// window, so that the run's log names every failure, also the later ones of a file.
void fail_batch_file(BatchFileOutcome& o, const std::string& reason);

// Runs `work`; an error thrown out of it fails the file ("stopped by an error: ...") and the run
// goes on with the next file.
void guard_batch_file(BatchFileOutcome& o, const std::function<void()>& work);

// A run's recalibration: the two-term law with A and B (type 0, as auto-calibration sets it), so
// that a law of the file's own does not override them.
void set_two_term_law(ScanParams& sp, double a, double b);

// Notes, for its lifetime (the read of one file), the first of the file's data blocks that ends
// before the samples its header announces: the reader goes on with the rest as 0, and the file is
// marked cut short with its counts so that the run names it.
class ShortBlockNote : NoCopy {
public:
    explicit ShortBlockNote(BatchFileOutcome& o);
    ~ShortBlockNote();

private:
    std::function<void(const std::string&, std::size_t, std::size_t)> previous_;
};

// The file's line at its end when it neither failed nor was stopped: "<name>: <what>.", or for a
// file cut short "<name>: <what> from a file cut short (<held> of <announced> samples)." as a
// notice.
void say_batch_file_done(const BatchFileOutcome& o, const std::string& what);

// Processes a file's transient (or its explicit m/z data) with `settings` (the chain writes its
// processed range back into them), `show_step` saying so. False when nothing more is to be done
// with it: it holds a spectrum already (not a failure), or its processing failed (the file
// failed).
bool process_batch_file(BatchFileOutcome& o, ScanParams& sp, ProcessSettings& settings,
                        const std::function<void(const std::string&)>& show_step);

// How a batch takes the scans of a raw file.
struct RawScanSteps {
    // Asked before scan `index` (from 0); true ends the file's scans there.
    std::function<bool(int index)> stop_before;
    // Runs `body` while the batch's popups are turned into lines (the scan's read and work).
    std::function<void(const std::function<void()>& body)> within_sink;
    // The work on a scan read into `sp` (batch_spectrum meanwhile), its outcome `scan`.
    std::function<void(BatchFileOutcome& scan, ScanParams& sp, int index)> work;
    // After the work on a scan that could be read (may be empty).
    std::function<void(int index)> after_scan;
};

// Reads the `n` scans of the raw file `o.path` in turn as a Thermo spectrum (source kind 4) and
// works on each. A scan that cannot be read is skipped with a line; a scan's failure fails the
// file with the scan's number; the file's stage is the furthest a scan got. A file none of
// whose scans could be read "holds no readable scan"; one stopped before any scan was read is
// stopped (o.stopped), not failed.
void for_each_raw_scan(BatchFileOutcome& o, int n, const RawScanSteps& steps);
