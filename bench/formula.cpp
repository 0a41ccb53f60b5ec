// The Kendrick analysis on the synthetic 20,000-peak petroleum list (tests/formula), run
// interleaved with its baseline (see paired.h):
//   KendrickSeries  std::sort of the list's 20,000 m/z values in shuffled order (baseline) /
//                   the analysis core from the peak-value rows to numbered series, no panels
// Target: ratio = analysis / sort <= 10. Counters odd_series and even_series give the series
// found.
//   FormulaSearch   a bare four-level nest over C, N, O, S with hydrogen solved and the same
//                   pruning, counting in-tolerance compositions (baseline) / the batch search
//                   core, each of the list's 20,000 m/z values as a one-member series, with the
//                   start values, top-down on, 1 ppm, positive ions
// Target: search_ms <= 200 (one core); the search reaches carbon and hydrogen from the nominal
// mass where the nest walks every carbon count, so ratio = search / nest lies well below 1.
// Counters compositions (the nest's) and hits (the search's).
//   KendrickDisplay formatting the list's 20,000 Kendrick list labels alone (baseline) /
//                   loading and filling the Kendrick list and the Kendrick table (list lines,
//                   table columns, divider, series row heights), offscreen; the panels a
//                   loading discards are deleted right after it, untimed, as the event loop
//                   deletes them between two analyses
// Target: ratio = display / labels <= 5.
//   IsotopePatterns IsoSpec's threshold generator, built and run to its end (baseline) / the
//                   calculator's BuildIsotopes + CalculateIsotope + KillIsoArray, over the
//                   patterns the isotope rules ask for: carbon 1 to 100 and sulfur 1 to 8 atoms
//                   at the cut-offs 3 / (S/N) for S/N 10, 30, 100 and 1000 (432 patterns), with
//                   the calculator's own masses and abundances
// Target: ratio = calculator / isospec <= 2. Counters kept (the calculator's) and confs
// (IsoSpec's) total the compositions kept.
//   AssignmentPass  the batch search on the test peak of every ranked group (baseline) / the
//                   whole full pass without display: ranking, test peaks, searches, the
//                   isotope rules and their writers, with the start values, top-down on
// Target: pass_ms < 250 (one core) and ratio = pass / searches <= 5. Counters groups,
// isotopologue (groups marked by the rules), and the
// whole-range figures mono_right / mono (monoisotopic peaks carrying their generated formula;
// mono_below_600_right / mono_below_600 below m/z 600) and c13_marked / c13 (13C peaks written
// as isotopologues).
//   PetroProcess    the Processed table's 29 columns written for the 20,000 records plus a sort
//                   of the records on the four keys (baseline) / the whole Process Petro on the
//                   list after a full pass: records, folding, sort, the four tables, dividers,
//                   styles and row heights, offscreen
// Target: ratio = process / writes <= 8. Counters rows (Processed) and dbe_rows.
//   KendrickCsv     one snprintf per record with layout 2's 18 fields, written to a file
//                   (baseline) / SaveKendrick in layout 2 (calibrant columns) under an automatic
//                   name: header, rows, temporary file and rename
// Target: ratio = save / snprintf <= 1.5. Counter rows.
//   NoHitUpdate     display_formula + display_error on the Kendrick table after a full pass
//                   (baseline) / one Update of the manual No-Hit walk with Processed Tabs off:
//                   the assign-mode search on the chosen candidate, the list's formulas
//                   removed, the table rewritten with its divider row deleted and inserted,
//                   the figures on both panels, offscreen; the calculator is opened and its
//                   candidates listed before each Update, untimed
// Target: ratio = update / display <= 3. Counter candidates.
// isoSpec++.h first: its headers need their own platform definitions.
#include <IsoSpec++/isoSpec++.h>

#include "paired.h"

#include "formula/element_masses.h"
#include "formula/formula_search.h"
#include "formula/formula_state.h"
#include "formula/isotope_pattern.h"
#include "formula/kendrick.h"
#include "formula/kendrick_assignment.h"
#include "formula/kendrick_display.h"
#include "formula/kendrick_export.h"
#include "formula/petro_tables.h"
#include "formula/ui/assignment_panels.h"
#include "formula/ui/assignment_pass.h"
#include "formula/ui/calculator_panels.h"
#include "formula/ui/kendrick_panels.h"
#include "formula/ui/kendrick_save.h"
#include "formula/ui/petro_commands.h"
#include "formula/ui/petro_panel.h"
#include "formula/ui/petro_process.h"
#include "panels/FormulaCalculator2.h"
#include "panels/panel_resources.h"
#include "panels/petro.h"
#include "platform/base/files.h"
#include "platform/ui/ui.h"
#include "synthetic_petroleum.h"

#include <QCoreApplication>
#include <QEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPeaks = 20000;

void KendrickSeries(benchmark::State& state)
{
    const SyntheticPetroleum list = make_synthetic_petroleum(kPeaks);
    std::vector<double> shuffled;
    for (const PetroleumPeak& p : list.peaks)
        shuffled.push_back(p.measured_mz);
    std::mt19937_64 rng(7);
    for (size_t i = shuffled.size(); i > 1; --i)
        std::swap(shuffled[i - 1], shuffled[rng() % i]);
    std::vector<double> keys;

    KendrickList odd, even;
    const PairedSide analysis{
        "kendrick", [&] {
            if (kendrick_calculate(list.rows, kPeaks, list.spectrum, -1, {}, odd, even) != 0)
                state.SkipWithError("the analysis failed");
            benchmark::DoNotOptimize(odd.array.data());
        }};
    const PairedSide baseline{"std_sort",
                              [&] {
                                  std::sort(keys.begin(), keys.end());
                                  benchmark::DoNotOptimize(keys.data());
                              },
                              [&] { keys = shuffled; }};
    measure_pairs(state, analysis, baseline);
    state.counters["odd_series"] = odd.series_count;
    state.counters["even_series"] = even.series_count;
    state.counters["peaks"] = odd.count + even.count;
}

// The enumeration written out for the start values with top-down on: C 0..100 downward, N 0..4,
// O 0..5, S 0..3, P and the user elements 0, H 0..200 solved.
long bare_nest(const std::vector<double>& masses)
{
    long count = 0;
    const double e = -kMassElectron;
    for (const double mass : masses) {
        const double tol = mass * 1.0 / 1000000;
        const double limit = mass + tol;
        const int c_start = std::min(100, int(std::floor((mass + tol) / 12.0)));
        for (int c = c_start; c >= 0; --c) {
            const double rc = e + c * 12.0;
            if (rc > limit)
                continue;
            for (int n = 0; n <= 4; ++n) {
                const double rn = rc + n * kMassN;
                if (rn > limit)
                    break;
                for (int o = 0; o <= 5; ++o) {
                    const double ro = rn + o * kMassO;
                    if (ro > limit)
                        break;
                    for (int su = 0; su <= 3; ++su) {
                        const double q = ro + su * kMassS;
                        if (q > limit)
                            break;
                        double h = std::floor((mass - q) / kMassH);
                        if (h + 1 < 0 || h > 200)
                            continue;
                        double cand = q + h * kMassH;
                        if (std::fabs(mass - cand) > tol) {
                            h += 1;
                            cand = q + h * kMassH;
                            if (std::fabs(mass - cand) > tol)
                                continue;
                        }
                        if (h < 0 || h > 200)
                            continue;
                        ++count;
                    }
                }
            }
        }
    }
    return count;
}

void FormulaSearch(benchmark::State& state)
{
    const SyntheticPetroleum list = make_synthetic_petroleum(kPeaks);
    std::vector<double> masses;
    for (const PetroleumPeak& p : list.peaks)
        masses.push_back(p.measured_mz);
    FormulaSearchSettings settings;
    settings.topdown = 1;
    settings.mass_accuracy = 1.0;
    settings.ion_mode = IonMode::positive;
    settings.tolerance_answer = ToleranceAnswer::search;
    KendrickList series;
    long compositions = 0, hits = 0;
    const PairedSide search{"search",
                            [&] {
                                hits = 0;
                                for (size_t i = 0; i < masses.size(); ++i)
                                    hits += find_masses(settings, masses[i], series, int(i), 1,
                                                        10000, 10000, 0);
                                benchmark::DoNotOptimize(series.array.data());
                            },
                            [&] {
                                // Each m/z its own series, as a fresh list.
                                series = KendrickList{};
                                for (size_t i = 0; i < masses.size(); ++i) {
                                    KendrickRecord r;
                                    r.mz = masses[i];
                                    r.series = int(i);
                                    series.array.push_back(std::move(r));
                                }
                                series.count = int(masses.size());
                            }};
    const PairedSide nest{"nest", [&] {
                              compositions = bare_nest(masses);
                              benchmark::DoNotOptimize(compositions);
                          }};
    measure_pairs(state, search, nest);
    state.counters["compositions"] = double(compositions);
    state.counters["hits"] = double(hits);
}

void KendrickDisplay(benchmark::State& state)
{
    const SyntheticPetroleum list = make_synthetic_petroleum(kPeaks);
    if (kendrick_calculate(list.rows, kPeaks, list.spectrum, -1, {}, odd_kendrick, even_kendrick) !=
        0)
        state.SkipWithError("the analysis failed");
    std::vector<std::string> labels;
    // The panels a preparation discards go when the event loop next runs, as they would
    // between two presses of the button (untimed).
    const PairedSide display{
        "display",
        [&] {
            prepare_kendrick_displays();
            fill_kendrick_displays(0);
        },
        {},
        [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }};
    const PairedSide baseline{
        "labels", [&] {
            labels.clear();
            for (int i = 0; i < Odd_count; ++i)
                labels.push_back(kendrick_list_label(Odd_array[size_t(i)], i + 1, true, 5));
            for (int i = 0; i < Even_count; ++i)
                labels.push_back(kendrick_list_label(Even_array[size_t(i)], i + 1, false, 5));
            benchmark::DoNotOptimize(labels.data());
        }};
    measure_pairs(state, display, baseline);
    close_kendrick_panels();
    state.counters["lines"] = double(labels.size());
}

void IsotopePatterns(benchmark::State& state)
{
    struct Pattern {
        int carbons, sulfurs;
        double cutoff;
    };
    std::vector<Pattern> patterns;
    for (const double sn : {10.0, 30.0, 100.0, 1000.0}) {
        for (int c = 1; c <= 100; ++c)
            patterns.push_back({c, 0, 3.0 / sn});
        for (int s = 1; s <= 8; ++s)
            patterns.push_back({0, s, 3.0 / sn});
    }
    auto table = [](const std::vector<IsotopeEntry>& isotopes, std::vector<double>& masses,
                    std::vector<double>& probs) {
        for (const IsotopeEntry& e : isotopes) {
            masses.push_back(e.mass);
            probs.push_back(e.abundance);
        }
    };
    std::vector<double> c_mass, c_prob, s_mass, s_prob;
    table(carbon_isotopes(), c_mass, c_prob);
    table(sulfur_isotopes(), s_mass, s_prob);
    long kept = 0, confs = 0;
    const PairedSide calculator{"calculator", [&] {
                                    kept = 0;
                                    IsotopeArray a;
                                    for (const Pattern& p : patterns) {
                                        BuildIsotopes(1, p.carbons, 0, p.sulfurs, a);
                                        CalculateIsotope(a, 1, p.cutoff);
                                        kept += a.front().kept;
                                        KillIsoArray(a, 1);
                                    }
                                    benchmark::DoNotOptimize(kept);
                                }};
    const PairedSide isospec{
        "isospec", [&] {
            confs = 0;
            for (const Pattern& p : patterns) {
                const bool carbon = p.carbons > 0;
                const int isotopes = carbon ? 2 : 4;
                const int atoms = carbon ? p.carbons : p.sulfurs;
                IsoSpec::Iso iso(1, &isotopes, &atoms, carbon ? c_mass.data() : s_mass.data(),
                                 carbon ? c_prob.data() : s_prob.data());
                IsoSpec::IsoThresholdGenerator gen(std::move(iso), p.cutoff, true);
                while (gen.advanceToNextConfiguration())
                    ++confs;
            }
            benchmark::DoNotOptimize(confs);
        }};
    measure_pairs(state, calculator, isospec);
    state.counters["kept"] = double(kept);
    state.counters["confs"] = double(confs);
    state.counters["patterns"] = double(patterns.size());
}

// The generated formula of a monoisotopic peak, as the search writes its counts.
std::array<std::int32_t, kHitElementCount> generated_counts(const PetroleumPeak& p)
{
    std::array<std::int32_t, kHitElementCount> k{};
    for (size_t i = 0; i + 1 < p.class_name.size(); ++i) {
        const int count = p.class_name[i + 1] - '0';
        if (p.class_name[i] == 'N')
            k[hit_n] = count;
        else if (p.class_name[i] == 'O')
            k[hit_o] = count;
        else if (p.class_name[i] == 'S')
            k[hit_s] = count;
    }
    k[hit_c] = p.carbons;
    k[hit_h] = 2 * p.carbons + 2 + k[hit_n] - 2 * p.dbe + 1;
    return k;
}

void AssignmentPass(benchmark::State& state)
{
    const SyntheticPetroleum list = make_synthetic_petroleum(kPeaks);
    KendrickList odd, even;
    if (kendrick_calculate(list.rows, kPeaks, list.spectrum, -1, {}, odd, even) != 0)
        state.SkipWithError("the analysis failed");
    AssignmentPassSettings settings;
    settings.search.topdown = 1;
    settings.search.tolerance_answer = ToleranceAnswer::search;
    std::vector<KendrickGroup> ranked;
    RankKendrickGroups(odd, even, ranked);
    std::vector<int> tests;
    tests.reserve(ranked.size());
    for (const KendrickGroup& g : ranked)
        tests.push_back(assignment_test_peak(g.odd ? odd : even, g, settings.assign_sn));
    std::vector<KendrickGroup> groups;
    const PairedSide pass{"pass", [&] {
                              full_assignment_pass(settings, odd, even, groups);
                              benchmark::DoNotOptimize(groups.data());
                          }};
    const PairedSide searches{"searches", [&] {
                                  for (size_t r = 0; r < ranked.size(); ++r) {
                                      KendrickList& l = ranked[r].odd ? odd : even;
                                      find_masses(settings.search, l.array[size_t(tests[r])].mz, l,
                                                  tests[r], ranked[r].odd, 10000, 10000, 0);
                                  }
                                  benchmark::DoNotOptimize(odd.array.data());
                              }};
    measure_pairs(state, pass, searches);

    // The last pass's result, whole range.
    full_assignment_pass(settings, odd, even, groups);
    std::vector<const KendrickRecord*> by_row(list.peaks.size(), nullptr);
    for (const KendrickList* l : {&odd, &even})
        for (const KendrickRecord& r : l->array)
            by_row[size_t(r.peak_index)] = &r;
    long mono = 0, mono_right = 0, low = 0, low_right = 0, c13 = 0, c13_marked = 0;
    for (size_t i = 0; i < list.peaks.size(); ++i) {
        const PetroleumPeak& p = list.peaks[i];
        const KendrickRecord* r = by_row[i];
        if (p.kind == peak_mono) {
            const bool right = r->assigned > 0 && r->hit && r->hit->counts == generated_counts(p);
            ++mono;
            mono_right += right;
            low += p.measured_mz < 600;
            low_right += right && p.measured_mz < 600;
        } else if (p.kind == peak_13c) {
            ++c13;
            c13_marked += r->assigned == -1;
        }
    }
    long isotopologue = 0;
    for (const KendrickGroup& g : groups)
        isotopologue += g.assigned == -1;
    state.counters["groups"] = double(groups.size());
    state.counters["isotopologue"] = double(isotopologue);
    state.counters["mono"] = double(mono);
    state.counters["mono_right"] = double(mono_right);
    state.counters["mono_below_600"] = double(low);
    state.counters["mono_below_600_right"] = double(low_right);
    state.counters["c13"] = double(c13);
    state.counters["c13_marked"] = double(c13_marked);
}

// The Processed table's order on its four keys alone, not-a-number DBE last.
bool four_key_before(const ProcessedRecord& a, const ProcessedRecord& b)
{
    if (a.group_iso_sum != b.group_iso_sum)
        return a.group_iso_sum > b.group_iso_sum;
    if (a.group_sum != b.group_sum)
        return a.group_sum > b.group_sum;
    const bool a_nan = std::isnan(a.dbe), b_nan = std::isnan(b.dbe);
    if (a_nan != b_nan)
        return b_nan;
    if (!a_nan && a.dbe != b.dbe)
        return a.dbe < b.dbe;
    return a.mz < b.mz;
}

void PetroProcess(benchmark::State& state)
{
    const SyntheticPetroleum list = make_synthetic_petroleum(kPeaks);
    if (kendrick_calculate(list.rows, kPeaks, list.spectrum, -1, {}, odd_kendrick, even_kendrick) !=
        0)
        state.SkipWithError("the analysis failed");
    AssignmentPassSettings settings;
    settings.search.topdown = 1;
    settings.search.tolerance_answer = ToleranceAnswer::search;
    std::vector<KendrickGroup> groups;
    full_assignment_pass(settings, odd_kendrick, even_kendrick, groups);
    prepare_kendrick_displays();
    fill_kendrick_displays(0);
    const std::vector<ProcessedRecord> unsorted =
        petro_records_unsorted(odd_kendrick, even_kendrick, default_user_symbols());
    const PetroTable columns = processed_table(unsorted);
    std::vector<ProcessedRecord> records;
    const PairedSide process{
        "process",
        [&] { ProcessPetro_Callback(petro_panel, PETRO_PROCESS, EVENT_COMMIT, nullptr, 0, 0); }};
    const PairedSide writes{"writes",
                            [&] {
                                write_petro_table(petro_page3, PROCESSED_TABLE, columns);
                                std::sort(records.begin(), records.end(), four_key_before);
                                benchmark::DoNotOptimize(records.data());
                            },
                            [&] { records = unsorted; }};
    measure_pairs(state, process, writes);
    int rows = 0, dbe_rows = 0;
    ProcessPetro_Callback(petro_panel, PETRO_PROCESS, EVENT_COMMIT, nullptr, 0, 0);
    get_num_table_rows(petro_page3, PROCESSED_TABLE, rows);
    get_num_table_rows(dbe_page, DBENUM_TABLE, dbe_rows);
    close_kendrick_panels();
    state.counters["rows"] = double(rows);
    state.counters["dbe_rows"] = double(dbe_rows);
}

void KendrickCsv(benchmark::State& state)
{
    SyntheticPetroleum list = make_synthetic_petroleum(kPeaks);
    if (kendrick_calculate(list.rows, kPeaks, list.spectrum, -1, {}, odd_kendrick, even_kendrick) !=
        0)
        state.SkipWithError("the analysis failed");
    list.spectrum.peak_count = kPeaks;
    const std::string folder =
        create_staging_folder(std::filesystem::temp_directory_path().string());
    if (folder.empty()) {
        state.SkipWithError("no folder for the tables");
        return;
    }
    const std::string data = join_path(folder, "bench.dat");
    const std::string plain = join_path(folder, "plain.csv");
    std::string name;
    const PairedSide save{
        "save", [&] {
            if (SaveKendrick(3, data, list.spectrum, 0, &name, kendrick_csv_calibrant) != 0)
                state.SkipWithError("the table was not written");
        }};
    const PairedSide baseline{
        "snprintf", [&] {
            FILE* f = std::fopen(plain.c_str(), "wb");
            if (!f)
                return;
            char row[1024];
            for (const KendrickList* l : {&odd_kendrick, &even_kendrick}) {
                const bool odd = l == &odd_kendrick;
                for (int i = 0; i < l->count; ++i) {
                    const KendrickRecord& r = l->array[size_t(i)];
                    const double k = r.mz / (odd ? 1.0011178 : 1.0011177);
                    std::snprintf(row, sizeof row,
                                  "%8d,%8d,%15.6f,%10.5f,%15.6f,%11.4f,%17.8f,%11.4f,%11.2f,"
                                  "%10.4f,%5d,%4d,%4d,%4d,%4d,%4f,%50s,%100s\r\n",
                                  i + 1, 0, r.mz, r.height, r.frequency, double(r.sn),
                                  r.theoretical_mass, r.ppm_error, r.resolving_power, k,
                                  int(std::ceil(k)), odd ? 1 : 0, r.z_star, r.kmd, r.series, r.dbe,
                                  r.class_text.c_str(), r.formula.c_str());
                    std::fputs(row, f);
                }
            }
            std::fclose(f);
        }};
    measure_pairs(state, save, baseline);
    state.counters["rows"] = double(Odd_count + Even_count);
    delete_file(name);
    delete_file(plain);
    std::filesystem::remove_all(folder);
}

void NoHitUpdate(benchmark::State& state)
{
    const SyntheticPetroleum list = make_synthetic_petroleum(kPeaks);
    if (kendrick_calculate(list.rows, kPeaks, list.spectrum, -1, {}, odd_kendrick, even_kendrick) !=
        0)
        state.SkipWithError("the analysis failed");
    AssignmentPassSettings settings;
    settings.search.topdown = 1;
    settings.search.tolerance_answer = ToleranceAnswer::search;
    std::vector<KendrickGroup> groups;
    full_assignment_pass(settings, odd_kendrick, even_kendrick, groups);
    prepare_kendrick_displays();
    fill_kendrick_displays(0);
    int first = 0, row = 0;
    RemoveDividers(0, &first, &row);
    display_formula(0, 0.0);
    display_error();
    InsertDividers(0, first, row, petro_table_page, KENDRICK2_TABLE, 0);
    // The walk's record: the tallest assigned odd record, so that its search lists candidates
    // and each Update writes the same formula again.
    int record = -1;
    for (int i = 0; i < Odd_count; ++i) {
        const KendrickRecord& r = Odd_array[size_t(i)];
        if (r.assigned == 1 && (record < 0 || r.height > Odd_array[size_t(record)].height))
            record = i;
    }
    if (record < 0)
        state.SkipWithError("nothing was assigned");
    int candidates = 0;
    const PairedSide update{
        "update",
        [&] {
            update_kendrick_callback(molecaluno_panel, MOLECALUNO_UPDATE_KENDRICK, EVENT_COMMIT,
                                     nullptr, 0, 0);
        },
        [&] {
            open_single_calculator(1, record, 0);
            set_ctrl_val(molecaluno_panel, MOLECALUNO_HIDE, 1);
            calc_form_single(molecaluno_panel, MOLECALUNO_CALC_FORM, EVENT_COMMIT, nullptr, 0, 0);
            get_num_list_items(molecaluno_panel, MOLECALUNO_FORMULA, candidates);
            set_ctrl_index(molecaluno_panel, MOLECALUNO_FORMULA, 0);
        },
        [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }};
    const PairedSide display{
        "display",
        [] {
            display_formula(0, 0.0);
            display_error();
        },
        [&] { RemoveDividers(0, &first, &row); },
        [&] { InsertDividers(0, first, row, petro_table_page, KENDRICK2_TABLE, 0); }};
    measure_pairs(state, update, display);
    close_kendrick_panels();
    state.counters["candidates"] = double(candidates);
}

}  // namespace

BENCHMARK(KendrickCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(NoHitUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PetroProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(AssignmentPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(IsotopePatterns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench_min_time(2.0));
BENCHMARK(KendrickDisplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FormulaSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(KendrickSeries)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench_min_time(2.0));

int main(int argc, char** argv)
{
    // The Kendrick panels are filled offscreen.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ui_start(argc, argv);
    register_panel_resources();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
