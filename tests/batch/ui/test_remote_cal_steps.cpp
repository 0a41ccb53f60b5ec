// The remote job's calibration and class steps on the program's own panels: the series chosen,
// the job's limits in the calculators, the single-peak proposals checked against the allowed
// classes, the recalibration on the series and the assignment.
#include "batch/ui/remote_cal_steps.h"

#include "formula/ui/kendrick_calibration_fixture.h"

#include "app/wiring.h"
#include "batch/batch_state.h"
#include "batch/remote_job_files.h"
#include "batch/ui/remote_job.h"
#include "datafiles/conversions.h"
#include "formula/element_masses.h"
#include "formula/formula_state.h"
#include "formula/kendrick_display.h"
#include "formula/ui/assignment_pass.h"
#include "formula/ui/kendrick_command.h"
#include "formula/ui/kendrick_panels.h"
#include "panels/FormulaCalculator.h"
#include "panels/FormulaCalculator2.h"
#include "panels/dadereri.h"
#include "panels/panel_resources.h"
#include "panels/remote.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/peak_list_panels.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/panel_registry.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "scratch_test.h"
#include "shell/shell_state.h"
#include "synthetic_petroleum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Ion m/z of CcHhNn (h counted in the ion), positive ions.
double ion_mz(int c, int h, int n = 0)
{
    return c * kMassC + h * kMassH + n * kMassN - kMassElectron;
}

bool console_has(const std::string& text)
{
    for (const std::string& line : console_lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// A candidate line as the single-peak search writes it.
std::string candidate_line(const std::string& cls, double dbe)
{
    char tail[64];
    std::snprintf(tail, sizeof tail, "\033p500l%f ", dbe);
    return "\033p1l0.1000\033p80l" + cls + "\033p220lC,20,H,30," + tail;
}

class RemoteCalSteps : public KendrickCalibrationTest {
protected:
    RemoteCalSteps() : KendrickCalibrationTest("batch_ui") {}

    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
        connect_program();
        register_calibration_panels();
    }

    void SetUp() override
    {
        KendrickCalibrationTest::SetUp();
        job = pdravo_panel_handle();
        ASSERT_TRUE(loaded(job));
        // Hydrocarbons and nitrogen, no oxygen or sulfur; 5 ppm for both recalibrations.
        const std::pair<int, int> limits[] = {
            {PDRAVO_CMIN, 1}, {PDRAVO_CMAX, 100}, {PDRAVO_HMIN, 1}, {PDRAVO_HMAX, 200},
            {PDRAVO_NMIN, 0}, {PDRAVO_NMAX, 1},   {PDRAVO_OMIN, 0}, {PDRAVO_OMAX, 0},
            {PDRAVO_SMIN, 0}, {PDRAVO_SMAX, 0}};
        for (const auto& [control, value] : limits)
            set_ctrl_val(job, control, value);
        set_ctrl_val(job, PDRAVO_AUTOCALERR, 5.0);
        set_ctrl_val(job, PDRAVO_AUTOCALERR2, 4.0);
    }

    void TearDown() override
    {
        discard_pdravo_panel();
        KendrickCalibrationTest::TearDown();
    }

    // Eight members of the protonated amine series C20H44N .. C27H58N, each measured `ppm` high:
    // their Kendrick masses lie just above an even integer, so they form an even series.
    std::vector<double> nitrogen_series(double ppm)
    {
        std::vector<double> mz;
        for (int c = 20; c < 28; ++c)
            mz.push_back(ion_mz(c, 2 * c + 4, 1) * (1 + ppm * 1e-6));
        return mz;
    }

    // A single-peak calculator with these candidate lines.
    void candidates(const std::vector<std::string>& lines)
    {
        if (!loaded(molecaluno_panel))
            molecaluno_panel = load_panel(0, "Formula Calculator2.uir", MOLECALUNO);
        ASSERT_TRUE(loaded(molecaluno_panel));
        clear_list(molecaluno_panel, MOLECALUNO_FORMULA);
        for (const std::string& l : lines)
            insert_list_item(molecaluno_panel, MOLECALUNO_FORMULA, -1, l, 0.0);
    }

    void allow_only(std::initializer_list<int> boxes)
    {
        for (int c : {PDRAVO_HC,  PDRAVO_S1,  PDRAVO_S2,  PDRAVO_S1O1, PDRAVO_N1,     PDRAVO_N1O2,
                      PDRAVO_O1,  PDRAVO_O2,  PDRAVO_O3,  PDRAVO_O4,   PDRAVO_O5,     PDRAVO_O6,
                      PDRAVO_O7,  PDRAVO_O8,  PDRAVO_O9,  PDRAVO_O10,  PDRAVO_O11,    PDRAVO_O12,
                      PDRAVO_O13, PDRAVO_O14, PDRAVO_O15, PDRAVO_O16,  PDRAVO_N4V1O4, PDRAVO_N4NI1})
            set_ctrl_val(job, c, 0);
        for (int c : boxes)
            set_ctrl_val(job, c, 1);
    }

    int current_candidate()
    {
        int index = -1;
        get_ctrl_index(molecaluno_panel, MOLECALUNO_FORMULA, index);
        return index;
    }

    int job = 0;
};

// A list of records with given series and relative abundances, for the series choice.
KendrickList records(const std::vector<std::pair<int, double>>& series_abundance, double base)
{
    KendrickList list;
    for (size_t i = 0; i < series_abundance.size(); ++i) {
        KendrickRecord r;
        r.mz = base + 14.01565 * double(i);
        r.series = series_abundance[i].first;
        r.rel_abundance = series_abundance[i].second;
        r.height = r.rel_abundance;
        r.peak_index = int(i);
        list.array.push_back(std::move(r));
    }
    list.count = int(list.array.size());
    list.series_count = list.array.empty() ? 1 : list.array.back().series + 1;
    return list;
}

}  // namespace

// The series with the largest summed abundance is checked, the earlier one on equal sums; the
// separator between the odd and the even block ends a series even when the numbers agree.
TEST_F(RemoteCalSteps, MostAbundantSeriesIsChecked)
{
    const struct {
        const char* name;
        std::vector<std::pair<int, double>> odd, even;
        int parity, series;  // the winner
    } cases[] = {
        {"equal sums: the earlier", {{0, 10}, {0, 30}, {1, 20}, {1, 20}}, {}, 1, 0},
        {"a larger later sum", {{0, 10}, {0, 30}, {1, 20}, {1, 21}}, {}, 1, 1},
        {"odd before even on equal sums", {{0, 25}}, {{0, 5}, {1, 25}}, 1, 0},
        {"the separator ends the odd series", {{0, 10}}, {{0, 15}, {1, 20}}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        close_kendrick_panels();
        odd_kendrick = records(c.odd, 300.2);
        even_kendrick = records(c.even, 300.7);
        prepare_kendrick_displays();
        fill_kendrick_displays(0);
        ASSERT_TRUE(loaded(kendrick_list_panel));
        // A stale check mark goes.
        const std::vector<std::string> lines = list_labels(kendrick_list_panel, KENDRICK_NUMBER);
        check_list_item(kendrick_list_panel, KENDRICK_NUMBER, int(lines.size()) - 1, 1);
        EXPECT_EQ(AssignMostAbundantKendrick(), 0);
        std::vector<int> expected;
        for (size_t i = 0; i < lines.size(); ++i) {
            double parity = -1, series = -1;
            if (is_kendrick_record_line(lines[i]) &&
                kendrick_label_field(lines[i], "p325c", parity) &&
                kendrick_label_field(lines[i], "p465c", series) && parity == c.parity &&
                series == c.series)
                expected.push_back(int(i));
        }
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(checked_lines(kendrick_list_panel, KENDRICK_NUMBER), expected);
    }
}

// The job's limits in both calculators: radicals for the APPI ionisations only, the porphyrin
// metals as user elements 3 and 4 when allowed, everything else of P and the user elements 0.
TEST_F(RemoteCalSteps, FillMolPanelsCopyTheJobsLimits)
{
    molecal_panel = load_panel(0, "Formula Calculator.uir", MOLECAL);
    molecaluno_panel = load_panel(0, "Formula Calculator2.uir", MOLECALUNO);
    ASSERT_TRUE(loaded(molecal_panel) && loaded(molecaluno_panel));
    set_ctrl_val(molecal_panel, MOLECAL_USER_MAX_1, 3);
    set_ctrl_val(molecal_panel, MOLECAL_P_MAX, 2);
    set_ctrl_val(molecal_panel, MOLECAL_TOPDOWN, 0);
    const struct {
        int iontype;
        int radicals;
    } ionisations[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
    for (const auto& ion : ionisations) {
        SCOPED_TRACE(ion.iontype);
        set_ctrl_index(job, PDRAVO_IONTYPE, ion.iontype);
        console_clear();
        EXPECT_EQ(FillMolPanels(), 0);
        EXPECT_EQ(FillMolPanels2(), 0);
        EXPECT_EQ(ctrl_int(molecal_panel, MOLECAL_RADICALS), ion.radicals);
        EXPECT_EQ(ctrl_int(molecaluno_panel, MOLECALUNO_RADICALS), ion.radicals);
        EXPECT_TRUE(console_has(ion.radicals ? "radicals = yes" : "radicals = no"));
    }
    EXPECT_EQ(ctrl_int(molecal_panel, MOLECAL_C_MAX), 100);
    EXPECT_EQ(ctrl_int(molecaluno_panel, MOLECALUNO_H_MAX), 200);
    EXPECT_EQ(ctrl_int(molecaluno_panel, MOLECALUNO_N_MAX), 1);
    EXPECT_EQ(ctrl_int(molecal_panel, MOLECAL_USER_MAX_1), 0);
    EXPECT_EQ(ctrl_int(molecal_panel, MOLECAL_P_MAX), 0);
    EXPECT_EQ(ctrl_int(molecal_panel, MOLECAL_TOPDOWN), 1);

    // Vanadyl porphyrins allowed: vanadium is searched, nickel is not.
    set_ctrl_val(job, PDRAVO_VPORPHORIN, 1);
    FillMolPanels();
    FillMolPanels2();
    for (int p : {molecal_panel, molecaluno_panel}) {
        const bool batch = p == molecal_panel;
        EXPECT_EQ(ctrl_string(p, batch ? MOLECAL_USER_TEXT_3 : MOLECALUNO_USER_TEXT_3), "V");
        EXPECT_DOUBLE_EQ(ctrl_double(p, batch ? MOLECAL_USER_MASS_3 : MOLECALUNO_USER_MASS_3),
                         50.943962097);
        EXPECT_EQ(ctrl_int(p, batch ? MOLECAL_USER3_VALENCE : MOLECALUNO_USER3_VALENCE), 4);
        EXPECT_EQ(ctrl_int(p, batch ? MOLECAL_USER_MAX_3 : MOLECALUNO_USER_MAX_3), 1);
        EXPECT_EQ(ctrl_int(p, batch ? MOLECAL_ISOTOPE_3 : MOLECALUNO_ISOTOPE_3), 1);
        EXPECT_EQ(ctrl_string(p, batch ? MOLECAL_USER_TEXT_4 : MOLECALUNO_USER_TEXT_4), "Ni");
        EXPECT_DOUBLE_EQ(ctrl_double(p, batch ? MOLECAL_USER_MASS_4 : MOLECALUNO_USER_MASS_4),
                         57.935344696);
        EXPECT_EQ(ctrl_int(p, batch ? MOLECAL_USER_MAX_4 : MOLECALUNO_USER_MAX_4), 0);
        EXPECT_EQ(ctrl_int(p, batch ? MOLECAL_ISOTOPE_4 : MOLECALUNO_ISOTOPE_4), 0);
    }
}

// The single-peak calculator on the first checked record: the ion mode of the trap voltage
// (negative at 0 too), the job's tolerance of the pass, the candidates listed.
TEST_F(RemoteCalSteps, RecalDataOpensTheCalculatorOnTheCheckedRecord)
{
    const struct {
        double volts;
        int normal;
        int pos, neg;
        double ppm;
    } cases[] = {{1.0, 1, 1, 0, 5.0}, {-1.0, 1, 0, 1, 5.0}, {0.0, 0, 0, 1, 4.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volts);
        close_kendrick_panels();
        discard_peak_panels();
        open_masses(nitrogen_series(0));
        panels[0].spectrum.trap_voltage = c.volts;
        // The third line checked: the calculator takes it.
        check_list_item(kendrick_list_panel, KENDRICK_NUMBER, 2, 1);
        ASSERT_EQ(RecalData(c.normal), 0);
        const int calc = molecaluno_panel;
        ASSERT_TRUE(loaded(calc));
        EXPECT_EQ(ctrl_int(calc, MOLECALUNO_POS), c.pos);
        EXPECT_EQ(ctrl_int(calc, MOLECALUNO_NEG), c.neg);
        EXPECT_EQ(ctrl_int(calc, MOLECALUNO_NEU), 0);
        EXPECT_DOUBLE_EQ(ctrl_double(calc, MOLECALUNO_MASS_ACCURACY), c.ppm);
        EXPECT_EQ(ctrl_int(calc, MOLECALUNO_QUICK), 1);
        EXPECT_EQ(ctrl_int(calc, MOLECALUNO_ODDEVEN), 0);
        EXPECT_EQ(ctrl_int(calc, MOLECALUNO_KENINDEX), 2);
        EXPECT_DOUBLE_EQ(ctrl_double(calc, MOLECALUNO_MZ), Even_array[2].mz);
        EXPECT_DOUBLE_EQ(ctrl_double(calc, MOLECALUNO_THEORMASS), -1.0);
        int visible = 0;
        get_panel_attr(calc, ATTR_VISIBLE, visible);
        EXPECT_EQ(visible, 1);
        int lines = 0;
        get_num_list_items(calc, MOLECALUNO_FORMULA, lines);
        EXPECT_GE(lines, 1);
    }
    // The positive job lists its nitrogen class.
    close_kendrick_panels();
    discard_peak_panels();
    open_masses(nitrogen_series(0));
    RecalData(1);
    bool nitrogen = false;
    for (const std::string& l : list_labels(molecaluno_panel, MOLECALUNO_FORMULA))
        nitrogen = nitrogen || l.find("\033p80lN1 \033") != std::string::npos;
    EXPECT_TRUE(nitrogen);

    // No line to open it on; the separator checked.
    close_kendrick_panels();
    odd_kendrick = KendrickList{};
    even_kendrick = KendrickList{};
    prepare_kendrick_displays();
    fill_kendrick_displays(0);
    EXPECT_EQ(RecalData(1), -1);
    close_kendrick_panels();
    odd_kendrick = records({{0, 10}}, 300.2);
    even_kendrick = records({{0, 10}}, 300.7);
    prepare_kendrick_displays();
    fill_kendrick_displays(0);
    const std::vector<std::string> lines = list_labels(kendrick_list_panel, KENDRICK_NUMBER);
    const auto separator = std::find(lines.begin(), lines.end(), kKendrickSeparator);
    ASSERT_NE(separator, lines.end());
    check_list_item(kendrick_list_panel, KENDRICK_NUMBER, int(separator - lines.begin()), 1);
    EXPECT_EQ(RecalData(1), -2);
}

// The candidates whose class the job allows: the patterns end at the class's blank and the
// escape, so O1 is not O10; the last match is selected.
TEST_F(RemoteCalSteps, AllowedClassesAreMatchedByTheirPattern)
{
    const struct {
        const char* name;
        std::vector<std::string> classes;  // the candidate lines' classes, in order
        std::vector<int> allowed;
        int count;
        std::string class_out;
        int current;
        const char* printed;
    } cases[] = {
        {"HC and S1 both allowed", {"HC", "S1 "}, {PDRAVO_HC, PDRAVO_S1}, 2, "S1 \033", 1, nullptr},
        {"only HC allowed", {"HC", "S1 ", "N1 "}, {PDRAVO_HC}, 1, "HC\033", 0, nullptr},
        {"O10 allowed, O1 present", {"O1 ", "O1 "}, {PDRAVO_O10}, 0, "", -1, nullptr},
        {"O1 allowed, O10 present", {"O10 "}, {PDRAVO_O1}, 0, "", -1, nullptr},
        {"O10 matches", {"O1 ", "O10 "}, {PDRAVO_O10, PDRAVO_O1}, 2, "O10 \033", 1, "matched 010"},
        {"S1 is not S1 O1", {"O1 S1 "}, {PDRAVO_S1, PDRAVO_O1}, 0, "", -1, nullptr},
        {"S1O1 as the search writes it", {"O1 S1 "}, {PDRAVO_S1O1}, 1, "O1 S1 \033", 0, nullptr},
        {"N1 O2 is not N1", {"N1 O2 ", "N1 "}, {PDRAVO_N1O2}, 1, "N1 O2 \033", 0, nullptr},
        {"vanadyl porphyrin", {"N4 O4 V1 "}, {PDRAVO_N4V1O4}, 1, "N4 O4 V1 \033", 0, nullptr},
        {"nickel porphyrin", {"N4 Ni1 "}, {PDRAVO_N4NI1}, 1, "N4 Ni1 \033", 0, nullptr},
        {"every box off", {"HC", "S1 "}, {}, 0, "", -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = {"No Hit"};
        for (const std::string& cls : c.classes)
            lines.push_back(candidate_line(cls, 3));
        candidates(lines);
        set_ctrl_index(molecaluno_panel, MOLECALUNO_FORMULA, 0);
        allow_only({});
        for (int box : c.allowed)
            set_ctrl_val(job, box, 1);
        console_clear();
        std::string out;
        EXPECT_EQ(VerifyAllowedClass(out, 0, ""), c.count);
        EXPECT_EQ(out, c.class_out);
        // The "No Hit" line stays current when nothing matched.
        EXPECT_EQ(current_candidate(), c.current < 0 ? 0 : c.current + 1);
        if (c.printed)
            EXPECT_TRUE(console_has(c.printed));
        if (c.count > 0) {
            EXPECT_EQ(ApplyClassConstraint(out), 1);
            EXPECT_EQ(current_candidate(), c.current + 1);  // nothing selected by it
        }
    }
    candidates({candidate_line("HC", 3)});
    EXPECT_EQ(ApplyClassConstraint("S1 \033"), 0);
}

// A reference file names the class (line 2) and the DBE (line 5); a file that cannot be read or
// is short counts nothing.
TEST_F(RemoteCalSteps, ReferenceFileClass)
{
    candidates({candidate_line("S1 ", 4), candidate_line("S1 ", 5), candidate_line("HC", 5),
                candidate_line("S1 ", 5.5), candidate_line("S1 O1 ", 5)});
    allow_only({});
    const std::string good = write("good.txt", "header\r\nS1\r\nx\r\ny\r\n5\r\n");
    std::string out;
    EXPECT_EQ(VerifyAllowedClass(out, 1, good), 2);  // "S1 " and "S1 O1 " at DBE 5 exactly
    EXPECT_EQ(out, "S1");
    EXPECT_EQ(current_candidate(), 4);
    const std::string short_file = write("short.txt", "header\nS1\nx\ny\n");
    for (const std::string& f : {short_file, path("missing.txt")}) {
        out = "kept";
        EXPECT_EQ(VerifyRefFileClass(out, f), 0) << f;
        EXPECT_EQ(out, "kept");
    }
}

// The recalibration on an even series, normal then walking: the candidate is written into the
// series, and the fit is applied at once, so the peaks move onto their formulas.
TEST_F(RemoteCalSteps, EvenSeriesIsCalibrated)
{
    // As in a job: messages go to the standard-I/O window. The peaks lie 3 ppm off: the ladder
    // is matched to them within the program's 5 ppm.
    remote_job_running = 1;
    shell_settings.autocal_error_limit = 5.0;
    PopupResponder popups;
    open_masses(nitrogen_series(3.0));
    allow_only({PDRAVO_HC, PDRAVO_N1});
    ASSERT_EQ(AssignMostAbundantKendrick(), 0);
    ASSERT_EQ(RecalData(1), 0);
    std::string cls;
    ASSERT_EQ(VerifyAllowedClass(cls, 0, ""), 1);
    EXPECT_EQ(cls, "N1 \033");
    const double a_before = panels[0].spectrum.cal_a;
    EXPECT_EQ(UpdatePeakListCal(0, 0), 0);
    EXPECT_NE(panels[0].spectrum.cal_a, a_before) << "calibrated";
    EXPECT_EQ(ctrl_int(cal, CALIBRATE_WALKING), 0);
    ASSERT_EQ(Even_count, 8);
    for (int i = 0; i < 8; ++i) {
        const double exact = ion_mz(20 + i, 2 * (20 + i) + 4, 1);
        EXPECT_NEAR((Even_array[size_t(i)].mz - exact) / exact * 1e6, 0.0, 0.5) << i;
    }

    // The walking pass on the rebuilt list, two points per segment.
    ASSERT_EQ(AssignMostAbundantKendrickWalking(), 0);
    ASSERT_EQ(RecalWalking(), 0);
    EXPECT_DOUBLE_EQ(ctrl_double(molecaluno_panel, MOLECALUNO_MASS_ACCURACY), 4.0);
    EXPECT_EQ(ApplyClassConstraint(cls), 1);
    EXPECT_EQ(VerifyAllowedClass(cls, 0, ""), 1);
    EXPECT_EQ(UpdatePeakListCalWalking(1), 0);
    EXPECT_EQ(ctrl_int(cal, CALIBRATE_WALKING), 1);
    EXPECT_EQ(ctrl_int(cal, CALIBRATE_WALKPTS), 2);
    ASSERT_EQ(Even_count, 8);
    for (int i = 0; i < 8; ++i) {
        const double exact = ion_mz(20 + i, 2 * (20 + i) + 4, 1);
        EXPECT_NEAR((Even_array[size_t(i)].mz - exact) / exact * 1e6, 0.0, 0.5) << i;
    }
    // Nothing to choose any more: the calculator went with the rebuilt panels.
    EXPECT_EQ(UpdatePeakListCal3(3), 0);
    EXPECT_TRUE(popups.log().empty());
}

// A pass that applies no calibration says so: the job fails on it rather than go on with the
// file's law. The single-peak calculator searches wide enough to name the series' formula; the
// CH2 ladder is matched to the peaks within the program's calibration error limit.
TEST_F(RemoteCalSteps, PassWithoutCalibrationIsReported)
{
    remote_job_running = 1;
    PopupResponder popups;
    enum Change { none, one_check, no_candidate };
    const struct {
        const char* name;
        double ppm;    // the peaks off their formulas
        double limit;  // the calibration error limit
        Change change;
        int expected;
    } cases[] = {
        {"within the limit", 3, 5, none, 0},
        {"beyond the limit: no calibrant", 8, 5, none, kJobNotCalibrated},
        {"the same peaks within a wider limit", 8, 10, none, 0},
        {"one checked peak", 3, 5, one_check, kJobNotCalibrated},
        {"no candidate to choose", 3, 5, no_candidate, kJobNotCalibrated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        close_kendrick_panels();
        discard_peak_panels();
        Calibration_Callback(cal, CALIBRATE_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
        shell_settings.autocal_error_limit = c.limit;
        set_ctrl_val(job, PDRAVO_AUTOCALERR, 50.0);
        open_masses(nitrogen_series(c.ppm));
        allow_only({PDRAVO_N1});
        ASSERT_EQ(AssignMostAbundantKendrick(), 0);
        ASSERT_EQ(RecalData(1), 0);
        std::string cls;
        ASSERT_GT(VerifyAllowedClass(cls, 0, ""), 0);
        if (c.change == one_check) {
            const std::vector<int> checked = checked_lines(kendrick_list_panel, KENDRICK_NUMBER);
            ASSERT_GT(checked.size(), 1u);
            for (size_t i = 1; i < checked.size(); ++i)
                check_list_item(kendrick_list_panel, KENDRICK_NUMBER, checked[i], 0);
        } else if (c.change == no_candidate) {
            clear_list(molecaluno_panel, MOLECALUNO_FORMULA);
        }
        const double a_before = panels[0].spectrum.cal_a;
        EXPECT_EQ(UpdatePeakListCal(0, 0), c.expected);
        EXPECT_EQ(panels[0].spectrum.cal_a != a_before, c.expected == 0) << "calibrated";
    }
}

// The assignment opens the batch calculator with the job's limits and runs the full pass, with
// the class filter only when asked.
TEST_F(RemoteCalSteps, AssignMolFormsRunsTheFullPass)
{
    remote_job_running = 1;
    open_masses(nitrogen_series(0));
    petro_mode = 1;
    std::vector<std::string> asked;
    assignment_class_check() = [&asked](const std::string& c) {
        asked.push_back(c);
        return 1;
    };
    EXPECT_EQ(AssignMolForms(0), 0);
    ASSERT_TRUE(loaded(molecal_panel));
    EXPECT_EQ(ctrl_int(molecal_panel, MOLECAL_N_MAX), 1);
    EXPECT_EQ(ctrl_int(molecal_panel, MOLECAL_TOPDOWN), 1);
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(Even_count, 8);
    EXPECT_NE(Even_array[0].formula.find("N,1,"), std::string::npos) << Even_array[0].formula;
    EXPECT_EQ(AssignMolForms(1), 0);
    EXPECT_FALSE(asked.empty());
    assignment_class_check() = nullptr;
}

// The calibration half of a job through its step table, in the job's order, on a petroleum peak
// list whose calibration is 3 ppm off: the dominant series is chosen, its class checked, the
// spectrum recalibrated normally (and then by walking calibration), and the formulas assigned;
// afterwards the peaks above S/N 20 lie on their generated masses. With every class box off the
// check finds nothing, which fails the job.
TEST_F(RemoteCalSteps, PetroleumListIsCalibratedOnItsDominantClass)
{
    remote_job_running = 1;
    shell_settings.autocal_error_limit = 5.0;
    petro_mode = 1;
    PopupResponder popups;
    const SyntheticPetroleum sample = make_synthetic_petroleum(2000, 3);
    const std::pair<const char*, int> boxes[] = {
        {"HC", PDRAVO_HC}, {"S1", PDRAVO_S1}, {"S2", PDRAVO_S2}, {"O1 S1", PDRAVO_S1O1},
        {"N1", PDRAVO_N1}, {"O1", PDRAVO_O1}, {"O2", PDRAVO_O2}};
    const RemoteJobSteps& steps = remote_job_steps();
    for (int walking : {0, 1}) {
        SCOPED_TRACE(walking ? "walking" : "normal");
        close_kendrick_panels();
        discard_peak_panels();
        Calibration_Callback(cal, CALIBRATE_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
        ScanParams off = sample.spectrum;
        off.cal_a *= 1 + 3e-6;
        off.cal_b *= 1 + 3e-6;
        for (PeakRecord& p : off.peaks)
            p.mz *= 1 + 3e-6;
        open(off, sample.rows);
        set_ctrl_val(job, PDRAVO_OMAX, 2);
        set_ctrl_val(job, PDRAVO_SMAX, 2);

        ASSERT_EQ(steps.FillMolPanels(), 0);
        ASSERT_EQ(steps.AssignMostAbundantKendrick(), 0);
        // The generated class of the chosen series, and only its box on.
        const std::vector<int> chosen = checked_lines(kendrick_list_panel, KENDRICK_NUMBER);
        ASSERT_FALSE(chosen.empty());
        int row = -1;
        get_list_value(kendrick_list_panel, KENDRICK_NUMBER, chosen[0], row);
        ASSERT_GE(row, 0);
        const PetroleumPeak& dominant = sample.peaks[size_t(row)];
        ASSERT_EQ(dominant.kind, peak_mono);
        int box = -1;
        for (const auto& [name, control] : boxes)
            if (dominant.class_name == name)
                box = control;
        ASSERT_GE(box, 0) << dominant.class_name;
        allow_only({});
        std::string cls;
        ASSERT_EQ(steps.RecalData(1), 0);
        EXPECT_EQ(steps.VerifyAllowedClass(cls, 0, ""), 0);
        allow_only({box});
        ASSERT_GT(steps.VerifyAllowedClass(cls, 0, ""), 0);
        ASSERT_EQ(steps.UpdatePeakListCal(0, 0), 0);
        if (walking) {
            ASSERT_EQ(steps.AssignMostAbundantKendrick(), 0);
            ASSERT_EQ(steps.RecalData(0), 0);
            EXPECT_EQ(steps.ApplyClassConstraint(cls), 1);
            ASSERT_GT(steps.VerifyAllowedClass(cls, 0, ""), 0);
            ASSERT_EQ(steps.UpdatePeakListCal(1, 1), 0);
            EXPECT_EQ(ctrl_int(cal, CALIBRATE_WALKING), 1);
        }
        ASSERT_EQ(steps.AssignMolForms(0), 0);

        double sum = 0;
        int n = 0, assigned = 0;
        for (const KendrickList* kendrick : {&odd_kendrick, &even_kendrick})
            for (const KendrickRecord& r : kendrick->array) {
                const PetroleumPeak& p = sample.peaks[size_t(r.peak_index)];
                if (r.sn <= 20 || p.kind == peak_noise)
                    continue;
                const double ppm = (r.mz - p.exact_mz) / p.exact_mz * 1e6;
                sum += ppm * ppm;
                ++n;
                assigned += r.assigned != 0 && r.formula != "No Hit";
            }
        ASSERT_GT(n, 100);
        EXPECT_LT(std::sqrt(sum / n), 0.5);
        EXPECT_GT(assigned, n / 2);
    }
    EXPECT_TRUE(popups.log().empty());
}

// The steps the job names and leaves empty, and the step table the job runs.
TEST_F(RemoteCalSteps, StepTable)
{
    for (int (*step)() : {ReKendrick, ReKendrickWalking, ReKendrick3, Recal3Term,
                          FindMostAbundantKendrick3, MergeAllGroupstoCalTable})
        EXPECT_EQ(step(), 0);
    const RemoteJobSteps& steps = remote_job_steps();
    EXPECT_TRUE(steps.FillMolPanels && steps.AssignMostAbundantKendrick && steps.RecalData &&
                steps.VerifyAllowedClass && steps.ApplyClassConstraint && steps.UpdatePeakListCal &&
                steps.AssignMolForms);
}
