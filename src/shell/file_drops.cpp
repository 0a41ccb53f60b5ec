/*
 * Opens each dropped path through the caller's DropSteps: take a free entry, prepare it, read the
 * file, then either show the windows the reader made or set up a fresh display, and offer the path
 * to the recent list. Steps left empty are skipped, and the wait cursor is on for the whole loop.
 */
#include "shell/file_drops.h"

#include "platform/base/popups.h"
#include "shell/shell_state.h"

namespace {
// Calls f only when it holds a target, so any DropSteps member left empty is skipped.
template <typename F, typename... A>
void call(const F& f, A&&... args)
{
    if (f)
        f(std::forward<A>(args)...);
}
}  // namespace

int open_dropped_files(const std::vector<std::string>& paths, int drop_type, const DropSteps& steps)
{
    if (drop_type != DROP_TAVIX && drop_type != DROP_ODYSSEY && drop_type != DROP_BRUKER)
        return 0;
    // No file can be opened without these two steps, so nothing is tried and 0 is returned.
    if (!steps.take_free_entry || !steps.read)
        return 0;

    int opened = 0;
    call(steps.wait_cursor, true);
    for (const auto& path : paths) {
        if (path.empty())
            continue;
        int entry = steps.take_free_entry();
        if (entry < 0) {
            call(steps.clear_current);
            MessagePopup("Warning", "Too many files open, close some files and reload.");
            continue;
        }
        call(steps.prepare_entry, entry, drop_type);
        if (steps.read(drop_type, path, entry) != 0) {
            call(steps.clear_current);
            continue;
        }
        // Only TAVIX reads can make their own windows; that display is then marked as already
        // processed (1) rather than 0.
        if (drop_type == DROP_TAVIX && steps.reader_made_windows &&
            steps.reader_made_windows(entry)) {
            // The reader opened both halves of an SED pair; a pair that already left phasing
            // mode has nothing left to show.
            if (!steps.phasing_mode || steps.phasing_mode()) {
                call(steps.update_display, entry);
                call(steps.set_graph_attribute, 1);
            }
        } else {
            call(steps.copy_path, entry, path);
            call(steps.initialize_display, entry);
            call(steps.update_display, entry);
            call(steps.set_graph_attribute, 0);
        }
        call(steps.add_recent_file, path, drop_type);
        ++opened;
    }
    call(steps.wait_cursor, false);
    return opened;
}
