// The remote job's transform, phase and peak steps on synthetic chirp-excited TAVIX files in
// offscreen windows, driven from the remote-job panel as the job drives them.
#include "batch/ui/remote_phase_steps.h"

#include "../../phase/synthetic_chirp.h"
#include "../remote_job_fixture.h"
#include "batch/batch_state.h"
#include "batch/remote_phase.h"
#include "batch/ui/remote_job.h"
#include "datafiles/array_utils.h"
#include "datafiles/conversions.h"
#include "datafiles/scan_params.h"
#include "panels/dadereri.h"
#include "panels/phase_optimize.h"
#include "panels/remote.h"
#include "peaks/peaks_state.h"
#include "phase/phase_model.h"
#include "phase/phase_state.h"
#include "phase/phased_transform.h"
#include "phase/ui/phase_optimize_panel.h"
#include "phase/ui/phasing_loaders.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/ui.h"
#include "remote_job_test.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

class RemoteSteps : public RemoteJobTest {
protected:
    // A chirp file under the 9.4 T law, `offset` added to every sample.
    std::string write(const std::string& name, SyntheticChirp c, float offset = 0)
    {
        c.cal_a = kRemoteJobCalA;
        c.model.shift = 1.0 / c.bandwidth;  // the extra point the m/z-window model takes
        c.cal_b = 0;
        c.trap_voltage = 1;
        std::string path = (dir / name).string();
        EXPECT_TRUE(write_chirp_file(path, c, offset));
        return path;
    }

    // The job's settings of the transform, loaded as the pipeline loads it.
    void load(const std::string& path, bool absorption, int baseline, int apod, int fills)
    {
        set_ctrl_val(pd, PDRAVO_MODE, absorption ? 2 : 1);
        set_ctrl_val(pd, PDRAVO_BASELINE, baseline);
        set_ctrl_val(pd, PDRAVO_APOD, apod);
        set_ctrl_val(pd, PDRAVO_FILLS, fills);
        set_ctrl_val(pd, PDRAVO_TRUNC, 0);
        ASSERT_EQ(PhaseTAVIXSingle(path, 0, absorption ? 1 : 0, 1), phasing_loaded);
        set_active_entry(phased_data);
    }

    static bool printed(const std::string& text)
    {
        for (const std::string& line : console_lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // The phase settings of a quick optimisation.
    void quick_phase_settings()
    {
        set_ctrl_val(pd, PDRAVO_STEPS, 36);
        set_ctrl_val(pd, PDRAVO_STARTPHASE, 0.0);
        set_ctrl_val(pd, PDRAVO_ENDPHASE, 350.0);
        set_ctrl_val(opt, PHASEOPT_ADAPTIVE, 1);
        set_ctrl_val(opt, PHASEOPT_SILENT, 1);
    }
};

}  // namespace

TEST_F(RemoteSteps, MagnitudeJobRemovesTheOffsetAbsorptionJobKeepsItAndTakesTheHalfWindow)
{
    const SyntheticChirp c = standard_chirp(1 << 14);
    const std::string path = write("offset.dat", c, 50.0f);
    PopupResponder popups;

    // Magnitude: the mean goes before the transform, so the DC point holds next to nothing.
    double dc_kept = 0;
    for (int baseline : {0, 1}) {
        load(path, false, baseline, 0, 0);
        PhaseRemote(0);
        const ScanParams& sp = panels[phased_data].spectrum;
        EXPECT_EQ(sp.points, c.points / 2);
        EXPECT_EQ(sp.domain, domain_frequency_mz);  // shown against m/z
        EXPECT_EQ(partner_data, -1);
        EXPECT_EQ(panels[phased_data].axis_mode, AXIS_MASS);
        if (baseline == 0)
            dc_kept = sp.data[0];
        else
            EXPECT_LT(sp.data[0], 1e-3 * dc_kept);
        set_active_entry(phased_data);
        Close_Active_Spectrum();
    }
    EXPECT_GT(dc_kept, 1.0);
    EXPECT_FALSE(printed("Still working on it."));

    // Absorption, asked for the offset removal and the full window: the offset stays (with a
    // line that says so) and the half window is applied to both halves of the pair.
    load(path, true, 1, 2, 1);
    const int phased = phased_data;
    const int partner = partner_data;
    ASSERT_NE(partner, -1);
    ScanParams reference = panels[phased].spectrum;
    HalfApod(&reference, 1, 0);
    Zerofill(&reference, 1);
    ASSERT_EQ(Fourier_Transform_Phased(&reference, 0), 0);
    PhaseRemote(1);
    EXPECT_TRUE(printed("Still working on it."));
    EXPECT_TRUE(printed("Half Han Apod"));
    EXPECT_TRUE(printed("Numpoints23 = 32768"));
    const ScanParams& sp = panels[phased].spectrum;
    const ScanParams& pp = panels[partner].spectrum;
    ASSERT_EQ(sp.points, c.points);  // zero-filled once, then halved
    ASSERT_EQ(pp.points, sp.points);
    ASSERT_EQ(sp.data.size(), reference.real.size());
    ASSERT_EQ(pp.data.size(), reference.imag.size());
    for (std::size_t i : {std::size_t{0}, std::size_t{1000}, std::size_t{5000}}) {
        EXPECT_NEAR(sp.data[i], reference.real[i], 1e-3 * std::fabs(reference.real[i]) + 1e-3);
        EXPECT_NEAR(pp.data[i], reference.imag[i], 1e-3 * std::fabs(reference.imag[i]) + 1e-3);
    }
    // The offset's DC term is there.
    EXPECT_GT(std::fabs(sp.data[0]), 0.1 * dc_kept);
    EXPECT_EQ(phasing_mode, 1);
    EXPECT_EQ(sp.sed, 1);
    EXPECT_EQ(pp.sed, 1);
    EXPECT_EQ(sp.phased_count, sp.points);
    EXPECT_EQ(current_record(), &panels[phased]);
    // PHASEOPT waits for the phase step.
    int visible = 0, dimmed = 0;
    get_panel_attr(opt, ATTR_VISIBLE, visible);
    get_ctrl_attr(opt, PHASEOPT_APPLYPHASE, ATTR_DIMMED, dimmed);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(dimmed, 1);
}

TEST_F(RemoteSteps, PhaseStepRaisesTheStartMassRotatesFiltersAndRestoresAllPoints)
{
    const SyntheticChirp c = standard_chirp(1 << 16);
    const std::string path = write("phase.dat", c);
    PopupResponder popups;
    quick_phase_settings();
    set_ctrl_val(pd, PDRAVO_ENDMASS, 700.0);

    struct Case {
        int all_points;  // as the user left it
        int passes;      // FREQSEC
        double start_mass;
    } cases[] = {{0, 0, 100.0}, {1, 1, 300.0}};
    for (const Case& k : cases) {
        load(path, true, 0, 1, 0);
        PhaseRemote(1);
        ScanParams& sp = panels[phased_data].spectrum;
        const int n = sp.points;
        const double lowest = std::ceil(SPt_tomass(n, sp));
        ASSERT_GT(lowest, 100.0);
        ASSERT_LT(lowest, 300.0);
        set_ctrl_val(pd, PDRAVO_STARTMASS, k.start_mass);
        set_ctrl_val(opt, PHASEOPT_ALLPOINTS, k.all_points);
        set_ctrl_val(opt, PHASEOPT_FREQSEC, k.passes);
        set_ctrl_val(opt, PHASEOPT_LOWFIL, 1e9);
        console_clear();
        ASSERT_EQ(ApplyPhase(0, 1), 0);
        const double start = std::max(k.start_mass, lowest);
        EXPECT_EQ(ctrl_double(pd, PDRAVO_STARTMASS), start);
        EXPECT_EQ(ctrl_int(opt, PHASEOPT_BEGINMZ), static_cast<int>(std::floor(start)));
        EXPECT_EQ(ctrl_int(opt, PHASEOPT_ENDMZ), 700);
        EXPECT_EQ(ctrl_int(opt, PHASEOPT_ALLPOINTS), k.all_points);
        ASSERT_EQ(sp.phase.size(), static_cast<std::size_t>(n));

        // The rotation of the halves by the phase found; the filter changes the range only.
        const ScanParams& pp = panels[partner_data].spectrum;
        const FilterRange range = filter_range_of_mz(sp, std::floor(start), 700);
        ASSERT_GT(range.length(), 2);
        int differ = 0;
        for (int i = 0; i < n; i += 7) {
            const auto u = static_cast<std::size_t>(i);
            const RotatedPoint r = rotate_point(sp.real[u], sp.imag[u], sp.phase[u]);
            const bool inside = i >= range.start && i < range.end;
            if (k.passes == 0 || !inside) {
                EXPECT_NEAR(sp.data[u], r.absorption, 1e-4 * std::fabs(r.absorption) + 1e-4) << i;
                EXPECT_NEAR(pp.data[u], r.dispersion, 1e-4 * std::fabs(r.dispersion) + 1e-4) << i;
            } else {
                differ += std::fabs(sp.data[u] - r.absorption) > 1e-3;
            }
        }
        if (k.passes > 0) {
            // LOWFIL is held to the range: every bin kept, so the range is emptied.
            EXPECT_EQ(ctrl_double(opt, PHASEOPT_LOWFIL), range.length());
            EXPECT_GT(differ, 0);
            EXPECT_NEAR(sp.data[static_cast<std::size_t>(range.start + range.length() / 2)], 0,
                        1e-2);
            EXPECT_TRUE(printed("startfilter = "));
        } else {
            EXPECT_FALSE(printed("startfilter = "));
        }
        int visible = 1;
        get_panel_attr(opt, ATTR_VISIBLE, visible);
        EXPECT_EQ(visible, 0);

        // The raised start is the peak search's low m/z.
        PeakPickParallel();
        EXPECT_EQ(search_settings.search_low_mz, start);
        close_all_spectra();
    }
}

// The job cannot set "Adaptive": its phase follows the sweep's quadratic phase over the whole
// window either way (without it, a straight line at the window centre's delay would be radians
// off at the window's ends), and the box is left as it was.
TEST_F(RemoteSteps, PhaseStepFollowsTheSweepWhateverTheAdaptiveBox)
{
    // Long enough that the model's sum over points (its step the bin width) stays within a few
    // hundredths of a radian of the model's integral over the window.
    SyntheticChirp c = standard_chirp(1 << 18);
    c.model.shift = 1.0 / c.bandwidth;  // as write() stores it
    const std::string path = write("adaptive.dat", c);
    PopupResponder popups;
    quick_phase_settings();
    set_ctrl_val(pd, PDRAVO_STARTMASS, 300.0);
    set_ctrl_val(pd, PDRAVO_ENDMASS, 700.0);
    for (int adaptive : {0, 1}) {
        SCOPED_TRACE(adaptive);
        load(path, true, 0, 1, 1);
        PhaseRemote(1);
        set_ctrl_val(opt, PHASEOPT_ADAPTIVE, adaptive);
        ASSERT_EQ(ApplyPhase(0, 1), 0);
        EXPECT_EQ(ctrl_int(opt, PHASEOPT_ADAPTIVE), adaptive);
        const ScanParams& sp = panels[phased_data].spectrum;
        const double df = sp.bandwidth / sp.points;
        const FilterRange window = filter_range_of_mz(sp, 300, 700);
        ASSERT_GT(window.length(), 1000);
        // The found phase less the model's: one constant (the scanned angle) over the window.
        double low = 1e9, high = -1e9;
        const int from = window.start + 1;
        const double first =
            sp.phase[static_cast<std::size_t>(from)] - chirp_phase(from * df, c.model);
        for (int i = from; i < window.end - 1; ++i) {
            const double r = std::remainder(sp.phase[static_cast<std::size_t>(i)] -
                                                chirp_phase(i * df, c.model) - first,
                                            2 * std::numbers::pi);
            low = std::min(low, r);
            high = std::max(high, r);
        }
        EXPECT_LT(high - low, 0.05);
        close_all_spectra();
    }
}

TEST_F(RemoteSteps, PhaseStepFailsWithMinusSixWhenNoPhaseIsComputed)
{
    const std::string path = write("nohalves.dat", standard_chirp(1 << 12));
    PopupResponder popups;
    quick_phase_settings();
    load(path, true, 0, 1, 0);
    PhaseRemote(1);
    // Halves gone: the m/z-window run has nothing to phase.
    panels[phased_data].spectrum.real.clear();
    panels[phased_data].spectrum.imag.clear();
    set_ctrl_val(opt, PHASEOPT_ALLPOINTS, 0);
    EXPECT_EQ(ApplyPhase(0, 1), -6);
    EXPECT_EQ(ctrl_int(opt, PHASEOPT_ALLPOINTS), 0);
}

TEST_F(RemoteSteps, NotchCheckRefusesANotchBelowTheSearchRange)
{
    const int an = panel_handle("dadereri.uir", ANALYZE);
    ASSERT_GT(an, 0);
    struct Case {
        int use, count;
        std::vector<double> starts;
        int sn;
        bool refused;
    } cases[] = {
        {1, 2, {250.0, 450.0}, 1, true},   // below the start: refused
        {1, 2, {450.0, 250.0}, 0, true},   // sorted first
        {1, 2, {300.0, 450.0}, 1, false},  // equal to the start passes
        {1, 1, {250.0}, 1, false},         // one notch: no check
        {0, 2, {250.0, 450.0}, 0, false},  // switch off: no check
    };
    for (const Case& k : cases) {
        PopupResponder popups;
        set_ctrl_val(pd, PDRAVO_STARTMASS, 300.0);
        set_ctrl_val(pd, PDRAVO_ENDMASS, 700.0);
        set_ctrl_val(pd, PDRAVO_SNREL, k.sn);
        set_ctrl_val(an, ANALYZE_NOTCHNUM, k.count);
        set_ctrl_val(an, ANALYZE_USEEXCLUDE, 1);
        delete_table_rows(an, ANALYZE_TABLE, 1, -1);
        insert_table_rows(an, ANALYZE_TABLE, -1, static_cast<int>(k.starts.size()));
        for (std::size_t r = 0; r < k.starts.size(); ++r) {
            set_table_cell_val(an, ANALYZE_TABLE, 1, static_cast<int>(r) + 1, k.starts[r]);
            set_table_cell_val(an, ANALYZE_TABLE, 2, static_cast<int>(r) + 1, k.starts[r] + 10);
        }
        set_ctrl_val(an, ANALYZE_USEEXCLUDE, k.use);
        const int r = PeakPickParallel();
        ASSERT_FALSE(popups.log().empty());
        if (k.refused) {
            EXPECT_EQ(r, -10);
            EXPECT_EQ(popups.last().title, k.sn ? "Exclude Notch Value Out of Range - SN"
                                                : "Exclude Notch Value Out of Range - ABS");
            EXPECT_EQ(popups.last().text,
                      "Exclude Notch must be within the primary search range. Aborting.");
        } else {
            // The search itself ran, and found no spectrum to search.
            EXPECT_EQ(r, 0);
            EXPECT_EQ(popups.last().title, "Operator Error");
            EXPECT_EQ(popups.last().text, "No Spectrum Chosen");
        }
        EXPECT_EQ(search_settings.sn_mode, k.sn);
    }
    PopupResponder popups;
    EXPECT_EQ(MenuCallback2(0, 98, nullptr, 0), 0);
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(RemoteSteps, FixtureJobsGiveNarrowerAbsorptionPeaksOfTheMagnitudeHeight)
{
    // The job's folders below a site root of its own, the transient in the user's input folder.
    use_site({"Petro Incoming", "Processed Petro", "Petro Failed"});
    const std::filesystem::path root = dir / "root";
    const RemoteJobFixture& f = remote_job_fixture();
    const std::string path = (root / "Petro Incoming" / "ana" / "petro.dat").string();
    ASSERT_TRUE(write_remote_job_file(path));
    PopupResponder popups;
    quick_phase_settings();
    set_ctrl_val(pd, PDRAVO_FILENAME, std::string("petro.dat"));
    set_ctrl_val(pd, PDRAVO_STARTMASS, 300.0);
    set_ctrl_val(pd, PDRAVO_ENDMASS, 700.0);
    set_ctrl_val(pd, PDRAVO_APOD, 1);
    set_ctrl_val(pd, PDRAVO_FILLS, 1);
    set_ctrl_val(pd, PDRAVO_TRUNC, 0);
    set_ctrl_val(pd, PDRAVO_BASELINE, 0);
    set_ctrl_val(pd, PDRAVO_SNREL, 0);
    set_ctrl_val(pd, PDRAVO_THRESH, 200.0);
    set_ctrl_val(pd, PDRAVO_NOISE, 100.0);
    for (int c : {PDRAVO_PLISTSAVE, PDRAVO_KENDRICKSAVE, PDRAVO_SAVEASSIGNED})
        set_ctrl_val(pd, c, 0);
    // Narrow absorption peaks span few points.
    set_ctrl_val(panel_handle("dadereri.uir", ANALYZE), ANALYZE_FPMINWIDTH, 1.0);

    // The peaks as the job's peak step leaves them.
    RemoteJobSteps& steps = remote_job_steps();
    const auto pick = steps.PeakPickParallel;
    std::vector<PeakRecord> found;
    steps.PeakPickParallel = [&] {
        const int r = pick();
        if (const DataRecord* cur = current_record())
            found = cur->spectrum.peaks;
        return r;
    };
    std::vector<PeakRecord> absorption, magnitude;
    for (int mode : {2, 1}) {
        set_ctrl_val(pd, PDRAVO_MODE, mode);
        found.clear();
        console_clear();
        const int code = ProcessPetroDravo(path, 0, 0, "", 0, 0, 1);
        EXPECT_EQ(code, 0) << mode;
        (mode == 2 ? absorption : magnitude) = found;
    }
    steps.PeakPickParallel = pick;
    ASSERT_FALSE(absorption.empty());
    ASSERT_FALSE(magnitude.empty());

    auto nearest = [](const std::vector<PeakRecord>& peaks, double mz) -> const PeakRecord* {
        const PeakRecord* best = nullptr;
        for (const PeakRecord& p : peaks)
            if (!best || std::fabs(p.mz - mz) < std::fabs(best->mz - mz))
                best = &p;
        return best && std::fabs(best->mz - mz) < 2e-6 * mz ? best : nullptr;
    };
    int compared = 0;
    std::vector<double> ratios, heights;
    for (const ChirpIon& ion : f.ions) {
        if (ion.amplitude < 0.1)
            continue;
        const PeakRecord* a = nearest(absorption, ion.mz);
        const PeakRecord* m = nearest(magnitude, ion.mz);
        ASSERT_NE(a, nullptr) << ion.mz;
        ASSERT_NE(m, nullptr) << ion.mz;
        EXPECT_GT(a->height, 0) << ion.mz;
        // The narrow absorption peak spans under two points after one zero-fill: its fitted apex
        // may fall a few percent short where the ion lies between points.
        EXPECT_NEAR(a->height / m->height, 1.0, 0.06) << ion.mz;
        heights.push_back(a->height / m->height);
        ratios.push_back(m->fwhm / a->fwhm);
        ++compared;
    }
    ASSERT_GE(compared, 10);
    // Resolving power: about 1.8 times the magnitude job's for the half window.
    std::sort(ratios.begin(), ratios.end());
    EXPECT_GE(ratios.front(), 1.5);
    std::sort(heights.begin(), heights.end());
    EXPECT_NEAR(heights[heights.size() / 2], 1.0, 0.02);
}
