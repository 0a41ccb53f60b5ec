#include "phase/phase_fixer.h"

#include "phase_scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double degree = pi / 180.0;

using PhaseFixer = PhaseScratch;

// A section whose values, turned by angle a, give A cos(a - a0) at every point: the best angle
// is a0.
struct TurnedSection {
    std::vector<float> u, w;
    explicit TurnedSection(double a0_degrees, int n = 64)
    {
        for (int k = 0; k < n; ++k) {
            const double amp = 1.0 + (k % 7);
            u.push_back(static_cast<float>(amp * std::cos(a0_degrees * degree)));
            w.push_back(static_cast<float>(-amp * std::sin(a0_degrees * degree)));
        }
    }
    phase_score_block block(double threshold = 0.01) const
    {
        phase_score_block b;
        b.absorption = u.data();
        b.dispersion = w.data();
        b.count = static_cast<int>(u.size());
        b.threshold = threshold;
        return b;
    }
};

// Halves of M points holding three-point lines every 64 points (absorption 1000 at the centre,
// 400 beside it, dispersion -300 and 300 beside it), each turned away from absorption by the
// residual phase c + slope f (f = k bandwidth / M); the base phase is 0. Compact lines keep the
// score's optimum on the residual when a section boundary cuts a line.
ScanParams turned_lines(int m, double c, double slope)
{
    ScanParams sp;
    sp.points = m;
    sp.bandwidth = 1000000.0;
    sp.domain = domain_frequency;
    sp.real.assign(std::size_t(m), 0.0f);
    sp.imag.assign(std::size_t(m), 0.0f);
    sp.phase.assign(std::size_t(m), 0.0);
    sp.data.assign(std::size_t(m), 0.0f);
    const double df = sp.bandwidth / m;
    for (int k = 0; k < m; ++k) {
        const int x = k - (64 * (k / 64) + 32);
        if (x < -1 || x > 1)
            continue;
        const std::complex<double> line = x == 0 ? 1000.0 : std::complex<double>(400.0, 300.0 * x);
        const std::complex<double> z = line * std::polar(1.0, -(c + slope * k * df));
        sp.real[std::size_t(k)] = static_cast<float>(z.real());
        sp.imag[std::size_t(k)] = static_cast<float>(z.imag());
    }
    return sp;
}

}  // namespace

TEST(PhaseSections, DivisionOfTheExcitedRange)
{
    PhaseSections s;
    // Evenly divided: width and step 10000, each section 10000 points on from its start.
    ASSERT_EQ(divide_phase_sections(1000, 101000, 10, 8192, true, 200000, &s), 0);
    EXPECT_DOUBLE_EQ(s.step, 10000.0);
    EXPECT_EQ(s.section_width, 10000);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(section_start(s, i), 1000 + 10000 * i) << i;
        EXPECT_EQ(section_end(s, i), 11000 + 10000 * i) << i;
        EXPECT_EQ(section_centre(s, i), 6000 + 10000 * i) << i;
    }
    // A fixed width of 20000: the step is (100000 - 20000) / 9, sections overlap by ~11111.
    ASSERT_EQ(divide_phase_sections(1000, 101000, 10, 20000, false, 200000, &s), 0);
    EXPECT_NEAR(s.step, 8888.889, 1e-3);
    EXPECT_EQ(s.section_width, 20000);
    EXPECT_EQ(section_start(s, 1), 9889);
    EXPECT_NEAR(section_end(s, 0) - section_start(s, 1), 11111, 1);
    EXPECT_EQ(section_start(s, 9), 81000);
    EXPECT_EQ(section_end(s, 9), 101000);
    EXPECT_EQ(section_centre(s, 0), 11000);

    // Refusals leave the result alone.
    struct Refused {
        int p0, p1, m, w0;
        bool evenly;
    };
    for (const Refused& r :
         {Refused{1000, 1090, 10, 8192, true},  // step 9
          Refused{1000, 101000, 10, 200000, false}, Refused{1000, 101000, 0, 8192, true},
          Refused{1000, 101000, -3, 8192, false},
          Refused{1000, 101000, 1, 8192, false},  // one undivided section
          Refused{5000, 1000, 10, 100, true}}) {
        PhaseSections kept;
        kept.count = 77;
        EXPECT_EQ(divide_phase_sections(r.p0, r.p1, r.m, r.w0, r.evenly, 200000, &kept), -1)
            << r.p0 << " " << r.p1 << " " << r.m;
        EXPECT_EQ(kept.count, 77);
    }
    // One evenly divided section is the whole range.
    ASSERT_EQ(divide_phase_sections(1000, 101000, 1, 8192, true, 200000, &s), 0);
    EXPECT_EQ(section_start(s, 0), 1000);
    EXPECT_EQ(section_end(s, 0), 101000);

    // A range past the spectrum is held to its last point before it is cut.
    ASSERT_EQ(divide_phase_sections(-50, 70000, 4, 8192, true, 65536, &s), 0);
    EXPECT_EQ(s.first, 0);
    EXPECT_EQ(s.last, 65535);
    EXPECT_EQ(section_end(s, 3), 65535);
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(section_end(s, i), 65535);
}

TEST_F(PhaseFixer, SectionScoreFindsTheWholeDegree)
{
    for (const int a0 : {37, 100, -175, 0, 143}) {
        TurnedSection sec(a0);
        phase_score_block b = sec.block();
        thread_busy[0].store(1);
        const double a = ScorePhasebySegment0(&b);
        EXPECT_NEAR(a / degree, a0, 1e-9) << a0;
        EXPECT_EQ(thread_busy[0].load(), 0);
    }
    // 37 degrees: ten 36 degree steps, 6 .. 66 in fives around 36, then 32 .. 40 in ones, the
    // last stage running on to 3 above the new best 37: 32 lines.
    console_clear();
    TurnedSection sec(37);
    phase_score_block b = sec.block();
    b.diagnostic = 1;
    ScorePhasebySegment0(&b);
    int lines = 0;
    for (const std::string& l : console_lines())
        lines += l.rfind("Score = ", 0) == 0 && l.find(", Cterm = ") != std::string::npos;
    EXPECT_EQ(lines, 32);
}

TEST_F(PhaseFixer, SectionWithoutAScoreKeepsTheMark)
{
    // Nothing above the threshold at any angle, and an empty section.
    TurnedSection sec(50);
    phase_score_block b = sec.block(1e9);
    b.slot = 3;
    thread_busy[3].store(1);
    EXPECT_EQ(ScorePhasebySegment0(&b), kNoSectionAngle);
    EXPECT_EQ(thread_busy[3].load(), 0);
    phase_score_block empty;
    EXPECT_EQ(ScorePhasebySegment0(&empty), kNoSectionAngle);
}

TEST(PhaseFixerRoll, ShortSpectraAndTheFloor)
{
    // Minima at 1, 3 and 5 joined by lines; fewer than 21 values are not smoothed; the end
    // points stay.
    std::vector<float> x = {5, 0.5f, 3, 0.2f, 4, 0.6f, 5};
    EXPECT_EQ(CorrectBaseRoll(x.data(), int(x.size())), 0);
    const std::vector<double> want = {5, 0, 2.65, 0, 3.6, 0, 5};
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(x[i], want[i], 1e-6) << i;
    // Below -150000 is raised to it; a point beside a zero is never marked.
    std::vector<float> low = {0, -200000, -100000, 5, 0};
    CorrectBaseRoll(low.data(), int(low.size()));
    EXPECT_FLOAT_EQ(low[1], -150000.0f);
    EXPECT_FLOAT_EQ(low[2], -100000.0f);
    // Nothing to do for tiny arrays.
    std::vector<float> one = {-3};
    CorrectBaseRoll(one.data(), 1);
    EXPECT_FLOAT_EQ(one[0], -3.0f);
    CorrectBaseRoll(nullptr, 0);
}

TEST(PhaseFixerGraph, SectionsWithoutAnAngleAreLeftOut)
{
    const std::vector<double> f = {1000, 2000, 3000, 4000, 6000};
    const std::vector<double> a = {kNoSectionAngle, 0.5, 0.7, kNoSectionAngle, 0.2};
    const SectionAngleGraph g = section_angle_graph(f, a, 1e-4);
    ASSERT_EQ(g.x, (std::vector<double>{2000, 3000, 6000}));
    EXPECT_EQ(g.angles, (std::vector<double>{0.5, 0.7, 0.2}));
    ASSERT_EQ(g.slope_line.size(), 3u);
    EXPECT_DOUBLE_EQ(g.slope_line[0], 0.5);
    EXPECT_DOUBLE_EQ(g.slope_line[1], 0.6);
    EXPECT_DOUBLE_EQ(g.slope_line[2], 0.9);
    EXPECT_TRUE(section_angle_graph(f, std::vector<double>(5, kNoSectionAngle), 1).x.empty());
}

TEST_F(PhaseFixer, SectionAnglesFollowALinearResidual)
{
    const int m = 1 << 16;
    const double c = -1.5, slope = 3e-6;
    ScanParams sp = turned_lines(m, c, slope);
    const double df = sp.bandwidth / m;
    PhaseSections s;
    ASSERT_EQ(divide_phase_sections(5000, 55000, 20, 8192, true, m, &s), 0);
    std::vector<double> angles;
    std::vector<int> started;
    int initial = 0, final = 0;
    PhaseSectionViews views;
    views.section_started = [&](int i) { started.push_back(i); };
    views.show_initial = [&](const float*, int n) { initial += n > 0; };
    views.show_final = [&](const float*, int n) { final += n > 0; };
    PhaseSectionSettings settings;
    settings.threshold = 10.0;
    settings.show_initial = settings.show_final = true;
    {
        ThreadSlotLock slots("phase fixer test");
        ASSERT_EQ(ThreadedPhaseSections(slots, &sp, s, settings, views, &angles), sections_done);
    }
    ASSERT_EQ(angles.size(), 20u);
    ASSERT_EQ(started.size(), 20u);
    EXPECT_EQ(started.back(), 19);
    EXPECT_EQ(initial, 20);
    EXPECT_EQ(final, 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(angles[std::size_t(i)], c + slope * section_centre(s, i) * df, 2 * degree)
            << "section " << i;
    EXPECT_TRUE(console_has("Run thread with data from index 5000 to 7500."));
    // Every line inside the sections is an absorption peak now.
    for (int centre = 5000 + 32 - 5000 % 64 + 64; centre < 55000; centre += 64)
        EXPECT_GT(sp.data[std::size_t(centre)], 500.0f) << centre;
    EXPECT_EQ(thread_busy[0].load(), 0);
}

TEST_F(PhaseFixer, SectionsAreRefusedWithoutABasePhaseOrTheSlots)
{
    ScanParams sp = turned_lines(4096, 0, 0);
    PhaseSections s;
    ASSERT_EQ(divide_phase_sections(100, 4000, 4, 512, true, 4096, &s), 0);
    std::vector<double> angles = {9};
    {
        ThreadSlotLock other("another search");
        ThreadSlotLock mine("phase fixer test");
        ASSERT_FALSE(mine);
        EXPECT_EQ(ThreadedPhaseSections(mine, &sp, s, {}, {}, &angles), sections_refused);
    }
    sp.phase.clear();
    const std::vector<float> before = sp.data;
    ThreadSlotLock slots("phase fixer test");
    EXPECT_EQ(ThreadedPhaseSections(slots, &sp, s, {}, {}, &angles), sections_refused);
    EXPECT_EQ(sp.data, before);
    EXPECT_EQ(angles, std::vector<double>{9});
}
