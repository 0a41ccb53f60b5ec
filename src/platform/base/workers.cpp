/*
 * Keeps one pool of worker threads, the per-slot busy flags that dispatchers poll, the
 * one-run-at-a-time use of those slots, the long-run guard and the route back to the UI thread. A
 * slot task is wrapped so that its flag is set before it is queued and cleared when it ends;
 * any_thread_busy and wait_thread_slots watch those flags. The slot holder and the UI queue are
 * guarded by mutexes. The long-run state is plain globals, changed by the owning LongRun and read
 * by the refusal functions. LongRunOwnPress and LongRunEventsScope move a depth counter that lets
 * the run's own presses through.
 */
#include "platform/base/workers.h"

#include "platform/base/console.h"
#include "platform/base/popups.h"
#include "platform/base/timing.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

std::atomic<int> thread_busy[MAX_THREAD_SLOTS];
int thread_count = default_thread_count();

int processor_count()
{
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when it cannot tell; one processor is assumed then.
    return n == 0 ? 1 : static_cast<int>(n);
}

// For example, 2 processors give 4, and 4 or more give 8.
int default_thread_count() { return std::min(2 * processor_count(), 8); }

int init_thread_count()
{
    thread_count = default_thread_count();
    return thread_count;
}

namespace {
// Set by each pool thread when it starts and never on other threads, so is_worker_thread is false
// everywhere else.
thread_local bool on_worker = false;

// Threads are started when a task finds no idle one and are kept for the next run.
class WorkerPool {
public:
    // stopping_ is set under the mutex, so no worker can miss it between its predicate check and
    // its wait. A worker still runs whatever is queued before it returns, so the joins wait for
    // those tasks as well.
    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_)
            if (t.joinable())
                t.join();
    }

    void submit(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(task));
            // A thread is added only when the queue outgrows the idle threads, up to
            // MAX_THREAD_SLOTS: with two idle workers, a third queued task starts a new one. The
            // new thread blocks on the held mutex until submit lets go.
            if (idle_ < tasks_.size() && threads_.size() < max_threads)
                threads_.emplace_back([this] { work(); });
        }
        wake_.notify_one();
    }

private:
    static constexpr size_t max_threads = MAX_THREAD_SLOTS;

    void work()
    {
        on_worker = true;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // idle_ counts the workers inside the wait, which submit reads to decide on a new
            // thread; it changes only under the mutex.
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            --idle_;
            if (tasks_.empty())
                return;  // stopping with nothing left to run
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            // The lock is dropped while the task runs, so submit and the other workers are not
            // held up.
            lock.unlock();
            try {
                task();
            } catch (...) {
                // A task's failure must not take the pool down; the task reports its own errors.
            }
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

WorkerPool& pool()
{
    // Made on first use; as a function-local static it is destroyed at exit, and its destructor
    // joins every thread.
    static WorkerPool p;
    return p;
}

std::mutex slots_mutex;
std::string slots_holder;
bool slots_taken = false;

std::mutex ui_mutex;
std::function<void(std::function<void()>)> ui_poster;
std::deque<std::function<void()>> ui_queue;
}  // namespace

void schedule_task(std::function<void()> task) { pool().submit(std::move(task)); }

bool schedule_slot_task(int slot, std::function<void()> task)
{
    if (slot < 0 || slot >= MAX_THREAD_SLOTS)
        return false;
    // Set before the task is queued, so a poll right after this call already sees the slot busy.
    thread_busy[slot].store(1);
    schedule_task([slot, task = std::move(task)] {
        // Clearing in a destructor happens whether task returns or throws; a throw is then
        // swallowed by the pool.
        struct ClearOnExit {
            int slot;
            ~ClearOnExit() { thread_busy[slot].store(0); }
        } clear{slot};
        task();
    });
    return true;
}

bool any_thread_busy(int count)
{
    // Counts outside 0..MAX_THREAD_SLOTS are pinned, so a negative count checks no slot.
    count = std::clamp(count, 0, MAX_THREAD_SLOTS);
    for (int i = 0; i < count; ++i)
        if (thread_busy[i].load())
            return true;
    return false;
}

void wait_thread_slots(int count, double poll_seconds, const std::function<void()>& between)
{
    // The sleep comes only after a busy check, so slots that are already clear return at once.
    while (any_thread_busy(count)) {
        Delay(poll_seconds);
        if (between)
            between();
    }
}

bool is_worker_thread() { return on_worker; }

ThreadSlotLock::ThreadSlotLock(const std::string& run_name)
{
    std::lock_guard<std::mutex> lock(slots_mutex);
    // One try only: a second run gets an object that owns nothing, and the holder name stays the
    // first run's.
    if (!slots_taken) {
        slots_taken = true;
        slots_holder = run_name;
        owns_ = true;
    }
}

ThreadSlotLock::~ThreadSlotLock() { release(); }

void ThreadSlotLock::release()
{
    // Only the owner clears the shared state, so a lock that failed leaves the holding run
    // untouched, and a second release does nothing.
    if (!owns_)
        return;
    std::lock_guard<std::mutex> lock(slots_mutex);
    slots_taken = false;
    slots_holder.clear();
    owns_ = false;
}

// Reads the current holder under the mutex, not a name saved at construction.
std::string ThreadSlotLock::holder() const { return thread_slots_holder(); }

std::string thread_slots_holder()
{
    std::lock_guard<std::mutex> lock(slots_mutex);
    return slots_holder;
}

namespace {
std::string long_run_name;
std::string long_run_alias;
int long_run_entry = -1;
std::vector<int> long_run_extra_entries;
bool long_run_active = false;
bool long_run_unattended = false;
// How many LongRunOwnPress objects are alive; the refusals let commands pass while it is above
// zero.
int own_press_depth = 0;
}  // namespace

LongRun::LongRun(const std::string& run_name, int claimed_entry)
{
    // One try only: a LongRun made while another is active owns nothing and changes no state.
    if (long_run_active)
        return;
    long_run_active = true;
    long_run_name = run_name;
    long_run_entry = claimed_entry;
    owns_ = true;
}

LongRun::~LongRun() { release(); }

void LongRun::release()
{
    if (!owns_)
        return;
    // Claims, alias and unattended mode all go with the run, so the next run starts from nothing.
    long_run_active = false;
    long_run_name.clear();
    long_run_alias.clear();
    long_run_unattended = false;
    long_run_entry = -1;
    long_run_extra_entries.clear();
    owns_ = false;
}

void LongRun::claim(int entry)
{
    if (owns_)
        long_run_entry = entry;
}

void LongRun::also_claim(int entry)
{
    // Negative entries, the main claim and entries already listed are ignored, so each entry
    // appears once.
    if (owns_ && entry >= 0 && entry != long_run_entry &&
        std::find(long_run_extra_entries.begin(), long_run_extra_entries.end(), entry) ==
            long_run_extra_entries.end())
        long_run_extra_entries.push_back(entry);
}

void LongRun::unclaim(int entry)
{
    if (!owns_)
        return;
    if (entry == long_run_entry)
        long_run_entry = -1;
    // Removes the entry from both kinds of claim; an entry that was never claimed changes nothing.
    std::erase(long_run_extra_entries, entry);
}

void LongRun::refuse_as(const std::string& other)
{
    if (owns_)
        long_run_alias = other;
}

void LongRun::set_unattended()
{
    if (owns_)
        long_run_unattended = true;
}

LongRunOwnPress::LongRunOwnPress() { ++own_press_depth; }

LongRunOwnPress::~LongRunOwnPress() { --own_press_depth; }

// The depth is saved and zeroed, so events processed inside one of the run's own presses are
// refused, and it is restored afterwards.
LongRunEventsScope::LongRunEventsScope() : saved_(own_press_depth) { own_press_depth = 0; }

LongRunEventsScope::~LongRunEventsScope() { own_press_depth = saved_; }

std::string long_run_holder() { return long_run_active ? long_run_name : std::string(); }

int long_run_claimed_entry()
{
    if (!long_run_active)
        return -1;
    // For example, claim(-1) followed by also_claim(3) and also_claim(5) gives 3.
    if (long_run_entry >= 0 || long_run_extra_entries.empty())
        return long_run_entry;
    return long_run_extra_entries.front();
}

namespace {
bool long_run_claims(int entry)
{
    return entry >= 0 && (entry == long_run_entry ||
                          std::find(long_run_extra_entries.begin(), long_run_extra_entries.end(),
                                    entry) != long_run_extra_entries.end());
}
}  // namespace

std::string long_run_busy_text()
{
    return long_run_holder() + " is running. Stop it or wait until it has finished.";
}

void show_long_run_busy()
{
    // A modal popup raised inside the events an unattended run processes would hold that run
    // until somebody answers it: the refusal goes to the standard-I/O window instead.
    if (long_run_active && long_run_unattended) {
        console_notice(std::string(kLongRunBusyTitle) + ": " + long_run_busy_text() + "\n");
        return;
    }
    MessagePopup(kLongRunBusyTitle, long_run_busy_text());
}

bool refuse_during_long_run(const std::string& only)
{
    // Skipped while one of the run's own presses is under way. With `only` set, the active run is
    // refused under its own name or under the alias that refuse_as gave it.
    if (!long_run_active || own_press_depth > 0 ||
        (!only.empty() && only != long_run_name && only != long_run_alias))
        return false;
    show_long_run_busy();
    return true;
}

bool refuse_claimed_entry(int entry)
{
    if (!long_run_active || own_press_depth > 0 || !long_run_claims(entry))
        return false;
    show_long_run_busy();
    return true;
}

void set_ui_poster(std::function<void(std::function<void()>)> poster)
{
    std::lock_guard<std::mutex> lock(ui_mutex);
    ui_poster = std::move(poster);
}

void post_to_ui(std::function<void()> fn)
{
    // The poster is copied under the lock and called after the lock is released, so ui_mutex is
    // not held while the poster runs.
    std::function<void(std::function<void()>)> poster;
    {
        std::lock_guard<std::mutex> lock(ui_mutex);
        if (!ui_poster) {
            // Without a poster, the function waits here; installing a poster later does not
            // forward the waiting ones, and only run_posted_tasks runs them.
            ui_queue.push_back(std::move(fn));
            return;
        }
        poster = ui_poster;
    }
    poster(std::move(fn));
}

int run_posted_tasks()
{
    int ran = 0;
    // One function is taken per lock and run with the lock released, so functions it posts in turn
    // are run and counted in this same call.
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(ui_mutex);
            if (ui_queue.empty())
                break;
            fn = std::move(ui_queue.front());
            ui_queue.pop_front();
        }
        fn();
        ++ran;
    }
    return ran;
}
