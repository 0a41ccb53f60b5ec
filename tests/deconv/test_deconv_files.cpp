/*
 * Tests the readers for peak-list files and sequence files. Each test writes its input to a
 * temporary file named after the process id and removes it afterwards. valid_peak_list builds a
 * well-formed list, and copies of it are fuzzed with random byte changes, truncations and
 * duplicated runs; every read must end in 0 or -1. Oversized lines and a forced allocation failure
 * must be refused with a message, and the caller's output objects must stay as they were.
 */
#include "deconv/sequence_file.h"
#include "deconv/thrash_peak_file.h"
#include "platform/base/memory_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

class DeconvFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time from sharing one file.
        path = (std::filesystem::temp_directory_path() /
                ("tavix_deconv_files_" + std::to_string(::getpid())))
                   .string();
    }
    void TearDown() override { std::filesystem::remove(path); }
    // Binary mode writes the \r\n line ends to disk unchanged.
    void write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
    std::string path;
};

// Layout: a count line, then for each cluster a line with the charge (2 + c), five numbers and the
// isotope count (5 + c), a text line, kEnvelopePoints lines of m/z and height, and a blank line.
// Heights fall from 100 over the first six points, so point 5 is 95.
std::string valid_peak_list(int clusters)
{
    std::ostringstream s;
    s << clusters << "\r\n";
    for (int c = 0; c < clusters; ++c) {
        s << 2 + c << "\t1000.5\t1001.5\t501.25\t501.75\t1000.0\t" << 5 + c << "\r\n";
        s << "Assignment text\tN/A\r\n";
        for (int p = 0; p < kEnvelopePoints; ++p)
            s << 501.25 + p * 0.5 << '\t' << (p < 6 ? 100 - p : 0) << "\r\n";
        s << "\r\n";
    }
    return s.str();
}

TEST_F(DeconvFiles, PeakListTextsAreCutToTheirFields)
{
    std::string text = valid_peak_list(1);
    const std::string long1(40, 'a'), long2(50, 'b');
    // 19 is the length of "Assignment text\tN/A".
    text.replace(text.find("Assignment text\tN/A"), 19, long1 + "\t" + long2 + " trailing words");
    write(text);
    std::vector<ThrashPeakRow> rows;
    std::string error;
    ASSERT_EQ(read_thrash_peak_list(path, 1000, rows, error), 0) << error;
    ASSERT_EQ(rows.size(), 1u);
    // The reader keeps 23 characters of the first text and 31 of the second, and drops the
    // trailing words.
    EXPECT_EQ(rows[0].text1, std::string(23, 'a'));
    EXPECT_EQ(rows[0].text2, std::string(31, 'b'));
    EXPECT_EQ(rows[0].charge, 2);
    EXPECT_EQ(rows[0].isotope_count, 5);
    EXPECT_DOUBLE_EQ(rows[0].values[4], 1000.0);
    EXPECT_DOUBLE_EQ(rows[0].envelope[5].height, 95.0);
}

// Damaged copies of good files (bytes changed, cut short, lines doubled) are read or refused,
// never read past their end; the sanitizer builds catch any stray access.
TEST_F(DeconvFiles, DamagedFilesAreReadOrRefused)
{
    // A fixed seed makes the damaged inputs the same on every run.
    std::mt19937 rng(12345);
    const std::string good_pk = valid_peak_list(3);
    const std::string good_seq =
        "Lysozyme 129 "
        "KVFGRCELAAAMKRHGLDNYRGYSLGNWVCAAKFESNFNTQATNRNTDGSTDYGILQINSRWWCNDGRTPGSRNL\n";
    // sizeof noise - 1 leaves out the terminating NUL.
    const char noise[] = "0123456789-+.eE\t \r\n,;xX*";
    for (int round = 0; round < 300; ++round) {
        for (const std::string* good : {&good_pk, &good_seq}) {
            std::string text = *good;
            // The three damage kinds take turns: 0 overwrites four random bytes with noise, 1
            // truncates to a random shorter length (possibly empty), and 2 duplicates a run of up
            // to 199 bytes in place.
            switch (round % 3) {
            case 0:
                for (int k = 0; k < 4; ++k)
                    text[rng() % text.size()] = noise[rng() % (sizeof noise - 1)];
                break;
            case 1: text.resize(rng() % text.size()); break;
            default: {
                const std::size_t at = rng() % text.size();
                // The length is clamped so substr never runs past the end of text.
                const std::size_t len = std::min<std::size_t>(rng() % 200, text.size() - at);
                text.insert(at, text.substr(at, len));
            }
            }
            write(text);
            std::string error;
            if (good == &good_pk) {
                std::vector<ThrashPeakRow> rows;
                const int st = read_thrash_peak_list(path, 1000, rows, error);
                ASSERT_TRUE(st == 0 || st == -1);
                if (st == 0) {
                    EXPECT_LE(rows.size(), 1000u);
                } else {
                    EXPECT_FALSE(error.empty());
                    EXPECT_TRUE(rows.empty());
                }
            } else {
                SequenceFile seq;
                const int st = read_sequence_file(path, seq, error);
                ASSERT_TRUE(st == 0 || st == -1);
                if (st == 0) {
                    // An accepted sequence never holds more residues than its stated length.
                    EXPECT_LE(seq.residues.size(), static_cast<std::size_t>(seq.stated_length));
                }
            }
        }
    }
}

// Files of zeros, or of one endless line, are refused at once with a message; an allocation
// failure names the file and its size. Nothing is loaded in either case.
TEST_F(DeconvFiles, HostileSequenceAndPeakListFilesAreRefused)
{
    // 300000 NUL bytes with no line break, so the first line exceeds 64 KiB.
    const std::string zeros(300000, '\0');
    struct Case {
        const char* name;
        std::string text;
        bool fail_allocation;
        const char* says;
    } cases[] = {
        {"zeros", zeros, false, "longer than 64 KiB"},
        {"endless first line", "12 " + std::string(70000, '7'), false, "longer than 64 KiB"},
        {"allocation failure", "name 3 ACD\r\n", true, "not enough memory to open "},
    };
    for (const Case& c : cases) {
        write(c.text);
        if (c.fail_allocation)
            set_allocation_test_hook([](std::size_t) { throw std::bad_alloc(); });
        SequenceFile seq;
        // These markers show that a refused read leaves the name and the one existing row in
        // place.
        seq.name = "kept";
        std::vector<ThrashPeakRow> rows(1);
        std::string seq_error, list_error;
        const int seq_rc = read_sequence_file(path, seq, seq_error);
        const int list_rc = read_thrash_peak_list(path, 100, rows, list_error);
        // The hook is cleared before the assertions so the test framework can allocate again.
        set_allocation_test_hook(nullptr);
        EXPECT_EQ(seq_rc, -1) << c.name;
        EXPECT_EQ(list_rc, -1) << c.name;
        EXPECT_NE(seq_error.find(c.says), std::string::npos) << c.name << ": " << seq_error;
        EXPECT_NE(list_error.find(c.says), std::string::npos) << c.name << ": " << list_error;
        EXPECT_EQ(seq.name, "kept");
        EXPECT_EQ(rows.size(), 1u);
    }
}

}  // namespace
