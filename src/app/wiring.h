// The one place where the subsystems are connected: each connect_<subsystem>() registers the
// subsystem's callbacks by name and fills the hook tables through which other modules reach it.
// No module fills another module's hooks itself.
#pragma once

// The shell: the main menu's own rows, the spectrum table and its windows, zipping, Change
// Calibration, the Process commands; the readers' SED pairs and their return to the main window.
void connect_shell();
// The exports of the File menu and the general batch panel's Stop button.
void connect_datafiles();
// Peak lists and calibration: their panels, the Analyze menu's rows, walking calibration
// switched off when a spectrum opens, and the peak list's snapshot button.
void connect_peaks();
// Deconvolution: its panels, its File and Analyze menu rows.
void connect_deconv();
// The acquisition comment panel, which shows the comments the readers find, and the sequence
// viewer of View > Halvoran Experiment Script.
void connect_acqview();
// The phasing panels, the File menu's phasing loaders, the phase stored in a data file shown on
// the manual phasing panel, and the Spectrum menu's Process and Process Options while a phasing
// pair is open.
void connect_phase();
// The chromatogram commands of the graph windows: Open Spectrum, Show SIC, Show TIC and the
// Time view of a scan opened from a chromatogram.
void connect_chromatograms();
// Formula assignment: the main window's petroleum-mode box.
void connect_formula();

// The batch runs: their finders and peak-list writers read the batch panel and the peak panels
// directly; nothing to connect until the runs' menu rows exist.
void connect_batch();

// Every connect_<subsystem>() above, in order: the shell's menu rows before the subsystems' own.
void connect_program();
