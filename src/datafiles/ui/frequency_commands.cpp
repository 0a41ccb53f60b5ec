/*
 * Writes the current spectrum as a frequency data file at the path hfd_path_for derives from its
 * own path. A non-frequency spectrum or a failed write is reported in a popup, or on the console
 * when unattended. The menu callback runs the interactive form.
 */
#include "datafiles/ui/frequency_commands.h"

#include "datafiles/frequency_file.h"
#include "platform/base/console.h"
#include "platform/base/popups.h"
#include "shell/spectrum_table.h"

namespace {

void tell(bool unattended, const char* title, const std::string& text)
{
    if (unattended)
        console_noticef("%s: %s\n", title, text.c_str());
    else
        MessagePopup(title, text);
}

}  // namespace

int save_frequency_data_file(bool unattended)
{
    const DataRecord* entry = current_record();
    // With no current record it returns 1 without any message.
    if (!entry)
        return 1;
    const std::string path = hfd_path_for(entry->spectrum.path);
    const int result = StoreHFDFile(entry->spectrum, path);
    if (result == hfd_not_frequency)
        tell(unattended, "Operator Error",
             "The current spectrum is not a processed frequency spectrum; no frequency data "
             "file was written.");
    else if (result != 0)
        tell(unattended, "File Output Error",
             "The frequency data file could not be written:\n" + path);
    return result;
}

void PrephaseFrequency_callback(int, int, void*, int) { save_frequency_data_file(false); }
