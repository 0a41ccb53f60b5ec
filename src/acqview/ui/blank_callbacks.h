// The callbacks that the acquisition station's panels name for their editing controls and menu
// items. The viewer only displays a sequence, so each does nothing (controls return 0).
#pragma once

int TriggerCallback(int panel, int control, int event, void* data, int data1, int data2);
int CountCallback(int panel, int control, int event, void* data, int data1, int data2);
int LengthCallback(int panel, int control, int event, void* data, int data1, int data2);
int DisableCallback(int panel, int control, int event, void* data, int data1, int data2);
int VoltageChangeCallback(int panel, int control, int event, void* data, int data1, int data2);
int TrapVoltageCallback(int panel, int control, int event, void* data, int data1, int data2);
int VoltCheckCallback(int panel, int control, int event, void* data, int data1, int data2);
int ActionCheckCallback(int panel, int control, int event, void* data, int data1, int data2);
int RunCallback(int panel, int control, int event, void* data, int data1, int data2);
int StopCallback(int panel, int control, int event, void* data, int data1, int data2);
int StoreCallback(int panel, int control, int event, void* data, int data1, int data2);
int OpenButtonCallback(int panel, int control, int event, void* data, int data1, int data2);
int SaveButtonCallback(int panel, int control, int event, void* data, int data1, int data2);
int TICButtonCallback(int panel, int control, int event, void* data, int data1, int data2);
int LabelCallback(int panel, int control, int event, void* data, int data1, int data2);
int DetectNICallback(int panel, int control, int event, void* data, int data1, int data2);
int DetectTEKCallback(int panel, int control, int event, void* data, int data1, int data2);
int DetectHPCallback(int panel, int control, int event, void* data, int data1, int data2);
int ExciteCallback(int panel, int control, int event, void* data, int data1, int data2);
int SIC_Callback(int panel, int control, int event, void* data, int data1, int data2);
int EventLabelCallback(int panel, int control, int event, void* data, int data1, int data2);

void EventCallback(int menubar, int item, void* data, int panel);
void TableCallback(int menubar, int item, void* data, int panel);
void LoopCallback(int menubar, int item, void* data, int panel);
void ScriptCallback(int menubar, int item, void* data, int panel);
void HelpCallback(int menubar, int item, void* data, int panel);

// Binds every name above.
void register_blank_callbacks();
