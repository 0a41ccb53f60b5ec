#!/usr/bin/env python3
"""Writes the expected batch peak lists of test_batch_peak_list.cpp from the same three peaks,
with Python's own formatting and calibration law (m = A/f + B|V|/f^2, direct detection), so that
the C++ writers are checked against an independent reading of the format. Run it from this
folder; lines end in CR LF."""
import math

A = 47536770.867829
B = -3379711463.376564
V = 1.0  # |trap voltage|; the spectrum's voltage is -1 (negative ions)
POINTS = 1 << 20
BANDWIDTH = 1000000.0
DF = BANDWIDTH / POINTS
LOW, HIGH = 350.0, 700.0
NOISE, PEAK = 1.5, 2.0
SCALE = 2.5
MAX = 1600.0
DETECT_TIME = 0.25

# height, location (m/z, or point position for the auto-calibration list), FWHM (m/z), S/N
PEAKS = [(1500.0, 650.123456789, 0.0065, 55.5),
         (250.0, 500.5, 0.005, 12.25),
         (80.25, 400.0078125, 0.0, 3.125)]
POSITIONS = [73000.25, 95000.5, 118000.75]


def freq_of_mz(m):
    f = (A + math.sqrt(max(0.0, A * A + 4 * m * V * B))) / (2 * m)
    return 0.0 + DF * (f / DF)


def mz_of_point(p):
    f = 0.0 + DF * p
    m = A / f + (B * V) / (f * f)
    return 100000.0 if m < 0 else m


def rp(m, fwhm):
    return 0 if fwhm == 0 else int(m / fwhm + 0.5)


def head(count):
    return ["There were %d Peaks found from m/z= %8.2f    to m/z= %8.2f." % (count, LOW, HIGH),
            "NEGATIVE ION MODE",
            "Noise threshold: %f        Peak threshold: %f" % (NOISE, PEAK),
            "Data Detected at (seconds): %f" % DETECT_TIME]


COLUMNS = (" Peak Location    Peak Height       Scaled Abundance      Resolving Power"
           "      Frequency")


def centre(num, den):
    return [" Center of Mass for the Assigned Window is  " + " %9.4f" % (num / den if den else 0),
            ""]


def grid(decimals, with_sn):
    num = sum(h * SCALE * m for h, m, _, _ in PEAKS)
    den = sum(h * SCALE for h, _, _, _ in PEAKS)
    lines = head(3) + centre(num, den) + [COLUMNS + ("\t\tSN" if with_sn else ""), ""]
    for h, m, w, sn in reversed(PEAKS):
        row = " %10.*f       %9.4f       %14.7f              %d         %14.6f" % (
            decimals, m, h / (MAX / 100), h * SCALE, rp(m, w), freq_of_mz(m))
        if with_sn:
            row += "     %9.2f" % sn
        lines.append(row)
    return lines


def explicit():
    num = sum(h * SCALE * m for h, m, _, _ in PEAKS)
    den = sum(h * SCALE for h, _, _, _ in PEAKS)
    lines = head(3) + centre(num, den) + [COLUMNS + "\t\tSN", ""]
    for h, m, w, _ in PEAKS:
        lines.append(" %10.5f       %9.4f       %14.7f              %d         %14.6f" % (
            m, h / (MAX / 100), h * SCALE, rp(m, w), 0.0))
    return lines


def autocal():
    n = len(PEAKS)
    items = list(reversed(POSITIONS))  # the lists run in the reverse record order
    mz = [mz_of_point(p) for p in items]
    num = sum(PEAKS[n - 1 - i][0] * mz[i] for i in range(n))
    den = sum(PEAKS[n - 1 - i][0] for i in range(n))
    lines = head(3) + centre(num, den) + [COLUMNS, ""]
    for i in range(n):
        h, _, w, _ = PEAKS[n - 1 - i]
        pos = POSITIONS[n - 1 - i]
        lines.append(" %10.5f       %9.4f       %1.7f              %d         %14.6f" % (
            mz[i], h / (MAX / 100), h * SCALE, rp(mz_of_point(pos), w), 0.0 + DF * pos))
    return lines


def write(name, lines):
    with open(name, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))


write("grid_3_sn.pks", grid(3, True))
write("grid_6.pks", grid(6, False))
write("explicit_sn.pks", explicit())
write("autocal.pks", autocal())
