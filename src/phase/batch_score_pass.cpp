/*
 * Accumulates, for each trial constant, the thresholded sums of a block of points rotated by that
 * constant's cosine and sine. The public function maps its two flags onto one of three template
 * instantiations, so the inner loop holds no branch on which sums are wanted. The sums are added
 * to sums[i] rather than stored, so a caller can carry them over several blocks.
 */
#include "phase/batch_score_pass.h"

namespace {

template <bool Absorption, bool Dispersion>
void score_block(const double* u, const double* v, int n, const double* cc, const double* sc,
                 int nc, double t, CandidateSums* sums)
{
    for (int i = 0; i < nc; ++i) {
        const double c = cc[i], s = sc[i];
        double pos = 0, neg = 0, pos2 = 0, neg2 = 0, dpos = 0, dneg = 0;
        for (int k = 0; k < n; ++k) {
            if constexpr (Absorption) {
                const double a = c * u[k] - s * v[k];
                // Only values beyond plus or minus t count: with t = 0.5, a = -0.7 adds -0.7 to
                // neg and 0.49 to neg2, while a = 0.3 adds nothing.
                const bool up = a > t, down = a < -t;
                pos += up ? a : 0.0;
                pos2 += up ? a * a : 0.0;
                neg += down ? a : 0.0;
                neg2 += down ? a * a : 0.0;
            }
            if constexpr (Dispersion) {
                const double d = c * v[k] + s * u[k];
                dpos += d > t ? d : 0.0;
                dneg += d < -t ? d : 0.0;
            }
        }
        CandidateSums& out = sums[i];
        if constexpr (Absorption) {
            out.pos_sum += pos;
            out.neg_sum += neg;
            out.pos_sq += pos2;
            out.neg_sq += neg2;
        }
        if constexpr (Dispersion) {
            out.disp_pos += dpos;
            out.disp_neg += dneg;
        }
    }
}

}  // namespace

void batch_score_block(const double* u, const double* v, int n, const double* cc, const double* sc,
                       int nc, double threshold, bool absorption, bool dispersion,
                       CandidateSums* sums)
{
    // With both flags false no instantiation is called and sums is left untouched.
    if (absorption && dispersion)
        score_block<true, true>(u, v, n, cc, sc, nc, threshold, sums);
    else if (absorption)
        score_block<true, false>(u, v, n, cc, sc, nc, threshold, sums);
    else if (dispersion)
        score_block<false, true>(u, v, n, cc, sc, nc, threshold, sums);
}
