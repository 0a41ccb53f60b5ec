// The sequence viewer: the experiment sequence behind a spectrum, shown read-only in copies of
// the acquisition station's panels ACQUIRE (loops, tables, events) and INSTRUMENT (the event
// pages). One viewer at a time; nothing is ever written to a file.
#pragma once

#include "datafiles/scan_params.h"
#include "platform/ui/ui_types.h"

// Opens the viewer on the spectrum's sequence (a viewer already open is closed first). The
// other spectrum windows are hidden and the close boxes of the main window and of the
// spectrum's window are off until the viewer closes.
void ViewScript(const ScanParams& spectrum);
// Main-menu item 90: without a current spectrum "No current spectrum chosen"; otherwise the
// petroleum-mode box is hidden and the current spectrum's sequence shown.
void view_script_command();
// Closes the viewer (any way of closing ends here): its panels go, every spectrum window and
// the main window with its petroleum-mode box are shown again and the close boxes work again.
// Nothing when no viewer is open.
void close_sequence_viewer();

// Shows event `index` of the selected table: its start, length and pages.
void show_sequence_event(int index);

// The viewer's callbacks.
CtrlCallbackFn LoopRingCallback;
CtrlCallbackFn TableRingCallback;
CtrlCallbackFn EventListCallback;
MenuCallbackFn Display_Units;
MenuCallbackFn AcquireCallback;
CtrlCallbackFn DetectButtonCallback;
CtrlCallbackFn ExciteButtonCallback;
CtrlCallbackFn TriggerButtonCallback;
CtrlCallbackFn VoltageButtonCallback;
CtrlCallbackFn DataButtonCallback;
PanelCallbackFn ACQCallback;
PanelCallbackFn ViewPanelCallback;
MenuCallbackFn EXITMENU;
PanelCallbackFn INSTRUMENTCallback;

// Binds the viewer's callbacks and its do-nothing callbacks by name.
void register_sequence_viewer();
