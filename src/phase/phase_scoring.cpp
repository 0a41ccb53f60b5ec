#include "phase/phase_scoring.h"

#include "phase/score_pass.h"
#include "phase/work_buffer.h"
#include "platform/base/console.h"
#include "platform/base/popups.h"
#include "platform/base/timing.h"
#include "platform/base/workers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Workers say when they have cleared their flag, so that the dispatcher's wait (at most the
// 0.01 s poll) ends as soon as a slot is free.
std::mutex cleared_mutex;
std::condition_variable cleared_signal;
unsigned long slots_cleared = 0;

void clear_slot(int slot)
{
    thread_busy[slot].store(0, std::memory_order_release);
    {
        std::lock_guard lock(cleared_mutex);
        ++slots_cleared;
    }
    cleared_signal.notify_all();
}

unsigned long cleared_count()
{
    std::lock_guard lock(cleared_mutex);
    return slots_cleared;
}

// Waits up to 0.01 s for a slot to clear after `seen`. Nothing else is serviced meanwhile.
void wait_for_slot(unsigned long seen)
{
    std::unique_lock lock(cleared_mutex);
    cleared_signal.wait_for(lock, std::chrono::milliseconds(10),
                            [&] { return slots_cleared != seen; });
}

bool all_slots_clear()
{
    for (int s = 0; s < kPhaseSlots; ++s)
        if (thread_busy[s].load(std::memory_order_acquire))
            return false;
    return true;
}

// Hands jobs 0 .. n-1 (all but `skip`, which counts as done) to the free slots below `slots`,
// in slot order, until none is left and every flag is clear. `start(slot, job)` fills the
// slot's block and schedules the job; the flag is set before.
template <class Start>
void dispatch(int n, int skip, int slots, Start&& start)
{
    int next = 0;
    for (;;) {
        if (next == skip)
            ++next;
        const unsigned long seen = cleared_count();
        if (next >= n && all_slots_clear())
            return;
        for (int s = 0; s < slots && next < n; ++s) {
            if (thread_busy[s].load(std::memory_order_acquire))
                continue;
            thread_busy[s].store(1, std::memory_order_relaxed);
            start(s, next);
            ++next;
            if (next == skip)
                ++next;
        }
        wait_for_slot(seen);
    }
}

constexpr double radians_per_degree = std::numbers::pi / 180.0;

void zero_tables()
{
    std::fill(std::begin(phase_scores), std::end(phase_scores), 0.0);
    std::fill(std::begin(phase_drops), std::end(phase_drops), 0.0);
}

// Scores trials 0 .. n-1 at whole degrees first + step*i, skipping `skip`.
void run_stage(int n, int first_degrees, int step, int skip, int slots)
{
    for (int i = 0; i < n; ++i)
        phase_angles[i] = (first_degrees + step * i) * radians_per_degree;
    dispatch(n, skip, slots, [](int s, int trial) {
        phase_score_block* b = &phase_score_blocks[s];
        b->index = trial;
        b->constant = phase_angles[trial];
        schedule_task([b] { ScorePhase0(b); });
    });
}

// The first trial that scores strictly higher than the best so far replaces it.
void select_best(int n, int first_degrees, int step, ZeroOrderPhase& best)
{
    for (int i = 0; i < n; ++i) {
        if (phase_scores[i] > best.score) {
            best.score = phase_scores[i];
            best.degrees = first_degrees + step * i;
            best.constant = phase_angles[i];
            best.drop = phase_drops[i];
        }
    }
}

// Points b .. e-1 of the range rotated by their phase. The values are kept as floats, so the sine
// and cosine need only single precision; the phase (thousands of radians) is first brought into
// one turn in double. Worked in short runs so that the sine, the cosine and the rotation run in
// the vector units; wider ones where the processor has them (the same operations, so the same
// values).
__attribute__((target_clones("avx2", "default"))) void
rotate_piece(const float* re, const float* im, const double* phase, int b, int e, float* absorption,
             float* dispersion)
{
    constexpr double turn = 2.0 * std::numbers::pi;
    // Adding and taking away 1.5 * 2^52 rounds to a whole number of turns (for any phase below
    // 2^51 turns; a larger one is left as it is).
    constexpr double round_turns = 6755399441055744.0;
    constexpr int run = 512;
    float p[run], sn[run], cs[run];
    for (int k0 = b; k0 < e; k0 += run) {
        const int m = std::min(run, e - k0);
        const double* ph = phase + k0;
        for (int i = 0; i < m; ++i) {
            const double x = ph[i] * (1.0 / turn);
            const double whole =
                std::fabs(x) < 2251799813685248.0 ? (x + round_turns) - round_turns : 0.0;
            const float v = static_cast<float>(ph[i] - turn * whole);
            // Only a phase beyond double precision, or not a number, is left outside the turn;
            // its angle means nothing, and the sine and cosine need |p| <= 4.
            p[i] = std::fabs(v) <= 4.0f ? v : 0.0f;
        }
        for (int i = 0; i < m; ++i)
            phase_sincos(p[i], sn[i], cs[i]);
        const float* r = re + k0;
        const float* q = im + k0;
        float* a = absorption + k0;
        float* d = dispersion + k0;
        for (int i = 0; i < m; ++i) {
            a[i] = r[i] * cs[i] - q[i] * sn[i];
            d[i] = r[i] * sn[i] + q[i] * cs[i];
        }
    }
}

// The range rotated by its phase, computed on the slots in one piece per slot.
void rotate_range(const float* re, const float* im, const double* phase, int count, int slots,
                  float* absorption, float* dispersion)
{
    const int pieces = std::max(1, std::min(slots, count / 4096 + 1));
    dispatch(pieces, -1, slots, [&](int s, int piece) {
        const int b = int(static_cast<long long>(count) * piece / pieces);
        const int e = int(static_cast<long long>(count) * (piece + 1) / pieces);
        schedule_task([=] {
            rotate_piece(re, im, phase, b, e, absorption, dispersion);
            clear_slot(s);
        });
    });
}

int refuse_busy(const ThreadSlotLock& slots)
{
    MessagePopup("Phasing", "Another run (" + slots.holder() +
                                ") is using the worker threads.\nTry again when it has finished.");
    return zero_order_busy;
}

// The search on slots already held.
ZeroOrderPhase three_stages(const ScanParams& sp, int first, int last, const double* phase,
                            double threshold, double A, double B, int diagnostic,
                            bool select_last_stage)
{
    const int slots = std::clamp(thread_count, 1, kPhaseSlots);
    zero_tables();
    for (int s = 0; s < kPhaseSlots; ++s)
        thread_busy[s].store(0);
    const int held = int(std::min(sp.real.size(), sp.imag.size()));
    first = std::clamp(first, 0, held);
    last = std::clamp(last, first, held);
    const int count = last - first;
    // Left uninitialised: the slots write every value, each faulting in the pages of its own
    // piece, in parallel (huge pages where possible: a fresh array faulted in 4 KB at a time
    // costs more than the rotation itself).
    const WorkBuffer<float> absorption{std::size_t(count)};
    const WorkBuffer<float> dispersion{std::size_t(count)};
    if (count > 0)
        rotate_range(sp.real.data() + first, sp.imag.data() + first, phase, count, slots,
                     absorption.get(), dispersion.get());
    for (int s = 0; s < slots; ++s) {
        phase_score_block& b = phase_score_blocks[s];
        b = phase_score_block{};
        b.absorption = absorption.get();
        b.dispersion = dispersion.get();
        b.count = count;
        b.threshold = threshold;
        b.slot = s;
        b.A = A;
        b.B = B;
        b.diagnostic = diagnostic;
    }

    ZeroOrderPhase best;
    run_stage(10, -180, 36, -1, slots);
    select_best(10, -180, 36, best);
    Delay(0.001);

    zero_tables();
    const int c1 = best.degrees;
    run_stage(17, c1 - 32, 4, 8, slots);
    select_best(17, c1 - 32, 4, best);

    zero_tables();
    const int c2 = best.degrees;
    run_stage(9, c2 - 4, 1, 4, slots);
    if (select_last_stage)
        select_best(9, c2 - 4, 1, best);

    for (int s = 0; s < slots; ++s)
        phase_score_blocks[s] = phase_score_block{};
    return best;
}

// The three stages run on the worker slots `held` holds; refused while another run has them.
int search_with_slots(const ThreadSlotLock& held, const ScanParams& sp, int first, int last,
                      const double* phase, double threshold, double A, double B, int diagnostic,
                      ZeroOrderPhase* result, bool select_last_stage)
{
    if (!held)
        return refuse_busy(held);
    const ZeroOrderPhase best =
        three_stages(sp, first, last, phase, threshold, A, B, diagnostic, select_last_stage);
    if (result)
        *result = best;
    return zero_order_done;
}

}  // namespace

int ScorePhase0(phase_score_block* block)
{
    double total = 0, dropped = 0;
    score_pass(block->absorption, block->dispersion, block->count, block->constant,
               block->threshold, total, dropped);
    if (block->diagnostic) {
        char line[256];
        std::snprintf(line, sizeof line, "Score = %f, Aterm = %f, Bterm = %f, Cterm = %f. \n",
                      total, block->A, block->B, block->constant);
        std::string text = line;
        post_to_ui([text] { console_print(text); });
    }
    phase_scores[block->index] = total;
    phase_drops[block->index] = dropped;
    clear_slot(block->slot);
    return 0;
}

int search_zero_order_phase(const ScanParams& sp, int first, int last, const double* phase,
                            double threshold, double A, double B, int diagnostic,
                            ZeroOrderPhase* result, bool select_last_stage)
{
    const ThreadSlotLock slots("phase scoring");
    return search_with_slots(slots, sp, first, last, phase, threshold, A, B, diagnostic, result,
                             select_last_stage);
}

int search_zero_order_phase_held(const ThreadSlotLock& held, const ScanParams& sp, int first,
                                 int last, const double* phase, double threshold, double A,
                                 double B, int diagnostic, ZeroOrderPhase* result)
{
    return search_with_slots(held, sp, first, last, phase, threshold, A, B, diagnostic, result,
                             true);
}

int ThreadedPhase(ScanParams* phased, ZeroOrderPhase* best)
{
    ThreadSlotLock slots("phase scoring");
    if (!slots)
        return refuse_busy(slots);
    phased->phase_params = 0;
    phased->init_constant = 0;
    console_print("Thread Phasing started\n");
    // No command sets the range; it is held to the spectrum, and to the stored phase.
    const int held = int(std::min({phased->real.size(), phased->imag.size(), phased->phase.size(),
                                   static_cast<std::size_t>(std::max(phased->points, 0))}));
    const int first = std::clamp(phased->phase_range_first, 0, held);
    const int last = std::clamp(phased->phase_range_last, first, held);
    const ZeroOrderPhase found = three_stages(
        *phased, first, last, held > 0 ? phased->phase.data() + first : nullptr,
        phased->phase_threshold, phased->sweep_rate, phased->delay, 0, best != nullptr);
    if (best)
        *best = found;
    return 0;
}
