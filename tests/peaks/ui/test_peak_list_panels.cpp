/*
 * Runs the peak-list panels end to end on synthetic spectra. Each test builds a spectrum with
 * known peaks in a fresh temporary directory and points the peak-panel hooks at it. It then drives
 * the Find Peaks and options commands, or calls control callbacks directly, and checks the peak
 * list, the hidden value lists, the H/D helper, the calibration panel and the saved peak files.
 * The ANALYZE panel is loaded once and shared by the whole suite, so a test that registers a fresh
 * ANALYZE panel registers the shared one back before it ends. PopupResponder scopes record every
 * message and answer file dialogs, so tests can count what the user would have been told.
 */
#include "app/wiring.h"
#include "peaks/ui/peak_list_panels.h"
#include "program_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "../synthetic_spectrum.h"
#include "datafiles/conversions.h"
#include "panels/PrintSave.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "peaks/peak_list_file.h"
#include "peaks/peak_search.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/hd_helper.h"
#include "platform/base/files.h"
#include "platform/base/popup_responder.h"
#include "platform/base/text.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "process/process_chain.h"
#include "shell/panel_snapshots.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"

namespace {

// Values written into current.axis_mode. The refusal cases below show the mass view is searched,
// the frequency view is refused with a message, and the point view does nothing.
constexpr int kAxisPoint = 0;
constexpr int kAxisMass = 2;
constexpr int kAxisFrequency = 3;
constexpr int kAxisPeaks = 5;

// 12 peaks between m/z 480 and 1500, away from the region bounds (multiples of 50 from 1500).
std::vector<SyntheticPeak> known_peaks()
{
    // Peak k sits at 1475 - 90k + 0.21k with height 400 + 150k and the same width for every peak.
    // For example, k = 0 gives m/z 1475 and height 400, and k = 11 gives 487.31 and height 2050.
    // m/z falls as k rises, so a search listing increasing m/z returns these peaks in reverse
    // order.
    std::vector<SyntheticPeak> p;
    p.reserve(12);
    // Only k = 8 to 11 lie below 800 (k = 8 gives 756.68, k = 7 gives 846.47), which is why a
    // 20-to-800 search finds four peaks.
    for (int k = 0; k < 12; ++k)
        p.push_back({1475.0 - 90.0 * k + 0.21 * k, 400.0 + 150.0 * k, 2.5});
    return p;
}

// Reads the item count first, then every label in row order. A negative count is clamped to zero,
// which gives an empty vector.
std::vector<std::string> list_labels(int panel, int control)
{
    int n = 0;
    get_num_list_items(panel, control, n);
    std::vector<std::string> labels(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        get_list_label(panel, control, i, labels[static_cast<size_t>(i)]);
    return labels;
}

double list_value(int panel, int control, int index)
{
    double v = -1;
    get_list_value(panel, control, index, v);
    return v;
}

bool shown(int panel)
{
    // Any nonzero ATTR_VISIBLE value counts as shown.
    int visible = 0;
    get_panel_attr(panel, ATTR_VISIBLE, visible);
    return visible != 0;
}

// Fixture giving each test a fresh 131072-point spectrum in the mass view. It also gives reset
// program state and search settings matching the ANALYZE panel's fields, so a menu search and the
// settings agree unless a test changes one of them.
class PeakListPanels : public ::testing::Test {
protected:
    // Runs once for the suite. The ANALYZE panel is loaded only when no long-lived one is
    // registered yet, so every test shares the same handle.
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_peaks();
        // A result of zero or below from long_lived_panel is taken to mean no ANALYZE panel exists
        // yet.
        if (long_lived_panel("ANALYZE") <= 0)
            register_panel("dadereri.uir", ANALYZE, load_panel(0, "dadereri.uir", ANALYZE));
    }

    void SetUp() override
    {
        // The process id and test name keep concurrent runs and successive tests out of each
        // other's files.
        dir = std::filesystem::temp_directory_path() /
              ("tavix_peakpanels_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers of an earlier run with the same name before the directory is recreated
        // empty.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Uses 2^17 = 131072 points holding known_peaks.
        spectrum = synthetic_spectrum(1 << 17, 1e6, known_peaks(), 10.0, 1.0);
        spectrum.domain = domain_frequency_mz;
        // Saving beside the data writes scan0001.pks into this directory, which later tests read
        // back.
        spectrum.path = (dir / "scan0001.dat").string();
        // Sets y_max to 2000, the mass axis, and a home range spanning every point from 0 to
        // 131071.
        current = {&spectrum, 2000.0, kAxisMass, 0, static_cast<double>(spectrum.points - 1)};
        // The hooks are cleared first so that callbacks a previous test installed cannot fire
        // here.
        peak_panel_hooks() = {};
        // The hook reads the fixture's current through this on each call, so a test that changes
        // current after SetUp changes what the commands see.
        peak_panel_hooks().current = [this] { return current; };
        // The settings below are written after the reset, so they are the values the test starts
        // with.
        reset_program_state();
        search_settings.search_low_mz = 380;
        search_settings.search_high_mz = 1500;
        search_settings.peak_threshold = 100;
        search_settings.noise_threshold = 50;
        search_settings.mz_decimals = 5;
        // Precision 5 matches mz_decimals, which is the number of decimals the visible rows show.
        set_ctrl_val(long_lived_panel("ANALYZE"), ANALYZE_PRECISION, 5);
        // The menu's search takes its range from the panel.
        set_ctrl_val(long_lived_panel("ANALYZE"), ANALYZE_FPSTART, 380.0);
        set_ctrl_val(long_lived_panel("ANALYZE"), ANALYZE_FPEND, 1500.0);
        // Factor 2 is the one the tests expect in scaled abundances, as 2.0 * height.
        set_ctrl_val(long_lived_panel("ANALYZE"), ANALYZE_SCALE, 2.0);
        set_ctrl_val(long_lived_panel("ANALYZE"), ANALYZE_USEEXCLUDE, 0);
    }

    // The panels are discarded before the hooks are cleared.
    void TearDown() override
    {
        discard_peak_panels();
        peak_panel_hooks() = {};
        reset_program_state();
        std::filesystem::remove_all(dir);
    }

    // Find Peaks from the menu, with no message expected.
    void search_from_menu()
    {
        // The ASSERTs below end only this helper on failure. The calling test keeps running, so
        // callers rely on the panel handles being valid afterwards.
        PopupResponder popups;
        find_peaks_command();
        ASSERT_TRUE(popups.log().empty()) << popups.last().title << ": " << popups.last().text;
        ASSERT_GT(peaklist2_panel, 0);
        ASSERT_GT(peak_values_panel, 0);
    }

    // Per-test directory, removed in both SetUp and TearDown.
    std::filesystem::path dir;
    // The record the searches fill; peaks and peak_count are checked on it.
    ScanParams spectrum;
    // Returned by the current hook. Tests edit its spectrum, y_max, axis_mode and home_max
    // directly.
    PeakCurrentSpectrum current;
};

TEST_F(PeakListPanels, SearchFromTheMenuFillsBothListsInIncreasingMz)
{
    // Every one of the 12 known peaks lies inside the 380 to 1500 search range.
    search_from_menu();
    ASSERT_EQ(spectrum.peaks.size(), 12u);
    EXPECT_EQ(spectrum.peak_count, 12);
    // The search shows the visible list and leaves the panel of value lists hidden.
    EXPECT_TRUE(shown(peaklist2_panel));
    EXPECT_FALSE(shown(peak_values_panel));

    const auto truth = known_peaks();
    // Percentages are taken relative to the largest height found, not to current.y_max.
    double top = 0;
    for (const PeakRecord& p : spectrum.peaks)
        top = std::max(top, p.height);
    const std::vector<std::string> visible = list_labels(peaklist2_panel, PEAKLIST2_NUMBER);
    ASSERT_EQ(visible.size(), 12u);
    for (int list : {PEAKLIST_NUMBER, PEAKLIST_CENTROID, PEAKLIST_FREQUENCY, PEAKLIST_ABUNDANCE,
                     PEAKLIST_SN, PEAKLIST_SCALED_ABUNDANCE, PEAKLIST_FWHM})
        EXPECT_EQ(list_labels(peak_values_panel, list).size(), 12u) << list;

    const std::vector<std::string> mz_labels = list_labels(peak_values_panel, PEAKLIST_CENTROID);
    for (int i = 0; i < 12; ++i) {
        const PeakRecord& p = spectrum.peaks[static_cast<size_t>(i)];
        // truth is in falling m/z, so found row i matches known peak 11 - i, within 0.01.
        EXPECT_NEAR(p.mz, truth[static_cast<size_t>(11 - i)].mz, 0.01) << i;
        if (i > 0) {
            EXPECT_GT(p.mz, spectrum.peaks[static_cast<size_t>(i - 1)].mz);
        }
        // Row i of every list is peak i of the record.
        EXPECT_EQ(list_value(peak_values_panel, PEAKLIST_NUMBER, i), i + 1);
        // The centroid list's value is the peak's position. The m/z is only in that list's label,
        // which is checked further down.
        EXPECT_EQ(list_value(peak_values_panel, PEAKLIST_CENTROID, i), p.position);
        EXPECT_EQ(list_value(peak_values_panel, PEAKLIST_FREQUENCY, i), p.frequency);
        EXPECT_EQ(list_value(peak_values_panel, PEAKLIST_ABUNDANCE, i), p.height);
        EXPECT_EQ(list_value(peak_values_panel, PEAKLIST_SN, i), p.sn);
        // The hidden scaled-abundance list stores the raw height. Only the visible row applies the
        // panel's factor 2.
        EXPECT_EQ(list_value(peak_values_panel, PEAKLIST_SCALED_ABUNDANCE, i), p.height);
        EXPECT_EQ(list_value(peak_values_panel, PEAKLIST_FWHM, i), p.fwhm);
        EXPECT_EQ(list_value(peaklist2_panel, PEAKLIST2_NUMBER, i), i + 1);
        EXPECT_NEAR(std::stod(mz_labels[static_cast<size_t>(i)]), p.mz, 1e-6);
        // Relative to the largest peak found, scaled by the panel's factor, m/z to 5 decimals.
        EXPECT_EQ(visible[static_cast<size_t>(i)],
                  visible_search_row(i + 1, p.mz, p.frequency, 100.0 * p.height / top,
                                     2.0 * p.height, p.mz / p.fwhm, p.sn, 5));
    }
    // Row 0 contains the lowest m/z printed with exactly 5 decimals.
    EXPECT_NE(visible[0].find(c_sprintf("%.5f", spectrum.peaks[0].mz)), std::string::npos);
}

// Find Peaks searches the range the peak-search panel shows (at first its 20 to 800), with the
// start-up thresholds, and shows m/z with the panel's decimals; the user changes the range in
// the panel, and no bound left behind by an earlier step decides a later search.
TEST_F(PeakListPanels, FindPeaksSearchesTheRangeThePanelShows)
{
    // The shared panel is kept so it can be registered back at the end.
    const int analyze = long_lived_panel("ANALYZE");
    // The fresh panel carries its default range, per the test's comment 20 to 800, and not the
    // values SetUp wrote into the shared one.
    const int fresh = load_panel(0, "dadereri.uir", ANALYZE);
    ASSERT_GT(fresh, 0);
    register_panel("dadereri.uir", ANALYZE, fresh);
    // Empty settings, so only the panel can supply the range.
    search_settings = {};
    // Opening the options first (it reads the low bound alone) must not latch 20 to 0.
    {
        PopupResponder popups;
        find_peak_options_command();
        EXPECT_TRUE(popups.log().empty()) << popups.last().text;
        EXPECT_TRUE(shown(fresh));
    }
    search_from_menu();
    // The options moved the start into the spectrum, whose lowest m/z lies above 20.
    EXPECT_EQ(search_settings.search_low_mz, ctrl_double(fresh, ANALYZE_FPSTART));
    // The start shown by the options is what the search used, and it now lies above the panel's
    // default of 20.
    EXPECT_GT(search_settings.search_low_mz, 20.0);
    EXPECT_EQ(search_settings.search_high_mz, 800.0);
    EXPECT_EQ(search_settings.mz_decimals, 5);
    // Inserting at the front reverses known_peaks into increasing m/z, matching the search's
    // order.
    std::vector<double> expected;
    for (const SyntheticPeak& p : known_peaks())
        if (p.mz < 800)
            expected.insert(expected.begin(), p.mz);
    ASSERT_EQ(spectrum.peaks.size(), expected.size());
    ASSERT_EQ(expected.size(), 4u);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(spectrum.peaks[i].mz, expected[i], 0.01);
    const auto visible = list_labels(peaklist2_panel, PEAKLIST2_NUMBER);
    EXPECT_NE(visible[0].find(c_sprintf("%.5f", spectrum.peaks[0].mz)), std::string::npos);

    // The whole range, typed into the panel, is what the next search covers.
    set_ctrl_val(fresh, ANALYZE_FPSTART, 100.0);
    // With 100 to 3000, all 12 peaks fall inside.
    set_ctrl_val(fresh, ANALYZE_FPEND, 3000.0);
    search_from_menu();
    EXPECT_EQ(search_settings.search_low_mz, 100.0);
    EXPECT_EQ(spectrum.peaks.size(), 12u);
    // A bound left in the settings by another step is not the search's.
    search_settings.search_low_mz = 700;
    // These stale bounds would exclude every peak if used. Finding 12 again shows the panel's
    // range won.
    search_settings.search_high_mz = 0;
    search_from_menu();
    EXPECT_EQ(spectrum.peaks.size(), 12u);
    // Registers the shared panel back so later tests find their own ANALYZE fields.
    register_panel("dadereri.uir", ANALYZE, analyze);
    discard_panel(fresh);
}

// A transient opened and processed with the start-up settings gives its tones as peaks.
TEST_F(PeakListPanels, ProcessedTransientGivesPeaksWithStartUpSettings)
{
    // 65536 samples.
    const int n = 1 << 16;
    ScanParams sp;
    // The frequency domain here is used only so SMass_toPt can place each tone at its m/z before
    // the data are made into a transient.
    Set_Default_Parameters(&sp);
    sp.points = n;
    sp.domain = domain_frequency;  // the magnitude spectrum's grid, to place the tones
    const double tone_mz[] = {150.0, 320.0, 555.5, 760.0, 1000.0};
    // Each tone becomes a cycle count over the transient. The value is halved because processing
    // zero-fills once, per the comment beside it.
    std::vector<double> cycles;
    for (double mz : tone_mz)
        cycles.push_back(SMass_toPt(mz, sp) / 2);  // zero-filled once
    sp.domain = domain_transient;
    sp.data.assign(static_cast<size_t>(n), 0.0f);
    // A linear congruential generator seeded at 7 makes the noise the same on every run.
    uint32_t state = 7;
    for (int j = 0; j < n; ++j) {
        double v = 0;
        for (double c : cycles)
            v += std::cos(2.0 * 3.14159265358979323846 * c * j / n);
        // The update wraps modulo 2^32 through unsigned arithmetic.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give a value in [0, 1). Subtracting 0.5 and scaling by
        // 0.002 gives noise within about plus or minus 0.001.
        v += 0.002 * ((state >> 8) / 16777216.0 - 0.5);
        sp.data[static_cast<size_t>(j)] = static_cast<float>(v);
    }
    // Processing runs with default settings. The old settings are restored afterwards so later
    // code sees them unchanged.
    const ProcessSettings saved_process = process_settings;
    process_settings = ProcessSettings{};
    {
        PopupResponder popups;
        // The responder swallows any message processing shows.
        ASSERT_EQ(Process_Data(&sp), process_done);
    }
    process_settings = saved_process;
    ASSERT_EQ(sp.points, n);
    sp.domain = domain_frequency_mz;  // the m/z view
    // The largest processed sample becomes y_max.
    float top = 0;
    for (float v : sp.data)
        top = std::max(top, v);
    // The home range covers every processed point.
    current = {&sp, top, kAxisMass, 0, static_cast<double>(n - 1)};

    const int analyze = long_lived_panel("ANALYZE");
    const int fresh = load_panel(0, "dadereri.uir", ANALYZE);
    register_panel("dadereri.uir", ANALYZE, fresh);
    search_settings = {};
    search_from_menu();
    // A search before the options were ever shown scales by the factor the panel would show
    // (1), so that the scaled abundances are heights on the graph's own y axis.
    const std::vector<std::string> scaled =
        list_labels(peak_values_panel, PEAKLIST_SCALED_ABUNDANCE);
    // One scaled label per peak. Each is checked against the raw height within 0.1 %, because the
    // factor is 1.
    ASSERT_EQ(scaled.size(), sp.peaks.size());
    for (size_t i = 0; i < scaled.size(); ++i) {
        EXPECT_NEAR(std::stod(scaled[i]), sp.peaks[i].height, 1e-3 * sp.peaks[i].height) << i;
    }
    // Opening the options afterwards shows that same factor of 1.
    find_peak_options_command();
    EXPECT_EQ(ctrl_double(fresh, ANALYZE_SCALE), 1.0);
    register_panel("dadereri.uir", ANALYZE, analyze);
    discard_panel(fresh);

    ASSERT_FALSE(sp.peaks.empty());
    EXPECT_EQ(sp.peak_count, static_cast<int>(sp.peaks.size()));
    // Tones under 800 must be found within 1e-5 of their m/z, for example 0.005555 for 555.5. The
    // 1000 tone lies outside the default range, so no peak should be within 100 of it.
    for (double mz : tone_mz) {
        double nearest = 1e9;
        for (const PeakRecord& p : sp.peaks)
            nearest = std::min(nearest, std::fabs(p.mz - mz));
        if (mz < 800) {
            EXPECT_LT(nearest, 1e-3 * mz / 100) << mz;
        } else {
            EXPECT_GT(nearest, 100) << mz;
        }
    }
    // Every peak lies inside the fresh panel's 20 to 800 range.
    for (const PeakRecord& p : sp.peaks) {
        EXPECT_GE(p.mz, 20.0);
        EXPECT_LE(p.mz, 800.0);
    }
}

TEST_F(PeakListPanels, SearchWithoutPeaksLeavesNoPanel)
{
    // A successful search first, so there are open panels the failing search must close.
    search_from_menu();
    // Both thresholds are above every peak height in this spectrum.
    search_settings.peak_threshold = 1e9;
    search_settings.noise_threshold = 1e9;
    PopupResponder popups;
    find_peaks_command();
    EXPECT_EQ(popups.count("No Peaks Found in Search Region"), 1);
    // After exactly one message, both list panels are closed and their handles read 0.
    EXPECT_EQ(peaklist2_panel, 0);
    EXPECT_EQ(peak_values_panel, 0);
    EXPECT_EQ(spectrum.peak_count, 0);
}

TEST_F(PeakListPanels, MenuItemsRefuseWhatTheyCannotSearch)
{
    // One refusal case. A null message means the command must show nothing and do nothing.
    struct Case {
        const char* name;
        bool with_spectrum;
        int domain;
        int axis_mode;
        const char* message;  // null: nothing said, nothing done
    } cases[] = {
        {"no spectrum", false, domain_frequency_mz, kAxisMass, "No Spectrum Chosen"},
        {"transient", true, domain_transient, kAxisMass, "Peak Finding Not Allowed"},
        {"stick list in m/z view", true, domain_stick_list, kAxisMass, "Peak Finding Not Allowed"},
        {"frequency view", true, domain_frequency_mz, kAxisFrequency,
         "Frequency domain peak finding not available now."},
        {"frequency spectrum in the point view", true, domain_frequency, kAxisPoint, nullptr},
    };
    // Both menu commands must react the same way to each case.
    for (const Case& c : cases) {
        for (auto command : {find_peaks_command, find_peak_options_command}) {
            // Set inside the loop because current is shared between the two commands of a case.
            spectrum.domain = c.domain;
            current.spectrum = c.with_spectrum ? &spectrum : nullptr;
            current.axis_mode = c.axis_mode;
            PopupResponder popups;
            command();
            if (c.message) {
                EXPECT_EQ(popups.count(c.message), 1) << c.name;
            } else {
                EXPECT_TRUE(popups.log().empty()) << c.name;
            }
            // No case opens the list or writes peaks into the record.
            EXPECT_EQ(peaklist2_panel, 0) << c.name;
            EXPECT_TRUE(spectrum.peaks.empty()) << c.name;
        }
    }
}

TEST_F(PeakListPanels, OptionsKeepTheStartInsideTheSpectrum)
{
    const int analyze = long_lived_panel("ANALYZE");
    // A start beyond the home range's last point moves to that point's m/z.
    current.home_max = 60000;
    set_ctrl_val(analyze, ANALYZE_FPSTART, 20.0);
    {
        PopupResponder popups;
        find_peak_options_command();
        EXPECT_TRUE(popups.log().empty());
    }
    EXPECT_TRUE(shown(analyze));
    // The options pull the start to the m/z of point 60000, to within 1e-3.
    EXPECT_NEAR(ctrl_double(analyze, ANALYZE_FPSTART), SPt_tomass(60000, spectrum), 1e-3);
    // Only the panel field moves. The settings' low bound stays 20.
    EXPECT_EQ(search_settings.search_low_mz, 20.0);
    // The options show 1 even though SetUp wrote 2 into this field.
    EXPECT_EQ(ctrl_double(analyze, ANALYZE_SCALE), 1.0);
    // A start inside the range stays.
    set_ctrl_val(analyze, ANALYZE_FPSTART, 900.0);
    find_peak_options_command();
    // A start of 900 already lies inside the range and is left as typed.
    EXPECT_EQ(ctrl_double(analyze, ANALYZE_FPSTART), 900.0);
    hide_panel(analyze);
}

TEST_F(PeakListPanels, SavedListReadsBackAsTheSamePeaks)
{
    search_from_menu();
    const std::vector<PeakRecord> found = spectrum.peaks;
    // SAVE2 writes here beside the data, without asking for a name.
    const std::string beside = (dir / "scan0001.pks").string();
    const std::string chosen = (dir / "chosen.pks").string();
    {
        PopupResponder popups;
        // The next file dialog is answered with chosen.pks.
        popups.file(chosen);
        // Both callbacks return 0 on success.
        EXPECT_EQ(call_ctrl_callback(peaklist2_panel, PEAKLIST2_SAVE2, EVENT_COMMIT, 0, 0), 0);
        // This save goes through the "Print Peaks To File" dialog, and its file carries an S/N
        // column.
        EXPECT_EQ(call_ctrl_callback(peaklist2_panel, PEAKLIST2_SAVE_2, EVENT_COMMIT, 0, 0), 0);
        ASSERT_EQ(popups.count("Print Peaks To File"), 1);
        EXPECT_EQ(popups.count("Peak List"), 0);
    }
    std::string with_sn;
    ASSERT_TRUE(read_whole_file(chosen, with_sn));
    EXPECT_NE(with_sn.find("S/N"), std::string::npos);

    // Both files must read back as the found peaks, in the same order.
    for (std::string path : {beside, chosen}) {
        ScanParams back;
        ASSERT_EQ(Get_Tavix_Peak_List(path, &back), 0) << path;
        ASSERT_EQ(back.peaks.size(), found.size()) << path;
        for (size_t i = 0; i < found.size(); ++i) {
            // A tolerance of 0.6e-5 allows the rounding of the 5th decimal.
            EXPECT_NEAR(back.peaks[i].mz, found[i].mz, 0.6e-5) << path << " " << i;
            EXPECT_NEAR(back.peaks[i].frequency, found[i].frequency, 0.6e-5) << i;
            // The scaled abundance (the panel's factor 2), in single precision.
            EXPECT_NEAR(back.peaks[i].height, 2.0 * found[i].height, 1e-6 * found[i].height) << i;
        }
    }

    // Saving beside the data again replaces the file.
    spectrum.peaks.resize(3);
    // Points the panel at the record again after the record was shortened to 3 peaks.
    set_peak_list_source(&spectrum);
    call_ctrl_callback(peaklist2_panel, PEAKLIST2_SAVE2, EVENT_COMMIT, 0, 0);
    std::string path = beside;
    ScanParams again;
    ASSERT_EQ(Get_Tavix_Peak_List(path, &again), 0);
    EXPECT_EQ(again.peaks.size(), 3u);
}

TEST_F(PeakListPanels, RecordCommandsRefuseAnotherSpectrum)
{
    search_from_menu();
    // Counts every feature hook call. Any nonzero count would mean a refused command still ran.
    int calls = 0;
    auto& h = peak_panel_hooks();
    h.calibrate_auto = [&](int, int) {
        ++calls;
        return 0;
    };
    h.calibrate = [&](int, int) { ++calls; };
    h.label_peaks = [&](int) { ++calls; };
    h.hd_help = [&](int) { ++calls; };
    h.kendrick = [&](int, ScanParams*, int) { ++calls; };

    // The copy has the same content at a different address, so the list is tied to the record
    // itself, not to equal data.
    ScanParams other = spectrum;  // same peaks, but not the searched record
    other.path = (dir / "other.dat").string();
    const int controls[] = {PEAKLIST2_SAVE2,          PEAKLIST2_SAVE_2,    PEAKLIST2_SAVE,
                            PEAKLIST2_CALIBRATE_AUTO, PEAKLIST2_CALIBRATE, PEAKLIST2_LABEL,
                            PEAKLIST2_HDHELP,         PEAKLIST2_KENDRICK};
    // No current spectrum and another spectrum must both be refused.
    for (ScanParams* now : {static_cast<ScanParams*>(nullptr), &other}) {
        current.spectrum = now;
        for (int control : controls) {
            PopupResponder popups;
            call_ctrl_callback(peaklist2_panel, control, EVENT_COMMIT, 0, 0);
            // Exactly one message per control, and that message is the one asking for a new
            // search.
            EXPECT_EQ(popups.log().size(), 1u) << control;
            EXPECT_EQ(popups.count("Find the peaks of the current spectrum again"), 1) << control;
        }
    }
    // No hook ran for either spectrum.
    EXPECT_EQ(calls, 0);
    // No peak file was written, whether beside the other spectrum or beside the searched one.
    EXPECT_FALSE(std::filesystem::exists(dir / "other.pks"));
    EXPECT_FALSE(std::filesystem::exists(dir / "scan0001.pks"));
    // The list is still there and still works for its own spectrum.
    EXPECT_EQ(list_labels(peaklist2_panel, PEAKLIST2_NUMBER).size(), 12u);
    // With the searched record current again, Label reaches its hook.
    current.spectrum = &spectrum;
    call_ctrl_callback(peaklist2_panel, PEAKLIST2_LABEL, EVENT_COMMIT, 0, 0);
    EXPECT_EQ(calls, 1);
}

// Rows deleted in the H/D helper leave a list that is still the spectrum's: every command of
// the peak list then works on the shortened list, and a saved list holds what is left.
TEST_F(PeakListPanels, CommandsTakeTheListTheHelperShortened)
{
    search_from_menu();
    // Opens the H/D helper on the searched peaks.
    call_ctrl_callback(peaklist2_panel, PEAKLIST2_HDHELP, EVENT_COMMIT, 0, 0);
    ASSERT_GT(hdhelper_panel, 0);
    // The m/z of rows 1 and 4 is kept before deletion so the saved file can be checked for them.
    const double gone[] = {spectrum.peaks[1].mz, spectrum.peaks[4].mz};
    check_list_item(hdhelper_panel, HDHELPER_NUMBER, 1, 1);
    check_list_item(hdhelper_panel, HDHELPER_NUMBER, 4, 1);
    call_ctrl_callback(hdhelper_panel, HDHELPER_DELETE, EVENT_COMMIT, 0, 0);
    // Deleting the 2 checked rows shortens both the record and the visible list from 12 to 10.
    ASSERT_EQ(spectrum.peaks.size(), 10u);
    ASSERT_EQ(list_labels(peaklist2_panel, PEAKLIST2_NUMBER).size(), 10u);

    std::vector<int> rows;
    auto& h = peak_panel_hooks();
    // Each feature hook records the row count it was handed.
    h.calibrate_auto = [&](int, int n) {
        rows.push_back(n);
        return 0;
    };
    h.label_peaks = [&](int n) { rows.push_back(n); };
    h.kendrick = [&](int n, ScanParams*, int) { rows.push_back(n); };
    PopupResponder popups;
    for (int control :
         {PEAKLIST2_SAVE2, PEAKLIST2_LABEL, PEAKLIST2_KENDRICK, PEAKLIST2_CALIBRATE_AUTO})
        call_ctrl_callback(peaklist2_panel, control, EVENT_COMMIT, 0, 0);
    EXPECT_TRUE(popups.log().empty()) << popups.last().title << ": " << popups.last().text;
    // SAVE2 has no hook, so only the three other commands record a count, each 10.
    EXPECT_EQ(rows, (std::vector<int>{10, 10, 10}));

    ScanParams saved;
    std::string path = (dir / "scan0001.pks").string();
    ASSERT_EQ(Get_Tavix_Peak_List(path, &saved), 0);
    ASSERT_EQ(saved.peaks.size(), 10u);
    // Neither deleted m/z remains in the saved file, to within 1e-3.
    for (const PeakRecord& p : saved.peaks)
        for (double mz : gone)
            EXPECT_GT(std::fabs(p.mz - mz), 1e-3) << mz;
}

TEST_F(PeakListPanels, CommandsHandTheirRowsToTheirFeatures)
{
    search_from_menu();
    std::vector<int> rows;
    int checked_at_calibration = -1;
    auto& h = peak_panel_hooks();
    h.calibrate_auto = [&](int panel, int n) {
        // Counts the rows still checked at the moment the hook runs.
        get_num_checked_items(panel, PEAKLIST2_NUMBER, checked_at_calibration);
        rows.push_back(n);
        return -1;  // no reference list read
    };
    h.kendrick = [&](int n, ScanParams* s, int panel) {
        rows.push_back(n);
        EXPECT_EQ(s, &spectrum);
        EXPECT_EQ(panel, peaklist2_panel);
    };
    // Row 3 is checked before calibration.
    check_list_item(peaklist2_panel, PEAKLIST2_NUMBER, 3, 1);
    EXPECT_EQ(call_ctrl_callback(peaklist2_panel, PEAKLIST2_CALIBRATE_AUTO, EVENT_COMMIT, 0, 0),
              -1);
    // Zero checked rows means the callback unchecked them before it called the hook.
    EXPECT_EQ(checked_at_calibration, 0);
    EXPECT_EQ(call_ctrl_callback(peaklist2_panel, PEAKLIST2_KENDRICK, EVENT_COMMIT, 0, 0), 0);
    // Both hooks got the full 12 rows.
    EXPECT_EQ(rows, (std::vector<int>{12, 12}));
    // A feature not built yet says so.
    h.kendrick = nullptr;
    // With the kendrick hook null, the command shows a "not available yet" message.
    PopupResponder popups;
    call_ctrl_callback(peaklist2_panel, PEAKLIST2_KENDRICK, EVENT_COMMIT, 0, 0);
    EXPECT_EQ(popups.count("not available yet"), 1);
}

TEST_F(PeakListPanels, CalibrateCommandsReachTheCalibrationPanel)
{
    // No calibrate hooks are installed here, so the panel's own calibration code runs.
    search_from_menu();
    check_list_item(peaklist2_panel, PEAKLIST2_NUMBER, 5, 1);
    PopupResponder popups;
    // Cancelling the dialog means no reference list is read.
    popups.file_cancel();
    // No reference list read: -1, and the rows were unchecked first.
    EXPECT_EQ(call_ctrl_callback(peaklist2_panel, PEAKLIST2_CALIBRATE_AUTO, EVENT_COMMIT, 0, 0),
              -1);
    // The checked row was cleared even though calibration ended early.
    int checked = -1;
    get_num_checked_items(peaklist2_panel, PEAKLIST2_NUMBER, checked);
    EXPECT_EQ(checked, 0);
    // One checked peak cannot make a calibration.
    check_list_item(peaklist2_panel, PEAKLIST2_NUMBER, 5, 1);
    popups.clear_log();
    // A single checked row gives the "at least 2" message, and the callback still returns 0.
    EXPECT_EQ(call_ctrl_callback(peaklist2_panel, PEAKLIST2_CALIBRATE, EVENT_COMMIT, 0, 0), 0);
    EXPECT_EQ(popups.count("Must check at least 2"), 1);
}

TEST_F(PeakListPanels, RebuildFollowsTheCurrentScaleAndKeepsCheckMarks)
{
    search_from_menu();
    check_list_item(peaklist2_panel, PEAKLIST2_NUMBER, 2, 1);
    // The graph's maximum changes, but the percentages must not follow it.
    current.y_max = 500.0;
    // A rebuild must use the panel's current factor of 3.
    set_ctrl_val(long_lived_panel("ANALYZE"), ANALYZE_SCALE, 3.0);
    // Rebuilds the list in place. It returns 0 and leaves the panel shown.
    EXPECT_EQ(Update_Peaklist2(peaklist2_panel), 0);
    EXPECT_TRUE(shown(peaklist2_panel));
    const std::vector<std::string> visible = list_labels(peaklist2_panel, PEAKLIST2_NUMBER);
    ASSERT_EQ(visible.size(), 12u);
    double top = 0;
    for (const PeakRecord& p : spectrum.peaks)
        top = std::max(top, p.height);
    for (int i = 0; i < 12; ++i) {
        const PeakRecord& p = spectrum.peaks[static_cast<size_t>(i)];
        // m/z is recomputed from the stored position, as the rebuilt row uses it.
        const double mz = SPt_tomass(p.position, spectrum);
        // Still in % of the base peak found, whatever the record's largest value now is.
        EXPECT_EQ(visible[static_cast<size_t>(i)],
                  visible_search_row(i + 1, mz, p.frequency, 100.0 * p.height / top, 3.0 * p.height,
                                     mz / p.fwhm, p.sn, 5));
        // Only the check mark set on row 2 before the rebuild survives it.
        int checked = 0;
        is_list_item_checked(peaklist2_panel, PEAKLIST2_NUMBER, i, checked);
        EXPECT_EQ(checked, i == 2 ? 1 : 0) << i;
    }
}

TEST_F(PeakListPanels, StoredPeakListShowsItsRecordsAndSavesThem)
{
    search_from_menu();
    // Writes scan0001.pks beside the data.
    call_ctrl_callback(peaklist2_panel, PEAKLIST2_SAVE2, EVENT_COMMIT, 0, 0);
    // Closing the list also closes the value panel, and both handles return to 0.
    call_ctrl_callback(peaklist2_panel, PEAKLIST2_CLOSE, EVENT_COMMIT, 0, 0);
    EXPECT_EQ(peaklist2_panel, 0);
    EXPECT_EQ(peak_values_panel, 0);

    ScanParams list;
    std::string path = (dir / "scan0001.pks").string();
    // The saved file is read back as a stick list of records.
    ASSERT_EQ(Get_Tavix_Peak_List(path, &list), 0);
    list.path = path;
    // The peaks view, with y_max 100 and a home range of one point.
    current = {&list, 100.0, kAxisPeaks, 0, 0};
    {
        PopupResponder popups;
        // Find Peaks on a stored list shows its records instead of searching, without any message.
        find_peaks_command();
        EXPECT_TRUE(popups.log().empty());
    }
    ASSERT_GT(peaklist2_panel, 0);
    EXPECT_TRUE(shown(peaklist2_panel));
    // Each visible row must equal the text stored_peak_rows makes for that record.
    const auto rows = stored_peak_rows(list);
    const auto visible = list_labels(peaklist2_panel, PEAKLIST2_NUMBER);
    ASSERT_EQ(visible.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(visible[i], rows[i].visible);
        EXPECT_EQ(list_value(peak_values_panel, PEAKLIST_SN, static_cast<int>(i)), 12.0);
    }
    // The shown list belongs to the stick spectrum: it can be saved from there.
    const std::string copy = (dir / "copy.pks").string();
    PopupResponder popups;
    popups.file(copy);
    // The list saves from the stick spectrum through the file dialog.
    call_ctrl_callback(peaklist2_panel, PEAKLIST2_SAVE, EVENT_COMMIT, 0, 0);
    EXPECT_TRUE(std::filesystem::exists(copy));

    // A stick spectrum without records says so and opens nothing.
    ScanParams empty;
    // A stick list with no records.
    current.spectrum = &empty;
    PopupResponder none;
    find_peak_options_command();
    EXPECT_EQ(none.count("No Peaks Found in Search Region"), 1);
    EXPECT_EQ(peaklist2_panel, 0);
}

TEST_F(PeakListPanels, HiddenListsKeepOneRowCurrent)
{
    search_from_menu();
    // Row 4 is picked in the hidden frequency list.
    set_ctrl_index(peak_values_panel, PEAKLIST_FREQUENCY, 4);
    // The value-changed event moves every other value list to row 4.
    call_ctrl_callback(peak_values_panel, PEAKLIST_FREQUENCY, EVENT_VAL_CHANGED, 0, 0);
    for (int list : {PEAKLIST_NUMBER, PEAKLIST_CENTROID, PEAKLIST_ABUNDANCE,
                     PEAKLIST_SCALED_ABUNDANCE, PEAKLIST_FWHM}) {
        int index = -1;
        get_ctrl_index(peak_values_panel, list, index);
        EXPECT_EQ(index, 4) << list;
    }
    // A double click on the FWHM list puts row 4's FWHM into the view field.
    call_ctrl_callback(peak_values_panel, PEAKLIST_FWHM, EVENT_LEFT_DOUBLE_CLICK, 0, 0);
    EXPECT_DOUBLE_EQ(ctrl_double(peak_values_panel, PEAKLIST_VIEW), spectrum.peaks[4].fwhm);
}

}  // namespace

// The calibration panel reaches the spectrum table through the hooks set at registration:
// the current entry, its spectrum, and opening a new spectrum switches walking calibration off.
TEST_F(PeakListPanels, CalibrationPanelWorksOnTheSpectrumTable)
{
    // The hooks come from registration, not from this fixture, which only resets peak hooks.
    CalibrationHooks& cal = calibration_hooks();
    ASSERT_TRUE(cal.current_entry && cal.entry_spectrum && cal.make_current && cal.redraw);
    const int saved_active = active_panel;
    // -1 means no entry is active. It is restored at the end so later tests keep the real active
    // entry.
    active_panel = -1;
    EXPECT_EQ(cal.current_entry(), -1);
    // Slot 0 gives its spectrum only when the slot is in use.
    EXPECT_EQ(cal.entry_spectrum(0), panels[0].in_use ? &panels[0].spectrum : nullptr);
    EXPECT_EQ(cal.entry_spectrum(-1), nullptr);
    // Slot indexes below 0 or at kSpectrumSlots give no spectrum and a y_max of 0.
    EXPECT_EQ(cal.entry_spectrum(kSpectrumSlots), nullptr);
    EXPECT_EQ(cal.entry_y_max(kSpectrumSlots), 0.0);

    const int cal_panel = calibrate_panel_handle();
    ASSERT_GT(cal_panel, 0);
    // Walking calibration is switched on so the next step can be seen turning it off.
    set_ctrl_val(cal_panel, CALIBRATE_WALKING, 1);
    // Opening a new spectrum entry switches walking calibration off.
    Get_New_Panel(panels);
    int walking = -1;
    get_ctrl_val(cal_panel, CALIBRATE_WALKING, walking);
    EXPECT_EQ(walking, 0);
    active_panel = saved_active;
}

TEST_F(PeakListPanels, PeakSearchOptionsCloseByButtonAndBox)
{
    const int analyze = long_lived_panel("ANALYZE");
    // The panel is shown again before each pass, so each close path starts from a visible panel.
    for (bool by_box : {false, true}) {
        display_panel(analyze);
        ASSERT_TRUE(shown(analyze));
        if (by_box)
            ui_test_close_panel(analyze);
        else
            ui_test_click(analyze, ANALYZE_CLOSE);
        EXPECT_FALSE(shown(analyze)) << by_box;
    }
}

TEST_F(PeakListPanels, OneSearchShowsAtMostOneMessage)
{
    // 64 points over 20 to 800 m/z: most regions hold fewer points than a search needs.
    spectrum = synthetic_spectrum(64, 1e6, known_peaks(), 10.0, 1.0);
    // The 64-point spectrum holds the same known peaks.
    spectrum.domain = domain_frequency_mz;
    spectrum.path = (dir / "short.dat").string();
    current = {&spectrum, 2000.0, kAxisMass, 0, static_cast<double>(spectrum.points - 1)};
    const int analyze = long_lived_panel("ANALYZE");
    // The whole default range is searched, so several regions fall short of points.
    set_ctrl_val(analyze, ANALYZE_FPSTART, 20.0);
    set_ctrl_val(analyze, ANALYZE_FPEND, 800.0);
    PopupResponder popups;
    find_peaks_command();
    // Region failures and a possible no-peaks notice come as one message.
    ASSERT_EQ(popups.log().size(), 1u);
    const std::string& text = popups.last().text;
    EXPECT_NE(text.find("could not be searched"), std::string::npos) << text;
    EXPECT_NE(text.find("Module "), std::string::npos) << text;
    // The no-peaks text is required only when the search found nothing.
    if (spectrum.peaks.empty()) {
        EXPECT_NE(text.find("No Peaks Found in Search Region"), std::string::npos) << text;
    }
}

// The relative-abundance column (after the frequency) of a visible or H/D row.
double relative_column(const std::string& row, const char* from, const char* to)
{
    // The end marker is searched from the start marker onward. When either is missing, -1 is
    // returned.
    const auto a = row.find(from);
    const auto b = row.find(to, a == std::string::npos ? 0 : a);
    // -1 lies outside any valid percentage, so a missing column fails the equality checks.
    if (a == std::string::npos || b == std::string::npos)
        return -1;
    return std::stod(row.substr(a + std::strlen(from), b - a - std::strlen(from)));
}

// The base peak reads 100 % in the list a search makes, after the list is rebuilt (as after a
// calibration), in the H/D helper, and after the helper deletes a small peak, which leaves the
// others' percentages as they were; the record's largest sample (below the base peak's fitted
// apex) is not the reference.
TEST_F(PeakListPanels, TheBasePeakIsOneHundredPercentEverywhere)
{
    search_from_menu();
    double top = 0;
    // Finds the base peak and the smallest peak by height. Ties keep the first index.
    size_t base = 0, smallest = 0;
    for (size_t i = 0; i < spectrum.peaks.size(); ++i) {
        if (spectrum.peaks[i].height > top) {
            top = spectrum.peaks[i].height;
            base = i;
        }
        if (spectrum.peaks[i].height < spectrum.peaks[smallest].height)
            smallest = i;
    }
    // Deleting the smallest peak must not delete the reference peak.
    ASSERT_NE(base, smallest);
    // y_max ends about 0.58 % below top. A list using y_max as the reference would show the base
    // peak near 100.58 instead of 100.
    current.y_max = static_cast<float>(top / 1.0058);  // a fitted apex above the top sample
    // Reads the relative column of every visible row, using the row's column markers.
    auto relatives = [] {
        std::vector<double> r;
        for (const std::string& row : list_labels(peaklist2_panel, PEAKLIST2_NUMBER))
            r.push_back(relative_column(row, "\033p300c", "\033p410c"));
        return r;
    };
    const std::vector<double> found = relatives();
    ASSERT_EQ(found.size(), spectrum.peaks.size());
    // Exact equality: the base peak prints as 100 precisely.
    EXPECT_EQ(found[base], 100.0);
    ASSERT_EQ(Update_Peaklist2(peaklist2_panel), 0);
    // A rebuild gives the same percentages, row for row.
    EXPECT_EQ(relatives(), found);

    // Opens the helper with the full peak count.
    HDHelp(static_cast<int>(found.size()));
    ASSERT_GT(hdhelper_panel, 0);
    const std::vector<std::string> helper = list_labels(hdhelper_panel, HDHELPER_NUMBER);
    ASSERT_EQ(helper.size(), found.size());
    // The helper's relative column, between its own markers, must equal the visible list's.
    for (size_t i = 0; i < helper.size(); ++i)
        EXPECT_EQ(relative_column(helper[i], "\033p410c", "\033p510c"), found[i]) << i;

    // Deleting the smallest peak keeps the reference peak, so the other rows keep their values.
    check_list_item(hdhelper_panel, HDHELPER_NUMBER, static_cast<int>(smallest), 1);
    call_ctrl_callback(hdhelper_panel, HDHELPER_DELETE, EVENT_COMMIT, 0, 0);
    std::vector<double> kept = found;
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(smallest));
    EXPECT_EQ(relatives(), kept);
}

// "Save Panels To Disk" finds the open peak list and H/D helper (buttons 4 and 9), and none of
// them once they are closed.
TEST_F(PeakListPanels, SnapshotButtonsFindThePeakListAndTheHelper)
{
    search_from_menu();
    // With only the list open, the peak button finds it and the helper button finds nothing,
    // giving -1.
    EXPECT_EQ(snapshot_panel(PRINT_PEAKS), peaklist2_panel);
    EXPECT_EQ(snapshot_panel(PRINT_HDHELP), -1);
    HDHelp(static_cast<int>(spectrum.peaks.size()));
    ASSERT_GT(hdhelper_panel, 0);
    EXPECT_EQ(snapshot_panel(PRINT_HDHELP), hdhelper_panel);
    // Closing the helper makes its button find nothing again.
    call_ctrl_callback(hdhelper_panel, HDHELPER_CLOSE, EVENT_COMMIT, 0, 0);
    EXPECT_EQ(snapshot_panel(PRINT_HDHELP), -1);
}

TEST_F(PeakListPanels, AListSavedUnderABareNameGetsItsExtension)
{
    search_from_menu();
    PopupResponder popups;
    // A bare name given as a new file gets .pks added, and the bare name itself is never created.
    popups.file((dir / "chosen").string(), VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(call_ctrl_callback(peaklist2_panel, PEAKLIST2_SAVE, EVENT_COMMIT, 0, 0), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "chosen.pks"));
    EXPECT_FALSE(std::filesystem::exists(dir / "chosen"));
    // A name with an extension of its own keeps it.
    popups.file((dir / "kept.txt").string(), VAL_NEW_FILE_SELECTED);
    // An existing extension such as .txt is kept as given.
    call_ctrl_callback(peaklist2_panel, PEAKLIST2_SAVE, EVENT_COMMIT, 0, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "kept.txt"));
}
