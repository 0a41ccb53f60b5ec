/*
 * Rotates each point's pair (u, v) by the trial constant and sums the squares of the rotated
 * values lying above the threshold and below its negative.
 */
#include "phase/score_pass.h"

#include <cmath>

void score_pass(const float* u, const float* v, int n, double constant, double threshold,
                double& score, double& drop)
{
    const double c = std::cos(constant), s = std::sin(constant);
    double total = 0, dropped = 0;
    for (int k = 0; k < n; ++k) {
        const double a = c * u[k] - s * v[k];
        const double a2 = a * a;
        total += a > threshold ? a2 : 0.0;
        dropped += a < -threshold ? a2 : 0.0;
    }
    score = total;
    drop = dropped;
}
