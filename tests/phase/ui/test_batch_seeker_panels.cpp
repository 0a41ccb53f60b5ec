// The batch phase seekers' queue on the real (offscreen) panels: its states with the file steps
// replaced, and whole runs over synthetic chirp files that write ".phd" copies.
#include "phase/ui/batch_seeker_panels.h"

#include "datafiles/tavix_reader.h"
#include "panels/batchphaseseek.h"
#include "panels/phaseseek.h"
#include "phase/batch_helpers.h"
#include "phase/batch_phase_engine.h"
#include "phase/batch_seeker.h"
#include "phase/phase_state.h"
#include "phase/ui/phase_seek_panel.h"
#include "phasing_pair_fixture.h"
#include "platform/base/console.h"
#include "platform/base/workers.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

constexpr const char* kResource = "batchphaseseek.uir";

class BatchSeeker : public PhasingPair {
protected:
    void SetUp() override
    {
        PhasingPair::SetUp();
        // Every test starts from the panels' resource values.
        for (const int n : {BATCH_PS, BATCH_PS2, BATCH_PS3})
            if (const int h = registered_panel(kResource, n); h > 0)
                discard_panel(h);
        ps = panel_handle(kResource, BATCH_PS);
        ps2 = panel_handle(kResource, BATCH_PS2);
        ASSERT_GT(ps, 0);
        ASSERT_GT(ps2, 0);
        batch_seeker_hooks() = {};
        batch_final_wait = 0;
        saved_threads = thread_count;
        thread_count = 2;
    }

    void TearDown() override
    {
        batch_seeker_hooks() = {};
        thread_count = saved_threads;
        for (const int p : {ps, ps2})
            hide_panel(p);
        PhasingPair::TearDown();
    }

    static int press(int panel, int control)
    {
        const int number = panel_number(panel);
        if (number == BATCH_PS)
            return BatchPhaseSeek_callback(panel, control, EVENT_COMMIT, nullptr, 0, 0);
        if (number == BATCH_PS2)
            return BatchPhaseSeek2_callback(panel, control, EVENT_COMMIT, nullptr, 0, 0);
        return BatchPhaseSeek3_callback(panel, control, EVENT_COMMIT, nullptr, 0, 0);
    }

    static int panel_number(int panel)
    {
        for (const int n : {BATCH_PS, BATCH_PS2, BATCH_PS3})
            if (registered_panel(kResource, n) == panel)
                return n;
        return 0;
    }

    // Load Files with the dialog answering `paths` (the first panel's ids; the others share
    // them shifted, so the second panel passes its own).
    static void add_files(int panel, int load, const std::vector<std::string>& paths)
    {
        PopupResponder dialog;
        dialog.files(paths);
        press(panel, load);
    }

    static bool dimmed(int panel, int control)
    {
        int d = 0;
        get_ctrl_attr(panel, control, ATTR_DIMMED, d);
        return d != 0;
    }

    static std::vector<int> checks(int panel, int files)
    {
        int n = 0;
        get_num_list_items(panel, files, n);
        std::vector<int> out(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            is_list_item_checked(panel, files, i, out[std::size_t(i)]);
        return out;
    }

    // File steps that record what the queue asks of them.
    void fake_steps()
    {
        BatchSeekerHooks& h = batch_seeker_hooks();
        h.load = [this](const std::string& path) {
            loads.push_back(std::filesystem::path(path).filename().string());
            if (on_load)
                on_load(path);
            return phasing_loaded;
        };
        h.process = [](int) { return 1; };
        h.search = [this](int panel, double, int, int, float, int) {
            ++searches;
            if (on_search)
                on_search(panel);
            // A found optimum, as the drivers leave it.
            set_ctrl_val(panel, BATCH_PS_OPTSWEEP, 100.0);
            set_ctrl_val(panel, BATCH_PS_OPTDELAY, 2.0);
            return int(batch_phase_done);
        };
        h.display = [](int, int colour, int file_result, int) {
            EXPECT_EQ(colour, 0x0000FF);
            EXPECT_EQ(file_result, 1);
            return 7;
        };
        h.save = [this](int, const std::string& path, int) {
            saves.push_back(std::filesystem::path(path).filename().string());
            return 0;
        };
    }

    int ps = 0;
    int ps2 = 0;
    int saved_threads = 0;
    std::vector<std::string> loads;
    std::vector<std::string> saves;
    int searches = 0;
    std::function<void(const std::string&)> on_load;
    std::function<void(int panel)> on_search;
};

}  // namespace

TEST_F(BatchSeeker, MenuItemsShowThePanelsAndLoadFilesFillsTheQueue)
{
    for (const char* name : {"RunBatchPhaseSeeker", "RunBatchPhaseSeeker2", "RunBatchPhaseSeeker3"})
        ASSERT_NE(find_menu_callback(name), nullptr) << name;
    find_menu_callback("RunBatchPhaseSeeker")(0, 109, nullptr, 0);
    find_menu_callback("RunBatchPhaseSeeker2")(0, 110, nullptr, 0);
    EXPECT_TRUE(shown(ps));
    EXPECT_TRUE(shown(ps2));

    EXPECT_TRUE(dimmed(ps, BATCH_PS_GO));
    {
        PopupResponder cancelled;
        press(ps, BATCH_PS_LOAD);
        EXPECT_EQ(cancelled.log().size(), 1u);
    }
    EXPECT_TRUE(dimmed(ps, BATCH_PS_GO));
    add_files(ps, BATCH_PS_LOAD, {"/data/run 1/one.dat", "/data/two.new"});
    add_files(ps, BATCH_PS_LOAD, {"/data/three.dat"});
    std::vector<std::string> labels, values;
    for (int i = 0; i < 3; ++i) {
        std::string label, value;
        get_list_label(ps, BATCH_PS_FILES, i, label);
        get_list_value(ps, BATCH_PS_FILES, i, value);
        labels.push_back(label);
        values.push_back(value);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"one.dat", "two.new", "three.dat"}));
    EXPECT_EQ(values, (std::vector<std::string>{"/data/run 1/one.dat", "/data/two.new",
                                                "/data/three.dat"}));
    EXPECT_FALSE(dimmed(ps, BATCH_PS_GO));
    int maximum = 0;
    get_ctrl_attr(ps, BATCH_PS_PROGRESS, ATTR_MAX_VALUE, maximum);
    EXPECT_EQ(maximum, 3);

    press(ps, BATCH_PS_CLOSE);
    EXPECT_FALSE(shown(ps));
}

TEST_F(BatchSeeker, GoWithEveryItemCheckedEndsAtOnce)
{
    fake_steps();
    add_files(ps, BATCH_PS_LOAD, {"/d/a.dat", "/d/b.dat"});
    check_list_item(ps, BATCH_PS_FILES, 0, 1);
    check_list_item(ps, BATCH_PS_FILES, 1, 1);
    press(ps, BATCH_PS_GO);
    EXPECT_TRUE(loads.empty());
    EXPECT_FALSE(dimmed(ps, BATCH_PS_CLOSE));
    EXPECT_TRUE(dimmed(ps, BATCH_PS_BREAKCTRL));
    EXPECT_TRUE(dimmed(ps, BATCH_PS_GO));
    EXPECT_FALSE(batch_seeker_queue_running());
}

// Running: Exit dimmed and Break enabled; files loaded meanwhile are taken in the same run; a
// second Go on this or another panel, and the phase seeker, do not start.
TEST_F(BatchSeeker, RunTakesFilesLoadedDuringItAndNothingElseStarts)
{
    fake_steps();
    add_files(ps, BATCH_PS_LOAD, {"/d/a.dat", "/d/b.dat"});
    add_files(ps2, BATCH_PS2_LOAD, {"/d/other.dat"});
    bool checked_states = false;
    on_load = [&](const std::string& path) {
        if (path != "/d/a.dat")
            return;
        EXPECT_TRUE(batch_seeker_queue_running());
        EXPECT_TRUE(dimmed(ps, BATCH_PS_CLOSE));
        EXPECT_FALSE(dimmed(ps, BATCH_PS_BREAKCTRL));
        add_files(ps, BATCH_PS_LOAD, {"/d/c.dat"});
        press(ps, BATCH_PS_GO);
        press(ps2, BATCH_PS2_GO);
        PopupResponder popups;
        EXPECT_TRUE(refuse_window_search_start());
        checked_states = true;
    };
    console_clear();
    press(ps, BATCH_PS_GO);
    EXPECT_TRUE(checked_states);
    EXPECT_EQ(loads, (std::vector<std::string>{"a.dat", "b.dat", "c.dat"}));
    EXPECT_EQ(saves, loads);
    EXPECT_EQ(checks(ps, BATCH_PS_FILES), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(checks(ps2, BATCH_PS2_FILES), (std::vector<int>{0}));
    EXPECT_FALSE(dimmed(ps, BATCH_PS_CLOSE));
    EXPECT_TRUE(dimmed(ps, BATCH_PS_BREAKCTRL));
    EXPECT_TRUE(dimmed(ps, BATCH_PS_GO));
    int times = 0;
    for (const std::string& line : console_lines())
        times += line.rfind("Time = ", 0) == 0;
    EXPECT_EQ(times, 3);

    // Loading files again undims Go; only the new file is taken.
    add_files(ps, BATCH_PS_LOAD, {"/d/d.dat"});
    EXPECT_FALSE(dimmed(ps, BATCH_PS_GO));
    loads.clear();
    on_load = nullptr;
    press(ps, BATCH_PS_GO);
    EXPECT_EQ(loads, (std::vector<std::string>{"d.dat"}));
}

TEST_F(BatchSeeker, BreakDuringAFileLetsItBeDrawnAndSavedThenEnds)
{
    for (const int panel : {ps, ps2}) {
        const bool first = panel == ps;
        const int files = first ? BATCH_PS_FILES : BATCH_PS2_FILES;
        const int brk = first ? BATCH_PS_BREAK : BATCH_PS2_BREAK;
        loads.clear();
        saves.clear();
        fake_steps();
        on_search = [&](int p) {
            press(p, first ? BATCH_PS_BREAKCTRL : BATCH_PS2_BREAKCTRL);
            EXPECT_EQ(first ? seek_cancel : seek_stop, 1);
        };
        add_files(panel, first ? BATCH_PS_LOAD : BATCH_PS2_LOAD, {"/d/a.dat", "/d/b.dat"});
        press(panel, first ? BATCH_PS_GO : BATCH_PS2_GO);
        EXPECT_EQ(loads, (std::vector<std::string>{"a.dat"}));
        EXPECT_EQ(saves, loads);
        EXPECT_EQ(checks(panel, files), (std::vector<int>{1, 0}));
        EXPECT_EQ(ctrl_int(panel, brk), 1);

        // Go again: the break is switched off and the rest is taken.
        on_search = nullptr;
        add_files(panel, first ? BATCH_PS_LOAD : BATCH_PS2_LOAD, {});
        set_ctrl_attr(panel, first ? BATCH_PS_GO : BATCH_PS2_GO, ATTR_DIMMED, 0);
        press(panel, first ? BATCH_PS_GO : BATCH_PS2_GO);
        EXPECT_EQ(loads, (std::vector<std::string>{"a.dat", "b.dat"}));
        EXPECT_EQ(ctrl_int(panel, brk), 0);
        seek_stop = seek_cancel = 0;

        // A Break while the file is being phased: the search would start afresh over its whole
        // grid, so the file is closed unsearched and left unchecked for the next run.
        loads.clear();
        saves.clear();
        searches = 0;
        batch_seeker_hooks().process = [&](int p) {
            press(p, first ? BATCH_PS_BREAKCTRL : BATCH_PS2_BREAKCTRL);
            return 1;
        };
        add_files(panel, first ? BATCH_PS_LOAD : BATCH_PS2_LOAD, {"/d/c.dat"});
        press(panel, first ? BATCH_PS_GO : BATCH_PS2_GO);
        EXPECT_EQ(loads, (std::vector<std::string>{"c.dat"}));
        EXPECT_EQ(searches, 0);
        EXPECT_TRUE(saves.empty());
        EXPECT_EQ(checks(panel, files), (std::vector<int>{1, 1, 0}));
        EXPECT_EQ(open_entries(), 0);
        seek_stop = seek_cancel = 0;
    }
}

// The real loader on a file it cannot read: the item is checked, nothing is searched, and the
// user's own pair stays open; the message goes to the standard-I/O window.
TEST_F(BatchSeeker, UnreadableFileIsCheckedAndClosesNothing)
{
    const std::string user = write("user.dat", standard_chirp(1 << 12));
    ASSERT_EQ(PhaseTAVIXSingle(user, 1, 1, 0), phasing_loaded);
    const int user_entry = phased_data;
    const std::string bad = (dir / "bad.dat").string();
    {
        std::FILE* f = std::fopen(bad.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a data file\n", f);
        std::fclose(f);
    }
    fake_steps();
    batch_seeker_hooks().load = nullptr;
    add_files(ps, BATCH_PS_LOAD, {bad, (dir / "missing.dat").string()});
    PopupResponder popups;
    console_clear();
    const unsigned long notices = console_notice_count();
    press(ps, BATCH_PS_GO);
    EXPECT_EQ(searches, 0);
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(checks(ps, BATCH_PS_FILES), (std::vector<int>{1, 1}));
    EXPECT_EQ(open_entries(), 1);
    EXPECT_TRUE(record_in_use(user_entry));
    EXPECT_EQ(popups.log().size(), 0u);
    int skipped = 0;
    for (const std::string& line : console_lines())
        skipped += line.find("could not be loaded") != std::string::npos;
    EXPECT_EQ(skipped, 2);
    // Lines meant for the user: they show the standard-I/O window when it is hidden.
    EXPECT_GE(console_notice_count() - notices, 2u);
}

// A refused phasing is not searched; a search that found nothing is drawn but not saved; a
// failed drawing is not saved; the queue goes on after each, and each entry of the turn is
// closed.
TEST_F(BatchSeeker, FailedPhasingNothingFoundAndFailedDrawingSaveNothing)
{
    fake_steps();
    int process_calls = 0;
    batch_seeker_hooks().process = [&](int) { return ++process_calls == 1 ? -16 : 1; };
    int display_calls = 0;
    batch_seeker_hooks().display = [&](int, int, int, int) {
        return ++display_calls == 2 ? -1 : 5;
    };
    on_search = [&](int) {};
    auto search = batch_seeker_hooks().search;
    batch_seeker_hooks().search = [&, search](int p, double t, int a, int b, float w, int d) {
        const int status = search(p, t, a, b, w, d);
        if (searches == 1) {  // nothing found: every value zero
            set_ctrl_val(p, BATCH_PS_OPTSWEEP, 0.0);
            set_ctrl_val(p, BATCH_PS_OPTDELAY, 0.0);
        }
        return status;
    };
    // Real entries, so that the closing is seen.
    batch_seeker_hooks().load = [&](const std::string& path) {
        loads.push_back(path);
        return PhaseTAVIXSingle(path, 1, 1, 0);
    };
    std::vector<std::string> paths;
    for (const char* name : {"a.dat", "b.dat", "c.dat", "d.dat"})
        paths.push_back(write(name, standard_chirp(1 << 12)));
    add_files(ps, BATCH_PS_LOAD, paths);
    console_clear();
    const unsigned long notices = console_notice_count();
    press(ps, BATCH_PS_GO);
    EXPECT_EQ(loads.size(), 4u);
    EXPECT_EQ(searches, 3);
    EXPECT_EQ(saves, (std::vector<std::string>{"d.dat"}));
    EXPECT_EQ(open_entries(), 0);
    EXPECT_EQ(phasing_mode, 0);
    EXPECT_EQ(checks(ps, BATCH_PS_FILES), (std::vector<int>{1, 1, 1, 1}));
    std::string text;
    for (const std::string& line : console_lines())
        text += line + "\n";
    EXPECT_NE(text.find("a.dat could not be phased"), std::string::npos) << text;
    EXPECT_NE(text.find("found no solution for " + paths[1]), std::string::npos) << text;
    EXPECT_NE(text.find("for " + paths[2] + " could not be drawn"), std::string::npos) << text;
    EXPECT_GE(console_notice_count() - notices, 3u);
}

TEST_F(BatchSeeker, GoIsRefusedWhileThePhaseSeekerSearches)
{
    fake_steps();
    add_files(ps, BATCH_PS_LOAD, {"/d/a.dat"});
    window_search_running = window_search_seek;
    PopupResponder popups;
    press(ps, BATCH_PS_GO);
    window_search_running = window_search_none;
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(popups.count("A phase search is running"), 1);
    EXPECT_FALSE(dimmed(ps, BATCH_PS_CLOSE));
}

// The phasing step: PHASE preset for a batch transform, and the window from the band written to
// the batch panel and PHASESEEK.
TEST_F(BatchSeeker, ProcessDataTransformsAndFitsTheWindowToTheBand)
{
    const std::string path = write("one.dat", standard_chirp(1 << 12));
    ASSERT_EQ(PhaseTAVIXSingle(path, 1, 1, 0), phasing_loaded);
    set_ctrl_val(ps2, BATCH_PS2_FINALFREQ, 600.0);  // kHz
    set_ctrl_val(ps2, BATCH_PS2_INITFREQ, 100.0);
    set_ctrl_index(ps2, BATCH_PS2_APOD, 2);
    EXPECT_EQ(BatchPS2_ProcessData(ps2), 1);
    EXPECT_EQ(ctrl_int(phase, PHASE_BATCH), 1);
    int index = 0;
    get_ctrl_index(phase, PHASE_APOD, index);
    EXPECT_EQ(index, 2);
    const ScanParams& sp = panels[phased_data].spectrum;
    ASSERT_EQ(sp.points, 1 << 11);
    EXPECT_FALSE(sp.real.empty());
    // 1 MHz over 2048 points: 488.28125 Hz per point.
    const ExcitationWindow w = excitation_window(488.28125, 2048, 600000, 100000);
    EXPECT_EQ(w.low, 204);
    EXPECT_EQ(w.high, 1228);
    EXPECT_EQ(ctrl_int(ps2, BATCH_PS2_CENTERPOINT), w.center);
    EXPECT_EQ(ctrl_int(ps2, BATCH_PS2_LOWER), w.lower);
    EXPECT_EQ(ctrl_int(ps2, BATCH_PS2_UPPER), w.upper);
    const int seek = phaseseek_panel_handle();
    EXPECT_EQ(ctrl_int(seek, PHASESEEK_CENTERPOINT), w.center);
    EXPECT_EQ(ctrl_int(seek, PHASESEEK_LOWER), w.lower);
    EXPECT_EQ(ctrl_int(seek, PHASESEEK_UPPER), w.upper);
}

namespace {

// The first panel's grid around the synthetic chirp's excitation (600 kHz to 100 kHz, 100 Hz/us,
// 2 ms).
void fill_grid(int p)
{
    set_ctrl_val(p, BATCH_PS_UPPERSWEEP, 104.0);
    set_ctrl_val(p, BATCH_PS_LOWERSWEEP, 96.0);
    set_ctrl_val(p, BATCH_PS_SWEEPPTS, 2);
    set_ctrl_val(p, BATCH_PS_UPPERDELAY, 2.02);
    set_ctrl_val(p, BATCH_PS_LOWERDELAY, 1.98);
    set_ctrl_val(p, BATCH_PS_DELAYPTS, 2);
    // The first panel's threshold is this times the noise of the squared magnitudes.
    set_ctrl_val(p, BATCH_PS_FIT, 0.001);
    set_ctrl_val(p, BATCH_PS_FINALFREQ, 600000.0);
    set_ctrl_val(p, BATCH_PS_INITFREQ, 100000.0);
    set_ctrl_index(p, BATCH_PS_APOD, 0);
    set_ctrl_index(p, BATCH_PS_PROCESS, 2);
}

OptimalSolution panel_optimum(int p)
{
    OptimalSolution s;
    s.sweep_rate = ctrl_double(p, BATCH_PS_OPTSWEEP);
    s.delay = ctrl_double(p, BATCH_PS_OPTDELAY) * 0.001;
    s.constant = ctrl_double(p, BATCH_PS_OPTCTERM);
    s.init_constant = ctrl_int(p, BATCH_PS_INIT_C);
    s.final_freq = ctrl_double(p, BATCH_PS_FINALFREQ);
    s.initial_freq = ctrl_double(p, BATCH_PS_INITFREQ);
    s.swap = ctrl_int(p, BATCH_PS_SWAP);
    s.use_delayf = ctrl_int(p, BATCH_PS_USEDELAYF);
    s.center = ctrl_int(p, BATCH_PS_CENTERPOINT);
    s.lower = ctrl_int(p, BATCH_PS_LOWER);
    s.upper = ctrl_int(p, BATCH_PS_UPPER);
    return s;
}

}  // namespace

// Two files searched and saved unattended: each ".phd" holds the optimum the panel showed for
// it; a file whose transient is all zeros finds nothing and gets no copy.
TEST_F(BatchSeeker, QueueOfChirpFilesWritesPhdCopiesWithThePanelsOptimum)
{
    SyntheticChirp c = standard_chirp(1 << 13);
    const std::string a = write("a.dat", c);
    SyntheticChirp zero = c;
    zero.lines.clear();
    const std::string z = write("zero.dat", zero);
    c.model.delay = 0.00198;
    const std::string b = write("b.dat", c);
    fill_grid(ps);
    std::vector<OptimalSolution> optima;
    batch_seeker_hooks().save = [&](int p, const std::string& path, int delayf) {
        optima.push_back(panel_optimum(p));
        return SaveBatchOptimizationResults(p, path, delayf);
    };
    add_files(ps, BATCH_PS_LOAD, {a, z, b});
    set_ctrl_val(phase, PHASE_BATCH, 0);
    PopupResponder popups;
    press(ps, BATCH_PS_GO);
    EXPECT_EQ(popups.log().size(), 0u);
    // The next phasing by hand runs to its end again.
    EXPECT_EQ(ctrl_int(phase, PHASE_BATCH), 0);
    EXPECT_EQ(checks(ps, BATCH_PS_FILES), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(open_entries(), 0);
    ASSERT_EQ(optima.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(z + ".phd"));
    const std::string copies[] = {a + ".phd", b + ".phd"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(copies[i]);
        ASSERT_TRUE(std::filesystem::exists(copies[i]));
        ScanParams back;
        ASSERT_EQ(Get_Tavix_Data(copies[i], &back), 0);
        const OptimalSolution& s = optima[std::size_t(i)];
        EXPECT_EQ(s.sweep_rate, 100.0);
        EXPECT_EQ(back.phase_params, 1);
        const PhaseCoefficients want = saved_optimum_coefficients(s, 1000000.0);
        EXPECT_DOUBLE_EQ(back.sweep_rate, want.sweep_rate);
        EXPECT_DOUBLE_EQ(back.delay, want.delay);
        EXPECT_DOUBLE_EQ(back.opt_constant, want.opt_constant);
        EXPECT_DOUBLE_EQ(back.final_freq, want.final_freq);
        EXPECT_DOUBLE_EQ(back.init_freq, want.initial_freq);
        EXPECT_EQ(back.points, c.points);
    }
    EXPECT_NEAR(optima[0].delay, 0.002, 0.000005);
    EXPECT_NEAR(optima[1].delay, 0.00198, 0.000005);
}

// With Swap and an initial constant the saved copy, phased from its block, rotates every point
// of the window exactly as the optimum found did.
TEST_F(BatchSeeker, SavedCopyUnderSwapAndInitialConstantPhasesLikeTheOptimum)
{
    const SyntheticChirp c = standard_chirp(1 << 13);
    const std::string file = write("a.dat", c);
    fill_grid(ps);
    set_ctrl_val(ps, BATCH_PS_SWAP, 1);
    set_ctrl_val(ps, BATCH_PS_FINALFREQ, 100000.0);
    set_ctrl_val(ps, BATCH_PS_INITFREQ, 600000.0);
    set_ctrl_val(ps, BATCH_PS_INIT_C, 30);
    add_files(ps, BATCH_PS_LOAD, {file});
    {
        PopupResponder popups;
        press(ps, BATCH_PS_GO);
    }
    ASSERT_TRUE(std::filesystem::exists(file + ".phd"));
    const OptimalSolution s = panel_optimum(ps);

    // The optimum's rotation of the original file's halves, over its window.
    ASSERT_EQ(PhaseTAVIXSingle(file, 1, 1, 0), phasing_loaded);
    ASSERT_EQ(BatchPS_ProcessData(ps), 1);
    const ScanParams& orig = panels[phased_data].spectrum;
    const std::vector<double> model = optimal_solution_phase(orig, s);
    const int start = s.center - s.lower;
    std::vector<double> absorption(model.size()), dispersion(model.size());
    double scale = 0;
    for (std::size_t k = 0; k < model.size(); ++k) {
        const double re = orig.real[std::size_t(start) + k], im = orig.imag[std::size_t(start) + k];
        const double p = model[k] + s.constant;
        absorption[k] = re * std::cos(p) - im * std::sin(p);
        dispersion[k] = re * std::sin(p) + im * std::cos(p);
        scale = std::max(scale, std::hypot(re, im));
    }
    set_active_entry(phased_data);
    Close_Active_Spectrum();

    // The copy phased by the PHASE panel from its stored block, with the dispersion partner.
    ASSERT_EQ(PhaseTAVIXSingle(file + ".phd", 1, 1, 1), phasing_loaded);
    set_ctrl_val(phase, PHASE_BATCH, 0);
    set_ctrl_val(phase, PHASE_ROLLCORRECT, 0);
    set_ctrl_index(phase, PHASE_APOD, 0);
    set_ctrl_val(phase, PHASE_DISPERSION, 1);
    ASSERT_EQ(go(), 0);
    const ScanParams& copy = panels[phased_data].spectrum;
    const ScanParams& partner = panels[partner_data].spectrum;
    ASSERT_EQ(copy.real.size(), orig.real.size());
    // The run's dispersion partner (the absorption passes through its roll step): the same
    // rotation over the window.
    double worst = 0;
    for (std::size_t k = 0; k < model.size(); ++k)
        worst =
            std::max(worst, std::abs(partner.data[std::size_t(start) + k] - dispersion[k]) / scale);
    EXPECT_LT(worst, 1e-6);

    // The absorption of the block as the run's model reads it: the rate turned when the final
    // frequency is not above the initial, both constants added, the extra point as 1 / bandwidth.
    ChirpPhaseModel m;
    m.final_freq = copy.final_freq;
    m.initial_freq = copy.init_freq;
    m.sweep_rate = copy.final_freq <= copy.init_freq ? -copy.sweep_rate : copy.sweep_rate;
    m.delay = copy.delay;
    m.shift = copy.use_delay_f ? 1.0 / copy.bandwidth : 0.0;
    m.constant = copy.init_constant + copy.opt_constant;
    const double df = copy.bandwidth / copy.points;
    worst = 0;
    for (std::size_t k = 0; k < model.size(); ++k) {
        const std::size_t i = std::size_t(start) + k;
        const double p = chirp_phase(double(i) * df, m);
        const double a = copy.real[i] * std::cos(p) - copy.imag[i] * std::sin(p);
        worst = std::max(worst, std::abs(a - absorption[k]) / scale);
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_EQ(copy.init_constant, 30.0);
}

// The second panel's writer: its kHz band in Hz, the pair exchanged under Swap, and the data
// truncated as the search saw it when "Save Truncated Data" is on.
TEST_F(BatchSeeker, SecondPanelSavesItsBandInHertzAndTruncatedData)
{
    const SyntheticChirp c = standard_chirp(1 << 12);
    const std::string path = write("two.dat", c);
    ASSERT_EQ(PhaseTAVIXSingle(path, 1, 1, 0), phasing_loaded);
    set_ctrl_val(ps2, BATCH_PS2_OPTSWEEP, 101.5);
    set_ctrl_val(ps2, BATCH_PS2_OPTDELAY, 1.75);
    set_ctrl_val(ps2, BATCH_PS2_OPTCTERM, 0.5);
    set_ctrl_val(ps2, BATCH_PS2_FINALFREQ, 100.0);
    set_ctrl_val(ps2, BATCH_PS2_INITFREQ, 600.0);
    set_ctrl_val(ps2, BATCH_PS2_SWAP, 1);
    set_ctrl_val(ps2, BATCH_PS2_INIT_C, -12);
    set_ctrl_val(ps2, BATCH_PS2_TRUNC, 1);
    set_ctrl_val(ps2, BATCH_PS2_USETRUNCS, 1);
    ASSERT_EQ(SaveBatchOptimizationResults2(ps2, path, 1), 0);
    ScanParams back;
    ASSERT_EQ(Get_Tavix_Data(path + ".phd", &back), 0);
    EXPECT_EQ(back.final_freq, 600000.0);
    EXPECT_EQ(back.init_freq, 100000.0);
    // Final above initial: the rate is stored as the search's model used it.
    EXPECT_EQ(back.sweep_rate, 101.5);
    EXPECT_DOUBLE_EQ(back.delay, 0.00175);
    EXPECT_EQ(back.opt_constant, 0.5);
    EXPECT_EQ(back.init_constant, -12.0);
    EXPECT_EQ(back.use_delay_f, 1);
    EXPECT_EQ(back.points, c.points / 2);
}
