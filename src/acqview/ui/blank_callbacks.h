// The callbacks that the acquisition station's panels name for their editing controls and menu
// items. The viewer only displays a sequence, so each does nothing (controls return 0).
#pragma once

#include "platform/ui/ui_types.h"

CtrlCallbackFn TriggerCallback;
CtrlCallbackFn CountCallback;
CtrlCallbackFn LengthCallback;
CtrlCallbackFn DisableCallback;
CtrlCallbackFn VoltageChangeCallback;
CtrlCallbackFn TrapVoltageCallback;
CtrlCallbackFn VoltCheckCallback;
CtrlCallbackFn ActionCheckCallback;
CtrlCallbackFn RunCallback;
CtrlCallbackFn StopCallback;
CtrlCallbackFn StoreCallback;
CtrlCallbackFn OpenButtonCallback;
CtrlCallbackFn SaveButtonCallback;
CtrlCallbackFn TICButtonCallback;
CtrlCallbackFn LabelCallback;
CtrlCallbackFn DetectNICallback;
CtrlCallbackFn DetectTEKCallback;
CtrlCallbackFn DetectHPCallback;
CtrlCallbackFn ExciteCallback;
CtrlCallbackFn SIC_Callback;
CtrlCallbackFn EventLabelCallback;

MenuCallbackFn EventCallback;
MenuCallbackFn TableCallback;
MenuCallbackFn LoopCallback;
MenuCallbackFn ScriptCallback;
MenuCallbackFn HelpCallback;

// Binds every name above.
void register_blank_callbacks();
