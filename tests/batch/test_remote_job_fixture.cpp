// The remote job's fixture and the generator behind it: ions of the petroleum list between m/z
// 300 and 700, resolved, as lines at their exact frequencies, which the phased transform rotated
// by the chirp model shows as absorption peaks centred between bins where the ions lie.
#include "remote_job_fixture.h"

#include "datafiles/array_utils.h"
#include "phase/phased_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(RemoteJobFixture, HoldsAFewHundredResolvedIonsBetweenMz300And700)
{
    const RemoteJobFixture& f = remote_job_fixture();
    EXPECT_EQ(f.chirp.points, 1 << 21);
    EXPECT_EQ(f.chirp.bandwidth, 1e6);
    ASSERT_GE(f.ions.size(), 200u);
    ASSERT_EQ(f.chirp.lines.size(), f.ions.size());
    EXPECT_FALSE(f.chirp.on_bins);
    EXPECT_EQ(f.chirp.trap_voltage, 1.0);
    for (std::size_t i = 0; i < f.ions.size(); ++i) {
        EXPECT_GE(f.ions[i].mz, 300.0);
        EXPECT_LE(f.ions[i].mz, 700.0);
        EXPECT_GT(f.ions[i].amplitude, 0.0);
        // m/z = A / f + B |V| / f^2 at 9.4 T and 1 V.
        const double fr = f.chirp.lines[i].freq;
        EXPECT_NEAR(kRemoteJobCalA / fr + kRemoteJobCalB / (fr * fr), f.ions[i].mz,
                    1e-9 * f.ions[i].mz);
        const double shift = (kRemoteJobCalA / fr - f.ions[i].mz) / f.ions[i].mz * 1e6;
        EXPECT_GT(shift, 2.0);
        EXPECT_LT(shift, 8.0);
        if (i > 0)
            EXPECT_GE(f.chirp.lines[i - 1].freq - f.chirp.lines[i].freq, 30.0) << i;
    }
}

TEST(RemoteJobFixture, IonLinesLieAtTheirExactFrequenciesBetweenBins)
{
    SyntheticChirp c;
    // Long enough that the model's phase turns little over one bin, as in a real transient.
    c.points = 1 << 20;
    c.decay = 2.0;
    c.cal_a = kRemoteJobCalA;
    // Three ions whose frequencies fall at different fractions of a bin.
    const std::vector<ChirpIon> ions = {{350.0, 1.0}, {451.2345, 0.5}, {612.5, 2.0}};
    add_ion_lines(c, ions);
    ScanParams sp = chirp_record(c);
    // Zero-filled twice, so that the absorption peak spans several points.
    Zerofill(&sp, 2);
    ASSERT_EQ(Fourier_Transform_Phased(&sp, 1), 0);
    const double df = sp.bandwidth / sp.points;
    auto absorption = [&](int b) {
        const auto u = static_cast<std::size_t>(b);
        return sp.real[u] * std::cos(chirp_phase(b * df, c.model)) -
               sp.imag[u] * std::sin(chirp_phase(b * df, c.model));
    };
    for (const ChirpLine& line : c.lines) {
        const double at = line.freq / df;
        const double off = at / 4 - std::round(at / 4);
        ASSERT_GT(std::fabs(off), 0.1) << "the line sits near a bin of the transient";
        const int near = static_cast<int>(std::lround(at));
        int k = near;
        for (int j = near - 4; j <= near + 4; ++j)
            if (absorption(j) > absorption(k))
                k = j;
        const double a0 = absorption(k - 1), a1 = absorption(k), a2 = absorption(k + 1);
        EXPECT_GT(a1, 0.0);
        const double centre = k + 0.5 * (a0 - a2) / (a0 - 2 * a1 + a2);
        // Within a fortieth of the transient's bin: a line moved to the nearest bin is off by more.
        EXPECT_NEAR(centre, at, 0.1) << line.freq;
    }
}
