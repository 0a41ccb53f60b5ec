/*
 * Defines the shared phase-correction state with its start-up values, and reset_phase_state, which
 * puts all of it back to them, the hooks included.
 */
#include "phase/phase_state.h"

phase_score_block phase_score_blocks[kPhaseSlots];
double phase_scores[kPhaseTrials];
double phase_drops[kPhaseTrials];
double phase_angles[kPhaseTrials];
int seek_stop = 0;
int seek_cancel = 0;
int window_search_running = window_search_none;
int window_search_entry = -1;
bool batch_queue_running = false;
std::vector<float> mz_values;
std::vector<std::pair<float, float>> mz_pairs;
int mz_range_count = 0;
int fixed_regions_owner = 0;
int pair_regions_owner = 0;
double batch_final_wait = 3.0;

PhaseHooks& phase_hooks()
{
    // A function-local static exists from its first use, whatever order other files' statics are
    // built in.
    static PhaseHooks hooks;
    return hooks;
}

bool manual_excite_on(ManualExcite& values)
{
    const PhaseHooks& h = phase_hooks();
    // An unset hook counts as off and is not called, so `values` stays untouched.
    return h.manual_excite && h.manual_excite(values);
}

void reset_phase_state()
{
    // Replacing the hooks drops any panel callbacks installed by an earlier run.
    phase_hooks() = PhaseHooks{};
    for (phase_score_block& b : phase_score_blocks)
        b = phase_score_block{};
    for (int i = 0; i < kPhaseTrials; ++i)
        phase_scores[i] = phase_drops[i] = phase_angles[i] = 0;
    seek_stop = seek_cancel = 0;
    window_search_running = window_search_none;
    window_search_entry = -1;
    batch_queue_running = false;
    mz_values.clear();
    mz_pairs.clear();
    mz_range_count = 0;
    fixed_regions_owner = pair_regions_owner = 0;
    batch_final_wait = 3.0;
}
