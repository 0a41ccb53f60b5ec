// The steps of taking the real transform of 2m samples from the complex transform Z of their m
// pairs z[j] = x[2j] + i x[2j+1]: the twiddle walk over a block of bins, and the even and odd
// parts of one bin. Inline, as both run once per bin inside the callers' loops.
#pragma once

#include <cmath>
#include <cstddef>

// Calls body(k, wc, ws) with w = wc + i ws = exp(i step k) for k = first + 1 .. last. The twiddle
// advances by one rotation per bin and is recomputed exactly every 1024 bins, so its error stays
// near double precision. Plain arithmetic: the library's complex multiply guards against
// infinities at many times the cost.
template <class Body>
inline void walk_twiddles(double step, std::size_t first, std::size_t last, Body&& body)
{
    const double rc = std::cos(step), rs = std::sin(step);
    double wc = 0, ws = 0;
    for (std::size_t k = first + 1; k <= last; ++k) {
        if ((k - first - 1) % 1024 == 0) {
            wc = std::cos(step * double(k));
            ws = std::sin(step * double(k));
        }
        body(k, wc, ws);
        const double nc = wc * rc - ws * rs;
        ws = wc * rs + ws * rc;
        wc = nc;
    }
}

// E = (a + c) / 2 and P = w O with O = (a - c) / 2i, for a = Z[k] and c = conj Z[m-k]: then
// X[k] = E + P and X[m-k] = conj(E - P).
struct SplitBin {
    double er, ei, pr, pi;
};

inline SplitBin split_bin(double ar, double ai, double cr, double ci, double wc, double ws)
{
    const double er = 0.5 * (ar + cr), ei = 0.5 * (ai + ci);
    // odd = (a - c) / 2i = (-i / 2)(a - c)
    const double orr = 0.5 * (ai - ci), oi = -0.5 * (ar - cr);
    return {er, ei, wc * orr - ws * oi, wc * oi + ws * orr};
}
