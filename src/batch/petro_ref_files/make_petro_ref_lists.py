#!/usr/bin/env python3
"""Writes the petroleum batch's seven calibration reference lists (".ref") into this folder.

Each list is one CH2 series of ions, CcH(2c+Z)N... with the ion's own Z, between m/z 150 and 1000,
from the monoisotopic masses of 12C, 1H, 14N, 16O and 32S and the electron mass. A negative ion
([M-H]-) carries one electron more than its atoms, a positive one ([M+H]+) one fewer.

    make_petro_ref_lists.py            rewrite the lists
    make_petro_ref_lists.py --check    exit 1 when a committed list differs from what it makes
"""
import os
import sys

MASS = {"C": 12.0, "H": 1.00782503207, "N": 14.0030740048, "O": 15.99491461956,
        "S": 31.97207100}
ELECTRON = 0.00054857990946
LOW_MZ, HIGH_MZ = 150.0, 1000.0

# file, heteroatoms of the neutral, DBE of the neutral, ion charge (-1: [M-H]-, +1: [M+H]+)
SERIES = [
    ("1DBE O2 cal file", {"O": 2}, 1, -1),
    ("2 O2", {"O": 2}, 2, -1),
    ("3O2", {"O": 2}, 3, -1),
    ("4DBE SO3 cal file", {"S": 1, "O": 3}, 4, -1),
    ("1DBE SO4 cal file", {"S": 1, "O": 4}, 1, -1),
    ("-6Z N1 Pos ion Cal", {"N": 1}, 5, +1),
    ("-8Z N1 Negion", {"N": 1}, 5, -1),
]


def class_text(hetero):
    return " ".join(f"{e}{n}" for e, n in sorted(hetero.items(), key=lambda x: "NOS".index(x[0])))


def ions(hetero, dbe, charge):
    """(carbons, hydrogens of the ion, m/z) of the series inside the m/z window."""
    out = []
    nitrogens = hetero.get("N", 0)
    for c in range(1, 200):
        h_neutral = 2 * (c - dbe + 1) + nitrogens
        h = h_neutral + charge
        if h < 1:
            continue
        m = c * MASS["C"] + h * MASS["H"] + sum(n * MASS[e] for e, n in hetero.items())
        m -= charge * ELECTRON
        if LOW_MZ <= m <= HIGH_MZ:
            out.append((c, h, m))
    return out


def list_text(name, hetero, dbe, charge):
    found = ions(hetero, dbe, charge)
    z = found[0][1] - 2 * found[0][0]
    ion = "[M-H]-" if charge < 0 else "[M+H]+"
    cls = class_text(hetero)
    lines = [
        "; Calibration file for TAVIX analysis",
        f"; Petroleum series {cls}, DBE {dbe} (of the neutral), {ion} ions CcH2c{z:+d}{cls.replace(' ', '')}",
        f"; C{found[0][0]} to C{found[-1][0]}, m/z {LOW_MZ:.0f} to {HIGH_MZ:.0f}, monoisotopic masses"
        " (12C, 1H, 14N, 16O, 32S) and the electron mass",
        f"; Made by make_petro_ref_lists.py",
    ]
    lines += [f"{m:.6f}" for _, _, m in found]
    return "\r\n".join(lines) + "\r\n"


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    check = "--check" in sys.argv[1:]
    differ = []
    for name, hetero, dbe, charge in SERIES:
        path = os.path.join(folder, name + ".ref")
        text = list_text(name, hetero, dbe, charge).encode("ascii")
        if check:
            try:
                with open(path, "rb") as f:
                    if f.read() != text:
                        differ.append(path)
            except OSError:
                differ.append(path)
        else:
            with open(path, "wb") as f:
                f.write(text)
    for path in differ:
        print(f"differs from what the script makes: {path}", file=sys.stderr)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
