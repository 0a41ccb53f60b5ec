#include "batch/ui/remote_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "batch/batch_state.h"
#include "batch/remote_job_files.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/packed_files.h"
#include "formula/formula_state.h"
#include "formula/ui/error_plots.h"
#include "formula/ui/kendrick_panels.h"
#include "formula/ui/kendrick_save.h"
#include "formula/ui/petro_process.h"
#include "panels/dadereri.h"
#include "panels/petro.h"
#include "panels/plotting.h"
#include "panels/remote.h"
#include "peaks/peaks_state.h"
#include "peaks/ui/calibration_panel.h"
#include "peaks/ui/peak_list_panels.h"
#include "phase/phase_state.h"
#include "phase/ui/phasing_loaders.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/popup_sink.h"
#include "platform/base/workers.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/graph.h"
#include "platform/ui/image_save.h"
#include "platform/ui/stdio_window.h"
#include "platform/ui/ui.h"
#include "shell/main_menu.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

RemoteJobSteps& remote_job_steps()
{
    static RemoteJobSteps steps;
    return steps;
}

void remote_job_status(const std::string& text)
{
    const auto& hook = remote_job_steps().UpdatePDaemonStatus;
    if (hook)
        hook(text);
    else
        console_print("Remote job: " + text + "\n");
}

int pdravo_panel_handle()
{
    if (!loaded(pdravo_panel)) {
        pdravo_panel = load_panel(0, "remote.uir", PDRAVO);
        if (pdravo_panel > 0)
            show_remote_job_site(pdravo_panel);
    }
    return pdravo_panel;
}

void show_remote_job_site(int panel)
{
    const RemoteJobSite& site = remote_job_site;
    set_ctrl_val(panel, PDRAVO_LOCALDR, site.root);
    set_ctrl_val(panel, PDRAVO_INPUTDIR, site.input);
    set_ctrl_val(panel, PDRAVO_OUTPUTDIR, site.output);
    set_ctrl_val(panel, PDRAVO_FAILDIR, site.fail);
    std::string chosen;
    int count = 0;
    int index = -1;
    get_num_list_items(panel, PDRAVO_USER, count);
    if (count > 0 && get_ctrl_index(panel, PDRAVO_USER, index) >= 0 && index >= 0)
        get_list_label(panel, PDRAVO_USER, index, chosen);
    clear_list(panel, PDRAVO_USER);
    for (size_t i = 0; i < site.users.size(); ++i)
        insert_list_item(panel, PDRAVO_USER, -1, site.users[i], static_cast<double>(i));
    const auto kept = std::find(site.users.begin(), site.users.end(), chosen);
    if (kept != site.users.end())
        set_ctrl_index(panel, PDRAVO_USER, static_cast<int>(kept - site.users.begin()));
}

void discard_pdravo_panel()
{
    if (loaded(pdravo_panel)) {
        hide_panel(pdravo_panel);
        discard_panel(pdravo_panel);
    }
    pdravo_panel = 0;
}

int remote_job_score_method()
{
    return loaded(pdravo_panel) ? ctrl_int(pdravo_panel, PDRAVO_METHOD1) : -1;
}

// ---- the job's own steps ----------------------------------------------------------------------

namespace {

int analyze_panel() { return registered_panel("dadereri.uir", ANALYZE); }

// The current spectrum: the one the job phased and searched.
const DataRecord* job_record() { return current_record(); }

int save_kendrick_table(const std::string& base, int auto_name, int layout)
{
    const DataRecord* rec = job_record();
    if (!rec)
        return -1;
    std::string name;
    // The writer names the file after a data path: the base stands for one.
    const ScanParams copy = rec->spectrum;
    return SaveKendrick(auto_name, base + ".dat", copy, 1, &name, layout) == 0 ? 0 : -2;
}

int save_plot(int plot_panel, const std::string& path)
{
    if (!loaded(plot_panel))
        return -1;
    return save_ctrl_image(plot_panel, PPLOTPANEL_GRAPH, path, ImageFileFormat::jpeg, 80) ==
                   IMAGE_OK
               ? 0
               : -2;
}

void hide_plot(int& plot_panel)
{
    if (loaded(plot_panel)) {
        graph_delete_all_plots(plot_panel, PPLOTPANEL_GRAPH);
        hide_panel(plot_panel);
        discard_panel(plot_panel);
    }
    plot_panel = -1;
}

}  // namespace

int PrintPeaklist(const std::string& base)
{
    const DataRecord* rec = job_record();
    if (!rec)
        return -1;
    std::string path;
    if (base.empty()) {
        char chosen[1024] = {};
        if (FileSelectPopupinThread(chosen, "Print Peaks To File", "*.pks", "*.pks",
                                    VAL_SAVE_BUTTON) <= 0 ||
            chosen[0] == '\0')
            return -1;
        path = chosen;
    } else {
        path = base + ".pks";
    }
    RemotePeakListOptions o;
    o.search_low_mz = search_settings.search_low_mz;
    o.search_high_mz = search_settings.search_high_mz;
    o.noise_threshold = search_settings.noise_threshold;
    o.peak_threshold = search_settings.peak_threshold;
    o.y_ref = rec->y_max;
    const int analyze = analyze_panel();
    o.scale = loaded(analyze) ? ctrl_double(analyze, ANALYZE_SCALE) : 1.0;
    o.mz_decimals =
        loaded(analyze) ? ctrl_int(analyze, ANALYZE_PRECISION) : search_settings.mz_decimals;
    if (write_text_file_atomic(path, format_remote_peak_list(rec->spectrum, o)) != 0) {
        console_printf("Remote job: could not write the peak list %s.\n", path.c_str());
        return -2;
    }
    return 0;
}

int PrintKendrick(const std::string& base)
{
    console_printf("printkendrick filename input = %s\n", (base + ".dat").c_str());
    return save_kendrick_table(base, 1, 1);
}

int PrintMolAssigns(const std::string& base) { return save_kendrick_table(base, 2, 1); }

int PrintSave3(const std::string& base) { return save_kendrick_table(base, 3, 2); }

int RefinePetro()
{
    return ProcessPetro_Callback(petro_panel, PETRO_PROCESS, EVENT_COMMIT, nullptr, 0, 0);
}

int CreateErrorvMassPlot()
{
    return MassError_Callback(petro_panel, PETRO_MASSERROR, EVENT_COMMIT, nullptr, 0, 0);
}

int SaveErrorvMassPlotasBMP(const std::string& base)
{
    return save_plot(mass_error_plot_panel, base + "Mass.jpg");
}

int HideErrorvMassPlot()
{
    hide_plot(mass_error_plot_panel);
    return 0;
}

int CreateErrorvSNPlot()
{
    return SNError_Callback(petro_panel, PETRO_SNERROR, EVENT_COMMIT, nullptr, 0, 0);
}

int SaveErrorvSNPlotasBMP(const std::string& base)
{
    return save_plot(sn_error_plot_panel, base + "SN.jpg");
}

int HideErrorvSNPlot()
{
    hide_plot(sn_error_plot_panel);
    return 0;
}

int SaveImageFile(const std::string& base, int entry)
{
    if (!record_in_use(entry) || !loaded(panels[entry].graph_panel))
        return -1;
    const std::string path = base + ".jpg";
    if (save_ctrl_image(panels[entry].graph_panel, PLOTPANEL_GRAPH, path, ImageFileFormat::jpeg,
                        80) != IMAGE_OK) {
        console_printf("Remote job: could not write the picture %s.\n", path.c_str());
        return -2;
    }
    return 0;
}

void HideAllPanels(const std::vector<int>& entries)
{
    if (loaded(kendrick_list_panel))
        KendrickCallback(kendrick_list_panel, KENDRICK_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    if (loaded(calibration_state.calibrate_panel))
        Calibration_Callback(calibration_state.calibrate_panel, CALIBRATE_CLOSE, EVENT_COMMIT,
                             nullptr, 0, 0);
    if (loaded(peaklist2_panel))
        PeakList2Callback(peaklist2_panel, PEAKLIST2_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    // Only the job's own spectra: whatever else is open stays.
    for (int entry : entries)
        if (record_in_use(entry)) {
            set_active_entry(entry);
            MenuCallback(parent_menubar, PARENTMENU_FILE_CLOSE, nullptr, parent_panel);
        }
    if (loaded(parent_panel))
        hide_panel(parent_panel);
}

void KillDaemon()
{
    if (remote_job_steps().ExitDaemon)
        remote_job_steps().ExitDaemon();
}

int PrintSuccessFile() { return 0; }
int EmailClientSuccess() { return 0; }
int EmailClientError() { return 0; }

// ---- the job ----------------------------------------------------------------------------------

namespace {

// What the job reads of PDRAVO at its start.
struct JobSettings {
    int save3 = 0, plist = 0, kendrick = 0, assigned = 0, filter = 0, mass_error = 0, sn_error = 0;
    int kill_daemon = 0;
    int calibration_type = 0;  // CALMAIN's index
    int mode = 0;              // MODE's index: 0 absorption
    std::string file_name;
    std::string user;
};

std::string ring_label(int panel, int control)
{
    int index = -1;
    std::string label;
    if (get_ctrl_index(panel, control, index) >= 0 && index >= 0)
        get_list_label(panel, control, index, label);
    return label;
}

int ring_index(int panel, int control)
{
    int index = 0;
    get_ctrl_index(panel, control, index);
    return std::max(index, 0);
}

JobSettings read_settings(int p)
{
    // The switches of what a job saves and does, one control each.
    static constexpr std::pair<int JobSettings::*, int> kSwitches[] = {
        {&JobSettings::save3, PDRAVO_SAVE3},
        {&JobSettings::plist, PDRAVO_PLISTSAVE},
        {&JobSettings::kendrick, PDRAVO_KENDRICKSAVE},
        {&JobSettings::assigned, PDRAVO_SAVEASSIGNED},
        {&JobSettings::filter, PDRAVO_BODFILTER},
        {&JobSettings::mass_error, PDRAVO_SAVEMEP},
        {&JobSettings::sn_error, PDRAVO_SAVESNEP},
        {&JobSettings::kill_daemon, PDRAVO_KILLDAEMON}};
    JobSettings s;
    for (const auto& [field, control] : kSwitches)
        s.*field = ctrl_int(p, control);
    s.calibration_type = ring_index(p, PDRAVO_CALMAIN);
    s.file_name = ctrl_string(p, PDRAVO_FILENAME);
    s.user = ring_label(p, PDRAVO_USER);
    s.mode = ring_index(p, PDRAVO_MODE);
    return s;
}

struct Job {
    int panel = 0;
    int bypass = 0;
    JobSettings settings;
    RemoteJobBases bases;
    // The job folders, held from their check on; every file of the job in them is made, moved
    // and removed relative to them.
    RemoteJobFolders folders;
    // A folder of the daemon's own: the job's transient is read from its copy there, and each
    // result is made there before it goes into a job folder.
    std::optional<UnpackFolder> staging;
    std::string ref_file;  // the class check's reference file, with use_ref_file set
    int use_ref_file = 0;
    std::vector<int> entries;  // the spectra the job opened
    int phased = -1;           // its phased spectrum
    // The results made in the staging folder (their endings), put into the output folder only
    // at the job's end: a job has one outcome, and a failed one leaves no result beside it.
    std::vector<std::string> results;
};

// Where the job makes its results: its staging folder and name, as a base like the bases.
std::string made_base(const Job& job) { return job.staging->file(job.bases.name); }

// A result made in the staging folder (`made` its writer's result), put into a held job folder
// under the job's name.
int put_result(const Job& job, int made, const HeldFolder& folder, const std::string& suffix)
{
    if (made != 0)
        return made;
    return install_job_result(made_base(job) + suffix, folder, job.bases.name + suffix);
}

// Removes the results put into the output folder: the job did not end there after all.
void remove_results(const Job& job, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        ::unlinkat(job.folders.output.fd(), (job.bases.name + job.results[i]).c_str(), 0);
}

// Puts every result the job made into the output folder. 0; or kJobNotWritten, with none of
// them left there, when one could not be written.
int install_results(const Job& job)
{
    for (size_t i = 0; i < job.results.size(); ++i)
        if (put_result(job, 0, job.folders.output, job.results[i]) != 0) {
            remove_results(job, i);
            return kJobNotWritten;
        }
    return 0;
}

// The step table's entries, stubs while unset.
template <class F, class... A>
int call_step(const F& f, A&&... args)
{
    if (!f)
        return 0;
    if constexpr (std::is_void_v<decltype(f(std::forward<A>(args)...))>) {
        f(std::forward<A>(args)...);
        return 0;
    } else {
        return f(std::forward<A>(args)...);
    }
}

// The job's transient, opened once (a link, a FIFO or a device at its name is refused, nothing
// waits) and copied into the job's staging folder, from which every later read is made: no
// second opening by name can meet another file. Without bypass it is the job's ".dat" in its
// held input folder.
int stage_transient(Job& job, const std::string& data_path)
{
    job.staging.emplace();
    if (!job.staging->ok()) {
        console_printf("Remote job: %s cannot be read: %s\n", data_path.c_str(),
                       job.staging->reason().c_str());
        return kJobUnreadable;
    }
    std::string why;
    const int r =
        job.bypass ? stage_job_input(AT_FDCWD, data_path, kJobDataMax, made_base(job) + ".dat",
                                     job.folders.data, why)
                   : stage_job_input(job.folders.input.fd(), job.bases.name + ".dat", kJobDataMax,
                                     made_base(job) + ".dat", job.folders.data, why);
    if (r == kJobRefused)
        console_printf("Remote job refused: %s %s.\n", data_path.c_str(), why.c_str());
    else if (r != 0)
        console_printf("Remote job: %s could not be copied for reading: %s.\n", data_path.c_str(),
                       why.c_str());
    if (r != 0 || job.bypass)
        return r;
    // The job file as it was read: the daemon's reading when it read this job's, so that the
    // file moved is the one the settings came from.
    const std::string txt = job.bases.name + ".txt";
    if (remote_job_file_read && remote_job_file_read->path == job.bases.input + ".txt") {
        job.folders.params.contents = remote_job_file_read->text;
        job.folders.params.mode = remote_job_file_read->mode;
        job.folders.params.source = remote_job_file_read->identity;
        return 0;
    }
    if (read_job_input(job.folders.input.fd(), txt, job.folders.params, why) != 0) {
        console_printf("Remote job refused: %s.txt %s.\n", job.bases.input.c_str(), why.c_str());
        return kJobRefused;
    }
    return 0;
}

// Step 3: the job's transient as a phasing pair (a single entry for a magnitude job).
int load(Job& job, const std::string& data_path, LongRun& guard)
{
    if (const int r = stage_transient(job, data_path); r != 0)
        return r;
    std::array<bool, kSpectrumSlots> before{};
    for (int i = 0; i < kSpectrumSlots; ++i)
        before[static_cast<size_t>(i)] = record_in_use(i);
    const int loaded_status =
        PhaseTAVIXSingle(job.folders.data.path, 0, job.settings.mode == 0 ? 1 : 0, 1);
    for (int i = 0; i < kSpectrumSlots; ++i)
        if (!before[static_cast<size_t>(i)] && record_in_use(i)) {
            job.entries.push_back(i);
            guard.also_claim(i);
        }
    if (loaded_status != phasing_loaded || !record_in_use(phased_data)) {
        console_printf("Remote job: %s could not be read.\n", data_path.c_str());
        return kJobUnreadable;
    }
    job.phased = phased_data;
    set_active_entry(phased_data);
    return 0;
}

// One calibration pass. A pass that applied nothing fails the job: its peaks would keep the
// file's law and its formulas be assigned against it.
int calibration_pass(int walking, int type)
{
    const int r = call_step(remote_job_steps().UpdatePeakListCal, walking, type);
    if (r != 0)
        remote_job_status("Failed error " + std::to_string(-r));
    return r;
}

// Steps 4 to 21 after the load; the job's code.
int run_steps(Job& job)
{
    RemoteJobSteps& steps = remote_job_steps();
    const JobSettings& s = job.settings;
    const std::string made = made_base(job);
    const auto result = [&job](int written, const std::string& suffix) {
        if (written == 0)
            job.results.push_back(suffix);
        return written;
    };

    remote_job_status("Begin Phasing");
    call_step(steps.PhaseRemote, s.mode == 0 ? 1 : 0);
    if (s.mode == 0) {
        remote_job_status("Apply Phase");
        if (call_step(steps.ApplyPhase, 0, 1) < 0)
            return kJobPhaseFailed;
    }
    remote_job_status("Begin PeakPicking");
    if (const int r = call_step(steps.PeakPickParallel); r != 0)
        return r;

    remote_job_status("Begin Kendrick");
    if (loaded(peaklist2_panel)) {
        set_ctrl_val(peaklist2_panel, PEAKLIST2_KENFIT, ctrl_double(job.panel, PDRAVO_KENDRICKERR));
        PeakList2Callback(peaklist2_panel, PEAKLIST2_KENDRICK, EVENT_COMMIT, nullptr, 0, 0);
    }
    remote_job_status("Begin FillMolPanels");
    call_step(steps.FillMolPanels);
    remote_job_status("Begin AssignMostAbundantKendrick");
    call_step(steps.AssignMostAbundantKendrick);
    remote_job_status("Begin RecalNormal");
    call_step(steps.RecalData, 1);

    remote_job_status("Begin VerifyAllowedClass");
    std::string cls;
    const int allowed = call_step(steps.VerifyAllowedClass, cls, job.use_ref_file, job.ref_file);
    remote_class = cls;
    if (allowed <= 0) {
        remote_job_status("Failed error 2");
        return kJobNoClass;
    }
    remote_job_status("Begin UpdatePeakListCalNormal");
    if (const int r = calibration_pass(0, 0); r != 0)
        return r;
    remote_job_status("Begin ReKendrick");

    const int c = s.calibration_type;
    if (c > 0) {
        remote_job_status("Begin AssignMostAbundantKendrickWalking");
        call_step(steps.AssignMostAbundantKendrick);
        remote_job_status("Begin RecalWalking");
        call_step(steps.RecalData, 0);
        remote_job_status("Begin ApplyClassConstraint");
        call_step(steps.ApplyClassConstraint, remote_class);
        remote_job_status("Begin UpdatePeakListCalWalking");
        if (const int r = calibration_pass(1, c); r != 0)
            return r;
        remote_job_status("Begin ReKendrickWalking");
    }
    if (c > 2) {
        remote_job_status("Begin Recal3Term");
        remote_job_status("Begin ApplyClassConstraint");
        call_step(steps.ApplyClassConstraint, remote_class);
        remote_job_status("Begin UpdatePeakListCal3");
        if (const int r = calibration_pass(1, c); r != 0)
            return r;
        remote_job_status("Begin ReKendrick3");
    }

    if (s.plist) {
        remote_job_status("Begin PrintPeaklist");
        if (result(PrintPeaklist(made), ".pks") != 0)
            return kJobNotWritten;
    }
    if (s.kendrick) {
        remote_job_status("Begin PrintKendrick");
        if (result(PrintKendrick(made), "_preprocessed.csv") != 0)
            return kJobNotWritten;
    }
    if (s.filter) {
        remote_job_status("Begin BodyFilterSetup");
        call_step(steps.BodyFilterSetup, remote_class);
    }
    console_print("Begin Assign Mol Form Assign.\n");
    remote_job_status("Begin AssignMolForms");
    call_step(steps.AssignMolForms, s.filter);
    if (s.assigned) {
        remote_job_status("Begin PrintMolAssigns");
        if (result(PrintMolAssigns(made), "_processed.csv") != 0)
            return kJobNotWritten;
    }
    if (s.save3) {
        remote_job_status("Begin PrintSave3");
        if (result(PrintSave3(made), "_save3.csv") != 0)
            return kJobNotWritten;
    }
    // The error plots' pictures are result files of a job that touches files only.
    if (s.mass_error) {
        remote_job_status("Begin RefinePetro");
        RefinePetro();
        remote_job_status("Begin CreateErrorvMassPlot");
        CreateErrorvMassPlot();
        remote_job_status("Begin SaveErrorvMassPlotasBMP");
        const int saved = job.bypass ? 0 : result(SaveErrorvMassPlotasBMP(made), "Mass.jpg");
        HideErrorvMassPlot();
        if (saved != 0)
            return kJobNotWritten;
    }
    if (s.sn_error) {
        if (!s.mass_error) {
            remote_job_status("Begin RefinePetro");
            RefinePetro();
        }
        remote_job_status("Begin CreateErrorvSNPlot");
        CreateErrorvSNPlot();
        remote_job_status("Begin SaveErrorvSNPlotasBMP");
        const int saved = job.bypass ? 0 : result(SaveErrorvSNPlotasBMP(made), "SN.jpg");
        HideErrorvSNPlot();
        if (saved != 0)
            return kJobNotWritten;
    }
    return 0;
}

// The failure path: the picture, the moves and the report into the fail folder.
void fail(Job& job, int r)
{
    if (job.bypass) {
        console_print("Process Petro FAILED\n\n");
        return;
    }
    console_print("Process Petro FAILED\n");
    if (r == kJobRefused) {
        // Nothing of a refused job is moved; its report goes where its name cannot lead.
        const std::string base =
            refused_job_fail_base(remote_job_site, job.settings.file_name, job.settings.user);
        if (base.empty()) {
            console_printf("Remote job: the refused job \"%s\" of \"%s\" has no fail folder; "
                           "it is reported here only.\n",
                           job.settings.file_name.c_str(), job.settings.user.c_str());
            return;
        }
        make_folder(path_folder(base));
        PrintErrorFile(base, r);
        return;
    }
    const std::string fail_folder = path_folder(job.bases.fail);
    make_folder(fail_folder);
    job.folders.fail = hold_job_folder(remote_job_site.root, fail_folder);
    if (!job.folders.fail.ok()) {
        console_printf("Remote job: the fail folder %s leads outside the job root; nothing of "
                       "the job is written there and its inputs stay.\n",
                       fail_folder.c_str());
        return;
    }
    if (job.phased >= 0)
        put_result(job, SaveImageFile(made_base(job), job.phased), job.folders.fail, ".jpg");
    MoveSourceFilestoFailDir(job.bases, job.folders);
    PrintErrorFile(job.folders.fail, job.bases.name, r);
}

// Steps 1 and 2 that only read: the job's names and folders, checked.
int check_job(Job& job)
{
    const RemoteJobSite& site = remote_job_site;
    const JobSettings& s = job.settings;
    console_printf("localdrive = %s\n", site.root.c_str());
    console_printf("outputdir = %s\n", site.output.c_str());
    console_printf("inputdir = %s\n", site.input.c_str());
    console_printf("faildir = %s\n", site.fail.c_str());
    std::string why;
    const bool named = remote_job_bases(site, s.file_name, s.user, job.bases, why);
    console_printf("outputfilebase = %s\n", job.bases.output.c_str());
    console_printf("inputfilebase = %s\n", job.bases.input.c_str());
    console_printf("failfilebase = %s\n", job.bases.fail.c_str());
    if (!named) {
        console_printf("Remote job refused: %s.\n", why.c_str());
        return kJobRefused;
    }
    const auto outside = [](const std::string& folder) {
        console_printf("Remote job refused: the folder %s leads outside the job root %s.\n",
                       folder.c_str(), remote_job_site.root.c_str());
        return kJobRefused;
    };
    if (!job.bypass) {
        for (const char* ext : {".dat", ".txt"})
            if (!remote_job_input_ok(job.bases.input + ext)) {
                console_printf("Remote job refused: %s%s is no regular file.\n",
                               job.bases.input.c_str(), ext);
                return kJobRefused;
            }
        job.folders.input = hold_job_folder(site.root, path_folder(job.bases.input));
        if (!job.folders.input.ok())
            return outside(path_folder(job.bases.input));
    }
    if (make_folder(path_folder(job.bases.output)) != 0) {
        console_printf("Remote job: the folder %s cannot be made.\n",
                       path_folder(job.bases.output).c_str());
        return kJobNotWritten;
    }
    // Made just now, and held where it was checked to be.
    job.folders.output = hold_job_folder(site.root, path_folder(job.bases.output));
    if (!job.folders.output.ok())
        return outside(path_folder(job.bases.output));
    return 0;
}

// The results and then the inputs into the output folder after a good job. A job whose inputs
// could not be moved has not ended: its results are taken out again, it is reported failed and
// taken again on a later scan. A result that cannot be written fails the job (kJobNotWritten).
int finish(Job& job)
{
    remote_job_status("Begin SaveImageFile Success");
    if (SaveImageFile(made_base(job), job.phased) == 0)
        job.results.push_back(".jpg");
    if (install_results(job) != 0)
        return kJobNotWritten;
    remote_job_status("Begin MoveSourceFilestoProcessedDir");
    if (MoveSourceFilestoProcessedDir(job.bases, job.folders) != 0) {
        remove_results(job, job.results.size());
        console_noticef("Process Petro FAILED: the inputs of %s could not be moved into %s; what "
                        "is left of them in %s is taken again on the next scan.\n\n",
                        job.settings.file_name.c_str(), path_folder(job.bases.output).c_str(),
                        path_folder(job.bases.input).c_str());
        remote_job_status("Failed error " + std::to_string(-kJobNotMoved));
        return kJobNotMoved;
    }
    console_print("ProcessPetro SUCCEEDED!!!!!\n\n");
    remote_job_status("Begin PrintSuccessFile");
    PrintSuccessFile();
    remote_job_status("Begin EmailClientSuccess");
    EmailClientSuccess();
    return 0;
}

}  // namespace

int ProcessPetroDravo(const std::string& data_path, int, int, const std::string& ref_file,
                      int use_ref_file, int, int bypass)
{
    Job job;
    job.panel = pdravo_panel_handle();
    job.bypass = bypass;
    job.ref_file = ref_file;
    job.use_ref_file = use_ref_file;
    if (!loaded(job.panel)) {
        console_notice("Remote job: the remote-job panel could not be loaded.");
        return kJobRefused;
    }
    // Held for the whole job: the user's searches, processing, calibrations, batches and other
    // long runs wait, and the job's spectra cannot be closed under it. The job's own presses
    // pass; what the user does while events are processed does not.
    LongRun guard(kRemoteJobRunName);
    if (!guard) {
        console_noticef("Remote job: not started, %s is running.\n", long_run_holder().c_str());
        return kJobBusy;
    }
    guard.refuse_as(kBatchRunName);
    guard.set_unattended();
    const LongRunOwnPress own;
    // Nobody answers a popup during a job: messages become standard-I/O lines.
    const PopupSink sink("a remote job", [](const std::string& line) {
        console_print("Remote job: " + line + "\n");
    });

    remote_job_running = 1;
    remote_class.clear();
    job.settings = read_settings(job.panel);
    if (loaded(parent_panel))
        set_ctrl_val(parent_panel, PARENT_PETRO, 1);
    petro_mode = 1;

    // The formula assignment prints a line for every formula beyond its tolerance: thousands
    // per job, counted here and said once.
    const ConsoleTally overlimits("Overlimit error");
    int r = check_job(job);
    if (r == 0)
        r = load(job, data_path, guard);
    if (r == 0)
        r = run_steps(job);
    if (r == 0 && bypass)
        r = install_results(job);
    if (r == 0 && bypass)
        console_print("ProcessPetro SUCCEEDED!!!!!\n\n");
    else if (r == 0)
        r = finish(job);
    if (r != 0 && r != kJobNotMoved)
        fail(job, r);
    if (const long n = overlimits.count(); n > 0)
        console_printf("Remote job %s: %ld \"Overlimit error\" lines (formulas beyond the mass "
                       "tolerance) left out of this log.\n",
                       job.settings.file_name.c_str(), n);

    // The end of every job: what it opened is closed, the daemon closes when asked at the start.
    HideAllPanels(job.entries);
    set_stdio_window_visible(false);
    if (job.settings.kill_daemon)
        KillDaemon();
    remote_job_running = 0;
    return r;
}
