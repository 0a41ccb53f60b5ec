/*
 * Shared per-file steps of the batch runs, all reporting through a BatchFileOutcome that a file's
 * steps fill in turn. fail_batch_file is the single route to failure, and guard_batch_file sends
 * thrown errors into it. ShortBlockNote swaps the reader's short-block hook for its lifetime, and
 * process_batch_file and for_each_raw_scan advance the outcome's stage. say_batch_file_done writes
 * the closing line only for files that neither failed nor stopped.
 */
#include "batch/batch_file_steps.h"

#include <algorithm>
#include <exception>

#include "batch/batch_state.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/thermo_raw.h"
#include "platform/base/console.h"
#include "platform/base/text.h"
#include "process/process_chain.h"

namespace {

// The source kind that every scan read by for_each_raw_scan is given.
constexpr int kThermoSourceKind = 4;

}  // namespace

void fail_batch_file(BatchFileOutcome& o, const std::string& reason)
{
    o.failed = true;
    // An earlier reason is never overwritten.
    if (o.reason.empty())
        o.reason = reason;
    console_print(batch_file_label(o.path) + ": " + reason + "\n");
}

void guard_batch_file(BatchFileOutcome& o, const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        fail_batch_file(o, std::string("stopped by an error: ") + e.what());
    } catch (...) {
        fail_batch_file(o, "stopped by an error");
    }
}

// The hook captures o by reference, so the outcome must outlive this note; the previous hook is
// kept and put back by the destructor, so notes can nest.
ShortBlockNote::ShortBlockNote(BatchFileOutcome& o) : previous_(datafiles_hooks().note_short_block)
{
    datafiles_hooks().note_short_block = [&o](const std::string&, std::size_t held,
                                              std::size_t announced) {
        // Only the first short block of the file is recorded; later ones leave the counts as they
        // were.
        if (o.cut_short)
            return;
        o.cut_short = true;
        o.held = held;
        o.announced = announced;
    };
}

ShortBlockNote::~ShortBlockNote() { datafiles_hooks().note_short_block = previous_; }

void say_batch_file_done(const BatchFileOutcome& o, const std::string& what)
{
    if (o.failed || o.stopped)
        return;
    const std::string name = batch_file_label(o.path);
    if (o.cut_short)
        console_noticef("%s: %s from a file cut short (%zu of %zu samples).\n", name.c_str(),
                        what.c_str(), o.held, o.announced);
    else
        console_print(name + ": " + what + ".\n");
}

void set_two_term_law(ScanParams& sp, double a, double b)
{
    sp.cal_a = a;
    sp.cal_b = b;
    sp.cal_type = cal_two_term;
}

bool process_batch_file(BatchFileOutcome& o, ScanParams& sp, ProcessSettings& settings,
                        const std::function<void(const std::string&)>& show_step)
{
    // Any other domain returns false without failing the file or changing its stage.
    if (sp.domain != domain_transient && sp.domain != domain_explicit_mz)
        return false;  // a spectrum already: neither processed nor searched
    show_step("Processing Data ... ...");
    if (Process_Data(&sp, settings) != process_done) {
        fail_batch_file(o, "could not be processed");
        return false;
    }
    o.stage = BatchFileStage::processed;
    return true;
}

void for_each_raw_scan(BatchFileOutcome& o, int n, const RawScanSteps& steps)
{
    const std::string& path = o.path;
    int read = 0;
    bool stopped = false;
    for (int j = 0; j < n; ++j) {
        if (steps.stop_before(j)) {
            console_printf("%s: stopped before scan %d of %d.\n", batch_file_label(path).c_str(),
                           j + 1, n);
            stopped = true;
            break;
        }
        steps.within_sink([&] {
            ScanParams sp;
            // Set before the read and again after it, so the scan carries this kind whatever the
            // read wrote into it.
            sp.source_kind = kThermoSourceKind;
            const BatchSpectrumScope in_hand(sp);
            // The reader numbers scans from 1, while j counts from 0.
            if (Get_Xcalibur_Data(path, &sp, j + 1) != 0) {
                console_printf("%s: scan %d could not be read; it is skipped.\n",
                               batch_file_label(path).c_str(), j + 1);
                return;
            }
            sp.source_kind = kThermoSourceKind;
            ++read;
            // Each scan gets its own outcome, so one scan's reason and stage do not leak into the
            // next; the file takes the reason prefixed with the scan number, and the furthest
            // stage any scan reached.
            BatchFileOutcome scan;
            scan.path = path;
            scan.stage = BatchFileStage::read;
            steps.work(scan, sp, j);
            if (scan.failed)
                fail_batch_file(o, c_sprintf("scan %d: ", j + 1) + scan.reason);
            // std::max takes the later of the two stages, so a file's stage never falls back when
            // a later scan gets less far.
            o.stage = std::max(o.stage, scan.stage);
            if (steps.after_scan)
                steps.after_scan(j);
        });
    }
    // A stop before any scan was read leaves nothing to judge the file by: it was not tried.
    if (read == 0 && stopped)
        o.stopped = true;
    else if (read == 0)
        fail_batch_file(o, "holds no readable scan");
}
