#!/usr/bin/env python3
"""Checks that the thread count of the trial search changes no byte.

Every *.txt puzzle of the given folders (default: the shared corpus, as for
run_bench.py) is run with -l 1, -l 3 and -l 9, each with and without -v,
once with KEROL_THREADS=1 and once with each of the other thread counts
asked (default: every CPU this process may use).  Standard output (apart
from the report's "===== time" line), standard error and the exit status
must agree.  A run that times out is reported and not compared.

Exit status: 0 all agreed, 1 on a difference or a crash, 2 on a usage error.
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run_bench  # noqa: E402  (the same child runner and output helpers)

SETTINGS = [["-l", "1"], ["-l", "3"], ["-l", "9"], ["-v", "-l", "1"], ["-v", "-l", "3"], ["-v", "-l", "9"]]


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("folders", nargs="*", type=Path)
    p.add_argument("--kerol", type=Path, default=run_bench.DEFAULT_KEROL, metavar="PATH")
    p.add_argument("--threads", type=int, nargs="+", metavar="N",
                   help="thread counts to compare with 1 (default: every CPU)")
    p.add_argument("--timeout", type=float, default=20.0, metavar="S")
    args = p.parse_args(argv)
    run_bench.check_binary(args.kerol, "kerol")
    folders = args.folders or [f for f in run_bench.DEFAULT_FOLDERS if f.is_dir()]
    if not folders:
        run_bench.die("no puzzle folders given, and the shared corpus is not present")
    puzzles = run_bench.collect_puzzles(folders)
    counts = args.threads or [run_bench.cpus_available()]
    print(f"kerol: {run_bench.shown(args.kerol)}   threads 1 against {', '.join(map(str, counts))}   "
          f"timeout: {args.timeout:g} s   {len(puzzles)} puzzles x {len(SETTINGS)} settings")
    compared = timed_out = 0
    bad = []
    for puzzle in puzzles:
        for setting in SETTINGS:
            argv_run = [str(args.kerol)] + setting + [str(puzzle)]
            alone = run_bench.run_child(argv_run, args.timeout, env=run_bench.thread_env(1))
            if alone.timed_out:
                timed_out += 1
                continue
            for n in counts:
                other = run_bench.run_child(argv_run, args.timeout, env=run_bench.thread_env(n))
                label = f"{puzzle.stem} {' '.join(setting)} threads {n}"
                if other.timed_out:
                    timed_out += 1
                    print(f"  timeout: {label}", flush=True)
                    continue
                compared += 1
                if other.exit_code < 0:
                    bad.append(f"{label}: {run_bench.status_text(other)}")
                elif other.exit_code != alone.exit_code:
                    bad.append(f"{label}: exit {other.exit_code} vs {alone.exit_code}")
                elif run_bench.without_time_line(other.stdout) != run_bench.without_time_line(alone.stdout):
                    bad.append(f"{label}: stdout " + run_bench.first_difference(
                        run_bench.without_time_line(alone.stdout), run_bench.without_time_line(other.stdout)))
                elif other.stderr != alone.stderr:
                    bad.append(f"{label}: stderr " + run_bench.first_difference(alone.stderr, other.stderr))
                if bad and bad[-1].startswith(label):
                    print(f"  !!! {bad[-1]}", flush=True)
    print(f"compared {compared} run pairs; {timed_out} run(s) timed out; {len(bad)} difference(s)")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
