/*
 * Provides the interactive and batch entry points to the TAVIX and XMASS writers. Each command
 * checks the current record's domain, source kind and SED flag, and reports a refusal through
 * report_save_problem or MessagePopup. It then takes the output path from the caller or from
 * ask_output, and hands the spectrum to save_tavix_transient, save_tavix_sed or
 * write_xmass_data_set under a wait cursor.
 */
#include "datafiles/ui/save_commands.h"

#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_writer.h"
#include "datafiles/xmass_writer.h"
#include "platform/base/file_choice.h"
#include "platform/base/popups.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/file_dialogs.h"
#include "shell/spectrum_table.h"

#include <string>
#include <vector>

namespace {

bool chosen(int status)
{
    return status == VAL_EXISTING_FILE_SELECTED || status == VAL_NEW_FILE_SELECTED;
}

// The save dialog of both commands, a bare name given the dialog's extension; empty when the
// user cancelled.
std::string ask_output(const char* spec)
{
    char buf[512] = "";
    if (!chosen(FileSelectPopupinThread(buf, "Select file to save new TAVIX File", spec, spec,
                                        VAL_SAVE_BUTTON)))
        return {};
    // spec + 1 turns "*.dat" into ".dat" as the extension for a bare name; an empty result means
    // the user cancelled.
    return save_name_with_extension(buf, spec + 1);
}

}  // namespace

const DataRecord* record_to_save()
{
    const DataRecord* entry = current_record();
    if (!entry)
        MessagePopup(kSaveErrorTitle, "No file is currently opened.");
    return entry;
}

int SaveasTAVIX(int use_name, const char* name)
{
    const bool given = use_name != 0;
    const DataRecord* entry = current_record();
    if (!entry) {
        // given selects where the message goes: the console for the batch form, a popup otherwise.
        report_save_problem(given, kSaveErrorTitle, "No file is currently opened.");
        return -1;
    }
    const ScanParams& sp = entry->spectrum;
    // The domain is checked before the source kind, so a frequency spectrum gets the time-domain
    // message even when it is not TAVIX.
    if (sp.domain != domain_transient) {
        report_save_problem(given, kSaveErrorTitle, "Only a time domain file can be processed.");
        return -1;
    }
    if (sp.source_kind != source_tavix) {
        report_save_problem(given, kSaveErrorTitle, "Only TAVIX file type can be processed.");
        return -1;
    }
    std::string source = sp.path;
    std::string output;
    if (given) {
        // The header comes from the data file that the segment or sum was made from.
        if (!record_in_use(sp.parent)) {
            // Without an open parent entry there is no data file to take the header from, so the
            // batch form refuses rather than fall back to sp.path.
            report_save_problem(true, kSaveErrorTitle,
                                "The spectrum has no parent data file whose header the new "
                                "file could take; nothing was saved.");
            return -1;
        }
        // The name is checked only after the parent, so a missing parent is reported first.
        if (!name || *name == '\0') {
            report_save_problem(true, kSaveErrorTitle, "No file name was given.");
            return -1;
        }
        // Only the batch form swaps the header source to the parent's file; the interactive form
        // keeps the transient's own path.
        source = panels[sp.parent].spectrum.path;
        output = name;
    } else {
        output = ask_output("*.dat");
        // Returning 1 lets callers tell a cancelled dialog from a refusal or a failure (-1).
        if (output.empty())
            return 1;
    }
    // The wait cursor starts only after the dialog closes.
    WaitCursor wait;
    return save_tavix_transient(source, output, sp, given);
}

void SaveasTAVIX_SEDFT()
{
    const DataRecord* entry = record_to_save();
    if (!entry)
        return;
    const ScanParams& sp = entry->spectrum;
    if (sp.domain != domain_frequency && sp.domain != domain_frequency_mz) {
        MessagePopup(kSaveErrorTitle, "Only a processed Frequency domain file can be processed.");
        return;
    }
    if (sp.source_kind != source_tavix) {
        MessagePopup(kSaveErrorTitle, "Only TAVIX file type can be processed.");
        return;
    }
    if (sp.sed != 1) {
        MessagePopup(kSaveErrorTitle, "Only TAVIX SED data can be processed.");
        return;
    }
    // Closing the phasing panel forgets the pair, not the phased spectrum: the current entry
    // then stands for itself.
    const int first_index = record_in_use(phased_data) ? phased_data : active_panel;
    // When neither the phased pair nor the current entry is open, nothing can supply the first
    // half.
    if (!record_in_use(first_index)) {
        MessagePopup(kSaveErrorTitle, "The first half of this SED pair is no longer open.");
        return;
    }
    const ScanParams& first = panels[first_index].spectrum;
    // A pair phased in memory, or one whose second-order term a file cannot hold, is written
    // as it is shown.
    std::vector<double> re, im;
    const auto& shown_halves = datafiles_hooks().shown_sed_halves;
    // Halves come from the display hook when the pair lacks double halves or has a nonzero
    // second-order phase, and only if the hook exists and succeeds. Double halves with
    // phase_second 0 are written from the record; no double halves and no hook result gives the
    // kNoDoubleHalves message.
    const bool shown = (!has_double_halves(first) || first.phase_second != 0) && shown_halves &&
                       shown_halves(first, re, im);
    if (!shown && !has_double_halves(first)) {
        MessagePopup(kSaveErrorTitle, kNoDoubleHalves);
        return;
    }
    const std::string output = ask_output("*.ftd");
    if (output.empty())
        return;
    WaitCursor wait;
    // The point count comes from the current entry and the halves from the first one; null
    // pointers tell the writer to use the record's own halves.
    save_tavix_sed(first.path, output, first, sp.points, shown ? &re : nullptr,
                   shown ? &im : nullptr);
}

int Store_Data_XMASS(const std::string& path, bool unattended)
{
    // This reads active_spectrum directly, not current_record, and reports through
    // report_save_problem so batch callers get console messages.
    if (!active_spectrum) {
        report_save_problem(unattended, kSaveErrorTitle, "No file is currently opened.");
        return -1;
    }
    return write_xmass_data_set(path, *active_spectrum, unattended);
}
