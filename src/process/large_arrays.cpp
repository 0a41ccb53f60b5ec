#include "process/large_arrays.h"

#include "platform/base/huge_pages.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

constexpr std::uintptr_t huge_page = huge_page_bytes;
constexpr std::uintptr_t small_page = 4096;
// Below this the ordinary heap is as fast and the hints cost a system call for nothing.
constexpr std::size_t large_bytes = huge_page_hint_bytes;
constexpr std::size_t release_bytes = std::size_t{16} << 20;

// Worker threads for run_parts. Each run publishes a batch; workers take parts from the batch's
// counter until none is left. A worker that picks up a batch late finds its counter exhausted
// and does nothing, so a batch never outlives its run in any way that matters.
class PartPool {
public:
    static PartPool& instance()
    {
        static PartPool* pool = new PartPool;  // never destroyed: workers may still be waiting
        return *pool;
    }

    // Worker numbers: 0 for the calling thread, 1 .. for the pool's threads.
    static std::size_t workers()
    {
        return std::size_t(
                   std::min(15, std::max(1, int(std::thread::hardware_concurrency())) - 1)) +
               1;
    }

    void run(std::size_t parts, const std::function<void(std::size_t, std::size_t)>& job)
    {
        std::unique_lock busy(run_mutex_, std::try_to_lock);
        if (!busy.owns_lock() || parts < 2) {
            for (std::size_t i = 0; i < parts; ++i)
                job(i, 0);
            return;
        }
        ensure_workers();
        auto batch = std::make_shared<Batch>();
        batch->job = &job;
        batch->parts = parts;
        {
            std::lock_guard lock(mutex_);
            current_ = batch;
            ++generation_;
        }
        wake_.notify_all();
        work(*batch, 0);
        std::unique_lock lock(batch->mutex);
        batch->finished.wait(lock, [&] { return batch->done == batch->parts; });
    }

private:
    struct Batch {
        const std::function<void(std::size_t, std::size_t)>* job = nullptr;
        std::size_t parts = 0;
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::condition_variable finished;
        std::size_t done = 0;
    };

    static void work(Batch& b, std::size_t worker)
    {
        std::size_t count = 0;
        for (std::size_t i = b.next.fetch_add(1); i < b.parts; i = b.next.fetch_add(1)) {
            (*b.job)(i, worker);
            ++count;
        }
        if (count) {
            std::lock_guard lock(b.mutex);
            b.done += count;
            if (b.done == b.parts)
                b.finished.notify_all();
        }
    }

    void ensure_workers()
    {
        const int wanted = int(workers()) - 1;
        while (started_ < wanted) {
            const std::size_t worker = std::size_t(started_) + 1;
            std::thread([this, worker] { loop(worker); }).detach();
            ++started_;
        }
    }

    void loop(std::size_t worker)
    {
        unsigned long seen = 0;
        for (;;) {
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return generation_ != seen; });
                seen = generation_;
                batch = current_;
            }
            if (batch)
                work(*batch, worker);
        }
    }

    std::mutex run_mutex_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<Batch> current_;
    unsigned long generation_ = 0;
    int started_ = 0;
};

}  // namespace

int pass_thread_count(std::size_t n)
{
    if (n < (std::size_t{1} << 15))
        return 1;
    if (n < (std::size_t{1} << 17))
        return std::min(2, fft_thread_count(std::size_t{1} << 30));
    // As many as the transforms may use (the same cap).
    return fft_thread_count(std::size_t{1} << 30);
}

void run_parts(std::size_t parts, const std::function<void(std::size_t)>& job)
{
    PartPool::instance().run(parts, [&](std::size_t part, std::size_t) { job(part); });
}

std::size_t part_workers() { return PartPool::workers(); }

void run_parts_on_workers(std::size_t parts,
                          const std::function<void(std::size_t, std::size_t)>& job)
{
    PartPool::instance().run(parts, job);
}

void release_unused_capacity(std::vector<float>& v)
{
    // Smaller arrays live in the allocator's heap, which hands their memory to the next array
    // of the kind already faulted in; giving their pages back would only make that one fault
    // them in again. Arrays this large are mapped of their own and unmapped when freed.
    std::size_t unused = (v.capacity() - v.size()) * sizeof(float);
    if (unused < release_bytes)
        return;
    const auto at = reinterpret_cast<std::uintptr_t>(v.data());
    const auto begin = (reinterpret_cast<std::uintptr_t>(v.data() + v.size()) + small_page - 1) &
                       ~(small_page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(v.data() + v.capacity()) & ~(small_page - 1);
    // The page address is reached from the array's own pointer, not rebuilt from an integer.
    if (end > begin)
        madvise(reinterpret_cast<char*>(v.data()) + (begin - at), end - begin, MADV_DONTNEED);
}

std::vector<float> make_large_vector(std::size_t n, std::size_t spare)
{
    std::vector<float> v;
    const std::size_t capacity = n + spare;
    v.reserve(capacity);  // maps the memory without touching it, so the hint applies to every page
    const std::size_t bytes = capacity * sizeof(float);
    if (bytes >= large_bytes) {
        advise_huge_pages(v.data(), bytes);
        // Fault the pages in from several threads: the kernel clears each page it hands out, and
        // one thread doing that for hundreds of megabytes is the slowest step of the chain.
        float* raw = v.data();
        const std::size_t stride = small_page / sizeof(float);
        parallel_blocks(
            capacity,
            [&](std::size_t b, std::size_t e) {
                for (std::size_t k = b; k < e; k += stride)
                    raw[k] = 0.0f;
            },
            stride);
    }
    v.resize(n);
    return v;
}

void* large_alloc(std::size_t bytes)
{
    if (bytes < large_bytes)
        return fft_alloc(bytes);
    // Whole huge pages, on a huge-page boundary: map one page more and trim the ends.
    const std::size_t size = (bytes + huge_page - 1) & ~(huge_page - 1);
    void* raw =
        mmap(nullptr, size + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(raw);
    const auto begin = (at + huge_page - 1) & ~(huge_page - 1);
    if (begin > at)
        munmap(raw, begin - at);
    const std::uintptr_t tail = at + size + huge_page - (begin + size);
    char* p = static_cast<char*>(raw) + (begin - at);
    if (tail)
        munmap(p + size, tail);
    advise_huge_pages(p, size);
    return p;
}

void large_free(void* p, std::size_t bytes)
{
    if (!p)
        return;
    if (bytes < large_bytes) {
        fft_free(p);
        return;
    }
    munmap(p, (bytes + huge_page - 1) & ~(huge_page - 1));
}
