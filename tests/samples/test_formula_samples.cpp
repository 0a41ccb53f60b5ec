// The formula and protein samples, written by the generator and taken through the steps the
// README gives them: the program's reader, processing, peak search, calibration, Kendrick series
// and formula assignment; THRASH, Mass Determination and the charge deconvolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "datafiles/conversions.h"
#include "datafiles/tavix_files.h"
#include "datafiles/tavix_reader.h"
#include "deconv/averagine.h"
#include "deconv/charge_deconvolution.h"
#include "deconv/deconv_state.h"
#include "deconv/mass_determination.h"
#include "deconv/protein_sequence.h"
#include "deconv/sequence_file.h"
#include "deconv/spectrum_region.h"
#include "deconv/thrash.h"
#include "formula/kendrick.h"
#include "formula/kendrick_assignment.h"
#include "formula/petro_tables.h"
#include "formula_samples.h"
#include "peaks/calibration.h"
#include "peaks/peak_search.h"
#include "peaks/reference_list.h"
#include "platform/base/popup_responder.h"
#include "process/process_chain.h"
#include "program_state.h"
#include "protein_samples.h"

namespace {

// A processed sample spectrum with its peaks found over `low` .. `high` m/z by S/N.
ScanParams processed(const std::string& path, double low, double high, float sn)
{
    ScanParams rec;
    EXPECT_EQ(Get_Tavix_Data(path, &rec), 0) << path;
    EXPECT_EQ(Process_Data(&rec), process_done);
    PeakSearchSettings s;
    s.search_low_mz = low;
    s.search_high_mz = high;
    s.sn_mode = 1;
    s.sn_threshold = sn;
    PeakSearchContext context;
    context.unattended = true;
    PeakSearchResult found = search_peaks_windowed(rec, s, context);
    rec.peaks = std::move(found.peaks);
    rec.peak_count = static_cast<int>(rec.peaks.size());
    return rec;
}

class FormulaSample : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new ScratchDir;
        written_ = write_formula_samples(dir_->path() + "/formula");
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        reset_program_state();
        ASSERT_TRUE(written_);
    }
    void TearDown() override { reset_program_state(); }
    static std::string file(const std::string& name) { return dir_->path() + "/formula/" + name; }

    PopupResponder popups;
    static inline ScratchDir* dir_ = nullptr;
    static inline bool written_ = false;
};

// The whole formula road: the header calibration is off by a few tenths of a ppm, the reference
// list brings every strongest ion within a tenth, and the series assignment gives each of them
// its true formula; the class page gives the class shares README.txt states.
TEST_F(FormulaSample, CalibratedSeriesAssignmentGivesTheStrongestIonsTheirFormulas)
{
    ScanParams rec = processed(file("dom.dat"), 195, 605, 10);
    ASSERT_EQ(rec.trap_voltage, formula_sample_trap_voltage);
    const std::vector<FormulaSampleIon> ions = formula_sample_ions();
    ASSERT_GT(rec.peak_count, static_cast<int>(ions.size()) * 9 / 10);

    const auto nearest = [&rec](double mz) {
        const PeakRecord* best = nullptr;
        for (const PeakRecord& p : rec.peaks)
            if (!best || std::fabs(p.mz - mz) < std::fabs(best->mz - mz))
                best = &p;
        return best;
    };
    // The reference list, matched within 1 ppm as Auto Calibrate matches it, and fitted.
    std::vector<double> refs;
    ASSERT_EQ(read_reference_list(file("dom.ref"), 256, refs), 1);
    const std::vector<double> truth = formula_sample_references();
    ASSERT_EQ(refs.size(), truth.size());
    for (std::size_t i = 0; i < refs.size(); ++i)
        EXPECT_NEAR(refs[i], truth[i], 1e-6);
    ASSERT_GE(refs.size(), 7u);
    CalibrationTable table;
    for (double m : refs) {
        const PeakRecord* p = nearest(m);
        ASSERT_TRUE(p);
        const double before = (p->mz - m) / m * 1e6;
        EXPECT_GT(std::fabs(before), 0.2) << m;  // something to calibrate
        EXPECT_LT(std::fabs(before), 1.0) << m;
        CalibrantRow row;
        row.frequency = p->frequency;
        row.theoretical = m;
        table.push_back(row);
    }
    const CalculateResult cal = calculate_calibration(table, rec.trap_voltage, false, 2);
    ASSERT_EQ(cal.status, CalculateResult::ok);
    EXPECT_LT(cal.rms, 0.1);
    rec.cal_a = cal.a;
    rec.cal_b = cal.b;

    std::vector<HiddenPeakValues> rows;
    for (std::size_t i = 0; i < rec.peaks.size(); ++i) {
        const PeakRecord& p = rec.peaks[i];
        rows.push_back({static_cast<int>(i) + 1, p.position, p.frequency, p.height, p.sn, p.fwhm});
    }
    KendrickList odd, even;
    ASSERT_EQ(kendrick_calculate(rows, static_cast<int>(rows.size()), rec, -1, {}, odd, even), 0);
    AssignmentPassSettings pass;
    pass.search.ion_mode = IonMode::negative;
    pass.search.oxygen = {0, 10};
    pass.search.topdown = 1;
    pass.noise_spectrum = &rec;
    std::vector<KendrickGroup> groups;
    ASSERT_EQ(full_assignment_pass(pass, odd, even, groups), PassResult::done);

    std::vector<const KendrickRecord*> records;
    for (const KendrickList* l : {&odd, &even})
        for (const KendrickRecord& r : l->array)
            records.push_back(&r);
    const auto record_at = [&records](double mz) -> const KendrickRecord* {
        for (const KendrickRecord* r : records)
            if (std::fabs(r->mz - mz) < 0.5e-6 * mz)
                return r;
        return nullptr;
    };
    for (const FormulaSampleIon& ion : formula_sample_strongest(20)) {
        const KendrickRecord* r = record_at(ion.mz);
        ASSERT_TRUE(r) << formula_sample_ion_formula(ion) << " at " << ion.mz;
        ASSERT_TRUE(r->hit) << ion.mz;
        const auto& k = r->hit->counts;
        const Composition found{k[hit_c], k[hit_h] + 1, k[hit_n], k[hit_o], k[hit_s]};
        EXPECT_EQ(formula_text(found), formula_text(ion.neutral)) << ion.mz;
        EXPECT_EQ(k[hit_user1] + k[hit_user1 + 1], 0) << ion.mz;  // no 13C or 34S
        EXPECT_LT(std::fabs(r->ppm_error), 0.2) << ion.mz;
    }

    // The Class page: each class's share within a hundredth of what README.txt states.
    const std::vector<ProcessedRecord> processed_records =
        build_petro_records(odd, even, default_user_symbols());
    const PetroTable classes = class_table(processed_records);
    std::map<std::string, double> shares;
    for (std::size_t row = 0; row < classes.columns[0].texts.size(); ++row)
        if (!classes.columns[0].written.empty() && classes.columns[0].written[row])
            shares[classes.columns[0].texts[row]] = classes.columns[1].numbers[row];
    for (const auto& [name, fraction] : formula_sample_class_fractions())
        EXPECT_NEAR(shares["," + name + " "], fraction, 0.01) << name;
}

class ProteinSample : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new ScratchDir;
        written_ = write_protein_samples(dir_->path() + "/proteins");
        table_ = new AveragineTable;
        std::string error;
        table_read_ = read_averagine_file(std::string(TAVIX_FIXTURES) + "/../../src/deconv/" +
                                              kAveragineFileName,
                                          *table_, error);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
        delete table_;
        table_ = nullptr;
    }
    void SetUp() override
    {
        reset_program_state();
        ASSERT_TRUE(written_);
        ASSERT_EQ(table_read_, 0);
    }
    void TearDown() override { reset_program_state(); }
    static std::string file(const std::string& name) { return dir_->path() + "/proteins/" + name; }
    static ScanParams spectrum()
    {
        ScanParams rec;
        EXPECT_EQ(Get_Tavix_Data(file("ubiquitin.dat"), &rec), 0);
        EXPECT_EQ(Process_Data(&rec), process_done);
        return rec;
    }

    PopupResponder popups;
    static inline ScratchDir* dir_ = nullptr;
    static inline bool written_ = false;
    static inline AveragineTable* table_ = nullptr;
    static inline int table_read_ = -1;
};

struct RowSink : ThrashSink {
    std::vector<ThrashRow> rows;
    void row(const ThrashRow& r) override { rows.push_back(r); }
};

// THRASH over the README's range finds every charge state of the three species once, with its
// charge and its monoisotopic mass within 2 ppm, and nothing else.
TEST_F(ProteinSample, ThrashFindsEveryChargeStateAtItsMass)
{
    const std::vector<ProteinSpecies> species = protein_sample_species();
    // The sequence file names ubiquitin's residues, and they weigh what ubiquitin weighs.
    SequenceFile seq;
    std::string error;
    ASSERT_EQ(read_sequence_file(file("ubiquitin.seq"), seq, error), 0) << error;
    EXPECT_EQ(seq.residues, species[0].residues);
    EXPECT_EQ(seq.stated_length, 76);
    EXPECT_NEAR(species[0].monoisotopic, 8559.6167, 1e-3);

    ScanParams rec = spectrum();
    create_thrash_results();
    ThrashOptions o;
    o.begin_mz = 500;
    o.end_mz = 1100;
    RowSink sink;
    run_thrash(rec, o, *table_, sink);
    std::map<std::pair<std::string, int>, int> found;
    for (const ThrashRow& r : sink.rows) {
        bool known = false;
        for (const ProteinSpecies& s : species)
            for (int z : s.charges)
                if (r.charge == z &&
                    std::fabs(r.mono_mass - s.monoisotopic) < 2e-6 * s.monoisotopic) {
                    ++found[{s.name, z}];
                    known = true;
                }
        EXPECT_TRUE(known) << r.charge << "+ mono mass " << r.mono_mass;
    }
    for (const ProteinSpecies& s : species)
        for (int z : s.charges)
            EXPECT_EQ((found[{s.name, z}]), 1) << s.name << " " << z << "+";
}

// Mass Determination on the 10+ cluster, bracketed as the README's step does, and the Well
// Resolved deconvolution of the window that shows it.
TEST_F(ProteinSample, MassDeterminationAndDeconvolutionOfTheTenPlusCluster)
{
    const ProteinSpecies u = protein_sample_species().front();
    ScanParams rec = spectrum();
    const MassResult m = mass_from_bracket(rec, 856.4, 858.4, *table_, MassOptions{});
    EXPECT_EQ(m.z, 10);
    EXPECT_NEAR(m.mono_mass, u.monoisotopic, 2e-6 * u.monoisotopic);
    EXPECT_GT(m.rl, 0.9);

    const double a = SMass_toPt(856.4, rec), b = SMass_toPt(858.4, rec);
    const SpectrumRegion region = build_region(rec, std::min(a, b), std::max(a, b), AXIS_MASS);
    const ChargeDeconvResult d = charge_deconvolution(region, ChargeDeconvOptions{});
    ASSERT_EQ(d.status, ChargeDeconvStatus::done);
    ASSERT_FALSE(d.labels.empty());
    EXPECT_EQ(d.labels.front().charge, 10);
    const auto top = std::max_element(d.heights.begin(), d.heights.end()) - d.heights.begin();
    // The tallest point of the neutral-mass spectrum is one of ubiquitin's isotope peaks.
    const double mass = d.masses[static_cast<std::size_t>(top)];
    EXPECT_NEAR(mass, u.average, 3.0);
}

}  // namespace
