// The three batch phase seekers (BATCH_PS, BATCH_PS2, BATCH_PS3, "Batch Phase Seeker" ...):
// their Exit, Break, Load Files and Go, the queue of data files that Go works through
// unattended (each file loaded as a phasing pair, phased, searched, drawn, saved as a ".phd"
// copy and closed), the phasing step that fits the window to the excitation band, and the
// writers of the ".phd" copies. Also the Phase Seek menu items that show the panels.
#pragma once

#include "platform/ui/ui_types.h"

#include <functional>
#include <string>

// Main-menu items 109, 110 and 111: show their batch panel.
MenuCallbackFn RunBatchPhaseSeeker;
MenuCallbackFn RunBatchPhaseSeeker2;
MenuCallbackFn RunBatchPhaseSeeker3;

// Exit, Break, Load Files and Go of each panel (commit only); 0.
CtrlCallbackFn BatchPhaseSeek_callback;
CtrlCallbackFn BatchPhaseSeek2_callback;
CtrlCallbackFn BatchPhaseSeek3_callback;

// Phases the current phasing entry with the batch panel's processing settings (the PHASE panel's
// run with BATCH on: transform only) and writes the window fitted to the excitation band into
// the batch panel and PHASESEEK. 1; otherwise what the phasing returned (the file is then not
// searched), or -1 when no phased entry is left.
int BatchPS_ProcessData(int panel);
// The same for the second and third panel (frequencies in kHz).
int BatchPS2_ProcessData(int panel);

// Writes `path` + ".phd", a copy of the data file with the panel's optimum as its phase block,
// such that reading it back phases the file as the search's model did. 0, or -1 after a message.
int SaveBatchOptimizationResults(int panel, const std::string& path, int use_delayf);
int SaveBatchOptimizationResults2(int panel, const std::string& path, int use_delayf);

// True while a queue runs on any of the three panels.
bool batch_seeker_queue_running();

// The steps of one file, replaceable by tests. An empty member uses the panel's own step.
struct BatchSeekerHooks {
    std::function<int(const std::string& path)> load;  // a PhasingLoadStatus
    std::function<int(int panel)> process;             // 1 to search
    // A BatchPhaseStatus.
    std::function<int(int panel, double start_time, int use_fixed_ranges, int use_pairs,
                      float mz_width, int debug)>
        search;
    std::function<int(int panel, int colour, int file_result, int debug)> display;  // plot handle
    std::function<int(int panel, const std::string& path, int use_delayf)> save;
};
BatchSeekerHooks& batch_seeker_hooks();

// Binds the panels' callbacks and the menu items by name; call once at start-up.
void register_batch_seeker_callbacks();
