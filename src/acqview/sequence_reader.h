// The reader of TAVIX experiment sequences, in a data file's header or alone in an ".exp" file.
//
// A viewing reads a file twice: the version pass (the version of a data file, its digitizer and
// trigger board) and the full pass, which replaces `experiment_script` (acqview_state.h). Both
// are UI-free: their messages go through MessagePopup, and what the viewer's displays would show
// while reading is collected, in order, in the SequenceViewing.
#pragma once

#include "acqview/experiment_script.h"
#include "platform/base/no_copy.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

class UnpackedSource;

// One viewing. A packed (".Z") file is unpacked once, into a private folder of the work folder,
// and both passes read that copy; the copy and its folder go with this object.
class SequenceViewing : NoCopy {
public:
    // `spectrum_bandwidth`: the bandwidth of the record whose sequence is viewed, which
    // "dbandwidth:" lines of old sequences are compared with.
    explicit SequenceViewing(double spectrum_bandwidth = 0);
    ~SequenceViewing();

    double spectrum_bandwidth() const { return spectrum_bandwidth_; }
    // The unpacked copy of a packed file, made on first use; nullptr after a reported failure.
    const UnpackedSource* unpacked(const std::string& packed_path);

    // What the displays show, in the order the reading wrote them.
    SequenceDisplayUpdates updates;
    // The version the running pass reads with (set by Open_Experiment).
    double version = 0;

private:
    double spectrum_bandwidth_ = 0;
    std::map<std::string, std::unique_ptr<UnpackedSource>> unpacked_;
};

// Reads `path` (a packed file's unpacked copy when archives are on). 0, or -1 after a reported
// failure ("Cannot unzip file!" for a packed file that cannot be unpacked). A file chosen by
// browsing replaces `path`. `version_pass` != 0 runs the version pass.
int LoadTavixScript(std::string& path, double& version, int version_pass, SequenceViewing& viewing);

// The reader on a file as it is. When the file cannot be opened the user may browse for another
// ("Select Experiment File"); its name is written into `path`. The version pass fills `version`
// (-1.0 for a file of another kind), `digitizer` and `trigger_board_bits`; the full pass builds
// `experiment_script` (released first, and left empty on failure). 0 or -1.
int Open_Experiment(std::string& path, double& version, int version_pass, SequenceViewing& viewing);

// The block readers of the full pass, in this order, on `experiment_script`. -1 when the block's
// keyword or its end is missing (the caller reports which block).
int Read_Sequence(std::FILE* file);
int Read_Loops(std::FILE* file);
int Read_Tables(std::FILE* file);
// -1 also when the file ends inside an event ("Found end of file" has been shown).
int Read_Events(std::FILE* file, SequenceViewing& viewing);

// Applies one line of an event block to the working event. 0; -1 for the "endevent:" line;
// event_line_end_of_file at the end of the file, after "Found end of file".
inline constexpr int event_line_end_of_file = -2;
int Evaluate_Event_Line(std::FILE* file, SequenceEvent& event, SequenceViewing& viewing);

// Attaches a fresh detection with the defaults (the HP bandwidth when HP is set) and sets the
// event time to data count / (2 bandwidth), which is shown as the event length.
void New_Detect(SequenceEvent& event, SequenceViewing& viewing);

// The voltage and trigger label sections of sequences above version 3. 0, or -1 after "Bad INI".
int Read_Ini_Data(std::FILE* file);
