// Petro Daemon (main-menu item 113, offered with PETRODAEMON=ON in dadereri.ini): the program as
// an unattended worker for remote petroleum jobs. Its status panel (petro.uir PDAEMON) scans the
// configured users' input folders on a timer; each job's parameter file is read into the
// remote-job panel PDRAVO over its defaults, the user's output and fail folders are made and the
// job pipeline runs, one job at a time. Also the remote-job panel's own buttons and the
// heteroatom-class filter's switches and test button.
#pragma once

#include "batch/body_filter.h"
#include "platform/ui/ui_types.h"

#include <ctime>
#include <functional>
#include <string>

// What tests replace; unset members use the real ones.
struct PetroDaemonHooks {
    // The job pipeline (ProcessPetroDravo) on a transient with PDRAVO's settings: 0 on success,
    // else negative.
    std::function<int(const std::string& data_path, const std::string& ref_file, int use_ref_file,
                      int bypass)>
        run_job;
    // The pipeline's check of a job's name, user and files before its parameter file is read:
    // 0 to go on; otherwise the job is refused (the check has written its report).
    std::function<int(const std::string& user, const std::string& job_name)> check_job;
    // A steady clock in seconds (Timer() when unset).
    std::function<double()> clock;
    // How long to wait before an unreadable parameter file is tried once more, in seconds.
    double retry_delay = 0.1;
    // The daemon's own folder for what it keeps between starts (the runs of jobs whose inputs
    // could not be moved); unset: $XDG_STATE_HOME/tavix-analysis, or
    // ~/.local/state/tavix-analysis.
    std::string state_folder;
};
PetroDaemonHooks& petro_daemon_hooks();

// The menu command: refuses to start (naming the key) without PETROROOT or PETROUSERS; else
// shows the status panel at (100, 100), loads PDRAVO and hides the main window. 0, or -1 when
// refused.
int RunPetroDaemon();
// True while the status panel is loaded.
bool petro_daemon_running();

// One job: `job_name` the ".dat" file's name, `param_file` its ".txt", `data_path` the transient.
// In bypass (BYPASSDEBUG, or BYPASS/GO pressed) PDRAVO is used as it stands and no folder is
// made; otherwise PDRAVO gets its defaults and the parameter file, and the user's output and fail
// folders are made. 0 on success (TIMER2 := the job's minutes), -3 when the job failed, -4 when
// the parameter file could not be read twice.
int ProcessDaemon(const std::string& job_name, const std::string& param_file,
                  const std::string& data_path, int, const std::string& ref_file, int use_ref_file,
                  int);

// The status line: FILEACTION := text, TIME := now ("Wed Jun 30 21:49:08 1993\n"); processes
// events. Without the status panel, a standard-I/O line.
void UpdatePDaemonStatus(const std::string& text);
// "Www Mmm dd hh:mm:ss yyyy\n" of `t`, local time, English names whatever the locale.
std::string daemon_time_text(std::time_t t);

// Reads a job parameter file into PDRAVO (the key table of job_params.h); ignored lines are
// logged. 0, or -1 when the file cannot be read (missing, not a regular file, over 1 MiB).
int LoadPetroDravoPanel2(const std::string& path);

// The class filter on the job panel's limits: the setup for the calibration class, and one
// verdict (the formula assignment's class check). Both use body_limits.
BodyFilterLimits pdravo_filter_limits(int panel);
int job_body_filter_setup(const std::string& calibration_class);
int job_class_check(const std::string& class_text);
// The test button's message for a class: "<class>: accepted" or the code and its reason.
std::string body_filter_verdict_text(const std::string& cls, int verdict);

// The status panel's and the job scan's callbacks.
PanelCallbackFn Pdaemon_callback;
CtrlCallbackFn ExitDaemon_callback;
CtrlCallbackFn ViewControl_callback;
// The timer: takes the next waiting job by the users' turns, one per tick, none while a job runs.
CtrlCallbackFn CheckForPetroJobs;

// The remote-job panel's callbacks.
CtrlCallbackFn Body_callback;
CtrlCallbackFn Vanadium_callback;
CtrlCallbackFn Nickel_callback;
CtrlCallbackFn GoRemoteTest_callback;
CtrlCallbackFn Bypassdebug_callback;
CtrlCallbackFn Caltype_callback;
CtrlCallbackFn Pdravoexit_callback;
PanelCallbackFn Pdravopanel_callback;

// Steps that do nothing. 0.
int FailFile();
int LoadRefFile();

// Binds the status panel's, PDRAVO's and CUSTOMP's callbacks by name.
void register_petro_daemon_callbacks();
