/*
 * Reads an experiment sequence into the global experiment_script, either from a sequence file or
 * from the sequence section of a data file, which may sit inside a packed archive that
 * SequenceViewing unpacks and caches. Open_Experiment is called twice for a data file: a version
 * pass reads the file version, digitizer and trigger-board width into globals, and a full pass
 * runs read_script. read_script calls Read_Sequence, Read_Loops, Read_Tables, Read_Events and
 * Read_Ini_Data in the order their sections stand in the file, each pass filling the structures
 * the previous one built. Display changes are queued in viewing.updates rather than shown, and any
 * failed step resets experiment_script.
 */
#include "acqview/sequence_reader.h"

#include "acqview/acqview_state.h"
#include "acqview/waveform_rules.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/packed_files.h"
#include "datafiles/tavix_text.h"
#include "platform/base/file_choice.h"
#include "platform/base/popups.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

// Shorthand for the "not found" value that find_keyword results are compared against.
constexpr std::string_view::size_type npos = std::string_view::npos;

// Closes the file on every path.
struct FileCloser {
    // A null handle leaves the destructor nothing to close.
    std::FILE* file;
    ~FileCloser()
    {
        if (file)
            std::fclose(file);
    }
};

// A keyword is in a line anywhere, regardless of case.
bool has(std::string_view line, std::string_view keyword)
{
    return find_keyword(line, keyword, false) != npos;
}

// The line's first 256 characters hold the keyword (the station's section search).
bool heads(std::string_view line, std::string_view keyword)
{
    // Only the cut text is searched, so a keyword that starts before column 256 but runs past it
    // is not found.
    return has(line.substr(0, std::min<std::size_t>(line.size(), 256)), keyword);
}

std::string_view from(std::string_view line, std::size_t pos)
{
    // A position past the end gives an empty view where substr would throw.
    return pos < line.size() ? line.substr(pos) : std::string_view{};
}

std::string text_of(std::string_view s)
{
    // Names and labels are cut to kSequenceTextLength characters.
    return std::string(s.substr(0, std::min(s.size(), kSequenceTextLength)));
}

// "Fixed" values stand right after the keyword, which starts the line.
double fixed_real(std::string_view line, std::string_view keyword)
{
    // The value is read at the keyword's length from the line start, e.g. "dfilter: 1000" is
    // parsed from " 1000".
    return parse_real(from(line, keyword.size()));
}
int fixed_int(std::string_view line, std::string_view keyword)
{
    return parse_int(from(line, keyword.size()));
}
// "After" values stand right after the keyword, wherever it is.
std::string_view after(std::string_view line, std::string_view keyword)
{
    // Unlike the fixed readers, this one finds the keyword first, so text before it is skipped.
    return from(line, find_keyword(line, keyword, false) + keyword.size());
}

float to_float(double v)
{
    // Out of the float range a value becomes an infinity, as the station's conversion gives.
    if (std::isfinite(v) && std::fabs(v) > FLT_MAX)
        return v > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
    // Values within range, and NaN or infinities, go through the plain cast.
    return static_cast<float>(v);
}

std::int16_t to_int16(int v) { return static_cast<std::int16_t>(v); }

// The selector entry of a number counted from 1.
int entry_of(int n) { return n == std::numeric_limits<int>::min() ? n : n - 1; }

// A negative result from Get_Next_Line ends reading; callers then rely on `line` only after
// clearing it.
bool next_line(std::FILE* file, std::string& line) { return Get_Next_Line(file, line) >= 0; }

// Name and repeat count of a "name:count" line; without a colon the whole line is the name.
template <class Record>
Record named_count(const std::string& line)
{
    Record r;
    const std::size_t colon = line.find(':');
    // Without a colon the count is parsed from the whole line, the same text that becomes the
    // name.
    if (colon == std::string::npos) {
        r.name = text_of(line);
        r.repeat_count = parse_int(line);
    } else {
        r.name = text_of(std::string_view(line).substr(0, colon));
        // E.g. "Quench:5" gives the name "Quench" and a count parsed from "5".
        r.repeat_count = parse_int(from(line, colon + 1));
    }
    return r;
}

// "trig:" and "volt:": a number n right after the keyword, one separator, then the value.
// Returns n and the text of the value.
int numbered_value(std::string_view line, std::string_view keyword, std::string_view& value)
{
    const std::string_view rest = after(line, keyword);
    std::size_t i = 0;
    // The scan stops after optional blanks, one sign and the digits of n, and i marks where n
    // ends.
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
        ++i;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-'))
        ++i;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9')
        ++i;
    // Exactly one character after n is skipped: for "volt:3 -12.5", rest is "3 -12.5", i is 1,
    // value starts at 2 and is "-12.5", and n is 3.
    value = from(rest, i + 1);
    return parse_int(rest.substr(0, i));
}

// "datacount:" counts only where it is not the end of "msms_datacount:".
bool has_detect_data_count(std::string_view line)
{
    constexpr std::string_view keyword = "datacount:";
    constexpr std::string_view msms = "msms_";
    for (std::size_t at = find_keyword(line, keyword, false); at != npos;) {
        // An occurrence starting before index 5 cannot be preceded by "msms_", so it counts at
        // once; otherwise the five characters before it are compared.
        if (at < msms.size() ||
            find_keyword(line.substr(at - msms.size(), msms.size()), msms, false) != 0)
            return true;
        // The search resumes one past the last hit: in "msms_datacount: 5 datacount: 10" the hit
        // at 5 is skipped and the one at 18 counts.
        const std::size_t next = find_keyword(from(line, at + 1), keyword, false);
        at = next == npos ? npos : at + 1 + next;
    }
    return false;
}

void show(SequenceViewing& viewing, SequenceDisplay display, double value)
{
    // Updates queue in the order the file is read; nothing is drawn here.
    viewing.updates.push_back({display, value, {}});
}

void show_status(SequenceViewing& viewing, const char* text)
{
    viewing.updates.push_back({SequenceDisplay::status, 0, text});
}

void not_valid() { MessagePopup("File Input Error", "Not Valid Experiment File"); }

void found_end_of_file() { MessagePopup("Experiment Input Error", "Found end of file"); }

// The file, or one the user browses for when it cannot be opened.
std::FILE* open_or_browse(std::string& path)
{
    // Binary mode keeps the bytes as stored for the line reader.
    if (std::FILE* f = std::fopen(path.c_str(), "rb"))
        return f;
    // Only a confirming answer (1) leads to browsing; any other closes with no file.
    if (ConfirmPopup("Can't find old experiment!",
                     "Would you like to browse for an existing file?") != 1)
        return nullptr;
    const std::string chosen = choose_file("Select Experiment File", "*.exp", "*.exp;*.dat");
    if (chosen.empty())
        return nullptr;
    // The caller's path becomes the chosen file even when opening it then fails.
    path = chosen;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        MessagePopup("File Input Error", "Cannot open " + path);
    return f;
}

// The version of a data file: the number after the first "v" behind the file-type words.
double data_file_version(std::string_view first_line)
{
    // The TAVIX words are tried first; the search falls back to the Halvoran words only when they
    // are absent.
    std::size_t at = find_keyword(first_line, "TAVIX Data File", false);
    std::size_t words = std::string_view("TAVIX Data File").size();
    if (at == npos) {
        at = find_keyword(first_line, "Halvoran Data File", false);
        words = std::string_view("Halvoran Data File").size();
    }
    // The 'v' is matched case-sensitively behind the words: "TAVIX Data File v4.1" parses "4.1";
    // no 'v' gives version 0.
    const std::size_t v = first_line.find('v', at + words);
    return v == npos ? 0.0 : parse_real(from(first_line, v + 1));
}

// The version pass after the first line of a data file. Both searches end at the end of the file.
void read_data_file_setup(std::FILE* file, double version)
{
    std::string line;
    // Only files above version 3 name a digitizer; the search stops at the first "Digitizer:" or
    // "Data:" line.
    if (version > 3) {
        while (next_line(file, line)) {
            if (has(line, "Digitizer:")) {
                // The three flags are set one-hot; a Digitizer line naming none of the three
                // leaves the global unchanged.
                if (has(line, "HP_DIGITIZER"))
                    digitizer = {1, 0, 0};
                else if (has(line, "TEK_DIGITIZER"))
                    digitizer = {0, 1, 0};
                else if (has(line, "NI_DIGITIZER"))
                    digitizer = {0, 0, 1};
                break;
            }
            if (has(line, "Data:"))
                break;
        }
    }
    // Rewinding lets the second search start from the top, so the two header lines may come in
    // either order.
    std::rewind(file);
    while (next_line(file, line)) {
        if (has(line, "Number of Bits:")) {
            const int bits = parse_int(from(line, line.find(':') + 1));
            // Widths other than the three known ones leave trigger_board_bits as it was.
            if (bits == trigger_bits_160 || bits == trigger_bits_96 || bits == trigger_bits_32)
                trigger_board_bits = static_cast<TriggerBoardBits>(bits);
            break;
        }
        if (has(line, "Data:"))
            break;
    }
}

// The script header: "expcount:", or an old "Trap DAC =" header before it.
int read_script_header(std::FILE* file, SequenceViewing& viewing)
{
    std::string line;
    if (!next_line(file, line))
        line.clear();
    if (!has(line, "expcount:") && has(line, "Trap DAC =")) {
        // The old header's value follows the 10 characters of "Trap DAC =": "Trap DAC = 3" gives
        // entry 2.
        experiment_script.trap_selector = entry_of(parse_int(from(line, 10)));
        // Marking it set stops Read_Ini_Data's "Trap DAC:" line from replacing this value.
        experiment_script.trap_selector_set = true;
        // The "Process Count =" line and anything else up to the experiment count.
        for (;;) {
            if (!next_line(file, line)) {
                found_end_of_file();
                return -1;
            }
            if (has(line, "expcount:"))
                break;
        }
    }
    if (!has(line, "expcount:")) {
        MessagePopup("File Input Error", "Invalid TRAP DAC");
        return -1;
    }
    // The count is read after the 9 characters of "expcount:".
    experiment_script.experiment_count = parse_int(from(line, 9));
    show(viewing, SequenceDisplay::experiment_count, experiment_script.experiment_count);
    return 0;
}

// The full pass from the script header on.
int read_script(std::FILE* file, const std::string& path, double version, SequenceViewing& viewing)
{
    // The script starts empty so that nothing from an earlier read survives a partial one.
    experiment_script = ExperimentScript{};
    experiment_script.path = path;
    const auto fail = [] {
        // A sequence read in part is never shown.
        experiment_script = ExperimentScript{};
        return -1;
    };
    // The order matters: each pass consumes the next section of the file and walks the loops,
    // tables or events the previous pass created.
    if (read_script_header(file, viewing) != 0)
        return fail();
    if (Read_Sequence(file) != 0) {
        MessagePopup("Experiment Input Error", "Error reading sequence");
        return fail();
    }
    if (Read_Loops(file) != 0) {
        MessagePopup("Experiment Input Error", "Error reading loops");
        return fail();
    }
    if (Read_Tables(file) != 0) {
        MessagePopup("Experiment Input Error", "Error reading tables");
        return fail();
    }
    if (Read_Events(file, viewing) != 0) {
        MessagePopup("Experiment Input Error", "Error reading events");
        return fail();
    }
    // Missing labels leave the panels' own; the sequence itself is complete.
    if (version > 3)
        Read_Ini_Data(file);
    // The digitizer and trigger width come from the globals the version pass set, or from whatever
    // they held before.
    experiment_script.current_table = 0;
    experiment_script.digitizer = digitizer;
    experiment_script.trigger_bits = trigger_board_bits;
    return 0;
}

// The text of a label line: between its first and last double quote, after a lone one, or the
// whole line.
std::string label_of(const std::string& line)
{
    const std::size_t first = line.find('"');
    // E.g. Voltage 1: "Trap" gives Trap; a line ending in x "abc gives abc; a line without quotes
    // is kept whole.
    if (first == std::string::npos)
        return text_of(line);
    const std::size_t last = line.rfind('"');
    if (last == first)
        return text_of(from(line, first + 1));
    return text_of(std::string_view(line).substr(first + 1, last - first - 1));
}

// Reads `count` label lines into labels[first ...]; false at the end of the file.
template <std::size_t N>
bool read_labels(std::FILE* file, std::array<std::string, N>& labels, std::size_t first,
                 std::size_t count, std::string& line)
{
    // Writes labels[first] to labels[first + count − 1], so callers keep first + count within N;
    // `line` holds the last line read.
    for (std::size_t i = first; i < first + count; ++i) {
        if (!next_line(file, line))
            return false;
        labels[i] = label_of(line);
    }
    return true;
}

}  // namespace

SequenceViewing::SequenceViewing(double spectrum_bandwidth)
    : spectrum_bandwidth_(spectrum_bandwidth)
{}

SequenceViewing::~SequenceViewing() = default;

const UnpackedSource* SequenceViewing::unpacked(const std::string& packed_path)
{
    // One UnpackedSource is kept per packed path for the viewing's life, so the returned pointer
    // stays valid while the viewing lives.
    auto it = unpacked_.find(packed_path);
    if (it == unpacked_.end())
        it = unpacked_.emplace(packed_path, std::make_unique<UnpackedSource>(packed_path)).first;
    // A failed unpack stays cached, so later calls for the same path return null without unpacking
    // again.
    return it->second->ok() ? it->second.get() : nullptr;
}

int LoadTavixScript(std::string& path, double& version, int version_pass, SequenceViewing& viewing)
{
    // Packed names are only unpacked when winzip_on is set; otherwise the path is opened as given.
    if (!(winzip_on && is_packed_name(path)))
        return Open_Experiment(path, version, version_pass, viewing);
    const UnpackedSource* source = viewing.unpacked(path);
    if (!source)
        return -1;
    std::string read_path = source->path();
    const int status = Open_Experiment(read_path, version, version_pass, viewing);
    // A different read_path means the user browsed to another file, so the caller gets that path.
    if (read_path != source->path())
        path = read_path;  // chosen by browsing
    else if (status == 0 && !version_pass)
        experiment_script.path = path;
    return status;
}

int Open_Experiment(std::string& path, double& version, int version_pass, SequenceViewing& viewing)
{
    // The viewer releases the previous sequence before reading the next: a failed read shows none.
    if (!version_pass)
        experiment_script = ExperimentScript{};
    std::FILE* file = open_or_browse(path);
    if (!file)
        return -1;
    const FileCloser closer{file};
    // The version found by the earlier pass is kept for take_detect_line's bandwidth test.
    viewing.version = version;
    std::string line;
    if (!next_line(file, line)) {
        not_valid();
        // A version of −1 tells the caller the file has no usable first line.
        version = -1.0;
        return -1;
    }
    // A sequence file has no version pass: it is read in full in either pass and the version is
    // left unchanged.
    if (has(line, "TAVIX Experiment Sequence"))
        return read_script(file, path, version, viewing);
    if (!has(line, "TAVIX Data File") && !has(line, "Halvoran Data File")) {
        not_valid();
        version = -1.0;
        return -1;
    }
    // The version pass reads only the header settings and leaves the sequence for the full pass.
    if (version_pass) {
        version = data_file_version(line);
        read_data_file_setup(file, version);
        return 0;
    }
    // A data file's sequence must begin on its second line.
    if (!next_line(file, line) ||
        !(has(line, "Begin Experiment Sequence") || has(line, "Global Parameters"))) {
        not_valid();
        return -1;
    }
    return read_script(file, path, version, viewing);
}

int Read_Sequence(std::FILE* file)
{
    std::string line;
    if (!next_line(file, line) || !has(line, "experiment:")) {
        MessagePopup("File Input Error", "Invalid Experiment Loops");
        return -1;
    }
    // The name follows the 11 characters of "experiment:".
    experiment_script.experiment_name = text_of(from(line, 11));
    for (;;) {
        if (!next_line(file, line))
            return -1;
        // "endexperiment:" is tested before the line is taken as a loop, so the closing line never
        // becomes one.
        if (has(line, "endexperiment:"))
            return 0;
        experiment_script.loops.push_back(named_count<MajorLoop>(line));
    }
}

int Read_Loops(std::FILE* file)
{
    std::string line;
    for (MajorLoop& loop : experiment_script.loops) {
        // Each major loop has one "loop:" section, in the order the loops were listed.
        if (!next_line(file, line) || !has(line, "loop:"))
            return -1;
        for (;;) {
            if (!next_line(file, line))
                return -1;
            // "endloop:" also contains "loop:", so it must be tested before a line becomes a
            // table.
            if (has(line, "endloop:"))
                break;
            loop.tables.push_back(named_count<EventTable>(line));
        }
    }
    return 0;
}

int Read_Tables(std::FILE* file)
{
    std::string line;
    for (MajorLoop& loop : experiment_script.loops) {
        for (EventTable& table : loop.tables) {
            // Each table gets one "table:" section, walked loop by loop; every line up to
            // "endtable:" names an event.
            if (!next_line(file, line) || !has(line, "table:"))
                return -1;
            for (;;) {
                if (!next_line(file, line))
                    return -1;
                if (has(line, "endtable:"))
                    break;
                SequenceEvent event;
                event.name = text_of(line);
                table.events.push_back(std::move(event));
            }
        }
    }
    return 0;
}

int Read_Events(std::FILE* file, SequenceViewing& viewing)
{
    // Label, time and voltage values carry over from one event to the next.
    SequenceEvent working;
    for (MajorLoop& loop : experiment_script.loops) {
        for (EventTable& table : loop.tables) {
            // Each table starts from no detection or excitation, triggers and voltages at 0, and
            // every voltage enabled.
            working.detect.reset();
            working.excite.reset();
            working.triggers.fill(0);
            working.voltages.fill(0.0F);
            working.voltage_enabled.fill(1);
            for (SequenceEvent& event : table.events) {
                working.disabled = 0;
                for (;;) {
                    // Lines are read until "endevent:" (−1); an end of file aborts the whole read.
                    const int r = Evaluate_Event_Line(file, working, viewing);
                    if (r == -1)
                        break;
                    if (r == event_line_end_of_file)
                        return -1;
                }
                std::string name = std::move(event.name);
                // The working event is copied whole, keeping the event's name from Read_Tables.
                event = working;
                event.name = std::move(name);
                if (event.detect) {
                    show(viewing, SequenceDisplay::data_count, event.detect->data_count);
                    show_status(viewing, "Resetting Data Displays");
                    show_status(viewing, " ");
                }
                // Swift data is kept only for a swift excitation.
                if (event.excite && event.excite->mode != excite_swift)
                    event.excite->swift.reset();
                working.detect.reset();
                working.excite.reset();
                // After the first event of a table, only voltages that get a "volt:" line are
                // enabled, while their values, label and time carry over.
                working.voltage_enabled.fill(0);
                working.triggers.fill(0);
            }
        }
    }
    return 0;
}

void New_Detect(SequenceEvent& event, SequenceViewing& viewing)
{
    DetectParams d;
    // With the HP digitizer, the default bandwidth is derived from the default HP code.
    if (digitizer.hp)
        d.bandwidth = hp_bandwidth(d.hp_bandwidth_code);
    event.detect = d;
    // The length is data count over twice the bandwidth: 65536 points at 1e6 Hz give 0.032768 s.
    event.time = d.data_count / (2.0 * d.bandwidth);
    show(viewing, SequenceDisplay::event_length, event.time);
}

namespace {

// A line of an event with a detection: the detection's values.
void take_detect_line(std::string_view line, SequenceEvent& event, SequenceViewing& viewing)
{
    // Only called while the event has a detection.
    DetectParams* d = &*event.detect;
    if (has(line, "dmode:")) {
        // Words tested later win, so a line with several modes gets the last match.
        if (has(line, "direct"))
            d->mode = sequence_detect_direct;
        if (has(line, "aheterodyne"))
            d->mode = sequence_detect_analog_heterodyne;
        if (has(line, "dheterodyne"))
            d->mode = sequence_detect_digital_heterodyne;
    }
    if (has(line, "dreferencefreq:"))
        d->reference_frequency = fixed_real(line, "dreferencefreq:");
    if (has(line, "damplitude:"))
        d->amplitude = to_float(fixed_real(line, "damplitude:"));
    if (has(line, "dhpamplitude:"))
        d->hp_amplitude_code = to_int16(whole_part(fixed_real(line, "dhpamplitude:")));
    if (has(line, "dfilter:"))
        d->filter_frequency = fixed_real(line, "dfilter:");
    if (has(line, "dbandwidth:")) {
        d->bandwidth = fixed_real(line, "dbandwidth:");
        // Old sequences name the HP digitizer by its bandwidth being the spectrum's.
        if (d->bandwidth == viewing.spectrum_bandwidth() && viewing.version <= 3)
            digitizer.hp = 0;
        else
            digitizer.tek = 0;
    }
    if (has(line, "dhpbandwidth:")) {
        d->hp_bandwidth_code = to_int16(whole_part(fixed_real(line, "dhpbandwidth:")));
        // A digital heterodyne doubles the HP bandwidth, so the "dmode:" line must come before
        // this one to take effect.
        if (digitizer.hp)
            d->bandwidth = hp_bandwidth(d->hp_bandwidth_code) *
                           (d->mode == sequence_detect_digital_heterodyne ? 2 : 1);
    }
    if (has_detect_data_count(line)) {
        d->data_count = fixed_int(line, "datacount:");
        // A new data count resets the HP bandwidth from its code without the heterodyne doubling,
        // then recomputes the event length.
        if (digitizer.hp)
            d->bandwidth = hp_bandwidth(d->hp_bandwidth_code);
        event.time = d->data_count / (2.0 * d->bandwidth);
        show(viewing, SequenceDisplay::event_length, event.time);
    }
    if (has(line, "datafile:"))
        d->data_file = text_of(from(line, 9));
}

// A line of an event with an excitation: the excitation's values.
void take_excite_line(std::string_view line, ExciteParams& e)
{
    if (has(line, "emode:")) {
        if (has(line, "chirp"))
            e.mode = excite_chirp;
        if (has(line, "swift"))
            e.mode = excite_swift;
        if (has(line, "single_freq"))
            e.mode = excite_single_frequency;
        if (has(line, "msms"))
            e.mode = excite_msms;
    }
    if (has(line, "elength:"))
        e.length = fixed_real(line, "elength:");
    // The name follows the 16 characters of "eswiftfile_name:" and is kept only when swift data
    // exists.
    if (has(line, "eswiftfile_name:") && e.swift)
        e.swift->file_name = text_of(from(line, 16));
    if (has(line, "eamplitude:"))
        e.amplitude = to_float(fixed_real(line, "eamplitude:"));
    if (has(line, "efilter:"))
        e.filter_frequency = fixed_real(line, "efilter:");
    if (has(line, "lowfreq:"))
        e.low_frequency = fixed_real(line, "lowfreq:");
    if (has(line, "highfreq:"))
        e.high_frequency = fixed_real(line, "highfreq:");
    if (has(line, "sweeprate:"))
        e.sweep_rate = to_float(fixed_real(line, "sweeprate:"));
    if (has(line, "clockrate:"))
        e.clock_rate = fixed_real(line, "clockrate:");
    if (has(line, "loops:")) {
        const int loops = fixed_int(line, "loops:");
        // Counts outside 1 to 255 become 1: 0 and 300 both give 1.
        e.loops = to_int16(loops < 1 || loops > 255 ? 1 : loops);
    }
    // MS/MS values are taken only when the excitation has MS/MS parameters.
    if (e.msms) {
        if (has(line, "msms_datacount:"))
            e.msms->data_count = fixed_int(line, "msms_datacount:");
        if (has(line, "msms_bandwidth:"))
            e.msms->bandwidth = fixed_real(line, "msms_bandwidth:");
        if (has(line, "msms_cutoff:"))
            e.msms->cutoff_frequency = fixed_real(line, "msms_cutoff:");
    }
}

// "trig:n value" and "volt:n value" lines: trigger and voltage n of the event (from 1).
void take_trigger_or_voltage(std::string_view line, SequenceEvent& event)
{
    std::string_view value;
    if (has(line, "trig:")) {
        const int n = numbered_value(line, "trig:", value);
        // Numbers outside 1 to kSequenceTriggers are ignored.
        if (n >= 1 && n <= kSequenceTriggers)
            event.triggers[static_cast<std::size_t>(n - 1)] =
                static_cast<std::uint8_t>(parse_int(value));
    }
    if (has(line, "volt:")) {
        const int n = numbered_value(line, "volt:", value);
        // Setting a voltage also enables it for this event.
        if (n >= 1 && n <= kSequenceVoltages) {
            event.voltages[static_cast<std::size_t>(n - 1)] = to_float(parse_real(value));
            event.voltage_enabled[static_cast<std::size_t>(n - 1)] = 1;
        }
    }
}

}  // namespace

// Returns −1 at "endevent:", event_line_end_of_file at the end of the file, else 0.
int Evaluate_Event_Line(std::FILE* file, SequenceEvent& event, SequenceViewing& viewing)
{
    std::string text;
    if (!next_line(file, text)) {
        found_end_of_file();
        return event_line_end_of_file;
    }
    const std::string_view line = text;
    // The closing line is tested first, so none of its text is taken as a value.
    if (has(line, "endevent:"))
        return -1;

    // Keywords are tested independently, so one line may set several values.
    if (has(line, "label:"))
        event.label = text_of(after(line, "label:"));
    if (has(line, "time:"))
        event.time = parse_real(after(line, "time:"));
    if (has(line, "disabled event"))
        event.disabled = 1;
    // A "detect:" line replaces any earlier detection with defaults, then passes through
    // take_detect_line too.
    if (has(line, "detect:"))
        New_Detect(event, viewing);
    if (event.detect)
        take_detect_line(line, event, viewing);

    if (has(line, "excite:")) {
        // An "excite:" line replaces the excitation with defaults, and the updates from
        // Reset_Excite_Time join the queue.
        event.excite = ExciteParams{};
        const SequenceDisplayUpdates shown = Reset_Excite_Time(event);
        viewing.updates.insert(viewing.updates.end(), shown.begin(), shown.end());
    }
    if (event.excite)
        take_excite_line(line, *event.excite);
    take_trigger_or_voltage(line, event);
    return 0;
}

int Read_Ini_Data(std::FILE* file)
{
    std::string line;
    for (;;) {
        if (!next_line(file, line)) {
            MessagePopup("Bad INI", "Read failed: voltage labels.");
            return -1;
        }
        // A "Data:" line before the voltage section means no labels, which is not an error.
        if (heads(line, "[Voltage Labels]"))
            break;
        if (has(line, "Data:"))
            return 0;
    }
    auto& volts = experiment_script.voltage_labels;
    // Eight labels are read, then the line after them decides whether more follow.
    if (!read_labels(file, volts, 0, 8, line) || !next_line(file, line)) {
        MessagePopup("Bad INI", "Read failed: voltage labels.");
        return -1;
    }
    // A ninth label means labels 9 to 14 are in the file; otherwise labels 9 up to
    // kSequenceVoltages get default names such as "Voltage 9".
    if (has(line, "Voltage 9:")) {
        volts[8] = label_of(line);
        if (!read_labels(file, volts, 9, 5, line) || !next_line(file, line)) {
            MessagePopup("Bad INI", "Read failed: voltage labels.");
            return -1;
        }
    } else {
        for (int n = 9; n <= kSequenceVoltages; ++n)
            volts[static_cast<std::size_t>(n - 1)] = "Voltage " + std::to_string(n);
    }
    // The line after the voltage labels may give the trap entry, counted from 1: "Trap DAC: 2"
    // gives entry 1, unless the old header already set it.
    if (has(line, "Trap DAC:") && !experiment_script.trap_selector_set) {
        experiment_script.trap_selector =
            entry_of(whole_part(parse_real(after(line, "Trap DAC:"))));
        experiment_script.trap_selector_set = true;
    }
    // The current line is tested first, then lines are read until the trigger section.
    while (!heads(line, "[Trigger Labels]")) {
        if (!next_line(file, line)) {
            MessagePopup("Bad INI", "Read failed: trigger labels.");
            return -1;
        }
    }
    auto& triggers = experiment_script.trigger_labels;
    if (!read_labels(file, triggers, 0, 16, line)) {
        MessagePopup("Bad INI", "Read failed: trigger labels.");
        return -1;
    }
    // A seventeenth label means labels 17 to 24 are in the file; a missing line or any other line
    // gives default names from "Trigger 17" up.
    if (next_line(file, line) && heads(line, "Trigger 17:")) {
        triggers[16] = label_of(line);
        if (!read_labels(file, triggers, 17, 7, line)) {
            MessagePopup("Bad INI", "Read failed: trigger labels.");
            return -1;
        }
    } else {
        for (int n = 17; n <= kSequenceTriggers; ++n)
            triggers[static_cast<std::size_t>(n - 1)] = "Trigger " + std::to_string(n);
    }
    return 0;
}
