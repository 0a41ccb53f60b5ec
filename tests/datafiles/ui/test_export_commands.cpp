// The export commands as the user meets them: the dialogs and questions of each format, what a
// cancel or an unwritable folder leaves, the batches' given-name form, the wave-file command and
// the batch panel's Stop button.
#include "datafiles/datafiles_state.h"
#include "datafiles/trace_exports.h"
#include "datafiles/ui/export_commands.h"
#include "panels/batch.h"
#include "panels/panel_resources.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "shell/spectrum_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The UI test mode is started and the panel resources and data-file callbacks are registered once
// per process. Each test gets its own temporary folder and a four-point mass spectrum in entry 0
// as the current spectrum.
class ExportCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        static bool registered = false;
        if (!registered) {
            register_panel_resources();
            register_datafiles_callbacks();
            registered = true;
        }
    }
    void SetUp() override
    {
        // The process id and the test name keep folders of concurrent runs and of different tests
        // apart. Leftovers from an earlier run are removed before the folder is made afresh.
        dir = std::filesystem::temp_directory_path() /
              ("tavix_export_cmd_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // A 4-point mass spectrum as the current entry (no window needed).
        DataRecord& r = panels[0];
        // The record is reset before the defaults are applied, so no field carries over from an
        // earlier test.
        r = DataRecord{};
        Set_Default_Parameters(&r.spectrum);
        r.spectrum.domain = domain_frequency_mz;
        r.spectrum.points = 4;
        r.spectrum.data = {10, 20.5f, 30.25f, 40.125f};
        r.spectrum.path = "/data/run.dat";
        r.in_use = 1;
        set_active_entry(0);
        console_clear();
    }
    void TearDown() override
    {
        panels[0] = DataRecord{};
        set_active_entry(-1);
        std::filesystem::remove_all(dir);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Writes the same spectrum directly with write_raw_spectrum to a side file, reads it back and
    // deletes it. The commands' output is thus compared with the writer's own for that mode and
    // scale, and the folder is left as it was.
    std::string exported(int mode, const std::string& name, double scale = 1.0) const
    {
        const std::string p = path("expected_" + name);
        EXPECT_EQ(write_raw_spectrum(p, panels[0].spectrum, mode, scale), export_ok);
        std::string s;
        read_whole_file(p, s);
        std::filesystem::remove(p);
        return s;
    }
    // On failure the check names the path and an empty string is returned.
    static std::string read(const std::string& p)
    {
        std::string s;
        EXPECT_TRUE(read_whole_file(p, s)) << p;
        return s;
    }

    std::filesystem::path dir;
};

// The binary modes add ".bin" only to a bare name: "c.BIN" is kept as typed, while "d" becomes
// "d.bin".
TEST_F(ExportCommands, EachFormatAsksWithItsDialog)
{
    struct Case {
        int mode;
        const char* chosen;
        const char* written;  // the file that results
        const char* title;
    };
    const Case cases[] = {
        {raw_export_csv, "a.csv", "a.csv", "Save Spectrum as ASCII"},
        {raw_export_binary, "b.dat", "b.dat", "Save Spectrum as Binary"},
        {raw_export_xy_binary, "c.BIN", "c.BIN", "Save Spectrum as Binary"},
        {raw_export_xy_binary, "d", "d.bin", "Save Spectrum as Binary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        PopupResponder popups;
        // The scale answer "2.5" is queued for every case, but only the binary mode asks for it.
        popups.file(path(c.chosen), VAL_NEW_FILE_SELECTED);
        popups.prompt("2.5");
        EXPECT_EQ(SaveRawSpectrum(0, nullptr, c.mode), export_ok);
        const auto log = popups.log();
        ASSERT_EQ(log.size(), c.mode == raw_export_binary ? 2u : 1u);
        EXPECT_EQ(log[0].kind, "file");
        EXPECT_EQ(log[0].title, c.title);
        if (c.mode == raw_export_binary) {
            EXPECT_EQ(log[1].kind, "prompt");
            EXPECT_EQ(log[1].title, "Scale Factor");
            EXPECT_EQ(log[1].text, "Type in the scale factor:");
        }
        // The binary values go out times the factor typed.
        EXPECT_EQ(read(path(c.written)),
                  exported(c.mode, c.written, c.mode == raw_export_binary ? 2.5 : 1.0));
        // The wait cursor shown during the write must be gone once the command returns.
        EXPECT_FALSE(wait_cursor_shown());
    }
}

// The binary export's scale factor multiplies every value; a factor that is no number is asked
// for again, and an empty one means 1.
TEST_F(ExportCommands, BinaryExportAppliesTheScaleFactor)
{
    // Prompt answers are given in order. "abc" and "1e3x" are each refused with a message before
    // "10" is taken, giving 2 messages; surrounding spaces are accepted; an empty answer means 1.
    const struct {
        std::vector<std::string> typed;
        float factor;
        std::size_t messages;
    } cases[] = {
        {{"1000"}, 1000.0f, 0},
        {{" -0.5 "}, -0.5f, 0},
        {{""}, 1.0f, 0},
        {{"abc", "1e3x", "10"}, 10.0f, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.front());
        PopupResponder popups;
        popups.file(path("s.bin"), VAL_NEW_FILE_SELECTED);
        for (const std::string& t : c.typed)
            popups.prompt(t);
        ASSERT_EQ(SaveRawSpectrum(0, nullptr, raw_export_binary), export_ok);
        std::size_t messages = 0;
        for (const auto& entry : popups.log())
            messages += entry.kind == "message";
        EXPECT_EQ(messages, c.messages);
        const std::string bytes = read(path("s.bin"));
        // Four values of four bytes each, 16 bytes in all: the binary form holds only the values,
        // in native order, with no header.
        ASSERT_EQ(bytes.size(), 16u);
        std::vector<float> values(4);
        std::memcpy(values.data(), bytes.data(), 16);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(values[i], panels[0].spectrum.data[i] * c.factor) << i;
    }
}

TEST_F(ExportCommands, CancelsAndTheOverwriteQuestionWriteNothing)
{
    {
        PopupResponder popups;  // the dialog is cancelled
        EXPECT_EQ(SaveRawSpectrum(0, nullptr, raw_export_csv), export_cancelled);
        EXPECT_FALSE(wait_cursor_shown());
    }
    {
        PopupResponder popups;
        popups.file(path("b.bin"), VAL_NEW_FILE_SELECTED);
        // The file is chosen but the scale prompt is cancelled; the command then reports
        // export_cancelled and writes nothing.
        popups.prompt_cancel();
        EXPECT_EQ(SaveRawSpectrum(0, nullptr, raw_export_binary), export_cancelled);
    }
    // Neither cancel leaves any file, not even an empty one.
    EXPECT_TRUE(std::filesystem::is_empty(dir));

    // "x" becomes "x.bin", which exists: No keeps it, Yes replaces it.
    ASSERT_EQ(write_text_file_atomic(path("x.bin"), "earlier"), 0);
    // 0 answers No, 1 answers Yes.
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        PopupResponder popups;
        popups.file(path("x"), VAL_NEW_FILE_SELECTED);
        popups.confirm(answer);
        EXPECT_EQ(SaveRawSpectrum(0, nullptr, raw_export_xy_binary),
                  answer ? export_ok : export_cancelled);
        EXPECT_EQ(popups.last().title, "File exists");
        EXPECT_EQ(popups.last().text,
                  "The file " + path("x.bin") + " exists. Overwrite this file?");
        EXPECT_EQ(read(path("x.bin")) == "earlier", answer == 0);
        // The bare name the user typed is never created as a file.
        EXPECT_FALSE(file_exists(path("x")));
    }
}

TEST_F(ExportCommands, UnwritableFoldersAreReported)
{
    const std::string missing = path("no such folder/out");
    for (int mode : {raw_export_csv, raw_export_binary, raw_export_xy_binary}) {
        SCOPED_TRACE(mode);
        PopupResponder popups;
        // Every mode is given a name that already ends in ".bin", so it is kept as typed and the
        // reported name is the same for each mode.
        popups.file(missing + ".bin", VAL_NEW_FILE_SELECTED);
        popups.prompt("1");
        EXPECT_EQ(SaveRawSpectrum(0, nullptr, mode), export_cannot_create);
        EXPECT_EQ(popups.last().title, "Error saving file.");
        EXPECT_NE(popups.last().text.find(missing + ".bin"), std::string::npos);
        EXPECT_FALSE(wait_cursor_shown());
    }
    PopupResponder popups;
    popups.file(missing + ".wav", VAL_NEW_FILE_SELECTED);
    save_wave_file_command();
    EXPECT_EQ(popups.last().title, "Error saving file.");
    EXPECT_NE(popups.last().text.find(missing + ".wav"), std::string::npos);
}

// The given-name form (first argument 1) used by batches shows no dialog and reports each failure
// as one console line, in order: the missing folder, the empty name, then the missing record.
TEST_F(ExportCommands, GivenNameFormAsksNothingAndReportsToTheStandardOutput)
{
    PopupResponder popups;
    EXPECT_EQ(SaveRawSpectrum(1, path("seg0001.csv").c_str(), raw_export_csv), export_ok);
    EXPECT_EQ(read(path("seg0001.csv")), exported(raw_export_csv, "seg0001.csv"));

    EXPECT_EQ(SaveRawSpectrum(1, path("none/seg0002.csv").c_str(), raw_export_csv),
              export_cannot_create);
    EXPECT_EQ(SaveRawSpectrum(1, "", raw_export_csv), export_cannot_create);
    // With no current entry the call returns export_no_record before anything is written.
    set_active_entry(-1);
    EXPECT_EQ(SaveRawSpectrum(1, path("seg0003.csv").c_str(), raw_export_csv), export_no_record);
    EXPECT_TRUE(popups.log().empty());
    const auto lines = console_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("none/seg0002.csv"), std::string::npos);
    EXPECT_NE(lines[2].find("seg0003.csv"), std::string::npos);
    EXPECT_FALSE(file_exists(path("seg0003.csv")));
    EXPECT_FALSE(wait_cursor_shown());

    // From the menu with nothing open: the usual refusal, no dialog.
    EXPECT_EQ(SaveRawSpectrum(0, nullptr, raw_export_csv), export_no_record);
    EXPECT_EQ(popups.last().text, "No Spectrum Chosen");
    EXPECT_EQ(popups.log().size(), 1u);
}

// A wave file is a 44-byte header plus 2 bytes per sample: 4 samples make 52 bytes.
TEST_F(ExportCommands, WaveFileCommand)
{
    {
        PopupResponder popups;
        popups.file(path("s.wav"), VAL_NEW_FILE_SELECTED);
        save_wave_file_command();
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().kind, "file");
        EXPECT_EQ(popups.last().title, "Save Wave File");
        EXPECT_EQ(read(path("s.wav")).size(), 44u + 2 * 4);
    }
    {
        // No samples: refused before any dialog.
        panels[0].spectrum.points = 0;
        panels[0].spectrum.data.clear();
        PopupResponder popups;
        save_wave_file_command();
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, "Error saving file.");
        EXPECT_EQ(popups.last().text, "There are no samples to write.");
    }
    {
        // With no current entry the refusal carries a different message.
        set_active_entry(-1);
        PopupResponder popups;
        save_wave_file_command();
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().title, "Error saving file.");
        EXPECT_EQ(popups.last().text, "No file is currently opened.");
    }
}

// A name typed without an extension gets the one its dialog offered; when that file exists the
// user is asked first, as the dialog itself could not.
TEST_F(ExportCommands, BareNamesGetTheExtensionOfTheirKind)
{
    const struct {
        int mode;  // -1: the wave file
        const char* typed;
        const char* written;
    } cases[] = {
        {raw_export_csv, "e", "e.csv"},           {raw_export_binary, "f", "f.bin"},
        {raw_export_xy_binary, "g", "g.bin"},     {-1, "w", "w.wav"},
        {raw_export_csv, "kept.txt", "kept.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        PopupResponder popups;
        popups.file(path(c.typed), VAL_NEW_FILE_SELECTED);
        // The queued prompt is used only by the binary mode; the other modes leave it unused.
        popups.prompt("1");
        if (c.mode < 0)
            save_wave_file_command();
        else
            EXPECT_EQ(SaveRawSpectrum(0, nullptr, c.mode), export_ok);
        EXPECT_TRUE(file_exists(path(c.written)));
        // A new file raises no overwrite question.
        EXPECT_EQ(popups.count("File exists"), 0);
        if (std::string(c.typed) != c.written) {
            EXPECT_FALSE(std::filesystem::exists(path(c.typed)));
        }
    }
    // "e" again: e.csv exists, and No keeps it.
    ASSERT_EQ(write_text_file_atomic(path("e.csv"), "earlier"), 0);
    PopupResponder popups;
    popups.file(path("e"), VAL_NEW_FILE_SELECTED);
    popups.confirm(0);
    EXPECT_EQ(SaveRawSpectrum(0, nullptr, raw_export_csv), export_cancelled);
    EXPECT_EQ(popups.count("The file " + path("e.csv") + " exists. Overwrite this file?"), 1);
    EXPECT_EQ(read(path("e.csv")), "earlier");
}

// Each click on Stop asks for confirmation and sets stop_batch to the answer, so a No after a Yes
// resets it to 0.
TEST_F(ExportCommands, StopButtonSetsTheStopFlagToTheAnswer)
{
    const int batch = load_panel(0, "batch.uir", BATCH);
    ASSERT_GT(batch, 0);
    display_panel(batch);
    // The flag starts at 0 so the first step does not depend on earlier tests.
    stop_batch = 0;
    struct Step {
        int answer;
        int flag;
    };
    // No leaves it 0, Yes asks to stop, a later No withdraws the request.
    for (const Step s : {Step{0, 0}, Step{1, 1}, Step{0, 0}}) {
        PopupResponder popups;
        popups.confirm(s.answer);
        ui_test_click(batch, BATCH_STOP);
        // Processing the queued events lets the click's callback and its question finish before
        // the checks.
        ui_test_process();
        ASSERT_EQ(popups.log().size(), 1u);
        EXPECT_EQ(popups.last().kind, "confirm");
        EXPECT_EQ(popups.last().title, "Are you sure you want to stop batch processing?");
        EXPECT_EQ(popups.last().text, "Check yes or no.");
        EXPECT_EQ(stop_batch, s.flag);
    }
    // The batch panel is discarded so later tests do not find it loaded.
    discard_panel(batch);
}

}  // namespace
