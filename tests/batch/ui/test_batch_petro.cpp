#include "batch/ui/batch_petro_commands.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../datafiles/tavix_files.h"
#include "../petroleum_transient.h"
#include "batch/batch_state.h"
#include "batch_ui_test.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/frequency_file.h"
#include "formula/element_masses.h"
#include "formula/formula_state.h"
#include "panels/FormulaCalculator.h"
#include "panels/batch.h"
#include "panels/batchpetro.h"
#include "panels/dadereri.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/base/text.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"
#include "shell/shell_state.h"

namespace {

using namespace batch_ui_test;

// [M+H]+ ions of the N1 series of DBE 5 (CcH2c-6N+), C16 to C26: m/z 232 to 372.
std::vector<double> series_ions()
{
    std::vector<double> m;
    for (int c = 16; c <= 26; ++c)
        m.push_back(c * kMassC + (2 * c - 6) * kMassH + kMassN - kMassElectron);
    return m;
}

constexpr int kPoints = 1 << 16;
constexpr double kBandwidth = 1000000.0;

// A transient of the series under the default law with a little noise; the file's header says A
// and B `ppm_off` ppm too high, so that its m/z read that much too high until calibrated.
// `kept` samples of them are written (fewer: a file cut short).
std::string petro_file(const ScratchDir& dir, const std::string& name, double ppm_off,
                       int kept = kPoints)
{
    const ScanParams law;
    std::vector<double> y(kPoints, 0.0);
    for (double m : series_ions()) {
        const double v = std::abs(law.trap_voltage);
        const double f =
            (law.cal_a + std::sqrt(law.cal_a * law.cal_a + 4 * m * law.cal_b * v)) / (2 * m);
        for (int i = 0; i < kPoints; ++i)
            y[static_cast<size_t>(i)] += 1000.0 * std::cos(2 * M_PI * f * i / (2 * kBandwidth)) *
                                         std::exp(-2.0 * i / kPoints);
    }
    uint32_t st = 7;
    std::vector<float> samples(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        st = st * 1664525u + 1013904223u;
        samples[static_cast<size_t>(i)] =
            static_cast<float>(y[static_cast<size_t>(i)] + 2.0 * ((st >> 8) / 16777216.0 - 0.5));
    }
    TavixBytes b;
    b.lines({"Halvoran Data File v4.00", "Storage Type: float",
             "Data Points: " + std::to_string(kPoints), "Bandwidth: 1000000",
             c_sprintf("Source Coeff0: %.9f", law.cal_a * (1 + ppm_off * 1e-6)),
             c_sprintf("Source Coeff1: %.9f", law.cal_b * (1 + ppm_off * 1e-6)),
             "Trap Voltage: 1.0", "Data:"});
    samples.resize(static_cast<size_t>(kept));
    b.samples(samples);
    return b.write(dir.file(name));
}

// The locations of a ".pks" list.
std::vector<double> list_locations(const std::string& path)
{
    std::vector<double> rows;
    for (const auto& [location, height] : list_rows(path))
        rows.push_back(location);
    return rows;
}

// The worst error (ppm) of the series' ions against the nearest listed location.
double worst_ppm(const std::vector<double>& locations)
{
    double worst = 0;
    for (double m : series_ions()) {
        double best = 1e9;
        for (double x : locations)
            best = std::min(best, std::abs(x - m) / m * 1e6);
        worst = std::max(worst, best);
    }
    return worst;
}

class BatchPetro : public BatchPanelsTest {
protected:
    static void SetUpTestSuite()
    {
        BatchPanelsTest::SetUpTestSuite();
        connect_formula();
    }

    void SetUp() override
    {
        BatchPanelsTest::SetUp();
        parent_panel = load_panel(0, "dadereri.uir", PARENT);
        ASSERT_GT(parent_panel, 0);
        set_ctrl_val(parent_panel, PARENT_PETRO, 1);
        display_panel(parent_panel);
        refs = dir.file("refs");
        std::filesystem::create_directory(refs);
        petro_ref_folder = refs;
        std::string text = "; test series\r\n";
        for (double m : series_ions())
            text += c_sprintf("%.6f\r\n", m);
        std::ofstream(refs + "/3O2.ref", std::ios::binary) << text;
        good = {petro_file(dir, "s_1.dat", 2.0), petro_file(dir, "s_2.dat", 2.0)};
    }

    void TearDown() override
    {
        for (int* p : {&batchpetro_panel, &molecal_panel, &parent_panel})
            if (*p > 0 && is_panel_handle(*p))
                discard_panel(*p);
        batchpetro_panel = molecal_panel = parent_panel = 0;
        petro_running = false;
    }

    // Batch > Petro Files with the panel set for the test's files.
    void open_panel()
    {
        BatchPetroCallback(0, PARENTMENU_FILE_BATCH_PETRO, nullptr, 0);
        ASSERT_GT(batchpetro_panel, 0);
        const int p = batchpetro_panel;
        set_ctrl_val(p, BATCHPETRO_FPSTART, 200.0);
        set_ctrl_val(p, BATCHPETRO_FPEND, 400.0);
        set_ctrl_val(p, BATCHPETRO_APODIZE, 3);
        set_ctrl_val(p, BATCHPETRO_ZEROFILL, 3);
        set_ctrl_val(p, BATCHPETRO_MOLCAL_LIMIT, 1.0);
    }
    void autocal(std::initializer_list<int> boxes)
    {
        set_ctrl_val(batchpetro_panel, BATCHPETRO_AUTOCAL, 1);
        AutocalPetro_Callback(batchpetro_panel, BATCHPETRO_AUTOCAL, EVENT_COMMIT, nullptr, 0, 0);
        for (int b : boxes)
            set_ctrl_val(batchpetro_panel, b, 1);
    }
    void process(PopupResponder& popups, const std::vector<std::string>& files)
    {
        popups.files(files);
        StartPetroBatch(batchpetro_panel, BATCHPETRO_OK, EVENT_COMMIT, nullptr, 0, 0);
    }
    // The popups of the run: the file choice and the end message, nothing between.
    static void expect_unattended(const PopupResponder& popups)
    {
        const std::vector<PopupLogEntry> log = popups.log();
        ASSERT_EQ(log.size(), 2u) << (log.size() > 2 ? log[1].title + " / " + log[1].text : "");
        EXPECT_EQ(log[0].kind, "multifile");
        EXPECT_EQ(log[1].title, "Batch Finished");
    }

    ScratchDir dir;
    std::string refs;
    std::vector<std::string> good;
};

// One series box: the run calibrates against that list in the reference folder; the lists come
// out within a fraction of a ppm of the ions where the files' own law is 2 ppm off, and each
// file gets its Kendrick CSV with the series assigned. No popup between the start and the end.
TEST_F(BatchPetro, SeriesBoxCalibratesAgainstItsList)
{
    PopupResponder popups;
    open_panel();
    autocal({BATCHPETRO_O2_3});
    std::string path;
    EXPECT_EQ(GetCalFilenamefromPanel(batchpetro_panel, path), refs + "/3O2.ref");
    EXPECT_EQ(CountCalFilesfromPanel(batchpetro_panel), 1);
    // Each file is analysed on a copy that is gone once the file is done: the analysis must no
    // longer name it, or a spectrum made later at its address would pass for the one analysed.
    bool names_a_spectrum = true;
    OnConsoleLine first_done("s_1.dat: done.",
                             [&] { names_a_spectrum = kendrick_source != nullptr; });
    process(popups, good);
    EXPECT_TRUE(first_done.done());
    EXPECT_FALSE(names_a_spectrum);
    EXPECT_EQ(kendrick_source, nullptr);
    expect_unattended(popups);
    EXPECT_FALSE(console_has("Busy")) << console_text();
    EXPECT_NE(popups.last().text.find("2 of 2 files done, 0 failed."), std::string::npos)
        << popups.last().text;
    for (const std::string& f : good) {
        const std::string stem = f.substr(0, f.size() - 4);
        const std::vector<double> rows = list_locations(stem + "_dat.pks");
        ASSERT_GE(rows.size(), series_ions().size()) << f;
        std::string errs;
        for (double m : series_ions()) {
            double best = 1e9;
            for (double x : rows)
                if (std::abs(x - m) < std::abs(best - m))
                    best = x;
            errs += c_sprintf("%.5f %.3f\n", m, (best - m) / m * 1e6);
        }
        EXPECT_LT(worst_ppm(rows), 0.5) << f << "\n" << errs << console_text();
        const std::string csv = read_all(stem + "_preprocessed.csv");
        EXPECT_NE(csv.find("N1"), std::string::npos) << f;
    }
    // The panel and the calculator are gone; the main window is there.
    EXPECT_EQ(batchpetro_panel, 0);
    EXPECT_FALSE(loaded(molecal_panel));
    EXPECT_TRUE(panel_visible(parent_panel));
    EXPECT_FALSE(petro_running);
}

// Without auto-calibration the lists keep the files' own law (2 ppm off) and every file gets
// its CSV; a frequency-domain file gets neither, an unreadable one is logged, silent mode ends
// with the main window back, and no input changes.
TEST_F(BatchPetro, WithoutAutocalInSilentMode)
{
    ScanParams spectrum;
    spectrum.domain = domain_frequency_mz;
    spectrum.points = 4096;
    spectrum.bandwidth = 250000;
    spectrum.data.assign(4096, 1.0);
    const std::string hfd = dir.file("h_3.hfd");
    ASSERT_EQ(StoreHFDFile(spectrum, hfd), 0);
    const std::string bad = dir.file("a_bad.dat");
    std::ofstream(bad) << "not a data file\n";
    const std::vector<std::string> files = {good[0], bad, hfd, good[1]};
    std::vector<std::string> before;
    before.reserve(files.size());
    for (const std::string& f : files)
        before.push_back(read_all(f));

    PopupResponder popups;
    open_panel();
    set_ctrl_val(batchpetro_panel, BATCHPETRO_SILENT, 1);
    process(popups, files);
    expect_unattended(popups);
    EXPECT_NE(popups.last().text.find("2 of 4 files done, 2 failed."), std::string::npos)
        << popups.last().text;
    for (const std::string& f : good) {
        const std::string stem = f.substr(0, f.size() - 4);
        const double worst = worst_ppm(list_locations(stem + "_dat.pks"));
        EXPECT_GT(worst, 1.5) << f;
        EXPECT_LT(worst, 3.5) << f;
        EXPECT_TRUE(std::filesystem::exists(stem + "_preprocessed.csv")) << f;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("h_3_hfd.pks")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("h__preprocessed.csv")));
    EXPECT_TRUE(console_has("a_bad.dat: could not be read"));
    // The end message gives the reader's reason, not only that the file failed.
    EXPECT_NE(popups.last().text.find("a_bad.dat: could not be read: File Input Error: Not Valid "
                                      "TAVIX Data File Format"),
              std::string::npos)
        << popups.last().text;
    EXPECT_EQ(silent_batch, 0);
    EXPECT_EQ(quietbatch_panel, 0);
    EXPECT_TRUE(panel_visible(parent_panel));
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(read_all(files[i]), before[i]) << files[i];
}

// A transient cut to half is read on (its missing samples as 0) and assigned, but the end
// message names it with its sample counts instead of counting it among the files done.
TEST_F(BatchPetro, AFileCutShortIsNamedInTheEndMessage)
{
    const std::string cut = petro_file(dir, "s_3cut.dat", 2.0, kPoints / 2);
    PopupResponder popups;
    open_panel();
    process(popups, {good[0], cut});
    expect_unattended(popups);
    EXPECT_EQ(popups.last().text,
              "Batch File Processing Finished.\n2 of 2 files done, 1 short, 0 failed.\n"
              "s_3cut.dat: cut short, 32768 of 65536 samples (the rest read as 0)");
    EXPECT_TRUE(console_has("s_3cut.dat: done from a file cut short (32768 of 65536 samples)."));
    EXPECT_TRUE(console_has("s_1.dat: done."));
    EXPECT_TRUE(std::filesystem::exists(dir.file("s_3cut_preprocessed.csv")));
}

// The reference list: no box, no start; two boxes, the reader asks, and cancelling it is no
// start either; the user's own list is asked for when its name is empty.
TEST_F(BatchPetro, ReferenceListChoice)
{
    struct Case {
        std::vector<int> boxes;
        const char* asked;  // the dialog the run opens for the list ("" none)
    };
    const Case cases[] = {
        {{}, ""},
        {{BATCHPETRO_O2_3, BATCHPETRO_SO4}, "Choose calibration reference file to use"},
        {{BATCHPETRO_USER}, "Select a file for calibration."},
    };
    for (const Case& c : cases) {
        PopupResponder popups;
        open_panel();
        set_ctrl_val(batchpetro_panel, BATCHPETRO_AUTOCAL, 1);
        for (int b : c.boxes)
            set_ctrl_val(batchpetro_panel, b, 1);
        EXPECT_EQ(CountCalFilesfromPanel(batchpetro_panel), static_cast<int>(c.boxes.size()));
        process(popups, good);
        EXPECT_EQ(popups.count("Batch Finished"), 0);
        if (*c.asked)
            EXPECT_EQ(popups.count(c.asked), 1) << c.asked;
        else
            EXPECT_EQ(popups.count("Auto Calibrate needs a reference list"), 1);
        EXPECT_FALSE(std::filesystem::exists(dir.file("s_1_dat.pks")));
        EXPECT_GT(batchpetro_panel, 0);  // the panel stays for another try
        EXPECT_FALSE(petro_running);
        CancelPetroBatch(batchpetro_panel, BATCHPETRO_CANCEL, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(batchpetro_panel, 0);
    }
}

// Stop pressed during the first file, answered Yes: the run ends after that file.
TEST_F(BatchPetro, StopAfterTheFile)
{
    PopupResponder popups;
    open_panel();
    set_console_listener([] {
        if (petro_running && !petro_stop_pending && console_has("s_1.dat: done."))
            StopPetroBatch_callback(batchpetro_panel, BATCHPETRO_STOP, EVENT_COMMIT, nullptr, 0, 0);
    });
    popups.confirm(1);
    process(popups, good);
    set_console_listener(nullptr);
    EXPECT_EQ(popups.count("Are you sure you want to stop the process?"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.file("s_1_dat.pks")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("s_2_dat.pks")));
    EXPECT_NE(popups.last().text.find("1 of 2 files done, 0 failed."), std::string::npos)
        << popups.last().text;
}

// The panel's own switches: Auto Calibrate undims the lists, Rescale Data the scale; PETRO off
// opens nothing.
TEST_F(BatchPetro, PanelSwitches)
{
    open_panel();
    const int p = batchpetro_panel;
    auto dimmed = [p](int c) {
        int d = 0;
        get_ctrl_attr(p, c, ATTR_DIMMED, d);
        return d != 0;
    };
    EXPECT_TRUE(dimmed(BATCHPETRO_O2_2));
    EXPECT_TRUE(dimmed(BATCHPETRO_SCALE));
    autocal({});
    for (int c : {BATCHPETRO_O2, BATCHPETRO_O2_2, BATCHPETRO_O2_3, BATCHPETRO_SO3, BATCHPETRO_SO4,
                  BATCHPETRO_N1_6Z, BATCHPETRO_N1_8Z, BATCHPETRO_USER, BATCHPETRO_LIMIT})
        EXPECT_FALSE(dimmed(c)) << c;
    set_ctrl_val(p, BATCHPETRO_RESCALE, 1);
    RescalePetro_Callback(p, BATCHPETRO_RESCALE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_FALSE(dimmed(BATCHPETRO_SCALE));
    // The calculator fields go to MOLECAL and back.
    set_ctrl_val(p, BATCHPETRO_MOLCAL_SNLIM, 33.0);
    UpdateFormCalc_calback(p, BATCHPETRO_UPFORMCALC, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_GT(molecal_panel, 0);
    EXPECT_EQ(ctrl_double(molecal_panel, MOLECAL_ASSIGN_SN), 33.0);
    set_ctrl_val(molecal_panel, MOLECAL_MASS_ACCURACY, 0.25);
    ContinueBatchPetro_callback(molecal_panel, MOLECAL_CONTINUE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(ctrl_double(p, BATCHPETRO_MOLCAL_LIMIT), 0.25);
    CancelPetroBatch(p, BATCHPETRO_CANCEL, EVENT_COMMIT, nullptr, 0, 0);

    set_ctrl_val(parent_panel, PARENT_PETRO, 0);
    BatchPetroCallback(0, PARENTMENU_FILE_BATCH_PETRO, nullptr, 0);
    EXPECT_EQ(batchpetro_panel, 0);
}

}  // namespace

namespace {

// A search range without points: the file gets no peaks, no list and no CSV, and the finder's
// message is a logged line, not a popup.
TEST_F(BatchPetro, RangeWithoutPoints)
{
    PopupResponder popups;
    open_panel();
    set_ctrl_val(batchpetro_panel, BATCHPETRO_FPSTART, 300.0);
    set_ctrl_val(batchpetro_panel, BATCHPETRO_FPEND, 300.0);
    process(popups, {good[0]});
    expect_unattended(popups);
    EXPECT_NE(popups.last().text.find("0 of 1 files done, 1 failed."), std::string::npos)
        << popups.last().text;
    EXPECT_TRUE(console_has("Incorrect Mass Range"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("s_1_dat.pks")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("s_1_preprocessed.csv")));
}

}  // namespace

namespace {

// The ion formula the generator made a peak of, as element counts ([M+H]+: one H more than the
// neutral molecule).
std::map<std::string, int> generated_formula(const PetroleumPeak& p)
{
    std::map<std::string, int> f{{"C", p.carbons}};
    for (size_t i = 0; i + 1 < p.class_name.size(); ++i)
        if (std::string("NOS").find(p.class_name[i]) != std::string::npos)
            f[std::string(1, p.class_name[i])] = p.class_name[i + 1] - '0';
    f["H"] = 2 * p.carbons + 2 + (f.count("N") ? f["N"] : 0) - 2 * p.dbe + 1;
    return f;
}

// The rows of a Kendrick CSV file: m/z and the formula's element counts (none for "No Hit" or
// an unsearched peak). The formula is the tail of the row: symbol, count, symbol, count, ...
std::vector<std::pair<double, std::map<std::string, int>>> csv_formulas(const std::string& path)
{
    std::vector<std::pair<double, std::map<std::string, int>>> rows;
    for (const std::string& line : lines_of(read_all(path))) {
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ','))
            fields.push_back(trim(field));
        int number = 0;
        double mz = 0;
        if (fields.size() < 12 || std::sscanf(fields[0].c_str(), "%d", &number) != 1 ||
            std::sscanf(fields[1].c_str(), "%lf", &mz) != 1)
            continue;
        std::map<std::string, int> formula;
        for (size_t i = 12; i + 1 < fields.size(); ++i) {
            int count = 0;
            if (fields[i].size() <= 2 && !fields[i].empty() && std::isalpha(fields[i][0]) &&
                std::sscanf(fields[i + 1].c_str(), "%d", &count) == 1)
                formula[fields[i]] = count;
        }
        rows.emplace_back(mz, formula);
    }
    return rows;
}

// Three petroleum transients of 2^20 points, their calibration 2 ppm off, and an unreadable file
// among them, in silent mode with auto-calibration against their HC and O2 series.
class BatchPetroEndToEnd : public BatchPetro {};

TEST_F(BatchPetroEndToEnd, CalibratesAndAssignsThreeTransientsUnattended)
{
    const PetroleumTransientSpec spec;
    const PetroleumTransient t = make_petroleum_transient(spec);
    std::vector<double> masses;
    std::string ref = "; HC and O2 series, [M+H]+\r\n";
    int monos = 0;
    for (const PetroleumPeak& p : t.ions) {
        masses.push_back(p.exact_mz);
        monos += p.kind == peak_mono;
        if (p.kind == peak_mono && (p.class_name == "HC" || p.class_name == "O2"))
            ref += c_sprintf("%.6f\r\n", p.exact_mz);
    }
    ASSERT_GE(monos, 100) << t.ions.size() << " ions";
    const std::string ref_path = dir.file("hc_o2.ref");
    std::ofstream(ref_path, std::ios::binary) << ref;

    const ScanParams law;
    std::vector<std::string> files;
    for (uint32_t seed : {1u, 2u, 3u}) {
        TavixBytes b;
        b.lines({"Halvoran Data File v4.00", "Storage Type: float",
                 "Data Points: " + std::to_string(spec.points),
                 c_sprintf("Bandwidth: %.0f", spec.bandwidth),
                 c_sprintf("Source Coeff0: %.9f", law.cal_a * (1 + 2e-6)),
                 c_sprintf("Source Coeff1: %.9f", law.cal_b * (1 + 2e-6)), "Trap Voltage: 1.0",
                 "Data:"});
        b.samples(petroleum_samples(t, spec, seed));
        files.push_back(b.write(dir.file(c_sprintf("p_%u.dat", seed))));
        if (seed == 1) {
            files.push_back(dir.file("p_bad.dat"));
            std::ofstream(files.back()) << "not a data file\n";
        }
    }
    std::vector<std::string> before;
    before.reserve(files.size());
    for (const std::string& f : files)
        before.push_back(read_all(f));

    PopupResponder popups;
    open_panel();
    const int p = batchpetro_panel;
    set_ctrl_val(p, BATCHPETRO_FPSTART, spec.low_mz);
    set_ctrl_val(p, BATCHPETRO_FPEND, spec.high_mz);
    set_ctrl_val(p, BATCHPETRO_CSNTHRESD, 20.0);
    set_ctrl_val(p, BATCHPETRO_SILENT, 1);
    autocal({BATCHPETRO_USER});
    set_ctrl_val(p, BATCHPETRO_CALFILENAME, ref_path);
    bool still_silent = false;
    OnConsoleLine after_bad("p_2.dat: done.", [&] {
        still_silent = silent_batch == 1 && quietbatch_panel > 0 &&
                       panel_visible(quietbatch_panel) && !panel_visible(parent_panel);
    });
    process(popups, files);
    EXPECT_TRUE(after_bad.done());
    EXPECT_TRUE(still_silent) << "the unreadable file ended silent mode";
    expect_unattended(popups);
    EXPECT_NE(popups.last().text.find("3 of 4 files done, 1 failed."), std::string::npos)
        << popups.last().text << console_text();
    EXPECT_TRUE(console_has("p_bad.dat: File Input Error"));
    EXPECT_EQ(silent_batch, 0);
    EXPECT_EQ(quietbatch_panel, 0);
    EXPECT_TRUE(panel_visible(parent_panel));

    for (const std::string& f : {files[0], files[2], files[3]}) {
        const std::string stem = f.substr(0, f.size() - 4);
        // Every listed peak (all above S/N 20) is one of the ions, calibrated.
        const std::vector<double> rows = list_locations(stem + "_dat.pks");
        ASSERT_GE(rows.size(), t.ions.size() / 2) << f;
        double sum = 0;
        for (double x : rows) {
            const auto near = std::lower_bound(masses.begin(), masses.end(), x);
            double best = 1e9;
            for (auto it : {near, near == masses.begin() ? near : near - 1})
                if (it != masses.end())
                    best = std::min(best, std::abs(x - *it) / *it * 1e6);
            sum += best * best;
        }
        const double rms = std::sqrt(sum / static_cast<double>(rows.size()));
        EXPECT_LE(rms, 0.3) << f;
        // The CSV names the generated formula of nearly every monoisotopic ion.
        const auto csv = csv_formulas(stem + "_preprocessed.csv");
        int right = 0;
        for (const PetroleumPeak& ion : t.ions) {
            if (ion.kind != peak_mono)
                continue;
            for (const auto& [mz, formula] : csv)
                if (std::abs(mz - ion.exact_mz) / ion.exact_mz * 1e6 < 1.0 &&
                    formula == generated_formula(ion)) {
                    ++right;
                    break;
                }
        }
        EXPECT_GE(right, 0.95 * monos) << f << ": " << right << " of " << monos;
        std::printf("%s: %zu peaks listed of %zu ions, %.3f ppm RMS; %d of %d monoisotopic ions "
                    "given their formula\n",
                    batch_file_label(f).c_str(), rows.size(), t.ions.size(), rms, right, monos);
    }
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(read_all(files[i]), before[i]) << files[i];
}

}  // namespace
