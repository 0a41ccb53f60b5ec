// The scoring pass of one zero-order trial, on its own so that it alone is compiled for the
// vector units (its sums reassociated).
#pragma once

// For k < n, a = cos C u[k] - sin C v[k]: `score` is the sum of a^2 where a > threshold,
// `drop` where a < -threshold. The same inputs always give the same sums.
void score_pass(const float* u, const float* v, int n, double constant, double threshold,
                double& score, double& drop);

// Sine and cosine of x in [-pi, pi] in single precision (within a few units in the last place),
// written without branches so that a loop over many angles runs in the vector units. Callers
// keep |x| <= 4: far outside it the quadrant would not fit an int.
inline void phase_sincos(float x, float& sn, float& cs)
{
    // x = j * pi/2 + r with |r| <= pi/4, pi/2 taken in three parts so that r keeps its digits.
    // Adding and taking away 1.5 * 2^23 rounds to a whole number (|x| is far below 2^22).
    const float j = (x * 0.63661977236758134f + 12582912.0f) - 12582912.0f;
    const float r =
        ((x - j * 1.5703125f) - j * 4.837512969970703125e-4f) - j * 7.549789948768648e-8f;
    const float z = r * r;
    const float s =
        r + r * z * (-1.6666654611e-1f + z * (8.3321608736e-3f + z * -1.9515295891e-4f));
    const float c =
        1.0f - 0.5f * z +
        z * z * (4.166664568298827e-2f + z * (-1.388731625493765e-3f + z * 2.443315711809948e-5f));
    const int q = static_cast<int>(j) & 3;
    const float s1 = (q & 1) ? c : s;
    const float c1 = (q & 1) ? s : c;
    sn = (q & 2) ? -s1 : s1;
    cs = ((q + 1) & 2) ? -c1 : c1;
}
