// The THRASH table files against expected files (tests/fixtures/thrash, CR LF line ends), their
// writes that fail, and the deletion of rows with the records that belong to them.
#include "deconv/thrash_table.h"
#include "platform/base/files.h"
#include "thrash_table_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

class ThrashTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("tavix_thrash_table_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    static std::string read(const std::string& p)
    {
        std::string s;
        EXPECT_TRUE(read_whole_file(p, s)) << p;
        return s;
    }
    static std::string golden(const std::string& name)
    {
        return read(std::string(TAVIX_FIXTURES) + "/thrash/" + name);
    }

    std::filesystem::path dir;
};

// The shared records, the second assignment with its own mass error and theoretical mass.
std::vector<ThrashResult> two_cluster_records_with_errors()
{
    std::vector<ThrashResult> recs = two_cluster_records();
    recs[1].mass_error = "Mass error: -0.0040";
    recs[1].theor_mass = 2997.504;
    return recs;
}

TEST_F(ThrashTable, FilesOfATwoClusterTableMatchTheExpectedBytes)
{
    std::string error;
    const std::string tpk = path("two clusters.dat.tpk");
    ASSERT_EQ(write_thrash_tpk(tpk, two_clusters(), two_cluster_records_with_errors(), {1, 2, 1, 3},
                               error),
              0)
        << error;
    EXPECT_EQ(read(tpk), golden("two_clusters.tpk"));

    const std::string pkl = path("list.pkl");
    ASSERT_EQ(append_thrash_pkl(pkl, "/data/two clusters.dat", two_clusters(), error), 0) << error;
    EXPECT_EQ(read(pkl), golden("two_clusters.pkl"));
    // A second export to the same file keeps the first list ahead of it.
    ASSERT_EQ(append_thrash_pkl(pkl, "/data/two clusters.dat", two_clusters(), error), 0) << error;
    EXPECT_EQ(read(pkl), golden("two_clusters.pkl") + golden("two_clusters.pkl"));
}

TEST_F(ThrashTable, TpkHeaderAndEnvelopeLines)
{
    // An empty table: the three header lines and the empty line.
    EXPECT_EQ(thrash_tpk_text({}, {}, {0, 0, 0, 0}),
              "Isotope clusters found = 0 \r\nProcessing parameters \r\n0\t0\t0\t0\t \r\n\r\n");

    // Five stored isotopes: six envelope lines, the sixth the zero pair, then the empty line.
    std::vector<ThrashResult> recs(1);
    recs[0].isotope_count = 5;
    for (int k = 0; k < 5; ++k)
        recs[0].envelope[k] = {800.0 + k * 0.25, 10.0 * (k + 1)};
    ThrashTableRow row;
    row.peak = 1;
    row.charge = 4;
    const std::string text = thrash_tpk_text({row}, recs, {});
    // The envelope lines follow the (empty) texts line.
    const std::string tail = text.substr(text.find("\t\r\n") + 3);
    EXPECT_EQ(tail, "800.000000\t10.000000\r\n800.250000\t20.000000\r\n800.500000\t30.000000\r\n"
                    "800.750000\t40.000000\r\n801.000000\t50.000000\r\n0.000000\t0.000000\r\n\r\n");

    // A full envelope has no zero pair: 100 lines. A row past the records: one zero pair.
    for (int k = 0; k < kEnvelopePoints; ++k)
        recs[0].envelope[k] = {900.0 + k, 1.0};
    const std::string full = thrash_tpk_text({row, row}, recs, {});
    const std::size_t second = full.find("4\t0.000000", full.find("4\t0.000000") + 1);
    ASSERT_NE(second, std::string::npos);
    const std::string first_row = full.substr(0, second);
    EXPECT_EQ(std::count(first_row.begin(), first_row.end(), '\n'), 4 + 2 + 100 + 1);
    EXPECT_EQ(full.substr(second), "4\t0.000000\t0.000000\t0.000000\t0.000000\t0.000000\t0\r\n"
                                   "\t\r\n0.000000\t0.000000\r\n\r\n");
}

TEST_F(ThrashTable, FailedWritesLeaveTheOlderFileAsItWas)
{
    std::string error;
    // No folder to write into.
    EXPECT_EQ(write_thrash_tpk(path("missing/a.dat.tpk"), two_clusters(),
                               two_cluster_records_with_errors(), {}, error),
              -1);
    EXPECT_NE(error.find("could not be written"), std::string::npos) << error;
    EXPECT_NE(append_thrash_pkl(path("missing/a.pkl"), "", two_clusters(), error), 0);

    // A write that runs out of room half way: the older files stay whole.
    const std::string tpk = path("a.dat.tpk"), pkl = path("a.pkl");
    ASSERT_EQ(write_thrash_tpk(tpk, {}, {}, {}, error), 0);
    ASSERT_EQ(append_thrash_pkl(pkl, "old", {}, error), 0);
    const std::string old_tpk = read(tpk), old_pkl = read(pkl);
    std::vector<ThrashTableRow> many(400, two_clusters()[0]);
    std::vector<ThrashResult> recs(400);
    for (auto& r : recs)
        r.envelope.fill({1000.0, 1.0});
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int tpk_status = write_thrash_tpk(tpk, many, recs, {}, error);
    const int pkl_status = append_thrash_pkl(pkl, "new", many, error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(tpk_status, -1);
    EXPECT_EQ(pkl_status, -1);
    EXPECT_EQ(read(tpk), old_tpk);
    EXPECT_EQ(read(pkl), old_pkl);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 2U);  // no staging file left behind
}

// The table of two_clusters() plus a single-assignment cluster 3 behind it.
struct DeleteCase {
    const char* what;
    int row;
    int removed;
    std::vector<std::string> assignments;  // column 7 of the rows left
    std::vector<int> peaks;                // column 1 of the rows left
    std::vector<int> isotope_counts;       // the records of the rows left, by their mark
};

TEST_F(ThrashTable, DeletingRowsKeepsRowsAndRecordsPaired)
{
    const DeleteCase cases[] = {
        {"the further candidate of a two-assignment cluster",
         2,
         2,
         {"b - 12", "N/A", "c - 4"},
         {1, 2, 3},
         {3, 1, 7}},
        {"the first candidate of a two-assignment cluster",
         1,
         2,
         {"y - 8", "N/A", "c - 4"},
         {1, 2, 3},
         {3, 1, 7}},
        {"a single-assignment row renumbers the rows after it",
         3,
         3,
         {"b - 12 *", "y - 8 *", "c - 4"},
         {1, 1, 2},
         {3, 3, 7}},
        {"the last row", 4, 4, {"b - 12 *", "y - 8 *", "N/A"}, {1, 1, 2}, {3, 3, 1}},
        {"a row outside the table",
         5,
         0,
         {"b - 12 *", "y - 8 *", "N/A", "c - 4"},
         {1, 1, 2, 3},
         {3, 3, 1, 7}},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ThrashTableRow> rows = two_clusters();
        ThrashTableRow d = rows[2];
        d.peak = 3;
        d.assignment = "c - 4";
        rows.push_back(d);
        std::vector<ThrashResult> recs = two_cluster_records_with_errors();
        recs[3].isotope_count = 7;
        recs[3].envelope[0] = {1200.0, 5.0};
        int count = 4;
        EXPECT_EQ(delete_thrash_row(rows, recs, count, c.row), c.removed);
        std::vector<std::string> assignments;
        std::vector<int> peaks, isotopes;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            assignments.push_back(rows[i].assignment);
            peaks.push_back(rows[i].peak);
            isotopes.push_back(recs[i].isotope_count);
        }
        EXPECT_EQ(assignments, c.assignments);
        EXPECT_EQ(peaks, c.peaks);
        EXPECT_EQ(isotopes, c.isotope_counts);
        EXPECT_EQ(count, static_cast<int>(rows.size()));
        EXPECT_EQ(recs.size(), static_cast<std::size_t>(kThrashResultCapacity));
        // The freed record is cleared.
        EXPECT_EQ(recs[rows.size()].isotope_count, 0);
        if (c.row <= 2) {
            // The survivor's cell and record lose the " *" and keep the cluster's numbers.
            EXPECT_FALSE(rows[0].further);
            EXPECT_EQ(rows[0].charge, 3);
            EXPECT_EQ(recs[0].assignment, "Assignment: " + rows[0].assignment);
        }
        if (c.row == 1) {
            EXPECT_EQ(rows[0].mass_difference, "-0.0040");
            EXPECT_EQ(rows[0].theor_mass, 2997.504);
            EXPECT_EQ(recs[0].mass_error, "Mass error: -0.0040");
            EXPECT_EQ(recs[0].theor_mass, 2997.504);
        }
    }
}

TEST_F(ThrashTable, ALoneRowWithAStarIsAWholeCluster)
{
    // A loaded list has no dimmed rows: a "*" in a row followed by another cluster does not
    // merge the two.
    std::vector<ThrashTableRow> rows = two_clusters();
    rows.erase(rows.begin() + 1);
    rows[1].peak = 2;
    std::vector<ThrashResult> recs = two_cluster_records_with_errors();
    int count = 2;
    EXPECT_EQ(delete_thrash_row(rows, recs, count, 1), 1);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].assignment, "N/A");
    EXPECT_EQ(rows[0].peak, 1);
    EXPECT_EQ(count, 1);
}

TEST_F(ThrashTable, NumbersBehindMassPanelLabels)
{
    struct Case {
        const char* text;
        bool found;
        double value;
    };
    for (const Case& c :
         {Case{"Charge: 5", true, 5}, Case{"Monoisotopic M/Z: 800.123456", true, 800.123456},
          Case{"Most abundant M/Z:  801.5000", true, 801.5},
          Case{"Most abundant mass: 4000.250000 - 2", true, 4000.25},
          Case{"RL value: 99%+", true, 99}, Case{"RL: 45.12%", true, 45.12},
          Case{"Charge: ", false, 0}, Case{"", false, 0}}) {
        SCOPED_TRACE(c.text);
        double v = 0;
        EXPECT_EQ(number_after_label(c.text, v), c.found);
        if (c.found)
            EXPECT_DOUBLE_EQ(v, c.value);
    }
}

}  // namespace
