// Worker threads for the peak search and the phase scoring, and the way back to the UI thread.
//
// Dispatchers copy a task's input into their per-slot block, start it with schedule_slot_task
// (which sets thread_busy[slot] and clears it when the task ends) and poll the flags until all are
// clear. Only one run may hold the slots at a time: take a ThreadSlotLock first.
// Workers never touch panels; whatever they want shown goes through post_to_ui.
#pragma once

#include "platform/base/no_copy.h"

#include <atomic>
#include <functional>
#include <string>

constexpr int MAX_THREAD_SLOTS = 64;

// Number of tasks a run may have in flight; set at start-up by init_thread_count().
extern int thread_count;
// One busy flag per slot: 1 while the slot's task runs, 0 when it has finished.
extern std::atomic<int> thread_busy[MAX_THREAD_SLOTS];

// Logical processors of this machine (at least 1).
int processor_count();
// min(2 x processors, 8): the worker count the program runs with.
int default_thread_count();
// Sets thread_count to default_thread_count() and returns it.
int init_thread_count();

// Runs `task` on the shared worker pool (threads are created on demand and reused).
void schedule_task(std::function<void()> task);
// Marks `slot` busy and runs `task` on the pool; the flag is cleared when the task returns or
// throws. Returns false (nothing scheduled) for a slot out of range.
bool schedule_slot_task(int slot, std::function<void()> task);
// True while any of the first `count` slots is busy.
bool any_thread_busy(int count = MAX_THREAD_SLOTS);
// Polls the first `count` slots every `poll_seconds` until all are clear, calling `between`
// (for example to process events) after each poll.
void wait_thread_slots(int count, double poll_seconds, const std::function<void()>& between = {});
// True on a pool thread.
bool is_worker_thread();

// Exclusive use of the slots by one run. Construction tries once and never blocks; owns() tells
// whether it succeeded, holder() names the run that has them when it did not.
class ThreadSlotLock : NoCopy {
public:
    explicit ThreadSlotLock(const std::string& run_name);
    ~ThreadSlotLock();

    bool owns() const { return owns_; }
    explicit operator bool() const { return owns_; }
    std::string holder() const;
    void release();

private:
    bool owns_ = false;
};
// The name of the run that holds the slots, empty when they are free.
std::string thread_slots_holder();

// The long-run guard. Runs that keep the interface alive while they work (THRASH, the general
// batch, a region deconvolution, walks, co-adds) share panels and settings, so only one may be
// active. A run takes a LongRun before it starts and keeps it to its end; construction tries once
// and never blocks. A run may claim the spectrum-table entry it works on: closing, processing,
// zeroing or recalibrating that entry is refused while it runs. UI thread only.
class LongRun : NoCopy {
public:
    explicit LongRun(const std::string& run_name, int claimed_entry = -1);
    ~LongRun();

    bool owns() const { return owns_; }
    explicit operator bool() const { return owns_; }
    void release();
    // Moves the claim to another entry (-1: none), for a run that works on one entry after
    // another.
    void claim(int entry);
    // For a run that keeps several entries at once: also_claim adds one beside the claim above,
    // unclaim gives one back (either kind).
    void also_claim(int entry);
    void unclaim(int entry);
    // Refusals aimed at `other` (refuse_during_long_run(other)) apply to this run as well: a run
    // that drives the commands whose settings `other` holds.
    void refuse_as(const std::string& other);
    // The run goes on unattended (a batch over files): while it is active, refusals are written
    // to the standard-I/O window instead of a modal popup, which would hold the run until
    // answered.
    void set_unattended();

private:
    bool owns_ = false;
};
// While one lives, the commands the active run presses itself pass the refusals below. The run
// creates one around each panel callback it drives.
class LongRunOwnPress : NoCopy {
public:
    LongRunOwnPress();
    ~LongRunOwnPress();
};
// While one lives, no press is the run's own: the event loop makes one while it processes
// events, so that what the user does meanwhile is refused even inside a press of the run.
class LongRunEventsScope : NoCopy {
public:
    LongRunEventsScope();
    ~LongRunEventsScope();

private:
    int saved_;
};
// The name of the active long run, empty when none is.
std::string long_run_holder();
// The entry the active long run claims (the one claim() set, else the first also_claim()ed);
// -1 when none is claimed.
int long_run_claimed_entry();
inline constexpr const char* kLongRunBusyTitle = "Busy";
// "<holder> is running. Stop it or wait until it has finished."
std::string long_run_busy_text();
// Shows "Busy" / long_run_busy_text() as a message popup; while an unattended run is active,
// as a notice line "Busy: <text>" on the standard-I/O window.
void show_long_run_busy();
// True, after the busy message, while a long run is active; with `only` set, only while the
// active run is that one. Commands that must not run beside a long run start with this.
bool refuse_during_long_run(const std::string& only = {});
// True, after the busy message, when `entry` is an entry the active long run claims.
bool refuse_claimed_entry(int entry);

// Hands a function to the UI thread. The UI layer installs a poster that queues it on its event
// loop; without one, functions wait in a queue that run_posted_tasks() drains.
void set_ui_poster(std::function<void(std::function<void()>)> poster);
void post_to_ui(std::function<void()> fn);
// Runs every queued function on the calling thread; returns how many ran.
int run_posted_tasks();
