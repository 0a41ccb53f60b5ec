// A modal window that shows one x/y graph, for quick looks at intermediate data.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Shows y against x in a modal window titled title, with an OK button; returns when it is
// closed. Returns 0, or -1 for a negative count or missing arrays.
int xy_graph_popup(const std::string& title, const double* x, const double* y, long n);
int xy_graph_popup(const std::string& title, const double* x, const float* y, long n);
int xy_graph_popup(const std::string& title, const float* x, const float* y, long n);

// Tests (and runs without a screen) replace the window: the hook receives the title and the
// values, and no window opens. Returns the previous hook.
using XyGraphPopupHook = std::function<void(const std::string& title, const std::vector<double>& x,
                                            const std::vector<double>& y)>;
XyGraphPopupHook set_xy_graph_popup_hook(XyGraphPopupHook hook);
