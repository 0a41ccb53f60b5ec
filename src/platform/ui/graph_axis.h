// Axis ticks and tick labels of the graph control. Plain code, no Qt.
#pragma once

#include <string>
#include <vector>

enum class GraphAxisFormat { automatic, floating, scientific };

// Tick positions at a "nice" step (1, 2 or 5 times a power of ten) inside [lo, hi], aiming at no
// more than max_ticks ticks. step receives the spacing used.
std::vector<double> nice_ticks(double lo, double hi, int max_ticks, double& step);

// The label of a tick value. precision < 0 picks the number of digits from the tick step so that
// neighbouring labels differ; automatic switches to scientific notation for very large or small
// magnitudes. Always in the C format ('.' decimal point), whatever the process locale.
std::string format_tick(double value, double step, double largest_magnitude, GraphAxisFormat format,
                        int precision = -1);
