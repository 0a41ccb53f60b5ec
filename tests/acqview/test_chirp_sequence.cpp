// The reader against the phase code's own scanners of the same scripts: the excitation band,
// loops, duration and delay that the phasing takes from a data file must be what the sequence
// viewer shows of it.
#include "acqview/sequence_reader.h"

#include "acqview/waveform_rules.h"
#include "acqview_scratch.h"
#include "datafiles/archive.h"
#include "datafiles/conversions.h"
#include "datafiles/datafiles_state.h"
#include "phase/excite_script.h"
#include "phase/synthetic_chirp.h"
#include "platform/base/popup_responder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

namespace {

using ChirpSequence = AcqviewScratch;

// Lists every path under the folder, recursively, so a comparison before and after viewing shows
// whether a file was left behind.
std::set<std::string> folder_entries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(entry.path().string());
    return names;
}

}  // namespace

TEST_F(ChirpSequence, ReaderAgreesWithThePhaseScanners)
{
    // The options go to write_chirp_sequence_file, and packed zips the written file before it is
    // viewed.
    struct Case {
        const char* name;
        ChirpSequenceOptions options;
        bool packed;
    };
    const Case cases[] = {
        {"one loop", {}, false},
        {"two loops", {2, false, 0.25}, false},
        {"a disabled event", {1, true, 0.125}, false},
        {"packed, two loops, a disabled event", {2, true, 0.25}, true},
    };
    const std::string work = path("work");
    ASSERT_EQ(make_folder(work), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The viewer and the scanners write program-wide state such as digitizer, version and
        // experiment_script, so each case starts from the start-up state.
        reset_program_state();
        SyntheticChirp chirp = standard_chirp(1 << 12);
        std::string file = path("chirp.dat");
        ASSERT_TRUE(write_chirp_sequence_file(file, chirp, c.options));
        // The packed case replaces the file with its zipped copy under the .Z name, and it points
        // winzip_on and temp_dir at the work folder. The snapshots of that folder then catch any
        // unpacked file that is left behind.
        if (c.packed) {
            ASSERT_EQ(zip1(file, folder), 0);
            std::filesystem::remove(file);
            file += ".Z";
            winzip_on = 1;
            temp_dir = work;
        }
        const std::set<std::string> before = folder_entries(work);
        // The phase scanners read the same file, packed or not, through the record's path.
        ScanParams record = chirp_record(chirp);
        record.path = file;

        // Any popup raised during the case is logged, and the log must stay empty.
        PopupResponder popups;
        ASSERT_EQ(view(file, chirp.bandwidth), 0);
        EXPECT_EQ(folder_entries(work), before);  // the unpacked copy went with the viewing
        EXPECT_TRUE(std::filesystem::exists(file));
        // view starts from version 3, so reading 4 shows the reader took the version from the
        // file.
        EXPECT_EQ(version, 4.0);
        EXPECT_EQ(digitizer.hp, 1);
        EXPECT_EQ(digitizer.tek, 0);
        EXPECT_EQ(trigger_board_bits, trigger_bits_96);
        EXPECT_EQ(experiment_script.path, file);
        EXPECT_EQ(experiment_script.voltage_labels[7], "Plate 8");
        EXPECT_EQ(experiment_script.voltage_labels[8], "Voltage 9");
        EXPECT_EQ(experiment_script.trigger_labels[15], "Line 16");
        EXPECT_EQ(experiment_script.trap_selector, 14);

        const std::vector<SequenceEvent>& events =
            experiment_script.loops.at(0).tables.at(0).events;
        // The excitation comes first and the detection last; a disabled event adds a fourth event
        // between them.
        ASSERT_EQ(events.size(), c.options.disabled_event ? 4U : 3U);
        const SequenceEvent& excitation = events.front();
        const SequenceEvent& detection = events.back();
        ASSERT_TRUE(excitation.excite);
        ASSERT_TRUE(detection.detect);
        EXPECT_EQ(excitation.label, "Excitation");
        EXPECT_EQ(excitation.excite->loops, c.options.loops);
        EXPECT_EQ(excitation.disabled, 0);
        if (c.options.disabled_event) {
            EXPECT_EQ(events[1].disabled, 1);
        }

        double high = 0, low = 0, rate = 0, delay = 0, bw = 0;
        // The returned value is the excitation's duration; low, high and rate give the band and
        // the sweep, and delay gives the wait before detection.
        const double duration = GetExciteTime(record, &high, &low, &rate, &delay, &bw, 1);
        EXPECT_EQ(excitation.excite->low_frequency, low);
        EXPECT_EQ(excitation.excite->high_frequency, high);
        EXPECT_EQ(excitation.excite->sweep_rate, static_cast<float>(rate));
        // The rule on the record as read gives the excitation's duration; the enabled events
        // between it and the detection give the delay.
        SequenceEvent timed = excitation;
        // The rule is applied to a copy, so the events as read stay unchanged for the checks
        // below.
        Reset_Excite_Time(timed);
        EXPECT_NEAR(timed.time, duration, 1e-15);
        double enabled = 0;
        // Only the events strictly between the first and the last are summed, skipping disabled
        // ones: with four events and events[1] disabled, the sum is events[2].time alone.
        for (std::size_t i = 1; i + 1 < events.size(); ++i)
            if (!events[i].disabled)
                enabled += events[i].time;
        EXPECT_NEAR(enabled, delay, 1e-15);
        EXPECT_NEAR(enabled, chirp.model.delay, 1e-15);

        double mz_high = 0, mz_low = 0;
        // The script's m/z bounds must match the excitation band converted with Freq_tomass; max
        // and min are taken because the band's two ends may map in either order.
        ASSERT_EQ(GetExciteMaxMinfromScript(&mz_high, &mz_low, record, 0, 0, 0), 0);
        double band[2] = {excitation.excite->low_frequency, excitation.excite->high_frequency};
        double mz[2] = {0, 0};
        Freq_tomass(band, mz, 2, record);
        EXPECT_EQ(std::max(mz[0], mz[1]), mz_high);
        EXPECT_EQ(std::min(mz[0], mz[1]), mz_low);
        EXPECT_TRUE(popups.log().empty());
        // The scanners, too, must leave nothing in the work folder.
        EXPECT_EQ(folder_entries(work), before);
    }
}
