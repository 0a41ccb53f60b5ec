/*
 * Checks TransferFunction, which divides the discrete Fourier transform of the response y by that
 * of the stimulus x. The result is compared with a direct term-by-term DFT. The function returns
 * the frequency step 1/(n*dt) and fills magnitude and phase for bins 0 to n/2-1. Bins where the
 * stimulus transform is zero come back with magnitude and phase 0.
 */
#include "platform/analysis/transfer_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

// The unscaled DFT term by term, for the check.
std::complex<double> dft(const std::vector<double>& x, std::size_t k)
{
    std::complex<double> s = 0;
    for (std::size_t n = 0; n < x.size(); ++n)
        s += x[n] * std::polar(1.0, -2.0 * std::numbers::pi * double(k * n) / double(x.size()));
    return s;
}

}  // namespace

TEST(TransferFunction, QuotientOfTheResponseAndStimulusSpectra)
{
    // The lengths include odd n and 15, which is not a power of two.
    for (std::size_t n : {8u, 12u, 15u}) {
        std::vector<double> x(n), y(n);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = std::sin(0.7 * double(i)) + 0.3 * double(i % 3);
            y[i] = std::cos(1.1 * double(i)) - 0.2 * double(i);
        }
        std::vector<double> mag, ph;
        const double df = TransferFunction(x, y, 0.5, mag, ph);
        // For n = 8 and dt = 0.5, the step is 1/(8·0.5) = 0.25.
        EXPECT_DOUBLE_EQ(df, 1.0 / (double(n) * 0.5));
        ASSERT_EQ(mag.size(), n / 2);
        ASSERT_EQ(ph.size(), n / 2);
        for (std::size_t k = 0; k < n / 2; ++k) {
            const std::complex<double> h = dft(y, k) / dft(x, k);
            EXPECT_NEAR(mag[k], std::abs(h), 1e-9 * (1 + std::abs(h))) << n << " " << k;
            EXPECT_NEAR(ph[k], std::arg(h), 1e-9) << n << " " << k;
        }
    }
}

TEST(TransferFunction, ZeroStimulusBinsAndShortInputs)
{
    // A stimulus of alternating signs has only its Nyquist bin, outside the n/2 outputs.
    std::vector<double> x = {1, -1, 1, -1, 1, -1}, y = {1, 2, 3, 4, 5, 6};
    std::vector<double> mag, ph;
    // Bins 0 to 2 of the alternating stimulus are all zero, so each quotient is reported as 0.
    TransferFunction(x, y, 1.0, mag, ph);
    ASSERT_EQ(mag.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(mag[k], 0.0);
        EXPECT_EQ(ph[k], 0.0);
    }
    const std::vector<double> one = {2.0};
    // One sample gives n/2 = 0 bins, so both outputs are emptied.
    TransferFunction(one, one, 1.0, mag, ph);
    EXPECT_TRUE(mag.empty());
    EXPECT_TRUE(ph.empty());
}
