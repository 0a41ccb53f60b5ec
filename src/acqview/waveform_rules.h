// How the acquisition station judges the excitations of a sequence: the length of an excitation
// and the event time that follows from it, the samples its waveform needs, and the placement of
// every waveform of the sequence in the arbitrary-waveform generator's memory of 16 blocks of
// 65536 samples. Pure functions on the records: they return what the displays show and raise
// their messages with MessagePopup (also returned, in order).
#pragma once

#include "acqview/experiment_script.h"

#include <climits>
#include <vector>

inline constexpr int kWaveBlockSamples = 65536;
inline constexpr int kWaveBlocks = 16;
// The size of a waveform whose sample count is no number or does not fit an int: beyond any
// limit of the generator.
inline constexpr int kWaveSizeBeyondLimit = INT_MAX;

// The excitation-time rule: sets the excitation's length by its mode and the event time to
// loops x length; returns the displays (the event length, then the excitation length). A SWIFT
// excitation without SWIFT settings falls back to a chirp ("Load Swift Error"). A zero sweep rate
// or bandwidth keeps the stored length. Does nothing for an event without excitation.
SequenceDisplayUpdates Reset_Excite_Time(SequenceEvent& event);

// Samples of the event's waveform, truncated toward zero; -1 without excitation.
int Compute_Wave_Size(const SequenceEvent& event);

// One placement of every waveform of the sequence.
struct MemoryCheck {
    int result = 0;  // 0, or -1 after a memory error
    int blocks_used = 0;
    int waves_available = kWaveBlocks;  // -1 after an error
    bool over_64k = false;
    bool memory_error = false;
    SequenceDisplayUpdates updates;
    std::vector<SequenceMessage> messages;
};

// Places the waveforms of every event (disabled ones too) in sequence order, writing each
// excitation's memory block: single blocks from block 16 down, the one larger waveform of a
// sequence in a power-of-two run from block 1 up (memory block 0). Warns of adjacent excitations
// once per sequence (the first check that finds them).
MemoryCheck Check_Total_Mem_Use(ExperimentScript& script);

struct WaveCheck {
    int size = -1;
    MemoryCheck memory;
    SequenceDisplayUpdates updates;  // the size, then the placement's displays
};

// The size of `event`'s waveform and the placement of the whole sequence it belongs to.
WaveCheck Check_Wave_Size(const SequenceEvent& event, ExperimentScript& script);
