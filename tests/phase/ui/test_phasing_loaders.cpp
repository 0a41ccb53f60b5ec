// The phasing loaders and the File menu's Phase Halvoran Data items, on real files in offscreen
// windows: what each opens, how it presets the phasing panel, and which partner the new pair
// uses.
#include "phasing_pair_fixture.h"

#include "panels/dadereri.h"

#include <algorithm>

namespace {

class PhasingLoaders : public PhasingPair {
protected:
    // An SED collection of two 64-sample blocks.
    std::string write_sed(const std::string& name)
    {
        std::string path = (dir / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("TAVIX Data File v4\nCollection Mode: SED\nStorage Type: float\n"
                   "Data Points: 64\nData:\n",
                   f);
        std::vector<float> x(64, 1.0f);
        std::fwrite(x.data(), sizeof(float), x.size(), f);
        std::fputs("\nData:\n", f);
        std::fill(x.begin(), x.end(), 5.0f);
        std::fwrite(x.data(), sizeof(float), x.size(), f);
        std::fclose(f);
        return path;
    }
};

}  // namespace

TEST_F(PhasingLoaders, SingleOpensOneWindowAndKeepsThePartnerValue)
{
    const std::string a = write("a.dat", standard_chirp(1 << 12));
    const std::string b = write("b.dat", standard_chirp(1 << 11));
    PopupResponder popups;
    // The starting pair comes from a direct call, so partner_data holds a real partner before the
    // menu load below runs.
    ASSERT_EQ(PhaseTAVIXSingle(a, 0, 1, 1), phasing_loaded);
    const int old_partner = partner_data;
    ASSERT_EQ(open_entries(), 2);

    // Queues b as the answer to the file dialog that the menu item opens next.
    popups.file(b);
    MenuCallback(0, PARENTMENU_FILE_OPEN_PHASE_SINGLE, nullptr, parent);
    // Only the open dialog itself may have popped up; if anything else appears, its text is
    // printed.
    EXPECT_TRUE(popups.log().size() == 1) << popups.last().text;
    EXPECT_EQ(popups.last().title, "Open TAVIX Data File");
    EXPECT_EQ(open_entries(), 3);
    ASSERT_TRUE(record_in_use(phased_data));
    EXPECT_EQ(panels[phased_data].spectrum.path, b);
    EXPECT_EQ(panels[phased_data].spectrum.points, 1 << 11);
    EXPECT_EQ(active_panel, phased_data);
    // The single load keeps the stored partner_data, yet phasing_partner() reports -1, so the new
    // entry phases alone while the earlier partner stays open.
    EXPECT_EQ(partner_data, old_partner);
    EXPECT_EQ(phasing_partner(), -1);
    // The load presets the panel's controls to these values, whatever they held before.
    EXPECT_EQ(ctrl_int(phase, PHASE_PROCESS), 2);
    EXPECT_EQ(ctrl_int(phase, PHASE_CLOSE), 1);
    EXPECT_EQ(ctrl_int(phase, PHASE_DISPERSION), 0);
    EXPECT_TRUE(shown(phase));
    EXPECT_EQ(phasing_mode, 1);
    // recent_adds stays 0 after a phasing load, unlike the plain open of the SED pair test, which
    // adds one.
    EXPECT_EQ(recent_adds, 0);

    // A cancelled dialog loads nothing.
    popups.file_cancel();
    // The dispersion variant of the menu item also loads nothing when its dialog is cancelled, so
    // the count stays at 3.
    MenuCallback(0, PARENTMENU_FILE_OPEN_PHASE_SINGLE_2, nullptr, parent);
    EXPECT_EQ(open_entries(), 3);
}

TEST_F(PhasingLoaders, SingleWithDispersionOpensTheSameFileTwice)
{
    const std::string a = write("a.dat", standard_chirp(1 << 12));
    PopupResponder popups;
    popups.file(a);
    // This menu item fills two entries from the one file: the phased entry and a partner named
    // "Dispersion Data".
    MenuCallback(0, PARENTMENU_FILE_OPEN_PHASE_SINGLE_2, nullptr, parent);
    ASSERT_EQ(open_entries(), 2);
    ASSERT_TRUE(record_in_use(phased_data));
    ASSERT_TRUE(record_in_use(partner_data));
    EXPECT_NE(phased_data, partner_data);
    EXPECT_EQ(phasing_partner(), partner_data);
    EXPECT_EQ(panels[phased_data].spectrum.path, a);
    EXPECT_EQ(panels[partner_data].spectrum.path, "Dispersion Data");
    // Before Go the partner's samples equal the phased entry's. After Go they keep the same count
    // but differ.
    EXPECT_EQ(panels[partner_data].spectrum.data, panels[phased_data].spectrum.data);
    EXPECT_EQ(active_panel, partner_data);
    EXPECT_EQ(ctrl_int(phase, PHASE_DISPERSION), 1);
    EXPECT_EQ(phasing_mode, 1);
    EXPECT_EQ(recent_adds, 0);
    // The pair phases from Go with its dispersion partner.
    ASSERT_EQ(go(), phasing_done);
    EXPECT_EQ(panels[partner_data].spectrum.points, panels[phased_data].spectrum.points);
    EXPECT_NE(panels[partner_data].spectrum.data, panels[phased_data].spectrum.data);
}

TEST_F(PhasingLoaders, TheQueuesCallPresetsWithoutShowingThePanel)
{
    const std::string a = write("a.dat", standard_chirp(1 << 11));
    // These values differ from the preset ones, so the checks below see the call overwrite each
    // control.
    set_ctrl_val(phase, PHASE_PROCESS, 0);
    set_ctrl_val(phase, PHASE_CLOSE, 0);
    set_ctrl_val(phase, PHASE_DISPERSION, 1);
    // The controls are set even though this call leaves the phasing panel hidden.
    ASSERT_EQ(PhaseTAVIXSingle(a, 1, 1, 0), phasing_loaded);
    EXPECT_FALSE(shown(phase));
    EXPECT_EQ(ctrl_int(phase, PHASE_PROCESS), 2);
    EXPECT_EQ(ctrl_int(phase, PHASE_CLOSE), 1);
    EXPECT_EQ(ctrl_int(phase, PHASE_DISPERSION), 0);
    EXPECT_EQ(phasing_mode, 1);

    // A file that cannot be read: -1, nothing more opens, the pair stays as it was.
    PopupResponder popups;
    const int phased = phased_data;
    // The unreadable file opens no entry and leaves phased_data as it was, so the pair loaded
    // above is kept.
    EXPECT_EQ(PhaseTAVIXSingle((dir / "missing.dat").string(), 1, 1, 1), phasing_read_failed);
    EXPECT_EQ(open_entries(), 1);
    EXPECT_EQ(phased_data, phased);
}

TEST_F(PhasingLoaders, DoubleWithBothDialogsCancelledStillPresets)
{
    PopupResponder popups;
    // CLOSE and DISPERSION start opposite to the Double preset (0 and 1), so the change is
    // visible.
    set_ctrl_val(phase, PHASE_CLOSE, 1);
    set_ctrl_val(phase, PHASE_DISPERSION, 0);
    // With nothing queued, both dialogs come back empty, yet the call still reports phasing_loaded
    // and presets the panel.
    EXPECT_EQ(PhaseTAVIXDouble(), phasing_loaded);
    EXPECT_EQ(popups.count("Open TAVIX Data File"), 1);
    EXPECT_EQ(popups.count("Open TAVIX Blank File"), 1);
    EXPECT_EQ(open_entries(), 0);
    EXPECT_EQ(ctrl_int(phase, PHASE_PROCESS), 3);
    EXPECT_EQ(ctrl_int(phase, PHASE_CLOSE), 0);
    EXPECT_EQ(ctrl_int(phase, PHASE_DISPERSION), 1);
    EXPECT_TRUE(shown(phase));
    EXPECT_EQ(phasing_mode, 1);

    // Both chosen: the data file and the blank file as the pair, the blank one current.
    const std::string data = write("data.dat", standard_chirp(1 << 11));
    const std::string blank = write("blank.dat", standard_chirp(1 << 11));
    // Answers are used in the order queued: the first dialog gets the data file, the second the
    // blank file.
    popups.file(data);
    popups.file(blank);
    MenuCallback(0, PARENTMENU_FILE_OPEN_PHASE_DOUBLE, nullptr, parent);
    ASSERT_EQ(open_entries(), 2);
    EXPECT_EQ(panels[phased_data].spectrum.path, data);
    EXPECT_EQ(panels[partner_data].spectrum.path, blank);
    EXPECT_EQ(active_panel, partner_data);
    EXPECT_EQ(phasing_partner(), partner_data);
}

TEST_F(PhasingLoaders, NoEntryForThePartnerLeavesTheFirstLoaded)
{
    const std::string a = write("a.dat", standard_chirp(1 << 11));
    // 31 entries in use (without windows): one is left for the phased entry.
    for (int i = 1; i < kSpectrumSlots; ++i)
        panels[i].in_use = 1;
    PopupResponder popups;
    EXPECT_EQ(PhaseTAVIXSingle(a, 0, 1, 1), phasing_no_entry);
    // The marks are undone at once. The checks below then see only what the load itself left: slot
    // 0 holding a, and the phasing panel hidden.
    for (int i = 1; i < kSpectrumSlots; ++i)
        panels[i].in_use = 0;
    EXPECT_EQ(popups.count("Too many files open, close some files and reload."), 1);
    EXPECT_EQ(popups.last().title, "Warning");
    EXPECT_EQ(phased_data, 0);
    EXPECT_TRUE(panels[0].in_use);
    EXPECT_EQ(panels[0].spectrum.path, a);
    EXPECT_FALSE(shown(phase));
}

TEST_F(PhasingLoaders, AnSedPartnerRecordedByTheSameLoadStaysAttached)
{
    const std::string a = write("a.dat", standard_chirp(1 << 11));
    // The first pair takes two entries. The SED load below opens its two halves as two more, for
    // four in all.
    ASSERT_EQ(PhaseTAVIXSingle(a, 1, 1, 1), phasing_loaded);
    const int old_partner = partner_data;
    PopupResponder popups;
    ASSERT_EQ(PhaseTAVIXSingle(write_sed("sed.dat"), 1, 1, 0), phasing_loaded)
        << popups.last().text;
    EXPECT_EQ(open_entries(), 4);
    ASSERT_NE(partner_data, old_partner);
    EXPECT_EQ(phasing_partner(), partner_data);
    // The SED file's second block holds 5.0 (see write_sed), so the partner gets the second half
    // and the phased entry keeps the SED path.
    EXPECT_EQ(panels[partner_data].spectrum.data[0], 5.0f);
    EXPECT_EQ(panels[phased_data].spectrum.path, (dir / "sed.dat").string());
    EXPECT_EQ(phasing_mode, 1);
}

// After a pair, "Single" on another file: the old partner's data stays untouched by
// re-phasing, by Flip and by a run that ends on the insufficient-excitation path.
TEST_F(PhasingLoaders, TheDetachedPartnerIsLeftAlone)
{
    ASSERT_EQ(PhaseTAVIXSingle(write("a.dat", standard_chirp(1 << 12)), 1, 1, 1), phasing_loaded);
    ASSERT_EQ(go(), phasing_done);
    const int old_partner = partner_data;
    // A copy of the partner's samples is taken before the second load, to compare after later
    // runs.
    const std::vector<float> kept = panels[old_partner].spectrum.data;

    ASSERT_EQ(PhaseTAVIXSingle(write("b.dat", standard_chirp(1 << 12)), 1, 1, 0), phasing_loaded);
    ASSERT_EQ(go(), phasing_done);
    // Manual zero-order phase, then Flip: both act on the current pair and must not reach the old
    // partner.
    set_ctrl_val(mphase, MPHASE_ZERO, 0.5);
    ManualPhase_Callback(mphase, MPHASE_ZERO, EVENT_VAL_CHANGED, nullptr, 0, 0);
    ui_test_click(mphase, MPHASE_MFLIP);
    EXPECT_EQ(panels[old_partner].spectrum.data, kept);

    SyntheticChirp no_delay = standard_chirp(1 << 12);
    // With delay 0 the chirp makes Go end on phasing_insufficient, which frees the failing phased
    // entry.
    no_delay.model.delay = 0;
    ASSERT_EQ(PhaseTAVIXSingle(write("c.dat", no_delay), 1, 1, 0), phasing_loaded);
    const int failing = phased_data;
    PopupResponder popups;
    EXPECT_EQ(go(), phasing_insufficient);
    EXPECT_FALSE(panels[failing].in_use);
    ASSERT_TRUE(panels[old_partner].in_use);
    EXPECT_EQ(panels[old_partner].spectrum.data, kept);

    // A new spectrum in the detached partner's slot is not the detached partner.
    set_active_entry(old_partner);
    Close_Active_Spectrum();
    const std::string d = write("d.dat", standard_chirp(1 << 11));
    PopupResponder quiet;
    // Closing the old partner frees its slot, so the next open reuses that same index.
    const int reused = open_spectrum_path(tavix_opener(), d, parent);
    ASSERT_EQ(reused, old_partner);
    // Once partner_data names the reused slot, phasing_partner() accepts it. The spectrum opened
    // there counts as a partner, not as the detached one.
    partner_data = reused;
    phased_data = 0;
    EXPECT_EQ(phasing_partner(), reused);
}
