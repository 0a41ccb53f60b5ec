#include "phase/ui/phasing_loaders.h"

#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "panels/dadereri.h"
#include "panels/phase.h"
#include "phase/phasing_run.h"
#include "phase/ui/phase_panel.h"
#include "phase/ui/phase_seek_panel.h"
#include "platform/ui/ui.h"
#include "shell/graph_windows.h"
#include "shell/main_menu.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

#include <new>

namespace {

enum class Role { phased, partner };

// One entry of the pair, opened and recorded. Returns a PhasingLoadStatus.
int load_entry(const std::string& path, const std::string& title, Role role)
{
    const int index = open_phasing_entry(
        path,
        [role](DataRecord& rec) {
            if (role == Role::phased)
                rec.spectrum.domain = domain_frequency;
        },
        // Whole: the experiment script is read again through the path.
        [&title](DataRecord& rec) { rec.spectrum.path = title; });
    if (index == -1)
        return phasing_no_entry;
    if (index < 0)
        return phasing_read_failed;
    if (role == Role::phased)
        phased_data = index;
    else
        partner_data = index;
    if (spectrum_table_hooks().thrash_two_decimals)
        spectrum_table_hooks().thrash_two_decimals();
    return phasing_loaded;
}

std::string ask_for_file(const char* title, const char* types)
{
    char chosen[512] = {0};
    if (FileSelectPopupinThread(chosen, title, "*.dat", types, VAL_LOAD_BUTTON) !=
        VAL_EXISTING_FILE_SELECTED)
        return {};
    return chosen;
}

}  // namespace

int open_phasing_entry(const std::string& path, const std::function<void(DataRecord&)>& prepare,
                       const std::function<void(DataRecord&)>& name)
{
    const int index = Get_New_Panel(panels);
    if (index < 0) {
        phasing_report(phasing_unattended(), "Warning",
                       "Too many files open, close some files and reload.");
        return -1;
    }
    const int previous = active_panel;
    auto give_up = [&] {
        if (!panels[index].in_use)
            release_spectrum_arrays(panels[index].spectrum);
        set_active_entry(record_in_use(previous) ? previous : -1);
        return -2;
    };
    set_active_entry(index);
    DataRecord& rec = panels[index];
    reset_entry_for_reading(rec, source_tavix);
    prepare(rec);
    // An SED collection makes its halves' windows under the main window.
    shell_windows.spectrum_parent_panel = parent_panel;
    try {
        if (Get_Tavix_Data(path, &rec.spectrum) != 0)
            return give_up();
        name(rec);
        // The SED reader has already made the window of a collection's first half.
        if (!rec.in_use &&
            (refuse_too_short(rec.spectrum, path) || Initialize_Display(&rec, parent_panel) != 0))
            return give_up();
    } catch (const std::bad_alloc&) {
        phasing_report(phasing_unattended(), "Out of Memory",
                       "There is not enough memory to open " + path + ".");
        return give_up();
    }
    Update_Display(&rec);
    if (spectrum_table_hooks().set_graph_attribute)
        spectrum_table_hooks().set_graph_attribute(1);
    return index;
}

int PhaseTAVIXSingle(const std::string& path, int noPanel, int withPartner, int dispersion)
{
    if (refuse_phasing_load())
        return phasing_load_refused;
    WaitCursor wait;
    // A partner that the reader of an SED collection records during this load belongs to the
    // new pair; one recorded before does not.
    const int kept_partner = partner_data;
    partner_data = -1;
    const int phased = load_entry(path, path, Role::phased);
    const int recorded_partner = partner_data;
    if (phased != phasing_loaded) {
        if (recorded_partner < 0)
            partner_data = kept_partner;
        return phased;
    }
    if (withPartner && dispersion) {
        const int partner = load_entry(path, "Dispersion Data", Role::partner);
        if (partner != phasing_loaded) {
            if (partner_data < 0)
                partner_data = recorded_partner >= 0 ? recorded_partner : kept_partner;
            return partner;
        }
        attach_phasing_partner();
    } else if (recorded_partner >= 0) {
        attach_phasing_partner();
    } else {
        partner_data = kept_partner;
        // Re-phasing, Flip and the automatic run's closing of a failed pair must not reach
        // into a spectrum of an earlier pair that is still open.
        if (dispersion == 0 && kept_partner >= 0)
            detach_phasing_partner(kept_partner);
    }

    const int panel = phase_panel_handle();
    set_ctrl_val(panel, PHASE_PROCESS, 2);
    set_ctrl_val(panel, PHASE_CLOSE, 1);
    set_ctrl_val(panel, PHASE_DISPERSION, dispersion ? 1 : 0);
    if (!noPanel)
        display_panel(panel);
    phasing_mode = 1;
    return phasing_loaded;
}

int PhaseTAVIXDouble()
{
    if (refuse_phasing_load())
        return phasing_load_refused;
    // The data file, then its blank; either may be left out.
    struct Question {
        const char* title;
        const char* types;
        Role role;
    };
    for (const Question& q :
         {Question{"Open TAVIX Data File", "*.dat;*.swf;*.Z; *.dat.new", Role::phased},
          Question{"Open TAVIX Blank File", "*.dat;*.swf;*.Z;*.dat.new", Role::partner}}) {
        const std::string path = ask_for_file(q.title, q.types);
        if (path.empty())
            continue;
        WaitCursor wait;
        const int status = load_entry(path, path, q.role);
        if (status != phasing_loaded)
            return status;
        if (q.role == Role::partner)
            attach_phasing_partner();
    }
    const int panel = phase_panel_handle();
    set_ctrl_val(panel, PHASE_PROCESS, 3);
    set_ctrl_val(panel, PHASE_CLOSE, 0);
    // Complex division divides by the partner's halves, which only a run with the dispersion
    // partner computes.
    set_ctrl_val(panel, PHASE_DISPERSION, 1);
    display_panel(panel);
    phasing_mode = 1;
    return phasing_loaded;
}

void phase_single_command(int with_dispersion)
{
    // The two items keep their own type lists.
    const std::string path =
        with_dispersion ? ask_for_file("Open TAVIX Data File", "*.dat;*.swf;*.Z,*.new;*.dat.phd")
                        : ask_for_file("Open TAVIX Data File", "*.dat;*.swf;*.Z;*.new;*.phd");
    if (!path.empty())
        PhaseTAVIXSingle(path, 0, 1, with_dispersion);
}
