// The experiment sequence that the acquisition station ran: an experiment count, major loops
// holding event tables holding events. Read from a data file's header or an ".exp" file by the
// sequence reader; judged by the waveform rules; shown by the sequence viewer. Read-only: nothing
// is ever written back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Texts keep this many characters (the station's fields are 260 bytes with the terminator).
inline constexpr std::size_t kSequenceTextLength = 259;
inline constexpr int kSequenceVoltages = 14;
inline constexpr int kSequenceTriggers = 24;

enum SequenceDetectMode : std::int32_t {
    sequence_detect_direct = 0,
    sequence_detect_analog_heterodyne = 1,
    sequence_detect_digital_heterodyne = 2,
};

enum ExciteMode : std::int32_t {
    excite_chirp = 0,
    excite_swift = 1,
    excite_single_frequency = 2,
    excite_msms = 3,
};

// The digitizer flags. The viewer presets HP and TEK before every viewing; a sequence's
// "Digitizer:" line leaves exactly one set, and "dbandwidth:" lines clear HP or TEK.
struct DigitizerKind {
    std::uint8_t hp = 0;
    std::uint8_t tek = 0;
    std::uint8_t ni = 0;
};

// The trigger board named by a data file's "Number of Bits:" line (none before the first one).
enum TriggerBoardBits : std::int32_t {
    trigger_bits_none = 0,
    trigger_bits_32 = 32,
    trigger_bits_96 = 96,
    trigger_bits_160 = 160,
};

// The HP digitizer's bandwidth for a bandwidth code: 2.048e7 / 2^(code + 1) Hz.
double hp_bandwidth(int code);

struct DetectParams {
    std::int32_t mode = sequence_detect_direct;
    double bandwidth = 500000;  // Hz; New_Detect sets the HP value when HP is set
    double reference_frequency = 0;
    double filter_frequency = 500000;
    std::int32_t data_count = 4096;
    float amplitude = 1.0F;
    std::string data_file;
    std::int16_t hp_bandwidth_code = 1;
    std::int16_t hp_amplitude_code = 9;
};

struct SwiftParams {
    std::vector<float> samples;  // never loaded
    double bandwidth = 0;        // Hz
    std::int32_t sample_count = 0;
    std::string file_name;
};

struct MsmsParams {
    double bandwidth = 2500000;  // Hz
    double cutoff_frequency = 0;
    std::int32_t data_count = 65536;
};

struct ExciteParams {
    std::int32_t mode = excite_chirp;
    double low_frequency = 0;        // Hz
    double high_frequency = 500000;  // Hz
    double length = 0;               // s; set by the excitation-time rule when created
    float sweep_rate = 1000;         // Hz per microsecond
    double filter_frequency = 1.0;
    float amplitude = 1.0F;
    std::optional<SwiftParams> swift = SwiftParams{};  // kept after reading for SWIFT only
    std::optional<MsmsParams> msms = MsmsParams{};
    double clock_rate = 25000000;   // Hz
    std::int16_t loops = 1;         // 1 to 255
    std::int16_t memory_block = 0;  // written by the waveform placement
};

struct SequenceEvent {
    std::string name;  // the event's line in its "table:" block
    std::string label;
    double time = 0;  // s
    std::optional<DetectParams> detect;
    std::optional<ExciteParams> excite;
    std::array<std::uint8_t, kSequenceVoltages> voltage_enabled{};
    std::array<float, kSequenceVoltages> voltages{};
    std::array<std::uint8_t, kSequenceTriggers> triggers{};
    std::int32_t disabled = 0;
};

struct EventTable {
    std::string name;
    std::int32_t repeat_count = 0;
    std::vector<SequenceEvent> events;
};

struct MajorLoop {
    std::string name;
    std::int32_t repeat_count = 0;
    std::vector<EventTable> tables;
};

struct ExperimentScript {
    std::string experiment_name;  // stored, not shown
    std::string path;
    std::int32_t experiment_count = 0;
    std::int32_t current_table = 0;  // index in the current major loop
    std::vector<MajorLoop> loops;
    DigitizerKind digitizer;
    TriggerBoardBits trigger_bits = trigger_bits_none;
    // Labels from the label sections; empty when the sequence gave none (the panels keep theirs).
    std::array<std::string, kSequenceVoltages> voltage_labels;
    std::array<std::string, kSequenceTriggers> trigger_labels;
    // Entry of the trap selector ("Voltage 1" ... "Voltage 14", "Trapping") as the sequence
    // names it (n - 1 for its number n, not range-checked); set at most once per read.
    int trap_selector = -1;
    bool trap_selector_set = false;
    // The adjacent-excitation warning was given for this sequence: every excitation event shown
    // checks the whole sequence again, and the warning is not repeated for each.
    bool adjacent_excite_warned = false;
};

// A display the reader or the waveform rules write. The viewer applies them in order.
enum class SequenceDisplay {
    experiment_count,    // the main panel's EXPCOUNT
    event_length,        // the main panel's LENGTH (s)
    data_count,          // the detection page's data-count selector
    status,              // the main panel's status text
    excite_length,       // the excitation page's length (s)
    excite_mode,         // the excitation page's mode selector
    excite_page_refill,  // fill the excitation page again for the shown event
    wave_size,           // waveform size (samples)
    waves_available,     // free waveform blocks, -1 after a memory error
    over_64k,            // the "> 64K Used" indicator (0 or 1)
    memory_error,        // the "Mem. Error" indicator (0 or 1)
};

struct SequenceDisplayUpdate {
    SequenceDisplay display;
    double value = 0;
    std::string text;  // status only

    bool operator==(const SequenceDisplayUpdate&) const = default;
};
using SequenceDisplayUpdates = std::vector<SequenceDisplayUpdate>;

// A message raised with MessagePopup, kept in order for the caller.
struct SequenceMessage {
    std::string title;
    std::string text;

    bool operator==(const SequenceMessage&) const = default;
};
