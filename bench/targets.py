#!/usr/bin/env python3
"""The benchmarks' targets, checked against the results files of a run (scripts/bench).

    targets.py FOLDER [--long]

FOLDER holds one Google Benchmark JSON file per program (bench_NAME.json; bench_process writes
one per size and thread count, bench_process-2^22-threads=8.json). Prints one table: each
target of the programs run, its figure and whether it was met; a target of the largest sizes is
checked only after --long. The head of the table gives the processors this process may run on
and the load; a target whose figure needs more workers running at once than processors are
granted (an 8-worker speed-up under taskset or in a small container) is "not judged".
Exits 0 whatever was met: the table is the result.
"""
import glob
import json
import os
import re
import sys

# (program, benchmark name (a regular expression, from its start), counter, comparison, limit,
#  target as the benchmark's source states it, long runs only)
TARGETS = [
    ("open_to_drawn", r"BM_OpenToDrawn", "total_ms", "<", 25,
     "open + Process + first paint, 2^22: total ms", False),
    ("open_to_drawn", r"BM_OpenToDrawn", "beyond_ms", "<=", 8,
     "open to drawn beyond the chain, ms", False),
    ("open_to_drawn", r"BM_OwnAxisOpenMemory", "peak_MB", "<=", 2.2 * 1024,
     "own-axis spectrum of 2^27 points opens in MB", True),
    ("peaks", r"BM_RegionSearch_1Vs8", "ratio", ">=", 3,
     "per-region peak search, 8 workers vs 1, speed-up", False),
    ("peaks", r"BM_WholeRangeSearch_1Vs8", "ratio", ">=", 3,
     "whole-range peak search, 8 workers vs 1, speed-up", False),
    ("peaks", r"BM_WindowedVsThreaded_8", "ratio", "<=", 2,
     "windowed / threaded search, 8 workers", False),
    ("peaks", r"BM_ProfileVsThreaded_1", "ratio", "<=", 2,
     "own-axis / threaded search, 1 worker", False),
    ("peaks", r"BM_BatchFindVsPtToMass", "ratio", "<=", 3,
     "batch finder / point-to-mass pass", False),
    ("deconv", r"BM_ThrashThreads", "eight_ms", "<=", 600,
     "THRASH on 8 threads, ms", False),
    ("deconv", r"BM_ThrashThreads", "same", ">=", 1,
     "THRASH on 8 threads gives the rows of 1", False),
    ("deconv", r"BM_ThrashVsClusters", "ratio", "<=", 4,
     "THRASH / its per-cluster work", False),
    ("deconv", r"BM_MatchVsCharge", "ratio", "<=", 1.5,
     "envelope fit / charge step", False),
    ("deconv", r"BM_AssignVsRunScan", "ratio", "<=", 1.5,
     "sequence assignment / run scan", False),
    ("deconv", r"BM_ChargeDeconvolutionVsRank", "ratio", "<=", 10,
     "high-charge deconvolution / rank table", False),
    ("process", r"ChainVsBareR2C/", "ratio", "<=", 1.2,
     "chain / bare r2c", False),
    ("process", r"ChainWithWisdomVsMeasuredR2C/", "ratio", "<=", 1.1,
     "chain with wisdom / measured bare r2c", False),
    ("process", r"ChainVsBareR2C/2\^20/", "rss_ratio", "<=", 3,
     "chain peak resident / zero-filled array", False),
    ("process", r"ChainVsBareR2C/2\^2[2-9]/", "rss_ratio", "<=", 2.5,
     "chain peak resident / zero-filled array", False),
    ("formula", r"FormulaSearch", "search_ms", "<=", 200,
     "formula search, 20,000 peaks, one core, ms", False),
    ("formula", r"KendrickSeries", "ratio", "<=", 10,
     "Kendrick analysis / sort", False),
    ("formula", r"KendrickDisplay", "ratio", "<=", 5,
     "Kendrick display / labels", False),
    ("formula", r"IsotopePatterns", "ratio", "<=", 2,
     "isotope calculator / IsoSpec", False),
    ("formula", r"AssignmentPass", "pass_ms", "<", 250,
     "assignment pass, one core, ms", False),
    ("formula", r"AssignmentPass", "ratio", "<=", 5,
     "assignment pass / its searches", False),
    ("formula", r"PetroProcess", "ratio", "<=", 8,
     "Process Petro / table writes", False),
    ("formula", r"KendrickCsv", "ratio", "<=", 1.5,
     "Kendrick CSV save / snprintf", False),
    ("formula", r"NoHitUpdate", "ratio", "<=", 3,
     "No-Hit update / display", False),
    ("batch", r"BM_MatchVsRefine", "ratio", "<=", 2,
     "auto-calibration match / refine", False),
    ("batch", r"BM_RemotePhaseVsBaseline", "ratio", "<=", 2,
     "remote job phase step / baseline", False),
    ("batch", r"BM_PetroFinderVsGrid", "ratio", "<=", 2.5,
     "petroleum finder / grid finder", False),
    ("batch", r"BM_GeneralBatchVsDirect", "ratio", "<=", 1.3,
     "general batch / direct calls", False),
    ("batch", r"BM_CoAddVsRead", "ratio", "<=", 2.5,
     "co-adding / reading", False),
    ("batch_phase", r"BM_RowVsDirectCandidate", "ratio", "<=", 1.1 * 160,
     "batch phase row / one candidate", False),
    ("batch_phase", r"BM_GridOneSlotVsEight", "ratio", ">=", 5,
     "batch phase grid, 8 slots vs 1 (8 cores), speed-up", False),
    ("phase_core", r"PhasedTransformVsR2C/1/", "ratio", "<=", 1.5,
     "phased transform / r2c, 1 thread", False),
    ("phase_core", r"PhasedTransformVsR2C/8/", "ratio", "<=", 2,
     "phased transform / r2c, 8 threads", False),
    ("phase_core", r"RollCorrectionVsMovingSum", "ratio", "<=", 5,
     "roll correction / moving sum", False),
    ("phase_core", r"SmoothingVsMovingSum", "ratio", "<=", 1.5,
     "smoothing / moving sum", False),
    ("phase_fixer", r"PhaseFixer/BatchCalculateVsOnePass", "ratio", "<=", 45,
     "phase fixer Batch Calculate / one pass", False),
    ("phase_run", r"PhaseRun/OneThreadVsEight", "ratio", ">=", 3,
     "automatic phasing, 8 threads vs 1 (8 cores), speed-up", False),
    ("phase_scoring", r"SearchVsOnePass/1/", "ratio", "<=", 40,
     "zero-order phase search at 1 slot / one pass", False),
    ("phase_scoring", r"OneSlotVsEight", "ratio", ">=", 3.5,
     "zero-order phase search, 8 slots vs 1 (8 cores), speed-up", False),
    ("phase_search", r"BM_MzWindowScan", "ratio", "<=", 400,
     "m/z-window scan of 360 angles / one pass", False),
    ("phase_search", r"BM_SeekGrid", "ratio_per_cell", "<=", 1.3,
     "phase seek per cell / one pass", False),
    ("manual_phase", r"BM_RephaseVsRotation", "ratio", "<=", 1.5,
     "manual re-phasing / rotation", False),
    ("acqview", r"Generation", "ratio", ">=", 5,
     "transient simulator, direct formula / simulator", False),
    ("acqview", r"Generation", "max_rel_diff", "<=", 1e-6,
     "transient simulator, largest relative difference", False),
    ("display", r"BM_UpdateDisplayMassVsScan", "ratio", "<=", 3,
     "m/z redraw of 2^24 points / min-max scan", False),
    ("graph", r"BM_Redraw_Reduced", "ratio", "<=", 1,
     "graph redraw, reduced trace / scan", False),
    ("graph", r"BM_Redraw_Raw", "ratio", "<=", 2,
     "graph redraw, raw 2^24 points / scan", False),
    ("exports", r"BM_CsvExportVsFormatting", "ratio", "<=", 1.5,
     "CSV export / its formatting", False),
    ("mzml", r"BM_GetXcaliburDataVsInflate", "ratio", "<=", 2,
     "mzML scan read / inflate", False),
    ("mzml", r"BM_GetNumberFilesinRawVsRead", "ratio", "<=", 2,
     "mzML scan count / sequential read", False),
    ("readers", r"BM_GetTavixDataVsFread_32bit", "ratio", "<=", 2,
     "TAVIX read, 32-bit / fread", False),
    ("readers", r"BM_GetTavixDataVsFread_16bit", "ratio", "<=", 2,
     "TAVIX read, 16-bit / fread", False),
    ("sort", r"IndexSort", "ratio", "<=", 1.5,
     "indexx / std::sort", False),
    ("sort", r"PairSort", "ratio", "<=", 1.5,
     "sort2 / std::sort", False),
    ("xlsx", r"ReadWorkbookAtTheCap", "cap_growth_ratio", "<=", 3,
     "workbook at the cell cap, peak growth / kept", False),
    ("xlsx", r"ReadWorkbookAtTheCap", "many_growth_ratio", "<=", 3,
     "refused large workbook, peak growth / cap's kept", False),
]

# Targets whose figure is what that many workers running at once achieve: (program, benchmark
# name (a regular expression, from its start), counter, processors). The time ratio of a
# benchmark named ".../threads:N" needs N as well.
NEEDS = [
    ("peaks", r"BM_RegionSearch_1Vs8", "ratio", 8),
    ("peaks", r"BM_WholeRangeSearch_1Vs8", "ratio", 8),
    ("peaks", r"BM_WindowedVsThreaded_8", "ratio", 8),
    ("deconv", r"BM_ThrashThreads", "eight_ms", 8),
    ("batch_phase", r"BM_GridOneSlotVsEight", "ratio", 8),
    ("phase_core", r"PhasedTransformVsR2C/8/", "ratio", 8),
    ("phase_run", r"PhaseRun/OneThreadVsEight", "ratio", 8),
    ("phase_scoring", r"OneSlotVsEight", "ratio", 8),
]


def processors_needed(program, name, counter):
    needed = 1
    for p, pattern, c, n in NEEDS:
        if p == program and c == counter and re.match(pattern, name):
            needed = max(needed, n)
    threads = re.search(r"/threads:(\d+)", name)
    if threads and counter == "ratio":
        needed = max(needed, int(threads.group(1)))
    return needed


def processors_granted():
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def load_averages():
    try:
        with open("/proc/loadavg") as f:
            return [float(v) for v in f.read().split()[:3]]
    except (OSError, ValueError):
        return None


COMPARE = {"<": lambda v, l: v < l, "<=": lambda v, l: v <= l, ">=": lambda v, l: v >= l}


def load(folder):
    """The iteration runs of every results file, by program name."""
    runs = {}
    for path in sorted(glob.glob(os.path.join(folder, "bench_*.json"))):
        program = re.sub(r"-.*$", "", os.path.basename(path)[len("bench_"):-len(".json")])
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue
        for b in data.get("benchmarks", []):
            if b.get("run_type", "iteration") == "iteration" and not b.get("error_occurred"):
                runs.setdefault(program, []).append(b)
    return runs


def figure(value):
    if value == 0 or 1e-3 <= abs(value) < 1e5:
        return f"{value:.3g}" if abs(value) < 100 else f"{value:.0f}"
    return f"{value:.2e}"


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    long_run = "--long" in argv[2:]
    runs = load(argv[1])
    granted = processors_granted()
    rows = []
    for program, name, counter, op, limit, text, long_only in TARGETS:
        if program not in runs:
            continue  # a program not run this time (or one without results)
        matched = [b for b in runs[program] if re.match(name, b["name"]) and counter in b]
        target = f"{text} {op} {figure(limit)}"
        if not matched:
            rows.append((f"bench_{program}", target, "", "not run"))
            continue
        for b in matched:
            label = target
            if len(matched) > 1:
                label = f"{text} [{b['name'].replace('/manual_time', '')}] {op} {figure(limit)}"
            value = float(b[counter])
            needed = processors_needed(program, b["name"], counter)
            if long_only and not long_run:
                result = "a smaller size: --long checks it"
            elif needed > granted:
                result = f"not judged: needs {needed} processors"
            else:
                result = "met" if COMPARE[op](value, limit) else "NOT MET"
            rows.append((f"bench_{program}", label, figure(value), result))
    if not rows:
        print("No results to check.")
        return 0
    widths = [max(len(r[i]) for r in rows + [("program", "target", "figure", "")])
              for i in range(3)]
    print()
    online = os.cpu_count() or granted
    print(f"Processors granted: {granted} of {online}", end="")
    averages = load_averages()
    if averages:
        print(f"; load {averages[0]:.2f} {averages[1]:.2f} {averages[2]:.2f} (1, 5, 15 minutes)", end="")
    print()
    if averages and averages[1] > online:
        print("More work than processors over the last minutes: every figure may read slow.")
    print(f"{'program':<{widths[0]}}  {'target':<{widths[1]}}  {'figure':>{widths[2]}}  result")
    for r in rows:
        print(f"{r[0]:<{widths[0]}}  {r[1]:<{widths[1]}}  {r[2]:>{widths[2]}}  {r[3]}")
    met = sum(r[3] == "met" for r in rows)
    missed = sum(r[3] == "NOT MET" for r in rows)
    unjudged = sum(r[3].startswith("not judged") for r in rows)
    print(f"{met} targets met, {missed} not met, {unjudged} not judged (too few processors), "
          f"{len(rows) - met - missed - unjudged} not checked")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
