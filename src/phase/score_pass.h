// The scoring pass of one zero-order trial, on its own so that it alone is compiled for the
// vector units (its sums reassociated).
#pragma once

// For k < n, a = cos C u[k] - sin C v[k]: `score` is the sum of a^2 where a > threshold,
// `drop` where a < -threshold. The same inputs always give the same sums.
void score_pass(const float* u, const float* v, int n, double constant, double threshold,
                double& score, double& drop);
