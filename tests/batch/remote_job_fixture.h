// The remote job's transient: 2^21 samples over a 1 MHz bandwidth from a 9.4 T cell, holding a
// few hundred weakly damped petroleum ions (the formula tests' synthetic list, monoisotopic
// peaks at their exact m/z, no seeded errors) between m/z 300 and 700, each at least `spacing`
// Hz from the next so that every one stands resolved, with the chirp phase of the excitation
// written into the file's script. Built with the shared generators (test_support), once per
// test program: the sum of its lines is most of a test's cost otherwise.
#pragma once

#include "phase/synthetic_chirp.h"

#include <string>
#include <vector>

struct RemoteJobFixture {
    SyntheticChirp chirp;
    std::vector<ChirpIon> ions;  // ascending m/z
};

// Hz per m/z unit at 9.4 T: f = e B / (2 pi m) with m in unified atomic mass units.
constexpr double kRemoteJobCalA = 1.5356105e7 * 9.4;
// Hz^2 per m/z unit and volt: the trapping field lowers every frequency by about 1.4 Hz (the
// magnetron frequency at 1 V), which puts the ions 3 to 7 ppm below A / f.
constexpr double kRemoteJobCalB = -2.0e8;

RemoteJobFixture make_remote_job_fixture(int ion_count = 300, double spacing = 30.0);

// The fixture of the remote-job tests, and its transient (chirp_transient of its chirp).
const RemoteJobFixture& remote_job_fixture();
const std::vector<float>& remote_job_transient();

// Writes the fixture's transient as a TAVIX version 4 file whose calibration coefficients A
// and B are both `ppm` off those its ions were placed by; without `with_script` the header holds
// no experiment script (so no excited band).
bool write_remote_job_file(const std::string& path, double ppm = 0, bool with_script = true);
