#!/usr/bin/env python3
"""Writes the expected maximum-peak summaries of test_batch_summaries.cpp in their three
layouts (S/N off; S/N on; S/N and frequency on) from the same regions and peaks, with Python's
own formatting, so that the C++ writer is checked against an independent reading of the format.
Run it from this folder; lines end in CR LF."""

REGIONS = [(100.0, 200.0), (200.0, 300.0), (300.0, 400.0)]
# height, m/z, frequency, S/N, in record order
PEAKS = [(500.0, 150.25, 12345.5, 8.5),
         (800.0, 200.0, 23456.25, 12.0),
         (300.0, 250.5, 34567.125, 4.25),
         (800.0, 180.0, 45678.0, 16.0)]
FILES = ['/data/run, 1_001.dat', '/data/run_002.dat']  # the second was not read


def maxima(searched, with_sn, with_freq):
    out = []
    for low, high in REGIONS:
        best = [-1.0, 0.0, 0.0, 0.0]  # max, mz, sn, freq
        if searched:
            for h, m, f, sn in PEAKS:
                if low <= m <= high and h > best[0]:
                    best = [h, m, sn if with_sn else 0.0, f if with_freq else 0.0]
        out.append(best)
    return out


def field(path):
    if any(c in path for c in ',"\r\n'):
        return '"' + path.replace('"', '""') + '"'
    return path


def summary(with_sn, with_freq):
    n = len(REGIONS)
    if not with_sn:
        head = "Filename, , Max Mass 1, Max Amp 1" + "".join(
            ", Max Mass %i, Max Amp %i" % (i, i) for i in range(2, n + 1))
    elif not with_freq:
        head = "Filename, , Max Mass 1, Max Amp 1, S/N 1" + "".join(
            ", , Max Mass %i, Max Amp %i, S/N %i" % (i, i, i) for i in range(2, n + 1))
    else:
        head = "Filename, , Max Mass 1, Max Frequency 1, Max Amp 1, S/N 1" + "".join(
            ", , , Max Mass %i, Max Frequency %i, Max Amp %i, S/N %i" % (i, i, i, i)
            for i in range(2, n + 1))
    lines = [head]
    for k, path in enumerate(FILES):
        g = maxima(k == 0, with_sn, with_freq)
        if not with_sn:
            row = "%s, , %f, %f" % (field(path), g[0][1], g[0][0]) + "".join(
                ", %f, %f" % (r[1], r[0]) for r in g[1:])
        elif not with_freq:
            row = "%s, , %f, %f, %f" % (field(path), g[0][1], g[0][0], g[0][2]) + "".join(
                ", , %f, %f, %f" % (r[1], r[0], r[2]) for r in g[1:])
        else:
            row = "%s, , %f, %f, %f, %f" % (field(path), g[0][1], g[0][3], g[0][0],
                                            g[0][2]) + "".join(
                ", , , %f, %f, %f, %f" % (r[1], r[3], r[0], r[2]) for r in g[1:])
        lines.append(row)
    return "".join(line + "\r\n" for line in lines)


for name, sn, freq in [("max_peak.csv", False, False), ("max_peak_sn.csv", True, False),
                       ("max_peak_sn_freq.csv", True, True)]:
    with open(name, "w", newline="") as f:
        f.write(summary(sn, freq))
