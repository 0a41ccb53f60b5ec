// The series assignment passes as the Formula Calculator runs them: settings from MOLECAL (and
// the petroleum panel's minimum members), the passes over the program's Kendrick lists, then
// the figures, the formula list and the Kendrick table refreshed and the result controls shown.
#pragma once

#include "formula/kendrick_assignment.h"
#include "formula/ui/calculator_panels.h"
#include "platform/ui/ui_types.h"

#include <functional>
#include <string>

// What a pass reads at its start: MOLECAL's settings (start values when it is not loaded),
// ASSIGN_SN, PETRO's MINLIMIT, and the analysed spectrum when it is the current one. Also sets
// mass_error_ppm and dbe_limit.
AssignmentPassSettings assignment_pass_settings();

// The verdict of the heteroatom-class filter on a candidate's class text ("N1 O2 ", "HC"): 1
// accepted, anything else rejected. Empty: no filter.
using AssignmentClassCheck = std::function<int(const std::string& class_text)>;
AssignmentClassCheck& assignment_class_check();

// The full pass (go 1; anything else does nothing). With class_filter on, a candidate whose class
// the class check rejects is passed over for the next best, and a series without an accepted
// candidate is No Hit; off (the calculators' own buttons), every class counts. 0.
int calcform3(int go, int class_filter);
// The No-Hit pass over the groups of the last full pass (go 1). 0.
int calcform4(int go);

// Takes the divider row between the odd and the even block out of the Kendrick table (only
// when it is there): *first = 0, *row = the divider's row. 0.
int RemoveDividers(int ignored, int* first, int* row);
// Puts a black divider row 12 pixels high at `row` of the table (only where there is none). 0.
int InsertDividers(double value, int first, int row, int panel, int control, int flag);

// The batch calculator's buttons: Calculate Formula runs the full pass, Calculate No Hits
// Formula the No-Hit pass (after showing Calculate Formula again); both first save the element
// preferences when Save panel settings is on.
CtrlCallbackFn calc_form;
CtrlCallbackFn calc_form_nohits;

// Binds the callbacks above by name.
void register_assignment_pass_callbacks();
