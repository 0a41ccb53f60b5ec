// Qiv and Tirsel files: headers, the value choices, short files and co-adding, with the
// point-count panel answered by the test.
#include "datafiles/converted_binary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "mzml_files.h"
#include "platform/base/popup_responder.h"
#include "tavix_files.h"

namespace {

// Packs the floats as raw bytes in native order, four bytes to a value. memcpy is skipped for an
// empty vector, whose data() may be null.
std::string floats(const std::vector<float>& v)
{
    std::string bytes(v.size() * 4, '\0');
    if (!v.empty())
        std::memcpy(bytes.data(), v.data(), bytes.size());
    return bytes;
}

// Samples of k floats: sample i holds (i, signal i, -i, ...); the signal is 10 + sin(i).
std::vector<float> qiv(float count, float interval, float per_sample, int samples, int k)
{
    // The header holds five floats: the count, the sample interval, the floats per sample, and two
    // zeros.
    std::vector<float> v = {count, interval, per_sample, 0, 0};
    for (int i = 0; i < samples; ++i)
        for (int j = 0; j < k; ++j)
            v.push_back(j == 1 ? static_cast<float>(10 + std::sin(i)) : static_cast<float>(-i - j));
    return v;
}

// Computes the expected signal at sample i the same way qiv writes it, so the checks can compare
// exactly.
float signal(int i) { return static_cast<float>(10 + std::sin(i)); }

class ConvertedBinary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The panel hook records every request, then either cancels with -1 or fills in the test's
        // answer and returns 0.
        datafiles_hooks().choose_converted_layout = [this](const ConvertedChoiceRequest& r,
                                                           ConvertedChoice& c) {
            requests.push_back(r);
            if (cancel)
                return -1;
            c = answer;
            return 0;
        };
    }
    // The hook captures this, so it is cleared before the fixture is destroyed.
    void TearDown() override { datafiles_hooks().choose_converted_layout = nullptr; }

    std::string file(const std::string& name, const std::vector<float>& v)
    {
        write_test_file(dir.file(name), floats(v));
        return dir.file(name);
    }

    ScratchDir dir;
    ConvertedChoice answer;
    bool cancel = false;
    std::vector<ConvertedChoiceRequest> requests;
};

TEST_F(ConvertedBinary, QivHeaderGivesBandwidthAndSampleWidth)
{
    const struct {
        float per_sample_value;
        int k;  // floats per sample in the file
    } cases[] = {{0, 5}, {0.7f, 5}, {3, 3}, {2, 2}, {7.9f, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.per_sample_value);
        const std::string path = file("q.bin", qiv(64, 1e-6f, c.per_sample_value, 64, c.k));
        answer.points = 64;
        answer.display = display_qiv_signal;
        requests.clear();
        PopupResponder popups;
        ScanParams r;
        r.source_kind = source_tavix;
        ASSERT_EQ(Get_Qiv_Data(path, &r), 0);
        EXPECT_TRUE(popups.log().empty());
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].preset_points, 64);
        EXPECT_EQ(requests[0].preset_display, display_qiv_signal);
        EXPECT_TRUE(requests[0].display_locked);
        // A Qiv request presets the header's count and the locked signal display, with
        // pause_seconds 0.3.
        EXPECT_DOUBLE_EQ(requests[0].pause_seconds, 0.3);
        EXPECT_EQ(r.domain, domain_transient);
        // The bandwidth is half the sampling rate: 1 / (2 * 1e-6 s) = 500 kHz.
        EXPECT_NEAR(r.bandwidth, 500000.0, 0.05);
        EXPECT_EQ(r.positive_data, 0);
        ASSERT_EQ(r.points, 64);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(r.data[static_cast<std::size_t>(i)], signal(i)) << i;
    }
}

TEST_F(ConvertedBinary, UnusableQivHeadersAreRefusedBeforeThePanel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float interval, per_sample;
    } cases[] = {
        {"interval 0", 0, 5},     {"interval < 0", -1e-6f, 5}, {"interval NaN", nan, 5},
        {"interval inf", inf, 5}, {"k 1", 1e-6f, 1},           {"k 1.9", 1e-6f, 1.9f},
        {"k < 0", 1e-6f, -3},     {"k NaN", 1e-6f, nan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("bad.bin", qiv(8, c.interval, c.per_sample, 8, 5));
        requests.clear();
        PopupResponder popups;
        ScanParams r;
        r.data = {1, 2, 3};
        // Each bad header is refused with exactly one popup, before any panel request and without
        // touching the record's data.
        EXPECT_EQ(Get_Qiv_Data(path, &r), -1);
        EXPECT_EQ(popups.log().size(), 1u);
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(r.data.size(), 3u);
    }
    PopupResponder popups;
    ScanParams r;
    // Two floats fall short of the five-value header.
    EXPECT_EQ(Get_Qiv_Data(file("tiny.bin", {8, 1e-6f}), &r), -1);
    EXPECT_EQ(popups.count("shorter than the 5 values"), 1);
    EXPECT_EQ(Get_Qiv_Data(dir.file("none.bin"), &r), -1);
    EXPECT_EQ(popups.count("cannot be opened"), 1);
}

// A count beyond the file reads what there is; the rest of the trace is 0.
TEST_F(ConvertedBinary, ShortFilesGiveAZeroTail)
{
    answer.points = 16;
    answer.display = display_qiv_signal;
    ScanParams r;
    ASSERT_EQ(Get_Qiv_Data(file("short.bin", qiv(16, 1e-6f, 3, 10, 3)), &r), 0);
    ASSERT_EQ(r.points, 16);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(r.data[static_cast<std::size_t>(i)], signal(i));
    for (int i = 10; i < 16; ++i)
        EXPECT_EQ(r.data[static_cast<std::size_t>(i)], 0.0f);

    // A last sample cut after its first value has no signal either.
    std::vector<float> cut = qiv(4, 1e-6f, 3, 4, 3);
    // With three floats per sample, dropping two leaves sample 3 with only its first value, so
    // point 3 stays 0.
    cut.resize(cut.size() - 2);
    answer.points = 4;
    ASSERT_EQ(Get_Qiv_Data(file("cut.bin", cut), &r), 0);
    EXPECT_EQ(r.data[2], signal(2));
    EXPECT_EQ(r.data[3], 0.0f);

    // One value after the header, less than the first sample's signal: all zeros, and done.
    ASSERT_EQ(Get_Qiv_Data(file("one.bin", {4, 1e-6f, 0, 0, 0, 7}), &r), 0);
    // The single value 7 sits where sample 0's first float goes, so no sample reaches its signal.
    EXPECT_EQ(r.data, std::vector<float>(4, 0.0f));
}

TEST_F(ConvertedBinary, CountsThatCannotBeReadAreRefused)
{
    const std::string path = file("q.bin", qiv(8, 1e-6f, 5, 8, 5));
    // A count of 0, a negative count and one over max_tavix_points are each refused by both
    // readers, each with its own popup.
    for (int points : {0, -5, max_tavix_points + 1}) {
        SCOPED_TRACE(points);
        answer.points = points;
        PopupResponder popups;
        ScanParams r;
        EXPECT_EQ(Get_Qiv_Data(path, &r), -1);
        EXPECT_EQ(Get_Tirsel_Data(path, &r), -1);
        EXPECT_EQ(popups.log().size(), 2u);
    }
}

TEST_F(ConvertedBinary, ClosingThePanelCancelsQuietly)
{
    cancel = true;
    const std::string path = file("q.bin", qiv(8, 1e-6f, 5, 8, 5));
    PopupResponder popups;
    ScanParams r;
    r.data = {7, 8, 9};
    EXPECT_EQ(Get_Qiv_Data(path, &r), -1);
    EXPECT_EQ(Get_Tirsel_Data(path, &r), -1);
    EXPECT_EQ(Coadd_Qiv_Data({path, path}, 2, &r), -1);
    // A cancelled panel makes all three calls return -1 without a popup and leaves the data as it
    // was.
    EXPECT_TRUE(popups.log().empty());
    EXPECT_EQ(r.data.size(), 3u);
}

TEST_F(ConvertedBinary, TirselValueChoices)
{
    // Record i: frequency 1000 * (i + 1), then value 1, value 2 = cos, value 3 = sin, value 4.
    std::vector<float> v;
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        const double angle = -3.0 + 0.15 * i;
        // Each record holds a frequency and then four values, and the checks follow which value
        // each display choice yields.
        v.insert(v.end(),
                 {1000.0f * static_cast<float>(i + 1), -1.0f, static_cast<float>(std::cos(angle)),
                  static_cast<float>(std::sin(angle)), static_cast<float>(i) * 0.5f});
    }
    const std::string path = file("t.bin", v);
    for (int display : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(display);
        answer.points = n;
        answer.display = display;
        requests.clear();
        ScanParams r;
        r.source_kind = source_tirsel;
        ASSERT_EQ(Get_Tirsel_Data(path, &r), 0);
        // Tirsel requests use pause_seconds 0.1 and leave the display choice open.
        EXPECT_DOUBLE_EQ(requests.at(0).pause_seconds, 0.1);
        EXPECT_FALSE(requests[0].display_locked);
        EXPECT_EQ(r.domain, domain_frequency);
        // The bandwidth is the last record's frequency, 1000 * 40 = 40000.
        EXPECT_EQ(r.bandwidth, 40000.0);
        EXPECT_EQ(r.positive_data, 0);
        EXPECT_EQ(r.source_kind, source_tirsel);
        ASSERT_EQ(r.points, n);
        for (int i = 0; i < n; ++i) {
            const float* rec = &v[5 * static_cast<std::size_t>(i)];
            const float got = r.data[static_cast<std::size_t>(i)];
            switch (display) {
            case 0: EXPECT_EQ(got, rec[2]); break;
            case 1:
                EXPECT_GE(got, -std::numbers::pi / 2);
                EXPECT_LE(got, std::numbers::pi / 2);
                // Display 1 gives the phase atan(value 3 / value 2), which stays within plus or
                // minus pi/2.
                EXPECT_FLOAT_EQ(got, static_cast<float>(std::atan(rec[3] / rec[2])));
                break;
            case 3: EXPECT_EQ(got, rec[4]); break;
            case 4: EXPECT_EQ(got, rec[3]); break;
            default: EXPECT_EQ(got, 0.0f);  // not a Tirsel choice
            }
        }
    }
    // Past the end: zeros, and the bandwidth from the last record there was.
    answer.points = n + 10;
    answer.display = 0;
    ScanParams r;
    ASSERT_EQ(Get_Tirsel_Data(path, &r), 0);
    EXPECT_EQ(r.bandwidth, 40000.0);
    EXPECT_EQ(r.data[n + 9], 0.0f);
}

// A Tirsel file offers its own count of whole records first; one that holds no whole record is
// refused naming it, without asking for a count.
TEST_F(ConvertedBinary, TirselCountComesFromTheFile)
{
    const struct {
        std::size_t floats;
        int preset;  // 0: refused
    } cases[] = {{0, 0}, {4, 0}, {5, 1}, {5 * 10000, 10000}, {5 * 16384 + 3, 16384}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.floats);
        const std::string path = file("t.bin", std::vector<float>(c.floats, 1.0f));
        requests.clear();
        answer.points = 4;
        answer.display = 0;
        PopupResponder popups;
        ScanParams r;
        r.data = {7};
        if (c.preset == 0) {
            EXPECT_EQ(Get_Tirsel_Data(path, &r), -1);
            EXPECT_TRUE(requests.empty());
            ASSERT_EQ(popups.log().size(), 1u);
            EXPECT_NE(popups.last().text.find("no Tirsel point"), std::string::npos);
            EXPECT_NE(popups.last().text.find(path), std::string::npos);
            EXPECT_EQ(r.data, std::vector<float>{7});
            continue;
        }
        ASSERT_EQ(Get_Tirsel_Data(path, &r), 0);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].preset_points, c.preset);
        EXPECT_TRUE(popups.log().empty());
    }
}

TEST_F(ConvertedBinary, ThePanelsCalibrationGoesToTheRecord)
{
    answer.points = 8;
    answer.display = display_qiv_signal;
    // calibration_given makes the reader copy the panel's A, B and trap voltage into the record.
    answer.calibration_given = true;
    answer.cal_a = 1.5e8;
    answer.cal_b = -2.5e9;
    answer.trap_voltage = 0.75;
    ScanParams r;
    ASSERT_EQ(Get_Qiv_Data(file("q.bin", qiv(8, 1e-6f, 5, 8, 5)), &r), 0);
    EXPECT_EQ(r.cal_a, 1.5e8);
    EXPECT_EQ(r.cal_b, -2.5e9);
    EXPECT_EQ(r.trap_voltage, 0.75);
}

TEST_F(ConvertedBinary, CoaddingAveragesTheFilesThatCouldBeRead)
{
    const std::vector<float> one = qiv(32, 2e-6f, 0, 32, 5);
    const std::string a = file("a.bin", one);
    const std::string b = file("b.bin", one);
    const std::string c = file("c.bin", one);
    answer.points = 32;
    answer.display = display_qiv_signal;
    {
        PopupResponder popups;
        ScanParams r;
        ASSERT_EQ(Coadd_Qiv_Data({a, b, c}, 3, &r), 0);
        EXPECT_TRUE(popups.log().empty());
        EXPECT_EQ(requests.size(), 1u);  // the panel once, for the first file
        // An interval of 2e-6 s gives 1 / (2 * 2e-6) = 250 kHz.
        EXPECT_NEAR(r.bandwidth, 250000.0, 0.05);
        ASSERT_EQ(r.points, 32);
        for (int i = 0; i < 32; ++i)
            EXPECT_FLOAT_EQ(r.data[static_cast<std::size_t>(i)], signal(i)) << i;
    }
    // A second file twice as strong and a missing third: the mean of the two read.
    std::vector<float> twice = one;
    // Index 6 is sample 0's signal after the five header floats, and stepping by 5 doubles every
    // sample's signal.
    for (std::size_t i = 6; i < twice.size(); i += 5)
        twice[i] *= 2;
    const std::string d = file("d.bin", twice);
    PopupResponder popups;
    ScanParams r;
    // The missing file is left out of the mean, which gives (1 + 2) / 2 = 1.5 times the signal,
    // with one popup about it.
    ASSERT_EQ(Coadd_Qiv_Data({a, d, dir.file("gone.bin")}, 3, &r), 0);
    EXPECT_EQ(popups.count("left out of the sum"), 1);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(r.data[static_cast<std::size_t>(i)], 1.5f * signal(i)) << i;
    // Without its first file there is nothing to read.
    EXPECT_EQ(Coadd_Qiv_Data({dir.file("gone.bin"), a}, 2, &r), -1);
}

}  // namespace
