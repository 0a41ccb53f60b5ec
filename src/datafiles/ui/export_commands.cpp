/*
 * Handles the user's side of the raw spectrum exports and the wave file. SaveRawSpectrum checks
 * the mode and the current record. It then takes the given name (batch form) or asks through
 * ask_raw_export_file, which picks the dialog's title and pattern from the mode, adds the
 * extension and, for binary, loops on the scale-factor prompt. The writer's status goes to the
 * console for a given name and to a popup otherwise. MakeWavFile asks for a ".wav" name and writes
 * the samples, and save_wave_file_command feeds it the current record's samples.
 */
#include "datafiles/ui/export_commands.h"

#include "datafiles/datafiles_state.h"
#include "datafiles/trace_exports.h"
#include "datafiles/ui/frequency_commands.h"
#include "datafiles/ui/save_commands.h"
#include "platform/base/console.h"
#include "platform/base/file_choice.h"
#include "platform/base/files.h"
#include "platform/base/popups.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/events.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/ui.h"
#include "shell/spectrum_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kSaveError = "Error saving file.";

bool ends_with_bin(const std::string& path)
{
    // Shorter names cannot hold ".bin"; the check also keeps size() - 4 from wrapping, which would
    // make substr throw.
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    // The comparison ignores case, so "RUN.BIN" counts; the unsigned char parameter keeps tolower
    // defined for bytes above 127.
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".bin";
}

bool chosen(int status)
{
    // Only these two dialog statuses count as a chosen file; a cancel or any other return is
    // treated as no choice.
    return status == VAL_EXISTING_FILE_SELECTED || status == VAL_NEW_FILE_SELECTED;
}

// The typed scale factor: a finite number (blanks around it allowed); empty means 1.
bool parse_scale_factor(const std::string& text, double& factor)
{
    // Blanks and tabs are trimmed at both ends: "  1000 " parses as 1000, and "   " or "" gives 1.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        factor = 1.0;
        return true;
    }
    const std::string t = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // strtod must consume the whole trimmed text, so "12abc" fails at 'a'. A value that is finite
    // as a double but beyond float range, such as 1e39, is also refused.
    if (end == t.c_str() || *end != '\0' || !std::isfinite(v) ||
        !std::isfinite(static_cast<float>(v)))
        return false;
    factor = v;
    return true;
}

// Asks for the file of an interactive export (and the binary export's scale factor); empty
// when the user cancelled.
std::string ask_raw_export_file(int mode, double& scale)
{
    // Any mode other than CSV gets the binary title and the "*.bin" pattern.
    const char* title =
        mode == raw_export_csv ? "Save Spectrum as ASCII" : "Save Spectrum as Binary";
    const char* spec = mode == raw_export_csv ? "*.csv" : "*.bin";
    char buf[512] = "";
    if (!chosen(FileSelectPopupinThread(buf, title, spec, spec, VAL_SAVE_BUTTON)))
        return {};
    // CSV and binary names typed bare get the extension the dialog offered.
    std::string path =
        mode == raw_export_xy_binary ? std::string(buf) : save_name_with_extension(buf, spec + 1);
    // The XY binary name is taken as typed and gets its ".bin" further down. The others get spec +
    // 1 (".csv" or ".bin") with the '*' dropped. An empty result ends the export as a cancel.
    if (path.empty())
        return {};
    if (mode == raw_export_binary) {
        std::string factor;
        for (;;) {
            // A negative prompt result is a cancel; an unparsable answer shows the message and
            // asks again, so the loop only leaves with a valid factor or a cancel.
            if (PromptPopup("Scale Factor", "Type in the scale factor:", factor, 20) < 0)
                return {};
            if (parse_scale_factor(factor, scale))
                break;
            MessagePopup("Scale Factor", "\"" + factor +
                                             "\" is not a number. Type a number such "
                                             "as 1000, or leave the field empty for 1.");
        }
    }
    // ".bin" is added only when missing, case-insensitively: "run7" becomes "run7.bin". Because
    // that name was never shown in the dialog, overwriting it is confirmed here, and declining
    // cancels.
    if (mode == raw_export_xy_binary && !ends_with_bin(path)) {
        path += ".bin";
        if (file_exists(path) &&
            !ConfirmPopup("File exists", "The file " + path + " exists. Overwrite this file?"))
            return {};
    }
    return path;
}

}  // namespace

int SaveRawSpectrum(int use_name, const char* name, int mode)
{
    WaitCursor wait;
    const bool given = use_name != 0;
    const std::string given_path = given && name ? name : "";
    // An out-of-range mode is reported on the console even for an interactive call.
    if (mode < raw_export_csv || mode > raw_export_xy_binary) {
        console_noticef("%s\n", export_failure_text(export_bad_mode, given_path).c_str());
        return export_bad_mode;
    }
    // The current entry's spectrum (active_spectrum), only while that entry is open.
    const DataRecord* entry = current_record();
    // With no current record, the batch form reports to the console and the interactive form shows
    // a popup.
    if (!entry) {
        if (given)
            console_noticef("%s\n", export_failure_text(export_no_record, given_path).c_str());
        else
            MessagePopup("Operator Error", "No Spectrum Chosen");
        return export_no_record;
    }
    // use_name set with a null or empty name is refused before any file is touched.
    if (given && given_path.empty()) {
        console_noticef("No file name was given for the export of %s.\n",
                        entry->spectrum.path.c_str());
        return export_cannot_create;
    }
    // scale stays 1.0 for given names and for CSV and XY modes; only the interactive binary prompt
    // changes it.
    double scale = 1.0;
    const std::string path = given ? given_path : ask_raw_export_file(mode, scale);
    // export_cancelled is positive, so callers can tell it apart from the negative failure
    // statuses.
    if (path.empty())
        return export_cancelled;
    const int status = write_raw_spectrum(path, entry->spectrum, mode, scale);
    if (status != export_ok) {
        const std::string text = export_failure_text(status, path);
        if (given)
            console_noticef("%s\n", text.c_str());
        else
            MessagePopup(kSaveError, text);
    }
    return status;
}

void MakeWavFile(const float* samples, int count, const char*)
{
    // Null samples or a count of zero or less are reported before any dialog opens.
    if (!samples || count <= 0) {
        MessagePopup(kSaveError, export_failure_text(export_no_samples, ""));
        return;
    }
    char buf[512] = "";
    if (!chosen(FileSelectPopupinThread(buf, "Save Wave File", "*.wav", "*.wav", VAL_SAVE_BUTTON)))
        return;
    const std::string path = save_name_with_extension(buf, ".wav");
    if (path.empty())
        return;
    int status = export_ok;
    {
        // The wait cursor covers only the write, so the error popup after it is shown with the
        // normal cursor.
        WaitCursor wait;
        status = write_wav_file(path, samples, count);
    }
    if (status != export_ok)
        MessagePopup(kSaveError, export_failure_text(status, path));
}

void save_wave_file_command()
{
    // record_to_save has already shown its message when there is no current record.
    const DataRecord* entry = record_to_save();
    if (!entry)
        return;
    const ScanParams& s = entry->spectrum;
    // The count is clamped to the stored samples and to zero: points 4096 with 2048 samples gives
    // 2048, and negative points gives 0, which MakeWavFile reports as no samples.
    const int count = std::max(0, std::min(s.points, static_cast<int>(s.data.size())));
    MakeWavFile(s.data.data(), count, s.path.c_str());
}

int StopBatch_Callback(int, int, int event, void*, int, int)
{
    // Only a commit asks; stop_batch takes ConfirmPopup's answer directly.
    if (event == EVENT_COMMIT)
        stop_batch =
            ConfirmPopup("Are you sure you want to stop batch processing?", "Check yes or no.");
    return 0;
}

void register_datafiles_callbacks()
{
    // These strings must match the callback names in the resource files, or the controls stay
    // unbound.
    register_ctrl_callback("StopBatch_Callback", StopBatch_Callback);
    register_menu_callback("PrephaseFrequency_callback", PrephaseFrequency_callback);
}
