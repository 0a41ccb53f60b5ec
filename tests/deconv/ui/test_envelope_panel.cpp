/*
 * Tests how envelope settings are read from the spectrum properties panel, how the panel's OK
 * button checks isotopic-mixture ratios, and where calc_distrib draws or files a computed isotope
 * envelope. SetUp puts the properties panel into a known state (no analyte, no mixture, ratio 1,
 * no mass shift), so each test changes only what it checks. The plots helper reduces a graph to a
 * colour and point count for each plot, which is how the drawing test tells the trace apart from
 * the isotope markers.
 */
#include "deconv_fixture.h"

#include "datafiles/conversions.h"
#include "deconv/deconv_state.h"
#include "deconv/ui/deconv_menu.h"
#include "deconv/ui/deconv_panels.h"
#include "deconv/ui/envelope_panel.h"
#include "panels/thrashpanels.h"

#include <vector>

namespace {

// Control id of the mixture switch on the properties panel, used directly wherever a test turns
// the mixture on or off.
constexpr int kMixtureSwitch = 2;

class EnvelopePanel : public DeconvFixture {
protected:
    void SetUp() override
    {
        DeconvFixture::SetUp();
        props = spec_props_panel_handle();
        set_ctrl_val(props, SPEC_PROPS_ANALYTE, 0);
        set_ctrl_val(props, kMixtureSwitch, 0);
        set_ctrl_val(props, SPEC_PROPS_RATIO, 1.0);
        set_ctrl_val(props, SPEC_PROPS_DELTA_MASS, 0.0);
    }
    // Plot colours and point counts of a graph, in drawing order.
    static std::vector<std::pair<int, std::size_t>> plots(int panel, int graph)
    {
        std::vector<int> handles;
        graph_get_plot_handles(panel, graph, handles);
        std::vector<std::pair<int, std::size_t>> out;
        for (int h : handles) {
            int colour = 0;
            graph_get_plot_color(panel, graph, h, colour);
            std::vector<double> x, y;
            graph_get_plot_data(panel, graph, h, x, y);
            out.emplace_back(colour, x.size());
        }
        return out;
    }
    int props = 0;
};

TEST_F(EnvelopePanel, SettingsComeFromTheSpectrumPropertiesPanel)
{
    set_ctrl_val(props, SPEC_PROPS_ANALYTE, 2);
    set_ctrl_val(props, kMixtureSwitch, 1);
    set_ctrl_val(props, SPEC_PROPS_OFFSET, 12);
    set_ctrl_val(props, SPEC_PROPS_RATIO, 4.0);
    set_ctrl_val(props, SPEC_PROPS_DELTA_MASS, 3.0);
    const EnvelopeOptions o = read_envelope_options();
    EXPECT_EQ(o.analyte, 2);
    EXPECT_EQ(o.mixture, 1);
    EXPECT_EQ(o.offset, 0);  // every envelope calculation resets it
    EXPECT_EQ(o.ratio, 4.0);
    EXPECT_EQ(o.delta_mass, 3.0);
    int offset = -1;
    get_ctrl_val(props, SPEC_PROPS_OFFSET, offset);
    // Reading the options also writes 0 back into the offset control.
    EXPECT_EQ(offset, 0);
}

TEST_F(EnvelopePanel, OkRefusesAMixtureWithoutARatio)
{
    display_panel(props);
    set_ctrl_val(props, kMixtureSwitch, 1);
    // A ratio of zero and a negative ratio are both refused: each try brings one popup and the
    // panel stays up.
    for (double ratio : {0.0, -1.0}) {
        set_ctrl_val(props, SPEC_PROPS_RATIO, ratio);
        PopupResponder popups;
        SpecPropsCallback(props, SPEC_PROPS_COMMANDBUTTON, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(popups.count("ratio of an isotopic mixture must be above 0"), 1);
        EXPECT_TRUE(visible(props));
    }
    // Without the mixture the ratio is not used; with a ratio above 0 it is taken.
    set_ctrl_val(props, kMixtureSwitch, 0);
    PopupResponder popups;
    // The ratio is still -1 from the loop, yet OK closes the panel because the mixture is off.
    SpecPropsCallback(props, SPEC_PROPS_COMMANDBUTTON, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_FALSE(visible(props));
    display_panel(props);
    set_ctrl_val(props, kMixtureSwitch, 1);
    set_ctrl_val(props, SPEC_PROPS_RATIO, 2.0);
    SpecPropsCallback(props, SPEC_PROPS_COMMANDBUTTON, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_FALSE(visible(props));
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(EnvelopePanel, ScaledEnvelopesAreDrawnWhereTheTargetSays)
{
    // Opens a 1 << 20 point m/z spectrum in the frequency domain and zeroes its data, so only the
    // three peaks placed below are non-zero.
    const int entry = open(domain_frequency_mz, AXIS_MASS, 1 << 20);
    ASSERT_GE(entry, 0);
    ScanParams& s = panels[entry].spectrum;
    std::fill(s.data.begin(), s.data.end(), 0.0f);
    // Every table row gets the same three-isotope pattern of 0.6, 1.0 and 0.4, so it does not
    // matter which row the lookup picks.
    AveragineTable table;
    for (auto& row : table.row) {
        row[0] = 0.6;
        row[1] = 1.0;
        row[2] = 0.4;
    }
    // Places peaks of 60, 100 and 40 at 800 plus k × 1.00235 / 2, the isotope spacing at charge 2.
    for (int k = 0; k < 3; ++k)
        s.data[static_cast<std::size_t>(One_mass_topt(800.0 + k * 1.00235 / 2, s))] =
            static_cast<float>(100 * table.row[0][static_cast<std::size_t>(k)]);
    const int mass = mass_panel_handle();
    const int newmatch = newmatch_panel_handle();
    // The panel is hidden first, so the visibility checks show whether calc_distrib displays it
    // itself.
    hide_panel(mass);

    // Target 0 without show: nothing drawn, the panel stays hidden.
    s.envelope_target = 0;
    EXPECT_EQ(calc_distrib(800.0, 2, 0.0, 0, &table, 0), 0);
    EXPECT_TRUE(plots(mass, MASS_GRAPH).empty());
    EXPECT_FALSE(visible(mass));
    // With show: the trace in red, the first isotope black, the others dark green; the panel
    // is shown.
    EXPECT_EQ(calc_distrib(800.0, 2, 0.0, 0, &table, 1), 0);
    auto drawn = plots(mass, MASS_GRAPH);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].first, 0xFF0000);
    // From the point of mono - 1 to that of the last isotope's m/z + 1.
    const long trace_points = static_cast<long>(One_mass_topt(799.0, s)) -
                              static_cast<long>(One_mass_topt(800.0 + 3 * 1.0029 / 2 + 1, s)) + 1;
    EXPECT_EQ(static_cast<long>(drawn[0].second), trace_points);
    // The first isotope is a plot of its own with one point, and the other two isotopes share one
    // plot.
    EXPECT_EQ(drawn[1], std::make_pair(0x000000, std::size_t{1}));
    EXPECT_EQ(drawn[2], std::make_pair(0x008000, std::size_t{2}));
    EXPECT_TRUE(visible(mass));
    // Drawing again replaces the plots.
    calc_distrib(800.0, 2, 0.0, 0, &table, 1);
    EXPECT_EQ(plots(mass, MASS_GRAPH).size(), 3u);

    // Target 1: the newmatch panel's lower graph, whatever show says.
    s.envelope_target = 1;
    calc_distrib(800.0, 2, 0.0, 0, &table, 0);
    EXPECT_EQ(plots(newmatch, NEWMATCH_GRAPHBOTTOM).size(), 3u);

    // Target 2: nothing drawn, the peaks filed as the next THRASH result.
    graph_delete_all_plots(mass, MASS_GRAPH);
    graph_delete_all_plots(newmatch, NEWMATCH_GRAPHBOTTOM);
    s.envelope_target = 2;
    EXPECT_EQ(calc_distrib(800.0, 2, 0.0, 0, &table, 1), 0);
    EXPECT_TRUE(plots(mass, MASS_GRAPH).empty());
    EXPECT_TRUE(plots(newmatch, NEWMATCH_GRAPHBOTTOM).empty());
    // The envelope is filed as one THRASH entry of three isotopes, and the target goes back to 0
    // afterwards.
    EXPECT_EQ(thrash_count, 1);
    EXPECT_EQ(thrash_results[0].isotope_count, 3);
    EXPECT_EQ(s.envelope_target, 0);
}

}  // namespace
