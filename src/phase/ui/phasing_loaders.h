// The phasing loaders: TAVIX data files opened into new entries as a phasing pair (the phased
// entry and, optionally, its partner), the phasing panel preset for the pair's transform mode
// and phasing mode switched on, so that Spectrum > Process runs the phasing. Also the Phase
// Halvoran Data items of the File > Open menu that call them. Neither loader adds to the
// recent-file list.
#pragma once

#include <functional>
#include <string>

struct DataRecord;

enum PhasingLoadStatus : int {
    phasing_loaded = 1,
    phasing_read_failed = -1,   // the reader has told the user why
    phasing_no_entry = -2,      // no free entry ("Too many files open, ...")
    phasing_load_refused = -3,  // a phase search works on the current pair (the user is told)
};

// Opens `path` into a free entry made current and reset as an opener resets it; `prepare` may
// then set the entry up for the reader. Once read, `name` gives the entry its path, and the
// entry is shown. The entry's index, or (after the message) -1 when no entry is free and -2 when
// the file could not be read or shown, the entry current before being current again.
int open_phasing_entry(const std::string& path, const std::function<void(DataRecord&)>& prepare,
                       const std::function<void(DataRecord&)>& name);

// Loads `path` as the phased entry and, with withPartner and dispersion both set, again as the
// partner titled "Dispersion Data". Presets the phasing panel (absorption, "Close Panel ?" on,
// "Display Dispersion Data" = dispersion) and shows it unless noPanel. A partner kept from an
// earlier pair is detached when dispersion is 0 and this load recorded no partner (an SED
// collection records its own). Returns a PhasingLoadStatus; an entry loaded before a failure
// stays open and recorded.
int PhaseTAVIXSingle(const std::string& path, int noPanel, int withPartner, int dispersion);

// Asks for a data file and a blank file and loads them as the phased entry and its partner (a
// cancelled dialog skips its entry), presets complex division with "Display Dispersion Data"
// on (without it the division has no divisor), shows the phasing panel. A PhasingLoadStatus.
int PhaseTAVIXDouble();

// File > Open > Phase Halvoran Data: Single (0) and Single with Dispersion (1): asks for the
// file, then PhaseTAVIXSingle.
void phase_single_command(int with_dispersion);
