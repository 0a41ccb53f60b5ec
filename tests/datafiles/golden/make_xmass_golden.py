#!/usr/bin/env python3
"""Writes the expected XMASS parameter files (acqus, procs) of the writer test.

The parameter lists below are the laboratory's written description of the files, in its own
short notation ("BF3 to BF8 100", "PL1, PL2 0", "AE (0..3) four 10"); this script expands them
on its own, so the test compares two independent transcriptions. The record of the test:
A 47536770.867829, B -3379711463.376564, bandwidth 1000000 Hz, 4096 points.
Run from this folder: python3 make_xmass_golden.py
"""
import re
import struct

A, B, BW, POINTS = 47536770.867829, -3379711463.376564, 1000000.0, 4096

ACQU = """ADCINSL 1; AQLOCK yes; AQSmode 0; AQ_mod 0; AqDSize 8192; BF1 96; BF2 498; BF3 to BF8 100;
BYTORDA 1; CFDGTYP 0; CFRGTYP 5; CNdl 0; Calmet 0; CapEnt -3800; CapExit 210; ChromDe 0; Console 1;
Cyl 0; DATE 0; DCOff1 0; DDSMOD1, DDSMOD2, DDSMOD3 yes; DE 4.5; DECIM 1; DETP 0; DEV2 0; DIGMOD 0;
DIGTYP 2; DIP 0; DM 1; DPL2 0; DPL4 0; DR 16; DS 0; DSPFIRM 0; DSPFVS 0; DW 0.40726089; DryFlow 35;
DrySW 0; DryTemp 250; EC 0; EM 1; ENT 0; ETP 0; EV1 1; EV2 0; EXC_AMP 100; EXC_CTL 0; EXC_RAD 100;
EXC_hi 1000; EXC_low 38000; EndP -3500; EsiMode 0; Extract 0; FMOD 0; FOCL1 0; FOCL2 0; FOV 20;
FR_low (computed); FW 2500; GCT -1; GRD 0.0100001; HEC 0; HES 0; HVO 0; HVSW 0; IHEF 0; IIE 0; IM 1;
INH 0; JRAD 250; ML1 (computed); ML2 (computed); ML3 0; MODFLT1 0; MODFLT2 0; MW_cent 571.50000;
MW_high 3000.0000; MW_low (computed); NBADCSL no; NBL 1; NC 0; NF 1; NS 0; NebFlow 30; NebSW 0;
NebTemp 300; O1 92982.9024627947; O2 to O8 0; OFFSET -998132.903372704; PAPS 0; PHP 1;
PL1, PL2, PL3, PL4, PL9 0; PR 1; PSH 0; PV1 1; PV2 1; QNP 1; RECGAIN yes; RFAmp 500; RG 1; RGAIN 0;
SEOUT 0; SF 51437.6163482666; SFO1 96.039; SFO2 498; SFO3 to SFO8 100; SOH 0; SOTYPE 0; SP07 0;
ST 0; SW 5005.97914145604; SW_h (computed); SYSTA 0; Skim1 0; TD (computed); TIME 60; TP07 0;
TRAMP 0; Trap 0; V9 5; VD (computed); VP 0; VSEL 0; XBB 12; XDFL 0; XFC 25000; XHEF 0; XHR 45;
XIE 70; YDFL 0; YMAX_a 0; YMIN_a 0;
AE (0..3) four 10; APA (0..3) four 100; AQ_DATE <unknown>; AR (0..3) four 20;
CALME (0..31) 32 zeros; CALMR (0..31) 32 zeros; CLUPA (0..3) four 25; CNST (0..31) 32 ones;
D (0..31) values 50000 10000 0 0 100 215000 0 0 0 1000 0 0 0 0 0 0; DBL (0..7) eight 120;
DL (0..7) eight 120; ExpFile <UNKNOWN>; F1LIST <111111111111111>; F2LIST <222222222222222>;
F3LIST <333333333333333>; FQ1LIST to FQ8LIST <freqlist1> to <freqlist8>; IN (0..31) 32 values 0.001;
INP (0..31) 32 zeros; INSTRUM <spect>; JHIGH (0..3) four 1000; JLOW (0..3) four 100;
JSB (0..3) four 20000; JSHA (0..3) four 20; JSWA (0..3) four 100; L (0..31) 32 ones;
M1LIST <se__curr_m1>;
P (0..31) values 0 5000 5000 12 119 1 0 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0;
PI (0..3) four 100; PIoff (0..3) four 0; PL (0..31) 32 values 120; PULPROG <>;
PV (0..7) values 0 0.00024336683 0.00049698382 0 0 0 0 0; ROUTWD1 (0..23) 24 zeros;
ROUTWD2 (0..23) 24 zeros; SEL (0..3) four 0.5; SE_BLKS (0..127) 128 values no;
SP (0..15) sixteen 150; SPNAM0, SPNAM1, SPNAM10, SPNAM11, SPNAM12, SPNAM13, SPNAM14, SPNAM15,
SPNAM2, SPNAM3, SPNAM4, SPNAM5, SPNAM6, SPNAM7, SPNAM8, SPNAM9 <gauss>; SPOFFS (0..15) sixteen zeros;
TL (0..7) eight 15; TP (0..7) eight 150; TPNAME0 to TPNAME7 <gauss>; TPOFFS (0..7) eight zeros;
VCLIST <CCCCCCCCCCCCCCC>; VDLIST <DDDDDDDDDDDDDDD>; VPLIST <PPPPPPPPPPPPPPP>"""

PROC = """ABSF1 10; ABSF2 0; ABSG 5; ALPHA 0; AZFE 0.1; AZFW 0.5; BCFW 0; BC_mod 1; BYTORDP 1; CLPTS 0;
CLSTAT 0; COROFFS 0; DATMOD 1; DC 1; FTSIZE 1024; FT_mod 5; FidCorI 1; FidCorR 0.5; GAMMA 1; GB 0.3;
INTBC 1; INTSCL 1; ISEN 128; LB -3.0000000; LPBIN 0; MAXI 2.0000000; MAXPKS 200; MC2 0; MEAN 0;
ME_mod 0; MI 0.0080962172; MPWCH 1000; NCOEF 0; NC_proc 0; NSP 1; NTH_PF 0; NTH_PI 0; NZP 0; PC 4;
PHC0 0; PHC1 0; PH_mod 2; PKNL 0; PPERC 50; PP_meth 0; REVERSE yes; SI (computed); SIC_gco 0;
SIC_gct 0; SIC_ion 0; SIC_max 0; SIC_min 0; SSB 0; STSI 0; STSR 0; SW_p 100; SYMM 0; S_DEV 0;
TDeff 0; TIC_gco 0; TIC_gct 0; TIC_hig 0; TIC_low 0; TIC_max -1E+38; TIC_min 1E+38; TIC_rhi 1;
TIC_rlo 1; TICcorr 2; TILT no; TM1 0.1; TM2 0.89999998; WDW 0; XDIM 64; YMAX_p 0; YMIN_p 0;
CLDATE <unknown>; CLREFNM <unknown>; DFILT <>; II_path <>; IR_path <>; RI_path <>; RR_path <>;
SREGLST <RRRRRRRRRRRRRRR>; TI <>"""

COUNTS = {"four": 4, "eight": 8, "sixteen": 16}
WORDS = {"zeros": "0", "ones": "1"}


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def computed(acqus):
    ml1 = f32(A)
    ml2 = f32(-B / ml1)
    return {
        "ML1": "%f" % ml1,
        "ML2": "%f" % ml2,
        "FR_low": "%f" % f32(A / 3000 + B / A),
        "MW_low": "%f" % f32(ml1 / (ml2 + BW)),
        "SW_h": "%f" % BW,
        "TD": "%i" % POINTS,
        "SI": "%i" % POINTS,
        "VD": "0" if acqus else "0.000000",
    }


def expand_names(spec):
    m = re.fullmatch(r"([A-Za-z]+)(\d+)([A-Za-z_]*) to \1(\d+)\3", spec)
    if m:
        first, last = int(m.group(2)), int(m.group(4))
        return ["%s%d%s" % (m.group(1), i, m.group(3)) for i in range(first, last + 1)]
    return [n.strip() for n in spec.split(",")]


def parameter_lines(listing, values):
    lines = []
    for item in " ".join(listing.split()).split(";"):
        item = item.strip()
        if not item:
            continue
        array = re.fullmatch(r"(\S+) (\(0\.\.\d+\)) (.*)", item)
        if array:
            name, rng, rest = array.groups()
            words = rest.split()
            if words[0] == "values":
                elems = words[1:]
            elif words[0] in COUNTS or words[0].isdigit():
                n = COUNTS.get(words[0]) or int(words[0])
                if words[1] == "values":
                    elems = [words[2]] * n if len(words) == 3 else words[2:]
                    if len(words) == 4:
                        elems = [words[3]] * n
                else:
                    elems = [WORDS.get(words[1], words[1])] * n
            lines.append("##$%s= %s " % (name, rng))
            for i in range(0, len(elems), 8):
                lines.append(" ".join(elems[i:i + 8]) + " ")
            continue
        ranged = re.fullmatch(r"(\S+) to (\S+) <([a-z]+)(\d+)> to <[a-z]+\d+>", item)
        if ranged:
            names = expand_names(ranged.group(1) + " to " + ranged.group(2))
            first = int(ranged.group(4))
            for i, n in enumerate(names):
                lines.append("##$%s= <%s%d> " % (n, ranged.group(3), first + i))
            continue
        names_spec, value = item.rsplit(" ", 1)
        if value == "(computed)":
            lines.append("##$%s= %s " % (names_spec, values[names_spec]))
            continue
        for n in expand_names(names_spec):
            lines.append("##$%s= %s " % (n, value))
    return lines


HEADER = ["##TITLE= XMASS Parameter file", "##JCAMPDX= 5.0", "##DATATYPE= XMASS Parameter Values",
          "##ORIGIN= TAVIX, OLMEK & UVQ", "##OWNER= qmv"]

with open("acqus", "w", newline="\n") as f:
    f.write("\n".join(HEADER + parameter_lines(ACQU, computed(True)) + ["##END=", "", ""]) + "\n")
with open("procs", "w", newline="\n") as f:
    f.write("\n".join(HEADER + parameter_lines(PROC, computed(False)) + ["##END="]) + "\n")
