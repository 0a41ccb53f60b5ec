#include "process/fft.h"

#include "platform/analysis/fftw_planner.h"

#include <fftw3.h>

#include "platform/base/files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

namespace {

enum class PlanKind {
    real_forward_f,
    real_inverse_f,
    complex_forward_f,
    real_forward_d,
    complex_batch_f,
    complex_forward_d,
    complex_inverse_d
};

// Double-precision plans have their own threads set-up and are never measured in the background
// (the wisdom kept is single precision).
bool is_double(PlanKind kind)
{
    return kind == PlanKind::real_forward_d || kind == PlanKind::complex_forward_d ||
           kind == PlanKind::complex_inverse_d;
}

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

// A cached plan, and whether it was made by the estimating planner with no wisdom for it (a
// measured plan may replace it once the background has measured its problem).
struct CachedPlan {
    void* plan = nullptr;
    bool estimated = false;
};

struct PlanCache {
    std::mutex mutex;  // FFTW's planner is not thread-safe; execution of a made plan is
    std::map<PlanKey, CachedPlan> plans;
    // Plans replaced by measured ones: another thread may still be executing one, so they are
    // kept (one per problem at most).
    std::vector<void*> retired;
    // FFTW's threads are set up per precision, on the first plan of that precision: setting
    // them up registers every solver of the library, which maps all of its code (some 2 MB).
    bool float_threads_ready = false;
    bool double_threads_ready = false;
};

PlanCache& cache()
{
    static PlanCache* c = new PlanCache;  // lives to exit: the wisdom thread may still use it
    return *c;
}

std::atomic<int> max_threads{0};

int default_max_threads()
{
    int hw = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(hw, 1, 8);
}

void ensure_threads(PlanCache& c, PlanKind kind)
{
    if (is_double(kind)) {
        if (!c.double_threads_ready) {
            fftw_init_threads();
            c.double_threads_ready = true;
        }
    } else if (!c.float_threads_ready) {
        fftwf_init_threads();
        c.float_threads_ready = true;
    }
}

int alignment(const void* p)
{
    return fftwf_alignment_of(const_cast<float*>(static_cast<const float*>(p)));
}

// The plan of a problem on the given arrays with the given planner flags; null when FFTW
// cannot make it (with FFTW_WISDOM_ONLY: when it has no wisdom for it). The planner lock must
// be held.
void* make_plan(const PlanKey& key, unsigned flags, void* in, void* out)
{
    const int n = static_cast<int>(key.n);
    if (is_double(key.kind))
        fftw_plan_with_nthreads(key.threads);
    else
        fftwf_plan_with_nthreads(key.threads);
    switch (key.kind) {
    case PlanKind::real_forward_f:
        return fftwf_plan_dft_r2c_1d(n, static_cast<float*>(in), static_cast<fftwf_complex*>(out),
                                     flags);
    case PlanKind::real_inverse_f:
        return fftwf_plan_dft_c2r_1d(n, static_cast<fftwf_complex*>(in), static_cast<float*>(out),
                                     flags);
    case PlanKind::complex_forward_f:
        return fftwf_plan_dft_1d(n, static_cast<fftwf_complex*>(in),
                                 static_cast<fftwf_complex*>(out), FFTW_FORWARD, flags);
    case PlanKind::real_forward_d:
        return fftw_plan_dft_r2c_1d(n, static_cast<double*>(in), static_cast<fftw_complex*>(out),
                                    flags);
    case PlanKind::complex_batch_f: {
        const int stride = static_cast<int>(key.stride), dist = static_cast<int>(key.dist);
        return fftwf_plan_many_dft(
            1, &n, static_cast<int>(key.howmany), static_cast<fftwf_complex*>(in), nullptr, stride,
            dist, static_cast<fftwf_complex*>(out), nullptr, stride, dist, FFTW_FORWARD, flags);
    }
    case PlanKind::complex_forward_d:
    case PlanKind::complex_inverse_d:
        return fftw_plan_dft_1d(
            n, static_cast<fftw_complex*>(in), static_cast<fftw_complex*>(out),
            key.kind == PlanKind::complex_forward_d ? FFTW_FORWARD : FFTW_BACKWARD, flags);
    }
    return nullptr;
}

// ---- wisdom ---------------------------------------------------------------------------
//
// Plans measured by FFTW (FFTW_MEASURE) run up to half again as fast as estimated ones, but
// measuring takes far longer than the transform and overwrites the arrays. So a transform never
// waits for it: its first plan is estimated (or made from wisdom already at hand), and a
// background thread measures the problem on arrays of its own, one problem at a time and
// within a time limit per problem, then writes the wisdom to the user's cache folder for later
// runs. The next call of that problem takes the measured plan from the wisdom.

// Problems worth measuring in the background: those of the usual chain (the short transforms
// of the blocked scheme, the real and half-length ones below a million points). Longer ones
// would hold the planner for seconds.
constexpr std::size_t max_measured_floats = std::size_t{1} << 22;
constexpr double measure_seconds = 0.2;

struct Wisdom {
    std::mutex mutex;
    std::condition_variable idle;
    std::string file;  // empty: no wisdom is measured or kept
    std::deque<PlanKey> queue;
    std::set<PlanKey> seen;      // queued or measured
    std::set<PlanKey> measured;  // wisdom at hand: an estimated plan may be replaced
    bool running = false;
};

Wisdom& wisdom()
{
    static Wisdom* w = new Wisdom;  // lives to exit with its thread
    return *w;
}

std::size_t problem_floats(const PlanKey& key)
{
    switch (key.kind) {
    case PlanKind::real_forward_f:
    case PlanKind::real_inverse_f: return key.n + 2;
    case PlanKind::complex_forward_f: return 2 * key.n;
    case PlanKind::real_forward_d: return 2 * (key.n + 2);
    case PlanKind::complex_batch_f:
        return 2 * (key.dist * (key.howmany - 1) + key.stride * (key.n - 1) + 1);
    case PlanKind::complex_forward_d:
    case PlanKind::complex_inverse_d: return 4 * key.n;
    }
    return 0;
}

// The wisdom file's first line names the FFTW version that wrote it, as FFTW writes it.
std::string wisdom_preamble()
{
    std::string version = fftwf_version;  // "fftw-3.3.10-sse2-avx..."
    const std::size_t dash = version.find('-', 5);
    if (dash != std::string::npos)
        version.resize(dash);
    return "(" + version + " fftwf_wisdom";
}

// Measures one problem on arrays of its own with the key's alignment, under the planner lock.
void measure(const PlanKey& key)
{
    const std::size_t floats = problem_floats(key);
    // One buffer for in-place problems, two otherwise; 16 floats of slack for the alignment.
    std::vector<float*> buffers;
    auto buffer = [&](int align) {
        auto* p = static_cast<float*>(fftwf_malloc((floats + 16) * sizeof(float)));
        if (!p)
            return static_cast<float*>(nullptr);
        buffers.push_back(p);
        std::memset(p, 0, (floats + 16) * sizeof(float));
        return reinterpret_cast<float*>(reinterpret_cast<char*>(p) + align);
    };
    float* in = buffer(key.align_in);
    float* out = key.in_place ? in : buffer(key.align_out);
    if (in && out) {
        std::lock_guard planner(fftw_planner_mutex());
        ensure_threads(cache(), key.kind);
        fftwf_set_timelimit(measure_seconds);
        void* plan = make_plan(key, FFTW_MEASURE, in, out);
        fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
        if (plan)
            fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
    }
    for (float* p : buffers)
        fftwf_free(p);
}

// Writes the wisdom to a new file beside the old one and puts it in its place, so that a run
// stopped meanwhile never leaves half a file.
void save_wisdom(const std::string& file)
{
    const std::string folder = path_folder(file);
    if (!folder.empty() && make_folder(folder) != 0)
        return;
    const std::string staging = file + ".new";
    int ok = 0;
    {
        std::lock_guard planner(fftw_planner_mutex());
        ok = fftwf_export_wisdom_to_filename(staging.c_str());
    }
    if (ok)
        std::rename(staging.c_str(), file.c_str());
    else
        std::remove(staging.c_str());
}

void wisdom_thread()
{
    Wisdom& w = wisdom();
    for (;;) {
        PlanKey key{};
        {
            std::lock_guard lock(w.mutex);
            if (w.queue.empty()) {
                w.running = false;
                w.idle.notify_all();
                return;
            }
            key = w.queue.front();
            w.queue.pop_front();
        }
        measure(key);
        std::string save_to;
        {
            std::lock_guard lock(w.mutex);
            w.measured.insert(key);
            if (w.queue.empty())
                save_to = w.file;
        }
        if (!save_to.empty())
            save_wisdom(save_to);
    }
}

// Queues a problem planned without wisdom for measuring, once.
void want_measured(const PlanKey& key)
{
    if (is_double(key.kind) || problem_floats(key) > max_measured_floats)
        return;
    Wisdom& w = wisdom();
    std::lock_guard lock(w.mutex);
    if (w.file.empty() || !w.seen.insert(key).second)
        return;
    w.queue.push_back(key);
    if (!w.running) {
        w.running = true;
        std::thread(wisdom_thread).detach();
    }
}

bool wisdom_measured(const PlanKey& key)
{
    Wisdom& w = wisdom();
    std::lock_guard lock(w.mutex);
    return w.measured.count(key) != 0;
}

bool wisdom_enabled()
{
    Wisdom& w = wisdom();
    std::lock_guard lock(w.mutex);
    return !w.file.empty();
}

// Returns the cached plan for the key, making it on the given arrays when missing: from wisdom
// when there is some for the problem (which neither measures nor touches the arrays), else by
// estimate, the problem then going to the background to be measured. An estimated plan gives way
// to the measured one once the background has measured its problem.
void* plan_for(const PlanKey& key, void* in, void* out)
{
    PlanCache& c = cache();
    std::lock_guard lock(c.mutex);
    auto it = c.plans.find(key);
    if (it != c.plans.end()) {
        CachedPlan& cached = it->second;
        if (!cached.estimated)
            return cached.plan;
        if (!wisdom_measured(key)) {
            want_measured(key);
            return cached.plan;
        }
        std::lock_guard planner(fftw_planner_mutex());
        if (void* p = make_plan(key, FFTW_MEASURE | FFTW_WISDOM_ONLY, in, out)) {
            c.retired.push_back(cached.plan);
            cached.plan = p;
        }
        cached.estimated = false;  // measured, or nothing better came of it
        return cached.plan;
    }
    // The planner is shared with the analysis library's transforms.
    std::lock_guard planner(fftw_planner_mutex());
    ensure_threads(c, key.kind);
    const bool measurable = !is_double(key.kind);
    void* p = measurable && wisdom_enabled()
                  ? make_plan(key, FFTW_MEASURE | FFTW_WISDOM_ONLY, in, out)
                  : nullptr;
    const bool estimated = !p;
    if (!p)
        p = make_plan(key, FFTW_ESTIMATE, in, out);
    if (!p)
        throw std::runtime_error("FFTW could not plan the transform");
    c.plans.emplace(key, CachedPlan{p, estimated && measurable});
    if (estimated && measurable)
        want_measured(key);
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
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan_for(key, i, o)), i, o);
}

void fft_real_inverse(std::complex<float>* in, float* out, std::size_t n)
{
    auto* i = reinterpret_cast<fftwf_complex*>(in);
    PlanKey key = key_of(PlanKind::real_inverse_f, n, in, out);
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(plan_for(key, i, out)), i, out);
}

void fft_complex_forward(const std::complex<float>* in, std::complex<float>* out, std::size_t n)
{
    auto* i = reinterpret_cast<fftwf_complex*>(const_cast<std::complex<float>*>(in));
    auto* o = reinterpret_cast<fftwf_complex*>(out);
    PlanKey key = key_of(PlanKind::complex_forward_f, n, in, out);
    fftwf_execute_dft(static_cast<fftwf_plan>(plan_for(key, i, o)), i, o);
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
    fftwf_execute_dft(static_cast<fftwf_plan>(plan_for(key, z, z)), z, z);
}

void fft_complex_forward_batch(const std::complex<float>* in, std::complex<float>* out,
                               std::size_t n, std::size_t howmany, std::size_t stride,
                               std::size_t dist)
{
    auto* i = reinterpret_cast<fftwf_complex*>(const_cast<std::complex<float>*>(in));
    auto* o = reinterpret_cast<fftwf_complex*>(out);
    PlanKey key{PlanKind::complex_batch_f,
                n,
                i == o,
                alignment(in),
                alignment(out),
                1,
                howmany,
                stride,
                dist};
    fftwf_execute_dft(static_cast<fftwf_plan>(plan_for(key, i, o)), i, o);
}

void fft_real_forward(const double* in, std::complex<double>* out, std::size_t n)
{
    auto* i = const_cast<double*>(in);
    auto* o = reinterpret_cast<fftw_complex*>(out);
    PlanKey key = key_of(PlanKind::real_forward_d, n, in, out);
    fftw_execute_dft_r2c(static_cast<fftw_plan>(plan_for(key, i, o)), i, o);
}

namespace {

// Split arrays go through an interleaved buffer: FFTW's split-array plans cannot be run on other
// arrays whose real and imaginary parts lie a different distance apart, so they could not be
// cached. The copies cost a small part of the transform.
void split_transform(double* re, double* im, std::size_t n, bool inverse)
{
    if (n == 0)
        return;
    auto* z = static_cast<fftw_complex*>(fftw_malloc(n * sizeof(fftw_complex)));
    if (!z)
        throw std::bad_alloc();
    for (std::size_t i = 0; i < n; ++i) {
        z[i][0] = re[i];
        z[i][1] = im[i];
    }
    const PlanKind kind = inverse ? PlanKind::complex_inverse_d : PlanKind::complex_forward_d;
    const PlanKey key = key_of(kind, n, z, z);
    fftw_execute_dft(static_cast<fftw_plan>(plan_for(key, z, z)), z, z);
    const double scale = inverse ? 1.0 / static_cast<double>(n) : 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        re[i] = z[i][0] * scale;
        im[i] = z[i][1] * scale;
    }
    fftw_free(z);
}

}  // namespace

void FFT(double* re, double* im, std::size_t n) { split_transform(re, im, n, false); }

void InvFFT(double* re, double* im, std::size_t n) { split_transform(re, im, n, true); }

WisdomLoad fft_wisdom_start(const std::string& file)
{
    WisdomLoad status = WisdomLoad::none;
    if (!file.empty() && file_exists(file)) {
        // Only wisdom written by this FFTW: its first line names the version.
        std::ifstream f(file);
        std::string first;
        std::getline(f, first);
        if (!f) {
            status = WisdomLoad::unreadable;
        } else if (first.rfind(wisdom_preamble(), 0) != 0) {
            status = WisdomLoad::other_version;
        } else {
            std::lock_guard planner(fftw_planner_mutex());
            if (fftwf_import_wisdom_from_filename(file.c_str())) {
                status = WisdomLoad::loaded;
            } else {
                // What a broken file may have added before its fault goes too.
                fftwf_forget_wisdom();
                status = WisdomLoad::unreadable;
            }
        }
    }
    Wisdom& w = wisdom();
    std::lock_guard lock(w.mutex);
    w.file = file;
    return status;
}

std::string fft_wisdom_default_file()
{
    std::string folder;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        folder = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        folder = join_path(home, ".cache");
    if (folder.empty())
        return {};
    std::string version = fftwf_version;
    for (char& ch : version)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-')
            ch = '_';
    return join_path(join_path(folder, "tavix-analysis"), version + ".wisdom");
}

void fft_wisdom_wait()
{
    Wisdom& w = wisdom();
    std::unique_lock lock(w.mutex);
    w.idle.wait(lock, [&] { return !w.running; });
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
