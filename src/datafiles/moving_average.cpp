/*
 * Centred moving average, done in place; the copy keeps every mean over the unsmoothed values.
 */
#include "datafiles/moving_average.h"

#include <algorithm>
#include <vector>

double* DMH_smooth(double* x, int n, int width)
{
    if (x == nullptr || n <= 0)
        return x;
    const std::vector<double> copy(x, x + n);
    const int c = std::max(0, width / 2);
    for (int i = 0; i < n; ++i) {
        // For n=5 and width=3, c=1: x[0] gets d=0 and keeps its value, while x[2] gets d=1, the
        // mean of x[1..3].
        const int d = std::min({c, i, n - 1 - i});
        double sum = 0;
        for (int j = i - d; j <= i + d; ++j)
            sum += copy[j];
        x[i] = sum / (2 * d + 1);
    }
    return x;
}
