// The section-wise phase fixer: after the standard phasing has left a per-point base phase, the
// excited point range is cut into sections, the best zero-order angle of each section is searched
// on its own, each section's points are rotated by their angle and the baseline roll of the whole
// spectrum is removed. The panel side (phase_fixer_panel) reads its controls into the values
// below and shows the results; everything on the records runs here.
#pragma once

#include "datafiles/scan_params.h"
#include "phase/phase_state.h"
#include "platform/base/workers.h"

#include <functional>
#include <vector>

// The angle of a section in which no angle scored above 0.
inline constexpr double kNoSectionAngle = -4.0;

// How the excited range p0 .. p1 is cut: section i starts at p0 + round(i step) and ends
// `section_width` points later, the last section at p1.
struct PhaseSections {
    int first = 0;          // p0
    int last = 0;           // p1
    int count = 0;          // m
    double step = 0;        // q
    double width = 0;       // w, real: the centres are p0 + i q + w / 2
    int section_width = 0;  // points from a section's start to its end
};

// Cuts p0 .. p1 into m sections of width w0, or, `evenly` ("Evenly Divided"), into m sections
// of (p1 - p0) / m. p0 and p1 are first held to the spectrum's points 0 .. points - 1. Returns
// 0, or -1 when the division is refused: a step under 10 points, fewer than one section, or a
// single section that is not evenly divided (its step is undefined).
int divide_phase_sections(int p0, int p1, int m, int w0, bool evenly, int points,
                          PhaseSections* out);

// Section i's first and last point (both included; the last is held to the sections' end p1),
// and its centre point round(p0 + i q + w / 2).
int section_start(const PhaseSections& s, int i);
int section_end(const PhaseSections& s, int i);
int section_centre(const PhaseSections& s, int i);

// Scores the section of `block` (its absorption and dispersion hold the section's points
// rotated by their base phase): the best whole-degree angle a, by the sum of the squared values
// cos a absorption - sin a dispersion above the block's threshold, over 36 degree steps from -180,
// then 5 degree steps from 30 below the best while the angle just scored is under 30 above the
// best, then 1 degree steps from 4 below while under 3 above. Only a strictly higher score
// replaces the best (which starts at 0). Prints "Score = ..., Cterm = ..." per angle when the
// block's diagnostic flag is set. Clears the block's slot flag. The angle in radians, or
// kNoSectionAngle when no angle scored above 0.
double ScorePhasebySegment0(phase_score_block* block);

// What the section run shows while it works; each step does nothing while it is empty.
struct PhaseSectionViews {
    std::function<void(int section)> section_started;  // before the section is scored
    // The section's absorption at its base phase (roll-corrected), before it is scored.
    std::function<void(const float* values, int count)> show_initial;
    // The same at the section's angle (0 for a section without one), roll-corrected.
    std::function<void(const float* values, int count)> show_final;
    std::function<void()> between_sections;  // after each section (events are processed)
};

struct PhaseSectionSettings {
    double threshold = 0;  // the section threshold: the standard phasing's, times "Fit Val"
    bool show_initial = false;
    bool show_final = false;
    int diagnostic = 0;
};

enum PhaseSectionStatus : int {
    sections_done = 0,
    sections_refused = -1,  // no base phase to start from, or the worker slots not held
};

// Scores every section of `sp` (its `real`, `imag` and base phase `phase` + `opt_constant`)
// one after another on this thread with slot 0 marked busy, writes the section angles into
// `angles`, then rotates the points s(i) .. e(i) - 1 of each section in order into `data` by
// the base phase plus the section's angle (0 for a section without one; a point covered by two
// sections keeps the later one) and removes the baseline roll of all `points` values of `data`.
// The caller holds the worker slots (`held`).
int ThreadedPhaseSections(const ThreadSlotLock& held, ScanParams* sp, const PhaseSections& sections,
                          const PhaseSectionSettings& settings, const PhaseSectionViews& views,
                          std::vector<double>* angles);

// The slope line of the section angles: the points of the sections with an angle (above the
// no-result mark), x their centre frequency and y their angle, and beside them the line that
// starts at the first angle and rises by `slope` (rad/Hz) times the frequency step.
struct SectionAngleGraph {
    std::vector<double> x;
    std::vector<double> angles;
    std::vector<double> slope_line;
};
SectionAngleGraph section_angle_graph(const std::vector<double>& frequencies,
                                      const std::vector<double>& angles, double slope);

// Baseline roll of an absorption spectrum of n values, in place: its low local minima joined by
// straight lines and smoothed by a 21-point running mean (n > 20) are subtracted from the points
// 1 .. n - 2, and what falls below -150000 is raised to it. Returns 0.
int CorrectBaseRoll(float* x, int n);
