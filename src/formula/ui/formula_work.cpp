/*
 * Lets an unattended run use the formula panels and state without losing the user's.
 * set_formula_work_aside records the eight panel handles and which were shown, hides them, takes
 * the formula state and Kendrick record lines and leaves empty lines behind. The returned piece's
 * two callbacks share that record: closing notes whether the kept spectrum went away, and
 * give_back restores everything.
 */
#include "formula/ui/formula_work.h"

#include "formula/formula_state.h"
#include "formula/ui/kendrick_panels.h"
#include "platform/ui/ui.h"

#include <array>
#include <map>
#include <memory>
#include <utility>

namespace {

// The formula panels the user may have open: the run's own go when it ends.
std::array<int*, 8> formula_panels()
{
    return {
        &kendrick_list_panel,      &petro_panel,           &molecal_panel,       &molecaluno_panel,
        &isotope_calculator_panel, &mass_error_plot_panel, &sn_error_plot_panel, &eye_chart_panel};
}

bool shown(int panel)
{
    int visible = 0;
    return loaded(panel) && get_panel_attr(panel, ATTR_VISIBLE, visible) >= 0 && visible != 0;
}

struct KeptFormulaWork {
    FormulaStateCopy state;
    std::map<std::pair<int, int>, int> lines;
    std::array<int, 8> panels{};
    std::array<bool, 8> shown{};
    const void* source = nullptr;
    bool source_closed = false;
};

void give_back(KeptFormulaWork& kept)
{
    const auto handles = formula_panels();
    // A loaded panel whose handle is not among those set aside was loaded by the run, so it is
    // discarded before the user's state returns.
    for (int* handle : handles) {
        bool users = false;
        for (const int p : kept.panels)
            users = users || p == *handle;
        if (!users && loaded(*handle))
            discard_panel(*handle);
    }
    put_back_formula_state(*kept.state);
    set_kendrick_record_lines(std::move(kept.lines));
    // Checked after the state is put back: a handle whose panel is not loaded becomes -1.
    for (int* handle : handles)
        if (!loaded(*handle))
            *handle = -1;
    if (!loaded(petro_panel))
        carbon_page = class_page = dbe_page = petro_page3 = petro_table_page = -1;
    if (kept.source_closed) {
        // Its spectrum closed meanwhile: the analysis goes with it, as it would have then.
        forget_kendrick_analysis(kendrick_source);
        return;
    }
    // Shown again by position in the handle list, only the panels that were visible when set aside
    // and are still loaded.
    for (size_t i = 0; i < handles.size(); ++i)
        if (kept.shown[i] && loaded(*handles[i]))
            display_panel(*handles[i]);
}

}  // namespace

UserWorkPiece set_formula_work_aside()
{
    auto kept = std::make_shared<KeptFormulaWork>();
    const auto handles = formula_panels();
    for (size_t i = 0; i < handles.size(); ++i) {
        kept->panels[i] = *handles[i];
        kept->shown[i] = shown(*handles[i]);
        if (loaded(*handles[i]))
            hide_panel(*handles[i]);
    }
    kept->source = kendrick_source;
    kept->lines = kendrick_record_lines();
    kept->state = take_formula_state();
    set_kendrick_record_lines({});
    UserWorkPiece piece;
    // The lambdas hold the shared record, so it lives as long as the piece does.
    piece.give_back = [kept] { give_back(*kept); };
    piece.closing = [kept](const ScanParams& spectrum) {
        if (kept->source && kept->source == &spectrum)
            kept->source_closed = true;
    };
    return piece;
}
