#!/usr/bin/env python3
"""Writes kendrick_layout0.csv, kendrick_layout1.csv and kendrick_layout2.csv: the Kendrick CSV
tables of the fixture in tests/formula/test_kendrick_export.cpp (two odd records, one even),
formatted with Python's own printf."""
import math
import os

search = dict(low=200.0, high=1000.5, noise=5.0, peak=20.0)
detect_time = 0.523
cal_a, cal_b, trap = 107526881.72, -1234567.25, -0.75
mz_e0 = 506.0134 * 1.0011177
# The spectrum's peaks (m/z, height), its own m/z axis.
peaks = [(300.1234567, 1500.25), (mz_e0, 800.0), (400.2, 1000.0)]
widths = [0.002, 0.0035, 0.004]
segment_rows = [1, 2]  # peak numbers of the walking segments' calibrants

# number, parity, and the record's fields
records = [
    dict(odd=1, mz=300.1234567, height=1500.25, rel=12.5, rp=1.0, sn=45.5,
         freq=358123.456789, theo=300.1234, ppm=-0.1891, peak=0, z=-4, kmd=300, series=0,
         dbe=4.5, cls=",N1 O2 ", formula="C,18,H,30,N,1,O,2,"),
    dict(odd=1, mz=400.2, height=1000.0, rel=8.25, rp=0.0, sn=12.0, freq=268700.5,
         theo=-1.0, ppm=1000.0, peak=2, z=-6, kmd=-176, series=1, dbe=0.0, cls="", formula=""),
    dict(odd=0, mz=mz_e0, height=800.0, rel=6.5, rp=7.0, sn=20.25, freq=212345.0, theo=-1.0,
         ppm=1000.0, peak=1, z=-12, kmd=-13, series=0, dbe=0.0, cls=",", formula="No Hit"),
]

headers = {
    0: "Peak Number,Mass,Abs. Abundance,RP,Kendrick Mass,Nom. Mass,Odd/Even,Nom. Z,KMD,"
       "Series Fit,DBE,Group,,Molecular Formula\r\n",
    1: "Peak Number,Mass,Rel. Abundance,RP,Kendrick Mass,Nom. Mass,Odd/Even,Nom. Z,KMD,"
       "Series Fit,DBE,Group,,Molecular Formula\r\n",
    2: "Peak Number, Calibrant, Mass,Abs. Abundance, Frequency, SN, Theor Mass, Error, RP, "
       "Kendrick Mass, Nom. Mass, Odd/Even, Nom. Z, KMD,Series Fit, DBE,Group, , "
       "Molecular Formula\r\n",
}


def table(layout, decimals=5):
    weighted = total = 0.0
    for m, h in peaks:
        weighted += h * m
        total += h
    out = "There were %d Peaks found from m/z= %8.2f    to m/z= %8.2f.\r\n" % (
        len(peaks), search["low"], search["high"])
    out += "NEGATIVE ION MODE\r\n"
    out += "Noise threshold: %f        Peak threshold: %f\r\n" % (search["noise"], search["peak"])
    out += "Data Detected at (seconds): %f\r\n" % detect_time
    out += "Calibration parameters: A = %f , B = %f and Trap Plate Voltage = %f\r\n" % (
        cal_a, cal_b, trap)
    out += "Center of Mass for the Assigned Window is  " + "%9.4f\r\n\r\n " % (weighted / total)
    out += "There were ,%i odd peaks, and ,%i even peaks\r\n\r\n" % (2, 1)
    out += headers[layout]
    segment = 0
    numbers = {1: 0, 0: 0}
    separator = "     " + "*" * 116 + "\r\n"
    for r in records:
        if r["odd"] == 0 and numbers[0] == 0:
            out += separator + separator
        numbers[r["odd"]] += 1
        flag = 0
        if segment < len(segment_rows) and r["peak"] + 1 == segment_rows[segment]:
            flag = 1
            segment += 1
        kendrick = r["mz"] / (1.0011178 if r["odd"] else 1.0011177)
        rp = r["mz"] / widths[r["peak"]]
        tail = (math.ceil(kendrick), r["odd"], r["z"], r["kmd"], r["series"], r["dbe"], r["cls"],
                r["formula"])
        if layout == 2:
            out += ("%8d,%8d,%15.6f,%10.5f,%15.6f,%11.4f,%17.8f,%11.4f,%11.2f,%10.4f,"
                    "%5d,%4d,%4d,%4d,%4d,%4f,%50s,%100s\r\n") % ((
                numbers[r["odd"]], flag, r["mz"], r["height"], r["freq"], r["sn"], r["theo"],
                r["ppm"], rp, kendrick) + tail)
        else:
            abundance = r["rel"] if layout == 1 else r["height"]
            out += ("%8d,%11.*f,%8.4f,%11.2f,%10.4f,%5d,%4d,%4d,%4d,%4d,%4f,%50s,%100s\r\n") % (
                (numbers[r["odd"]], decimals, r["mz"], abundance, rp, kendrick) + tail)
    return out


here = os.path.dirname(os.path.abspath(__file__))
for layout in (0, 1, 2):
    with open(os.path.join(here, "kendrick_layout%d.csv" % layout), "w", newline="") as f:
        f.write(table(layout))
