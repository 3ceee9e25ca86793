#!/usr/bin/env python3
"""Writes benchmark puzzles: random pictures of large coloured blobs.

Each picture is 50 to 95 cells a side with 2 to 7 colours: blobs of up to
six letter colours, drawn over each other on a blank ground, with a black
outline along every edge of a blob, as in drawings.  Only pictures that line
logic alone leaves unfinished ("kerol -e") and on which a trial search of
level 1 ("kerol -v -l 1") takes at least --min-steps steps are kept, so that
every puzzle exercises the line steps of the trial search on long lines of
several colours.  A random picture may have more than one answer: the level-1
search may then stop with cells open, and deeper levels may take very long.
Benchmark these puzzles at level 1:

    python3 bench/gen_blobs.py OUT_FOLDER [--count N] [--seed S] [--min-steps N] [--kerol PATH]
    python3 bench/run_bench.py --level 1 --threads 1 OUT_FOLDER

The pictures depend only on the seed; which of them are kept depends on the
kerol binary's step counts, which every build must keep.  The folder is
created if needed; files are named blobs-<seed>-<index>-<W>x<H>-<C>c.txt.

Only the Python standard library is used.
"""

import argparse
import math
import random
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run_bench  # noqa: E402  (the default binary and the child runner)

LETTERS = "abcdef"
PALETTE = ["#c0392b", "#2e86c1", "#27ae60", "#f1c40f", "#8e44ad", "#e67e22"]
BLANK = "."
BLACK = "#"


def paint(rng, width, height, colours):
    """A picture as a list of rows of cell characters: blobs of the letter
    colours drawn over each other, every cell on a blob's edge (next to the
    ground or to another colour) black, as in drawings with outlines."""
    grid = [[BLANK] * width for _ in range(height)]
    symbols = list(LETTERS[:colours - 1])
    side = min(width, height)
    for b in range(12):
        symbol = symbols[b % len(symbols)]
        cx, cy = rng.uniform(0, width), rng.uniform(0, height)
        rx, ry = rng.uniform(0.1, 0.3) * side, rng.uniform(0.1, 0.3) * side
        angle = rng.uniform(0, math.pi)
        # A ragged edge: the radius varies with the direction.
        waves = [(rng.uniform(0, 0.1), rng.randint(2, 9), rng.uniform(0, 2 * math.pi)) for _ in range(4)]
        cos_a, sin_a = math.cos(angle), math.sin(angle)
        reach = 1.4 * max(rx, ry)
        for y in range(max(0, int(cy - reach)), min(height, int(cy + reach) + 1)):
            for x in range(max(0, int(cx - reach)), min(width, int(cx + reach) + 1)):
                dx, dy = x + 0.5 - cx, y + 0.5 - cy
                u = (dx * cos_a + dy * sin_a) / rx
                v = (-dx * sin_a + dy * cos_a) / ry
                theta = math.atan2(v, u)
                edge = 1.0 + sum(a * math.sin(f * theta + p) for a, f, p in waves)
                if u * u + v * v <= edge * edge:
                    grid[y][x] = symbol
    outlined = [row[:] for row in grid]
    for y in range(height):
        for x in range(width):
            c = grid[y][x]
            if c == BLANK:
                continue
            for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if not (0 <= nx < width and 0 <= ny < height) or grid[ny][nx] != c:
                    outlined[y][x] = BLACK
                    break
    return outlined


def crop(grid):
    """The picture without empty border lines; None if an empty line is left inside."""
    rows = [y for y, row in enumerate(grid) if any(c != BLANK for c in row)]
    if not rows:
        return None
    grid = grid[rows[0]:rows[-1] + 1]
    cols = [x for x in range(len(grid[0])) if any(row[x] != BLANK for row in grid)]
    grid = [row[cols[0]:cols[-1] + 1] for row in grid]
    if any(all(c == BLANK for c in row) for row in grid):
        return None
    if any(all(row[x] == BLANK for row in grid) for x in range(len(grid[0]))):
        return None
    return grid


def clues(cells):
    """Clue text of one line: its runs, a colour letter before each non-black one."""
    out = []
    run, symbol = 0, BLANK
    for c in list(cells) + [BLANK]:
        if c == symbol:
            run += 1
            continue
        if symbol != BLANK:
            out.append(("" if symbol == BLACK else symbol) + str(run))
        run, symbol = 1, c
    return " ".join(out)


def puzzle_text(grid, title):
    width, height = len(grid[0]), len(grid)
    used = sorted({c for row in grid for c in row if c not in (BLANK, BLACK)})
    lines = [f"# {title}", f"# size: {width} columns x {height} rows, {len(used) + 1} colour(s)"]
    if used:
        lines.append("color: " + " ".join(f"{c}={PALETTE[LETTERS.index(c)]}" for c in used))
    lines += [clues(row) for row in grid]
    lines.append(":")
    lines += [clues([row[x] for row in grid]) for x in range(width)]
    return "\n".join(lines) + "\n"


def level_one_steps(kerol, path):
    """The steps of a level-1 run on a picture that line logic alone leaves
    unfinished; 0 for any other picture."""
    lines_only = subprocess.run([str(kerol), "-e", "-n", str(path)], capture_output=True, timeout=120)
    if b"no answer" not in lines_only.stdout + lines_only.stderr:
        return 0
    trials = subprocess.run([str(kerol), "-v", "-l", "1", str(path)], capture_output=True, timeout=120)
    if trials.returncode not in (0, 1):
        return 0
    return run_bench.allsteps(trials.stdout) or 0


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("folder", type=Path)
    p.add_argument("--count", type=int, default=8, metavar="N")
    p.add_argument("--seed", type=int, default=1, metavar="S")
    p.add_argument("--min-steps", type=int, default=50000, metavar="N",
                   help="keep only pictures whose level-1 run takes at least N steps")
    p.add_argument("--kerol", type=Path, default=run_bench.DEFAULT_KEROL, metavar="PATH")
    args = p.parse_args(argv)
    run_bench.check_binary(args.kerol, "kerol")
    args.folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(args.seed)
    kept = tried = 0
    while kept < args.count:
        tried += 1
        if tried > 200 * args.count:
            run_bench.die(f"only {kept} of {args.count} pictures were kept after {tried - 1} tries")
        width, height, colours = rng.randint(50, 95), rng.randint(50, 95), rng.randint(2, 7)
        grid = crop(paint(rng, width, height, colours))
        if grid is None or len(grid) < 50 or len(grid[0]) < 50:
            continue
        used = len({c for row in grid for c in row if c != BLANK})
        name = f"blobs-{args.seed}-{kept}-{len(grid[0])}x{len(grid)}-{used}c.txt"
        path = args.folder / name
        path.write_text(puzzle_text(grid, f"random blobs, seed {args.seed}, try {tried}"))
        steps = level_one_steps(args.kerol, path)
        if steps >= args.min_steps:
            kept += 1
            print(f"{name}  {steps} steps", flush=True)
        else:
            path.unlink()
    print(f"{kept} puzzles kept of {tried} pictures", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
