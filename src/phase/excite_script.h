// The excitation of a chirp-excited transient, read from the experiment script that TAVIX data
// files carry in their header (or from the manual-excite panel): the sweep's end frequencies, its
// rate, the delay before detection, the detection bandwidth and the excitation's duration.
//
// Scans read the text of the file named by the record's path up to its "Data:" line. A packed
// file (archives on, name ending ".Z" or ".z") is scanned in an unpacked copy; hold an
// ExciteScanRun for the length of a run so that one copy serves every scan of the run.
#pragma once

#include "datafiles/scan_params.h"
#include "platform/base/no_copy.h"

// Duration or time before the excitation (see below) of the record's chirp. For a chirp the
// outputs that are not null receive the high and low frequency (Hz), the sweep rate (Hz/us), the
// delay (s) and the detection bandwidth, and the result is the excitation's duration in seconds
// (computeDuration != 0) or the time of the event that precedes the excitation (0). For anything
// else the outputs are unchanged and the result is that time (0 when there was none). -1 after a
// file error, which has been reported. The scan ends at the first "detect:" or "Data:" line.
double GetExciteTime(const ScanParams& entry, double* high, double* low, double* rate,
                     double* delay, double* detectBw, int computeDuration);
// The duration of the record's chirp, 0 for anything else, -1 after a file error. The scan ends
// only at "Data:" ("detect:" stops the delay sum only). The outputs are written for a chirp when
// `high` is not null.
double GetExciteTime2(const ScanParams& entry, double* high, double* low, double* rate,
                      double* delay, double* detectBw);
// As GetExciteTime2, storing a chirp's low and high frequency, rate and delay in init_freq,
// final_freq, sweep_rate and delay of `sp` itself.
double GetExciteTime3(ScanParams* sp);
// As GetExciteTime, always from the file (the manual-excite panel is not consulted).
double GetExciteTime4(const ScanParams& entry, double* high, double* low, double* rate,
                      double* delay, double* detectBw, int computeDuration);

// The excited band as m/z by the record's calibration: mzHigh the larger, mzLow the smaller.
// With useGiven the frequencies are the arguments and no file is read; otherwise the script's
// last "lowfreq:" and "highfreq:" (1.0 Hz when absent). 0, or -1 after a file error.
int GetExciteMaxMinfromScript(double* mzHigh, double* mzLow, const ScanParams& entry, int useGiven,
                              double lowFreq, double highFreq);
// The excited band as point indices (floor of the lower, ceiling of the upper) and the record's
// Hz per point. 0, or -1 after a file error.
int GetExciteConditions(int* firstPoint, int* lastPoint, double* hzPerPoint,
                        const ScanParams& entry);

// Transient samples in a time span: ceil(2 seconds bandwidth) (the transient is sampled at twice
// the bandwidth), held to the int range.
int Time_topt(const ScanParams& entry, double seconds);

// While one is alive (on any thread), a packed file is unpacked once, on its first scan, and its
// copy serves every later scan; the copies are deleted when the last one ends. Without one, each
// scan of a packed file unpacks a copy of its own and deletes it at once.
class ExciteScanRun : NoCopy {
public:
    ExciteScanRun();
    ~ExciteScanRun();
};
