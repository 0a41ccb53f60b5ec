/*
 * Tests how arb waveforms are sized, placed in memory and timed, through Compute_Wave_Size,
 * Check_Wave_Size, Check_Total_Mem_Use and Reset_Excite_Time. The helpers build an
 * ExperimentScript with one major loop whose tables hold excitation and detection events. After a
 * check, blocks_of reads back the memory block given to each excitation. A PopupResponder records
 * the pop-ups, so each case compares the messages and display updates it expects with what the
 * check returned and showed.
 */
#include "acqview/waveform_rules.h"

#include "platform/base/popup_responder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// An excitation whose waveform has `samples` samples (an MS/MS excitation's size is its count).
SequenceEvent excitation(int samples)
{
    SequenceEvent e;
    ExciteParams x;
    x.mode = excite_msms;
    // For MS/MS the waveform size is the data count, so this sets how many samples the event
    // needs.
    x.msms->data_count = samples;
    e.excite = x;
    return e;
}

SequenceEvent detection()
{
    SequenceEvent e;
    // The event has detection settings and no excitation, so blocks_of skips it, and it separates
    // two excitations in a table.
    e.detect = DetectParams{};
    return e;
}

// One major loop; each inner list is an event table.
ExperimentScript script_of(const std::vector<std::vector<SequenceEvent>>& tables)
{
    ExperimentScript s;
    // Every table goes into loops[0], the only loop blocks_of reads.
    s.loops.emplace_back();
    for (const auto& events : tables) {
        EventTable t;
        t.events = events;
        s.loops[0].tables.push_back(t);
    }
    return s;
}

// Each waveform in a table of its own, so that no two are adjacent.
ExperimentScript separate(const std::vector<int>& sizes)
{
    std::vector<std::vector<SequenceEvent>> tables;
    tables.reserve(sizes.size());
    for (int size : sizes)
        tables.push_back({excitation(size)});
    return script_of(tables);
}

std::vector<int> blocks_of(const ExperimentScript& s)
{
    std::vector<int> blocks;
    // The blocks come in table order, then event order, one for each event with an excitation,
    // disabled ones included.
    for (const EventTable& t : s.loops[0].tables)
        for (const SequenceEvent& e : t.events)
            if (e.excite)
                blocks.push_back(e.excite->memory_block);
    return blocks;
}

// These texts are compared exactly with the pop-up log and with the check's messages.
constexpr const char* kTwoLarge =
    "Sequence can not contain two or more waveforms with greater than 64K data points each.";
constexpr const char* kBeyond =
    "Current waveform exceeds the 1MB limit of the arb and can not be created.";
constexpr const char* kOverrun =
    "Current waveform config overruns waveform memory. Some waveforms not created.";

}  // namespace

TEST(WaveformRules, ChirpOfTheDefaultsJustMissesWholeSamples)
{
    SequenceEvent event;
    event.excite = ExciteParams{};  // 0 to 500000 Hz at 1000 Hz/us, 25 MHz clock
    ExperimentScript s = script_of({{event}});
    // The defaults sweep 500000 Hz at 1000 Hz/us, which is 500 us, and at 25 MHz that is 12500
    // samples. The size comes out as 12499, one short of that product.
    EXPECT_EQ(Compute_Wave_Size(event), 12499);
    PopupResponder popups;
    const WaveCheck check = Check_Wave_Size(event, s);
    EXPECT_EQ(check.size, 12499);
    EXPECT_EQ(check.memory.result, 0);
    // A waveform of up to 65536 samples takes one block. The first single takes block 16, leaving
    // 15 available.
    EXPECT_EQ(blocks_of(s), std::vector<int>{16});
    using D = SequenceDisplay;
    const SequenceDisplayUpdates expected = {{D::wave_size, 12499, {}},
                                             {D::over_64k, 0, {}},
                                             {D::memory_error, 0, {}},
                                             {D::waves_available, 15, {}}};
    EXPECT_EQ(check.updates, expected);
    EXPECT_TRUE(popups.log().empty());
    // An event without an excitation has no size and gives -1.
    EXPECT_EQ(Compute_Wave_Size(SequenceEvent{}), -1);
}

TEST(WaveformRules, Placement)
{
    struct Case {
        const char* name;
        std::vector<int> sizes;
        std::vector<int> blocks;
        std::vector<std::string> messages;
        int available;
        bool over_64k;
    };
    // 300000 samples need five 64K blocks but take the 8-block run at block 0. Singles then fill
    // blocks 16 down to 9, and the ninth single finds no block, so it gets block 0 and the overrun
    // message.
    std::vector<int> nine_after_large = {300000};
    std::vector<int> nine_blocks = {0};
    for (int i = 0; i < 9; ++i) {
        nine_after_large.push_back(1000);
        nine_blocks.push_back(i < 8 ? 16 - i : 0);
    }
    // Fifteen full singles take blocks 16 down to 2, which leaves one block. The 70000-sample
    // waveform then needs two blocks and overruns.
    std::vector<int> fifteen(15, 65536);
    std::vector<int> fifteen_blocks;
    fifteen_blocks.reserve(15);
    for (int i = 0; i < 15; ++i)
        fifteen_blocks.push_back(16 - i);
    std::vector<int> fifteen_then_large = fifteen;
    fifteen_then_large.push_back(70000);
    std::vector<int> fifteen_then_large_blocks = fifteen_blocks;
    fifteen_then_large_blocks.push_back(0);
    const Case cases[] = {
        {"65536 samples take one block", {65536}, {16}, {}, 15, false},
        {"65537 samples take two from block 1", {65537}, {0}, {}, 14, true},
        {"a size of 0 takes a block", {0}, {16}, {}, 15, false},
        {"two large waveforms", {65537, 1000, 200000}, {0, 16, 0}, {kTwoLarge}, -1, true},
        {"300000 samples take the 8-block run; a ninth single overruns",
         nine_after_large,
         nine_blocks,
         {kOverrun},
         -1,
         true},
        {"1048576 samples fill the memory", {1048576}, {0}, {}, 0, true},
        {"beyond 1MB", {1048577}, {0}, {kBeyond}, -1, false},
        {"fifteen singles, then two blocks",
         fifteen_then_large,
         fifteen_then_large_blocks,
         {kOverrun},
         -1,
         false},
        {"fifteen singles fit", fifteen, fifteen_blocks, {}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExperimentScript s = separate(c.sizes);
        PopupResponder popups;
        const MemoryCheck check = Check_Total_Mem_Use(s);
        EXPECT_EQ(blocks_of(s), c.blocks);
        EXPECT_EQ(check.waves_available, c.available);
        // The result is -1 exactly when the available count is negative, and memory_error follows
        // it.
        EXPECT_EQ(check.result, c.available < 0 ? -1 : 0);
        EXPECT_EQ(check.memory_error, c.available < 0);
        EXPECT_EQ(check.over_64k, c.over_64k);
        const auto log = popups.log();
        // The sizes are asserted first so that the loop below indexes both lists within range.
        ASSERT_EQ(log.size(), c.messages.size());
        ASSERT_EQ(check.messages.size(), c.messages.size());
        for (std::size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].title, "Arb Memory Error!");
            EXPECT_EQ(log[i].text, c.messages[i]);
            EXPECT_EQ(check.messages[i].text, c.messages[i]);
        }
        // The last update always reports the same available count as the check.
        EXPECT_EQ(check.updates.back().display, SequenceDisplay::waves_available);
        EXPECT_EQ(check.updates.back().value, c.available);
    }
}

TEST(WaveformRules, IndicatorsAfterEachTable)
{
    // The detection-only first table adds no update. The 70000-sample waveform sets over_64k, and
    // the 2000000-sample one, beyond 1 MB, adds memory_error.
    ExperimentScript s = script_of({{detection()}, {excitation(70000)}, {excitation(2000000)}});
    PopupResponder popups;
    const MemoryCheck check = Check_Total_Mem_Use(s);
    using D = SequenceDisplay;
    const SequenceDisplayUpdates expected = {
        {D::over_64k, 0, {}},         {D::memory_error, 0, {}},  // cleared first
        {D::over_64k, 1, {}},                                    // after the second table
        {D::over_64k, 1, {}},         {D::memory_error, 1, {}},  // after the third
        {D::waves_available, -1, {}},
    };
    EXPECT_EQ(check.updates, expected);
    // The size of a waveform beyond the int range counts as beyond the limit.
    SequenceEvent zero_rate;
    zero_rate.excite = ExciteParams{};
    // With a rate of 0 the chirp would take forever, and the size is reported as beyond the limit.
    zero_rate.excite->sweep_rate = 0;
    EXPECT_EQ(Compute_Wave_Size(zero_rate), kWaveSizeBeyondLimit);
    SequenceEvent long_single;
    long_single.excite = ExciteParams{};
    long_single.excite->mode = excite_single_frequency;
    // The length is in seconds: 1000 s at 25 MHz is 2.5e10 samples, well past the int range.
    long_single.excite->length = 1e3;
    EXPECT_EQ(Compute_Wave_Size(long_single), kWaveSizeBeyondLimit);
    ExperimentScript beyond = script_of({{zero_rate}});
    // A size beyond the limit gives the same message as a waveform over 1 MB.
    EXPECT_EQ(Check_Total_Mem_Use(beyond).messages.at(0).text, kBeyond);
}

TEST(WaveformRules, AdjacentExcitationsWarnOncePerSequence)
{
    SequenceEvent disabled = excitation(100);
    disabled.disabled = 1;
    struct Case {
        const char* name;
        std::vector<std::vector<SequenceEvent>> tables;
        int warnings;
    };
    // Adjacency is only counted within one table. A detection between two excitations breaks it,
    // while a disabled excitation still counts. Two adjacent pairs in one sequence still give a
    // single warning.
    const Case cases[] = {
        {"adjacent", {{excitation(100), excitation(100)}}, 1},
        {"two adjacent pairs",
         {{excitation(100), excitation(100)}, {excitation(9), excitation(9)}},
         1},
        {"a disabled one counts", {{excitation(100), disabled, detection()}}, 1},
        {"separated by a detection", {{excitation(100), detection(), excitation(100)}}, 0},
        {"in two tables", {{excitation(100)}, {excitation(100)}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExperimentScript s = script_of(c.tables);
        PopupResponder popups;
        // The first check of a script reports the warning once.
        EXPECT_EQ(Check_Total_Mem_Use(s).messages.size(), static_cast<std::size_t>(c.warnings));
        // Every excitation event shown checks the sequence again: no second warning.
        EXPECT_EQ(Check_Total_Mem_Use(s).result, 0);  // a warning is no error
        EXPECT_TRUE(Check_Total_Mem_Use(s).messages.empty());
        EXPECT_EQ(popups.count("two adjacent excite events"), c.warnings);
        // A sequence read anew is warned about again.
        ExperimentScript fresh = script_of(c.tables);
        EXPECT_EQ(Check_Total_Mem_Use(fresh).messages.size(), static_cast<std::size_t>(c.warnings));
    }
}

TEST(WaveformRules, ExcitationTime)
{
    struct Case {
        const char* name;
        ExciteParams excite;
        double length;
        bool swift_fallback;
    };
    // Every case starts from a length of 0.125, so a mode that cannot work out its time shows
    // 0.125 unchanged.
    auto make = [](int mode, auto change) {
        ExciteParams x;
        x.mode = mode;
        x.length = 0.125;
        change(x);
        return x;
    };
    const Case cases[] = {
        {"chirp", make(excite_chirp, [](ExciteParams& x) { x.loops = 3; }), 0.0005, false},
        {"chirp without a rate keeps its length",
         make(excite_chirp, [](ExciteParams& x) { x.sweep_rate = 0; }), 0.125, false},
        {"SWIFT",
         make(excite_swift,
              [](ExciteParams& x) {
                  // SWIFT time is the samples over twice the bandwidth: 1000 / (2 * 250000) =
                  // 0.002 s.
                  x.swift->sample_count = 1000;
                  x.swift->bandwidth = 250000;
              }),
         0.002, false},
        {"SWIFT without bandwidth", make(excite_swift, [](ExciteParams&) {}), 0.125, false},
        {"SWIFT without its settings turns chirp",
         make(excite_swift, [](ExciteParams& x) { x.swift.reset(); }), 0.0005, true},
        {"MS/MS", make(excite_msms, [](ExciteParams&) {}), 65536 / (2.0 * 2500000), false},
        {"MS/MS without bandwidth",
         make(excite_msms, [](ExciteParams& x) { x.msms->bandwidth = 0; }), 0.125, false},
        {"single frequency, looped: whole periods",
         make(excite_single_frequency,
              [](ExciteParams& x) {
                  // 1000 Hz has a 0.001 s period, so 0.00125 s holds 1.25 periods and is cut to
                  // one whole period.
                  x.loops = 2;
                  x.low_frequency = 1000;
                  x.length = 0.00125;
              }),
         0.001, false},
        {"single frequency, once", make(excite_single_frequency, [](ExciteParams&) {}), 0.125,
         false},
        {"another mode", make(7, [](ExciteParams&) {}), 0.125, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceEvent event;
        event.excite = c.excite;
        PopupResponder popups;
        const SequenceDisplayUpdates shown = Reset_Excite_Time(event);
        // The lengths come from floating-point division, so they are compared with a tolerance.
        EXPECT_NEAR(event.excite->length, c.length, 1e-15);
        // The event time is the loop count times the excitation length. The count is read from the
        // case's copy because the reset does not change it.
        EXPECT_DOUBLE_EQ(event.time, c.excite.loops * event.excite->length);
        // Two updates are always shown, the event length then the excitation length. Falling back
        // from SWIFT puts the mode change and a page refill before them.
        ASSERT_EQ(shown.size(), c.swift_fallback ? 4U : 2U);
        EXPECT_EQ(shown[shown.size() - 2].display, SequenceDisplay::event_length);
        EXPECT_EQ(shown[shown.size() - 2].value, event.time);
        EXPECT_EQ(shown.back().display, SequenceDisplay::excite_length);
        EXPECT_EQ(shown.back().value, event.excite->length);
        if (c.swift_fallback) {
            EXPECT_EQ(event.excite->mode, excite_chirp);
            EXPECT_EQ(shown[0].display, SequenceDisplay::excite_mode);
            EXPECT_EQ(shown[1].display, SequenceDisplay::excite_page_refill);
            ASSERT_EQ(popups.log().size(), 1U);
            EXPECT_EQ(popups.log()[0].title, "Load Swift Error");
            EXPECT_EQ(popups.log()[0].text,
                      "Swift Waveform File not loaded. Defaulting to Chirp Excite");
        } else {
            EXPECT_TRUE(popups.log().empty());
        }
    }
}
