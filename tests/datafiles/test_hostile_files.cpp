// Files a lab user may receive from elsewhere that are not what they claim: the readers refuse
// them at once with a message, or read what they hold without taking memory far beyond it.
#include "datafiles/archive.h"
#include "datafiles/bruker_reader.h"
#include "datafiles/converted_binary.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/mzml_reader.h"
#include "datafiles/peak_list_reader.h"
#include "datafiles/pelwick_reader.h"
#include "datafiles/tavix_reader.h"
#include "datafiles/thermo_raw.h"
#include "mzml_files.h"
#include "peak_allocation.h"
#include "platform/base/console.h"
#include "platform/base/memory_guard.h"
#include "platform/base/popup_responder.h"
#include "platform/base/text.h"
#include "tavix_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>

namespace fs = std::filesystem;

namespace {

class HostileFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        winzip_on = 1;
        temp_dir = tmp.path();
        phasing_mode = 0;
        datafiles_hooks() = DatafilesHooks{};
        console_clear();
    }
    void TearDown() override
    {
        set_allocation_test_hook(nullptr);
        datafiles_hooks() = DatafilesHooks{};
        winzip_on = 0;
        temp_dir.clear();
    }
    std::string packed(const std::string& path)
    {
        EXPECT_EQ(zip1(path, dir.path()), 0);
        return path + ".Z";
    }
    ScratchDir dir, tmp;
    PopupResponder popups;
};

const std::string zeros(std::size_t n) { return std::string(n, '\0'); }

// Lines that never end, or end too late, make the file no TAVIX file; nothing past the bound is
// read, so a file of any size is refused as fast as a small one.
TEST_F(HostileFiles, OverLongLinesAreNotValidTavixFiles)
{
    const std::string over(kMaxTextLine + 1, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        const char* line;  // which line the message names
    } cases[] = {
        {"first line without an end", "TAVIX" + zeros(300000), "first"},
        {"first line too long", "TAVIX Data File v4" + over + "\nData:\n", "first"},
        {"header line too long", "TAVIX Data File v4\nData Points: 4\n" + over + "\nData:\n",
         "header"},
        {"v3 keyword line too long",
         "TAVIX Data File v3\nStorage Type: float\nBandwidth: 1" + over + "\nData:\n", "header"},
        {"oldest header line too long", "TAVIX Data File v9\n" + over + "\nData:\n", "header"},
        {"comment line too long", "TAVIX Data File v4\nComment :\n" + over + "\nData:\n", "header"},
    };
    for (const Case& c : cases) {
        for (bool pack : {false, true}) {
            popups.clear_log();
            TavixBytes b;
            b.raw(c.bytes);
            std::string path = b.write(dir.file("long.dat"));
            if (pack)
                path = packed(path);
            ScanParams rec;
            rec.data = {7.0f};
            EXPECT_EQ(Get_Tavix_Data(path, &rec), -1) << c.name;
            ASSERT_EQ(popups.log().size(), 1u) << c.name;
            EXPECT_EQ(popups.last().text, "Not Valid TAVIX Data File Format\n" + path + ": the " +
                                              c.line +
                                              " line is longer than 65536 characters: "
                                              "this is no TAVIX header.")
                << c.name;
            EXPECT_EQ(rec.data, std::vector<float>{7.0f}) << c.name;
            EXPECT_TRUE(tmp.entries().empty()) << c.name;
        }
    }
}

// The samples of a dual file's first block are scanned as text for the "SED:" line; a long run
// of bytes without a line feed there is no reason to refuse the file.
TEST_F(HostileFiles, DualFileWithLongSampleRunStillFindsItsSecondBlock)
{
    const std::size_t n = 40000;  // 160 kB of zero floats: no line feed among them
    TavixBytes b;
    b.lines({"TAVIX Data File v3", "Storage Type: float", "Data Points: " + std::to_string(n),
             "Data:"});
    b.samples(std::vector<float>(n, 0.0f)).line("SED:").samples(std::vector<float>(n, 2.0f));
    ScanParams second;
    ASSERT_EQ(Get_Tavix_Data_SED(b.write(dir.file("dual.dat")), &second), 0);
    ASSERT_EQ(second.data.size(), n);
    EXPECT_EQ(second.data.front(), 2.0f);
    EXPECT_EQ(second.data.back(), 2.0f);
}

// A file of hundreds of thousands of empty spectra (plain and indexed) is listed with a few dozen
// bytes for each: the list never holds much more than the file itself.
TEST_F(HostileFiles, ManyTinySpectraAreListedInAboutTheFilesOwnSize)
{
    const std::size_t n = 400000;
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        std::string text = "<?xml version=\"1.0\"?>\n";
        text += indexed ? "<indexedmzML>\n<mzML>\n<run>\n<spectrumList>\n"
                        : "<mzML>\n<run>\n<spectrumList>\n";
        std::vector<std::size_t> offsets;
        offsets.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            offsets.push_back(text.size());
            text += "<spectrum id=\"" + std::to_string(i % 10) + "\"/>\n";
        }
        text += "</spectrumList>\n</run>\n</mzML>\n";
        if (indexed) {
            const std::size_t index = text.size();
            text += "<indexList count=\"1\">\n<index name=\"spectrum\">\n";
            for (std::size_t i = 0; i < n; ++i)
                text += "<offset idRef=\"" + std::to_string(i % 10) + "\">" +
                        std::to_string(offsets[i]) + "</offset>\n";
            text += "</index>\n</indexList>\n<indexListOffset>" + std::to_string(index) +
                    "</indexListOffset>\n</indexedmzML>\n";
        }
        const std::string path = TavixBytes().raw(text).write(dir.file("tiny.mzML"));
        MzmlSpectrumList list;
        std::string error;
        long long peak = 0;
        {
            PeakAllocation measure;
            ASSERT_TRUE(mzml_list_spectra(path, list, error)) << error;
            peak = measure.bytes();
        }
        EXPECT_EQ(list.indexed, indexed);
        ASSERT_EQ(list.spectra.size(), n);
        EXPECT_EQ(list.id(list.spectra[n - 1]), std::to_string((n - 1) % 10));
        EXPECT_EQ(list.spectra[n - 1].offset, offsets[n - 1]);
        // The index is parsed as a document, which costs a few times its bytes while it lasts.
        EXPECT_LT(peak, static_cast<long long>(text.size()) * (indexed ? 4 : 3))
            << "peak bytes " << peak;
        std::printf("[ peak     ] %zu %s spectra: %lld bytes for a file of %zu\n", n,
                    indexed ? "indexed" : "plain", peak, text.size());
    }
}

// Small files that declare huge counts: each is refused (or, for binning, read without it) with
// a message, and what the reader held at most stays far below what the count would take. The
// counts are 2^27, which the readers would otherwise allocate as zeros.
TEST_F(HostileFiles, HugeDeclaredCountsInSmallFilesAreRefusedCheaply)
{
    winzip_on = 0;
    const std::string huge = "134217728";
    auto mzml_with_count = [&](bool zlib) {
        TestMzmlSpectrum s{
            thermo_id(1), {{100.0}, 64, zlib, "", true}, {{5.0}, 32, zlib, "", true}};
        std::string text = test_mzml({s}, false);
        const std::string one = "defaultArrayLength=\"1\"";
        text.replace(text.find(one), one.size(), "defaultArrayLength=\"" + huge + "\"");
        return text;
    };
    auto read_mzml = [](const std::string& path) {
        MzmlSpectrumList list;
        MzmlArrays arrays;
        std::string error;
        if (!mzml_list_spectra(path, list, error) || list.spectra.size() != 1)
            return 1;
        return mzml_read_arrays(path, list, list.spectra[0], arrays, error) ? 0 : -1;
    };
    auto read_tavix = [](const std::string& path) {
        ScanParams rec;
        return Get_Tavix_Data(path, &rec);
    };
    // The point-count panel of the Qiv and Tirsel readers answered with 2^27.
    auto huge_choice = [](const ConvertedChoiceRequest& request, ConvertedChoice& c) {
        c.points = max_tavix_points;
        c.display = request.display_locked ? request.preset_display : display_tirsel_value2;
        return 0;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::function<int(const std::string&)> open;
        int result;
        const char* says;  // in the last message
    };
    const Case cases[] = {
        {"SED header of doubles",
         TavixBytes()
             .lines({"TAVIX Data File v4", "Collection Mode: SED", "Storage Type: double",
                     "Data Points: " + huge, "Data:"})
             .str(),
         read_tavix, -1, "holds only 0"},
        {"TAVIX header with 8 samples",
         TavixBytes()
             .lines({"Halvoran Data File v4.00", "Storage Type: float", "Data Points: " + huge,
                     "Data:"})
             .samples(ramp_floats(8))
             .str(),
         read_tavix, -1, "holds only 8"},
        {".hfd with a huge Datacount",
         TavixBytes()
             .lines({"Halvoran Frequency Datafile v1", "Datacount: " + huge, "Bandwidth: 1000000",
                     "Aterm: 47536770.8", "Bterm: -3379711463.3", "Data:"})
             .samples(ramp_floats(16))
             .str(),
         read_tavix, -1, "holds only 16"},
        {"mzML spectrum of one value declaring 2^27", mzml_with_count(false), read_mzml, -1, ""},
        {"mzML zlib spectrum of one value declaring 2^27", mzml_with_count(true), read_mzml, -1,
         ""},
        {"Qiv file of 4 samples asked for 2^27 points",
         TavixBytes()
             .samples(std::vector<float>{4.0f, 1e-6f, 2.0f, 0.0f, 0.0f})
             .samples(ramp_floats(8))
             .str(),
         [&](const std::string& path) {
             datafiles_hooks().choose_converted_layout = huge_choice;
             ScanParams rec;
             return Get_Qiv_Data(path, &rec);
         },
         -1, "holds only 4 points"},
        {"Tirsel file of 2 points asked for 2^27", TavixBytes().samples(ramp_floats(10)).str(),
         [&](const std::string& path) {
             datafiles_hooks().choose_converted_layout = huge_choice;
             ScanParams rec;
             return Get_Tirsel_Data(path, &rec);
         },
         -1, "holds only 2 points"},
        {"Pelwick point at m/z 13000000 binned by 0.1", "13000000 1\n",
         [this](const std::string& path) {
             popups.prompt("0.1");
             ScanParams rec;
             return Get_Pelwick_TOF(path, &rec);
         },
         0, "without binning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        popups.clear_log();
        const std::string path = TavixBytes().raw(c.bytes).write(dir.file("huge.dat"));
        long long peak = 0;
        int rc = 0;
        {
            PeakAllocation measure;
            rc = c.open(path);
            peak = measure.bytes();
        }
        EXPECT_EQ(rc, c.result);
        if (c.says[0] != '\0') {
            ASSERT_FALSE(popups.log().empty());
            EXPECT_NE(popups.last().text.find(c.says), std::string::npos) << popups.last().text;
        }
        // The count would take 512 MiB or more; the reader holds a few times the file at most.
        EXPECT_LT(peak, 1 << 20) << "peak bytes " << peak;
        std::printf("[ peak     ] %s: %lld bytes for a file of %zu\n", c.name, peak,
                    c.bytes.size());
    }
}

// A FIFO (or a device) chosen as a data file would block the program for ever, and a folder is
// no data file: every opener refuses both before reading, naming what it is.
TEST_F(HostileFiles, FifosAndFoldersAreRefusedBeforeTheyAreRead)
{
    winzip_on = 0;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string set = dir.file("set");
    fs::create_directories(set + "/fid");  // a folder where the transient should be
    const std::string bruker_fifo = dir.file("set2");
    fs::create_directory(bruker_fifo);
    ASSERT_EQ(::mkfifo((bruker_fifo + "/fid").c_str(), 0600), 0);
    ScanParams rec;
    struct Case {
        const char* name;
        std::function<int()> open;
        const char* says;
    } cases[] = {
        {"TAVIX FIFO", [&] { return Get_Tavix_Data(fifo, &rec); }, "not a regular file"},
        {"TAVIX folder", [&] { return Get_Tavix_Data(set, &rec); }, "is a folder"},
        {"Bruker fid folder", [&] { return Get_Bruker_Data(set, &rec); }, "is a folder"},
        {"Bruker fid FIFO", [&] { return Get_Bruker_Data(bruker_fifo, &rec); },
         "not a regular file"},
        {"Pelwick FIFO", [&] { return Get_Pelwick_TOF(fifo, &rec); }, "not a regular file"},
        {"Pelwick folder", [&] { return Get_Pelwick_TOF(set, &rec); }, "is a folder"},
        {"mzML FIFO", [&] { return Get_Xcalibur_Data(fifo, &rec, 0); }, "not a regular file"},
        {"Tirsel folder", [&] { return Get_Tirsel_Data(set, &rec); }, "is a folder"},
        {"Tirsel FIFO", [&] { return Get_Tirsel_Data(fifo, &rec); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        popups.clear_log();
        rec.data = {7.0f};
        EXPECT_EQ(c.open(), -1);
        ASSERT_FALSE(popups.log().empty());
        const std::string& text = popups.last().text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // The opener's reason ends its own sentence: no stop doubled by the wording around it.
        for (const char* doubled : {".)", "..", ".:", "):"})
            EXPECT_EQ(text.find(doubled), std::string::npos) << text;
        EXPECT_EQ(rec.data, std::vector<float>{7.0f});
    }
}

// A short file keeps its zero tail while the count stays within 16 times what it holds.
TEST_F(HostileFiles, ShortFilesWithinTheBoundKeepTheirZeroTail)
{
    winzip_on = 0;
    TavixBytes b;
    b.lines({"Halvoran Data File v4.00", "Storage Type: float", "Data Points: 16384", "Data:"})
        .samples(ramp_floats(1024));
    ScanParams rec;
    ASSERT_EQ(Get_Tavix_Data(b.write(dir.file("short.dat")), &rec), 0);
    ASSERT_EQ(rec.data.size(), 16384u);
    EXPECT_EQ(rec.data[1023], ramp_floats(1024)[1023]);
    EXPECT_EQ(rec.data[16383], 0.0f);
    bool told = false;
    for (const std::string& line : console_lines())
        told = told || line.find("holds 1024 of the 16384 samples") != std::string::npos;
    EXPECT_TRUE(told);
}

// A double block keeps its doubles as far as the file goes, with the same zero tail as the
// floats; a short one says so.
TEST_F(HostileFiles, ShortDoubleBlockKeepsTheDoublesItHolds)
{
    for (int held : {8, 5}) {
        TavixBytes b;
        b.lines({"TAVIX Data File v4", "Storage Type: double", "Data Points: 8", "Data:"});
        b.samples(ramp_doubles(static_cast<std::size_t>(held)));
        ScanParams rec;
        console_clear();
        ASSERT_EQ(Get_Tavix_Data(b.write(dir.file("d.dat")), &rec), 0);
        ASSERT_EQ(rec.data.size(), 8u);
        EXPECT_EQ(rec.data[4], static_cast<float>(ramp_doubles(5)[4]));
        ASSERT_EQ(rec.real64.size(), 8u);
        EXPECT_EQ(rec.real64[4], ramp_doubles(5)[4]);
        EXPECT_EQ(rec.real64[7], held == 8 ? ramp_doubles(8)[7] : 0.0);
        EXPECT_EQ(console_lines().empty(), held == 8);
    }
}

// Every reader of this library survives an allocation failure: a message naming the file and
// its size, -1, and the record as it was.
TEST_F(HostileFiles, AllocationFailureOnEveryOpenPath)
{
    TavixBytes tavix;
    tavix.lines({"Halvoran Data File v4.00", "Storage Type: float", "Data Points: 4", "Data:"})
        .samples(std::vector<float>{1, 2, 3, 4});
    const std::string plain = tavix.write(dir.file("run.dat"));
    const std::string z = packed(tavix.write(dir.file("packed.dat")));
    TavixBytes pks;
    pks.lines({"There were 1 Peaks found from m/z=   100.00    to m/z=   900.00.",
               "POSITIVE ION MODE", "", "", "", "", "  500.0  10.0  0  1000  99999"});
    std::string list = pks.write(dir.file("list.pks"));

    struct Case {
        const char* name;
        std::function<int(ScanParams&)> open;
        std::string shown;
    } cases[] = {
        {"TAVIX", [&](ScanParams& r) { return Get_Tavix_Data(plain, &r); }, plain},
        {"TAVIX dual", [&](ScanParams& r) { return Get_Tavix_Data_SED(plain, &r); }, plain},
        {"packed TAVIX", [&](ScanParams& r) { return Get_Tavix_Data(z, &r); }, z},
        {"peak list",
         [&](ScanParams& r) {
             std::string p = list;
             return Get_Tavix_Peak_List(p, &r);
         },
         list},
    };
    for (const Case& c : cases) {
        for (int fail_at : {1, 2}) {
            popups.clear_log();
            int calls = 0;
            set_allocation_test_hook([&](std::size_t) {
                if (++calls == fail_at)
                    throw std::bad_alloc();
            });
            ScanParams rec;
            rec.data = {7.0f};
            const int rc = c.open(rec);
            set_allocation_test_hook(nullptr);
            if (calls < fail_at)
                continue;  // this path allocates less often
            EXPECT_EQ(rc, -1) << c.name;
            ASSERT_EQ(popups.log().size(), 1u) << c.name;
            EXPECT_EQ(popups.last().title, "Error");
            EXPECT_EQ(popups.last().text.rfind("not enough memory to open " + c.shown + " (", 0),
                      0u)
                << popups.last().text;
            EXPECT_EQ(rec.data, std::vector<float>{7.0f}) << c.name;
            EXPECT_TRUE(tmp.entries().empty()) << c.name;
        }
    }
}

TEST(MemoryGuard, SizesAsAUserReadsThem)
{
    EXPECT_EQ(size_text(96), "96 bytes");
    EXPECT_EQ(size_text(1), "1 byte");
    EXPECT_EQ(size_text(2'000'000), "2.0 MB");
    EXPECT_EQ(size_text(1'900'000'000), "1.9 GB");
    EXPECT_EQ(size_text(40'000'000'000LL), "40.0 GB");
}

// ".pks" names: only a packed scan's name (ending ".Z") leads to the list kept beside it.
TEST_F(HostileFiles, PeakListNamesWithZInTheMiddleAreReadAsChosen)
{
    TavixBytes pks;
    pks.lines({"There were 1 Peaks found from m/z=   100.00    to m/z=   900.00.", "", "", "", "",
               "", " 55.5  10.0  0  1000  99999"});
    const std::string chosen = pks.write(dir.file("Fe.Zn_mix.pks"));
    pks.write(dir.file("Fe_Z.pks"));  // the file the old rule opened instead
    TavixBytes other;
    other.lines({"There were 1 Peaks found from m/z=   100.00    to m/z=   900.00.", "", "", "", "",
                 "", " 77.5  10.0  0  1000  99999"});
    other.write(dir.file("scan.dat_Z.pks"));
    struct Case {
        std::string given, read;
        double mz;
    } cases[] = {
        {chosen, chosen, 55.5},
        {dir.file("scan.dat.Z"), dir.file("scan.dat_Z.pks"), 77.5},
        {dir.file("scan.dat.z"), dir.file("scan.dat_Z.pks"), 77.5},
    };
    for (const Case& c : cases) {
        std::string path = c.given;
        ScanParams rec;
        ASSERT_EQ(Get_Tavix_Peak_List(path, &rec), 0) << c.given;
        EXPECT_EQ(path, c.read);
        EXPECT_EQ(rec.path, c.read);
        ASSERT_EQ(rec.peak_count, 1);
        EXPECT_EQ(rec.peaks[0].mz, c.mz);
    }
}

// A list file of zeros, or of one endless line, is refused with a message, not taken for an
// empty list.
TEST_F(HostileFiles, PeakListOfZerosIsRefused)
{
    for (const std::string& bytes :
         {zeros(300000), "There were 1 Peaks" + std::string(70000, ' ')}) {
        popups.clear_log();
        TavixBytes b;
        b.raw(bytes);
        std::string path = b.write(dir.file("zeros.pks"));
        ScanParams rec;
        EXPECT_EQ(Get_Tavix_Peak_List(path, &rec), -1);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_NE(popups.last().text.find("longer than 64 KiB"), std::string::npos);
        EXPECT_TRUE(rec.data.empty());
    }
}

}  // namespace
