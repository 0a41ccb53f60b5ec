/*
 * Derives an excitation's length and event time from its mode, counts its waveform's samples and
 * lays every waveform of a sequence into the generator's 16 blocks. Check_Wave_Size sizes one
 * event, then runs Check_Total_Mem_Use over the whole script, which calls Compute_Wave_Size per
 * excitation, writes each memory_block and gathers display updates and messages. Messages go
 * through raise, so each pops up at once and is also returned in order; the script's
 * adjacent_excite_warned flag persists between checks.
 */
#include "acqview/waveform_rules.h"

#include "platform/base/popups.h"

#include <cmath>
#include <cstdint>

namespace {

void raise(std::vector<SequenceMessage>& messages, const char* title, const char* text)
{
    MessagePopup(title, text);
    messages.push_back({title, text});
}

double single_frequency_length(const ExciteParams& e)
{
    double length = e.length;
    if (e.loops < 2)
        return length;
    // A looped single frequency must end on a whole period, or the loops join with a jump.
    const double f = e.low_frequency;
    // Example: f = 1000 and length 0.0015 give 1.5 cycles, so length becomes 0.001; the next pass
    // finds exactly 1 cycle and stops. The pass limit bounds the loop when the product never comes
    // out whole in floating point.
    for (int i = 0; i < 100; ++i) {
        const double cycles = f * length;
        if (cycles == std::trunc(cycles))
            break;
        length = std::trunc(cycles) / f;
    }
    return length;
}

constexpr const char* kArbTitle = "Arb Memory Error!";
constexpr const char* kTwoLarge =
    "Sequence can not contain two or more waveforms with greater than 64K data points each.";
constexpr const char* kBeyondLimit =
    "Current waveform exceeds the 1MB limit of the arb and can not be created.";
constexpr const char* kOverrun =
    "Current waveform config overruns waveform memory. Some waveforms not created.";

}  // namespace

// Code 0 gives 1.024e7 Hz and each step halves it; code 24 gives about 0.61 Hz.
double hp_bandwidth(int code) { return 2.048e7 / std::pow(2.0, code + 1.0); }

SequenceDisplayUpdates Reset_Excite_Time(SequenceEvent& event)
{
    SequenceDisplayUpdates updates;
    if (!event.excite)
        return updates;
    ExciteParams& e = *event.excite;
    // The fallback runs before the switch, so the switch never dereferences a missing SWIFT
    // record.
    if (e.mode == excite_swift && !e.swift) {
        MessagePopup("Load Swift Error",
                     "Swift Waveform File not loaded. Defaulting to Chirp Excite");
        e.mode = excite_chirp;
        updates.push_back({SequenceDisplay::excite_mode, excite_chirp, {}});
        updates.push_back({SequenceDisplay::excite_page_refill, 0, {}});
    }
    double length = e.length;
    switch (e.mode) {
    case excite_chirp:
        if (e.sweep_rate != 0)
            length = std::fabs(e.high_frequency - e.low_frequency) / e.sweep_rate / 1e6;
        break;
    case excite_swift:
        // Example: 65536 samples at a bandwidth of 1e6 give 0.032768, the samples being played at
        // twice the bandwidth.
        if (e.swift->bandwidth != 0)
            length = e.swift->sample_count / (2.0 * e.swift->bandwidth);
        break;
    case excite_single_frequency: length = single_frequency_length(e); break;
    case excite_msms:
        if (e.msms && e.msms->bandwidth != 0)
            length = e.msms->data_count / (2.0 * e.msms->bandwidth);
        break;
    default: break;
    }
    e.length = length;
    // Example: 3 loops of 0.0005 give an event time of 0.0015.
    event.time = e.loops * length;
    updates.push_back({SequenceDisplay::event_length, event.time, {}});
    updates.push_back({SequenceDisplay::excite_length, length, {}});
    return updates;
}

int Compute_Wave_Size(const SequenceEvent& event)
{
    if (!event.excite)
        return -1;
    const ExciteParams& e = *event.excite;
    double size = 0;
    switch (e.mode) {
    case excite_chirp:
        // In the station's order of operations: the factor 6.2834 makes a 0 to 500 kHz chirp at
        // 1000 Hz/us and 25 MHz fall just short of 12500 samples.
        size = std::fabs(6.2834 * e.high_frequency - 6.2834 * e.low_frequency) * e.clock_rate /
               (static_cast<double>(e.sweep_rate) * 6.2834 * 1e6);
        break;
    case excite_swift: size = e.swift ? e.swift->sample_count : 0; break;
    // Example: a clock rate of 25e6 and a length of 0.001 give 25000 samples.
    case excite_single_frequency: size = e.clock_rate * e.length; break;
    case excite_msms: size = e.msms ? e.msms->data_count : 0; break;
    default: break;
    }
    // NaN, infinities and values outside int range all map to INT_MAX; the rest truncate toward
    // zero.
    if (!std::isfinite(size) || size >= 2147483648.0 || size <= -2147483649.0)
        return kWaveSizeBeyondLimit;
    return static_cast<int>(size);
}

MemoryCheck Check_Total_Mem_Use(ExperimentScript& script)
{
    MemoryCheck check;
    // Both indicators start at 0; any 1 pushed later follows them in the list.
    check.updates.push_back({SequenceDisplay::over_64k, 0, {}});
    check.updates.push_back({SequenceDisplay::memory_error, 0, {}});
    // Single blocks are handed out from 16 down; lowest_single is the lowest block they may take,
    // raised above the large run once it is placed.
    int next_single = kWaveBlocks;
    int lowest_single = 1;
    for (MajorLoop& loop : script.loops) {
        for (EventTable& table : loop.tables) {
            for (std::size_t k = 0; k < table.events.size(); ++k) {
                SequenceEvent& event = table.events[k];
                // Only the very next event of the same table counts as adjacent.
                if (k + 1 < table.events.size() && event.excite && table.events[k + 1].excite &&
                    !script.adjacent_excite_warned) {
                    script.adjacent_excite_warned = true;
                    raise(check.messages, "Warning!",
                          "You have two adjacent excite events. Unless there is a delay of at "
                          "least 50 ms between them, the second will not transmit.");
                }
                if (!event.excite)
                    continue;
                // An excitation is present here, so the size is never -1; the 64-bit count keeps
                // INT_MAX from overflowing. Example: 65536 samples take 1 block, 65537 take 2,
                // INT_MAX takes 32768 and is beyond the limit.
                const std::int64_t size = Compute_Wave_Size(event);
                // Truncating division, as the station counts: a size of 0 takes one block too.
                const std::int64_t blocks = (size - 1) / kWaveBlockSamples + 1;
                // Tested first: once a large waveform is placed, any later one of 2 or more blocks
                // is refused whatever the free space.
                if (check.over_64k && blocks >= 2) {
                    raise(check.messages, kArbTitle, kTwoLarge);
                    check.memory_error = true;
                } else if (blocks < 1 || blocks > kWaveBlocks) {
                    raise(check.messages, kArbTitle, kBeyondLimit);
                    check.memory_error = true;
                } else if (blocks == 1) {
                    // Example: a run of 4 fills blocks 1 to 4, so singles may go from 16 down to
                    // 5; a 13th single overruns.
                    if (lowest_single > next_single) {
                        raise(check.messages, kArbTitle, kOverrun);
                        check.memory_error = true;
                    } else {
                        event.excite->memory_block = static_cast<std::int16_t>(next_single);
                        ++check.blocks_used;
                        --next_single;
                    }
                } else {
                    // Rounded up to a power of two: 3 blocks take 4, 5 take 8, 9 to 16 take 16.
                    const int run = blocks <= 2 ? 2 : blocks <= 4 ? 4 : blocks <= 8 ? 8 : 16;
                    if (check.blocks_used + run > kWaveBlocks) {
                        raise(check.messages, kArbTitle, kOverrun);
                        check.memory_error = true;
                    } else {
                        event.excite->memory_block = 0;
                        check.over_64k = true;
                        lowest_single = run + 1;
                        check.blocks_used += run;
                    }
                }
            }
            // Pushed after each table, so the list can hold several 1 entries.
            if (check.over_64k)
                check.updates.push_back({SequenceDisplay::over_64k, 1, {}});
            if (check.memory_error)
                check.updates.push_back({SequenceDisplay::memory_error, 1, {}});
        }
    }
    check.result = check.memory_error ? -1 : 0;
    // Example: 3 singles and a run of 4 leave 16 - 7 = 9.
    check.waves_available = check.memory_error ? -1 : kWaveBlocks - check.blocks_used;
    check.updates.push_back(
        {SequenceDisplay::waves_available, static_cast<double>(check.waves_available), {}});
    return check;
}

WaveCheck Check_Wave_Size(const SequenceEvent& event, ExperimentScript& script)
{
    WaveCheck check;
    // The placement covers the whole script, not just this event, and rewrites the memory_block of
    // its excitations.
    check.size = Compute_Wave_Size(event);
    check.updates.push_back({SequenceDisplay::wave_size, static_cast<double>(check.size), {}});
    check.memory = Check_Total_Mem_Use(script);
    check.updates.insert(check.updates.end(), check.memory.updates.begin(),
                         check.memory.updates.end());
    return check;
}
