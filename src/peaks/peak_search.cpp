#include "peaks/peak_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "datafiles/conversions.h"
#include "datafiles/noise.h"
#include "peaks/peak_scan.h"
#include "platform/base/console.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"
#include "platform/base/workers.h"

namespace {

// ---- conversions of the searched spectrum -------------------------------------------

// A point index from a conversion, made safe for integer use: NaN becomes 0 and
// infinities and huge values are held inside the int range.
long long to_index(double x)
{
    if (std::isnan(x))
        return 0;
    constexpr double big = 1e15;
    return static_cast<long long>(std::trunc(std::clamp(x, -big, big)));
}

double mz_at(const ScanParams& sp, double point) { return SPt_tomass(point, sp); }
double freq_at(const ScanParams& sp, double point)
{
    double f = 0;
    Pt_tofreq(&point, &f, 1, sp);
    return f;
}
double point_of_mz(const ScanParams& sp, double mz)
{
    double p = 0;
    Mass_topt(&mz, &p, 1, sp);
    return p;
}
double spoint_of_mz(const ScanParams& sp, double mz) { return SMass_toPt(mz, sp); }
double mz_of_freq(const ScanParams& sp, double f)
{
    double m = 0;
    Freq_tomass(&f, &m, 1, sp);
    return m;
}

// ---- the peak scan (peak_scan.h) ----------------------------------------------------

using Apex = ScanApex;
using namespace peak_scan_detail;

// ---- the worker slots ---------------------------------------------------------------

// One parameter block per slot; they persist between searches and are refilled.
constexpr int kTaskBlocks = 16;
PeakSearchTask peak_tasks[kTaskBlocks];

// Jobs tell the dispatcher that they are about to end, so that it need not sleep out a whole
// poll interval before handing their slot the next job.
std::mutex job_mutex;
std::condition_variable job_ended;
long long jobs_ended = 0;
std::atomic<bool> job_ending[kTaskBlocks];

// One job waiting for a slot.
struct RegionJob {
    int region;
    PeakJob kind;
    int chunk;
};

// Runs jobs on the free slots until none is left, each by `worker`. `next` picks (and removes)
// the job to run next from those ready, `fill` fills a slot's block for it, and `done` is told,
// on this thread, of every job that has finished (it may make more jobs ready). A slot is handed
// a job only when its busy flag is clear.
template <class Worker, class Next, class Fill, class Done>
void run_jobs(Worker worker, Next&& next, Fill&& fill, Done&& done)
{
    const int slots = std::clamp(thread_count, 1, kTaskBlocks);
    std::vector<std::optional<RegionJob>> running(static_cast<size_t>(slots));
    long long seen = 0;
    {
        std::lock_guard<std::mutex> lock(job_mutex);
        seen = jobs_ended;
    }
    for (;;) {
        for (int i = 0; i < slots; ++i) {
            auto& job = running[static_cast<size_t>(i)];
            if (job && thread_busy[i].load() == 0) {
                done(*job);
                job.reset();
            }
        }
        for (int i = 0; i < slots; ++i) {
            auto& job = running[static_cast<size_t>(i)];
            if (!job && thread_busy[i].load() == 0) {
                std::optional<RegionJob> j = next();
                if (!j)
                    continue;
                PeakSearchTask& task = peak_tasks[i];
                fill(task, *j);
                task.slot = i;
                job = j;
                job_ending[i].store(false);
                schedule_slot_task(i, [&task, i, worker] {
                    worker(&task);
                    job_ending[i].store(true);
                    {
                        std::lock_guard<std::mutex> lock(job_mutex);
                        ++jobs_ended;
                    }
                    job_ended.notify_one();
                });
            }
        }
        bool busy = false;
        for (const auto& job : running)
            busy = busy || job.has_value();
        if (!busy)
            break;
        // A job that has said it is ending clears its flag within moments: look again shortly.
        // Otherwise wait for one to end, looking again at least every millisecond.
        bool ending = false;
        for (int i = 0; i < slots; ++i)
            if (running[static_cast<size_t>(i)] && job_ending[i].load())
                ending = true;
        if (ending) {
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            continue;
        }
        std::unique_lock<std::mutex> lock(job_mutex);
        job_ended.wait_for(lock, std::chrono::milliseconds(1), [&] { return jobs_ended != seen; });
        seen = jobs_ended;
    }
    for (PeakSearchTask& t : peak_tasks)
        t = PeakSearchTask{};
}

// Points of a window that one levels job counts.
constexpr size_t level_chunk = size_t{1} << 17;
// The fewest points a piece of a whole-range scan is worth handing to a worker.
constexpr int min_scan_piece = 1 << 14;

// A job graph's bookkeeping for the noise estimates of windows: each window's spread and
// median, then its level counts in chunks, then `last` (the scan of a region, or nothing).
// `count(k)` gives window k's points.
template <class Count>
struct NoiseJobs {
    Count count;
    std::vector<RegionNoiseState>& states;
    std::vector<RegionJob>& ready;
    std::vector<int> pending;
    PeakJob last;

    void start(int k)
    {
        ready.push_back({k, PeakJob::spread, 0});
        ready.push_back({k, PeakJob::median, 0});
        pending[static_cast<size_t>(k)] = 2;
    }
    void finished(const RegionJob& j)
    {
        int& left = pending[static_cast<size_t>(j.region)];
        if (j.kind == PeakJob::spread || j.kind == PeakJob::median) {
            if (--left > 0)
                return;
            const size_t points = static_cast<size_t>(std::max(count(j.region), 0));
            const int chunks = static_cast<int>((points + level_chunk - 1) / level_chunk);
            states[static_cast<size_t>(j.region)].level_counts.assign(static_cast<size_t>(chunks),
                                                                      {});
            left = chunks;
            for (int c = 0; c < chunks; ++c)
                ready.push_back({j.region, PeakJob::levels, c});
        } else if (j.kind == PeakJob::levels) {
            if (--left == 0 && last == PeakJob::scan)
                ready.push_back({j.region, PeakJob::scan, 0});
        }
    }
};
// Clang before 17 deduces no template arguments for an aggregate by itself.
template <class Count>
NoiseJobs(Count, std::vector<RegionNoiseState>&, std::vector<RegionJob>&, std::vector<int>, PeakJob)
    -> NoiseJobs<Count>;

// The blocks' fields of a noise job over `points`, `count` points of a window `window` wide.
void fill_noise_job(PeakSearchTask& t, const RegionJob& j, const float* points, int count,
                    float window, RegionNoiseState* state)
{
    t.job = j.kind;
    t.points = points;
    t.count = count;
    t.region = j.region;
    t.window = window;
    t.chunk = j.chunk;
    t.chunk_begin = static_cast<size_t>(j.chunk) * level_chunk;
    t.chunk_end = std::min(t.chunk_begin + level_chunk, static_cast<size_t>(std::max(count, 0)));
    t.state = state;
}

// Runs job(0) .. job(count - 1) on the worker slots and returns when all have finished.
template <class Job>
void run_on_slots(int count, Job&& job)
{
    int handed = 0;
    run_jobs(
        [&job](PeakSearchTask* t) {
            job(t->region);
            return 0;
        },
        [&]() -> std::optional<RegionJob> {
            if (handed == count)
                return std::nullopt;
            return RegionJob{handed++, PeakJob::levels, 0};
        },
        [](PeakSearchTask& t, const RegionJob& j) { t.region = j.region; },
        [](const RegionJob&) {});
}

// How long a slot of a job graph spins, rather than sleeps, while it waits for the lock or for a
// job to end. A stage's serial part and its jobs take well under this. A slot that sleeps lets its
// processor go idle, and on a virtual machine an idle processor is handed back to the host:
// getting it back takes milliseconds, so a slot that slept mid-search came back only after the
// others had done its share.
constexpr auto graph_spin = std::chrono::milliseconds(2);

// Takes the lock, spinning up to graph_spin before it blocks.
void lock_spinning(std::unique_lock<std::mutex>& lock)
{
    const auto until = std::chrono::steady_clock::now() + graph_spin;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= until) {
            lock.lock();
            return;
        }
        std::this_thread::yield();
    }
}

// Runs a graph of jobs on the worker slots without a hand-over through the calling thread: each
// slot takes the next ready job itself, works it, and reports it done. `next` (which picks and
// removes a ready job) and `done` (which may make more ready) run under one lock on whichever slot
// got there; a slot that finds nothing ready waits for a job to end, and all return once nothing is
// ready or running.
template <class Work, class Next, class Done>
void run_job_graph(Work&& work, Next&& next, Done&& done)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<unsigned> ended{0};  // jobs done so far
    int running = 0;
    bool over = false;
    run_on_slots(std::clamp(thread_count, 1, kTaskBlocks), [&](int) {
        std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
        lock_spinning(lock);
        while (!over) {
            if (const std::optional<RegionJob> j = next()) {
                ++running;
                lock.unlock();
                work(*j);
                lock_spinning(lock);
                --running;
                done(*j);
                ended.fetch_add(1);
                changed.notify_all();
            } else if (running == 0) {
                over = true;
                changed.notify_all();
            } else {
                const unsigned seen = ended.load();
                lock.unlock();
                const auto until = std::chrono::steady_clock::now() + graph_spin;
                while (ended.load() == seen && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
                lock_spinning(lock);
                changed.wait(lock, [&] { return over || ended.load() != seen; });
            }
        }
    });
}

// Work that a long noise estimate's slots take on while they wait for its serial part: `count`
// jobs, job(0) .. job(count - 1), in any order, on any slot.
struct SideJobs {
    int count = 0;
    std::function<void(int)> job;
};

// The parts a long window's counting passes are cut into when one slot is kept for other work.
int median_parts(size_t n)
{
    const int slots = std::clamp(thread_count, 1, kTaskBlocks);
    return static_cast<int>(
        std::min<size_t>(static_cast<size_t>(std::max(slots - 1, 2)), n / level_chunk));
}

// noise_window_median of a long window, value for value, with its counting passes spread over
// the worker slots (KeyMedian). `alongside` runs on a slot of its own from the start to the end
// of both counting passes (its result is needed only after them), and the side jobs fill the
// slots that the passes leave free.
template <class Alongside>
double spread_median(const float* w, size_t n, Alongside&& alongside, const SideJobs& side)
{
    const int parts = median_parts(n);
    if (parts < 2) {
        alongside();
        for (int i = 0; i < side.count; ++i)
            side.job(i);
        return noise_window_median(w, n);
    }
    std::vector<std::vector<uint32_t>> storage;
    KeyMedian median(w, n, parts, storage);
    bool serial = false;

    // The job graph: the job alongside, the first pass's parts and the side jobs are ready at
    // once; the second pass's parts follow the first's and go before any side job left.
    std::deque<RegionJob> ready;
    ready.push_back({0, PeakJob::spread, 0});
    for (int p = 0; p < parts; ++p)
        ready.push_back({p, PeakJob::median, 0});
    for (int i = 0; i < side.count; ++i)
        ready.push_back({i, PeakJob::scan, 0});
    int first_left = parts;
    run_jobs(
        [&](PeakSearchTask* t) {
            if (t->job == PeakJob::spread)
                alongside();
            else if (t->job == PeakJob::median)
                median.first_pass(t->region);
            else if (t->job == PeakJob::levels)
                median.second_pass(t->region);
            else
                side.job(t->region);
            return 0;
        },
        [&]() -> std::optional<RegionJob> {
            if (ready.empty())
                return std::nullopt;
            const RegionJob j = ready.front();
            ready.pop_front();
            return j;
        },
        [](PeakSearchTask& t, const RegionJob& j) {
            t.job = j.kind;
            t.region = j.region;
        },
        [&](const RegionJob& j) {
            if (j.kind != PeakJob::median || --first_left > 0)
                return;
            serial = !median.between();
            if (serial)
                return;
            for (int p = parts; p-- > 0;)
                ready.push_front(RegionJob{p, PeakJob::levels, 0});
        });
    if (serial)
        return noise_window_median(w, n);
    return median.value();
}

// CalculateNoise with its window's work spread over the worker slots: the same estimate, value
// for value. `width` is a noise window setting (a float value). The side jobs run meanwhile,
// all of them before it returns.
double spread_calculate_noise(const ScanParams& sp, double centre, float width, double* sigma,
                              const SideJobs& side = {})
{
    *sigma = 0;
    size_t first = 0, count = 0;
    auto run_side = [&] {
        if (side.count > 0)
            run_on_slots(side.count, side.job);
    };
    if (!noise_window_points(&sp, centre, width, &first, &count)) {
        run_side();
        return 0.0;
    }
    const float* w = sp.data.data() + first;
    // With one worker, or a window of one job's share, the hand-overs would only cost time.
    if (count <= level_chunk || thread_count <= 1) {
        run_side();
        return histogram_noise(w, count, width / 2.0, sigma);
    }
    const double half_width = width / 2.0;
    // The standard deviation's two passes are serial: on a slot of their own while the others
    // count for the median.
    double step = 0;
    const double median = spread_median(
        w, count, [&] { step = noise_level_step(w, count, half_width); }, side);
    const size_t chunks = (count + level_chunk - 1) / level_chunk;
    std::vector<std::array<long long, noise_histogram_levels + 1>> parts(chunks);
    const LevelKeyTable table(noise_level_keys(median, step));
    run_on_slots(static_cast<int>(chunks), [&](int c) {
        auto& part = parts[static_cast<size_t>(c)];
        part.fill(0);
        const size_t b = static_cast<size_t>(c) * level_chunk;
        count_by_level_keys(w + b, std::min(level_chunk, count - b), table, part.data());
    });
    NoiseLevelCounts counts = {};
    for (const auto& part : parts)
        for (size_t k = 0; k < part.size(); ++k)
            counts[k] += part[k];
    return noise_from_level_counts(counts, median, step, sigma);
}

}  // namespace

namespace {

// ---- segments and regions ----------------------------------------------------------

// The two searches that share the segments, the whole-range scan and the output.
enum class SearchKind {
    regions,  // the regions are searched on the worker slots
    windows,  // the workers estimate the windows' noise, one scan runs on the calling thread
};

struct SearchState {
    const ScanParams& sp;
    const PeakSearchSettings& st;
    const PeakSearchContext& ctx;
    PeakSearchResult& out;
    SearchKind kind;
    std::vector<PeakRecord> scan_order;  // every accepted peak, in scan order
};

enum class SegmentEnd { ok, baseline_too_high, range_error };

void range_error(SearchState& s)
{
    s.out.messages.push_back({s.kind == SearchKind::regions ? "*Operator Error" : "Operator Error",
                              "Incorrect Mass Range"});
}

// An apex of a single scan over the spectrum's own points, as a record: the half-height width
// by the whole-range rules and the S/N against the noise given.
PeakRecord single_scan_peak(const ScanParams& sp, const float* y, int n, const Apex& ap,
                            double baseline, double sigma)
{
    const Centroid c = centroid_of(ap);
    double left, right;
    whole_range_half_height(y, n, ap.a, ap.v, &left, &right);
    PeakRecord p;
    p.height = c.height;
    p.position = c.position;
    p.mz = mz_at(sp, c.position);
    p.frequency = freq_at(sp, c.position);
    p.fwhm = std::fabs(mz_at(sp, right) - mz_at(sp, left));
    p.flag = 0;
    p.sn = (c.height - baseline) / sigma;
    return p;
}

// The limits of the whole-range scan from its noise estimate.
ScanLimits whole_range_limits(const SearchState& S, double baseline, double sigma)
{
    if (S.st.sn_mode)
        return {S.st.sn_threshold * sigma + baseline, S.st.noise_factor * sigma + baseline};
    // The user's thresholds only decide the baseline stop; the scan's limits come from the noise.
    // The windowed search keeps the shoulder factor for the top limit.
    return {3.0 * sigma + baseline,
            (S.kind == SearchKind::regions ? 1.5 : S.st.noise_factor) * sigma + baseline};
}

// A segment the scan took under limits a little below the true ones: its apex's record (all but
// the S/N) and what its segment was tested on.
struct Candidate {
    PeakRecord record;
    ScanApex apex;
};

// The buffers of the whole-range search on the worker slots, kept from one search to the next
// by the thread that runs it: fresh pages are faulted in one by one, which costs more than the
// counting that fills them.
struct WholeRangeBuffers {
    std::vector<std::vector<uint32_t>> median_counts;
    std::vector<uint32_t> high_counts;            // the window's counts by the keys' high 16 bits
    std::vector<uint8_t> marked;                  // the high values whose points are gathered
    std::vector<std::vector<uint32_t>> gathered;  // each part's keys of those points
    std::vector<std::vector<long long>> level_counts;
    std::vector<ScanMasks> masks;
    std::vector<std::vector<Candidate>> found;
    std::vector<Candidate> in_order;
};

// The true noise estimate of the whole-range search and its scan limits.
struct TrueNoise {
    double baseline = 0;
    double sigma = 0;
    ScanLimits limits;
};

// The stages of the whole-range search's job graph, in the order they become ready; `chunk` of a
// job holds its stage.
enum AlongsideStage : int { high_keys, low_keys, levels, masks, masks_and_scan, scan };

// The job graph of whole_range_alongside: what its stages' jobs read and write, and the graph's
// bookkeeping. The jobs (`work`) run on the worker slots; `next` and `done` run under the graph's
// lock.
struct AlongsideGraph {
    enum class Masks { waiting, building, built };
    static constexpr int L = noise_histogram_levels;
    static constexpr int middle = L / 2;

    SearchState& S;
    const float* y;  // the spectrum's points
    int s, e, n;
    const float* w;  // the noise window's points
    size_t nw;
    double half_width;
    double min_width;
    int parts;      // of the median's passes, whole blocks of the deviation's sums each
    size_t blocks;  // of the deviation's sums
    size_t chunks;  // of the level counts when the points are not gathered
    size_t pieces_count;
    WholeRangeBuffers& buffers;
    KeyMedian median;
    // Each part's sums of its points less the first point of the window, and of their squares.
    std::vector<std::array<double, 2>> sums;
    double shift;
    // The deviation's level step, from its sums block by block (noise_level_step's value): the
    // sums by the median's first pass, the squares by its second.
    std::vector<double> block_sums, block_squares_of;
    double mean = 0, step = 0;
    double estimated_median = 0, estimated_step = 0;
    std::optional<LevelKeyTable> table;
    std::array<uint32_t, L> estimated_keys{};
    std::vector<ScanPiece> pieces;
    std::vector<Masks> masks_state;
    ScanLimits scanned;  // the limits the pieces scan with
    bool limits_known = false, given_up = false;
    // Where the levels may fall is known once the median's high bits are: the points of those
    // high values are gathered by the median's second pass, so that the level counts need not
    // read the window again. The others' counts follow from the counts of their high bits.
    bool gathering = false;
    std::vector<size_t> gathered_count;
    // Urgent jobs go to the front, the masks fill the slots meanwhile.
    std::deque<RegionJob> ready;
    int left, scans_left;  // jobs of the stage in hand, pieces not yet scanned

    AlongsideGraph(SearchState& search, int first, int end, int readable, const float* window,
                   size_t count, double width, int part_count, int pieces_wanted,
                   WholeRangeBuffers& kept)
        : S(search), y(search.sp.data.data()), s(first), e(end), n(readable), w(window), nw(count),
          half_width(width / 2.0), min_width(search.st.min_peak_width), parts(part_count),
          blocks((count + noise_step_block - 1) / noise_step_block),
          chunks((count + level_chunk - 1) / level_chunk),
          pieces_count(static_cast<size_t>(pieces_wanted)), buffers(kept),
          median(window, count, part_count, kept.median_counts),
          sums(static_cast<size_t>(part_count)), shift(window[0]), block_sums(blocks),
          block_squares_of(blocks), pieces(pieces_count), masks_state(pieces_count, Masks::waiting),
          gathered_count(static_cast<size_t>(part_count), 0), left(part_count),
          scans_left(pieces_wanted)
    {
        median.align = noise_step_block;
        buffers.masks.resize(pieces_count);
        buffers.found.resize(pieces_count);
        for (auto& list : buffers.found)
            list.clear();
        for (size_t k = 0; k < pieces_count; ++k) {
            const long long span = e - s;
            pieces[k].begin =
                s + static_cast<int>(span * static_cast<long long>(k) / pieces_wanted);
            pieces[k].end =
                s + static_cast<int>(span * static_cast<long long>(k + 1) / pieces_wanted);
        }
        buffers.in_order.clear();
        for (int p = 0; p < parts; ++p)
            ready.push_back(job(p, high_keys));
        for (size_t k = 0; k < pieces_count; ++k)
            ready.push_back(job(static_cast<int>(k), masks));
    }

    static RegionJob job(int index, AlongsideStage stage)
    {
        return RegionJob{index, PeakJob::scan, stage};
    }
    void urgent(int count, AlongsideStage stage)
    {
        for (int i = count; i-- > 0;)
            ready.push_front(job(i, stage));
    }
    void give_up()
    {
        given_up = true;
        ready.clear();
    }

    // Runs the graph; false where the search cannot go on this way.
    bool run()
    {
        run_job_graph([this](const RegionJob& j) { work(j); }, [this] { return next(); },
                      [this](const RegionJob& j) { done(j); });
        return !given_up && scans_left == 0;
    }

    std::optional<RegionJob> next()
    {
        if (ready.empty())
            return std::nullopt;
        const RegionJob j = ready.front();
        ready.pop_front();
        if (j.chunk == masks || j.chunk == masks_and_scan)
            masks_state[static_cast<size_t>(j.region)] = Masks::building;
        return j;
    }

    void work(const RegionJob& j)
    {
        const auto k = static_cast<size_t>(j.region);
        switch (j.chunk) {
        case high_keys: count_high_keys(j.region); break;
        case low_keys:
            if (gathering)
                gather_part(j.region);
            else
                count_low_keys(j.region);
            break;
        case levels: count_levels(k); break;
        case masks:
        case masks_and_scan:
        case scan:
            if (j.chunk != scan)
                build_piece_masks(y, e, pieces[k], &buffers.masks[k]);
            if (j.chunk != masks)
                scan_piece(y, s, e, min_width, scanned.peak, scanned.top, buffers.masks[k],
                           pieces[k],
                           [&](const ScanApex& ap) { buffers.found[k].push_back(record_of(ap)); });
            break;
        default: break;
        }
    }

    void done(const RegionJob& j)
    {
        switch (j.chunk) {
        case high_keys: high_keys_done(); break;
        case low_keys: low_keys_done(); break;
        case levels: levels_done(); break;
        case masks:
            masks_state[static_cast<size_t>(j.region)] = Masks::built;
            if (limits_known)
                ready.push_front(job(j.region, scan));
            break;
        case masks_and_scan:
        case scan: piece_scanned(); break;
        default: break;
        }
    }

    Candidate record_of(const ScanApex& ap) const
    {
        return Candidate{single_scan_peak(S.sp, y, n, ap, 0.0, 1.0), ap};
    }

    // The median's first pass over a part and, on the same reading of its points, the
    // deviation's sums.
    void count_high_keys(int part)
    {
        const float* const points = w;
        const double first_point = shift;
        median.counts[static_cast<size_t>(part)].assign(KeyMedian::buckets, 0u);
        size_t b, end;
        median.range(part, &b, &end);
        // Four sums of each kind, so that the additions do not wait on one another; block by
        // block with the counts, so that the points are read once.
        double sum[4] = {}, squares[4] = {};
        // The deviation's own sum of the block in hand, point after point.
        double block_sum = 0.0;
        constexpr size_t block = 4096;
        for (size_t first = b; first < end; first += block) {
            const size_t last = std::min(end, first + block);
            median.count_high(part, first, last);
            size_t i = first;
            for (; i + 4 <= last; i += 4)
                for (size_t j = 0; j < 4; ++j) {
                    const double v = static_cast<double>(points[i + j]);
                    block_sum += v;
                    const double d = v - first_point;
                    sum[j] += d;
                    squares[j] += d * d;
                }
            for (; i < last; ++i) {
                const double v = static_cast<double>(points[i]);
                block_sum += v;
                const double d = v - first_point;
                sum[0] += d;
                squares[0] += d * d;
            }
            // A part holds whole blocks, and 4096 divides a block.
            if (last % noise_step_block == 0 || last == nw) {
                block_sums[(last - 1) / noise_step_block] = block_sum;
                block_sum = 0.0;
            }
        }
        sums[static_cast<size_t>(part)] = {(sum[0] + sum[1]) + (sum[2] + sum[3]),
                                           (squares[0] + squares[1]) + (squares[2] + squares[3])};
    }

    // The median's second pass over a part and the deviation's squares.
    void count_low_keys(int part)
    {
        std::vector<uint32_t>& c = median.counts[static_cast<size_t>(part)];
        c.assign(median.two ? 2 * KeyMedian::buckets : KeyMedian::buckets, 0u);
        const double mean_of_window = mean;
        size_t b, end;
        median.range(part, &b, &end);
        for (size_t at = b; at < end; at += noise_step_block) {
            const size_t count = std::min(end - at, noise_step_block);
            double squares = 0.0;
            median.count_low(w + at, count, c.data(), [&](float v) {
                const double d = static_cast<double>(v) - mean_of_window;
                squares += d * d;
            });
            block_squares_of[at / noise_step_block] = squares;
        }
    }

    // count_low_keys that also gathers the keys of the points whose high values are marked.
    void gather_part(int p)
    {
        const float* const points = w;
        const double mean_of_window = mean;
        const auto part = static_cast<size_t>(p);
        std::vector<uint32_t>& g = buffers.gathered[part];
        const uint8_t* marked = buffers.marked.data();
        size_t b, end;
        median.range(p, &b, &end);
        // Every key is stored, the next one overwriting it unless its high value is marked: no
        // branch on which points those are.
        size_t m = 0;
        for (size_t at = b; at < end; at += noise_step_block) {
            const size_t last = std::min(end, at + noise_step_block);
            double squares = 0.0;
            for (size_t i = at; i < last; ++i) {
                const double d = static_cast<double>(points[i]) - mean_of_window;
                squares += d * d;
                const uint32_t key = float_key(points[i]);
                g[m] = key;
                m += marked[key >> 16];
            }
            block_squares_of[at / noise_step_block] = squares;
        }
        gathered_count[part] = m;
        std::vector<uint32_t>& c = median.counts[part];
        c.assign(median.two ? 2 * KeyMedian::buckets : KeyMedian::buckets, 0u);
        for (size_t j = 0; j < m; ++j) {
            const uint32_t key = g[j];
            if ((key >> 16) == median.upper.high)
                ++c[key & 0xffffu];
            else if (median.two && (key >> 16) == median.lower.high)
                ++c[KeyMedian::buckets + (key & 0xffffu)];
        }
    }

    // The level counts of a part's gathered points, or of a chunk of the window.
    void count_levels(size_t k)
    {
        std::vector<long long>& c = buffers.level_counts[k];
        c.assign(table->keys.size(), 0);
        if (gathering) {
            count_gathered(buffers.gathered[k].data(), gathered_count[k], c.data());
            return;
        }
        const size_t b = k * level_chunk;
        count_inside_level_keys(w + b, std::min(level_chunk, nw - b), *table, c.data());
    }

    void count_gathered(const uint32_t* points, size_t m, long long* counts) const
    {
        const size_t K = table->keys.size();
        const uint32_t* keys = table->keys.data();
        const uint16_t* by_high = table->by_high.data();
        std::vector<long long> part(4 * K, 0);
        for (size_t j = 0; j < m; ++j) {
            const uint32_t key = points[j];
            size_t i = by_high[key >> 16] & ~LevelKeyTable::key_inside;
            i += static_cast<size_t>(keys[i] <= key);
            while (keys[i] <= key)
                ++i;
            ++part[(j & 3) * K + i];
        }
        for (size_t i = 0; i < K; ++i)
            counts[i] += part[i] + part[K + i] + part[2 * K + i] + part[3 * K + i];
    }

    // The first pass is over: the median's high values, the window's mean and the estimated
    // level step; the second pass follows.
    void high_keys_done()
    {
        if (--left > 0)
            return;
        if (!median.between()) {
            give_up();
            return;
        }
        mean = noise_mean_from_blocks(block_sums.data(), blocks, nw);
        // The totals serve the level counts too; the second pass starts its counts afresh.
        std::swap(buffers.high_counts, median.counts[0]);
        double sum = 0, squares = 0;
        for (const auto& part : sums) {
            sum += part[0];
            squares += part[1];
        }
        const auto count = static_cast<double>(nw);
        const double variance = (squares - sum * sum / count) / (count - 1.0);
        estimated_step = std::sqrt(std::max(0.0, variance)) / half_width;
        gathering = mark_levels();
        left = parts;
        urgent(parts, low_keys);
    }

    // Marks the high values where the levels may fall, whatever the median's low bits, and sizes
    // the parts' lists; false when those hold too many points to be worth gathering.
    bool mark_levels()
    {
        std::vector<uint8_t>& marked = buffers.marked;
        marked.assign(KeyMedian::buckets, 0);
        const double low = key_float(median.lower.high << 16);
        const double high = key_float((median.upper.high << 16) | 0xffffu);
        for (int k = 0; k < L; ++k) {
            const double a = low + (k - middle) * estimated_step,
                         b = high + (k - middle) * estimated_step;
            // Far wider than the estimate's rounding.
            const double slack = 1e-6 * (std::fabs(a) + std::fabs(b) + L * estimated_step);
            const uint32_t first = level_key(std::max(0.0, std::min(a, b) - slack)) - 1;
            const uint32_t last = level_key(std::max(0.0, std::max(a, b) + slack)) + 1;
            if (!std::isfinite(slack))
                return false;
            for (uint32_t h = first >> 16; h <= (last >> 16); ++h)
                marked[h] = 1;
        }
        marked[median.lower.high] = 1;
        marked[median.upper.high] = 1;
        size_t total = 0;
        std::vector<size_t> per_part(static_cast<size_t>(parts), 0);
        for (size_t h = 0; h < KeyMedian::buckets; ++h) {
            if (!marked[h])
                continue;
            total += buffers.high_counts[h];
            for (size_t p = 1; p < static_cast<size_t>(parts); ++p)
                per_part[p] += median.counts[p][h];
        }
        if (total > nw / 4)
            return false;
        size_t others = 0;
        for (size_t p = 1; p < static_cast<size_t>(parts); ++p)
            others += per_part[p];
        per_part[0] = total - others;
        buffers.gathered.resize(static_cast<size_t>(parts));
        for (size_t p = 0; p < static_cast<size_t>(parts); ++p)
            buffers.gathered[p].resize(per_part[p] + 1);  // room for the last key overwritten
        return true;
    }

    // The second pass is over: the median, the step and the table of the keys to count at; the
    // level counts follow.
    void low_keys_done()
    {
        if (--left > 0)
            return;
        step = noise_step_from_blocks(block_squares_of.data(), blocks, nw, half_width);
        estimated_median = median.value();
        estimated_keys = noise_level_keys(estimated_median, estimated_step);
        // Each estimated level's key and its two neighbours: a true level's key that is one
        // of them is counted exactly.
        std::vector<uint32_t> keys;
        keys.reserve(3 * L);
        for (uint32_t key : estimated_keys) {
            if (key > 0)
                keys.push_back(key - 1);
            keys.push_back(key);
            if (key < std::numeric_limits<uint32_t>::max() - 1)
                keys.push_back(key + 1);
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        table.emplace(keys);
        // Only a key inside a high value that was not gathered would be missed.
        for (uint32_t key : keys)
            if ((key & 0xffffu) != 0 && gathering && !buffers.marked[key >> 16]) {
                give_up();
                return;
            }
        const size_t jobs = gathering ? static_cast<size_t>(parts) : chunks;
        buffers.level_counts.resize(jobs);
        left = static_cast<int>(jobs);
        urgent(left, levels);
    }

    // The level counts are in: the limits to scan with, and every piece's scan goes first.
    void levels_done()
    {
        if (--left > 0)
            return;
        estimate_limits();
        for (size_t p = pieces_count; p-- > 0;) {
            if (masks_state[p] == Masks::built) {
                ready.push_front(job(static_cast<int>(p), scan));
            } else if (masks_state[p] == Masks::waiting) {
                const auto at = std::find_if(ready.begin(), ready.end(), [&](const RegionJob& r) {
                    return r.chunk == masks && r.region == static_cast<int>(p);
                });
                if (at != ready.end())
                    ready.erase(at);
                ready.push_front(job(static_cast<int>(p), masks_and_scan));
            }
        }
    }

    // The counts at the table's keys: the jobs' and those of the high values counted by neither.
    std::vector<long long> key_counts() const
    {
        std::vector<long long> counts(table->keys.size(), 0);
        for (const auto& c : buffers.level_counts)
            for (size_t i = 0; i < c.size(); ++i)
                counts[i] += c[i];
        if (!gathering) {
            add_outside_level_keys(*table, buffers.high_counts.data(), counts.data());
            return counts;
        }
        for (size_t h = 0; h < KeyMedian::buckets; ++h)
            if (!buffers.marked[h])
                counts[table->by_high[h] & ~LevelKeyTable::key_inside] += buffers.high_counts[h];
        return counts;
    }

    // The estimate of the noise from the counts at the estimated levels, and the limits to scan
    // with: a little below its own, which are those of the true estimate within rounding.
    void estimate_limits()
    {
        const std::vector<long long> counts = key_counts();
        NoiseLevelCounts first_above = {};
        double sigma = 0, baseline = 0;
        if (levels_from_key_counts(*table, counts.data(), estimated_keys, first_above))
            baseline =
                noise_from_level_counts(first_above, estimated_median, estimated_step, &sigma);
        const ScanLimits own = whole_range_limits(S, baseline, sigma);
        const double margin = 1e-6 * (std::fabs(baseline) + 100.0 * std::fabs(sigma) +
                                      100.0 * std::fabs(estimated_step));
        scanned = {own.peak - margin, own.top - margin};
        limits_known = true;
    }

    // A piece is scanned; after the last, the pieces are joined into the one scan while the
    // deviation runs on.
    void piece_scanned()
    {
        if (--scans_left > 0)
            return;
        std::vector<Candidate>& in_order = buffers.in_order;
        join_pieces(
            y, s, e, min_width, scanned.peak, scanned.top, pieces,
            [&](size_t piece, int a) {
                const auto& list = buffers.found[piece];
                const auto from = std::lower_bound(
                    list.begin(), list.end(), a,
                    [](const Candidate& c, int start) { return c.apex.a < start; });
                in_order.insert(in_order.end(), from, list.end());
            },
            [&](const ScanApex& ap) { in_order.push_back(record_of(ap)); });
    }

    // The true estimate from the counts at the estimated levels, and its limits; nullopt where
    // the counts do not give it or the pieces scanned with limits above them.
    std::optional<TrueNoise> true_noise() const
    {
        const std::array<uint32_t, L> true_keys = noise_level_keys(estimated_median, step);
        const std::vector<long long> counts = key_counts();
        NoiseLevelCounts first_above = {};
        if (!levels_from_key_counts(*table, counts.data(), true_keys, first_above))
            return std::nullopt;
        TrueNoise t;
        t.baseline = noise_from_level_counts(first_above, estimated_median, step, &t.sigma);
        t.limits = whole_range_limits(S, t.baseline, t.sigma);
        if (!(t.limits.peak >= scanned.peak && t.limits.top >= scanned.top))
            return std::nullopt;
        return t;
    }
};

// The candidates that the true limits take, as the scan tests them, with their S/N against the
// true noise; the list grows once.
void keep_taken(SearchState& S, std::vector<Candidate>& in_order, int e, const TrueNoise& noise)
{
    const ScanLimits& limits = noise.limits;
    const double min_width = S.st.min_peak_width;
    auto taken = [&](const Candidate& c) {
        const ScanApex& ap = c.apex;
        const bool skip = (ap.b < e - 3) & ((ap.b - ap.a + 1 < min_width) | (ap.t < limits.top));
        return !skip && ap.top > limits.peak;
    };
    S.scan_order.reserve(S.scan_order.size() + static_cast<size_t>(std::count_if(
                                                   in_order.begin(), in_order.end(), taken)));
    for (Candidate& c : in_order) {
        if (!taken(c))
            continue;
        c.record.sn = (c.record.height - noise.baseline) / noise.sigma;
        S.scan_order.push_back(c.record);
    }
}

// The whole-range search on the worker slots: the standard deviation's passes block by block
// (CalculateNoise's, value for value, as the S/N values depend on it) and, alongside them, the
// median's counting passes, the level counts at the levels of a deviation summed in parts, and
// the scan in pieces with limits a little below those of that estimate. Once the deviation is
// known the true levels' counts follow from those (each true level's key lies
// beside its estimate's or where no point lies), and the apexes are narrowed to the true limits:
// the noise and the list are the plain search's, bit for bit. nullopt, with nothing changed,
// where that cannot be shown (a window holding infinities or NaNs, a level that moved too far, a
// limit below the one scanned with): the caller then takes the plain way.
std::optional<SegmentEnd> whole_range_alongside(SearchState& S, int s, int e, double peak_limit,
                                                int n, const float* w, size_t nw, double width,
                                                double centre)
{
    const int slots = std::clamp(thread_count, 1, kTaskBlocks);
    // The median's passes in parts of whole blocks of the deviation's sums, which they take
    // along.
    const size_t blocks = (nw + noise_step_block - 1) / noise_step_block;
    const int parts =
        static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(slots, 2)), blocks));
    const int pieces_wanted = std::min(2 * slots, (e - s) / min_scan_piece);
    if (parts < 2 || pieces_wanted < 2)
        return std::nullopt;
    // The calling thread's buffers, which the graph holds by reference: a thread_local named in
    // its jobs would be each worker's own.
    thread_local WholeRangeBuffers kept;
    AlongsideGraph graph(S, s, e, n, w, nw, width, parts, pieces_wanted, kept);
    if (!graph.run())
        return std::nullopt;
    const std::optional<TrueNoise> noise = graph.true_noise();
    if (!noise)
        return std::nullopt;
    S.out.noise_windows.push_back({static_cast<float>(noise->baseline),
                                   static_cast<float>(noise->sigma), static_cast<float>(centre)});
    if (!S.st.sn_mode && noise->baseline > peak_limit)
        return SegmentEnd::baseline_too_high;
    keep_taken(S, kept.in_order, e, *noise);
    return SegmentEnd::ok;
}

SegmentEnd search_whole_range(SearchState& S, int s, int e, double peak_limit, int n)
{
    const ScanParams& sp = S.sp;
    const float* y = sp.data.data();
    const double m1 = mz_at(sp, s), m2 = mz_at(sp, e);
    // With several slots the scan runs in pieces, whose tests (which do not depend on the noise)
    // the slots work out while the noise estimate waits on its serial part.
    const int slots = std::clamp(thread_count, 1, kTaskBlocks);
    const bool in_range = s <= n && e - s >= 3;
    const int pieces_wanted = in_range ? std::min(4 * slots, (e - s) / min_scan_piece) : 0;
    const bool in_pieces = slots > 1 && pieces_wanted >= 2;
    const auto pieces_count = in_pieces ? static_cast<size_t>(pieces_wanted) : size_t{0};
    std::vector<ScanPiece> pieces(pieces_count);
    std::vector<ScanMasks> masks(pieces_count);
    for (size_t k = 0; k < pieces_count; ++k) {
        pieces[k].begin =
            s + static_cast<int>((static_cast<long long>(e - s) * static_cast<long long>(k)) /
                                 pieces_wanted);
        pieces[k].end =
            s + static_cast<int>((static_cast<long long>(e - s) * static_cast<long long>(k + 1)) /
                                 pieces_wanted);
    }
    const SideJobs side{static_cast<int>(pieces_count), [&](int k) {
                            const auto i = static_cast<size_t>(k);
                            build_piece_masks(y, e, pieces[i], &masks[i]);
                        }};
    double sigma = 0;
    const double centre = (m1 + m2) / 2.0;
    if (in_pieces) {
        size_t first = 0, count = 0;
        if (noise_window_points(&sp, centre, S.st.noise_window, &first, &count))
            if (const auto end =
                    whole_range_alongside(S, s, e, peak_limit, n, sp.data.data() + first, count,
                                          S.st.noise_window, centre))
                return *end;
    }
    const double baseline = spread_calculate_noise(sp, centre, S.st.noise_window, &sigma, side);
    S.out.noise_windows.push_back(
        {static_cast<float>(baseline), static_cast<float>(sigma), static_cast<float>(centre)});
    if (!S.st.sn_mode && baseline > peak_limit)
        return SegmentEnd::baseline_too_high;
    if (s > n || e - s < 3) {
        range_error(S);
        return SegmentEnd::range_error;
    }
    const ScanLimits limits = whole_range_limits(S, baseline, sigma);
    const double PL = limits.peak, TL = limits.top;
    auto record = [&](const Apex& ap) { return single_scan_peak(sp, y, n, ap, baseline, sigma); };
    if (!in_pieces) {
        masked_peak_scan(y, s, e, S.st.min_peak_width, PL, TL,
                         [&](const Apex& ap) { S.scan_order.push_back(record(ap)); });
        return SegmentEnd::ok;
    }
    // The scan in pieces on the workers, joined here into the one scan (peak_scan.h): the same
    // peaks, in the same order.
    std::vector<std::vector<PeakRecord>> found(pieces_count);
    std::vector<std::vector<int>> found_starts(pieces_count);  // each peak's segment start
    size_t handed = 0;
    run_jobs(
        [&](PeakSearchTask* t) {
            const auto k = static_cast<size_t>(t->region);
            scan_piece(y, s, e, S.st.min_peak_width, PL, TL, masks[k], pieces[k],
                       [&](const Apex& ap) {
                           found[k].push_back(record(ap));
                           found_starts[k].push_back(ap.a);
                       });
            return 0;
        },
        [&]() -> std::optional<RegionJob> {
            if (handed == pieces_count)
                return std::nullopt;
            return RegionJob{static_cast<int>(handed++), PeakJob::scan, 0};
        },
        [](PeakSearchTask& t, const RegionJob& j) { t.region = j.region; },
        [](const RegionJob&) {});
    join_pieces(
        y, s, e, S.st.min_peak_width, PL, TL, pieces,
        [&](size_t k, int a) {
            const auto& starts = found_starts[k];
            const auto from = std::lower_bound(starts.begin(), starts.end(), a) - starts.begin();
            S.scan_order.insert(S.scan_order.end(), found[k].begin() + from, found[k].end());
        },
        [&](const Apex& ap) { S.scan_order.push_back(record(ap)); });
    return SegmentEnd::ok;
}

// A range cut into noise windows W m/z wide, each serving a slice half as wide: its ends in m/z,
// how many windows it takes (unrounded) and the way m/z runs.
struct WindowSpan {
    double W;
    double m_start;
    double m_end;
    double exact;
    double dir;
    double lowmz;  // the lowest m/z the bandwidth allows

    // An m/z held within the bandwidth where m/z falls as the index rises.
    double held(double mz) const { return dir > 0 ? std::max(lowmz, mz) : mz; }
};

WindowSpan window_span(const SearchState& S, int s, int e)
{
    const ScanParams& sp = S.sp;
    WindowSpan w{};
    w.W = S.st.noise_window;
    w.m_start = mz_at(sp, s);
    w.m_end = mz_at(sp, e);
    w.exact = 2.0 * std::fabs(w.m_end - w.m_start) / w.W;
    // m/z falls as the index rises except with the reference above the signal.
    w.dir = w.m_start >= w.m_end ? 1.0 : -1.0;
    w.lowmz = mz_of_freq(sp, sp.bandwidth);
    return w;
}

// One noise window of the windowed search: the points from `first` on, and the centre of the
// slice it serves.
struct WindowPlan {
    long long first = 0;
    int count = 0;
    float centre = 0;
};

SegmentEnd search_windows(SearchState& S, int s, int e, double peak_limit, double top_limit, int n)
{
    const ScanParams& sp = S.sp;
    const WindowSpan span = window_span(S, s, e);
    const double W = span.W, dir = span.dir;
    if (s > n || e - s < 3 || !std::isfinite(span.exact) || span.exact > n) {
        range_error(S);
        return SegmentEnd::range_error;
    }
    const int R = static_cast<int>(std::ceil(span.exact));

    // Window k starts at p_k and reaches W away in m/z; it serves the slice W/2 wide from p_k.
    std::vector<WindowPlan> plans(static_cast<size_t>(R));
    long long p = s;
    for (WindowPlan& w : plans) {
        const double mk = mz_at(sp, static_cast<double>(p));
        const long long far = to_index(std::ceil(spoint_of_mz(sp, span.held(mk - dir * W))));
        const long long first = std::clamp<long long>(std::min(p, far), 0, n);
        const long long last = std::clamp<long long>(std::max(p, far), 0, n);
        w.first = first;
        w.count = static_cast<int>(last - first);
        w.centre = static_cast<float>(mk - dir * W / 4.0);
        p = to_index(std::ceil(spoint_of_mz(sp, span.held(mk - dir * W / 2.0))));
    }

    // The workers estimate every window's noise, reading the spectrum in place: the calling
    // thread waits without processing events, so nothing changes it meanwhile.
    std::vector<NoiseWindow> noise(static_cast<size_t>(R));
    std::vector<RegionNoiseState> states(static_cast<size_t>(R));
    std::vector<RegionJob> ready;
    NoiseJobs jobs{[&plans](int k) { return plans[static_cast<size_t>(k)].count; }, states, ready,
                   std::vector<int>(static_cast<size_t>(R), 0), PeakJob::scan};
    for (int k = 0; k < R; ++k) {
        if (static_cast<size_t>(plans[static_cast<size_t>(k)].count) <= level_chunk)
            ready.push_back({k, PeakJob::whole_region, 0});
        else
            jobs.start(k);
    }
    run_jobs(
        NoiseCalThread0,
        [&]() -> std::optional<RegionJob> {
            if (ready.empty())
                return std::nullopt;
            const RegionJob j = ready.front();
            ready.erase(ready.begin());
            return j;
        },
        [&](PeakSearchTask& t, const RegionJob& j) {
            const WindowPlan& w = plans[static_cast<size_t>(j.region)];
            fill_noise_job(t, j, sp.data.data() + w.first, w.count, static_cast<float>(W),
                           &states[static_cast<size_t>(j.region)]);
            t.centre = w.centre;
            t.offset = static_cast<int>(w.first);
            t.spectrum = &sp;
            t.noise = &noise[static_cast<size_t>(j.region)];
        },
        [&](const RegionJob& j) { jobs.finished(j); });
    S.out.noise_windows.insert(S.out.noise_windows.end(), noise.begin(), noise.end());

    // One scan on this thread. Until it has chosen a window, the noise is window 0's.
    NoiseWindow in_use = noise.front();
    bool chosen = false;
    double reference_centre = in_use.centre;
    ScanLimits limits{peak_limit, top_limit};
    auto noise_limits = [&] {
        if (S.st.sn_mode) {
            limits.peak = S.st.sn_threshold * in_use.sigma + in_use.baseline;
            limits.top = S.st.noise_factor * in_use.sigma + in_use.baseline;
        }
    };
    noise_limits();
    // A window is taken again only once the scan has left its slice by W/4.
    auto choose_window = [&](int valley) {
        const double m = mz_at(sp, valley + 1.0);
        if (chosen && dir * (reference_centre - m) <= W / 4.0)
            return;
        chosen = true;
        auto next = std::find_if(noise.begin(), noise.end(), [&](const NoiseWindow& w) {
            return dir * (w.centre - m) < W / 4.0;
        });
        if (next != noise.end()) {
            in_use = *next;
            reference_centre = in_use.centre;
        } else {
            reference_centre = m - dir * W / 4.0;
        }
        if (S.ctx.process_events)
            S.ctx.process_events();
        noise_limits();
    };
    const float* y = sp.data.data();
    peak_scan(y, s, e, S.st.min_peak_width, 3, limits, choose_window, [&](const Apex& ap) {
        S.scan_order.push_back(single_scan_peak(sp, y, n, ap, in_use.baseline, in_use.sigma));
    });
    return SegmentEnd::ok;
}

// One region's plan, computed on the calling thread before its task is scheduled.
struct RegionPlan {
    long long first = 0;  // spectrum index of the copy's first point
    int count = 0;
    int start = 0;
    int end = 0;
    float centre = 0;
};

// The regions of a range: region k starts W/2 further along than region k-1, and its window
// reaches from W/4 before its slice to 3W/4 after it.
std::vector<RegionPlan> plan_regions(const ScanParams& sp, const WindowSpan& span, int R, int n)
{
    const double W = span.W, dir = span.dir, m_start = span.m_start, m_end = span.m_end;
    std::vector<RegionPlan> plans(R);
    for (int k = 0; k < R; ++k) {
        const double mk = m_start - dir * k * W / 2.0;
        const double near_mz = span.held(mk + dir * W / 4.0);
        const double far_mz = span.held(mk - dir * 3.0 * W / 4.0);
        const long long P1 = to_index(std::ceil(spoint_of_mz(sp, near_mz)));
        const long long P2 =
            std::min<long long>(n - 1, to_index(std::ceil(spoint_of_mz(sp, far_mz))));
        RegionPlan& p = plans[k];
        p.first = P1;
        p.count = static_cast<int>(std::min<long long>(std::llabs(P2 - P1), n));
        const double slice_end =
            dir > 0 ? std::max(mk - W / 2.0, m_end) : std::min(mk + W / 2.0, m_end);
        p.start = static_cast<int>(
            std::clamp<long long>(to_index(std::ceil(spoint_of_mz(sp, mk)) - P1), -1, n + 1LL));
        p.end = static_cast<int>(std::clamp<long long>(
            std::min<long long>(to_index(std::ceil(spoint_of_mz(sp, slice_end)) - P1), p.count - 1),
            -1, n + 1LL));
        p.centre = static_cast<float>((near_mz + far_mz) / 2.0);
    }

    // The last region's slice ends at the range's end and may hold only a sliver of it. The
    // span check would refuse a span under 3 points, so it could give no peak; all it would add
    // is an error message for a range the user chose well. It is left out.
    if (R > 1) {
        const RegionPlan& last = plans.back();
        if (last.start >= 0 && last.start < last.count && last.end - last.start < 3)
            plans.pop_back();
    }
    return plans;
}

// Where each region's jobs read its window and the two points beyond it that the scan's
// smoothing reads. Windows reaching past either end of the spectrum are read from a copy padded
// with zeros, kept in `padded`; the others are read in place (nothing writes the spectrum while
// the search runs).
std::vector<const float*> region_points(const ScanParams& sp, const std::vector<RegionPlan>& plans,
                                        int n, std::vector<std::vector<float>>& padded)
{
    const size_t regions = plans.size();
    padded.assign(regions, {});
    std::vector<const float*> points(regions);
    for (size_t k = 0; k < regions; ++k) {
        const RegionPlan& p = plans[k];
        const long long want = p.count + 2LL;
        if (p.first >= 0 && p.first + want <= n) {
            points[k] = sp.data.data() + p.first;
        } else {
            std::vector<float>& d = padded[k];
            d.assign(static_cast<size_t>(want), 0.0f);
            const long long lead = std::clamp(-p.first, 0LL, want);
            const long long inside = std::clamp(n - (p.first + lead), 0LL, want - lead);
            if (inside > 0)
                std::copy_n(sp.data.data() + p.first + lead, inside, d.data() + lead);
            points[k] = d.data();
        }
    }
    return points;
}

// Takes the ready job of the widest region (the first region on ties) from `ready`.
std::optional<RegionJob> take_widest(std::vector<RegionJob>& ready,
                                     const std::vector<RegionPlan>& plans)
{
    if (ready.empty())
        return std::nullopt;
    size_t best = 0;
    for (size_t i = 1; i < ready.size(); ++i) {
        const RegionJob& a = ready[i];
        const RegionJob& b = ready[best];
        if (plans[a.region].count > plans[b.region].count ||
            (plans[a.region].count == plans[b.region].count && a.region < b.region))
            best = i;
    }
    const RegionJob j = ready[best];
    ready.erase(ready.begin() + static_cast<std::ptrdiff_t>(best));
    return j;
}

void search_regions(SearchState& S, int s, int e, double peak_limit, double top_limit, int n)
{
    const ScanParams& sp = S.sp;
    const WindowSpan span = window_span(S, s, e);
    const double regions_exact = span.exact;
    console_printf("peakregions = %f. \n", regions_exact);
    if (e <= s)
        return;  // an empty range has no region
    if (!std::isfinite(regions_exact) || regions_exact > n) {
        range_error(S);
        return;
    }
    const std::vector<RegionPlan> plans =
        plan_regions(sp, span, static_cast<int>(std::ceil(regions_exact)), n);
    const int regions = static_cast<int>(plans.size());

    std::vector<std::vector<PeakRecord>> region_peaks(regions);
    std::vector<NoiseWindow> noise(regions);
    std::vector<std::vector<SearchMessage>> messages(regions);
    std::vector<RegionNoiseState> states(regions);
    std::vector<std::vector<float>> padded;
    const std::vector<const float*> points = region_points(sp, plans, n, padded);

    // Jobs: each wide region's spread and median, then the level counts of its window in chunks,
    // then its scan; a narrow region is one job. The widest regions' jobs go first so that no long
    // chain starts last.
    std::vector<RegionJob> ready;
    NoiseJobs jobs{[&plans](int k) { return plans[static_cast<size_t>(k)].count; }, states, ready,
                   std::vector<int>(static_cast<size_t>(regions), 0), PeakJob::scan};
    for (int k = 0; k < regions; ++k) {
        if (static_cast<size_t>(std::max(plans[k].count, 0)) <= level_chunk)
            // A window of one chunk is not worth the hand-overs: one job does it all.
            ready.push_back({k, PeakJob::whole_region, 0});
        else
            jobs.start(k);
    }
    auto fill_task = [&](PeakSearchTask& t, const RegionJob& j) {
        const int k = j.region;
        const RegionPlan& p = plans[k];
        fill_noise_job(t, j, points[k], p.count, static_cast<float>(span.W), &states[k]);
        t.centre = p.centre;
        t.offset = static_cast<int>(p.first);
        t.spectrum = &sp;
        t.sn_mode = S.st.sn_mode;
        t.peak_limit = peak_limit;
        t.top_limit = top_limit;
        t.sn_factor = S.st.sn_threshold;
        t.shoulder_factor = S.st.noise_factor;
        t.min_width = S.st.min_peak_width;
        t.start = p.start;
        t.end = p.end;
        t.peaks = &region_peaks[k];
        t.noise = &noise[k];
        t.messages = &messages[k];
    };
    run_jobs(
        Peak0Thread, [&] { return take_widest(ready, plans); }, fill_task,
        [&](const RegionJob& j) { jobs.finished(j); });

    for (int k = 0; k < regions; ++k) {
        S.scan_order.insert(S.scan_order.end(), region_peaks[k].begin(), region_peaks[k].end());
        S.out.noise_windows.push_back(noise[k]);
        S.out.messages.insert(S.out.messages.end(), messages[k].begin(), messages[k].end());
    }
}

SegmentEnd search_segment(SearchState& S, double low, double high)
{
    const ScanParams& sp = S.sp;
    const int n = static_cast<int>(std::min<size_t>(sp.data.size(), std::max(sp.points, 0)));
    if (low > high)
        std::swap(low, high);
    long long s, e;
    if (sp.detect_mode == detect_heterodyne_above) {
        s = to_index(point_of_mz(sp, low));
        e = to_index(point_of_mz(sp, high));
    } else {
        s = to_index(point_of_mz(sp, high));
        e = to_index(point_of_mz(sp, low));
    }
    // The scan reads two points past its span and never before the first point.
    e = std::min<long long>(n - 3, e);
    s = std::clamp<long long>(s, 0, std::max(n, 0));
    // The range maximum only serves relative thresholds of the abundance search.
    int imax = 0;
    const bool needs_max = S.st.relative_thresholds && !S.st.sn_mode;
    for (long long i = s; needs_max && i < e; ++i) {
        const float v = sp.data[static_cast<size_t>(i)];
        if (v > imax)
            imax = v >= 2147483647.0f ? std::numeric_limits<int>::max() : static_cast<int>(v);
    }
    double peak_limit = S.st.peak_threshold, top_limit = S.st.noise_threshold;
    if (S.st.relative_thresholds) {
        peak_limit = S.st.peak_threshold / 100.0 * imax;
        top_limit = S.st.noise_threshold / 100.0 * imax;
    }
    const int si = static_cast<int>(s), ei = static_cast<int>(std::max<long long>(e, -3));
    if (S.st.whole_range_noise)
        return search_whole_range(S, si, ei, peak_limit, n);
    if (S.kind == SearchKind::windows)
        return search_windows(S, si, ei, peak_limit, top_limit, n);
    search_regions(S, si, ei, peak_limit, top_limit, n);
    return SegmentEnd::ok;
}

}  // namespace

namespace {

// The end of a region's work once its noise is known: limits, span check, peak scan.
void scan_region(PeakSearchTask& t, double baseline, double sigma)
{
    *t.noise = {static_cast<float>(baseline), static_cast<float>(sigma), t.centre};
    double PL = t.peak_limit, TL = t.top_limit;
    if (t.sn_mode) {
        PL = t.sn_factor * sigma + baseline;
        TL = t.shoulder_factor * sigma + baseline;
    }
    const std::string title = c_sprintf("Operation Error in Module %i", t.region);
    bool invalid = false;
    if (t.start >= t.count) {
        t.messages->push_back(
            {title, c_sprintf("Startpoint (%i) exceeds datacount (%i).", t.start, t.count),
             t.region});
        invalid = true;
    }
    if (t.end >= t.count) {
        t.messages->push_back(
            {title, c_sprintf("Endpoint (%i) exceeds datacount (%i).", t.end, t.count), t.region});
        invalid = true;
    }
    if (t.end - t.start < 3) {
        t.messages->push_back(
            {title,
             c_sprintf("Endpoint (%i) must 3 datapoints higher than startpoint (%i).", t.end,
                       t.start),
             t.region});
        invalid = true;
    }
    if (invalid) {
        t.count = 0;
        return;
    }
    const int start = std::max(t.start, 0);
    const float* y = t.points;
    const ScanParams& sp = *t.spectrum;
    peak_scan(y, start, t.end, t.min_width, PL, TL, [&](const Apex& ap) {
        const Centroid c = centroid_of(ap);
        double left, right;
        // The window has one readable point past its end for the right-hand walk.
        half_height_crossings(y, HalfHeightFrom::apex, ap.v, t.count, c.height / 2.0f, &left,
                              &right);
        PeakRecord p;
        p.height = c.height;
        p.position = c.position + t.offset;
        p.mz = mz_at(sp, p.position);
        p.frequency = freq_at(sp, p.position);
        p.fwhm = std::fabs(mz_at(sp, right + t.offset) - mz_at(sp, left + t.offset));
        p.flag = 0;
        p.sn = (c.height - baseline) / sigma;
        t.peaks->push_back(p);
    });
}

}  // namespace

namespace {

// The noise of a job's window once the job completes it: the whole window at once, or the summed
// counts of its chunks. false for the jobs that only prepare it.
bool window_noise(PeakSearchTask& t, double* baseline, double* sigma)
{
    const size_t count = static_cast<size_t>(std::max(t.count, 0));
    const double half_width = t.window / 2.0;
    *baseline = 0;
    *sigma = 0;
    switch (t.job) {
    case PeakJob::whole_region:
        *baseline = histogram_noise(t.points, count, half_width, sigma);
        return true;
    case PeakJob::spread: t.state->step = noise_level_step(t.points, count, half_width); break;
    case PeakJob::median: t.state->median = noise_window_median(t.points, count); break;
    case PeakJob::levels:
        count_noise_levels(t.points + t.chunk_begin, t.chunk_end - t.chunk_begin, t.state->median,
                           t.state->step,
                           t.state->level_counts[static_cast<size_t>(t.chunk)].data());
        break;
    case PeakJob::scan:
        // The summed counts of the chunks are the counts of the whole window: the estimate is
        // the one a single job makes of it.
        if (count > 0 && half_width > 0) {
            NoiseLevelCounts counts = {};
            for (const auto& part : t.state->level_counts)
                for (size_t k = 0; k < part.size(); ++k)
                    counts[k] += part[k];
            *baseline = noise_from_level_counts(counts, t.state->median, t.state->step, sigma);
        }
        return true;
    }
    return false;
}

}  // namespace

int Peak0Thread(PeakSearchTask* task)
{
    double baseline, sigma;
    if (window_noise(*task, &baseline, &sigma))
        scan_region(*task, baseline, sigma);
    return 0;
}

int NoiseCalThread0(PeakSearchTask* task)
{
    double baseline, sigma;
    if (window_noise(*task, &baseline, &sigma))
        *task->noise = {static_cast<float>(baseline), static_cast<float>(sigma), task->centre};
    return 0;
}

namespace {

PeakSearchResult search(const ScanParams& spectrum, const PeakSearchSettings& settings,
                        const PeakSearchContext& context, SearchKind kind)
{
    PeakSearchResult out;
    SearchState S{spectrum, settings, context, out, kind, {}};
    double low = settings.search_low_mz, high = settings.search_high_mz;
    console_printf("3. First range is %f to %f\n", low, high);
    console_print("Peakpicking new region.\n");
    if (!(settings.noise_window > 0)) {
        out.messages.push_back({kind == SearchKind::regions ? "*Operator Error" : "Operator Error",
                                "The S/N width (m/z) must be greater than 0."});
        return out;
    }
    if (low > high)
        std::swap(low, high);

    // The segments between the notches, highest first; notches are held inside the range.
    std::vector<std::pair<double, double>> segments;
    if (context.notches.empty()) {
        segments.push_back({low, high});
    } else {
        double upper = high;
        for (size_t r = context.notches.size(); r-- > 0;) {
            double a = context.notches[r].start_mz, b = context.notches[r].end_mz;
            if (a > b)
                std::swap(a, b);
            a = std::clamp(a, low, high);
            b = std::clamp(b, low, high);
            if (b < upper)
                segments.push_back({b, upper});
            upper = std::min(upper, a);
        }
        if (low < upper)
            segments.push_back({low, upper});
    }

    for (const auto& [seg_low, seg_high] : segments) {
        const size_t first_of_segment = S.scan_order.size();
        const SegmentEnd end = search_segment(S, seg_low, seg_high);
        // With the reference above the signal a segment is scanned in rising m/z: turn it
        // round like the others, so that the reverse of the whole is in increasing m/z.
        if (spectrum.detect_mode == detect_heterodyne_above)
            std::reverse(S.scan_order.begin() + static_cast<std::ptrdiff_t>(first_of_segment),
                         S.scan_order.end());
        if (end == SegmentEnd::baseline_too_high) {
            out.status = peak_search_baseline_too_high;
            out.noise_windows.clear();
            return out;
        }
        if (end == SegmentEnd::range_error)
            return out;
    }

    // A top below its noise window's baseline (S/N under 0) is a dip of the noise, not a signal:
    // thresholds under the baseline let the scan take such tops, and they are never listed.
    std::erase_if(S.scan_order, [](const PeakRecord& p) { return p.sn < 0; });
    // Segments (highest first) and their regions scanned in falling m/z: the reverse is the list.
    out.peaks.assign(S.scan_order.rbegin(), S.scan_order.rend());
    double y_top = 0;
    for (const PeakRecord& p : out.peaks)
        y_top = std::max(y_top, p.height);
    // A single scan shows its heights against the record's largest, the regions against the
    // largest peak found.
    const bool single_scan = settings.whole_range_noise || kind == SearchKind::windows;
    out.abundance_base = single_scan ? context.y_ref : y_top;
    out.status = static_cast<int>(out.peaks.size());
    return out;
}

}  // namespace

PeakSearchResult search_peaks(const ScanParams& spectrum, const PeakSearchSettings& settings,
                              const PeakSearchContext& context)
{
    return search(spectrum, settings, context, SearchKind::regions);
}

PeakSearchResult search_peaks_windowed(const ScanParams& spectrum,
                                       const PeakSearchSettings& settings,
                                       const PeakSearchContext& context)
{
    return search(spectrum, settings, context, SearchKind::windows);
}

double task_noise(const float* values, int count, double window, double* sigma)
{
    if (!values)
        count = 0;
    return histogram_noise(values, static_cast<size_t>(std::max(count, 0)), window / 2.0, sigma);
}

std::vector<ScanApex> scan_apexes(const float* y, int s, int e, double min_width, double peak_limit,
                                  double top_limit)
{
    std::vector<ScanApex> out;
    peak_scan(y, s, e, min_width, peak_limit, top_limit, [&](const Apex& a) { out.push_back(a); });
    return out;
}

void set_peak_list_source(const ScanParams* spectrum)
{
    peak_list_source.spectrum = spectrum;
    peak_list_source.path = spectrum ? spectrum->path : std::string();
    peak_list_source.records = spectrum ? spectrum->peaks : std::vector<PeakRecord>();
}

void clear_peak_list_source() { set_peak_list_source(nullptr); }

int keep_search_result(const ScanParams* spectrum, PeakSearchResult&& r, PeakSearchResult* result)
{
    if (r.status > 0)
        set_peak_list_source(spectrum);
    else
        clear_peak_list_source();
    const int status = r.status;
    if (result)
        *result = std::move(r);
    return status;
}

bool peak_list_belongs_to(const ScanParams* spectrum)
{
    if (!spectrum || spectrum != peak_list_source.spectrum ||
        spectrum->path != peak_list_source.path)
        return false;
    const auto& a = spectrum->peaks;
    if (a.size() != peak_list_source.records.size())
        return false;
    // Bitwise identity is meant: a NaN field or a signed zero must count as a change.
    for (size_t i = 0; i < a.size(); ++i) {
        const PeakRecord& b = peak_list_source.records[i];
        if (std::memcmp(&a[i], &b, sizeof(PeakRecord)) != 0)  // NOLINT(bugprone-*)
            return false;
    }
    return true;
}

bool require_peak_list_spectrum(const ScanParams* current)
{
    if (peak_list_belongs_to(current))
        return true;
    MessagePopup("Peak List",
                 "The peak list was found in another spectrum, or this spectrum has changed since."
                 "\nFind the peaks of the current spectrum again.");
    return false;
}

std::optional<SearchMessage> search_report(const PeakSearchResult& r)
{
    if (r.messages.empty())
        return std::nullopt;
    constexpr const char* no_peaks = "No Peaks Found in Search Region";
    std::vector<const SearchMessage*> regions, others;
    for (const SearchMessage& m : r.messages)
        (m.region >= 0 ? regions : others).push_back(&m);
    SearchMessage out;
    if (regions.empty() && others.size() == 1) {
        out = *others.front();
        if (r.status == 0)
            out.text += std::string("\n") + no_peaks;
        return out;
    }
    out.title = r.status == 0 ? "Peak Find Results" : "Peak Search";
    for (const SearchMessage* m : others)
        out.text += m->text + "\n";
    if (!regions.empty()) {
        // One line per region, its complaints run together; a long list ends in a count.
        constexpr std::size_t max_lines = 20;
        std::vector<std::pair<int, std::string>> lines;
        for (const SearchMessage* m : regions) {
            if (!lines.empty() && lines.back().first == m->region)
                lines.back().second += " " + m->text;
            else
                lines.push_back({m->region, m->text});
        }
        out.text +=
            c_sprintf("%i region(s) could not be searched:\n", static_cast<int>(lines.size()));
        for (std::size_t i = 0; i < lines.size() && i < max_lines; ++i)
            out.text += c_sprintf("Module %i: ", lines[i].first) + lines[i].second + "\n";
        if (lines.size() > max_lines)
            out.text += c_sprintf("... and %i more.\n", static_cast<int>(lines.size() - max_lines));
    }
    if (r.status == 0)
        out.text += no_peaks;
    while (!out.text.empty() && out.text.back() == '\n')
        out.text.pop_back();
    return out;
}

namespace {

// Shows a message, or writes it to the standard-I/O window for a run nobody watches.
void tell(const PeakSearchContext& context, const std::string& title, const std::string& text)
{
    if (context.unattended)
        console_print(title + ": " + text + "\n");
    else
        MessagePopup(title, text);
}

// A search of the program's settings on the worker slots, which it holds from its first task to
// the end of its scan; its one report, and the records stored in the spectrum.
template <class Search>
int run_search(ScanParams* spectrum, const PeakSearchContext& context, PeakSearchResult* result,
               Search&& searcher)
{
    if (!spectrum)
        return 0;
    ThreadSlotLock slots("peak search");
    if (!slots) {
        tell(context, "Peak Search",
             "Another run (" + slots.holder() +
                 ") is using the worker threads.\nTry again when it has finished.");
        return 0;
    }
    PeakSearchResult r = searcher(*spectrum, search_settings, context);
    slots.release();
    if (const auto report = search_report(r))
        tell(context, report->title, report->text);
    spectrum->peaks = r.peaks;
    spectrum->peak_count = static_cast<int>(r.peaks.size());
    return keep_search_result(spectrum, std::move(r), result);
}

}  // namespace

int FindPeaksThread(ScanParams* spectrum, const PeakSearchContext& context,
                    PeakSearchResult* result)
{
    return run_search(spectrum, context, result, search_peaks);
}

int FindPeaks(ScanParams* spectrum, const PeakSearchContext& context, PeakSearchResult* result)
{
    return run_search(spectrum, context, result, search_peaks_windowed);
}
