// The phasing services as the batch runs and the remote-job steps call them, on one synthetic
// chirp-excited TAVIX file in offscreen windows: loading a phasing pair and its statuses, the
// half window, the phased transform scaled and unscaled, the excitation read from the file's
// script, the m/z zoom, the phase optimisation by m/z windows and without a peak list, and the
// automatic phasing.
#include "../../phase/ui/phasing_pair_fixture.h"

#include "datafiles/conversions.h"
#include "panels/phase_optimize.h"
#include "phase/excite_script.h"
#include "phase/peak_phase.h"
#include "phase/phase_state.h"
#include "phase/phased_transform.h"
#include "phase/ui/phase_optimize_panel.h"
#include "shell/zoom_panel.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

class PhaseServices : public PhasingPair {
protected:
    void TearDown() override
    {
        window_search_running = window_search_none;
        if (phaseopt_panel > 0)
            hide_panel(phaseopt_panel);
        PhasingPair::TearDown();
    }
};

double point_of(double mz, const ScanParams& s)
{
    double p = 0;
    Mass_topt(&mz, &p, 1, s);
    return p;
}

}  // namespace

TEST_F(PhaseServices, TheRemoteJobStepsReachEveryPhasingService)
{
    // The phase-window points of a hand-set excitation.
    EXPECT_EQ(phase_startpoint, 300000);
    EXPECT_EQ(phase_endpoint, 1800000);

    const SyntheticChirp c = standard_chirp(1 << 12);
    const std::string path = write("job.dat", c);
    PopupResponder popups;

    // Load statuses: a read error, a pair held by a phase search, a full table, then the pair.
    EXPECT_EQ(PhaseTAVIXSingle((dir / "missing.dat").string(), 1, 1, 1), phasing_read_failed);
    EXPECT_EQ(open_entries(), 0);
    window_search_running = window_search_mz;
    EXPECT_EQ(PhaseTAVIXSingle(path, 1, 1, 1), phasing_load_refused);
    window_search_running = window_search_none;
    EXPECT_EQ(open_entries(), 0);
    for (DataRecord& r : panels)
        r.in_use = 1;
    EXPECT_EQ(PhaseTAVIXSingle(path, 1, 1, 1), phasing_no_entry);
    for (DataRecord& r : panels)
        r.in_use = 0;
    EXPECT_EQ(popups.last().title, "Warning");
    EXPECT_EQ(popups.last().text, "Too many files open, close some files and reload.");
    ASSERT_EQ(PhaseTAVIXSingle(path, 1, 1, 1), phasing_loaded);
    const int phased = phased_data;
    const int partner = partner_data;
    ASSERT_TRUE(record_in_use(phased));
    ASSERT_TRUE(record_in_use(partner));
    EXPECT_EQ(panels[partner].spectrum.path, "Dispersion Data");
    EXPECT_EQ(phasing_mode, 1);
    ScanParams& sp = panels[phased].spectrum;
    ScanParams& pp = panels[partner].spectrum;
    const int n = sp.points;
    ASSERT_EQ(n, c.points);

    // The half Hann window falls from 1 at the first sample to a half in the middle.
    const std::vector<float> raw = sp.data;
    ASSERT_EQ(HalfApod(&sp, 1, 0), 0);
    ASSERT_EQ(HalfApod(&pp, 1, 0), 0);
    EXPECT_EQ(sp.data[0], raw[0]);
    for (int k : {n / 4, n / 2, 3 * n / 4}) {
        const double w = 0.5 * (1.0 + std::cos(std::numbers::pi * k / n));
        EXPECT_NEAR(sp.data[static_cast<std::size_t>(k)], w * raw[static_cast<std::size_t>(k)],
                    1e-3 * std::fabs(raw[static_cast<std::size_t>(k)]) + 1e-6)
            << k;
    }
    EXPECT_EQ(pp.data, sp.data);
    EXPECT_EQ(HalfApod(&sp, 4, 0), -1);

    // The phased transform: N/2 real and imaginary values, scaled by 5e5/(N/2) unless noScale;
    // the transient stays in place.
    ScanParams unscaled = sp;
    ASSERT_EQ(Fourier_Transform_Phased(&unscaled, 1), 0);
    const std::vector<float> windowed = sp.data;
    ASSERT_EQ(Fourier_Transform_Phased(&sp, 0), 0);
    EXPECT_EQ(sp.points, n / 2);
    EXPECT_EQ(sp.data, windowed);
    ASSERT_EQ(sp.real.size(), static_cast<std::size_t>(n / 2));
    ASSERT_EQ(sp.imag.size(), static_cast<std::size_t>(n / 2));
    const double scale = 500000.0 / (n / 2.0);
    for (int b : {1, c.bin_of(c.lines[0].freq), c.bin_of(c.lines[3].freq), n / 2 - 1}) {
        const auto i = static_cast<std::size_t>(b);
        EXPECT_NEAR(sp.real[i], scale * unscaled.real[i], 1e-4 * std::fabs(sp.real[i]) + 1e-3);
        EXPECT_NEAR(sp.imag[i], scale * unscaled.imag[i], 1e-4 * std::fabs(sp.imag[i]) + 1e-3);
    }
    // As the remote transform does: the halves become the pair's frequency spectra.
    ASSERT_EQ(Fourier_Transform_Phased(&pp, 0), 0);
    sp.data = sp.real;
    pp.data = sp.imag;
    sp.domain = pp.domain = domain_frequency_mz;

    // The excitation from the data file's script.
    double high = 0, low = 0, rate = 0, delay = 0, detect_bw = 0;
    const double duration = GetExciteTime(sp, &high, &low, &rate, &delay, &detect_bw, 1);
    EXPECT_NEAR(duration,
                std::fabs(c.model.final_freq - c.model.initial_freq) / c.model.sweep_rate / 1e6,
                1e-12);
    EXPECT_EQ(rate, c.model.sweep_rate);
    EXPECT_NEAR(delay, c.model.delay, 1e-12);
    EXPECT_EQ(detect_bw, c.bandwidth);
    EXPECT_NEAR(GetExciteTime(sp, nullptr, nullptr, nullptr, nullptr, nullptr, 0), c.pre_excite,
                1e-12);
    double mz_high = 0, mz_low = 0;
    ASSERT_EQ(GetExciteMaxMinfromScript(&mz_high, &mz_low, sp, 0, 0, 0), 0);
    EXPECT_GT(mz_high, mz_low);
    EXPECT_GT(mz_low, 0);
    double given_high = 0, given_low = 0;
    ASSERT_EQ(GetExciteMaxMinfromScript(&given_high, &given_low, sp, 1, c.model.final_freq,
                                        c.model.initial_freq),
              0);
    EXPECT_DOUBLE_EQ(given_high, mz_high);
    EXPECT_DOUBLE_EQ(given_low, mz_low);

    // The excited band becomes the m/z view's home range.
    set_active_entry(phased);
    plot_menu_item(phased, PLOTMENU_ATTRIBUTES_XAXIS_MZ);
    DataRecord& rec = panels[phased];
    EXPECT_EQ(Zoomexact(mz_high, mz_low, &rec, phased), 0);
    EXPECT_NEAR(rec.x_min, point_of(mz_high, sp), 1e-6);
    EXPECT_NEAR(rec.x_max, point_of(mz_low, sp), 1e-6);
    EXPECT_EQ(rec.home_min, rec.x_min);
    EXPECT_EQ(rec.home_max, rec.x_max);

    // Phase optimisation: by m/z windows a phase for every point; per peak without a peak list
    // the error the remote job meets.
    const int opt = phaseopt_panel_handle();
    ASSERT_GT(opt, 0);
    set_ctrl_val(opt, PHASEOPT_SILENT, 1);
    set_ctrl_val(opt, PHASEOPT_NUMSTEPS, 36);
    set_ctrl_val(opt, PHASEOPT_INITIALPHASE_D, 0.0);
    set_ctrl_val(opt, PHASEOPT_FINALPHASE_D, 350.0);
    UpdateSinglePhase_Callback(opt, PHASEOPT_INITIALPHASE_D, EVENT_COMMIT, nullptr, 0, 0);
    set_ctrl_val(opt, PHASEOPT_BEGINMZ, static_cast<int>(std::floor(mz_low)));
    set_ctrl_val(opt, PHASEOPT_ENDMZ, static_cast<int>(std::ceil(mz_high)));
    set_ctrl_val(opt, PHASEOPT_ALLPOINTS, 1);
    const std::size_t shown = popups.log().size();
    ASSERT_EQ(BatchCalculatePhaseOptimization(opt, sp.points, &sp), 0);
    EXPECT_EQ(popups.log().size(), shown);
    ASSERT_EQ(sp.phase.size(), static_cast<std::size_t>(sp.points));
    int phased_points = 0;
    for (double phi : sp.phase)
        phased_points += phi != 0.0;
    EXPECT_GT(phased_points, 0);

    set_ctrl_val(opt, PHASEOPT_ALLPOINTS, 0);
    EXPECT_EQ(BatchCalculatePhaseOptimization(opt, sp.points, &sp), -1);
    EXPECT_EQ(popups.last().title, "Peaklist Error");
    EXPECT_EQ(popups.last().text,
              "There must be an active peaklist inorder to do batch processing. Exiting.");

    // The automatic phasing of a freshly loaded pair.
    ASSERT_EQ(PhaseTAVIXSingle(write("next.dat", c), 1, 1, 1), phasing_loaded);
    EXPECT_EQ(go(), phasing_done);
    EXPECT_EQ(panels[phased_data].spectrum.points, c.points / 2);
    EXPECT_EQ(phasing_mode, 1);
}
