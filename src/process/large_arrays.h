// Helpers for the per-sample passes over multi-million-point arrays: loops split across a few
// threads (one core cannot keep up with the memory bandwidth), and fresh arrays backed by huge
// pages (faulting in a 128 MB array one 4 KB page at a time costs more than the FFT itself).
#pragma once

#include "process/fft.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

// Runs job(0) .. job(parts - 1) on a pool of threads kept for the life of the program (the
// calling thread takes part, and idle threads take the next part as they finish, so one slow
// thread on a busy machine does not hold up the rest). When the pool is busy (another caller, or
// a call from inside a job) the parts run on the calling thread.
void run_parts(std::size_t parts, const std::function<void(std::size_t)>& job);

// As run_parts, calling job(part, worker): no two parts running at the same time have the same
// worker number, which is below part_workers(), so a part may use scratch memory that the caller
// set aside for its worker.
void run_parts_on_workers(std::size_t parts,
                          const std::function<void(std::size_t, std::size_t)>& job);
std::size_t part_workers();

// Threads worth giving a pass over n values: a single thread cannot keep up with the memory
// once the values no longer fit its cache, but waking threads costs more than short loops take.
int pass_thread_count(std::size_t n);

// Calls fn(begin, end) on disjoint blocks covering [0, n). Blocks are multiples of `grain`
// so that vector loops stay aligned. Small loops run on the calling thread.
template <class Fn>
void parallel_blocks(std::size_t n, Fn&& fn, std::size_t grain = 4096)
{
    const int threads = pass_thread_count(n);
    if (threads <= 1 || n < 2 * grain) {
        if (n)
            fn(std::size_t{0}, n);
        return;
    }
    // A few blocks per thread: enough to balance, few enough to keep each block long.
    const std::size_t grains = (n + grain - 1) / grain;
    const std::size_t per = std::max<std::size_t>(1, grains / (4 * std::size_t(threads))) * grain;
    const std::size_t parts = (n + per - 1) / per;
    run_parts(parts, [&](std::size_t i) { fn(i * per, std::min(n, (i + 1) * per)); });
}

// Sum of fn(begin, end) over the blocks of parallel_blocks. The partial sums are added in block
// order, so the result does not depend on which thread ran which block.
template <class T, class Fn>
T parallel_sum(std::size_t n, Fn&& fn, std::size_t grain = 4096)
{
    const int threads = pass_thread_count(n);
    if (threads <= 1 || n < 2 * grain)
        return n ? fn(std::size_t{0}, n) : T{};
    const std::size_t grains = (n + grain - 1) / grain;
    const std::size_t per = std::max<std::size_t>(1, grains / (4 * std::size_t(threads))) * grain;
    const std::size_t parts = (n + per - 1) / per;
    std::vector<T> partial(parts, T{});
    run_parts(parts, [&](std::size_t i) { partial[i] = fn(i * per, std::min(n, (i + 1) * per)); });
    T total{};
    for (const T& p : partial)
        total += p;
    return total;
}

// Gives the pages of v's unused capacity (beyond size()) back to the system when that is at
// least 16 MB; the vector stays valid and may grow again (the pages come back zeroed).
void release_unused_capacity(std::vector<float>& v);

// A zeroed vector of n floats whose pages are huge where possible and are faulted in by several
// threads at once. `spare` more floats of capacity are reserved (an in-place real FFT of n points
// needs n + 2).
std::vector<float> make_large_vector(std::size_t n, std::size_t spare = 0);

// FFT work buffers: aligned for FFTW, and large ones mapped on their own in huge pages where
// possible (the heap would hand a freed buffer back to the system and fault the next one in
// 4 KB at a time, which costs more than the transform). Free with large_free, same size.
void* large_alloc(std::size_t bytes);
void large_free(void* p, std::size_t bytes);
