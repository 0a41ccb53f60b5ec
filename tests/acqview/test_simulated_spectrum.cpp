// Simulated transients through the program's own chain: written, read back as a TAVIX file,
// processed without a window with two zero-fills and searched. Each ion must stand where the
// header's calibration puts its frequency, with the width and abundance that FT theory gives.
#include "acqview/resolution_test.h"
#include "acqview/transient_simulator.h"
#include "acqview_scratch.h"
#include "datafiles/tavix_reader.h"
#include "peaks/peak_search.h"
#include "platform/base/popup_responder.h"
#include "platform/base/workers.h"
#include "process/apodization.h"
#include "process/process_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kPoints = 1 << 20;
constexpr double kBandwidth = 1e6;

class SimulatedSpectrum : public AcqviewScratch {
protected:
    // Generates the ions at these m/z values under the header's law (V = 1), writes and reads
    // them back, processes and searches m/z lo to hi.
    std::vector<PeakRecord> spectrum_peaks(const std::vector<double>& mzs,
                                           const std::vector<double>& abundances, double lo,
                                           double hi)
    {
        SimSettings s;
        s.points = kPoints;
        s.bandwidth = kBandwidth;
        s.coeff_a = ttb_coefficient_a(9.4);
        s.coeff_b = kTtbCoeffB;
        std::vector<SimIon> ions;
        for (std::size_t i = 0; i < mzs.size(); ++i) {
            SimIon ion;
            ion.abundance = abundances[i];
            ion.tau = 1e300;
            ion.freq = ttb_frequency(mzs[i], s.coeff_a, 1.0);
            ions.push_back(ion);
        }
        SimWriteFailure why;
        const std::string file = path("sim.dat");
        EXPECT_EQ(write_simulated_transient(file, s, ions, generate_transient(s, ions).sum, why),
                  0);
        EXPECT_EQ(Get_Tavix_Data(file, &rec), 0);
        ProcessSettings ps;
        ps.apodization = apod_none;
        ps.zero_fills = 2;
        ps.truncations = 0;
        EXPECT_EQ(Process_Data(&rec, ps), process_done);

        PeakSearchSettings st;
        st.search_low_mz = lo;
        st.search_high_mz = hi;
        st.relative_thresholds = 1;
        st.peak_threshold = 30;
        st.noise_threshold = 10;
        ThreadSlotLock lock("test");
        return search_peaks(rec, st, {}).peaks;
    }

    // m/z of a frequency by the law the file's header gives.
    double law_mz(double f) const
    {
        return rec.cal_a / f + rec.cal_b * std::fabs(rec.trap_voltage) / (f * f);
    }

    PopupResponder popups;
    ScanParams rec;
};

}  // namespace

TEST_F(SimulatedSpectrum, IonsStandAtTheirMzWithTheTheoreticalWidthAndRatio)
{
    const std::vector<double> mzs = {600.0, 600.4};
    const std::vector<PeakRecord> peaks = spectrum_peaks(mzs, {1.0, 0.5}, 599.5, 601);
    ASSERT_EQ(peaks.size(), 2u);
    const double big_t = transient_length(kPoints, kBandwidth);
    for (std::size_t i = 0; i < 2; ++i) {
        const double f = ttb_frequency(mzs[i], rec.cal_a, 1.0);
        EXPECT_NEAR(law_mz(f), mzs[i], 1e-7);
        EXPECT_NEAR((peaks[i].mz - mzs[i]) / mzs[i] * 1e6, 0, 0.5) << i;
        const double want_rp = f * big_t / 1.207;
        EXPECT_NEAR(peaks[i].mz / peaks[i].fwhm / want_rp, 1, 0.1) << i;
    }
    EXPECT_NEAR(peaks[0].height / peaks[1].height, 2, 0.1);
    EXPECT_TRUE(popups.log().empty());
}
