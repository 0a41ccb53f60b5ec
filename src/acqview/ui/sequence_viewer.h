// The sequence viewer: the experiment sequence behind a spectrum, shown read-only in copies of
// the acquisition station's panels ACQUIRE (loops, tables, events) and INSTRUMENT (the event
// pages). One viewer at a time; nothing is ever written to a file.
#pragma once

#include "datafiles/scan_params.h"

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
int LoopRingCallback(int panel, int control, int event, void* data, int data1, int data2);
int TableRingCallback(int panel, int control, int event, void* data, int data1, int data2);
int EventListCallback(int panel, int control, int event, void* data, int data1, int data2);
void Display_Units(int menubar, int item, void* data, int panel);
void AcquireCallback(int menubar, int item, void* data, int panel);
int DetectButtonCallback(int panel, int control, int event, void* data, int data1, int data2);
int ExciteButtonCallback(int panel, int control, int event, void* data, int data1, int data2);
int TriggerButtonCallback(int panel, int control, int event, void* data, int data1, int data2);
int VoltageButtonCallback(int panel, int control, int event, void* data, int data1, int data2);
int DataButtonCallback(int panel, int control, int event, void* data, int data1, int data2);
int ACQCallback(int panel, int event, void* data, int data1, int data2);
int ViewPanelCallback(int panel, int event, void* data, int data1, int data2);
void EXITMENU(int menubar, int item, void* data, int panel);
int INSTRUMENTCallback(int panel, int event, void* data, int data1, int data2);

// Binds the viewer's callbacks and its do-nothing callbacks by name.
void register_sequence_viewer();
