// The formula subsystem's piece of the user's work while an unattended run holds the program.
#pragma once

#include "peaks/ui/user_work.h"

// Sets aside the Kendrick lists and their assignments, the Kendrick, petroleum and calculator
// panels (hidden, their handles cleared, so that the run loads its own) and every other piece of
// the formula state; the piece gives all of it back and discards the run's panels.
UserWorkPiece set_formula_work_aside();
