// The scoring pass of the batch phase search: the sums of a block of points for several trial
// constants at once, on its own so that it alone is compiled for the vector units (its sums
// reassociated).
#pragma once

// The six sums of one candidate (a sweep rate, a delay and a constant).
struct CandidateSums {
    double pos_sum = 0;  // absorption values above the threshold
    double neg_sum = 0;  // absorption values below minus the threshold
    double pos_sq = 0;   // their squares
    double neg_sq = 0;
    double disp_pos = 0;  // dispersion values above the threshold
    double disp_neg = 0;  // dispersion values below minus the threshold
};

// u and v are the absorption and dispersion values of n points at constant 0. For each trial
// constant i < nc (its cosine cc[i] and sine sc[i]) the point's absorption is
// a = cc u - sc v and its dispersion d = cc v + sc u; the absorption sums are added to sums[i]
// when `absorption` is set, the dispersion sums when `dispersion` is. The same inputs always
// give the same sums.
void batch_score_block(const double* u, const double* v, int n, const double* cc, const double* sc,
                       int nc, double threshold, bool absorption, bool dispersion,
                       CandidateSums* sums);
