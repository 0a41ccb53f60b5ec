// The remote petroleum job: one submitted transient taken from load to result files by pressing
// the program's own panels. The job's settings live in the remote-job panel PDRAVO (remote.uir);
// the steps that transform, phase, pick, calibrate, check the class and assign live with their
// own code and are reached through the step table below.
#pragma once

#include <functional>
#include <string>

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
