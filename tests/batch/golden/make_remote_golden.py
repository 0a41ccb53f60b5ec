#!/usr/bin/env python3
"""Writes the expected remote-job peak lists of test_remote_job_files.cpp from the same three
peaks, with Python's own formatting and calibration law (m = A/f + B|V|/f^2, direct detection,
f = position x bandwidth / points), so that the C++ writer is checked against an independent
reading of the format. Run it from this folder; lines end in CR LF."""

A = 1.0e8
B = 0.0
POINTS = 1000000
BANDWIDTH = 1000000.0
DF = BANDWIDTH / POINTS
LOW, HIGH = 300.0, 900.0
NOISE, PEAK = 0.5, 1.0
SCALE = 2.5
MAX = 2000.0
DETECT_TIME = 0.5

# position (points), height, FWHM (m/z); the records in this order, the file lists them reversed
PEAKS = [(250000.0, 1000.0, 0.004), (200000.0, 2000.0, 0.0), (125000.0, 500.0, 0.0125)]


def mz_of(position, volts):
    f = DF * position
    return A / f + B * abs(volts) / (f * f)


def peak_list(peaks, volts, detect_time, decimals):
    lines = []
    lines.append("There were %d Peaks found from m/z= %8.2f    to m/z= %8.2f." % (len(peaks), LOW, HIGH))
    lines.append("POSITIVE ION MODE" if volts >= 0 else "NEGATIVE ION MODE")
    lines.append("Noise threshold: %f        Peak threshold: %f" % (NOISE, PEAK))
    lines.append("Data Detected at (seconds): %f" % detect_time if detect_time != 0 else "")
    total = sum(h for _, h, _ in peaks)
    centre = sum(h * mz_of(p, volts) for p, h, _ in peaks) / total if total else 0.0
    lines.append("Center of Mass for the Assigned Window is  %9.4f" % centre)
    lines.append("")
    lines.append(" " + " Peak Location    Peak Height      Scaled Abundance      Resolving Power     Frequency")
    lines.append("")
    for p, h, w in reversed(peaks):
        m = mz_of(p, volts)
        rp = int(m / w + 0.5) if w else 0
        lines.append(" %10.*f       %9.4f       %14.7f              %d         %14.6f"
                     % (decimals, m, h * 100.0 / MAX, h * SCALE, rp, DF * p))
    return "".join(line + "\r\n" for line in lines)


for name, peaks, volts, detect, decimals in [
        ("remote_positive.pks", PEAKS, 1.0, DETECT_TIME, 4),
        ("remote_negative.pks", PEAKS, -1.0, 0.0, 4),
        ("remote_empty.pks", [], 1.0, 0.0, 4)]:
    with open(name, "w", newline="") as f:
        f.write(peak_list(peaks, volts, detect, decimals))
