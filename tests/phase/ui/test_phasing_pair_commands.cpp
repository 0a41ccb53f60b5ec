// A phased pair beside other spectra, in real (offscreen) windows with the main menu wired as the
// program wires it: the menu's commands act on the spectrum in front, and phasing the pair again
// starts from its transient.
#include "phasing_pair_fixture.h"

#include "panels/dadereri.h"
#include "platform/ui/panel_registry.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

namespace {

class PhasedPairBeside : public PhasingPair {
protected:
    // A Bruker data set of `n` 32-bit samples (a decaying tone): its reader leaves phasing mode
    // as it was, unlike a TAVIX read.
    std::string write_bruker(const std::string& name, int n)
    {
        const std::filesystem::path folder = dir / name;
        std::filesystem::create_directory(folder);
        std::ofstream(folder / "acqus")
            << "##TITLE= XMASS Parameter file\n##ORIGIN= Bruker BioSpin GmbH\n##$BYTORDA= 0 \n"
               "##$DTYPA= 0 \n##$TD= "
            << n << " \n##END=\n";
        std::vector<std::int32_t> fid(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            fid[static_cast<std::size_t>(i)] =
                static_cast<std::int32_t>(1e6 * std::exp(-i / 2000.0) * std::sin(0.3 * i));
        std::ofstream(folder / "fid", std::ios::binary)
            .write(reinterpret_cast<const char*>(fid.data()),
                   static_cast<std::streamsize>(fid.size() * sizeof(std::int32_t)));
        return folder.string();
    }

    // File > Open > Phase Halvoran Data > Single, "Zoom to Excite Conditions" ticked, Go.
    int phase_single(const std::string& path)
    {
        PopupResponder popups;
        EXPECT_EQ(PhaseTAVIXSingle(path, 0, 1, 0), phasing_loaded);
        set_ctrl_val(phase, PHASE_PROCESSEXCITE, 1);
        ui_test_click(phase, PHASE_GO);
        EXPECT_TRUE(popups.log().empty()) << popups.last().text;
        return phased_data;
    }
};

struct Held {
    std::vector<float> data, real, imag;
    int points = 0, domain = 0;
    bool operator==(const Held&) const = default;
};

Held held(int entry)
{
    const ScanParams& sp = panels[entry].spectrum;
    return {sp.data, sp.real, sp.imag, sp.points, sp.domain};
}

}  // namespace

TEST_F(PhasedPairBeside, ProcessActsOnTheSpectrumInFrontAndLeavesThePairAlone)
{
    const SyntheticChirp c = standard_chirp(1 << 14);
    const int phased = phase_single(write("chirp.dat", c));
    ASSERT_GE(phased, 0);
    ASSERT_EQ(panels[phased].spectrum.points, c.points / 2);
    const Held pair_before = held(phased);

    PopupResponder popups;
    const int bruker = open_spectrum_path(bruker_opener(), write_bruker("set", 1 << 13), parent);
    ASSERT_GE(bruker, 0) << popups.last().text;
    ASSERT_EQ(active_panel, bruker);
    ASSERT_EQ(panels[bruker].spectrum.domain, domain_transient);

    MenuCallback(0, PARENTMENU_PROCESS_PROCESS, nullptr, parent);
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;
    // The set in front was processed, and it is still the one in front.
    EXPECT_NE(panels[bruker].spectrum.domain, domain_transient);
    EXPECT_EQ(active_panel, bruker);
    // The phased spectrum is as the run left it, to the byte.
    EXPECT_TRUE(held(phased) == pair_before);

    // Process Options in front of the set are the processing options, not the phasing panel.
    hide_panel(phase);
    MenuCallback(0, PARENTMENU_PROCESS_OPTIONS, nullptr, parent);
    EXPECT_FALSE(shown(phase));
    EXPECT_TRUE(shown(registered_panel("dadereri.uir", PROCESS)));
    hide_panel(registered_panel("dadereri.uir", PROCESS));
}

TEST_F(PhasedPairBeside, PhasingThePairAgainStartsFromItsTransient)
{
    const SyntheticChirp c = standard_chirp(1 << 14);
    const std::string path = write("chirp.dat", c);
    PopupResponder popups;
    ASSERT_EQ(PhaseTAVIXSingle(path, 0, 1, 1), phasing_loaded);
    const int phased = phased_data, partner = partner_data;
    set_ctrl_val(phase, PHASE_PROCESSEXCITE, 1);
    ASSERT_EQ(go(), phasing_done);
    const Held first = held(phased), first_partner = held(partner);
    const std::string cterm = ctrl_string(panels[phased].graph_panel, PLOTPANEL_CTERM);
    ASSERT_EQ(first.points, c.points / 2);

    // Go again: the same spectra, never half of them.
    ASSERT_EQ(go(), phasing_done);
    EXPECT_TRUE(held(phased) == first);
    EXPECT_TRUE(held(partner) == first_partner);
    EXPECT_EQ(ctrl_string(panels[phased].graph_panel, PLOTPANEL_CTERM), cterm);
    EXPECT_TRUE(popups.log().empty()) << popups.last().text;

    // An entry that holds a spectrum this pair was not phased from (its transient unknown) is
    // refused and left as it is.
    const int other = open_spectrum_path(bruker_opener(), write_bruker("set", 1 << 12), parent);
    ASSERT_GE(other, 0);
    MenuCallback(0, PARENTMENU_PROCESS_PROCESS, nullptr, parent);
    ASSERT_NE(panels[other].spectrum.domain, domain_transient);
    phased_data = other;
    partner_data = -1;
    const Held other_before = held(other);
    EXPECT_EQ(go(), phasing_refused);
    EXPECT_EQ(popups.count("transients they came from"), 1) << popups.last().text;
    EXPECT_TRUE(held(other) == other_before);
}
