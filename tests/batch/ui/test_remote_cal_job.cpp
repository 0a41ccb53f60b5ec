// A remote job through ProcessPetroDravo with its real steps, on the petroleum transient whose
// file calibration (A and B) is 3 ppm off: it calibrates on the dominant class, and its final
// peaks lie on the generated masses; with every class box off it fails with -2. A file 30 ppm
// off has no calibrant within the 5 ppm limit: the job fails with -11 instead of passing
// uncalibrated.
#include "../remote_job_fixture.h"
#include "batch/batch_peak_list.h"
#include "batch/batch_state.h"
#include "batch/remote_job_files.h"
#include "batch/ui/batch_petro_commands.h"
#include "batch/ui/remote_job.h"
#include "datafiles/conversions.h"
#include "formula/formula_state.h"
#include "panels/batchpetro.h"
#include "panels/dadereri.h"
#include "panels/phase_optimize.h"
#include "panels/remote.h"
#include "phase/ui/phase_optimize_panel.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/popup_responder.h"
#include "platform/base/text.h"
#include "platform/ui/ui.h"
#include "remote_job_test.h"
#include "shell/shell_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class RemoteCalJob : public RemoteJobTest {
protected:
    void SetUp() override
    {
        RemoteJobTest::SetUp();
        if (HasFatalFailure())
            return;
        use_site({"Processed Petro"});
        shell_settings.autocal_error_limit = 5.0;
        saved_status = remote_job_steps().UpdatePDaemonStatus;
    }

    void TearDown() override
    {
        remote_job_steps().UpdatePDaemonStatus = saved_status;
        if (wrapped)
            remote_job_steps().AssignMolForms = saved_assign;
        RemoteJobTest::TearDown();
    }

    // The petroleum transient with the file's calibration `ppm` off the law its ions were
    // placed by.
    std::string write_job(double ppm)
    {
        std::string path = (dir / "job.dat").string();
        EXPECT_TRUE(write_remote_job_file(path, ppm));
        return path;
    }

    // The job's settings: the transform, the search, the element limits and the class boxes.
    void settings(bool absorption, int calibration_type, bool classes_on)
    {
        set_ctrl_val(pd, PDRAVO_FILENAME, "job.dat");
        set_ctrl_index(pd, PDRAVO_USER, 0);
        set_ctrl_val(pd, PDRAVO_MODE, absorption ? 2 : 1);
        set_ctrl_val(pd, PDRAVO_BASELINE, 0);
        // The windows a lab takes: an absorption job gets the half window at most, a magnitude
        // job the full one, whose spectrum then has no side lobes to search through.
        set_ctrl_val(pd, PDRAVO_APOD, absorption ? 1 : 2);
        // An absorption peak without a zero fill spans about 1.3 points and its parabola apex
        // scatters by 0.45 ppm; one fill brings that down to 0.05 ppm. The magnitude peak is
        // wide enough without.
        set_ctrl_val(pd, PDRAVO_FILLS, absorption ? 1 : 0);
        set_ctrl_val(pd, PDRAVO_TRUNC, 0);
        set_ctrl_val(opt, PHASEOPT_SILENT, 1);
        set_ctrl_val(pd, PDRAVO_STARTMASS, 300.0);
        set_ctrl_val(pd, PDRAVO_ENDMASS, 700.0);
        set_ctrl_val(pd, PDRAVO_CALMAIN, calibration_type);
        const std::pair<int, int> limits[] = {
            {PDRAVO_CMIN, 1}, {PDRAVO_CMAX, 100}, {PDRAVO_HMIN, 1}, {PDRAVO_HMAX, 200},
            {PDRAVO_NMIN, 0}, {PDRAVO_NMAX, 1},   {PDRAVO_OMIN, 0}, {PDRAVO_OMAX, 2},
            {PDRAVO_SMIN, 0}, {PDRAVO_SMAX, 2}};
        for (const auto& [control, value] : limits)
            set_ctrl_val(pd, control, value);
        set_ctrl_val(pd, PDRAVO_AUTOCALERR, 5.0);
        set_ctrl_val(pd, PDRAVO_AUTOCALERR2, 2.0);
        for (int box :
             {PDRAVO_HC,  PDRAVO_S1,  PDRAVO_S2,  PDRAVO_S1O1, PDRAVO_N1,     PDRAVO_N1O2,
              PDRAVO_O1,  PDRAVO_O2,  PDRAVO_O3,  PDRAVO_O4,   PDRAVO_O5,     PDRAVO_O6,
              PDRAVO_O7,  PDRAVO_O8,  PDRAVO_O9,  PDRAVO_O10,  PDRAVO_O11,    PDRAVO_O12,
              PDRAVO_O13, PDRAVO_O14, PDRAVO_O15, PDRAVO_O16,  PDRAVO_N4V1O4, PDRAVO_N4NI1})
            set_ctrl_val(pd, box, 0);
        // The fixture's most abundant ions are hydrocarbons.
        if (classes_on)
            set_ctrl_val(pd, PDRAVO_HC, 1);
    }

    // Runs the job; the peaks the assignment saw (m/z and S/N) are kept. Without bypass the
    // job's files are moved and reported.
    int run(const std::string& path, int bypass = 1)
    {
        if (!wrapped) {
            wrapped = true;
            saved_assign = remote_job_steps().AssignMolForms;
        }
        const auto assign = saved_assign;
        remote_job_steps().AssignMolForms = [this, assign](int filter) {
            const int r = assign ? assign(filter) : 0;
            for (const KendrickList* list : {&odd_kendrick, &even_kendrick})
                for (const KendrickRecord& k : list->array)
                    seen.push_back({k.mz, k.sn});
            return r;
        };
        return ProcessPetroDravo(path, 0, 0, "", 0, 0, bypass);
    }

    // The ppm errors of the peaks above S/N 20 against the generated ions they stand for.
    struct Errors {
        double mean = 0, rms = 0;
        int count = 0;
    };
    Errors errors() const
    {
        const std::vector<ChirpIon>& ions = remote_job_fixture().ions;
        Errors e;
        double sum = 0, squares = 0;
        for (const auto& [mz, sn] : seen) {
            if (sn <= 20)
                continue;
            double nearest = 1e9;
            for (const ChirpIon& ion : ions)
                if (std::fabs(mz - ion.mz) < std::fabs(nearest))
                    nearest = mz - ion.mz;
            const double ppm = nearest / mz * 1e6;
            // Not one of the generated ions (a side lobe of one).
            if (std::fabs(ppm) > 20)
                continue;
            sum += ppm;
            squares += ppm * ppm;
            ++e.count;
        }
        if (e.count > 0) {
            e.mean = sum / e.count;
            e.rms = std::sqrt(squares / e.count);
        }
        return e;
    }

    struct Seen {
        double mz;
        float sn;
    };
    std::vector<Seen> seen;
    std::function<int(int)> saved_assign;
    std::function<void(const std::string&)> saved_status;
    bool wrapped = false;
};

}  // namespace

TEST_F(RemoteCalJob, MagnitudeJobCalibratesNormallyAndWalking)
{
    const std::string path = write_job(3.0);
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        seen.clear();
        settings(false, type, true);
        EXPECT_EQ(run(path), 0);
        const Errors e = errors();
        EXPECT_EQ(e.count, static_cast<int>(remote_job_fixture().ions.size()));
        EXPECT_LT(e.rms, 0.5) << "mean " << e.mean;
    }
    // Every class box off: no calibration class, code -2, no assignment.
    seen.clear();
    settings(false, 0, false);
    EXPECT_EQ(run(path), -2);
    EXPECT_TRUE(seen.empty());
}

TEST_F(RemoteCalJob, AbsorptionJobCalibratesNormallyAndWalking)
{
    const std::string path = write_job(3.0);
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        seen.clear();
        settings(true, type, true);
        EXPECT_EQ(run(path), 0);
        const Errors e = errors();
        EXPECT_EQ(e.count, static_cast<int>(remote_job_fixture().ions.size()));
        EXPECT_LT(e.rms, 0.5) << "mean " << e.mean;
    }
}

// The calculator, searching 50 ppm wide, names the dominant series' hydrocarbon formula, but the
// file's law puts every peak of its CH2 ladder 30 ppm off, beyond the program's 5 ppm
// calibration error limit: the calibration table keeps no row, nothing can be applied, and the
// job fails with -11 and its report in the fail folder before any formula is assigned.
TEST_F(RemoteCalJob, JobWithoutCalibrantsWithinTheLimitFails)
{
    namespace fs = std::filesystem;
    use_site({"Petro Incoming", "Processed Petro", "Petro Failed"});
    const fs::path root = dir / "root";
    const fs::path in = root / "Petro Incoming" / "ana";
    ASSERT_TRUE(write_remote_job_file((in / "job.dat").string(), 30.0));
    std::ofstream(in / "job.txt", std::ios::binary) << "Analysis Mode=1\r\n";
    settings(false, 0, true);
    set_ctrl_val(pd, PDRAVO_AUTOCALERR, 50.0);
    std::vector<std::string> statuses;
    remote_job_steps().UpdatePDaemonStatus = [&statuses](const std::string& s) {
        statuses.push_back(s);
    };

    EXPECT_EQ(run((in / "job.dat").string(), 0), kJobNotCalibrated);
    const auto at = std::find(statuses.begin(), statuses.end(), "Begin UpdatePeakListCalNormal");
    ASSERT_NE(at, statuses.end());
    ASSERT_NE(at + 1, statuses.end());
    EXPECT_EQ(at[1], "Failed error 11");
    EXPECT_TRUE(seen.empty()) << "no assignment";

    auto names = [](const fs::path& folder) {
        std::vector<std::string> out;
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder))
                out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names(root / "Petro Failed" / "ana"),
              (std::vector<std::string>{"job.dat", "job.jpg", "job.txt", "job_err0r.txt"}));
    EXPECT_TRUE(names(root / "Processed Petro" / "ana").empty());
    EXPECT_TRUE(names(in).empty());
    std::ifstream report(root / "Petro Failed" / "ana" / "job_err0r.txt", std::ios::binary);
    std::stringstream text;
    text << report.rdbuf();
    EXPECT_EQ(text.str(), "Error Code = -11\r\nThe calibration series had too few peaks within "
                          "the calibration error limit.\r\n");
}

namespace {

// The rows of a ".pks" list: m/z and relative height.
std::vector<std::pair<double, double>> peak_list_rows(const std::string& path)
{
    std::vector<std::pair<double, double>> rows;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool body = false;
    while (std::getline(in, line)) {
        if (line.find("Peak Location") != std::string::npos) {
            body = true;
            continue;
        }
        double mz = 0, height = 0;
        if (body && std::sscanf(line.c_str(), "%lf %lf", &mz, &height) == 2)
            rows.emplace_back(mz, height);
    }
    return rows;
}

// The "Rel. Abundance" column of a Kendrick CSV.
std::vector<double> csv_abundances(const std::string& path)
{
    std::vector<double> values;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line) && line.find("Rel. Abundance") == std::string::npos) {
    }
    EXPECT_FALSE(in.eof()) << path << " has no relative-abundance column";
    while (std::getline(in, line)) {
        int number = 0;
        double mz = 0, abundance = 0;
        if (std::sscanf(line.c_str(), "%d,%lf,%lf", &number, &mz, &abundance) == 3)
            values.push_back(abundance);
    }
    return values;
}

double largest(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

}  // namespace

// A magnitude job's relative abundances (its ".pks" list and both CSVs) are those the petroleum
// batch lists for the same file, whether the file's header holds its excitation script or not;
// without one the job's window (and so its picture) shows the job's Start to End Mass, not the
// far end of the spectrum.
TEST_F(RemoteCalJob, RelativeAbundancesAgreeWithThePetroleumBatchWithAndWithoutAScript)
{
    namespace fs = std::filesystem;
    const fs::path out = dir / "root" / "Processed Petro" / "ana";

    // The petroleum batch on the file, over the job's range, with the job's window.
    const std::string batch_file = (dir / "batch.dat").string();
    ASSERT_TRUE(write_remote_job_file(batch_file, 0.0, false));
    set_ctrl_val(parent, PARENT_PETRO, 1);
    {
        PopupResponder popups;
        BatchPetroCallback(0, PARENTMENU_FILE_BATCH_PETRO, nullptr, 0);
        ASSERT_GT(batchpetro_panel, 0);
        const int b = batchpetro_panel;
        set_ctrl_val(b, BATCHPETRO_FPSTART, 300.0);
        set_ctrl_val(b, BATCHPETRO_FPEND, 700.0);
        set_ctrl_val(b, BATCHPETRO_APODIZE, 3);
        set_ctrl_val(b, BATCHPETRO_ZEROFILL, 0);
        set_ctrl_val(b, BATCHPETRO_TRUNCATE, 0);
        set_ctrl_val(b, BATCHPETRO_AUTOCAL, 0);
        popups.files({batch_file});
        StartPetroBatch(b, BATCHPETRO_OK, EVENT_COMMIT, nullptr, 0, 0);
        discard_panel(batchpetro_panel);
        batchpetro_panel = 0;
    }
    const auto batch_rows = peak_list_rows(batch_peak_list_name(batch_file, 0, 0));
    ASSERT_GE(batch_rows.size(), remote_job_fixture().ions.size() / 2);
    double batch_largest = 0;
    for (const auto& [mz, h] : batch_rows)
        batch_largest = std::max(batch_largest, h);
    EXPECT_NEAR(batch_largest, 100.0, 0.5);

    for (const bool script : {true, false}) {
        SCOPED_TRACE(script ? "with a script" : "without a script");
        const std::string path = (dir / "job.dat").string();
        ASSERT_TRUE(write_remote_job_file(path, 0.0, script));
        settings(false, 0, true);
        for (int box : {PDRAVO_PLISTSAVE, PDRAVO_KENDRICKSAVE, PDRAVO_SAVEASSIGNED})
            set_ctrl_val(pd, box, 1);
        double view_low = 0, view_high = 0;
        remote_job_steps().UpdatePDaemonStatus = [&](const std::string& status) {
            if (status != "Begin PeakPicking" || phased_data < 0)
                return;
            const DataRecord& r = panels[phased_data];
            const double a = SPt_tomass(r.home_min, r.spectrum);
            const double z = SPt_tomass(r.home_max, r.spectrum);
            view_low = std::min(a, z);
            view_high = std::max(a, z);
        };
        ASSERT_EQ(run(path), 0);
        // The window holds the job's band: the excited one, or Start to End Mass.
        EXPECT_LE(view_low, 300.5);
        EXPECT_GE(view_high, 699.5);
        if (!script) {
            EXPECT_NEAR(view_low, 300.0, 0.5);
            EXPECT_NEAR(view_high, 700.0, 0.5);
        }

        const auto rows = peak_list_rows((out / "job.pks").string());
        ASSERT_FALSE(rows.empty());
        double job_largest = 0;
        int compared = 0, disagree = 0;
        std::string first_disagreement;
        for (const auto& [mz, h] : rows) {
            job_largest = std::max(job_largest, h);
            // The same peak in the batch's list (the job calibrates, the batch does not).
            for (const auto& [bmz, bh] : batch_rows) {
                if (std::fabs(bmz - mz) / mz * 1e6 > 5 || bh < 5)
                    continue;
                ++compared;
                if (!(std::fabs(h - bh) <= 0.3 + 0.02 * bh) && disagree++ == 0)
                    first_disagreement = c_sprintf("m/z %.4f: job %g %%, batch %g %%", mz, h, bh);
                break;
            }
        }
        EXPECT_EQ(disagree, 0) << first_disagreement;
        EXPECT_GE(compared, 50);
        EXPECT_NEAR(job_largest, 100.0, 0.5);
        for (const char* csv : {"job_preprocessed.csv", "job_processed.csv"}) {
            const std::vector<double> a = csv_abundances((out / csv).string());
            ASSERT_FALSE(a.empty()) << csv;
            EXPECT_NEAR(largest(a), 100.0, 0.5) << csv;
        }
        std::printf("%s: largest relative abundance %.3f %% in the job's list (%d peaks matched "
                    "the batch's, whose largest is %.3f %%)\n",
                    script ? "with a script" : "without a script", job_largest, compared,
                    batch_largest);
    }
}
