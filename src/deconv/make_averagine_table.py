#!/usr/bin/env python3
"""Writes averagine_lookup2.txt, the averagine table the THRASH tools read.

Row r (0 .. 149) is the isotope pattern of an "average" protein of neutral mass (r + 1) x 500 Da:
the averagine unit C4.9384 H7.7583 N1.3577 O1.4773 S0.0417 (111.1254 Da) repeated mass / 111.1254
times, each element's count rounded half up. The pattern is binned by extra neutrons (bin j holds
every isotopologue with j neutrons more than the all-light molecule), written in percent of the
largest bin; values below 0.001 % are cut (written as 0 when a larger value follows). Each record
is its count of values and the values, one record per line, CR LF line ends.

The isotope abundances are those of IsoSpec++'s element table, so the tests can check every row
against IsoSpec's isotopologues of the same composition.

    python3 make_averagine_table.py [output]      (default: averagine_lookup2.txt beside this file)
"""

import math
import os
import sys

ROWS = 150
COLUMNS = 100
ROW_MASS = 500.0
UNIT_MASS = 111.1254
UNIT = {"C": 4.9384, "H": 7.7583, "N": 1.3577, "O": 1.4773, "S": 0.0417}
# Abundance of each isotope by its extra neutrons.
ISOTOPES = {
    "C": {0: 0.9892119418504669, 1: 0.010788058149533084},
    "H": {0: 0.99988429016430791, 1: 0.00011570983569203331},
    "N": {0: 0.99635801456794171, 1: 0.0036419854320582715},
    "O": {0: 0.99756760972956104, 1: 0.00038099847600609594, 2: 0.0020513917944328221},
    "S": {
        0: 0.94985001199904007,
        1: 0.0075193984481241498,
        2: 0.042520598352131823,
        4: 0.00010999120070394368,
    },
}
CUT_PERCENT = 0.001


def convolve(a, b):
    """Product of two neutron distributions, kept to the table's columns (a bin never feeds a
    lower one, so the kept bins are exact)."""
    out = [0.0] * COLUMNS
    for i, x in enumerate(a):
        if x == 0.0:
            continue
        for j, y in enumerate(b[: COLUMNS - i]):
            out[i + j] += x * y
    return out


def power(dist, n):
    """The neutron distribution of n atoms of one element, by repeated squaring."""
    result = [1.0] + [0.0] * (COLUMNS - 1)
    base = dist
    while n > 0:
        if n & 1:
            result = convolve(result, base)
        n >>= 1
        if n:
            base = convolve(base, base)
    return result


def composition(mass):
    units = mass / UNIT_MASS
    return {e: int(math.floor(share * units + 0.5)) for e, share in UNIT.items()}


def row(mass):
    total = [1.0] + [0.0] * (COLUMNS - 1)
    for element, count in composition(mass).items():
        single = [0.0] * COLUMNS
        for neutrons, p in ISOTOPES[element].items():
            single[neutrons] = p
        total = convolve(total, power(single, count))
    largest = max(total)
    percent = [100.0 * v / largest for v in total]
    kept = [i for i, v in enumerate(percent) if v >= CUT_PERCENT]
    last = kept[-1] if kept else -1
    return [v if v >= CUT_PERCENT else 0.0 for v in percent[: last + 1]]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "averagine_lookup2.txt")
    lines = []
    for r in range(ROWS):
        values = row((r + 1) * ROW_MASS)
        words = [str(len(values))] + ["0" if v == 0.0 else "%.6f" % v for v in values]
        lines.append(" ".join(words))
    with open(target, "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
