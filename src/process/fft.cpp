#include "process/fft.h"

#include "platform/analysis/fftw_planner.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace {

enum class PlanKind {
    real_forward_f,
    real_inverse_f,
    complex_forward_f,
    real_forward_d,
    complex_batch_f
};

// A plan can be reused on other arrays only with the same in-place-ness and the same alignment
// (FFTW's new-array execute rule), so both are part of the key.
struct PlanKey {
    PlanKind kind;
    std::size_t n;
    bool in_place;
    int align_in;
    int align_out;
    int threads;
    // The layout of a batch of transforms (1, 1, 1 for a single one).
    std::size_t howmany = 1;
    std::size_t stride = 1;
    std::size_t dist = 1;
    bool operator<(const PlanKey& o) const
    {
        return std::tie(kind, n, in_place, align_in, align_out, threads, howmany, stride, dist) <
               std::tie(o.kind, o.n, o.in_place, o.align_in, o.align_out, o.threads, o.howmany,
                        o.stride, o.dist);
    }
};

struct PlanCache {
    std::mutex mutex;  // FFTW's planner is not thread-safe; execution of a made plan is
    std::map<PlanKey, void*> plans;
    bool threads_ready = false;
};

PlanCache& cache()
{
    static PlanCache c;
    return c;
}

std::atomic<int> max_threads{0};

int default_max_threads()
{
    int hw = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(hw, 1, 8);
}

void ensure_threads(PlanCache& c)
{
    if (!c.threads_ready) {
        fftwf_init_threads();
        fftw_init_threads();
        c.threads_ready = true;
    }
}

int alignment(const void* p)
{
    return fftwf_alignment_of(const_cast<float*>(static_cast<const float*>(p)));
}

// Returns the cached plan for the key, making it with `make` (called under the lock) when missing.
template <class Make>
void* plan_for(const PlanKey& key, Make make)
{
    PlanCache& c = cache();
    std::lock_guard lock(c.mutex);
    auto it = c.plans.find(key);
    if (it != c.plans.end())
        return it->second;
    // The planner is shared with the analysis library's transforms.
    std::lock_guard planner(fftw_planner_mutex());
    ensure_threads(c);
    fftwf_plan_with_nthreads(key.threads);
    fftw_plan_with_nthreads(key.threads);
    void* p = make();
    if (!p)
        throw std::runtime_error("FFTW could not plan the transform");
    c.plans.emplace(key, p);
    return p;
}

PlanKey key_of(PlanKind kind, std::size_t n, const void* in, const void* out)
{
    return PlanKey{kind, n, in == out, alignment(in), alignment(out), fft_thread_count(n)};
}

}  // namespace

int fft_thread_count(std::size_t n)
{
    int cap = max_threads.load();
    if (cap <= 0)
        cap = default_max_threads();
    // Below some hundred thousand points the thread start-up costs more than it saves.
    if (n < (std::size_t{1} << 16))
        return 1;
    if (n < (std::size_t{1} << 18))
        return std::min(cap, 2);
    return cap;
}

void set_fft_max_threads(int threads) { max_threads.store(std::max(threads, 0)); }

void fft_real_forward(const float* in, std::complex<float>* out, std::size_t n)
{
    auto* i = const_cast<float*>(in);
    auto* o = reinterpret_cast<fftwf_complex*>(out);
    PlanKey key = key_of(PlanKind::real_forward_f, n, in, out);
    auto plan = static_cast<fftwf_plan>(plan_for(key, [&] {
        return static_cast<void*>(fftwf_plan_dft_r2c_1d(static_cast<int>(n), i, o, FFTW_ESTIMATE));
    }));
    fftwf_execute_dft_r2c(plan, i, o);
}

void fft_real_inverse(std::complex<float>* in, float* out, std::size_t n)
{
    auto* i = reinterpret_cast<fftwf_complex*>(in);
    PlanKey key = key_of(PlanKind::real_inverse_f, n, in, out);
    auto plan = static_cast<fftwf_plan>(plan_for(key, [&] {
        return static_cast<void*>(
            fftwf_plan_dft_c2r_1d(static_cast<int>(n), i, out, FFTW_ESTIMATE));
    }));
    fftwf_execute_dft_c2r(plan, i, out);
}

void fft_complex_forward(const std::complex<float>* in, std::complex<float>* out, std::size_t n)
{
    auto* i = reinterpret_cast<fftwf_complex*>(const_cast<std::complex<float>*>(in));
    auto* o = reinterpret_cast<fftwf_complex*>(out);
    PlanKey key = key_of(PlanKind::complex_forward_f, n, in, out);
    auto plan = static_cast<fftwf_plan>(plan_for(key, [&] {
        return static_cast<void*>(
            fftwf_plan_dft_1d(static_cast<int>(n), i, o, FFTW_FORWARD, FFTW_ESTIMATE));
    }));
    fftwf_execute_dft(plan, i, o);
}

void fft_complex_forward_batch(std::complex<float>* data, std::size_t n, std::size_t howmany,
                               std::size_t stride, std::size_t dist)
{
    auto* z = reinterpret_cast<fftwf_complex*>(data);
    PlanKey key{PlanKind::complex_batch_f,
                n,
                true,
                alignment(data),
                alignment(data),
                1,
                howmany,
                stride,
                dist};
    auto plan = static_cast<fftwf_plan>(plan_for(key, [&] {
        const int length = static_cast<int>(n);
        return static_cast<void*>(fftwf_plan_many_dft(
            1, &length, static_cast<int>(howmany), z, nullptr, static_cast<int>(stride),
            static_cast<int>(dist), z, nullptr, static_cast<int>(stride), static_cast<int>(dist),
            FFTW_FORWARD, FFTW_ESTIMATE));
    }));
    fftwf_execute_dft(plan, z, z);
}

void fft_real_forward(const double* in, std::complex<double>* out, std::size_t n)
{
    auto* i = const_cast<double*>(in);
    auto* o = reinterpret_cast<fftw_complex*>(out);
    PlanKey key = key_of(PlanKind::real_forward_d, n, in, out);
    auto plan = static_cast<fftw_plan>(plan_for(key, [&] {
        return static_cast<void*>(fftw_plan_dft_r2c_1d(static_cast<int>(n), i, o, FFTW_ESTIMATE));
    }));
    fftw_execute_dft_r2c(plan, i, o);
}

std::size_t fft_cached_plan_count()
{
    PlanCache& c = cache();
    std::lock_guard lock(c.mutex);
    return c.plans.size();
}

void* fft_alloc(std::size_t bytes)
{
    void* p = fftwf_malloc(bytes);
    if (!p && bytes)
        throw std::bad_alloc();
    return p;
}

void fft_free(void* p) { fftwf_free(p); }
