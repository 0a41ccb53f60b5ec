/*
 * Gives each control and menu callback that the acquisition station's panels name a body that does
 * nothing. register_blank_callbacks binds each one under a string equal to its function name.
 * Control callbacks ignore every argument and return 0. Menu callbacks ignore every argument and
 * return nothing. Nothing here reads or changes any state, so the viewer's displayed sequence is
 * untouched whichever of these controls or items fires.
 */
#include "acqview/ui/blank_callbacks.h"

#include "platform/ui/ui.h"

// The parameters follow CtrlCallbackFn: panel, control, event, callback data and two event values,
// in the order CommentCallback names them. All six are unnamed because none is read.
int TriggerCallback(int, int, int, void*, int, int) { return 0; }
int CountCallback(int, int, int, void*, int, int) { return 0; }
int LengthCallback(int, int, int, void*, int, int) { return 0; }
int DisableCallback(int, int, int, void*, int, int) { return 0; }
int VoltageChangeCallback(int, int, int, void*, int, int) { return 0; }
int TrapVoltageCallback(int, int, int, void*, int, int) { return 0; }
int VoltCheckCallback(int, int, int, void*, int, int) { return 0; }
int ActionCheckCallback(int, int, int, void*, int, int) { return 0; }
int RunCallback(int, int, int, void*, int, int) { return 0; }
int StopCallback(int, int, int, void*, int, int) { return 0; }
int StoreCallback(int, int, int, void*, int, int) { return 0; }
int OpenButtonCallback(int, int, int, void*, int, int) { return 0; }
int SaveButtonCallback(int, int, int, void*, int, int) { return 0; }
int TICButtonCallback(int, int, int, void*, int, int) { return 0; }
int LabelCallback(int, int, int, void*, int, int) { return 0; }
int DetectNICallback(int, int, int, void*, int, int) { return 0; }
int DetectTEKCallback(int, int, int, void*, int, int) { return 0; }
int DetectHPCallback(int, int, int, void*, int, int) { return 0; }
int ExciteCallback(int, int, int, void*, int, int) { return 0; }
int SIC_Callback(int, int, int, void*, int, int) { return 0; }
int EventLabelCallback(int, int, int, void*, int, int) { return 0; }

// These follow MenuCallbackFn, where the item arrives second, as CommentMenuCallback reads it. All
// four parameters are ignored.
void EventCallback(int, int, void*, int) {}
void TableCallback(int, int, void*, int) {}
void LoopCallback(int, int, void*, int) {}
void ScriptCallback(int, int, void*, int) {}
void HelpCallback(int, int, void*, int) {}

// There are 21 control bindings and 5 menu bindings, one for each declaration in the header. Each
// string matches its function's name exactly, and a rename on one side only leaves the two out of
// step.
void register_blank_callbacks()
{
    register_ctrl_callback("TriggerCallback", TriggerCallback);
    register_ctrl_callback("CountCallback", CountCallback);
    register_ctrl_callback("LengthCallback", LengthCallback);
    register_ctrl_callback("DisableCallback", DisableCallback);
    register_ctrl_callback("VoltageChangeCallback", VoltageChangeCallback);
    register_ctrl_callback("TrapVoltageCallback", TrapVoltageCallback);
    register_ctrl_callback("VoltCheckCallback", VoltCheckCallback);
    register_ctrl_callback("ActionCheckCallback", ActionCheckCallback);
    register_ctrl_callback("RunCallback", RunCallback);
    register_ctrl_callback("StopCallback", StopCallback);
    register_ctrl_callback("StoreCallback", StoreCallback);
    register_ctrl_callback("OpenButtonCallback", OpenButtonCallback);
    register_ctrl_callback("SaveButtonCallback", SaveButtonCallback);
    register_ctrl_callback("TICButtonCallback", TICButtonCallback);
    register_ctrl_callback("LabelCallback", LabelCallback);
    register_ctrl_callback("DetectNICallback", DetectNICallback);
    register_ctrl_callback("DetectTEKCallback", DetectTEKCallback);
    register_ctrl_callback("DetectHPCallback", DetectHPCallback);
    register_ctrl_callback("ExciteCallback", ExciteCallback);
    register_ctrl_callback("SIC_Callback", SIC_Callback);
    register_ctrl_callback("EventLabelCallback", EventLabelCallback);
    // The five menu callbacks have a different signature, so they go through the menu registration
    // rather than the control one.
    register_menu_callback("EventCallback", EventCallback);
    register_menu_callback("TableCallback", TableCallback);
    register_menu_callback("LoopCallback", LoopCallback);
    register_menu_callback("ScriptCallback", ScriptCallback);
    register_menu_callback("HelpCallback", HelpCallback);
}
