// libFuzzer target for the experiment-sequence reader and the waveform rules. The input is the
// file (a data file's header or an ".exp" file). Beyond not crashing: a failed pass says why and
// leaves no sequence behind; a sequence read twice from the same state is read the same; every
// text keeps to its length and every excitation's loops to 1 to 255; the memory placement fails
// exactly when it reports a memory error, and places every waveform inside the 16 blocks.
#include "acqview/acqview_state.h"
#include "acqview/sequence_reader.h"
#include "acqview/waveform_rules.h"
#include "fuzz_support.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A full pass from the viewer's presets and the version the version pass found.
int full_pass(std::string path, double version, DigitizerKind preset)
{
    digitizer = preset;
    SequenceViewing viewing(250000);
    return LoadTavixScript(path, version, 0, viewing);
}

// Labels, names and times of every event, in order (NaN times compare by their bits).
std::string outline(const ExperimentScript& s)
{
    std::string o = std::to_string(s.experiment_count) + "|" + s.experiment_name;
    for (const MajorLoop& loop : s.loops) {
        o += "\nL" + loop.name + ":" + std::to_string(loop.repeat_count);
        for (const EventTable& table : loop.tables) {
            o += "\nT" + table.name + ":" + std::to_string(table.repeat_count);
            for (const SequenceEvent& e : table.events) {
                o += "\nE" + e.name + "|" + e.label + "|" + std::to_string(e.disabled) + "|" +
                     std::to_string(e.detect.has_value()) + std::to_string(e.excite.has_value());
                std::uint64_t bits = 0;
                static_assert(sizeof bits == sizeof e.time);
                std::memcpy(&bits, &e.time, sizeof bits);
                o += "|" + std::to_string(bits);
            }
        }
    }
    return o;
}

bool text_fits(const std::string& s) { return s.size() <= kSequenceTextLength; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (fuzz::install_quiet_popups(), true);
    (void)ready;
    reset_acqview_state();
    const std::string path = fuzz::write_scratch("sequence.dat", data, size);

    const DigitizerKind preset{1, 1, 0};
    digitizer = preset;
    double version = 3;
    int shown = fuzz::messages_shown();
    std::string p = path;
    SequenceViewing first_viewing(250000);
    if (LoadTavixScript(p, version, 1, first_viewing) != 0) {
        fuzz::check(fuzz::messages_shown() > shown, "a failed version pass says why");
        fuzz::clear_scratch();
        return 0;
    }
    const DigitizerKind found = digitizer;
    shown = fuzz::messages_shown();
    const int status = full_pass(path, version, found);
    if (status != 0) {
        fuzz::check(status == -1 && fuzz::messages_shown() > shown, "a failed pass says why");
        fuzz::check(experiment_script.loops.empty(), "a failed pass leaves no sequence");
        fuzz::clear_scratch();
        return 0;
    }
    const std::string read_once = outline(experiment_script);
    fuzz::check(full_pass(path, version, found) == 0 && outline(experiment_script) == read_once,
                "the same file reads the same");

    ExperimentScript& s = experiment_script;
    fuzz::check(s.current_table == 0 && text_fits(s.experiment_name), "script fields");
    for (const std::string& label : s.voltage_labels)
        fuzz::check(text_fits(label), "voltage label length");
    for (const std::string& label : s.trigger_labels)
        fuzz::check(text_fits(label), "trigger label length");
    int excitations = 0;
    for (MajorLoop& loop : s.loops) {
        fuzz::check(text_fits(loop.name), "loop name length");
        for (EventTable& table : loop.tables) {
            fuzz::check(text_fits(table.name), "table name length");
            for (SequenceEvent& e : table.events) {
                fuzz::check(text_fits(e.name) && text_fits(e.label), "event text length");
                if (e.detect)
                    fuzz::check(text_fits(e.detect->data_file), "data file name length");
                if (!e.excite)
                    continue;
                ++excitations;
                fuzz::check(e.excite->loops >= 1 && e.excite->loops <= 255, "loops 1 to 255");
                fuzz::check(e.excite->swift.has_value() == (e.excite->mode == excite_swift),
                            "SWIFT settings kept for SWIFT only");
                SequenceEvent timed = e;
                Reset_Excite_Time(timed);
            }
        }
    }
    if (excitations > 0) {
        shown = fuzz::messages_shown();
        const MemoryCheck check = Check_Total_Mem_Use(s);
        bool memory_error = false;
        for (const SequenceMessage& m : check.messages)
            memory_error = memory_error || m.title == "Arb Memory Error!";
        fuzz::check((check.result == -1) == memory_error && check.memory_error == memory_error,
                    "the placement fails exactly on a memory error");
        fuzz::check(fuzz::messages_shown() - shown == static_cast<int>(check.messages.size()),
                    "every message is shown");
        fuzz::check(check.waves_available >= -1 && check.waves_available <= kWaveBlocks,
                    "waveforms available");
        for (const MajorLoop& loop : s.loops)
            for (const EventTable& table : loop.tables)
                for (const SequenceEvent& e : table.events)
                    if (e.excite)
                        fuzz::check(e.excite->memory_block >= 0 &&
                                        e.excite->memory_block <= kWaveBlocks,
                                    "memory block inside the memory");
    }
    fuzz::clear_scratch();
    return 0;
}
