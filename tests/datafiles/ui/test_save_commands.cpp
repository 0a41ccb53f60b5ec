// File > Save As > Halvoran File and Halvoran SED File as the user meets them, and the given-name
// form of the batches: the refusals, the dialogs, and the header each form copies.
#include "../tavix_files.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "datafiles/tavix_writer.h"
#include "datafiles/ui/save_commands.h"
#include "platform/base/console.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/test_support.h"
#include "program_state.h"
#include "shell/spectrum_table.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>

namespace {

// Each test starts from a reset program state, a four-point float TAVIX file in a scratch
// directory, and entry 0 active with that file as its path and data {1, 2, 3, 4}.
class SaveCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ui_test_start(); }
    void SetUp() override
    {
        reset_program_state();
        console_clear();
        // The source file is the scratch directory's only entry, so a count of one entry after a
        // call shows that nothing else was written.
        source = dir.file("run.dat");
        TavixBytes()
            .lines({"TAVIX Data File v4", "Data Points: 4", "Storage Type: float", "Data:"})
            .samples(ramp_floats(4))
            .write(source);
        DataRecord& r = panels[0];
        Set_Default_Parameters(&r.spectrum);
        r.spectrum.points = 4;
        r.spectrum.data = {1, 2, 3, 4};
        r.spectrum.path = source;
        r.in_use = 1;
        set_active_entry(0);
    }
    void TearDown() override { reset_program_state(); }

    ScratchDir dir;
    std::string source;
};

TEST_F(SaveCommands, MenuRefusalsNameWhatIsMissing)
{
    struct Case {
        const char* name;
        void (*change)();
        const char* text;
    } cases[] = {
        {"nothing open", [] { set_active_entry(-1); }, "No file is currently opened."},
        {"a spectrum", [] { panels[0].spectrum.domain = domain_frequency_mz; },
         "Only a time domain file can be processed."},
        {"an Odyssey transient", [] { panels[0].spectrum.source_kind = source_odyssey; },
         "Only TAVIX file type can be processed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again for each case because every change alters the shared panels[0]; without
        // it one case's change would carry into the next.
        SetUp();
        c.change();
        // The responder is made after the change, so its log holds only what this call raises.
        PopupResponder popups;
        // A refusal returns -1 and raises exactly one message, titled kSaveErrorTitle.
        EXPECT_EQ(SaveasTAVIX(0, nullptr), -1);
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, kSaveErrorTitle);
        EXPECT_EQ(popups.last().text, c.text);
    }
}

TEST_F(SaveCommands, MenuSaveAsksForTheFileAndCopiesTheOwnHeader)
{
    PopupResponder popups;
    // No file answer is queued, so the dialog is cancelled; nothing is written and the directory
    // keeps its one entry.
    EXPECT_EQ(SaveasTAVIX(0, nullptr), 1);  // cancelled
    EXPECT_EQ(popups.last().kind, "file");
    EXPECT_EQ(popups.last().title, "Select file to save new TAVIX File");
    EXPECT_EQ(popups.last().text, "*.dat");
    EXPECT_EQ(dir.entries().size(), 1u);

    // The queued answer is returned by the next file dialog as a new file. The data is changed
    // afterwards, so reading it back shows that the save writes the data in memory, not the source
    // file's samples.
    popups.file(dir.file("copy.dat"), VAL_NEW_FILE_SELECTED);
    panels[0].spectrum.data = {5, 6, 7, 8};
    EXPECT_EQ(SaveasTAVIX(0, nullptr), 0);
    ScanParams back;
    ASSERT_EQ(Get_Tavix_Data(dir.file("copy.dat"), &back), 0);
    EXPECT_EQ(back.data, panels[0].spectrum.data);
    // The log holds the cancelled dialog and this one; the save itself raises no message.
    EXPECT_EQ(popups.log().size(), 2u);  // the two dialogs

    // A name typed bare becomes a ".dat" file.
    popups.file(dir.file("bare"), VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(SaveasTAVIX(0, nullptr), 0);
    EXPECT_EQ(Get_Tavix_Data(dir.file("bare.dat"), &back), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("bare")));
}

// The batches name the file; the header is the parent entry's, the messages go to the
// standard-I/O window.
TEST_F(SaveCommands, GivenNameFormUsesTheParentsHeader)
{
    PopupResponder popups;
    // The given-name form with no parent entry returns -1 and reports it as one standard-I/O line
    // rather than a message.
    EXPECT_EQ(SaveasTAVIX(1, dir.file("seg0001.dat").c_str()), -1);  // no parent entry
    ASSERT_EQ(console_lines().size(), 1u);
    EXPECT_NE(console_lines()[0].find("no parent"), std::string::npos);

    DataRecord& parent = panels[1];
    Set_Default_Parameters(&parent.spectrum);
    parent.spectrum.path = dir.file("parent.dat");
    // The parent's header carries a bandwidth that the source header lacks, so reading back
    // 3000000 shows that the header is copied from the parent's file while the data still comes
    // from entry 0.
    TavixBytes()
        .lines({"TAVIX Data File v3", "Bandwidth: 3000000", "Data Points: 4", "Data:"})
        .write(parent.spectrum.path);
    parent.in_use = 1;
    panels[0].spectrum.parent = 1;
    EXPECT_EQ(SaveasTAVIX(1, dir.file("seg0001.dat").c_str()), 0);
    ScanParams back;
    ASSERT_EQ(Get_Tavix_Data(dir.file("seg0001.dat"), &back), 0);
    EXPECT_EQ(back.bandwidth, 3000000.0);
    EXPECT_EQ(back.data, panels[0].spectrum.data);
    EXPECT_TRUE(popups.log().empty());
}

TEST_F(SaveCommands, SedSaveRefusals)
{
    struct Case {
        const char* name;
        void (*change)();
        const char* text;
    } cases[] = {
        {"nothing open", [] { set_active_entry(-1); }, "No file is currently opened."},
        {"a transient", [] {}, "Only a processed Frequency domain file can be processed."},
        {"not TAVIX",
         [] {
             panels[0].spectrum.domain = domain_frequency;
             panels[0].spectrum.source_kind = source_bruker;
         },
         "Only TAVIX file type can be processed."},
        {"no SED", [] { panels[0].spectrum.domain = domain_frequency; },
         "Only TAVIX SED data can be processed."},
        {"pair phased in memory",
         [] {
             panels[0].spectrum.domain = domain_frequency;
             panels[0].spectrum.sed = 1;
             // With SED set on a frequency-domain TAVIX entry, phased_data at 0 is the condition
             // that draws kNoDoubleHalves.
             phased_data = 0;
         },
         kNoDoubleHalves},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.change();
        PopupResponder popups;
        // SaveasTAVIX_SEDFT returns nothing, so a refusal is seen only through its one message and
        // the unchanged directory.
        SaveasTAVIX_SEDFT();
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, kSaveErrorTitle);
        EXPECT_EQ(popups.last().text, c.text);
        EXPECT_EQ(dir.entries().size(), 1u);
    }
}

}  // namespace
