/*
 * Finds a separate zero-order angle for each section of a spectrum's excited range and writes the
 * re-phased, roll-corrected absorption back into the record. divide_phase_sections fixes the cut,
 * and section_start, section_end and section_centre derive each section's points from it.
 * ThreadedPhaseSections rotates each section by its base phase, lets ScorePhasebySegment0 search
 * its angle on slot 0 through the shared thread_busy and phase_score_blocks, then rotates every
 * point once more by base phase plus angle. section_angle_graph turns the angles into plot points.
 */
#include "phase/phase_fixer.h"

#include "phase/phase_model.h"
#include "phase/roll_correction.h"
#include "phase/score_pass.h"
#include "platform/base/console.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double radians_per_degree = 2.0 * std::numbers::pi / 360.0;

// The section's points rotated by their base phase: absorption into u, dispersion into w.
void rotate_section(const ScanParams& sp, int first, int count, float* u, float* w)
{
    const float* re = sp.real.data() + first;
    const float* im = sp.imag.data() + first;
    const double* phase = sp.phase.data() + first;
    const double offset = sp.opt_constant;
    for (int k = 0; k < count; ++k) {
        const RotatedPoint r = rotate_point(re[k], im[k], phase[k] + offset);
        u[k] = static_cast<float>(r.absorption);
        w[k] = static_cast<float>(r.dispersion);
    }
}

// cos a u - sin a w, roll-corrected, into `out`.
void section_at(const float* u, const float* w, int count, double a, float* out)
{
    const double c = std::cos(a), s = std::sin(a);
    for (int k = 0; k < count; ++k)
        out[k] = static_cast<float>(c * u[k] - s * w[k]);
    CorrectBaseRoll(out, count);
}

}  // namespace

int divide_phase_sections(int p0, int p1, int m, int w0, bool evenly, int points,
                          PhaseSections* out)
{
    // A single section that is not evenly divided would make the step below divide by m - 1 = 0.
    if (m < 1 || (!evenly && m < 2) || points < 1)
        return -1;
    // The range may come from a typed point or the band's upper end; the sections read only
    // points the spectrum holds.
    p0 = std::clamp(p0, 0, points - 1);
    p1 = std::clamp(p1, 0, points - 1);
    const double span = double(p1) - double(p0);
    PhaseSections s;
    s.first = p0;
    s.last = p1;
    s.count = m;
    if (evenly) {
        // For example, p0 = 100, p1 = 1100 and m = 4 give a width and step of 250. Unevenly with
        // w0 = 200 and m = 5, the step is (1000 - 200) / 4 = 200.
        s.width = span / m;
        s.step = s.width;
        s.section_width = static_cast<int>(std::lround(s.width));
    } else {
        s.width = w0;
        s.step = (span - w0) / (m - 1);
        s.section_width = w0;
    }
    // A w0 wider than the span gives a negative step, so it is refused here as well.
    if (!(s.step >= 10.0))
        return -1;
    if (out)
        *out = s;
    return 0;
}

int section_start(const PhaseSections& s, int i)
{
    // With step 250, section 3 starts at 100 + 750 = 850. Starts past p1 are held to it.
    return std::min(s.last, s.first + static_cast<int>(std::lround(i * s.step)));
}

int section_end(const PhaseSections& s, int i)
{
    // The last section always reaches p1, even when the rounded width would stop short: 850 + 250
    // = 1100 here, but that is not guaranteed for every rounding.
    if (i == s.count - 1)
        return s.last;
    return std::min(s.last, section_start(s, i) + s.section_width);
}

int section_centre(const PhaseSections& s, int i)
{
    // This uses the unrounded step and width, so the centre can differ by a point from the middle
    // of the rounded start and end. Section 0 above: 100 + 125 = 225.
    return static_cast<int>(std::lround(s.first + i * s.step + s.width / 2.0));
}

double ScorePhasebySegment0(phase_score_block* block)
{
    double angle = kNoSectionAngle;
    double best = 0;
    int best_degrees = 0;
    // The best score starts at 0 and moves only on a strictly higher score. When no angle scores
    // above 0, the angle stays kNoSectionAngle.
    auto score_at = [&](int degrees) {
        const double a = degrees * radians_per_degree;
        double score = 0, drop = 0;
        score_pass(block->absorption, block->dispersion, block->count, a, block->threshold, score,
                   drop);
        if (block->diagnostic)
            console_printf("Score = %f, Cterm = %f. \n", score, a);
        if (score > best) {
            best = score;
            best_degrees = degrees;
            angle = a;
        }
    };
    // The ten coarse angles are -180, -144, ..., 144.
    for (int d = -180; d <= 144; d += 36)
        score_at(d);
    // The refining stages run on while the best keeps moving up. Over a whole turn the scores
    // repeat, so a turn past the start ends them even if rounding keeps finding "higher" ones.
    auto refine = [&](int below, int above, int step) {
        const int start = best_degrees - below;
        for (int d = start;; d += step) {
            score_at(d);
            // best_degrees is read anew on every pass, so a rise near the top pushes the end
            // further. With a best of 36, refine(30, 30, 5) scores 6 .. 66; if 66 wins, it goes on
            // to 96.
            if (d >= best_degrees + above || d >= start + 360 + below + above)
                break;
        }
    };
    refine(30, 30, 5);
    refine(4, 3, 1);
    // This clears the flag that ThreadedPhaseSections set before scoring.
    thread_busy[block->slot].store(0, std::memory_order_release);
    return angle;
}

int ThreadedPhaseSections(const ThreadSlotLock& held, ScanParams* sp, const PhaseSections& sections,
                          const PhaseSectionSettings& settings, const PhaseSectionViews& views,
                          std::vector<double>* angles)
{
    if (!held || !sp || sections.count < 1)
        return sections_refused;
    const int m_points = sp->points;
    const auto need = static_cast<std::size_t>(std::max(m_points, 0));
    // section_end can return sections.last, so that point must exist in every array.
    if (m_points < 1 || sp->real.size() < need || sp->imag.size() < need ||
        sp->phase.size() < need || sp->data.size() < need || sections.last >= m_points)
        return sections_refused;

    const int m = sections.count;
    int longest = 0;
    for (int i = 0; i < m; ++i)
        longest = std::max(longest, section_end(sections, i) - section_start(sections, i) + 1);
    const auto n_buffer = static_cast<std::size_t>(longest);
    std::vector<float> u(n_buffer), w(n_buffer);
    std::vector<float> work(settings.show_initial || settings.show_final ? n_buffer : 0);
    std::vector<double> found(std::size_t(m), kNoSectionAngle);
    for (int s = 0; s < kPhaseSlots; ++s)
        thread_busy[s].store(0);

    for (int i = 0; i < m; ++i) {
        if (views.section_started)
            views.section_started(i);
        const int first = section_start(sections, i);
        const int last = section_end(sections, i);
        const int count = last - first + 1;
        thread_busy[0].store(1);
        phase_score_block& block = phase_score_blocks[0];
        // The block is reset for each section so that no field carries over from the one before.
        block = phase_score_block{};
        block.slot = 0;
        block.index = i;
        block.threshold = settings.threshold;
        block.diagnostic = settings.diagnostic;
        console_printf("Run thread with data from index %i to %i.\n", first, last);
        rotate_section(*sp, first, count, u.data(), w.data());
        block.absorption = u.data();
        block.dispersion = w.data();
        block.count = count;
        if (settings.show_initial) {
            // The roll correction works in place, so it runs on a copy; u must stay untouched for
            // scoring.
            std::copy_n(u.begin(), count, work.begin());
            CorrectBaseRoll(work.data(), count);
            if (views.show_initial)
                views.show_initial(work.data(), count);
        }
        found[std::size_t(i)] = ScorePhasebySegment0(&block);
        if (settings.show_final) {
            // Found angles lie between -pi and pi, which is above -3.9. Only kNoSectionAngle (-4)
            // falls below it and is shown at 0.
            const double a = found[std::size_t(i)] < -3.9 ? 0.0 : found[std::size_t(i)];
            section_at(u.data(), w.data(), count, a, work.data());
            if (views.show_final)
                views.show_final(work.data(), count);
        }
        if (views.between_sections)
            views.between_sections();
    }
    // Clears the block's pointers into u and w, which are freed on return.
    phase_score_blocks[0] = phase_score_block{};

    // Each section's points take its angle; a later section overwrites the points it shares
    // with the one before.
    const float* re = sp->real.data();
    const float* im = sp->imag.data();
    const double* phase = sp->phase.data();
    float* data = sp->data.data();
    for (int i = 0; i < m; ++i) {
        const double found_angle = found[std::size_t(i)];
        const double a = found_angle < -3.9 ? 0.0 : found_angle;
        const double offset = sp->opt_constant + a;
        const int end = section_end(sections, i);
        // The loop excludes each section's end point. That point is written only by the next
        // section's range, so p1 itself is never written.
        for (int j = section_start(sections, i); j < end; ++j)
            data[j] = static_cast<float>(absorption_value(re[j], im[j], phase[j] + offset));
    }
    CorrectBaseRoll(data, m_points);
    if (angles)
        *angles = std::move(found);
    return sections_done;
}

SectionAngleGraph section_angle_graph(const std::vector<double>& frequencies,
                                      const std::vector<double>& angles, double slope)
{
    SectionAngleGraph g;
    const std::size_t n = std::min(frequencies.size(), angles.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The negated test also skips a NaN angle.
        if (!(angles[i] > kNoSectionAngle))
            continue;
        // Each slope-line value builds on the previous point's. A first angle of 0.5 at 1000 Hz
        // and slope 0.001 give 0.5 + 500 × 0.001 = 1.0 at 1500 Hz.
        const double line =
            g.x.empty() ? angles[i] : g.slope_line.back() + (frequencies[i] - g.x.back()) * slope;
        g.x.push_back(frequencies[i]);
        g.angles.push_back(angles[i]);
        g.slope_line.push_back(line);
    }
    return g;
}

int CorrectBaseRoll(float* x, int n)
{
    RollLimits limits = absorption_roll_limits(n, true);
    limits.join_line = nullptr;
    roll_correct(x, n, limits);
    return 0;
}
