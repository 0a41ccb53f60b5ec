/*
 * Exercises the worker layer, which works process-wide. Slot tasks run on worker threads, and
 * their posted closures either wait until the UI thread drains them or go to an installed poster.
 * Slot flags clear even when a task throws. ThreadSlotLock and LongRun each admit one holder at a
 * time, across threads. A LongRun also claims entry numbers, and refuse_claimed_entry turns those
 * entries away with a Busy popup, which PopupResponder records instead of showing. The tests
 * restore the shared state by resetting the poster and letting guards end with their scope.
 */
#include "platform/base/popup_responder.h"
#include "platform/base/timing.h"
#include "platform/base/workers.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(Workers, ThreadCountFollowsProcessorsCappedAtEight)
{
    // init_thread_count sets the global thread_count and returns it: twice the processor count,
    // capped at 8. For example, 3 processors give 6 and 6 processors give 8.
    int n = init_thread_count();
    EXPECT_EQ(n, thread_count);
    EXPECT_EQ(n, std::min(2 * processor_count(), 8));
    EXPECT_GE(n, 2);
}

TEST(Workers, MessagePostedByAWorkerRunsOnTheDrainingThread)
{
    // With no poster installed, posted closures queue until run_posted_tasks is called.
    set_ui_poster(nullptr);
    auto ui_thread = std::this_thread::get_id();
    std::thread::id ran_on;
    bool worker_flag = false;
    ASSERT_TRUE(schedule_slot_task(0, [&] {
        worker_flag = is_worker_thread();
        post_to_ui([&] { ran_on = std::this_thread::get_id(); });
    }));
    // Waits on the slot used above, so the worker's writes to worker_flag are visible after this
    // call.
    wait_thread_slots(1, 0.001);
    EXPECT_TRUE(worker_flag);
    EXPECT_FALSE(is_worker_thread());
    EXPECT_EQ(ran_on, std::thread::id());  // nothing runs until the UI thread drains
    // run_posted_tasks returns how many closures it ran, so the second call sees an empty queue
    // and returns 0.
    EXPECT_EQ(run_posted_tasks(), 1);
    EXPECT_EQ(ran_on, ui_thread);
    EXPECT_EQ(run_posted_tasks(), 0);
}

TEST(Workers, InstalledPosterReceivesTheMessages)
{
    std::vector<std::function<void()>> handed;
    // An installed poster receives the closure directly and the internal queue stays empty, as the
    // check below confirms.
    set_ui_poster([&](std::function<void()> fn) { handed.push_back(std::move(fn)); });
    int value = 0;
    post_to_ui([&] { value = 7; });
    // The poster is removed before any assertion, so a failure cannot leave it capturing this
    // test's local vector.
    set_ui_poster(nullptr);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(run_posted_tasks(), 0);
    handed[0]();
    EXPECT_EQ(value, 7);
}

TEST(Workers, SlotFlagsClearWhenTasksEndEvenOnThrow)
{
    const int n = 8;
    std::atomic<int> done{0};
    for (int i = 0; i < n; ++i) {
        // The delays of 0, 5 and 10 ms make the tasks finish out of order. Task 3 counts itself
        // before throwing, so done still reaches n.
        schedule_slot_task(i, [&, i] {
            Delay(0.005 * (i % 3));
            done++;
            if (i == 3)
                throw std::runtime_error("task failure");
        });
    }
    wait_thread_slots(n, 0.001);
    EXPECT_EQ(done.load(), n);
    EXPECT_FALSE(any_thread_busy());
    // Valid slots are 0 to MAX_THREAD_SLOTS - 1, and scheduling outside that range returns false.
    EXPECT_FALSE(schedule_slot_task(MAX_THREAD_SLOTS, [] {}));
    EXPECT_FALSE(schedule_slot_task(-1, [] {}));
}

TEST(Workers, SlotsAreHeldByOneRunAtATime)
{
    // The first lock taken owns the slots. Later ones are refused and report the owner's name
    // through holder().
    ThreadSlotLock peaks("peak search");
    ASSERT_TRUE(peaks.owns());
    {
        ThreadSlotLock phase("phase scoring");
        EXPECT_FALSE(phase.owns());
        EXPECT_EQ(phase.holder(), "peak search");
        // Even from another thread the second run is refused at once.
        bool other = true;
        // The refusal holds across threads, so the exclusion is process-wide rather than per
        // thread.
        std::thread([&] { other = ThreadSlotLock("batch phase search").owns(); }).join();
        EXPECT_FALSE(other);
    }
    EXPECT_EQ(thread_slots_holder(), "peak search");  // the refused run released nothing
    // Releasing clears the holder name, and only then can a new lock own the slots.
    peaks.release();
    EXPECT_EQ(thread_slots_holder(), "");
    ThreadSlotLock again("phase scoring");
    EXPECT_TRUE(again.owns());
}

TEST(Workers, OneLongRunAtATimeAndItsClaimedEntryIsRefused)
{
    // PopupResponder records popups in its log instead of showing them, so the test can count
    // them.
    PopupResponder popups;
    EXPECT_FALSE(refuse_during_long_run());
    EXPECT_FALSE(refuse_claimed_entry(3));
    {
        // The run is named THRASH and claims entry 3, which is refused while it lives.
        LongRun thrash("THRASH", 3);
        ASSERT_TRUE(thrash.owns());
        EXPECT_EQ(long_run_holder(), "THRASH");
        EXPECT_EQ(long_run_claimed_entry(), 3);
        LongRun batch("Batch processing");
        EXPECT_FALSE(batch.owns());
        batch.release();  // a refused run releases nothing
        EXPECT_EQ(long_run_holder(), "THRASH");
        // A refused LongRun raises no popup of its own; only the refuse_ calls below do.
        EXPECT_EQ(popups.log().size(), 0U);

        // Other entries stay free; commands tied to another run are not refused.
        EXPECT_FALSE(refuse_claimed_entry(2));
        EXPECT_FALSE(refuse_claimed_entry(-1));
        EXPECT_FALSE(refuse_during_long_run("Batch processing"));
        EXPECT_TRUE(refuse_claimed_entry(3));
        EXPECT_TRUE(refuse_during_long_run("THRASH"));
        EXPECT_TRUE(refuse_during_long_run());
        // Each of the three refusals logs one Busy popup naming the holder. Called with a name,
        // refuse_during_long_run refuses only when that name matches the holder; called without
        // one, it refuses whenever any run is active.
        ASSERT_EQ(popups.log().size(), 3U);
        for (const PopupLogEntry& e : popups.log()) {
            EXPECT_EQ(e.title, "Busy");
            EXPECT_EQ(e.text, "THRASH is running. Stop it or wait until it has finished.");
        }
    }
    // Ending the scope releases the run, so the holder becomes empty and the claimed entry goes
    // back to -1.
    EXPECT_EQ(long_run_holder(), "");
    EXPECT_EQ(long_run_claimed_entry(), -1);
    EXPECT_FALSE(refuse_claimed_entry(3));
    LongRun next("Batch processing");
    EXPECT_TRUE(next.owns());
    EXPECT_EQ(long_run_claimed_entry(), -1);
}

TEST(Workers, ALongRunHoldsSeveralEntriesAndItsOwnPressesPass)
{
    PopupResponder popups;
    {
        LongRun coadd("Add Spectra", 4);
        ASSERT_TRUE(coadd.owns());
        // also_claim adds further entries beside the main one. Claiming 7 a second time keeps a
        // single claim, so unclaiming it once below frees it.
        coadd.also_claim(7);
        coadd.also_claim(8);
        coadd.also_claim(7);  // claimed once
        for (int entry : {4, 7, 8})
            EXPECT_TRUE(refuse_claimed_entry(entry)) << entry;
        EXPECT_FALSE(refuse_claimed_entry(5));

        // Moving the main claim keeps the others; giving the main one back leaves the first
        // other as the reported claim.
        coadd.claim(5);
        EXPECT_EQ(long_run_claimed_entry(), 5);
        EXPECT_FALSE(refuse_claimed_entry(4));
        // Giving back the main claim makes the earliest remaining extra claim, 7, the reported
        // one. Unclaiming 7 then leaves 8.
        coadd.unclaim(5);
        EXPECT_EQ(long_run_claimed_entry(), 7);
        coadd.unclaim(7);
        EXPECT_FALSE(refuse_claimed_entry(7));
        EXPECT_EQ(long_run_claimed_entry(), 8);

        {
            // While a LongRunOwnPress is alive, the claimed entry passes. A LongRunEventsScope
            // opened inside it brings the refusal back, and both end with the block.
            LongRunOwnPress own;
            EXPECT_FALSE(refuse_claimed_entry(8));
            LongRunEventsScope user;
            EXPECT_TRUE(refuse_claimed_entry(8));
        }
        EXPECT_TRUE(refuse_claimed_entry(8));

        // A refused run claims nothing.
        LongRun other("Batch processing");
        // also_claim on a refused run records nothing, so entry 9 stays free.
        other.also_claim(9);
        EXPECT_FALSE(refuse_claimed_entry(9));
    }
    EXPECT_EQ(long_run_claimed_entry(), -1);
    EXPECT_FALSE(refuse_claimed_entry(8));
    LongRun next("Batch processing");
    // After the run ends, a new run without a claim does not bring back the refusal of 8.
    EXPECT_FALSE(refuse_claimed_entry(8));
}

TEST(Timing, TimerAdvancesAcrossADelay)
{
    double t0 = Timer();
    Delay(0.02);
    double t1 = Timer();
    // Timer and Delay use the same unit. The 0.019 bound leaves 5% slack for clock rounding.
    EXPECT_GE(t1 - t0, 0.019);
    EXPECT_GE(t0, 0.0);
}
