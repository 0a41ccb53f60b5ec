// What the formula panels do with the handles they keep: a handle counts only while its panel is
// loaded, and a panel closed by the user clears the handles that named it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

inline void show_if_loaded(int panel)
{
    if (loaded(panel))
        display_panel(panel);
}

inline void hide_if_loaded(int panel)
{
    if (loaded(panel))
        hide_panel(panel);
}

inline void activate_if_loaded(int panel)
{
    if (loaded(panel))
        set_active_panel(panel);
}

// Discards the panel (when loaded) and sets each of `handles` that named it to -1.
template <class... Handles>
void discard_closed_panel(int panel, Handles&... handles)
{
    if (loaded(panel))
        discard_panel(panel);
    ((handles = handles == panel ? -1 : handles), ...);
}

// A fresh copy of a panel in `handle` (an older one goes first); false, the handle -1, when it
// cannot be loaded.
inline bool reload_panel(int& handle, const std::string& file, int resource)
{
    if (loaded(handle))
        discard_panel(handle);
    handle = load_panel(0, file, resource);
    if (!loaded(handle)) {
        handle = -1;
        return false;
    }
    return true;
}

// The labels of a list control, in order.
inline std::vector<std::string> list_labels(int panel, int control)
{
    int count = 0;
    get_num_list_items(panel, control, count);
    std::vector<std::string> labels(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        get_list_label(panel, control, i, labels[static_cast<size_t>(i)]);
    return labels;
}
