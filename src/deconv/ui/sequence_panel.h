// The sequence panel CHOOSE_SEQ ("Choose Sequence"): the fragmentation, the tolerance and the
// terminal groups of the loaded sequence; its OK builds the fragment tables and the digest. The
// matching of the masses that THRASH and the mass determination find reads its tolerance.
#pragma once

#include "deconv/thrash.h"
#include "platform/ui/ui_types.h"

#include <vector>

// Builds the fragment tables of `sequence` with the panel's terminal groups (the type is not
// used). A sequence with a character that is no residue code is refused with a message and
// `sequence.loaded` becomes 0. 0 when built, -1 when refused.
int seqOK(int type);
// Builds the digest of `sequence` for an enzyme type (3 .. 8); the "before" enzymes show the
// standard-I/O window. 0 when built, -1 when the lists could not be kept (said on the standard-I/O
// window and in a message).
int choose_seq(int type);

// The neutral mass of (mz, z) matched against the built sequence with the panel's tolerance
// (polarity from the current spectrum's trap voltage); *found is 1 when assignments were made.
double assign_thrash(double mz, int z, int* found);
// THRASH's assignments of a cluster (its hook): empty without a built sequence (the cluster then
// gets one row without an assignment), else one entry per assignment or one dimmed "None". In
// normal mode the texts reach the mass panel through the run.
std::vector<ThrashAssignment> assign_thrash_sequence_matches(double mono_mz, int z, int polarity);

CtrlCallbackFn ChooseSeqCallback;
CtrlCallbackFn Cterm_callback;
CtrlCallbackFn Nterm_callback;

// Binds the three callbacks by name.
void register_sequence_callbacks();
