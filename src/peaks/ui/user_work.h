// The user's work while unattended runs (the batches, the resolution test, the daemon) hold the
// program: one record of it, taken when the first run starts and given back when the last one
// ends, so that a run started inside another (the daemon between a batch's files, a batch
// between the daemon's jobs) cannot take the other run's values for the user's.
#pragma once

#include "datafiles/scan_params.h"
#include "platform/base/no_copy.h"

#include <functional>
#include <string>

// One subsystem's piece of the user's work, set aside by its keeper.
struct UserWorkPiece {
    // Puts the piece back as it was; the run's own panels of that subsystem go first.
    std::function<void()> give_back;
    // A spectrum closes while the piece is set aside: what was built from it must not come back.
    std::function<void(const ScanParams& spectrum)> closing;
};
// Called when the first hold is taken: sets its subsystem's piece aside (panels hidden, their
// handles cleared so that the runs load panels of their own) and says how to give it back.
using UserWorkKeeper = std::function<UserWorkPiece()>;
// Adds the keeper of `subsystem` (adding one again replaces it). Start-up fills these.
void add_user_work_keeper(const std::string& subsystem, UserWorkKeeper keeper);

// Held for the span of a run. The first hold sets aside the processing and peak-search settings,
// the peak panels and their list's source, the calibration panels, the auto-calibration limit,
// the peak-search and processing panels' values, petroleum mode, the current spectrum, and
// whatever the keepers keep; the last one to end gives all of it back.
class UserWorkHold : NoCopy {
public:
    UserWorkHold();
    ~UserWorkHold();
};
// Whether a run holds the user's work now.
bool user_work_held();
// The spectrum table's closing step: a spectrum of the user's closed during a run takes its
// kept results with it.
void user_work_spectrum_closing(const ScanParams& spectrum);
