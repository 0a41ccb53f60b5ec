// The remote petroleum job: one submitted transient taken from load to result files by pressing
// the program's own panels. The job's settings live in the remote-job panel PDRAVO (remote.uir);
// the steps that transform, phase, pick, calibrate, check the class and assign live with their
// own code and are reached through the step table below.
#pragma once

#include "batch/ui/batch_peak_commands.h"
#include "platform/base/no_copy.h"

#include <functional>
#include <string>
#include <vector>

// The job's steps. Filled in src/app/wiring.cpp; an unset entry does nothing and returns 0.
struct RemoteJobSteps {
    // Transform and peak picking.
    std::function<void(int with_partner)> PhaseRemote;
    std::function<int(int diagnostic, int filter)> ApplyPhase;  // negative: the phase failed
    std::function<int()> PeakPickParallel;
    // Calibration and class selection.
    std::function<int()> FillMolPanels;
    std::function<int()> AssignMostAbundantKendrick;
    std::function<int(int normal)> RecalData;
    std::function<int(std::string& class_out, int use_ref_file, const std::string& ref_file)>
        VerifyAllowedClass;
    std::function<int(const std::string& cls)> ApplyClassConstraint;
    std::function<int(int walking, int calibration_type)> UpdatePeakListCal;
    std::function<int(int filter)> AssignMolForms;
    // The heteroatom-class filter's setup for the calibration class.
    std::function<int(const std::string& cls)> BodyFilterSetup;
    // The daemon: its status line (a standard-I/O line while unset) and its Exit Daemon button.
    std::function<void(const std::string& text)> UpdatePDaemonStatus;
    std::function<void()> ExitDaemon;
};
RemoteJobSteps& remote_job_steps();

// The step's status text: on the daemon's panel, or a standard-I/O line without a daemon.
void remote_job_status(const std::string& text);

// The remote-job panel, loaded on first use (pdravo_panel), its folders and users shown from
// the site's configuration.
int pdravo_panel_handle();
// Shows the site's root and folders in LOCALDR, INPUTDIR, OUTPUTDIR and FAILDIR and its users in
// the USER ring (keeping the chosen user when it is still listed).
void show_remote_job_site(int panel);
// Hides and discards the panel; pdravo_panel becomes 0.
void discard_pdravo_panel();
// METHOD1 while the panel is loaded, else -1: the m/z-window phase run's score method.
int remote_job_score_method();

// The name the job's long-run guard carries ("<name> is running ...").
inline constexpr const char* kRemoteJobRunName = "The remote petroleum job";

// One job on the transient at `data_path` with the settings of PDRAVO. `use_ref_file` and
// `ref_file` choose the class check; `bypass` 1 runs it without touching the job's files (no
// picture, no moves, no report; the result files of the peak list and the tables are still
// written). Without bypass the transient is the job's ".dat" in its input folder (which
// `data_path` names). It is opened once and read from the job's private copy; the job folders
// are held from their check, and every result is made in the private folder and then put into
// them. 0 on success, or the job's code (remote_job_files.h). The two unnamed arguments and the
// panel handle are not used.
int ProcessPetroDravo(const std::string& data_path, int, int, const std::string& ref_file,
                      int use_ref_file, int panel, int bypass);

// The job's steps of its own, on the current spectrum and the open panels.
// The ".pks" list as base + ".pks" (an empty base asks for the name). 0, -1 when no name was
// chosen or there is no current spectrum with peaks, -2 when it could not be written.
int PrintPeaklist(const std::string& base);
// The Kendrick table before assignment (base + "_preprocessed.csv"), after it
// (base + "_processed.csv"), and with the calibrant columns (base + "_save3.csv"). 0, or
// negative when not written.
int PrintKendrick(const std::string& base);
int PrintMolAssigns(const std::string& base);
int PrintSave3(const std::string& base);
// The petroleum panel's Process, then its error plots: created, saved as base + "Mass.jpg" and
// base + "SN.jpg" (0, or negative when not written), and hidden and discarded.
int RefinePetro();
int CreateErrorvMassPlot();
int SaveErrorvMassPlotasBMP(const std::string& base);
int HideErrorvMassPlot();
int CreateErrorvSNPlot();
int SaveErrorvSNPlotasBMP(const std::string& base);
int HideErrorvSNPlot();
// The graph of `entry`'s window as the JPEG picture base + ".jpg" (quality 80). 0, or negative
// when there is no such window or the file could not be written.
int SaveImageFile(const std::string& base, int entry);
// Closes the Kendrick, calculator, calibration and peak panels, then the spectra in `entries`
// that are still open, and hides the main window.
void HideAllPanels(const std::vector<int>& entries);
// The daemon's Exit Daemon button.
void KillDaemon();

// Steps announced and left empty. 0.
int PrintSuccessFile();
int EmailClientSuccess();
int EmailClientError();
