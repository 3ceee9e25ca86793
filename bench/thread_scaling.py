#!/usr/bin/env python3
"""Whole-process wall time of kerol at several thread counts, side by side.

For every *.txt puzzle of the given folders (default: the shared corpus, as
for run_bench.py), kerol is first run once as "kerol -v -l LEVEL FILE" with
KEROL_THREADS=1 for its step count and its time; puzzles that take less than
--min-wall seconds there are left out.  The others are then run as
"kerol -n -l LEVEL FILE" --runs times with each thread setting, the settings
taking turns (1, default, N, then default, N, 1, ...), so that a change in
the machine's load hits every setting alike.  Per puzzle the table gives the
median wall time of each setting, the speed-ups of the default and of the
largest count over one thread, the median user and system CPU of the
largest count, the step count, steps per second on one thread, and, with a
peer CSV (puzzle,peer_cpu_s), the peer's CPU seconds and one thread's wall
time over them.

    python3 bench/thread_scaling.py [--kerol PATH] [--level N] [--runs N]
        [--threads N ...] [--min-wall S] [--timeout S] [--peer CSV]
        [--csv FILE] [folders or files...]

--threads lists the counts besides 1 and the default (unset KEROL_THREADS,
shown as "def"); default: every CPU this process may use.  The load average
is printed before and after each puzzle's runs: other work on the machine
shows there, and a puzzle measured under load is worth running again.
With --quiet N each round of settings waits, for up to --patience seconds,
for a moment when at most N other threads run on the machine.

Only the Python standard library is used.
"""

import argparse
import csv
import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run_bench  # noqa: E402  (the child runner, puzzle lists and the peer file)


def load_average():
    try:
        return float(Path("/proc/loadavg").read_text().split()[0])
    except (OSError, ValueError, IndexError):
        return float("nan")


def stolen_cpu_seconds():
    """CPU seconds the hypervisor has given to others so far ("steal" of /proc/stat), or None."""
    try:
        fields = Path("/proc/stat").read_text().split("\n", 1)[0].split()
        return int(fields[8]) / os.sysconf("SC_CLK_TCK")
    except (OSError, ValueError, IndexError):
        return None


def running_threads():
    """Threads the system runs at this moment, this reader aside (None where unknown)."""
    try:
        return int(Path("/proc/loadavg").read_text().split()[3].split("/")[0]) - 1
    except (OSError, ValueError, IndexError):
        return None


def wait_for_quiet(most, patience_s):
    """Waits up to patience_s seconds until at most `most` other threads run."""
    deadline = time.monotonic() + patience_s
    while time.monotonic() < deadline:
        running = running_threads()
        if running is None or running <= most:
            return
        time.sleep(0.05)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("paths", nargs="*", type=Path)
    p.add_argument("--kerol", type=Path, default=run_bench.DEFAULT_KEROL, metavar="PATH")
    p.add_argument("--level", type=int, default=9, metavar="N")
    p.add_argument("--runs", type=int, default=3, metavar="N")
    p.add_argument("--threads", type=int, nargs="+", metavar="N",
                   help="thread counts besides 1 and the default (default: every CPU)")
    p.add_argument("--min-wall", type=float, default=0.02, metavar="S",
                   help="leave out puzzles faster than this on one thread (default 0.02)")
    p.add_argument("--timeout", type=float, default=60.0, metavar="S")
    p.add_argument("--peer", type=Path, default=run_bench.DEFAULT_PEER, metavar="CSV")
    p.add_argument("--csv", type=Path, metavar="FILE")
    p.add_argument("--quiet", type=int, metavar="N",
                   help="before each round, wait (up to --patience seconds) until at most N other "
                        "threads run on the machine")
    p.add_argument("--patience", type=float, default=20.0, metavar="S")
    args = p.parse_args(argv)
    run_bench.check_binary(args.kerol, "kerol")
    paths = args.paths or [f for f in run_bench.DEFAULT_FOLDERS if f.is_dir()]
    if not paths:
        run_bench.die("no puzzle folders given, and the shared corpus is not present")
    puzzles = run_bench.collect_puzzles(paths)
    peer = run_bench.load_peer(args.peer) if args.peer and args.peer.is_file() else {}
    counts = args.threads or [run_bench.cpus_available()]
    settings = [("1", 1), ("def", None)] + [(str(n), n) for n in counts]
    top = settings[-1][0]

    print(f"kerol: {run_bench.shown(args.kerol)}   -l {args.level}   {args.runs} runs per setting   "
          f"settings: {', '.join(s for s, _ in settings)}   load {load_average():.2f}")
    columns = (["puzzle", "steps", "steps/s@1"] + [f"wall@{s}" for s, _ in settings] +
               ["def/1", f"{top}/1", f"user@{top}", f"sys@{top}", "peer_cpu", "1/peer", "load", "steal"])
    print("  ".join(columns), flush=True)
    writer = None
    if args.csv:
        out = open(args.csv, "w", newline="")
        writer = csv.writer(out)
        writer.writerow(columns)
    worse = []
    for puzzle in puzzles:
        probe = run_bench.run_child([str(args.kerol), "-v", "-l", str(args.level), str(puzzle)], args.timeout,
                                    env=run_bench.thread_env(1))
        if probe.timed_out or probe.exit_code < 0 or probe.wall_s < args.min_wall:
            if probe.timed_out:
                print(f"{puzzle.stem}: timeout on one thread", flush=True)
            continue
        steps = run_bench.allsteps(probe.stdout)
        load_before = load_average()
        stolen_before, started = stolen_cpu_seconds(), time.monotonic()
        walls = {s: [] for s, _ in settings}
        users, systems = [], []
        argv_run = [str(args.kerol), "-n", "-l", str(args.level), str(puzzle)]
        for round_index in range(args.runs):
            if args.quiet is not None:
                wait_for_quiet(args.quiet, args.patience)
            # Each round starts with another setting, so that none of them
            # always comes first after the wait.
            turn = round_index % len(settings)
            for name, n in settings[turn:] + settings[:turn]:
                run = run_bench.run_child(argv_run, args.timeout, env=run_bench.thread_env(n))
                walls[name].append(run.wall_s)
                if name == top:
                    users.append(run.user_s)
                    systems.append(run.sys_s)
        wall = {s: statistics.median(v) for s, v in walls.items()}
        one = wall["1"]
        peer_s = peer.get(puzzle.stem)
        row = [puzzle.stem, run_bench.fmt_int(steps),
               run_bench.fmt_rate(steps, one) if steps is not None else "-"]
        row += [f"{wall[s]:.3f}" for s, _ in settings]
        row += [f"{one / wall['def']:.2f}", f"{one / wall[top]:.2f}",
                f"{statistics.median(users):.3f}", f"{statistics.median(systems):.3f}"]
        if isinstance(peer_s, float) and peer_s > 0:
            row += [f"{peer_s:.4f}", f"{one / peer_s:.1f}"]
        else:
            row += ["-", "-"]
        row.append(f"{load_before:.1f}-{load_average():.1f}")
        stolen_after = stolen_cpu_seconds()
        if stolen_before is None or stolen_after is None:
            row.append("-")
        else:
            row.append(f"{(stolen_after - stolen_before) / max(time.monotonic() - started, 1e-9):.2f}")
        print("  ".join(row), flush=True)
        if writer:
            writer.writerow(row)
            out.flush()
        if wall["def"] > one * 1.05:
            worse.append(puzzle.stem)
    if worse:
        print(f"default slower than one thread (by over 5 %): {' '.join(worse)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
