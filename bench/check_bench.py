#!/usr/bin/env python3
"""CPU time of `kerolkit check` per puzzle against a reference table.

Runs `kerolkit check -j 1 [--max N]` on each puzzle (one warm-up run, then
the best of --runs timed runs, user + system CPU of the child process) and
compares with a CSV of reference figures: the first column names the puzzle
(with or without its extension), the last one holds CPU seconds; lines
starting with '#' are comments. Where the reference has a second column
that looks like a count ("224", "10000+"), kerolkit's count is compared
with it too.

    python3 bench/check_bench.py --reference ../shared/bench/grid-count.csv \\
        --max 10000 ../shared/bench/count-puzzles
    python3 bench/check_bench.py --reference ../shared/bench/peer-check.csv \\
        ../shared/corpus/real

Prints one row per puzzle, then the geometric mean of kerolkit's CPU over
the reference's on the puzzles where the reference took at least --floor
seconds, and the worst five of them.

Without --reference it times puzzles it makes itself, with `--max 0`, and
checks their counts: 8 x 8 with every clue 1 (8! solutions) and staircases
of k independent 2 x 2 diagonal blocks (2^k solutions).
"""

import argparse
import csv
import math
import os
import re
import resource
import subprocess
import sys
import tempfile


def read_reference(path):
    table = {}
    with open(path, newline="") as f:
        rows = [row for row in csv.reader(line for line in f if not line.startswith("#"))]
    for row in rows[1:]:
        if len(row) < 2:
            continue
        name = os.path.splitext(row[0])[0]
        try:
            seconds = float(row[-1])
        except ValueError:
            continue
        count = row[1] if len(row) > 2 and re.fullmatch(r"\d+\+?", row[1]) else None
        table[name] = (count, seconds)
    return table


def puzzle_files(paths):
    """The files given and those of the folders given; in a folder, not
    solution files (.sol) and one file per puzzle name."""
    for path in paths:
        if os.path.isdir(path):
            seen = set()
            for entry in sorted(os.listdir(path)):
                full = os.path.join(path, entry)
                name, extension = os.path.splitext(entry)
                if os.path.isfile(full) and not entry.startswith(".") and extension != ".sol" and name not in seen:
                    seen.add(name)
                    yield full
        else:
            yield path


def cpu_of(command, timeout):
    """The output and the CPU seconds of one run, (None, None) past the timeout."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, None
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return done.stdout.decode("utf-8", "replace"), cpu


def mk_text(grid):
    """The .mk clues of a picture (rows of 0/1)."""
    def runs(line):
        out, previous = [], 0
        for v in line:
            if v and previous:
                out[-1] += 1
            elif v:
                out.append(1)
            previous = v
        return " ".join(map(str, out)) or "0"
    columns = [[row[c] for row in grid] for c in range(len(grid[0]))]
    return "%d %d\n%s\n#\n%s\n" % (len(grid), len(columns), "\n".join(map(runs, grid)),
                                     "\n".join(map(runs, columns)))


def staircase(blocks):
    """k 2 x 2 blocks on the diagonal, each with its two diagonals as
    solutions, held apart by a staircase of filled cells to their right."""
    n = 3 * blocks
    grid = [[0] * n for _ in range(n)]
    for r in range(n):
        if r % 3 != 2:
            for c in range(3 * (r // 3) + 3, n):
                grid[r][c] = 1
    for b in range(blocks):
        grid[3 * b][3 * b] = grid[3 * b + 1][3 * b + 1] = 1
    return grid


def built_in(args):
    cases = [("ones-8x8", mk_text([[1 if r == c else 0 for c in range(8)] for r in range(8)]), str(40320))]
    for blocks in (20, 64, 100):
        cases.append(("staircase-%d" % blocks, mk_text(staircase(blocks)), str(2 ** blocks)))
    print("puzzle\tsolutions\texpected\tcpu_s")
    wrong = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, text, expected in cases:
            path = os.path.join(folder, name + ".mk")
            with open(path, "w") as f:
                f.write(text)
            command = [args.kerolkit, "check", "-j", "1", "--max", "0", path]
            best, out = None, None
            for _ in range(args.runs):
                out, cpu = cpu_of(command, args.timeout)
                if cpu is None:
                    break
                best = cpu if best is None else min(best, cpu)
            match = re.search(r"solutions=(\S+)", out or "")
            solutions = match.group(1) if match else "timeout"
            wrong += solutions != expected
            print("%s\t%s\t%s\t%s" % (name, solutions, "same" if solutions == expected else expected,
                                       "-" if best is None else "%.4f" % best))
    return 1 if wrong else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--kerolkit", default="build/release/src/kerolkit")
    parser.add_argument("--reference", help="CSV of reference figures; without it, the built-in puzzles")
    parser.add_argument("--max", type=int, default=None, help="passed as --max")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--floor", type=float, default=0.01,
                        help="reference seconds from which a puzzle enters the summary")
    parser.add_argument("paths", nargs="*")
    args = parser.parse_args()
    if args.reference is None:
        return built_in(args)

    reference = read_reference(args.reference)
    ratios = []
    disagreements = 0
    print("puzzle\tsolutions\treference\tcpu_s\treference_s\tratio")
    for path in puzzle_files(args.paths):
        name = os.path.splitext(os.path.basename(path))[0]
        if name not in reference:
            continue
        ref_count, ref_seconds = reference[name]
        command = [args.kerolkit, "check", "-j", "1"]
        if args.max is not None:
            command += ["--max", str(args.max)]
        command.append(path)
        out, _ = cpu_of(command, args.timeout)
        best = None
        for _ in range(args.runs):
            out, cpu = cpu_of(command, args.timeout)
            if cpu is None:
                best = None
                break
            best = cpu if best is None else min(best, cpu)
        solutions = "timeout"
        if out is not None:
            match = re.search(r"\t(\w+)\tsolutions=(\S+)", out)
            solutions = match.group(2) if match else out.strip()
        if ref_count is not None and solutions != ref_count:
            disagreements += 1
            solutions += " (differs)"
        ratio = best / ref_seconds if best is not None and ref_seconds > 0 else float("inf")
        if ref_seconds >= args.floor:
            ratios.append((ratio, name, best, ref_seconds))
        shown = "-" if best is None else "%.4f" % best
        print("%s\t%s\t%s\t%s\t%.4f\t%.2f" % (name, solutions, ref_count or "-", shown, ref_seconds, ratio))
        sys.stdout.flush()
    if ratios:
        finite = [r for r, *_ in ratios if math.isfinite(r) and r > 0]
        mean = math.exp(sum(math.log(r) for r in finite) / len(finite)) if finite else float("nan")
        print("\n%d puzzles with reference >= %g s: geometric mean ratio %.3f, %d slower than the reference"
              % (len(ratios), args.floor, mean, sum(1 for r, *_ in ratios if r > 1)))
        print("worst five:")
        for ratio, name, best, ref_seconds in sorted(ratios, reverse=True)[:5]:
            print("  %s\t%.2f\t(%s s against %.4f s)" % (name, ratio, "-" if best is None else "%.4f" % best,
                                                        ref_seconds))
    if disagreements:
        print("%d counts differ from the reference" % disagreements)
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
