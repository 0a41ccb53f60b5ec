// The Plot command: what is exported of the visible range in each view, and the preview, the
// dialog and the file through the main menu.
#include "menu_fixture.h"

#include "datafiles/conversions.h"
#include "platform/base/files.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/graph_popup.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A record in `mode` without a window, its visible range [lo, hi].
DataRecord entry_of(int domain, int mode, int n, double lo, double hi)
{
    DataRecord r;
    // Defaults fill the other spectrum fields, such as bandwidth and cal_a, which the conversions
    // in the tests read.
    Set_Default_Parameters(&r.spectrum);
    r.spectrum.domain = domain;
    r.spectrum.points = n;
    r.spectrum.data.resize(n);
    for (int i = 0; i < n; ++i)
        r.spectrum.data[i] = static_cast<float>(std::sin(i * 0.37) * 100 + (i % 11));
    r.axis_mode = mode;
    r.x_min = lo;
    r.x_max = hi;
    return r;
}

// Smallest and largest sample between two positions (either order), as a column takes them.
std::pair<float, float> extremes(const DataRecord& r, double p, double q)
{
    const auto& d = r.spectrum.data;
    // Positions are truncated toward zero and then clamped to the data, so p 10.5 and q 39.5 take
    // samples 10 to 39.
    long a = static_cast<long>(std::min(p, q)), b = static_cast<long>(std::max(p, q));
    a = std::max(0L, a);
    b = std::min<long>(b, static_cast<long>(d.size()) - 1);
    // Adding 1 to b makes the range include sample b.
    const auto [mn, mx] = std::minmax_element(d.begin() + a, d.begin() + b + 1);
    return {*mn, *mx};
}

TEST(VisibleTrace, MassViewGivesOneSmallestLargestPairPerPixelColumn)
{
    // 100000 points over 1000 columns is far more than 2 per column, so the view must be reduced.
    const DataRecord r = entry_of(domain_frequency_mz, AXIS_MASS, 100000, 1, 99998);
    std::vector<double> x;
    std::vector<float> y;
    ASSERT_EQ(build_export_trace(r, 1000, x, y), export_trace_built);
    ASSERT_EQ(x.size(), 2000u);
    ASSERT_EQ(y.size(), 2000u);
    // The low end comes from point 99998 and the high end from point 1, so m/z here falls as the
    // point index rises.
    const double m_low = SPt_tomass(99998, r.spectrum), m_high = SPt_tomass(1, r.spectrum);
    const double step = (m_high - m_low) / 1000;
    // Every 37th column is checked, 0, 37 and so on up to 999, which spreads the checks over the
    // whole range.
    for (int j = 0; j < 1000; j += 37) {
        SCOPED_TRACE(j);
        // Columns equally wide in m/z; the x values are the m/z of the columns' own ends.
        EXPECT_NEAR(x[2 * j], m_low + j * step, 1e-6 * m_high);
        EXPECT_NEAR(x[2 * j + 1], m_low + (j + 1) * step, 1e-6 * m_high);
        // The column ends are mapped back to points, so the expected extremes come from exactly
        // the samples the column spans.
        const auto [mn, mx] =
            extremes(r, SMass_toPt(x[2 * j], r.spectrum), SMass_toPt(x[2 * j + 1], r.spectrum));
        EXPECT_EQ(y[2 * j], mn);
        EXPECT_EQ(y[2 * j + 1], mx);
    }
}

TEST(VisibleTrace, ReducedViewsKeepFractionalPositions)
{
    const int width = 100;
    struct Case {
        int domain, mode;
    };
    for (const Case c : {Case{domain_transient, AXIS_POINT}, Case{domain_transient, AXIS_TIME},
                         Case{domain_frequency, AXIS_FREQUENCY}}) {
        SCOPED_TRACE(c.mode);
        // 3000 points over 100 columns makes each column 30 points wide.
        const DataRecord r = entry_of(c.domain, c.mode, 5000, 10.5, 3009.5);  // n = 3000
        std::vector<double> x;
        std::vector<float> y;
        ASSERT_EQ(build_export_trace(r, width, x, y), export_trace_built);
        ASSERT_EQ(x.size(), 2u * width);
        for (int j : {0, 1, 57, 99}) {
            // Column j runs from 10.5 + 30j to 29 beyond that. For example, j = 1 runs from 40.5
            // to 69.5 and takes samples 40 to 69. In the point view both x values are the column
            // start.
            const double a = 10.5 + j * 30.0, b = a + 29;
            double xa = a, xb = a;
            if (c.mode == AXIS_TIME)
                xa = xb = a * 1000 / (2 * r.spectrum.bandwidth);
            if (c.mode == AXIS_FREQUENCY) {
                // In the frequency view each end is converted separately through Pt_tofreq and
                // then divided by 1000.
                Pt_tofreq(&a, &xa, 1, r.spectrum);
                Pt_tofreq(&b, &xb, 1, r.spectrum);
                xa /= 1000;
                xb /= 1000;
            }
            EXPECT_DOUBLE_EQ(x[2 * j], xa) << j;
            EXPECT_DOUBLE_EQ(x[2 * j + 1], xb) << j;
            const auto [mn, mx] = extremes(r, a, b);
            EXPECT_EQ(y[2 * j], mn) << j;
            EXPECT_EQ(y[2 * j + 1], mx) << j;
        }
    }
}

TEST(VisibleTrace, UnreducedAndUnexportedViews)
{
    std::vector<double> x;
    std::vector<float> y;

    // 2W points go out point by point, from the fractional start.
    const DataRecord pts = entry_of(domain_transient, AXIS_POINT, 1000, 20.25, 219.25);
    ASSERT_EQ(build_export_trace(pts, 100, x, y), export_trace_built);
    ASSERT_EQ(x.size(), 200u);
    // The x values keep the fractional ends, while y takes the truncated samples 20 and 219.
    EXPECT_EQ(x[0], 20.25);
    EXPECT_EQ(x[199], 219.25);
    EXPECT_EQ(y[0], pts.spectrum.data[20]);
    EXPECT_EQ(y[199], pts.spectrum.data[219]);
    // One more point makes columns.
    DataRecord more = pts;
    // 201 points exceed 2W, so the view is reduced and each column repeats its x for its two
    // values.
    more.x_max += 1;
    build_export_trace(more, 100, x, y);
    EXPECT_EQ(x.size(), 200u);
    EXPECT_EQ(x[1], x[0]);

    // A chromatogram goes out whole over its visible range, against its retention times.
    DataRecord chrom = entry_of(domain_chromatogram, AXIS_CHROMATOGRAM, 5000, 100, 4099);
    // Retention times are 12.5 + 0.75i, so point 100 lies at 87.5 and point 4099 at 3086.75.
    chrom.spectrum.x_axis.resize(5000);
    for (int i = 0; i < 5000; ++i)
        chrom.spectrum.x_axis[i] = 12.5 + i * 0.75;
    ASSERT_EQ(build_export_trace(chrom, 100, x, y), export_trace_built);
    // 4000 points is far above 2W of 200, yet a chromatogram is not reduced.
    ASSERT_EQ(x.size(), 4000u);
    EXPECT_EQ(x[0], 12.5 + 100 * 0.75);
    EXPECT_EQ(x[3999], 12.5 + 4099 * 0.75);
    EXPECT_EQ(y[3999], chrom.spectrum.data[4099]);

    // Unreduced m/z follows the full law: a walking calibration is applied.
    DataRecord walk = entry_of(domain_frequency_mz, AXIS_MASS, 1000, 100, 199);
    walk.spectrum.cal_type = cal_walking;
    calpair seg;
    // One segment spanning frequencies 1e9 down to 0, with cal_a doubled, makes the walking law
    // differ from the plain one.
    seg.A = 2 * walk.spectrum.cal_a;
    seg.B = walk.spectrum.cal_b;
    seg.startfreq = 1e9;
    seg.endfreq = 0;
    walk.spectrum.segments = {seg};
    walk.spectrum.segment_count = 1;
    ASSERT_EQ(build_export_trace(walk, 100, x, y), export_trace_built);
    // 100 to 199 is 100 points, under 2W, so x[50] is point 150 converted through Pt_tomass.
    double expected = 0, p = 150;
    Pt_tomass(&p, &expected, 1, walk.spectrum);
    EXPECT_EQ(x[50], expected);
    EXPECT_NE(x[50], SPt_tomass(150, walk.spectrum));

    // Stick spectra and explicit m/z axes export nothing; an m/z range below no points is refused.
    EXPECT_EQ(build_export_trace(entry_of(domain_stick_list, AXIS_PEAKS, 100, 1, 98), 100, x, y),
              export_trace_not_exported);
    EXPECT_EQ(
        build_export_trace(entry_of(domain_explicit_mz, AXIS_EXPLICIT_MASS, 100, 1, 98), 100, x, y),
        export_trace_not_exported);
    // A range with x_min 50 above x_max 10 is the refused case, and it leaves x empty.
    EXPECT_EQ(build_export_trace(entry_of(domain_frequency_mz, AXIS_MASS, 100, 50, 10), 100, x, y),
              export_trace_negative);
    EXPECT_TRUE(x.empty());
}

// The Plot command through the main menu, with the preview captured.
class PlotCommand : public MainMenuFixture {
protected:
    void SetUp() override
    {
        MainMenuFixture::SetUp();
        // The hook records each preview's title and point count. The hook it replaces is saved and
        // restored in TearDown.
        previous =
            set_xy_graph_popup_hook([this](const std::string& title, const std::vector<double>& x,
                                           const std::vector<double>&) {
                previews.push_back({title, x.size()});
            });
        // The process id and the test name keep parallel runs and separate tests in different
        // folders.
        dir = std::filesystem::temp_directory_path() /
              ("tavix_plot_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        set_xy_graph_popup_hook(previous);
        std::filesystem::remove_all(dir);
        MainMenuFixture::TearDown();
    }
    std::string path(const char* name) const { return (dir / name).string(); }

    struct Preview {
        std::string title;
        // The number of x values the preview got, which is compared with the length of the
        // exported trace.
        size_t count;
    };
    std::vector<Preview> previews;
    XyGraphPopupHook previous;
    std::filesystem::path dir;
};

TEST_F(PlotCommand, PreviewThenTheChosenFileOfXyLines)
{
    const int entry = open(domain_frequency_mz, AXIS_MASS, 20000);
    ASSERT_GE(entry, 0);
    // The export uses the graph's pixel width, so the file holds two lines per column.
    const int width = graph_width(&panels[entry]);
    PopupResponder popups;
    popups.file(path("trace.csv"), VAL_NEW_FILE_SELECTED);
    menu(PARENTMENU_PLOT);

    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].title, "Check Popup");
    ASSERT_EQ(popups.log().size(), 1u);
    EXPECT_EQ(popups.last().kind, "file");
    EXPECT_EQ(popups.last().title, "Name of File to Save");
    EXPECT_FALSE(wait_cursor_shown());

    std::string text;
    ASSERT_TRUE(read_whole_file(path("trace.csv"), text));
    std::vector<double> x;
    std::vector<float> y;
    // Rebuilding the trace with the same entry and width gives the values each line of the file
    // must match.
    build_export_trace(panels[entry], width, x, y);
    ASSERT_EQ(previews[0].count, x.size());
    std::istringstream lines(text);
    std::string line;
    size_t count = 0;
    while (std::getline(lines, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        char expected[96];
        // getline strips the newline, so each line must be x,y in %f format followed by a carriage
        // return.
        std::snprintf(expected, sizeof expected, "%f,%f\r", x[count],
                      static_cast<double>(y[count]));
        ASSERT_EQ(line, expected) << count;
        ++count;
    }
    EXPECT_EQ(count, x.size());
    EXPECT_EQ(count, 2u * width);
}

TEST_F(PlotCommand, CancelAndFailureWriteNothingPeakViewsAskNothing)
{
    const int entry = open(domain_transient, AXIS_TIME, 500);
    ASSERT_GE(entry, 0);
    {
        PopupResponder popups;  // the dialog is cancelled
        menu(PARENTMENU_PLOT);
        EXPECT_EQ(previews.size(), 1u);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().kind, "file");
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
    {
        PopupResponder popups;
        // The folder named in the path does not exist, so the write fails and a second popup names
        // the path.
        popups.file(path("missing folder/trace.csv"), VAL_NEW_FILE_SELECTED);
        menu(PARENTMENU_PLOT);
        ASSERT_EQ(popups.log().size(), 2u);
        EXPECT_EQ(popups.last().title, "Error saving file.");
        EXPECT_NE(popups.last().text.find("missing folder/trace.csv"), std::string::npos);
    }
    {
        close_all();
        // A stick spectrum exports nothing, so neither a preview nor a dialog appears.
        open(domain_stick_list, AXIS_PEAKS, 100);
        previews.clear();
        PopupResponder popups;
        menu(PARENTMENU_PLOT);
        EXPECT_TRUE(previews.empty());
        EXPECT_TRUE(popups.log().empty());
        EXPECT_FALSE(wait_cursor_shown());
    }
}

}  // namespace
