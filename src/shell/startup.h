// The program's entry and exit: loading the long-lived panels, the run-time defaults, the settings
// files, the title and consent panels, and what happens when the event loop ends. Also the main
// window's own callback (quit confirmation, resize, focus, dropped files).
#pragma once

#include "platform/ui/ui_types.h"
#include "shell/file_drops.h"
#include "shell/settings_files.h"
#include "shell/shell_state.h"

#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kDdeServerName = "VEZI Rudodera";
inline constexpr int kDdeReplyBufferSize = 65536;

// Event-loop results given to QuitUserInterface.
inline constexpr int kQuitNormal = 0;        // File > Exit, a confirmed close
inline constexpr int kQuitTempFolder = -1;   // the TEMP folder could not be provided
inline constexpr int kQuitConsentExit = -2;  // Exit on the consent panel

// One long-lived panel (or menu bar) that start-up loads, in load order.
struct LongLivedPanel {
    const char* file;      // resource file, "dadereri.uir"
    int number;            // panel (or menu-bar) number in that file
    const char* constant;  // its constant, the key of long_lived_panel()
    bool child_of_parent;  // a child window of the main window
    bool menubar;          // a menu bar rather than a panel
};
const std::vector<LongLivedPanel>& long_lived_panels();
// The registered handle of a long-lived panel by its constant ("CALIBRATE"), -1 when it is not
// loaded or not in the table (panels loaded on first use elsewhere, menu bars).
int long_lived_panel(const std::string& constant);

// The run-time defaults that start-up gives the shell's settings before dadereri.ini is read.
void apply_shell_defaults(ShellSettings& s);

// The settings part of Initialize, in its order: the run-time defaults (the shell's own, then the
// steps added by other subsystems), dadereri.ini from `folder` over them (copied on to the
// data-file readers), then the worker count. `before_temp_question` runs before the user is asked
// about a TEMP folder that cannot be written. The result says whether start-up must end.
ReadIniResult initialize_settings(const std::string& folder,
                                  const std::function<void()>& before_temp_question = {});

// Start-up values of globals that live in subsystems above the shell: each subsystem (or main)
// adds its step once, and Initialize runs them in the order added.
void add_initialize_step(std::function<void()> step);

// What the event loop's result means for the process: a start-up that could not provide its
// TEMP folder is a failure; every other ending (File > Exit, a confirmed close, Exit on the
// consent panel) is a normal one.
int process_exit_status(int loop_result);

// ---- The start-up sequence and the panels' callbacks (UI thread) ----

// Steps of start-up and of the main window that belong to the spectrum table and its windows.
struct StartupTableSteps {
    std::function<void()> reset_table;           // no window in any entry, none current
    std::function<void()> allocate_screen_view;  // the last-drawn trace buffers, 2 points
    std::function<void()> release_screen_view;
    // Extended mouse events on for the graph of every open window (the main window got focus).
    std::function<void()> enable_graph_mouse_events;
};
StartupTableSteps& startup_table_steps();
// What a drop on the main window does with each file.
DropSteps& parent_drop_steps();

// Loads the main window, every long-lived panel and the menu bars; returns 0.
int SetupAnalysisPanels();
// The run-time defaults, the local data server, the buffers, dadereri.ini, the standard-I/O
// window hidden and the worker count. A TEMP folder that cannot be provided ends the event loop
// with kQuitTempFolder as soon as it starts.
void Initialize();
// preference.ini, the preference file and the recent-file list; returns 0.
int SetupPreferences();
// Dims (1) or undims (0) the main window and its top-level menus; returns 0.
int DimMainPanels(int dim);
// Shows the consent panel.
void DisplayCopyrightPanel();
// The exit steps: drops off, buffers released, the data server unregistered.
void ShutDown();

// The whole program after the UI has started and the callbacks of the higher subsystems are
// registered: start-up in its order, the event loop, the exit steps. The settings files live in
// `folder` (the program folder). Returns the process exit status. `title_seconds` is how long
// the title panel stays up.
int run_tavix_analysis(const std::string& folder, double title_seconds = 1.0);

// Registers the callbacks of this file under their resource-file names.
void register_startup_callbacks();

PanelCallbackFn ParentCallback;
PanelCallbackFn CloseTitle;
CtrlCallbackFn ConsentTimer_callback;
CtrlCallbackFn CopyrightAgree_callback;
CtrlCallbackFn CopyrightExit_callback;
CtrlCallbackFn CloseAbout;
