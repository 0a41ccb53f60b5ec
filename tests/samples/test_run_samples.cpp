// The batch, remote-job, sequence and H/D samples, written into a scratch folder and read back
// through the program's own readers and cores: what their README steps rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "acqview/acqview_state.h"
#include "acqview/sequence_reader.h"
#include "acqview/waveform_rules.h"
#include "batch/batch_autocal.h"
#include "batch/batch_hd.h"
#include "batch/batch_peak_search.h"
#include "batch/batch_run.h"
#include "batch/job_params.h"
#include "batch/job_scan.h"
#include "batch/xlsx_sheet.h"
#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_files.h"
#include "datafiles/tavix_reader.h"
#include "platform/base/popup_responder.h"
#include "process/process_chain.h"
#include "run_samples.h"
#include "sample_data.h"
#include "sequence_samples.h"

namespace fs = std::filesystem;

namespace {

std::string text_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SampleRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new ScratchDir;
        written_ = write_run_samples(dir_->path()) && write_sequence_samples(dir_->path());
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(written_);
        winzip_on = 0;
        temp_dir.clear();
        datafiles_hooks() = DatafilesHooks{};
    }
    void TearDown() override { datafiles_hooks() = DatafilesHooks{}; }
    static std::string file(const std::string& name) { return dir_->path() + "/" + name; }

    PopupResponder popups;
    static ScratchDir* dir_;
    static bool written_;
};
ScratchDir* SampleRuns::dir_ = nullptr;
bool SampleRuns::written_ = false;

// The daemon's root: one user's input folder whose two jobs the job scan takes, the older (the
// petroleum job) first, each with its parameter file read without a line ignored.
TEST_F(SampleRuns, RemoteJobsAreTakenFromTheUsersInputFolder)
{
    const std::string root = file("remote/root");
    const std::string input = root + "/Petro Incoming/" + sample_remote_user;
    const std::vector<JobFolder> folders = {{sample_remote_user, input}};
    JobScan scan;
    int waiting = 0;
    EXPECT_FALSE(scan.next(folders, waiting));  // files must stay unchanged over two looks
    std::vector<std::string> taken;
    for (int look = 0; look < 3; ++look)
        if (const auto job = scan.next(folders, waiting)) {
            taken.push_back(job->name);
            EXPECT_EQ(job->user, sample_remote_user);
            EXPECT_TRUE(fs::is_regular_file(job->txt_path));
            scan.mark_handled(job->dat_path);
        }
    EXPECT_EQ(taken, (std::vector<std::string>{std::string(sample_remote_good_job) + ".dat",
                                               std::string(sample_remote_failing_job) + ".dat"}));
    EXPECT_TRUE(jobs_of_unknown_users(root + "/Petro Incoming", {sample_remote_user}).empty());

    const std::string job = text_of(input + "/" + sample_remote_good_job + ".txt");
    const JobParams params = parse_job_params(job, [](JobField) { return JobValueRange{0, 1000}; });
    EXPECT_TRUE(params.ignored.empty());
    ASSERT_FALSE(params.values.empty());
    EXPECT_EQ(params.values.front().field, JobField::MODE);
    EXPECT_EQ(params.values.front().value, 1);  // magnitude
    EXPECT_NE(job.find(kClassFilterKey), std::string::npos);
}

// The petroleum job's transient holds its ions where its header's law, 0.4 ppm off, puts them:
// within the 1 ppm the daemon's calibration matches, on an allowed class's series.
TEST_F(SampleRuns, RemoteTransientHoldsItsIonsWithinTheCalibrationLimit)
{
    EXPECT_EQ(sample_remote_calibration_series().rfind("N1 DBE", 0), 0u)
        << sample_remote_calibration_series();
    const std::vector<SampleRemoteIon> ions = sample_remote_ions();
    ASSERT_GT(ions.size(), 150u);
    ScanParams sp;
    ASSERT_EQ(Get_Tavix_Data(file(std::string("remote/root/Petro Incoming/") + sample_remote_user +
                                  "/" + sample_remote_good_job + ".dat"),
                             &sp),
              0);
    ASSERT_EQ(sp.points, sample_remote_points);
    ProcessSettings settings;
    settings.apodization = 3;
    settings.zero_fills = 2;
    ASSERT_EQ(Process_Data(&sp, settings), process_done);
    BatchSearchSettings search;
    search.low_mz = 300;
    search.high_mz = 700;
    search.relative_thresholds = 1;
    search.peak_threshold = 0.5;
    search.noise_threshold = 0.2;
    const BatchSearchResult found = batch_find_peaks(sp, search);
    ASSERT_GT(found.count, 100);
    // The ten tallest ions each have a peak 0.4 ppm above them, give or take 0.3 ppm.
    std::vector<SampleRemoteIon> tallest = ions;
    std::sort(tallest.begin(), tallest.end(),
              [](const auto& a, const auto& b) { return a.height > b.height; });
    for (std::size_t i = 0; i < 10; ++i) {
        const double mz = tallest[i].mz;
        double best = 1e9;
        for (const BatchListItem& p : found.items)
            best = std::min(best, std::fabs((p.mz - mz) / mz * 1e6 - sample_remote_header_ppm));
        EXPECT_LT(best, 0.3) << tallest[i].formula;
    }
}

// View > Halvoran Experiment Script on the data file, and on the ".exp" file: the same eight
// events, both waveforms in single blocks of the generator's memory.
TEST_F(SampleRuns, SequenceShowsItsEventsAndWaveformSizes)
{
    ScanParams record;
    ASSERT_EQ(Get_Tavix_Data(file("sequence/msms.dat"), &record), 0);
    ASSERT_EQ(record.points, sample_sequence_points);
    for (const char* name : {"sequence/msms.dat", "sequence/msms.exp"}) {
        SCOPED_TRACE(name);
        std::string path = file(name);
        SequenceViewing viewing(record.bandwidth);
        digitizer = {1, 1, 0};
        double version = 3;
        ASSERT_EQ(LoadTavixScript(path, version, 1, viewing), 0);
        ASSERT_EQ(LoadTavixScript(path, version, 0, viewing), 0);
        EXPECT_TRUE(popups.log().empty());
        EXPECT_EQ(experiment_script.experiment_count, sample_sequence_experiments);
        ASSERT_EQ(experiment_script.loops.size(), 1u);
        ASSERT_EQ(experiment_script.loops[0].tables.size(), 1u);
        const std::vector<SequenceEvent>& events = experiment_script.loops[0].tables[0].events;
        const std::vector<SampleSequenceEvent> expected = sample_sequence_events();
        ASSERT_EQ(events.size(), expected.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].label, expected[i].label);
            EXPECT_EQ(events[i].excite.has_value(), expected[i].kind == "excite") << i;
            EXPECT_EQ(events[i].detect.has_value(), expected[i].kind == "detect") << i;
        }
        EXPECT_EQ(events[1].voltages[0], 2.5f);
        EXPECT_EQ(events[0].triggers[0], 1);
        // The label sections are read from data files of version 4 on.
        if (fs::path(path).extension() == ".dat")
            EXPECT_EQ(experiment_script.voltage_labels[0], "Source");
        const SequenceEvent& sori = events[3];
        EXPECT_EQ(sori.excite->mode, excite_single_frequency);
        EXPECT_EQ(sori.excite->loops, sample_sori_loops);
        EXPECT_EQ(Compute_Wave_Size(sori), 20000);
        EXPECT_DOUBLE_EQ(sori.time, sample_sori_loops * sample_sori_length);
        const SequenceEvent& chirp = events[5];
        EXPECT_EQ(chirp.excite->mode, excite_chirp);
        EXPECT_EQ(Compute_Wave_Size(chirp), 50000);
        EXPECT_DOUBLE_EQ(chirp.excite->length, 0.002);
        EXPECT_DOUBLE_EQ(chirp.time, 0.002);
        const SequenceEvent& detect = events[7];
        EXPECT_EQ(detect.detect->data_count, sample_sequence_points);
        EXPECT_EQ(detect.detect->bandwidth, record.bandwidth);
        const MemoryCheck memory = Check_Total_Mem_Use(experiment_script);
        EXPECT_EQ(memory.result, 0);
        EXPECT_FALSE(memory.memory_error);
        EXPECT_FALSE(memory.over_64k);
        EXPECT_EQ(memory.waves_available, 14);
        EXPECT_TRUE(memory.messages.empty());
    }
}

// "Load HD Directory" on hd/tree takes the four scans in day, exchange-time order, each a packed
// transient of the peptide; Import File reads the workbook's three targets.
TEST_F(SampleRuns, HdTreeAndItsWorkbookOfTargets)
{
    const std::string tree = file("hd/tree");
    HdListOptions options;
    options.pattern = hd_file_pattern(true, false, false);
    options.selected_only = true;  // scans 6 to 10, the panel's default
    const int days = static_cast<int>(getNumDir(tree).size());
    EXPECT_EQ(days, 2);
    HdFileList list = BuildFileList(tree, days, options);
    EXPECT_TRUE(list.without_scan.empty());
    SortFileList(list.files);
    std::vector<std::string> expected;
    for (const SampleHdScan& s : sample_hd_scans())
        expected.push_back(tree + "/" + s.path);
    EXPECT_EQ(list.files, expected);

    // The undeuterated scan: the 2+ ion's monoisotopic peak where the peptide's formula puts it.
    ScratchDir unpacked;
    ASSERT_EQ(unzip1(expected.front(), unpacked.path(), "scan.dat"), 0);
    ScanParams sp;
    ASSERT_EQ(Get_Tavix_Data(unpacked.file("scan.dat"), &sp), 0);
    EXPECT_EQ(sp.points, sample_hd_points);
    ProcessSettings settings;
    ASSERT_EQ(Process_Data(&sp, settings), process_done);
    BatchSearchSettings search;
    search.low_mz = 640;
    search.high_mz = 660;
    search.relative_thresholds = 1;
    search.peak_threshold = 5;
    const BatchSearchResult found = batch_find_peaks(sp, search);
    ASSERT_GT(found.count, 0);
    const auto top = std::max_element(
        found.items.begin(), found.items.end(),
        [](const BatchListItem& a, const BatchListItem& b) { return a.height < b.height; });
    EXPECT_NEAR(top->mz, sample_hd_mz(2), 3e-6 * sample_hd_mz(2));

    const SheetReadResult book = read_xlsx_first_sheet_file(file("hd/targets.xlsx"));
    ASSERT_TRUE(book.ok) << book.reason;
    const HdSheetTargets targets = read_sheet_targets(book.grid);
    const std::vector<SampleHdTarget> truth = sample_hd_targets();
    ASSERT_EQ(targets.min_mz.size(), truth.size());
    EXPECT_TRUE(targets.skipped_rows.empty());
    for (std::size_t i = 0; i < truth.size(); ++i) {
        EXPECT_EQ(targets.sequence.at(i).label, truth[i].label);
        EXPECT_EQ(targets.min_mz[i].value, truth[i].min_mz);
        EXPECT_EQ(targets.max_mz[i].value, truth[i].max_mz);
        EXPECT_EQ(targets.error[i].value, truth[i].tolerance);
        EXPECT_EQ(targets.max_charge[i].value, truth[i].charge);
    }
    // The first target, as read from the workbook, finds the scan's 2+ envelope among the peaks
    // the search found, at the peptide's m/z.
    std::vector<HdPeak> peaks;
    for (const BatchListItem& item : found.items)
        peaks.push_back({item.mz, item.height});
    HdTarget target;
    target.min_mz = targets.min_mz[0].value;
    target.max_mz = targets.max_mz[0].value;
    target.max_charge = static_cast<int>(targets.max_charge[0].value);
    target.tolerance = targets.error[0].value;
    HdEnvelope envelope;
    ASSERT_TRUE(hd_find_envelope(peaks, target, envelope));
    EXPECT_EQ(envelope.charge, 2);
    EXPECT_GT(envelope.peaks, 2);
}

// The deuterons each scan of hd/tree took up, as the H/D batch reads them from its peak lists with
// the panel's search settings, at the default tolerance and a wider one.
TEST_F(SampleRuns, HdTreeUptakeIsTheOneItWasMadeWith)
{
    std::vector<std::vector<HdPeak>> lists;
    for (const SampleHdScan& s : sample_hd_scans()) {
        ScratchDir unpacked;
        ASSERT_EQ(unzip1(file("hd/tree/" + s.path), unpacked.path(), "scan.dat"), 0);
        ScanParams sp;
        ASSERT_EQ(Get_Tavix_Data(unpacked.file("scan.dat"), &sp), 0);
        ProcessSettings settings;
        ASSERT_EQ(Process_Data(&sp, settings), process_done);
        std::vector<HdPeak> peaks;
        for (const BatchListItem& item : batch_find_peaks(sp, BatchSearchSettings{}).items)
            peaks.push_back({item.mz, item.height});
        lists.push_back(std::move(peaks));
    }
    for (const double tolerance : {2.0, 5.0}) {
        SCOPED_TRACE(tolerance);
        HdTarget target;
        target.min_mz = 645;
        target.max_mz = 660;
        target.max_charge = 3;
        target.tolerance = tolerance;
        std::vector<HdFileFinding> findings;
        for (std::size_t i = 0; i < lists.size(); ++i) {
            HdEnvelope e;
            EXPECT_TRUE(hd_find_envelope(lists[i], target, e));
            findings.push_back({sample_hd_scans()[i].path, 0, {e}});
        }
        const std::vector<std::vector<std::string>> rows = hd_result_rows(findings);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i][8], "2");
            EXPECT_NEAR(std::stod(rows[i][3]), sample_hd_scans()[i].deuterons, 0.2) << rows[i][0];
        }
    }
}

}  // namespace
