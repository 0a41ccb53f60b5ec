/*
 * Shared steps for the deconvolution panels: deciding whether a settings panel's event was an OK
 * commit, and reading the active window's two graph cursors as an ordered range.
 */
#include "deconv/ui/dialog_steps.h"

#include "panels/plotting.h"
#include "platform/base/popups.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

#include <utility>

bool ok_committed(int panel, int control, int event, int cancel, int ok)
{
    if (event != EVENT_COMMIT)
        return false;
    // Cancel is handled here, so a false return covers Cancel, other controls and non-commit
    // events alike.
    if (control == cancel) {
        hide_panel(panel);
        return false;
    }
    return control == ok;
}

bool cursor_region(double& low, double& high)
{
    const DataRecord& rec = panels[active_panel];
    double y = 0;
    if (graph_get_cursor(rec.graph_panel, PLOTPANEL_GRAPH, 1, low, y) < 0 ||
        graph_get_cursor(rec.graph_panel, PLOTPANEL_GRAPH, 2, high, y) < 0) {
        MessagePopup("Operator Error", "The cursors of the graph could not be read.");
        return false;
    }
    // Cursors may be placed in either order: 520.3 and 480.1 come back as low 480.1, high 520.3.
    if (low > high)
        std::swap(low, high);
    return true;
}
