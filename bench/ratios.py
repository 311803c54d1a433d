#!/usr/bin/env python3
"""Ratios of benchmark figures taken inside one process.

Runs a Google Benchmark program for several rounds (one process each), with
repetitions in random interleaving, takes the median of every benchmark's
repetitions in each round and prints the asked ratios round by round, then
their median over the rounds. A figure is a benchmark's run name with an
optional field after an '@' (real_time by default, or any counter):

  bench/ratios.py build/release/bench/qor_bench_path_finder \\
      --ratio 'short 336/84=BM_PathFinderShortPath/grid:336@real_time / BM_PathFinderShortPath/grid:84' \\
      --rounds 3 --repetitions 9 --filter 'ShortPath'

A figure alone (no slash) is printed as it is. Extra arguments after '--'
go to the program; --prefix puts a command before it (for example to
taskset it: --prefix 'taskset -c 2,3').
"""
import argparse
import json
import os
import shlex
import statistics
import subprocess
import sys
import tempfile


def parse_ratio(text):
    name, _, expression = text.partition("=")
    if not expression:
        sys.exit("a ratio is NAME=FIGURE/FIGURE or NAME=FIGURE: " + text)
    parts = [p.strip() for p in expression.split(" / ")]
    if len(parts) not in (1, 2):
        sys.exit("a ratio divides two figures, ' / ' between them: " + text)
    return name.strip(), parts


def figure_key(figure):
    run, _, field = figure.partition("@")
    return run.strip(), (field.strip() or "real_time")


def one_round(command, repetitions, filter_text, extra):
    out_file = tempfile.NamedTemporaryFile(suffix=".json", delete=False)
    out_file.close()
    # The figures go to a file: a program's own log lines on stdout stay apart.
    args = command + [
        "--benchmark_out=" + out_file.name,
        "--benchmark_out_format=json",
        "--benchmark_repetitions=%d" % repetitions,
        "--benchmark_enable_random_interleaving=true",
        "--benchmark_report_aggregates_only=true",
    ]
    if filter_text:
        args.append("--benchmark_filter=" + filter_text)
    args += extra
    try:
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out_file.name) as f:
            report = json.load(f)
    finally:
        os.unlink(out_file.name)
    medians = {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        medians[b["run_name"]] = b
    return medians


def value(medians, figure):
    run, field = figure_key(figure)
    if run not in medians:
        sys.exit("no benchmark '%s' in the run (have: %s)" % (run, ", ".join(sorted(medians))))
    b = medians[run]
    if field not in b:
        sys.exit("no field '%s' in '%s'" % (field, run))
    return float(b[field])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--ratio", action="append", default=[], help="NAME=FIGURE / FIGURE, or NAME=FIGURE")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--repetitions", type=int, default=9)
    parser.add_argument("--filter", default="")
    parser.add_argument("--prefix", default="", help="a command put before the program, such as 'taskset -c 0-3'")
    parser.add_argument("extra", nargs="*")
    a = parser.parse_args()
    if a.repetitions < 2:
        # Google Benchmark reports no median of a single repetition.
        parser.error("--repetitions must be at least 2: the figures are the repetitions' medians")
    ratios = [parse_ratio(r) for r in a.ratio]
    command = shlex.split(a.prefix) + [a.program]
    table = {name: [] for name, _ in ratios}
    for r in range(a.rounds):
        medians = one_round(command, a.repetitions, a.filter, a.extra)
        for name, parts in ratios:
            v = value(medians, parts[0])
            if len(parts) == 2:
                v /= value(medians, parts[1])
            table[name].append(v)
    width = max([len(n) for n in table] + [4])
    print("%-*s  %s  median" % (width, "figure", "  ".join("round %d" % (i + 1) for i in range(a.rounds))))
    for name, values in table.items():
        print("%-*s  %s  %8.4g" % (width, name, "  ".join("%7.4g" % v for v in values), statistics.median(values)))


if __name__ == "__main__":
    main()
