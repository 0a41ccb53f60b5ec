// SED collection files through the TAVIX opener with the phasing panels wired as the program
// wires them: a stored pair of processed halves opens phased, in m/z, over the excited band.
#include "phasing_pair_fixture.h"

#include "phase/manual_phase.h"
#include "platform/ui/graph.h"

#include <cmath>
#include <vector>

namespace {

class SedPairs : public PhasingPair {
protected:
    void SetUp() override
    {
        PhasingPair::SetUp();
        // The fixture clears the table's hooks: connect the phasing again as the program does.
        connect_phase();
    }

    // A processed pair of `n` doubles per half, its stored phase and its excited band.
    std::string write_processed(const std::string& name, int n)
    {
        std::string path = (dir / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fprintf(f,
                     "TAVIX Data File v4\nCollection Mode: SED\nStorage Type: double\n"
                     "Data Points: %d\nBandwidth: 1000000\nSource Coeff0: 107368000\n"
                     "Source Coeff1: 0\nPhased_Zero=0.7\nDOMAIN=2\n"
                     "lowfreq: 200000\nhighfreq: 400000\nData:\n",
                     n);
        for (const double offset : {0.0, 1.0}) {
            std::vector<double> v(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                v[static_cast<std::size_t>(i)] = std::sin(0.05 * i + offset) * (1 + i % 7);
            std::fwrite(v.data(), sizeof(double), v.size(), f);
            if (offset == 0.0)
                std::fputs("\nData:\n", f);
        }
        std::fclose(f);
        return path;
    }
};

}  // namespace

TEST_F(SedPairs, ProcessedPairOpensPhasedInMzOverTheExcitedBand)
{
    const int n = 512;
    const std::string path = write_processed("pair.dat", n);
    PopupResponder popups;
    ASSERT_EQ(open_spectrum_path(tavix_opener(), path, parent), 0) << popups.last().text;
    ASSERT_EQ(open_entries(), 2);
    EXPECT_EQ(phased_data, 0);
    EXPECT_EQ(partner_data, 1);
    EXPECT_EQ(phasing_mode, 0);
    EXPECT_EQ(active_panel, 0);
    EXPECT_EQ(recent_adds, 1);

    const ScanParams& first = panels[0].spectrum;
    const ScanParams& partner = panels[1].spectrum;
    ASSERT_EQ(first.real.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(first.imag.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(first.imag64.size(), static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < first.real.size(); ++i) {
        ASSERT_EQ(first.real[i], static_cast<float>(first.real64[i])) << i;
        ASSERT_EQ(first.imag[i], static_cast<float>(first.imag64[i])) << i;
    }

    // What is shown is the stored phase applied to the halves.
    const ManualPhaseSettings s = read_manual_phase_panel(mphase);
    EXPECT_NEAR(s.zero, 0.7, 1e-9);
    ScanParams expect = first;
    ScanParams expect_partner = partner;
    ASSERT_EQ(manual_rephase(&expect, &expect_partner, s), manual_phase_done);
    EXPECT_EQ(first.data, expect.data);
    EXPECT_TRUE(shown(mphase));

    // Both windows in m/z, zoomed alike to the band of the script (A/f: 107368000 / 400000 Hz
    // and / 200000 Hz), each entry with its own, and Full > Display returns there.
    for (DataRecord* r : {&panels[0], &panels[1]}) {
        EXPECT_EQ(r->axis_mode, AXIS_MASS);
        // The home range in points: 200000 and 400000 Hz at 1000000 / 512 Hz per point.
        EXPECT_NEAR(r->home_min, 102.4, 1.5);
        EXPECT_NEAR(r->home_max, 204.8, 1.5);
        double lo = 0, hi = 0;
        graph_get_axis_range(r->graph_panel, PLOTPANEL_GRAPH, GRAPH_X_AXIS, lo, hi);
        EXPECT_NEAR(lo, 268.42, 3.0);
        EXPECT_NEAR(hi, 536.84, 3.0);
        set_active_entry(int(r - panels));
        plot_menu_item(int(r - panels), PLOTMENU_ZOOM_FULL_DISPLAY);
        graph_get_axis_range(r->graph_panel, PLOTPANEL_GRAPH, GRAPH_X_AXIS, lo, hi);
        EXPECT_NEAR(lo, 268.42, 3.0);
        EXPECT_NEAR(hi, 536.84, 3.0);
    }
    set_active_entry(0);
    EXPECT_DOUBLE_EQ(panels[0].home_min, panels[1].home_min);
    EXPECT_DOUBLE_EQ(panels[0].home_max, panels[1].home_max);
    EXPECT_GT(panels[0].graph_panel, 0);
    EXPECT_GT(panels[1].graph_panel, 0);
    EXPECT_NE(panels[0].graph_panel, panels[1].graph_panel);
}
