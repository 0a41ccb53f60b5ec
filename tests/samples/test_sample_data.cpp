// scripts/sample-data into a scratch folder, then every sample through the program's own readers.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "datafiles/archive.h"
#include "datafiles/bruker_reader.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/lcms_series.h"
#include "datafiles/tavix_files.h"
#include "datafiles/tavix_reader.h"
#include "datafiles/thermo_raw.h"
#include "peaks/reference_list.h"
#include "phase/phasing_run.h"
#include "platform/base/popup_responder.h"
#include "sample_data.h"

namespace {

// Runs `bash scripts/sample-data [option] folder` with the generator built beside this test (or
// `tool`); its exit status.
int run_script(const std::string& folder, const std::string& option = "",
               const std::string& tool = TAVIX_SAMPLE_DATA_TOOL)
{
    setenv("TAVIX_SAMPLE_DATA_TOOL", tool.c_str(), 1);
    std::string bash = "bash", script = TAVIX_SAMPLE_DATA_SCRIPT, opt = option, out = folder;
    std::vector<char*> argv = {bash.data(), script.data()};
    if (!opt.empty())
        argv.push_back(opt.data());
    argv.push_back(out.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "bash", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// |sum x[n] e^(-2 pi i f n dt)|^2 / N^2: the power of the transient at one frequency.
double power_at(const std::vector<float>& x, double freq, double bandwidth)
{
    const double w = 2.0 * std::numbers::pi * freq / (2.0 * bandwidth);
    std::complex<double> sum = 0, turn = 1;
    const std::complex<double> step = std::polar(1.0, -w);
    for (std::size_t n = 0; n < x.size(); ++n) {
        sum += static_cast<double>(x[n]) * turn;
        turn *= step;
        if (n % 4096 == 0)
            turn /= std::abs(turn);  // keep the phasor on the unit circle
    }
    return std::norm(sum) / (static_cast<double>(x.size()) * static_cast<double>(x.size()));
}

class SampleData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new ScratchDir;
        script_status_ = run_script(dir_->path() + "/samples");
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(script_status_, 0);
        winzip_on = 0;
        temp_dir.clear();
        phasing_mode = 0;
        datafiles_hooks() = DatafilesHooks{};
    }
    void TearDown() override { datafiles_hooks() = DatafilesHooks{}; }
    static std::string file(const std::string& name) { return dir_->path() + "/samples/" + name; }

    PopupResponder popups;
    static ScratchDir* dir_;
    static int script_status_;
};
ScratchDir* SampleData::dir_ = nullptr;
int SampleData::script_status_ = -1;

TEST_F(SampleData, CalibrantHoldsItsIonsUnderASlightlyWrongCalibration)
{
    ScanParams rec;
    ASSERT_EQ(Get_Tavix_Data(file("calibration/calibrant.dat"), &rec), 0);
    EXPECT_TRUE(popups.log().empty());
    ASSERT_EQ(rec.points, 1 << 20);
    ASSERT_EQ(rec.data.size(), std::size_t{1} << 20);
    EXPECT_EQ(rec.bandwidth, sample_bandwidth);
    EXPECT_NEAR(rec.cal_a, sample_header_a, 1e-3);
    EXPECT_NEAR(rec.cal_b, sample_header_b, 1e-3);
    EXPECT_EQ(rec.trap_voltage, sample_trap_voltage);
    EXPECT_EQ(rec.detect_time, 12.5);

    // The largest cluster turns where the true calibration puts it, and nowhere near 40 Hz off.
    const double mz = sample_natfa_mz(3);
    const double f = sample_frequency_of(mz);
    EXPECT_GT(power_at(rec.data, f, rec.bandwidth),
              100.0 * power_at(rec.data, f + 40.0, rec.bandwidth));
    // The header's calibration puts it a little away: there is something to calibrate, within
    // the 1 ppm in which a reference list is matched.
    const double header_mz = sample_header_a / f + sample_header_b * sample_trap_voltage / (f * f);
    const double ppm = (header_mz - mz) / mz * 1e6;
    EXPECT_GT(std::fabs(ppm), 0.3);
    EXPECT_LT(std::fabs(ppm), 0.8);

    std::vector<double> masses;
    ASSERT_EQ(read_reference_list(file("calibration/calibrant.ref"), 100, masses), 1);
    ASSERT_EQ(masses.size(), 8u);
    EXPECT_NEAR(masses[0], 158.964029, 1e-6);
    EXPECT_NEAR(masses[3], sample_peptide_mz(3), 1e-6);
}

TEST_F(SampleData, ChirpTransientItsPackedCopyAndTheSedPair)
{
    const SyntheticChirp c = sample_chirp();
    ScanParams chirp;
    ASSERT_EQ(Get_Tavix_Data(file("phase/chirp.dat"), &chirp), 0);
    ASSERT_EQ(chirp.points, c.points);
    EXPECT_EQ(chirp.bandwidth, c.bandwidth);
    EXPECT_EQ(chirp.data, chirp_transient(c));

    // The packed copy unpacks to the same samples.
    ScratchDir unpacked;
    ASSERT_EQ(unzip1(file("phase/chirp.Z"), unpacked.path(), "chirp.dat"), 0);
    ScanParams packed;
    ASSERT_EQ(Get_Tavix_Data(unpacked.file("chirp.dat"), &packed), 0);
    EXPECT_EQ(packed.data, chirp.data);

    // The SED pair: the same detection, its partner a quarter turn on.
    ScanParams partner;
    datafiles_hooks().open_sed_pair = [&partner](ScanParams& first, SedPartner& p) {
        partner = std::move(p.params);
        return p.read(partner, first);
    };
    ScanParams first;
    ASSERT_EQ(Get_Tavix_Data(file("phase/sed_pair.dat"), &first), 0);
    EXPECT_EQ(first.sed, 1);
    EXPECT_EQ(first.data, chirp.data);
    ASSERT_EQ(partner.data.size(), static_cast<std::size_t>(c.points));
    SyntheticChirp quarter = c;
    quarter.model.constant += std::numbers::pi / 2.0;
    EXPECT_EQ(partner.data, chirp_transient(quarter));
}

// The README's phasing step: "Zoom to Excite Conditions" and the right-hand Go (extra point on)
// give the sample's phase constant.
TEST_F(SampleData, ChirpPhasesToItsConstantWithGo)
{
    ScanParams chirp;
    ASSERT_EQ(Get_Tavix_Data(file("phase/chirp.dat"), &chirp), 0);
    PhasingRunSettings go;
    go.process_mode = 2;
    go.zoom_to_excite = 1;
    go.extra_point = 1;
    go.unattended = true;
    PhasingRunResult r;
    ASSERT_EQ(run_automatic_phasing(&chirp, nullptr, nullptr, go, {}, &r), phasing_done);
    ASSERT_TRUE(r.absorption_run);
    EXPECT_NEAR(r.degrees, sample_chirp().model.constant * 180 / std::numbers::pi, 1.0);
    EXPECT_NEAR(r.delay, sample_chirp().model.delay, 1e-12);
}

TEST_F(SampleData, BrukerSetAndThermoConversion)
{
    ScanParams tavix;
    ASSERT_EQ(Get_Tavix_Data(file("calibration/calibrant.dat"), &tavix), 0);
    ScanParams bruker;
    ASSERT_EQ(Get_Bruker_Data(file("instruments/calibrant/1"), &bruker), 0);
    ASSERT_EQ(bruker.points, sample_bruker_points);
    ASSERT_EQ(bruker.data.size(), static_cast<std::size_t>(sample_bruker_points));
    for (int i : {0, 1, 1000, sample_bruker_points - 1})
        EXPECT_NEAR(bruker.data[i], tavix.data[i], 1.0 / bruker_written_scale) << i;
    for (const char* name : {"acqu", "acqus", "fid"})
        EXPECT_TRUE(std::filesystem::is_regular_file(file("instruments/calibrant/1/") + name));

    EXPECT_EQ(std::filesystem::file_size(file("instruments/run.raw")), 0u);
    EXPECT_EQ(GetNumberFilesinRaw(file("instruments/run.raw")), 2);
    ScanParams scan;
    ASSERT_EQ(Get_Xcalibur_Data(file("instruments/run.raw"), &scan, 2), 0);
    const std::vector<double> axis = sample_mzml_axis();
    ASSERT_EQ(scan.points, static_cast<int>(axis.size()));
    EXPECT_EQ(scan.x_axis, axis);
    // The tallest point lies on the largest cluster's monoisotopic peak (n = 3).
    const auto top = std::max_element(scan.data.begin(), scan.data.end()) - scan.data.begin();
    EXPECT_NEAR(scan.x_axis[static_cast<std::size_t>(top)], sample_natfa_mz(3), 0.01);
}

TEST_F(SampleData, LcmsSeriesElutesTwoCompounds)
{
    std::vector<std::string> lists;
    lists.reserve(sample_lcms_scans);
    for (int k = 0; k < sample_lcms_scans; ++k)
        lists.push_back(file("lcms/" + sample_lcms_name(k) + "_Z.pks"));
    ScanParams chrom;
    ASSERT_EQ(Get_Tavix_Lcms_Data(sample_lcms_scans, lists, &chrom), 0);
    EXPECT_TRUE(popups.log().empty());
    ASSERT_EQ(chrom.points, sample_lcms_scans);
    ASSERT_EQ(chrom.x_axis.size(), static_cast<std::size_t>(sample_lcms_scans));
    for (int k = 0; k < sample_lcms_scans; ++k) {
        EXPECT_DOUBLE_EQ(chrom.x_axis[k], sample_lcms_time(k)) << k;
        double sum = 0;
        for (const SampleIon& ion : sample_lcms_ions(sample_lcms_time(k)))
            sum += ion.height;
        EXPECT_NEAR(chrom.data[k], sum, 1e-3 * sum) << k;
    }
    EXPECT_EQ(chrom.lc_files[0], file("lcms/run_001.Z"));

    // The scan behind a point: its detection time is the list's.
    ScratchDir unpacked;
    ASSERT_EQ(unzip1(file("lcms/run_003.Z"), unpacked.path(), "run_003.dat"), 0);
    ScanParams scan;
    ASSERT_EQ(Get_Tavix_Data(unpacked.file("run_003.dat"), &scan), 0);
    EXPECT_EQ(scan.points, sample_lcms_points);
    EXPECT_EQ(scan.detect_time, sample_lcms_time(2));
}

// The generator built again (here a script that runs it: other bytes, the same output) writes
// the same samples wherever and whenever it writes them, so scripts/run leaves the folder alone.
TEST_F(SampleData, AGeneratorBuiltAgainLeavesTheSamplesAlone)
{
    const std::string relinked = dir_->file("relinked.sh");
    std::ofstream(relinked) << "#!/bin/sh\nexec \"" << TAVIX_SAMPLE_DATA_TOOL << "\" \"$@\"\n";
    std::filesystem::permissions(relinked, std::filesystem::perms::owner_all);
    auto generator_line = [] {
        std::ifstream stamp(file(".generated"));
        std::string line;
        std::getline(stamp, line);
        return line;
    };
    const std::string before = generator_line();
    const auto written = std::filesystem::last_write_time(file("calibration/calibrant.dat"));
    ASSERT_EQ(run_script(dir_->path() + "/samples", "--refresh", relinked), 0);
    EXPECT_EQ(std::filesystem::last_write_time(file("calibration/calibrant.dat")), written);
    // The stamp now names this generator: the next run need not write the samples to compare.
    EXPECT_NE(generator_line(), before);
    EXPECT_EQ(generator_line().rfind("generator ", 0), 0u);
}

}  // namespace
