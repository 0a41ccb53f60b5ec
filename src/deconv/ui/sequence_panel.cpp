/*
 * Reads the sequence panel CHOOSE_SEQ and builds, from the global sequence, its fragment tables
 * and, for digest types, its digest. ChooseSeqCallback runs the chain in order: seqOK's fragment
 * tables first, then choose_seq's digest for digest types only, then finish_sequence_build. Each
 * step runs only when the one before it succeeded. THRASH's cluster matching reads the panel's
 * tolerance and units through match_settings at every call. The terminal-group check boxes are
 * kept to one choice per end by the two term callbacks.
 */
#include "deconv/ui/sequence_panel.h"

#include "deconv/deconv_state.h"
#include "deconv/protein_sequence.h"
#include "deconv/ui/deconv_panels.h"
#include "deconv/ui/dialog_steps.h"
#include "deconv/ui/thrash_panels.h"
#include "panels/thrashpanels.h"
#include "platform/base/popups.h"
#include "platform/base/workers.h"
#include "platform/ui/ui.h"
#include "shell/spectrum_table.h"

namespace {

// The panel's OK button has no name.
constexpr int kSequenceOk = 4;

SequenceMatchSettings match_settings()
{
    const int panel = choose_seq_panel_handle();
    SequenceMatchSettings s;
    s.tolerance = ctrl_double(panel, CHOOSE_SEQ_TOLERANCE);
    // The units control gives both a value and an index, and index 1 selects ppm.
    s.units = ctrl_double(panel, CHOOSE_SEQ_UNITS);
    int index = 0;
    get_ctrl_index(panel, CHOOSE_SEQ_UNITS, index);
    s.ppm = index == 1;
    return s;
}

// Exactly one of a group of check boxes set: the one committed.
void choose_one(int panel, int chosen, std::initializer_list<int> group)
{
    for (int control : group)
        set_ctrl_val(panel, control, control == chosen ? 1 : 0);
}

}  // namespace

int seqOK(int)
{
    const int panel = choose_seq_panel_handle();
    // When several N-terminal boxes are set, hydrogen wins over acetyl. Formyl is used only when
    // neither of those is set.
    const double n = ctrl_int(panel, CHOOSE_SEQ_NHYDROGEN) != 0 ? kNTermHydrogen
                     : ctrl_int(panel, CHOOSE_SEQ_NACETYL) != 0 ? kNTermAcetyl
                                                                : kNTermFormyl;
    // The C terminus is a free acid when that box is set, and an amide otherwise.
    const double c = ctrl_int(panel, CHOOSE_SEQ_FREE) != 0 ? kCTermFreeAcid : kCTermAmide;
    if (build_fragment_tables(sequence, n, c) != 0) {
        MessagePopup("Error creating fragment table from Sequence",
                     "Please check sequence and reload.\nMake sure there are no extra characters "
                     "not even carriage return.");
        return -1;
    }
    return 0;
}

int choose_seq(int type)
{
    const int status = build_digest(sequence, type);
    // The Standard I/O window is shown for these enzymes even when the build fails.
    if (digest_cuts_before(type))
        set_stdio_window_visible(true);
    if (status != 0)
        MessagePopup("Choose Sequence",
                     "The digest of this sequence could not be built; the Standard I/O window says "
                     "why. Masses are not matched against it.");
    return status;
}

double assign_thrash(double mz, int z, int* found)
{
    // With an active spectrum its raw trap voltage is passed for the polarity; without one, 1.0 is
    // passed, the positive sign.
    const double trap_voltage = active_spectrum != nullptr ? active_spectrum->trap_voltage : 1.0;
    int f = 0;
    const double m = assign_thrash(sequence, mz, z, trap_voltage, match_settings(), f);
    if (found != nullptr)
        *found = f;
    return m;
}

std::vector<ThrashAssignment> assign_thrash_sequence_matches(double mono_mz, int z, int polarity)
{
    // Both flags must be exactly 1; otherwise no assignment is made.
    if (sequence.loaded != 1 || sequence.tables_built != 1)
        return {};
    int found = 0;
    // The returned mass is discarded. Only the assignment texts that the match leaves in the
    // sequence are used.
    assign_thrash(sequence, mono_mz, z, polarity >= 0 ? 1.0 : -1.0, match_settings(), found);
    return thrash_assignment_texts(sequence);
}

int ChooseSeqCallback(int panel, int control, int event, void*, int, int)
{
    // Only a committed OK goes further; Cancel and other events stop here.
    if (!ok_committed(panel, control, event, CHOOSE_SEQ_CANCEL, kSequenceOk))
        return 0;
    // A THRASH run matches its clusters against the tables while it works.
    if (refuse_during_long_run(kThrashRunName))
        return 0;
    int type = 0;
    get_ctrl_val(panel, CHOOSE_SEQ_FRAG_LIST, type);
    // The threshing list is built as CAD fragments, but finish_sequence_build receives the type as
    // the panel chose it.
    const int passed = type == fragment_threshing ? fragment_cad : type;
    hide_panel(panel);
    bool built = seqOK(passed) == 0;
    if (built && is_digest_type(passed))
        built = choose_seq(passed) == 0;
    if (built)
        finish_sequence_build(sequence, type);
    // The success message needs both a loaded sequence and every step of the chain built.
    if (sequence.loaded == 1 && built)
        MessagePopup("Fragment List Created",
                     "Sequence " + sequence.text + " Successfully Loaded.");
    return 0;
}

int Cterm_callback(int panel, int control, int event, void*, int, int)
{
    // Only commits on the two C-terminal boxes act; other controls are ignored.
    if (event == EVENT_COMMIT && (control == CHOOSE_SEQ_AMIDE || control == CHOOSE_SEQ_FREE))
        choose_one(panel, control, {CHOOSE_SEQ_AMIDE, CHOOSE_SEQ_FREE});
    return 0;
}

int Nterm_callback(int panel, int control, int event, void*, int, int)
{
    // Only commits on the three N-terminal boxes act; other controls are ignored.
    if (event == EVENT_COMMIT && (control == CHOOSE_SEQ_NFORMYL || control == CHOOSE_SEQ_NACETYL ||
                                  control == CHOOSE_SEQ_NHYDROGEN))
        choose_one(panel, control, {CHOOSE_SEQ_NFORMYL, CHOOSE_SEQ_NACETYL, CHOOSE_SEQ_NHYDROGEN});
    return 0;
}

void register_sequence_callbacks()
{
    register_ctrl_callback("ChooseSeqCallback", ChooseSeqCallback);
    register_ctrl_callback("Cterm_callback", Cterm_callback);
    register_ctrl_callback("Nterm_callback", Nterm_callback);
}
