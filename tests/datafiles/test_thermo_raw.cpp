// Thermo raw files read through their mzML conversions: the scan list, the scan prompt, the
// arrays in every encoding the converters write, and the failures that must be reported.
#include "datafiles/mzml_reader.h"
#include "datafiles/thermo_raw.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mzml_files.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "tavix_files.h"

namespace {

// Each test gets its own scratch folder; only the mzML conversion is written there, never the raw
// file, so every read below is given a ".raw" path that exists only as a name and must be resolved
// to the conversion beside it.
class ThermoRaw : public ::testing::Test {
protected:
    // Writes `spectra` as "<name>.mzML" and returns the path of the raw file beside it.
    std::string raw(const std::vector<TestMzmlSpectrum>& spectra, bool indexed = true,
                    const std::string& name = "run", const std::string& ending = ".mzML")
    {
        // `indexed` picks the indexed mzML wrapper, whose index and index offset the stale-index
        // test edits; `ending` lets a test vary the case of the extension while the returned raw
        // path keeps its ".raw".
        write_test_file(dir.file(name + ending), test_mzml(spectra, indexed));
        return dir.file(name + ".raw");
    }
    // Scans are numbered 1..count in file order, so scan k is s[k - 1] in the tests that use this
    // helper.
    static std::vector<TestMzmlSpectrum> scans(int count, int n = 50)
    {
        std::vector<TestMzmlSpectrum> s;
        for (int i = 1; i <= count; ++i)
            s.push_back(test_scan(i, n));
        return s;
    }
    // Compares exactly rather than within a tolerance, so any rounding in decoding fails;
    // intensities are compared after conversion to float because the test expects `data` to hold
    // the float of each written value.
    static void expect_scan(const ScanParams& r, const TestMzmlSpectrum& s)
    {
        // Sizes are asserted first so the element loop below cannot index past a shorter vector.
        ASSERT_EQ(r.points, static_cast<int>(s.mz.values.size()));
        ASSERT_EQ(r.x_axis.size(), s.mz.values.size());
        ASSERT_EQ(r.data.size(), s.mz.values.size());
        EXPECT_EQ(r.domain, domain_explicit_mz);
        EXPECT_EQ(r.peak_count, 0);
        for (std::size_t i = 0; i < r.x_axis.size(); ++i) {
            ASSERT_EQ(r.x_axis[i], s.mz.values[i]) << i;
            ASSERT_EQ(r.data[i], static_cast<float>(s.intensity.values[i])) << i;
        }
    }
    ScratchDir dir;
};

// Every layout and encoding a converter writes gives the written values exactly.
TEST_F(ThermoRaw, ReadsEveryLayoutAndEncodingExactly)
{
    // 2 x 2 x 2 x 2 = 16 layouts; each holds three scans of 301, 302 and 303 points, and scan 2 is
    // read so the wanted spectrum is neither the first nor the last.
    for (bool indexed : {true, false})
        for (int mz_bits : {32, 64})
            for (int in_bits : {32, 64})
                for (bool zlib : {true, false}) {
                    SCOPED_TRACE(testing::Message()
                                 << "indexed " << indexed << " m/z " << mz_bits << " intensity "
                                 << in_bits << " zlib " << zlib);
                    std::vector<TestMzmlSpectrum> s;
                    for (int i = 1; i <= 3; ++i)
                        s.push_back(test_scan(i, 300 + i, mz_bits, in_bits, zlib));
                    const std::string path = raw(s, indexed);
                    PopupResponder popups;
                    ScanParams r;
                    // Both fields are preset to check that a successful read leaves them as the
                    // caller set them.
                    r.source_kind = source_thermo_raw;
                    r.path = "kept";
                    ASSERT_EQ(Get_Xcalibur_Data(path, &r, 2), 0);
                    EXPECT_TRUE(popups.log().empty());
                    expect_scan(r, s[1]);
                    EXPECT_EQ(r.source_kind, source_thermo_raw);
                    EXPECT_EQ(r.path, "kept");
                    EXPECT_EQ(GetNumberFilesinRaw(path), 3);
                }
}

// Scan 0 asks for the scan when there are several; an answer out of range reads scan 1.
TEST_F(ThermoRaw, ScanPromptAndItsFallback)
{
    const auto s = scans(3);
    const std::string path = raw(s);
    // A scan number of 0 asks for the scan; each case gives the answer typed and the scan that
    // must then be read. Answers "0", "4" (past the 3 scans), "-2" and "two" all fall back to scan
    // 1 with a second popup.
    const struct {
        const char* answer;
        int scan;  // read
        bool fallback_message;
    } cases[] = {
        {"2", 2, false}, {"3", 3, false}, {"0", 1, true},
        {"4", 1, true},  {"-2", 1, true}, {"two", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        PopupResponder popups;
        // Queues the text the next prompt popup returns.
        popups.prompt(c.answer);
        ScanParams r;
        ASSERT_EQ(Get_Xcalibur_Data(path, &r, 0), 0);
        expect_scan(r, s[static_cast<std::size_t>(c.scan - 1)]);
        const auto log = popups.log();
        ASSERT_GE(log.size(), 1u);
        EXPECT_EQ(log[0].kind, "prompt");
        // Titles and texts are matched character for character.
        EXPECT_EQ(log[0].title, "Xcalibur RAW file contains Multple Files : Please Select One");
        EXPECT_EQ(log[0].text, "This file contains 3 files. Please choose one");
        if (c.fallback_message) {
            ASSERT_EQ(log.size(), 2u);
            EXPECT_EQ(log[1].title, "Scan Number sleceted does not exist");
            EXPECT_EQ(log[1].text, "Scan 1 was chosen instead.");
        } else {
            EXPECT_EQ(log.size(), 1u);
        }
    }
}

TEST_F(ThermoRaw, OneScanIsReadWithoutPromptAndCancelReadsNothing)
{
    {
        const auto s = scans(1);
        const std::string path = raw(s, false, "single");
        PopupResponder popups;
        ScanParams r;
        ASSERT_EQ(Get_Xcalibur_Data(path, &r, 0), 0);
        EXPECT_TRUE(popups.log().empty());
        expect_scan(r, s[0]);
    }
    const std::string path = raw(scans(4));
    PopupResponder popups;
    popups.prompt_cancel();
    ScanParams r;
    // Preset so the test can tell that a cancelled prompt leaves the record's data untouched.
    r.data = {1, 2, 3};
    EXPECT_EQ(Get_Xcalibur_Data(path, &r, 0), -1);
    EXPECT_EQ(popups.log().size(), 1u);  // the prompt only
    EXPECT_EQ(r.data.size(), 3u);
}

// Batch runs walk the scans by number: no prompt, whatever the count.
TEST_F(ThermoRaw, BatchCallReadsTheScanAsked)
{
    const auto s = scans(10);
    for (bool indexed : {true, false}) {
        const std::string path = raw(s, indexed);
        PopupResponder popups;
        ScanParams r;
        // A nonzero scan number skips the prompt even with ten scans; scan 7 is s[6].
        ASSERT_EQ(Get_Xcalibur_Data(path, &r, 7), 0);
        EXPECT_TRUE(popups.log().empty());
        expect_scan(r, s[6]);
    }
}

// Scan numbers are the ids' own; the count is the number of spectra, whatever their numbers.
TEST_F(ThermoRaw, ScanNumbersComeFromTheIds)
{
    // Scan numbers 5, 12 and 9 are written out of order, so scan 9 is s[2], the third spectrum,
    // and scan 6 does not exist at all.
    std::vector<TestMzmlSpectrum> s = {test_scan(5, 10), test_scan(12, 10), test_scan(9, 10)};
    for (bool indexed : {true, false}) {
        const std::string path = raw(s, indexed);
        EXPECT_EQ(GetNumberFilesinRaw(path), 3);
        ScanParams r;
        PopupResponder popups;
        ASSERT_EQ(Get_Xcalibur_Data(path, &r, 9), 0);
        expect_scan(r, s[2]);
        EXPECT_EQ(Get_Xcalibur_Data(path, &r, 6), -1);
        // Counts logged popups carrying this text; the failed read must report it exactly once.
        EXPECT_EQ(popups.count("Scan 6 does not exist"), 1);
    }
    // Ids without scan numbers count by position.
    s[0].id = "first";
    s[1].id = "second";
    s[2].id = "third";
    const std::string path = raw(s, false, "named");
    EXPECT_EQ(GetNumberFilesinRaw(path), 3);
    ScanParams r;
    ASSERT_EQ(Get_Xcalibur_Data(path, &r, 2), 0);
    expect_scan(r, s[1]);
}

// A file of one spectrum opens at once whatever its scan number; the prompt of a file whose
// scans are not 1..N names those that exist, and an answer naming none reads the first.
TEST_F(ThermoRaw, OneSpectrumOpensAtOnceAndThePromptNamesTheScans)
{
    for (bool indexed : {true, false}) {
        SCOPED_TRACE(indexed);
        // Scan number 30069 is far from 1, yet a single spectrum still opens with no prompt.
        const std::vector<TestMzmlSpectrum> one = {test_scan(30069, 20)};
        const std::string path = raw(one, indexed, "one");
        EXPECT_EQ(GetNumberFilesinRaw(path), 1);
        PopupResponder popups;
        ScanParams r;
        ASSERT_EQ(Get_Xcalibur_Data(path, &r, 0), 0);
        EXPECT_TRUE(popups.log().empty());
        expect_scan(r, one[0]);
    }
    // A consecutive run of scans is shown as a range, e.g. "30069 to 30071"; other scans are
    // listed in ascending order, "5, 9, 12", though the file holds them as 5, 12, 9.
    const struct {
        std::vector<int> scans;
        const char* prompt;
    } cases[] = {
        {{30069, 30070, 30071},
         "This file contains 3 files (scans 30069 to 30071). Please choose one"},
        {{5, 12, 9}, "This file contains 3 files (scans 5, 9, 12). Please choose one"},
    };
    for (const auto& c : cases) {
        std::vector<TestMzmlSpectrum> s;
        for (int scan : c.scans)
            s.push_back(test_scan(scan, 20));
        const std::string path = raw(s, true, "some");
        PopupResponder popups;
        // "1" names no scan in either file, so the first spectrum is read and the second popup
        // names its own scan number, not 1.
        popups.prompt("1");
        ScanParams r;
        ASSERT_EQ(Get_Xcalibur_Data(path, &r, 0), 0);
        expect_scan(r, s[0]);
        const auto log = popups.log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].text, c.prompt);
        EXPECT_EQ(log[1].text, "Scan " + std::to_string(c.scans[0]) + " was chosen instead.");
    }
}

// A conversion cut short lists nothing: it is refused naming the file, never read as the
// spectra before the cut.
TEST_F(ThermoRaw, AFileCutShortIsAnError)
{
    for (bool indexed : {true, false}) {
        SCOPED_TRACE(indexed);
        const std::string whole = test_mzml(scans(12, 40), indexed);
        // Keeps the first two fifths of the text, e.g. 400 of 1000 bytes, so some whole spectra
        // precede the cut and must still not be listed.
        write_test_file(dir.file("cut.mzML"), whole.substr(0, whole.size() * 2 / 5));
        const std::string path = dir.file("cut.raw");
        MzmlSpectrumList list;
        std::string error;
        EXPECT_FALSE(mzml_list_spectra(dir.file("cut.mzML"), list, error));
        EXPECT_NE(error.find("cut short"), std::string::npos) << error;
        // The batch count reports a file it cannot list as holding no scans.
        EXPECT_EQ(GetNumberFilesinRaw(path), 0);
        PopupResponder popups;
        ScanParams r;
        // Preset so a refused read can be seen to leave the record's data as it was.
        r.data = {1, 2};
        EXPECT_EQ(Get_Xcalibur_Data(path, &r, 0), -1);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_NE(popups.last().text.find("cut short"), std::string::npos) << popups.last().text;
        EXPECT_NE(popups.last().text.find("cut.mzML"), std::string::npos) << popups.last().text;
        EXPECT_EQ(r.data.size(), 2u);
    }
}

TEST_F(ThermoRaw, FailuresAreReportedAndLeaveTheRecord)
{
    // Each string replaces the encoding cvParam lines of one array with an encoding the reader
    // must refuse and name in its message.
    const std::string numpress =
        "            <cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\"/>\n"
        "            <cvParam cvRef=\"MS\" accession=\"MS:1002312\" "
        "name=\"MS-Numpress linear prediction compression\"/>\n";
    const std::string integers =
        "            <cvParam cvRef=\"MS\" accession=\"MS:1000519\" name=\"32-bit integer\"/>\n"
        "            <cvParam cvRef=\"MS\" accession=\"MS:1000576\" name=\"no compression\"/>\n";
    const struct {
        const char* name;
        // A plain function pointer accepts only captureless lambdas, so the two replacement
        // strings are handed in as arguments rather than captured.
        void (*change)(TestMzmlSpectrum&, const std::string&, const std::string&);
        const char* message;
    } cases[] = {
        {"numpress",
         [](TestMzmlSpectrum& s, const std::string& n, const std::string&) { s.mz.params = n; },
         "MS-Numpress linear prediction compression"},
        {"integers",
         [](TestMzmlSpectrum& s, const std::string&, const std::string& i) {
             s.intensity.params = i;
         },
         "32-bit integer"},
        {"no intensity array",
         [](TestMzmlSpectrum& s, const std::string&, const std::string&) {
             s.intensity.written = false;
         },
         "has no intensity array"},
        {"no m/z array",
         [](TestMzmlSpectrum& s, const std::string&, const std::string&) { s.mz.written = false; },
         "has no m/z array"},
        {"arrays of two lengths",
         [](TestMzmlSpectrum& s, const std::string&, const std::string&) {
             // Leaves the intensity array one value shorter than the m/z array.
             s.intensity.values.pop_back();
         },
         "cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = scans(2);
        // Only scan 2 is altered, so scan 1 stays readable.
        c.change(s[1], numpress, integers);
        const std::string path = raw(s);
        PopupResponder popups;
        ScanParams r;
        r.data = {4, 5, 6};
        r.points = 3;
        EXPECT_EQ(Get_Xcalibur_Data(path, &r, 2), -1);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, "Xcalibur RAW File Error");
        EXPECT_NE(popups.last().text.find(c.message), std::string::npos) << popups.last().text;
        // The failed read must leave both the point count and the data of the record as preset.
        EXPECT_EQ(r.points, 3);
        EXPECT_EQ(r.data.size(), 3u);
        // The other scan of the file still reads.
        EXPECT_EQ(Get_Xcalibur_Data(path, &r, 1), 0);
    }
}

TEST_F(ThermoRaw, MissingOrForeignConversions)
{
    // Three failures: a raw file with no conversion beside it, a conversion that is not XML, and a
    // named mzML file that does not exist.
    const std::string lone = dir.file("lone.raw");
    write_test_file(lone, "raw bytes");
    write_test_file(dir.file("text.mzML"), "not xml at all");
    write_test_file(dir.file("text.raw"), "raw bytes");
    for (const std::string& path : {lone, dir.file("text.raw"), dir.file("missing.mzML")}) {
        SCOPED_TRACE(path);
        PopupResponder popups;
        ScanParams r;
        EXPECT_EQ(Get_Xcalibur_Data(path, &r, 1), -1);
        EXPECT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(GetNumberFilesinRaw(path), 0);
        // Unlike the interactive read, the count reports failure as 0 without adding a popup.
        EXPECT_EQ(popups.log().size(), 1u);  // the batch's count asks nothing
    }
    PopupResponder popups;
    ScanParams r;
    EXPECT_EQ(Get_Xcalibur_Data(lone, &r, 1), -1);
    // Only a raw file with no conversion gets the advice to convert it.
    EXPECT_NE(popups.last().text.find("Convert the raw file to mzML first"), std::string::npos);
}

TEST_F(ThermoRaw, TheConversionIsFoundWhateverTheCaseOfItsEnding)
{
    const auto s = scans(2);
    // The two files differ in the case of both the stem and the ending.
    raw(s, true, "Upper", ".MZML");
    raw(s, true, "lower", ".mzml");
    EXPECT_EQ(mzml_conversion_path(dir.file("Upper.raw")), dir.file("Upper.MZML"));
    EXPECT_EQ(mzml_conversion_path(dir.file("lower.RAW")), dir.file("lower.mzml"));
    // An empty result means nothing was found: the ending's case is ignored but the stem's is not,
    // so "upper" does not find "Upper.MZML".
    EXPECT_EQ(mzml_conversion_path(dir.file("upper.raw")), "");  // the name's own case counts
    // A path that is already a conversion resolves to itself.
    EXPECT_EQ(mzml_conversion_path(dir.file("lower.mzml")), dir.file("lower.mzml"));
    EXPECT_EQ(GetNumberFilesinRaw(dir.file("Upper.raw")), 2);
    EXPECT_EQ(GetNumberFilesinRaw(dir.file("lower.mzml")), 2);
}

// An index whose offsets no longer fit the file (the file was edited) is not trusted: with the
// index's own offset still right and with it wrong too.
TEST_F(ThermoRaw, StaleIndexFallsBackToTheSpectraThemselves)
{
    const auto s = scans(3);
    for (bool fix_index_offset : {true, false}) {
        SCOPED_TRACE(fix_index_offset);
        std::string text = test_mzml(s, true);
        // The inserted comment shifts every spectrum's byte offset, so the offsets recorded in the
        // index point to the wrong places.
        text.insert(text.find("<run "), "<!-- inserted after the index was written -->\n");
        if (fix_index_offset) {
            // 17 is the length of "<indexListOffset>"; `to` is the start of the closing tag, so
            // only the number between them is replaced, here by the new position of "<indexList".
            const std::size_t from = text.find("<indexListOffset>") + 17;
            const std::size_t to = text.find('<', from);
            text.replace(from, to - from, std::to_string(text.find("<indexList")));
        }
        write_test_file(dir.file("stale.mzML"), text);
        ScanParams r;
        PopupResponder popups;
        // Scan 3 must still be found, with no popup, whether only the spectrum offsets are stale
        // or the index's own offset is too.
        ASSERT_EQ(Get_Xcalibur_Data(dir.file("stale.raw"), &r, 3), 0);
        EXPECT_TRUE(popups.log().empty());
        expect_scan(r, s[2]);
        EXPECT_EQ(GetNumberFilesinRaw(dir.file("stale.raw")), 3);
    }
}

// A plain file much larger than the reader's stream buffer: every spectrum is found, however
// the buffer boundaries fall.
TEST_F(ThermoRaw, StreamingFindsEverySpectrumOfALargeFile)
{
    std::vector<TestMzmlSpectrum> s;
    for (int i = 1; i <= 40; ++i)
        s.push_back(test_scan(i, 20000 + 37 * i, 64, 64, false));
    const std::string path = raw(s, false, "large");
    // The file must exceed 12 MiB (3 x 4 MiB) for the test to span several buffer refills.
    ASSERT_GT(std::filesystem::file_size(dir.file("large.mzML")), 3u * (4u << 20));
    MzmlSpectrumList list;
    std::string error;
    ASSERT_TRUE(mzml_list_spectra(dir.file("large.mzML"), list, error)) << error;
    // Written without an index, so the listing has to come from scanning the stream itself.
    EXPECT_FALSE(list.indexed);
    ASSERT_EQ(list.spectra.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(list.spectra[static_cast<std::size_t>(i)].scan, i + 1);
    ScanParams r;
    ASSERT_EQ(Get_Xcalibur_Data(path, &r, 40), 0);
    expect_scan(r, s[39]);
}

// A start tag cut by the end of the stream's first read (1 MiB + 64 KiB + 9 bytes) at every
// place that matters: inside "<spectrum", right after it, inside its id.
TEST_F(ThermoRaw, StreamingJoinsTagsCutByItsBuffer)
{
    // 1048576 + 65536 + 9 = 1114121 bytes.
    const std::size_t first_read = (1u << 20) + (1u << 16) + 9;
    const auto s = scans(3, 20);
    const std::string plain = test_mzml(s, false);
    // Offset of the second spectrum's start tag in the text without padding.
    const std::size_t second = plain.find("<spectrum index=\"1\"");
    for (std::size_t before : {1u, 4u, 9u, 10u, 30u, 60u}) {
        SCOPED_TRACE(before);
        // A comment before the first spectrum moves the second one to the cut.
        const std::size_t pad = first_read - before - second - 8;
        std::string text = plain;
        text.insert(plain.find("<spectrum index=\"0\""), "<!--" + std::string(pad, 'x') + "-->\n");
        // Checks the arithmetic above before anything is read.
        ASSERT_EQ(text.find("<spectrum index=\"1\""), first_read - before);
        write_test_file(dir.file("cut.mzML"), text);
        MzmlSpectrumList list;
        std::string error;
        ASSERT_TRUE(mzml_list_spectra(dir.file("cut.mzML"), list, error)) << error;
        ASSERT_EQ(list.spectra.size(), 3u);
        EXPECT_EQ(list.id(list.spectra[1]), thermo_id(2));
        // The offset listed must be the tag's true start in the file, not one measured within a
        // buffer.
        EXPECT_EQ(list.spectra[1].offset, first_read - before);
        ScanParams r;
        ASSERT_EQ(Get_Xcalibur_Data(dir.file("cut.raw"), &r, 2), 0);
        expect_scan(r, s[1]);
    }
}

// Arrays whose m/z run backwards are turned round, each intensity staying with its m/z.
TEST_F(ThermoRaw, DescendingMzComesOutAscending)
{
    auto s = scans(1, 5);
    // Only the m/z values are reversed, so in the file m/z element k is paired with intensity k,
    // and after sorting ascending position i holds file element 4 - i for both arrays.
    std::reverse(s[0].mz.values.begin(), s[0].mz.values.end());
    const std::string path = raw(s);
    ScanParams r;
    ASSERT_EQ(Get_Xcalibur_Data(path, &r, 1), 0);
    ASSERT_EQ(r.points, 5);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.x_axis[i], s[0].mz.values[4 - i]);
        EXPECT_EQ(r.data[i], static_cast<float>(s[0].intensity.values[4 - i]));
    }
}

TEST(MzmlBase64, DecodesWhatConvertersWrite)
{
    const struct {
        const char* text;
        bool ok;
        const char* bytes;
    } cases[] = {
        {"", true, ""},
        {"TWFu", true, "Man"},
        {"TWE=", true, "Ma"},
        {"TQ==", true, "M"},
        {"TW\nFu\r\n TWE=", true, "ManMa"},
        {"TWE", true, "Ma"},  // unpadded tails are accepted
        {"T", false, ""},
        {"TQ=", false, ""},
        {"TQ===", false, ""},
        {"TQ==TWFu", false, ""},  // data after the padding
        {"TW*u", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<unsigned char> out;
        // The length is passed explicitly rather than left to a terminator.
        ASSERT_EQ(mzml_base64_decode(c.text, std::strlen(c.text), out), c.ok);
        // Output is checked only for accepted input; what a refused decode leaves in `out` is not
        // tested.
        if (c.ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes);
        }
    }
}

TEST(MzmlIds, ScanNumberOfAnId)
{
    // 0 means no scan number: the "scan=" key must stand on its own ("prescan=" does not match),
    // its value must be all digits, and a value too large to hold also gives 0.
    EXPECT_EQ(mzml_scan_of_id("controllerType=0 controllerNumber=1 scan=17"), 17);
    EXPECT_EQ(mzml_scan_of_id("scan=3"), 3);
    EXPECT_EQ(mzml_scan_of_id("index=4"), 0);
    EXPECT_EQ(mzml_scan_of_id("prescan=5"), 0);
    EXPECT_EQ(mzml_scan_of_id("scan=5x"), 0);
    EXPECT_EQ(mzml_scan_of_id("scan=99999999999999999999"), 0);
}

}  // namespace
