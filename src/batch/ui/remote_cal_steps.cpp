#include "batch/ui/remote_cal_steps.h"

#include "batch/batch_state.h"
#include "batch/remote_job_files.h"
#include "formula/formula_state.h"
#include "formula/kendrick_display.h"
#include "formula/ui/assignment_pass.h"
#include "formula/ui/calculator_panels.h"
#include "formula/ui/formula_calculator.h"
#include "formula/ui/kendrick_calibration.h"
#include "formula/ui/kendrick_panels.h"
#include "panels/FormulaCalculator.h"
#include "panels/FormulaCalculator2.h"
#include "panels/dadereri.h"
#include "panels/petro.h"
#include "panels/remote.h"
#include "peaks/calibration.h"
#include "peaks/ui/calibration_panel.h"
#include "platform/base/console.h"
#include "platform/ui/ui.h"
#include "shell/shell_state.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

// The longest class text a job keeps.
constexpr size_t kClassTextLimit = 19;
constexpr char kClassColumn[] = "p80l";
constexpr char kDbeColumn[] = "p500l";

int job_int(int control) { return ctrl_int(pdravo_panel, control); }

// The controls a calculator takes the job's limits in.
struct LimitControls {
    int c_min, c_max, h_min, h_max, n_min, n_max, o_min, o_max, s_min, s_max, p_min, p_max;
    std::array<int, 6> user_min, user_max;
    // User elements 3 and 4: the porphyrin metals.
    std::array<int, 2> text, mass, valence, enabled;
    int radicals;
};

#define LIMIT_CONTROLS(P)                                                                          \
    LimitControls                                                                                  \
    {                                                                                              \
        P##_C_MIN, P##_C_MAX, P##_H_MIN, P##_H_MAX, P##_N_MIN, P##_N_MAX, P##_O_MIN, P##_O_MAX,    \
            P##_S_MIN, P##_S_MAX, P##_P_MIN, P##_P_MAX,                                            \
            {P##_USER_MIN_1, P##_USER_MIN_2, P##_USER_MIN_3,                                       \
             P##_USER_MIN_4, P##_USER_MIN_5, P##_USER_MIN_6},                                      \
            {P##_USER_MAX_1, P##_USER_MAX_2, P##_USER_MAX_3,                                       \
             P##_USER_MAX_4, P##_USER_MAX_5, P##_USER_MAX_6},                                      \
            {P##_USER_TEXT_3, P##_USER_TEXT_4}, {P##_USER_MASS_3, P##_USER_MASS_4},                \
            {P##_USER3_VALENCE, P##_USER4_VALENCE}, {P##_ISOTOPE_3, P##_ISOTOPE_4}, P##_RADICALS   \
    }

constexpr LimitControls kMolecal = LIMIT_CONTROLS(MOLECAL);
constexpr LimitControls kMolecaluno = LIMIT_CONTROLS(MOLECALUNO);
#undef LIMIT_CONTROLS

void set_porphyrins(int panel, const LimitControls& k, int vanadium, int nickel)
{
    const struct {
        size_t slot;
        int max_control;
        const char* symbol;
        double mass;
        int maximum;
    } metals[] = {{0, k.user_max[2], "V", kVanadiumMass, vanadium},
                  {1, k.user_max[3], "Ni", kNickelMass, nickel}};
    for (const auto& m : metals) {
        set_ctrl_val(panel, m.max_control, m.maximum);
        set_ctrl_val(panel, k.text[m.slot], m.symbol);
        set_ctrl_val(panel, k.valence[m.slot], 4);
        set_ctrl_val(panel, k.mass[m.slot], m.mass);
        // A disabled user element is never searched: the metal is, exactly when allowed.
        set_ctrl_val(panel, k.enabled[m.slot], m.maximum > 0 ? 1 : 0);
    }
}

// APPI Positive and APPI Negative (entries 2 and 3) make radical ions.
bool job_allows_radicals()
{
    int entry = -1;
    get_ctrl_index(pdravo_panel, PDRAVO_IONTYPE, entry);
    return entry == 2 || entry == 3;
}

// The job's limits into a calculator. False when the job panel or the calculator is missing.
bool fill_limits(int panel, const LimitControls& k)
{
    if (!loaded(pdravo_panel) || !loaded(panel))
        return false;
    const std::pair<int, int> copies[] = {{k.c_min, PDRAVO_CMIN}, {k.c_max, PDRAVO_CMAX},
                                          {k.h_min, PDRAVO_HMIN}, {k.h_max, PDRAVO_HMAX},
                                          {k.n_min, PDRAVO_NMIN}, {k.n_max, PDRAVO_NMAX},
                                          {k.s_min, PDRAVO_SMIN}, {k.s_max, PDRAVO_SMAX},
                                          {k.o_min, PDRAVO_OMIN}, {k.o_max, PDRAVO_OMAX}};
    for (const auto& [to, from] : copies)
        set_ctrl_val(panel, to, job_int(from));
    set_ctrl_val(panel, k.p_min, 0);
    set_ctrl_val(panel, k.p_max, 0);
    for (size_t u = 0; u < k.user_min.size(); ++u) {
        set_ctrl_val(panel, k.user_min[u], 0);
        set_ctrl_val(panel, k.user_max[u], 0);
    }
    return true;
}

int list_count(int panel, int control)
{
    int n = 0;
    if (!loaded(panel) || get_num_list_items(panel, control, n) < 0)
        return 0;
    return n;
}

std::string list_label(int panel, int control, int index)
{
    std::string label;
    get_list_label(panel, control, index, label);
    return label;
}

// The text of a candidate line behind a column escape ("p80l" class, "p500l" DBE); false when
// the line has no such column (the "No Hit" line).
bool candidate_column(const std::string& label, const char* column, std::string& text)
{
    const std::string key = column;
    const size_t at = label.find(key);
    if (at == std::string::npos)
        return false;
    text = label.substr(at + key.size());
    return true;
}

bool starts_with(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The allowed classes in the order they are tried: the box of PDRAVO, the start of the class
// column that names the class (the class as the search writes it, its blank, and the escape
// that opens the next column, so that O1 is not O10), and the line printed on a match.
struct AllowedClass {
    int control;
    const char* pattern;
    const char* note;
};
constexpr AllowedClass kAllowedClasses[] = {
    {PDRAVO_HC, "HC\033", nullptr},
    {PDRAVO_S1, "S1 \033", nullptr},
    {PDRAVO_S2, "S2 \033", nullptr},
    // The search writes the heteroatoms in the order N, O, S, P, user elements.
    {PDRAVO_S1O1, "O1 S1 \033", nullptr},
    {PDRAVO_N1, "N1 \033", nullptr},
    {PDRAVO_N1O2, "N1 O2 \033", nullptr},
    {PDRAVO_O1, "O1 \033", nullptr},
    {PDRAVO_O2, "O2 \033", "matched 02\n"},
    {PDRAVO_O3, "O3 \033", nullptr},
    {PDRAVO_O4, "O4 \033", "matched 04\n"},
    {PDRAVO_O5, "O5 \033", nullptr},
    {PDRAVO_O6, "O6 \033", "matched 06\n"},
    {PDRAVO_O7, "O7 \033", nullptr},
    {PDRAVO_O8, "O8 \033", "matched 08\n"},
    {PDRAVO_O9, "O9 \033", nullptr},
    {PDRAVO_O10, "O10 \033", "matched 010\n"},
    {PDRAVO_O11, "O11 \033", nullptr},
    {PDRAVO_O12, "O12 \033", "matched 012\n"},
    {PDRAVO_O13, "O13 \033", nullptr},
    {PDRAVO_O14, "O14 \033", "matched 014 \n"},
    {PDRAVO_O15, "O15 \033", nullptr},
    {PDRAVO_O16, "O16 \033", "matched 016 \n"},
    {PDRAVO_N4V1O4, "N4 O4 V1 \033", nullptr},
    {PDRAVO_N4NI1, "N4 Ni1 \033", nullptr},
};

// Whether the calibration table left by the quick calibration gave a fit: Calculate refuses a
// table of fewer than two calibrants (the ladder met no peak within the calibration error
// limit), a trap voltage of 0 and a failed fit, and Apply then writes back the law the spectrum
// had. Decided on the same table by the same fit.
bool calibration_table_fits()
{
    if (!active_spectrum)
        return false;
    const CalibrationTable table = read_calibration_table(calibrate_panel_handle());
    return usable_calibrant_count(table) >= 2 &&
           fit_calibration_law(table, active_spectrum->trap_voltage).ok;
}

void press_calculate_single()
{
    calc_form_single(molecaluno_panel, MOLECALUNO_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);
}

}  // namespace

int SetMolCaltoPorphorin(int vanadium, int nickel)
{
    if (loaded(molecal_panel))
        set_porphyrins(molecal_panel, kMolecal, vanadium, nickel);
    return 0;
}

int SetMolCaltoPorphorin2(int vanadium, int nickel)
{
    if (loaded(molecaluno_panel))
        set_porphyrins(molecaluno_panel, kMolecaluno, vanadium, nickel);
    return 0;
}

int FillMolPanels()
{
    if (!fill_limits(molecal_panel, kMolecal))
        return 0;
    const int vanadium = job_int(PDRAVO_VPORPHORIN);
    const int nickel = job_int(PDRAVO_NIPORPHORIN);
    set_ctrl_val(molecal_panel, MOLECAL_TOPDOWN, 1);
    if (vanadium || nickel)
        SetMolCaltoPorphorin(vanadium, nickel);
    set_ctrl_val(molecal_panel, kMolecal.radicals, job_allows_radicals() ? 1 : 0);
    return 0;
}

int FillMolPanels2()
{
    if (!fill_limits(molecaluno_panel, kMolecaluno))
        return 0;
    const int vanadium = job_int(PDRAVO_VPORPHORIN);
    const int nickel = job_int(PDRAVO_NIPORPHORIN);
    if (vanadium || nickel)
        SetMolCaltoPorphorin2(vanadium, nickel);
    const bool radicals = job_allows_radicals();
    set_ctrl_val(molecaluno_panel, kMolecaluno.radicals, radicals ? 1 : 0);
    console_printf(radicals ? "radicals = yes\n" : "radicals = no\n");
    return 0;
}

int AssignMostAbundantKendrick()
{
    const int panel = kendrick_list_panel;
    const int lines = list_count(panel, KENDRICK_NUMBER);
    if (lines == 0)
        return 0;
    std::vector<std::string> labels;
    labels.reserve(static_cast<size_t>(lines));
    for (int i = 0; i < lines; ++i) {
        check_list_item(panel, KENDRICK_NUMBER, i, 0);
        labels.push_back(list_label(panel, KENDRICK_NUMBER, i));
    }
    // Every series counts (no minimum of members, no window); on equal sums the earlier stays.
    const KendrickMaxResult best = find_max_kendrick_series(labels, KendrickMaxSearch{});
    set_ctrl_index(panel, KENDRICK_NUMBER, best.start);
    KendrickCallback(panel, KENDRICK_NUMBER, EVENT_LEFT_DOUBLE_CLICK, nullptr, 0, 0);
    return 0;
}

int AssignMostAbundantKendrickWalking() { return AssignMostAbundantKendrick(); }

int RecalData(int normal)
{
    if (loaded(molecaluno_panel))
        discard_panel(molecaluno_panel);
    molecaluno_panel = load_panel(0, "Formula Calculator2.uir", MOLECALUNO);
    if (!loaded(molecaluno_panel)) {
        molecaluno_panel = -1;
        return -1;
    }
    const int calc = molecaluno_panel;
    set_panel_pos(calc, molecaluno_top, molecaluno_left);
    FillMolPanels2();
    set_ctrl_val(calc, MOLECALUNO_THEORMASS, -1.0);

    // The separator and a line without a record fail the step apart.
    const KendrickLineRecord chosen = chosen_kendrick_record();
    switch (chosen.kind) {
    case KendrickLineKind::record: break;
    case KendrickLineKind::no_line: return -1;
    case KendrickLineKind::separator: return -2;
    case KendrickLineKind::no_record: return -3;
    }

    int processed = 0;
    if (loaded(petro_page3))
        get_panel_attr(petro_page3, ATTR_VISIBLE, processed);
    set_ctrl_val(calc, MOLECALUNO_PROCESSED, processed ? 1 : 0);
    if (active_spectrum) {
        const bool positive = active_spectrum->trap_voltage > 0;
        set_ctrl_val(calc, MOLECALUNO_POS, positive ? 1 : 0);
        set_ctrl_val(calc, MOLECALUNO_NEU, 0);
        set_ctrl_val(calc, MOLECALUNO_NEG, positive ? 0 : 1);
    }
    set_ctrl_val(calc, MOLECALUNO_MZ, chosen.mz);
    set_ctrl_val(calc, MOLECALUNO_MASS_ACCURACY,
                 ctrl_double(pdravo_panel, normal == 1 ? PDRAVO_AUTOCALERR : PDRAVO_AUTOCALERR2));
    set_ctrl_val(calc, MOLECALUNO_QUICK, 1);
    set_ctrl_val(calc, MOLECALUNO_ODDEVEN, chosen.odd);
    set_ctrl_val(calc, MOLECALUNO_KENINDEX, chosen.record);
    set_ctrl_val(calc, MOLECALUNO_OP_INDEX, 0);
    display_panel(calc);
    press_calculate_single();
    ProcessSystemEvents();
    return 0;
}

int RecalNormal() { return RecalData(1); }
int RecalWalking() { return RecalData(0); }

int VerifyAllowedClass(std::string& class_out, int use_ref_file, const std::string& ref_file)
{
    if (use_ref_file)
        return VerifyRefFileClass(class_out, ref_file);
    if (!loaded(pdravo_panel))
        return 0;
    std::vector<const AllowedClass*> allowed;
    for (const AllowedClass& c : kAllowedClasses)
        if (job_int(c.control))
            allowed.push_back(&c);
    const int calc = molecaluno_panel;
    const int lines = list_count(calc, MOLECALUNO_FORMULA);
    int count = 0, last = -1;
    for (int i = 0; i < lines; ++i) {
        std::string cls;
        if (!candidate_column(list_label(calc, MOLECALUNO_FORMULA, i), kClassColumn, cls))
            continue;
        for (const AllowedClass* c : allowed) {
            if (!starts_with(cls, c->pattern))
                continue;
            class_out = c->pattern;
            ++count;
            last = i;
            if (c->note)
                console_printf("%s", c->note);
            break;
        }
    }
    if (count > 0)
        set_ctrl_index(calc, MOLECALUNO_FORMULA, last);
    return count;
}

int VerifyRefFileClass(std::string& class_out, const std::string& ref_file)
{
    std::ifstream in(ref_file);
    if (!in)
        return 0;
    std::vector<std::string> lines;
    std::string line;
    while (lines.size() < 5 && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    if (lines.size() < 5)
        return 0;
    const std::string cls = lines[1].substr(0, kClassTextLimit);
    const double dbe = std::strtod(lines[4].c_str(), nullptr);
    class_out = cls;
    const int calc = molecaluno_panel;
    const int count_lines = list_count(calc, MOLECALUNO_FORMULA);
    int count = 0, last = -1;
    for (int i = 0; i < count_lines; ++i) {
        const std::string label = list_label(calc, MOLECALUNO_FORMULA, i);
        std::string column, dbe_text;
        if (!candidate_column(label, kClassColumn, column) || !starts_with(column, cls) ||
            !candidate_column(label, kDbeColumn, dbe_text))
            continue;
        if (std::strtod(dbe_text.c_str(), nullptr) == dbe) {
            ++count;
            last = i;
        }
    }
    if (count > 0)
        set_ctrl_index(calc, MOLECALUNO_FORMULA, last);
    return count;
}

int ApplyClassConstraint(const std::string& cls)
{
    const int calc = molecaluno_panel;
    const int lines = list_count(calc, MOLECALUNO_FORMULA);
    for (int i = 0; i < lines; ++i) {
        std::string column;
        if (candidate_column(list_label(calc, MOLECALUNO_FORMULA, i), kClassColumn, column) &&
            starts_with(column, cls))
            return 1;
    }
    return 0;
}

int UpdatePeakListCal(int walking, int type)
{
    const int calc = molecaluno_panel;
    // An applied calibration took the calculator with the rebuilt panels: a later pass has
    // nothing left to choose, and the calibration applied before stands.
    if (!loaded(calc))
        return 0;
    const int items = list_count(calc, MOLECALUNO_FORMULA);
    int item = -1;
    if (items > 0)
        get_ctrl_index(calc, MOLECALUNO_FORMULA, item);
    const int hit = single_list_hit(item);
    bool calibrated = false;
    {
        const WaitCursor wait;
        // Nothing listed, nothing chosen: a search here would list instead of write, and the
        // ladder would start from an older choice.
        if (hit >= 0) {
            const double mz = ctrl_double(calc, MOLECALUNO_MZ);
            const double ppm = ctrl_double(calc, MOLECALUNO_MASS_ACCURACY);
            clear_list(calc, MOLECALUNO_FORMULA);
            find_masses_single(mz, ppm, 10000, 10000, ctrl_int(calc, MOLECALUNO_POS), hit,
                               ctrl_int(calc, MOLECALUNO_ODDEVEN),
                               ctrl_int(calc, MOLECALUNO_KENINDEX), items);
            // The series is fitted and applied now, whatever its parity.
            calibrated = loaded(molecaluno_panel) && FinishQuickCal(walking, type, 1, 1) == 0 &&
                         calibration_table_fits();
        }
    }
    // An applied calibration rebuilt the Kendrick panels: these handles are the new ones.
    if (loaded(kendrick_list_panel))
        display_panel(kendrick_list_panel);
    if (loaded(petro_panel))
        display_panel(petro_panel);
    set_active_panel(calibrate_panel_handle());
    if (!calibrated) {
        console_print("Remote job: the spectrum was not calibrated on its calibration series.\n");
        return kJobNotCalibrated;
    }
    return 0;
}

int UpdatePeakListCalNormal() { return UpdatePeakListCal(0, 0); }
int UpdatePeakListCalWalking(int type) { return UpdatePeakListCal(1, type); }
int UpdatePeakListCal3(int type) { return UpdatePeakListCal(1, type); }

int AssignMolForms(int filter)
{
    const int vanadium = ctrl_int(pdravo_panel, PDRAVO_VPORPHORIN);
    const int nickel = ctrl_int(pdravo_panel, PDRAVO_NIPORPHORIN);
    formulacal_callback(petro_panel, PETRO_FORMLA_CALCULATOR, EVENT_COMMIT, nullptr, 0, 0);
    if (vanadium || nickel)
        SetMolCaltoPorphorin(vanadium, nickel);
    FillMolPanels();
    calcform3(1, filter);
    return 0;
}

int ReKendrick() { return 0; }
int ReKendrickWalking() { return 0; }
int ReKendrick3() { return 0; }
int Recal3Term() { return 0; }
int FindMostAbundantKendrick3() { return 0; }
int MergeAllGroupstoCalTable() { return 0; }
