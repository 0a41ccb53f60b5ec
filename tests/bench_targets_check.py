#!/usr/bin/env python3
"""bench/targets.py on a results folder made here: the table's head names the processors granted
and the load, and a target that needs more workers than processors granted is not judged, while
the others (and every target with enough processors) are.

    bench_targets_check.py PATH/TO/bench/targets.py
"""
import contextlib
import importlib.util
import io
import json
import os
import sys
import tempfile

RESULTS = {
    "bench_peaks.json": [
        {"name": "BM_RegionSearch_1Vs8", "ratio": 2.1},
        {"name": "BM_BatchFindVsPtToMass", "ratio": 4.0},
    ],
    "bench_process-2^20-threads=8.json": [
        {"name": "ChainVsBareR2C/2^20/threads:8/manual_time", "ratio": 1.5, "rss_ratio": 2.0},
    ],
    "bench_process-2^20-threads=1.json": [
        {"name": "ChainVsBareR2C/2^20/threads:1/manual_time", "ratio": 1.1, "rss_ratio": 2.0},
    ],
}


def table(targets, folder, processors):
    os.sched_setaffinity(0, processors)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        targets.main(["targets.py", folder])
    return out.getvalue()


def result_of(text, needle):
    lines = [line for line in text.splitlines() if needle in line]
    assert len(lines) == 1, (needle, text)
    return lines[0]


def main():
    spec = importlib.util.spec_from_file_location("targets", sys.argv[1])
    targets = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(targets)
    everything = os.sched_getaffinity(0)
    with tempfile.TemporaryDirectory() as folder:
        for name, runs in RESULTS.items():
            with open(os.path.join(folder, name), "w") as f:
                json.dump({"benchmarks": [dict(r, run_type="iteration") for r in runs]}, f)

        one = table(targets, folder, {min(everything)})
        head = one.strip().splitlines()[0]
        assert head.startswith(f"Processors granted: 1 of {os.cpu_count()}; load "), one
        assert result_of(one, "per-region peak search").endswith("not judged: needs 8 processors")
        assert result_of(one, "[ChainVsBareR2C/2^20/threads:8] <= 1.2").endswith("not judged: "
                                                                                 "needs 8 "
                                                                                 "processors")
        # Memory does not depend on the processors, nor does a one-thread ratio.
        assert result_of(one, "zero-filled array [ChainVsBareR2C/2^20/threads:8]").endswith(" met")
        assert result_of(one, "[ChainVsBareR2C/2^20/threads:1] <= 1.2").endswith(" met")
        assert result_of(one, "batch finder").endswith("NOT MET"), one
        assert "3 targets met, 1 not met, 2 not judged (too few processors)" in one, one

        if len(everything) >= 8:
            full = table(targets, folder, everything)
            assert result_of(full, "per-region peak search").endswith("NOT MET"), full
            assert result_of(full, "[ChainVsBareR2C/2^20/threads:8] <= 1.2").endswith("NOT MET")
    return 0


if __name__ == "__main__":
    sys.exit(main())
