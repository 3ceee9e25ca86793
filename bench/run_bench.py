#!/usr/bin/env python3
"""Whole-run benchmark of kerol over folders of puzzle files.

For every *.txt puzzle, kerol is run as "kerol -v -l LEVEL FILE" several
times.  Per puzzle the harness prints the median wall time, the median CPU
time of the child (user + sys, from os.wait4), the peak resident memory, the
step count of the -v report ("allsteps=N"), steps per CPU second and the exit
status, then a summary row.  With a peer CSV (puzzle,peer_cpu_s) it adds the
peer's CPU time and the ratio kerol / peer.

A/B mode (--ab OTHER) runs two binaries alternately on every puzzle, prints
the per-puzzle ratio of median CPU times B / A and their geometric mean, and
checks that both binaries print the same bytes apart from the "===== time"
line of the report.  --threads-ab runs the one binary alternately with all
threads (A) and with KEROL_THREADS=1 (B), and reports wall-time ratios as
well, since threads trade CPU time for wall time.

The thread count of each run is KEROL_THREADS: --threads N sets it, else it
is left unset, so kerol takes every CPU it may run on (the "thr" column).

Measurement notes:
- Each run starts kerol in a session of its own, so a timeout kills kerol
  and anything it started, by process group.
- Linux folds the parent's resident pages into a child's ru_maxrss when the
  child calls exec, so ru_maxrss of a child of this (Python) process never
  drops below the harness's own size.  The peak memory is therefore taken
  from one extra warm-up run under GNU time, whose small footprint does not
  hide kerol's.  Without GNU time the column shows the child's ru_maxrss
  and marks values that the harness's own size may hide with "<=".
- The warm-up run is not timed.  A puzzle whose warm-up times out is not
  run again: kerol is deterministic, so the timed runs would time out too.

Only the Python standard library is used.
"""

import argparse
import csv
import math
import os
import resource
import selectors
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

REPO_ROOT = Path(__file__).resolve().parent.parent
DEFAULT_KEROL = REPO_ROOT / "build" / "release" / "src" / "kerol"
# The shared corpus: where KEROL_CORPUS_DIR points (as for the tests), else
# beside the checkout.
CORPUS = Path(os.environ.get("KEROL_CORPUS_DIR") or REPO_ROOT.parent / "shared" / "corpus")
DEFAULT_FOLDERS = [CORPUS / "real", CORPUS / "generated"]
EXAMPLES_FOLDER = REPO_ROOT / "examples"   # used when the shared corpus is absent
DEFAULT_PEER = CORPUS.parent / "bench" / "peer-cpu.csv"
DEFAULT_KEROLKIT = REPO_ROOT / "build" / "release" / "src" / "kerolkit"
DEFAULT_PEER_CHECK = CORPUS.parent / "bench" / "peer-check.csv"
BUILD_HINT = ("build it with:  cmake --preset release && "
              "cmake --build --preset release   (or pass --kerol PATH)")

TIME_LINE_PREFIX = b"===== time "   # the only line of -v output that shows the clock
ALLSTEPS_PREFIX = b"allsteps="
ANSWER_PREFIX = b"===== answer ("
SLOW_CPU_S = 0.01                   # A/B: puzzles above this CPU time get a geomean of their own


# ---------------------------------------------------------------------------
# Running one child


@dataclass
class RunResult:
    """One run of kerol."""
    wall_s: float          # from just before the spawn to the reaping of the child
    cpu_s: float           # ru_utime + ru_stime of the child
    maxrss_kib: int        # ru_maxrss of the child (KiB on Linux)
    exit_code: int         # >= 0: exit status; < 0: killed by that signal
    timed_out: bool        # killed by the harness after --timeout seconds
    stdout: bytes
    stderr: bytes
    user_s: float = 0.0    # ru_utime and ru_stime apart
    sys_s: float = 0.0


def run_child(argv, timeout_s, stop_signal=signal.SIGKILL, grace_s=5.0, env=None):
    """Runs argv with stdout and stderr captured, stopping it after timeout_s.

    The child leads a new session, so the stop signal reaches its whole process
    group; a stop_signal other than SIGKILL is followed by SIGKILL after grace_s
    seconds.  The watchdog checks a flag under a lock before it signals, and the
    flag is set while the exited child is still unreaped, so the group id it
    signals cannot have been reused by then.
    """
    lock = threading.Lock()
    state = {"exited": False, "timed_out": False}
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True, env=env)

    timers = []  # watchdog timers; added to only under the lock, before the exit

    def signal_group(sig):
        """Sends sig to the child's group unless the child has exited; under the lock."""
        if state["exited"]:
            return False
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        return True

    def stop_group():
        with lock:
            if not signal_group(stop_signal):
                return
            state["timed_out"] = True
            if stop_signal != signal.SIGKILL:
                final = threading.Timer(grace_s, kill_group)
                final.daemon = True
                final.start()
                timers.append(final)

    def kill_group():
        with lock:
            signal_group(signal.SIGKILL)

    watchdog = threading.Timer(timeout_s, stop_group)
    watchdog.daemon = True
    watchdog.start()
    timers.append(watchdog)
    out_fd, err_fd = proc.stdout.fileno(), proc.stderr.fileno()
    chunks = {out_fd: [], err_fd: []}
    try:
        with selectors.DefaultSelector() as sel:
            for fd in chunks:
                sel.register(fd, selectors.EVENT_READ)
            while sel.get_map():
                for key, _ in sel.select():
                    data = os.read(key.fd, 1 << 16)
                    if data:
                        chunks[key.fd].append(data)
                    else:
                        sel.unregister(key.fd)
        # Wait for the exit without reaping, so that the watchdog can still
        # signal the group safely, then reap with the resource usage.
        os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOWAIT)
        with lock:
            state["exited"] = True
        for t in timers:
            t.cancel()
        _, status, usage = os.wait4(proc.pid, 0)
    except BaseException:
        # Ctrl-C or an internal error: do not leave the child running.
        kill_group()
        proc.wait()
        with lock:
            state["exited"] = True
        for t in timers:
            t.cancel()
        raise
    finally:
        proc.stdout.close()
        proc.stderr.close()
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)  # keeps Popen from reaping again
    return RunResult(wall_s=wall, cpu_s=usage.ru_utime + usage.ru_stime,
                     maxrss_kib=usage.ru_maxrss, exit_code=proc.returncode,
                     timed_out=state["timed_out"],
                     stdout=b"".join(chunks[out_fd]), stderr=b"".join(chunks[err_fd]),
                     user_s=usage.ru_utime, sys_s=usage.ru_stime)


def find_gnu_time():
    """Path of GNU time, or None when there is none on PATH."""
    path = shutil.which("time")
    if not path:
        return None
    try:
        out = subprocess.run([path, "--version"], stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return path if b"GNU" in out.stdout + out.stderr else None


def cpus_available():
    """The CPUs this process may run on: kerol's thread count without KEROL_THREADS."""
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def thread_env(threads):
    """The environment of a run with `threads` threads (None: KEROL_THREADS unset)."""
    env = dict(os.environ)
    env.pop("KEROL_THREADS", None)
    if threads is not None:
        env["KEROL_THREADS"] = str(threads)
    return env


class Runner:
    """Builds kerol's command line and runs it, directly or under GNU time."""

    def __init__(self, level, timeout_s, gnu_time, threads=None):
        self.level = level
        self.timeout_s = timeout_s
        self.gnu_time = gnu_time
        self.threads = threads   # KEROL_THREADS of every run; None leaves it unset

    def thread_count(self, threads="default"):
        threads = self.threads if threads == "default" else threads
        return cpus_available() if threads is None else threads

    def argv(self, kerol, puzzle):
        return [str(kerol), "-v", "-l", str(self.level), str(puzzle)]

    def timed(self, kerol, puzzle, threads="default"):
        threads = self.threads if threads == "default" else threads
        return run_child(self.argv(kerol, puzzle), self.timeout_s, env=thread_env(threads))

    def warmup(self, kerol, puzzle):
        """One untimed run; under GNU time its maxrss_kib is kerol's own peak.

        Returns the result and whether its memory figure is exact.
        """
        if not self.gnu_time:
            return self.timed(kerol, puzzle), False
        fd, report = tempfile.mkstemp(prefix="kerol-bench-", suffix=".rss")
        os.close(fd)
        try:
            # GNU time ignores SIGINT while its command runs, so SIGINT on a
            # timeout stops kerol alone, and time still reports its peak and
            # passes its CPU time on to us.
            result = run_child([self.gnu_time, "-f", "%M", "-o", report]
                               + self.argv(kerol, puzzle), self.timeout_s,
                               stop_signal=signal.SIGINT, env=thread_env(self.threads))
            lines = Path(report).read_text(errors="replace").split()
        finally:
            os.unlink(report)
        # GNU time exits with the child's status, or 128 + N after signal N.
        if result.exit_code > 128 and not result.timed_out:
            result.exit_code = -(result.exit_code - 128)
        if lines and lines[-1].isdigit():
            result.maxrss_kib = int(lines[-1])
            return result, True
        return result, False


# ---------------------------------------------------------------------------
# Reading kerol's output


def without_time_line(stdout):
    """stdout with the report's clock line left out (the rest is deterministic)."""
    return b"".join(line for line in stdout.splitlines(keepends=True)
                    if not line.startswith(TIME_LINE_PREFIX))


def report_value(stdout, prefix):
    for line in stdout.splitlines():
        if line.startswith(prefix):
            return line[len(prefix):].strip()
    return None


def allsteps(stdout):
    """The step total of the -v report, or None when there is no report."""
    value = report_value(stdout, ALLSTEPS_PREFIX)
    try:
        return int(value) if value is not None else None
    except ValueError:
        return None


def grid_size(stdout):
    """'W x H' from the report's answer line, or ''."""
    value = report_value(stdout, ANSWER_PREFIX)
    if value is None:
        return ""
    return value.split(b")")[0].decode("ascii", "replace").replace(" ", "")


def first_difference(a, b):
    """A one-line description of where two outputs first differ."""
    la, lb = a.splitlines(), b.splitlines()
    for i in range(max(len(la), len(lb))):
        x = la[i] if i < len(la) else b"<end of output>"
        y = lb[i] if i < len(lb) else b"<end of output>"
        if x != y:
            return f"line {i + 1}: {x[:60]!r} vs {y[:60]!r}"
    return "line ends differ"


def status_text(result):
    if result.timed_out:
        return "timeout"
    if result.exit_code < 0:
        try:
            return "CRASH " + signal.Signals(-result.exit_code).name
        except ValueError:
            return f"CRASH signal {-result.exit_code}"
    return str(result.exit_code)


# ---------------------------------------------------------------------------
# Formatting


def fmt_s(value):
    return "-" if value is None else f"{value:.4f}"


def fmt_ratio(value):
    if value is None:
        return "-"
    if value >= 100:
        return f"{value:.0f}"
    if value >= 10:
        return f"{value:.1f}"
    if value >= 0.1:
        return f"{value:.2f}"
    return f"{value:.3f}"


def fmt_int(value):
    return "-" if value is None else str(value)


def fmt_rate(steps, cpu_s):
    if steps is None or not cpu_s:
        return "-"
    return f"{steps / cpu_s:.0f}"


def geomean(values):
    values = [v for v in values if v and v > 0]
    if not values:
        return None
    return math.exp(sum(math.log(v) for v in values) / len(values))


class Table:
    """Rows printed as they come, in fixed-width columns."""

    def __init__(self, columns, out=sys.stdout):
        self.columns = columns   # (title, width, align) with align "<" or ">"
        self.out = out

    def row(self, values):
        cells = [f"{v:{align}{width}}" for v, (_, width, align) in zip(values, self.columns)]
        print("  ".join(cells).rstrip(), file=self.out, flush=True)

    def header(self):
        self.row([title for title, _, _ in self.columns])
        self.rule()

    def rule(self):
        self.row(["-" * width for _, width, _ in self.columns])


class CsvOut:
    """CSV rows written and flushed one by one, so an interrupted run keeps them."""

    def __init__(self, path, header):
        self.file = open(path, "w", newline="") if path else None
        self.writer = csv.writer(self.file) if self.file else None
        if self.writer:
            self.writer.writerow(header)

    def row(self, values):
        if self.writer:
            self.writer.writerow(["" if v is None else v for v in values])
            self.file.flush()

    def close(self):
        if self.file:
            self.file.close()


def csv_s(value):
    return None if value is None else f"{value:.6f}"


def csv_rate(steps, cpu_s):
    return None if steps is None or not cpu_s else f"{steps / cpu_s:.1f}"


# ---------------------------------------------------------------------------
# Inputs


def die(message):
    """Ends the harness for a usage error: status 2, as argparse does."""
    print(f"run_bench: {message}", file=sys.stderr)
    sys.exit(2)


def collect_puzzles(paths):
    """Every *.txt of the given folders, sorted per folder; files are taken as they are."""
    puzzles = []
    for path in paths:
        if path.is_dir():
            puzzles.extend(sorted(path.glob("*.txt")))
        elif path.is_file():
            puzzles.append(path)
        else:
            die(f"no such folder or file: {path}")
    return puzzles


def load_peer(path):
    """puzzle name -> peer CPU seconds, or None where the peer has no time."""
    peer = {}
    with open(path, newline="") as f:
        rows = csv.reader(line for line in f if line.strip() and not line.startswith("#"))
        for row in rows:
            if not row or row[0].strip() == "puzzle":
                continue
            value = row[1].strip() if len(row) > 1 else ""
            try:
                peer[row[0].strip()] = float(value) if value else None
            except ValueError:
                die(f"{path}: bad CPU time {value!r} for {row[0]}")
    return peer


def shown(path):
    """A path as the user would type it: relative to the current folder when near it."""
    absolute = Path(path).resolve()
    relative = os.path.relpath(absolute)
    return relative if not relative.startswith(os.path.join("..", "..")) else str(absolute)


def check_binary(path, what):
    if not (path.is_file() and os.access(path, os.X_OK)):
        die(f"{what} not found at {path}\n{BUILD_HINT}")


def parse_args(argv):
    p = argparse.ArgumentParser(
        description="Benchmark kerol over folders of *.txt puzzles.",
        epilog="Defaults are relative to the repository root. Exit status: 0 fine, "
               "1 on a crash or an output mismatch, 2 on a usage error.")
    p.add_argument("folders", nargs="*", type=Path,
                   help="folders of *.txt puzzles (default: ../shared/corpus/real and "
                        "../shared/corpus/generated, those that exist; examples/ when "
                        "neither does)")
    p.add_argument("--kerol", type=Path, default=DEFAULT_KEROL, metavar="PATH",
                   help="kerol binary (default: build/release/src/kerol)")
    p.add_argument("--level", type=int, default=9, metavar="N",
                   help="trial depth limit passed as -l (0..9, default 9)")
    p.add_argument("--runs", type=int, default=5, metavar="N", help="timed runs per puzzle (default 5)")
    p.add_argument("--timeout", type=float, default=60.0, metavar="S",
                   help="seconds before a run is killed (default 60)")
    p.add_argument("--csv", type=Path, metavar="FILE", help="also write the rows to this CSV file")
    p.add_argument("--peer", type=Path, metavar="CSV",
                   help="CSV of puzzle,peer_cpu_s (default: ../shared/bench/peer-cpu.csv "
                        "when present)")
    p.add_argument("--no-peer", action="store_true", help="leave out the peer columns")
    p.add_argument("--ab", type=Path, metavar="OTHER_KEROL",
                   help="A/B mode: compare OTHER_KEROL (B) against --kerol (A)")
    p.add_argument("--check", action="store_true",
                   help="check mode: time 'kerolkit check' per puzzle, beside the peer's verdict "
                        "and CPU time from --check-peer")
    p.add_argument("--kerolkit", type=Path, default=DEFAULT_KEROLKIT, metavar="PATH",
                   help="kerolkit binary for --check (default: build/release/src/kerolkit)")
    p.add_argument("--check-peer", type=Path, default=DEFAULT_PEER_CHECK, metavar="CSV",
                   help="CSV of puzzle,verdict,cpu_s for --check (default: "
                        "../shared/bench/peer-check.csv, when present)")
    p.add_argument("--threads", type=int, metavar="N",
                   help="run kerol with KEROL_THREADS=N (default: unset, every CPU)")
    p.add_argument("--threads-ab", action="store_true",
                   help="A/B mode: --kerol with all threads (A) against KEROL_THREADS=1 (B)")
    args = p.parse_args(argv)
    if args.threads is not None and args.threads < 1:
        p.error("--threads must be at least 1")
    if args.threads_ab and args.ab:
        p.error("--threads-ab and --ab exclude each other")
    if not 0 <= args.level <= 9:
        p.error("--level must be 0 to 9")
    if args.runs < 1:
        p.error("--runs must be at least 1")
    if args.timeout <= 0:
        p.error("--timeout must be positive")
    return args


# ---------------------------------------------------------------------------
# Plain mode: one binary, optionally against the peer's CPU times


@dataclass
class PuzzleResult:
    name: str
    size: str = ""
    status: str = ""
    wall_s: float = None       # medians of the timed runs
    cpu_s: float = None
    cpu_at_kill_s: float = None  # CPU used by a run that timed out
    maxrss_kib: int = None
    rss_exact: bool = False
    steps: int = None
    notes: list = field(default_factory=list)


def bench_puzzle(runner, kerol, puzzle, runs):
    res = PuzzleResult(name=puzzle.stem)
    first, res.rss_exact = runner.warmup(kerol, puzzle)
    res.maxrss_kib = first.maxrss_kib
    res.size = grid_size(first.stdout)
    res.status = status_text(first)
    if first.timed_out:
        res.cpu_at_kill_s = first.cpu_s
        return res
    reference = without_time_line(first.stdout)
    res.steps = allsteps(first.stdout)
    timed = []
    for _ in range(runs):
        r = runner.timed(kerol, puzzle)
        if r.timed_out:
            # Slower than the warm-up by more than the timeout allows: report it.
            res.status = "timeout"
            res.cpu_at_kill_s = r.cpu_s
            res.notes.append("a timed run timed out after the warm-up did not")
            return res
        if status_text(r) != status_text(first):
            res.notes.append(f"NONDETERMINISTIC: exit {status_text(r)} after "
                             f"{status_text(first)} in the warm-up")
        elif without_time_line(r.stdout) != reference:
            res.notes.append("NONDETERMINISTIC: run output differs from the warm-up's, "
                             + first_difference(reference, without_time_line(r.stdout)))
        if not res.rss_exact:
            res.maxrss_kib = max(res.maxrss_kib, r.maxrss_kib)
        timed.append(r)
    res.wall_s = statistics.median(r.wall_s for r in timed)
    res.cpu_s = statistics.median(r.cpu_s for r in timed)
    return res


def run_plain(args, puzzles, runner, peer):
    name_w = max([len("total (000 timed)")] + [len(p.stem) for p in puzzles])
    columns = [("puzzle", name_w, "<"), ("size", 7, ">"), ("thr", 3, ">"), ("status", 7, "<"),
               ("wall_s", 9, ">"), ("cpu_s", 9, ">"), ("rss_KiB", 8, ">"),
               ("steps", 10, ">"), ("steps/s", 10, ">")]
    if peer is not None:
        columns += [("peer_cpu_s", 10, ">"), ("kerol/peer", 10, ">")]
    table = Table(columns)
    header = ["puzzle", "size", "threads", "status", "wall_s", "cpu_s", "maxrss_kib", "rss_exact",
              "steps", "steps_per_s"]
    if peer is not None:
        header += ["peer_cpu_s", "ratio_kerol_peer"]
    out = CsvOut(args.csv, header)

    floor = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    threads = runner.thread_count()
    print(f"kerol: {shown(args.kerol)}   -v -l {args.level}   runs: {args.runs} "
          f"(+1 warm-up)   timeout: {args.timeout:g} s   threads: {threads}"
          + ("" if runner.threads is not None else " (every CPU; KEROL_THREADS unset)"))
    if runner.gnu_time:
        print(f"rss_KiB: peak of the warm-up run under {runner.gnu_time}")
    else:
        print(f"rss_KiB: ru_maxrss of the child; GNU time not found, so values up to "
              f"this harness's own size (about {floor} KiB) are marked '<='")
    if peer is not None:
        print(f"peer: {shown(args.peer)}   ('unsolved': the peer has no time for the puzzle; "
              f"'>': kerol timed out, ratio is a lower bound)")
    print()
    table.header()

    results, interrupted = [], False
    try:
        for puzzle in puzzles:
            res = bench_puzzle(runner, args.kerol, puzzle, args.runs)
            results.append(res)
            if res.rss_exact:
                rss = fmt_int(res.maxrss_kib)
            else:
                floor = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
                rss = ("<=" if res.maxrss_kib <= floor else "") + fmt_int(res.maxrss_kib)
            row = [res.name, res.size, str(threads), res.status, fmt_s(res.wall_s), fmt_s(res.cpu_s),
                   rss, fmt_int(res.steps), fmt_rate(res.steps, res.cpu_s)]
            csv_row = [res.name, res.size, threads, res.status, csv_s(res.wall_s), csv_s(res.cpu_s),
                       res.maxrss_kib, int(res.rss_exact), res.steps,
                       csv_rate(res.steps, res.cpu_s)]
            if peer is not None:
                p = peer.get(res.name, "missing")
                ratio = None
                if p is None:
                    row.append("unsolved")
                elif p == "missing":
                    row.append("-")
                else:
                    row.append(fmt_s(p))
                if isinstance(p, float) and p > 0:
                    if res.cpu_s is not None:
                        ratio = res.cpu_s / p
                        row.append(fmt_ratio(ratio))
                    elif res.cpu_at_kill_s is not None:
                        row.append(">" + fmt_ratio(res.cpu_at_kill_s / p))
                    else:
                        row.append("-")
                else:
                    row.append("-")
                csv_row += [None if not isinstance(p, float) else p,
                            None if ratio is None else f"{ratio:.4f}"]
            table.row(row)
            for note in res.notes:
                print(f"    !!! {res.name}: {note}", flush=True)
            out.row(csv_row)
    except KeyboardInterrupt:
        interrupted = True
        print("\ninterrupted: summary of the puzzles finished so far")
    finally:
        out.close()

    table.rule()
    done = [r for r in results if r.cpu_s is not None]
    total_wall = sum(r.wall_s for r in done)
    total_cpu = sum(r.cpu_s for r in done)
    total_steps = sum(r.steps for r in done if r.steps is not None)
    peak = max((r.maxrss_kib for r in results if r.maxrss_kib is not None), default=None)
    floor = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    hidden = peak is not None and peak <= floor and not all(r.rss_exact for r in results)
    summary = [f"total ({len(done)} timed)", "", "", "", fmt_s(total_wall), fmt_s(total_cpu),
               ("<=" if hidden else "") + fmt_int(peak), str(total_steps),
               fmt_rate(total_steps, total_cpu)]
    if peer is not None:
        summary += [fmt_s(sum(peer[r.name] for r in done if peer.get(r.name))), ""]
    table.row(summary)
    print()

    counts = {}
    for r in results:
        counts[r.status] = counts.get(r.status, 0) + 1
    labels = {"0": "solved", "1": "no answer / contradiction", "2": "rejected",
              "timeout": "timed out"}
    print("status: " + ", ".join(f"{labels.get(s, s)} {n}" for s, n in sorted(counts.items())))
    print(f"overall: {total_steps} steps in {total_cpu:.4f} s CPU = "
          f"{fmt_rate(total_steps, total_cpu)} steps/s")
    if peer is not None:
        peer_summary(results, peer)

    crashed = [r for r in results if r.status.startswith("CRASH")]
    odd = [r for r in results if any(n.startswith("NONDETERMINISTIC") for n in r.notes)]
    if crashed:
        print(f"!!! {len(crashed)} puzzle(s) crashed: " + ", ".join(r.name for r in crashed))
    if odd:
        print(f"!!! {len(odd)} puzzle(s) printed different results on different runs: "
              + ", ".join(r.name for r in odd))
    if interrupted:
        return 130
    return 1 if crashed or odd else 0


def peer_summary(results, peer):
    """How kerol compares with the peer, over the puzzles kerol solved or timed out on."""
    slower, faster, ratios = [], [], []
    only_kerol, neither, only_peer, no_answer, no_peer = 0, 0, 0, 0, 0
    for r in results:
        if r.name not in peer:
            no_peer += 1
            continue
        p = peer[r.name]
        if r.status == "timeout":
            if p is None:
                neither += 1
            else:
                only_peer += 1
                slower.append(r.name)
        elif r.status != "0":
            no_answer += 1      # no picture: its time says nothing about speed
        elif p is None:
            only_kerol += 1
        else:
            ratio = r.cpu_s / p if p > 0 else math.inf
            ratios.append(ratio)
            (slower if ratio > 1 else faster).append(r.name)
    print(f"vs peer: kerol slower on {len(slower)} puzzle(s) "
          f"(of which {only_peer} timed out where the peer has a time), "
          f"faster or equal on {len(faster)}")
    gm = geomean([x for x in ratios if math.isfinite(x)])
    if gm is not None:
        print(f"         geometric mean kerol/peer over the {len(ratios)} puzzle(s) both solved: "
              f"{fmt_ratio(gm)}")
    if only_kerol or neither:
        print(f"         the peer has no time for {only_kerol + neither} puzzle(s): "
              f"kerol solved {only_kerol}, timed out on {neither}")
    if no_answer:
        print(f"         left out: {no_answer} puzzle(s) that kerol ended without a picture")
    if no_peer:
        print(f"         not in the peer file: {no_peer} puzzle(s)")


# ---------------------------------------------------------------------------
# A/B mode: two binaries, alternately


@dataclass
class AbResult:
    name: str
    status_a: str = ""
    status_b: str = ""
    cpu_a: float = None
    cpu_b: float = None
    wall_a: float = None
    wall_b: float = None
    steps_a: int = None
    steps_b: int = None
    same: bool = True
    differences: list = field(default_factory=list)
    mismatches: dict = field(default_factory=dict)  # what differs -> runs that show it

    @property
    def compared(self):
        return self.cpu_a is not None and self.cpu_b is not None

    @property
    def ratio(self):
        if self.cpu_a and self.cpu_b is not None:
            return self.cpu_b / self.cpu_a
        return None

    @property
    def wall_ratio(self):
        if self.wall_a and self.wall_b is not None:
            return self.wall_b / self.wall_a
        return None


def ab_puzzle(runner, side_a, side_b, puzzle, runs):
    """side_a, side_b: (kerol binary, KEROL_THREADS or None) of each side."""
    res = AbResult(name=puzzle.stem)
    a_runs, b_runs = [], []
    reference = None        # (status, stdout) of the first A run
    for i in range(runs):
        for side, (kerol, threads), bucket in (("A", side_a, a_runs), ("B", side_b, b_runs)):
            r = runner.timed(kerol, puzzle, threads)
            if side == "A":
                res.status_a = status_text(r)
            else:
                res.status_b = status_text(r)
            if r.timed_out:
                continue
            bucket.append(r)
            got = (status_text(r), without_time_line(r.stdout))
            if reference is None:
                reference = got
            elif got != reference:
                res.same = False
                what = (f"exit {reference[0]} vs {got[0]}" if got[0] != reference[0]
                        else first_difference(reference[1], got[1]))
                res.mismatches.setdefault(what, []).append(f"{side}{i + 1}")
        if len(a_runs) <= i or len(b_runs) <= i:
            break           # a side timed out: further runs would only repeat that
    if a_runs:
        res.cpu_a = statistics.median(r.cpu_s for r in a_runs)
        res.wall_a = statistics.median(r.wall_s for r in a_runs)
        res.steps_a = allsteps(a_runs[0].stdout)
    if b_runs:
        res.cpu_b = statistics.median(r.cpu_s for r in b_runs)
        res.wall_b = statistics.median(r.wall_s for r in b_runs)
        res.steps_b = allsteps(b_runs[0].stdout)
    for what, which in res.mismatches.items():
        res.differences.append(f"run(s) {', '.join(which)} differ from A1: {what}")
    if (res.status_a == "timeout") != (res.status_b == "timeout"):
        res.differences.append(f"only {'A' if res.status_a == 'timeout' else 'B'} timed out")
    return res


def run_ab(args, puzzles, runner):
    name_w = max([len("puzzle")] + [len(p.stem) for p in puzzles])
    table = Table([("puzzle", name_w, "<"), ("thr A", 5, ">"), ("thr B", 5, ">"),
                   ("st A", 7, "<"), ("st B", 7, "<"),
                   ("cpu_A_s", 9, ">"), ("cpu_B_s", 9, ">"), ("B/A", 6, ">"),
                   ("wall_A_s", 9, ">"), ("wall_B_s", 9, ">"), ("wB/wA", 6, ">"), ("steps", 10, ">"),
                   ("output", 8, "<")])
    out = CsvOut(args.csv, ["puzzle", "threads_a", "threads_b", "status_a", "status_b", "cpu_a_s",
                            "cpu_b_s", "ratio_b_a", "wall_a_s", "wall_b_s", "wall_ratio_b_a",
                            "steps_a", "steps_b", "same_output"])
    if args.threads_ab:
        side_a, side_b = (args.kerol, None), (args.kerol, 1)
    else:
        side_a, side_b = (args.kerol, runner.threads), (args.ab, runner.threads)
    thr_a, thr_b = runner.thread_count(side_a[1]), runner.thread_count(side_b[1])
    print(f"A: {shown(side_a[0])}   threads: {thr_a}\nB: {shown(side_b[0])}   threads: {thr_b}")
    print(f"-v -l {args.level}   runs: {args.runs} per binary, alternating A, B   "
          f"timeout: {args.timeout:g} s\n")
    table.header()
    results, interrupted = [], False
    try:
        for puzzle in puzzles:
            res = ab_puzzle(runner, side_a, side_b, puzzle, args.runs)
            results.append(res)
            steps = fmt_int(res.steps_a) if res.steps_a == res.steps_b else (
                f"{fmt_int(res.steps_a)}/{fmt_int(res.steps_b)}")
            table.row([res.name, str(thr_a), str(thr_b), res.status_a, res.status_b, fmt_s(res.cpu_a),
                       fmt_s(res.cpu_b), fmt_ratio(res.ratio), fmt_s(res.wall_a), fmt_s(res.wall_b),
                       fmt_ratio(res.wall_ratio), steps,
                       ("same" if res.compared else "-") if res.same else "MISMATCH"])
            for d in res.differences:
                print(f"    !!! {res.name}: {d}", flush=True)
            out.row([res.name, thr_a, thr_b, res.status_a, res.status_b, csv_s(res.cpu_a),
                     csv_s(res.cpu_b), None if res.ratio is None else f"{res.ratio:.4f}",
                     csv_s(res.wall_a), csv_s(res.wall_b),
                     None if res.wall_ratio is None else f"{res.wall_ratio:.4f}",
                     res.steps_a, res.steps_b,
                     0 if not res.same else (1 if res.compared else None)])
    except KeyboardInterrupt:
        interrupted = True
        print("\ninterrupted: summary of the puzzles finished so far")
    finally:
        out.close()

    table.rule()
    both = [r for r in results if r.ratio is not None]
    cpu_a = sum(r.cpu_a for r in both)
    cpu_b = sum(r.cpu_b for r in both)
    print()
    print(f"puzzles timed on both sides: {len(both)} of {len(results)}")
    if both:
        print(f"total CPU over those: A {cpu_a:.4f} s, B {cpu_b:.4f} s, "
              f"B/A {fmt_ratio(cpu_b / cpu_a) if cpu_a else '-'}")
        print(f"geometric mean of B/A: {fmt_ratio(geomean([r.ratio for r in both]))} "
              f"over {len(both)} puzzle(s)")
        slow = [r for r in both if r.cpu_a >= SLOW_CPU_S]
        if slow:
            print(f"geometric mean of B/A: {fmt_ratio(geomean([r.ratio for r in slow]))} "
                  f"over the {len(slow)} puzzle(s) where A takes {SLOW_CPU_S:g} s CPU or more")
        print(f"B faster on {sum(r.ratio < 1 for r in both)}, "
              f"slower on {sum(r.ratio > 1 for r in both)}")
        walls = [r for r in both if r.wall_ratio is not None]
        print(f"geometric mean of wall B/A: {fmt_ratio(geomean([r.wall_ratio for r in walls]))} "
              f"over {len(walls)} puzzle(s)")
        slow = [r for r in walls if r.wall_b >= 0.05]
        if slow:
            print(f"geometric mean of wall B/A: {fmt_ratio(geomean([r.wall_ratio for r in slow]))} "
                  f"over the {len(slow)} puzzle(s) where B takes 0.05 s wall or more; "
                  f"lowest {fmt_ratio(min(r.wall_ratio for r in slow))}")
    timeouts = [r.name for r in results if "timeout" in (r.status_a, r.status_b)]
    if timeouts:
        print(f"timed out (A or B): {len(timeouts)}: " + ", ".join(timeouts))
    mismatched = [r for r in results if not r.same]
    if mismatched:
        print()
        print("!" * 72)
        print(f"!!! OUTPUT MISMATCH on {len(mismatched)} puzzle(s): the two binaries, or two "
              "runs, printed different results.")
        print("!!! A speed change must never change results.")
        for r in mismatched:
            for what, which in r.mismatches.items():
                print(f"!!!   {r.name}: run(s) {', '.join(which)} differ from A1: {what}")
        print("!" * 72)
    else:
        print("outputs: identical apart from the time line on every run that finished")
    if interrupted:
        return 130
    return 1 if mismatched else 0


# ---------------------------------------------------------------------------


# ---------------------------------------------------------------------------
# Check mode: kerolkit's uniqueness check against the peer's verdicts and times

# The peer's verdict words in ours.
PEER_VERDICTS = {"trivial unique logical": "line", "unique logical": "line", "unique": "unique",
                 "multiple": "multiple", "contradiction": "none"}


def peer_verdict(text):
    """Our verdict for the peer's, or None where it did not decide."""
    if text.startswith("unique depth-"):
        return "unique"
    return PEER_VERDICTS.get(text)


def load_peer_check(path):
    """puzzle name -> (peer verdict text, CPU seconds or None)."""
    peer = {}
    with open(path, newline="") as f:
        for row in csv.reader(line for line in f if line.strip() and not line.startswith("#")):
            if not row or row[0].strip() == "puzzle":
                continue
            verdict = row[1].strip() if len(row) > 1 else ""
            cpu = row[2].strip() if len(row) > 2 else ""
            peer[row[0].strip()] = (verdict, float(cpu) if cpu else None)
    return peer


def run_check_mode(args, puzzles):
    peer = load_peer_check(args.check_peer) if args.check_peer.is_file() and not args.no_peer else {}
    table = Table([("puzzle", 44, "<"), ("verdict", 9, "<"), ("peer verdict", 22, "<"), ("agree", 6, "<"),
                   ("cpu_s", 9, ">"), ("peer_cpu_s", 10, ">"), ("ratio", 8, ">")])
    table.header()
    csv_out = CsvOut(args.csv, ["puzzle", "verdict", "peer_verdict", "agree", "cpu_s", "peer_cpu_s",
                                "ratio"]) if args.csv else None
    ratios, slower, timeouts, disagree, crashed = [], [], [], [], []
    for puzzle in puzzles:
        name = puzzle.stem
        cpus, verdict = [], "?"
        for _ in range(args.runs):
            result = run_child([str(args.kerolkit), "check", "-j", "1", str(puzzle)], args.timeout)
            if result.timed_out:
                verdict = "killed"
                break
            fields = result.stdout.decode(errors="replace").rstrip("\n").split("\t")
            verdict = fields[1] if len(fields) > 1 else "?"
            if result.exit_code not in (0, 1, 2) or verdict == "?":
                crashed.append(name)
                break
            cpus.append(result.cpu_s)
            if verdict == "timeout":
                break
        cpu = statistics.median(cpus) if cpus else None
        peer_text, peer_cpu = peer.get(name, ("", None))
        expected = peer_verdict(peer_text)
        agree = "" if expected is None else ("yes" if expected == verdict else "NO")
        if agree == "NO":
            disagree.append(name)
        if verdict in ("timeout", "killed"):
            timeouts.append(name)
        ratio = cpu / peer_cpu if cpu is not None and peer_cpu and expected is not None else None
        if ratio is not None:
            ratios.append((ratio, name))
            if ratio > 1:
                slower.append((ratio, name))
        row = [name, verdict, peer_text or "-", agree or "-", fmt_s(cpu), fmt_s(peer_cpu), fmt_ratio(ratio)]
        table.row(row)
        if csv_out:
            csv_out.row([name, verdict, peer_text, agree, csv_s(cpu), csv_s(peer_cpu),
                         "" if ratio is None else f"{ratio:.4f}"])
    table.rule()
    if csv_out:
        csv_out.close()
    decided = sum(1 for p in puzzles if peer_verdict(peer.get(p.stem, ("", None))[0]) is not None)
    print(f"verdicts: {decided - len(disagree)} of {decided} puzzles the peer decided agree"
          + (f"; differ: {', '.join(disagree)}" if disagree else ""))
    if ratios:
        print(f"CPU against the peer: geometric mean of ratios {geomean([r for r, _ in ratios]):.3f} "
              f"over {len(ratios)} puzzles")
        worst = sorted(ratios, reverse=True)[:5]
        print("worst five: " + ", ".join(f"{n} {r:.2f}" for r, n in worst))
        print(f"slower than the peer on {len(slower)} puzzles"
              + (": " + ", ".join(n for _, n in sorted(slower, reverse=True)) if slower else ""))
    print("timeouts: " + (", ".join(timeouts) if timeouts else "none"))
    return 1 if disagree or crashed else 0


def main(argv):
    args = parse_args(argv)
    if args.check:
        check_binary(args.kerolkit, "kerolkit")
        folders = args.folders or [f for f in DEFAULT_FOLDERS if f.is_dir()]
        if not folders:
            die("no puzzle folders given, and the shared corpus is not present")
        return run_check_mode(args, collect_puzzles(folders))
    check_binary(args.kerol, "kerol")
    if args.ab:
        check_binary(args.ab, "the B binary (--ab)")
    ab_mode = bool(args.ab) or args.threads_ab
    folders = args.folders or [f for f in DEFAULT_FOLDERS if f.is_dir()]
    if not folders:
        # A fresh clone without the shared corpus beside it: the examples
        # still give a quick, complete run of the harness.
        print("run_bench: the shared corpus (../shared/corpus/real, ../shared/corpus/generated) "
              f"is not present; timing the puzzles of {shown(EXAMPLES_FOLDER)}{os.sep} instead",
              file=sys.stderr)
        folders = [EXAMPLES_FOLDER]
    puzzles = collect_puzzles(folders)
    if not puzzles:
        die("no *.txt puzzles in " + ", ".join(map(str, folders)))

    peer = None
    if not args.no_peer and not ab_mode:
        if args.peer is None and DEFAULT_PEER.is_file():
            args.peer = DEFAULT_PEER
        if args.peer is not None:
            if not args.peer.is_file():
                die(f"no such peer CSV: {args.peer}")
            peer = load_peer(args.peer)

    # GNU time is only needed for the memory figure of plain mode.
    runner = Runner(args.level, args.timeout, None if ab_mode else find_gnu_time(), args.threads)
    if ab_mode:
        return run_ab(args, puzzles, runner)
    return run_plain(args, puzzles, runner, peer)


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except BrokenPipeError:
        # The reader of our output went away (as with "| head"): stop quietly.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit(1)
