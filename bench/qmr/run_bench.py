#!/usr/bin/env python3
"""Text engine speed against the classic tools, in one run.

For each size (default 100,000, 1,000,000 and 10,000,000 lines of
code-like text, about 40 bytes a line) it writes a base, a variant with 1%
scattered changes, inserts and deletions plus one moved block of 50 lines,
and two contributors whose edits (0.5% each) lie apart from each other.
Then, in rounds whose order rotates:

  compare   vexa_kestrin -diff_format base variant    against GNU diff
  merge     vexa_kestrin -abort -out ... base mine theirs against diff3 -m
  library   the diff class library's merge session (bin/dcl_bench
            --session) on the same three files, every point resolved with
            its default and the result written, against that same
            vexa_kestrin -out run

and once more with VEXA_THREADS=1, whose outputs must be the same bytes.
It prints, per size, the medians of wall time, processor time (user +
system) and peak resident memory, the medians of the ratios of paired runs
(the two runs of a round), and how the time grows from the smallest size to
the largest. The machine's load is
printed with them: on a shared machine wall times wander, processor times
less so.

Usage: run_bench.py [--sizes 100000,1000000,10000000] [--runs 5]
                    [--build build] [--work directory] [--cpus 6,7]
"""
import argparse
import filecmp
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

WORDS = ["int", "char", "return", "if", "else", "for", "while", "static", "const", "void",
         "count", "index", "buffer", "length", "result", "session", "record", "table", "next"]


def code_line(rng, i):
    kind = rng.random()
    indent = "    " * rng.randint(0, 3)
    if kind < 0.08:
        return ""
    if kind < 0.16:
        return indent + "}"
    if kind < 0.22:
        return indent + "{"
    a, b, c, d = rng.choice(WORDS), rng.choice(WORDS), rng.choice(WORDS), rng.choice(WORDS)
    return f"{indent}{a} {b}_{i % 9973} = {c}_{d}({rng.randint(0, 999)}, {b});"


def write_lines(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_inputs(directory, n, seed=1):
    """base, variant (for the comparison), mine and theirs (for the merge)."""
    rng = random.Random(seed)
    base = [code_line(rng, i) for i in range(n)]
    variant = []
    for i, line in enumerate(base):
        r = rng.random()
        if r < 0.0033:
            variant.append(code_line(rng, i + n) + " /* changed */")
        elif r < 0.0066:
            variant.append(line)
            variant.append(code_line(rng, i + 2 * n) + " /* new */")
        elif r < 0.01:
            continue
        else:
            variant.append(line)
    # One block of 50 lines moved from a third of the way to two thirds.
    start = len(variant) // 3
    block = variant[start:start + 50]
    del variant[start:start + 50]
    to = 2 * len(variant) // 3
    variant[to:to] = block
    # Merge contributors: every 100 lines one of them edits one line
    # (alternating), so that edits of the two never touch.
    mine, theirs = list(base), list(base)
    for i in range(50, n, 100):
        side = mine if (i // 100) % 2 else theirs
        kind = rng.random()
        if kind < 0.5:
            side[i] = code_line(rng, i + 3 * n) + " /* edited */"
        elif kind < 0.75:
            side[i] = side[i] + "\n" + code_line(rng, i + 4 * n) + " /* added */"
        else:
            side[i] = None
    paths = {}
    for name, lines in (("base", base), ("variant", variant), ("mine", [l for l in mine if l is not None]),
                        ("theirs", [l for l in theirs if l is not None])):
        paths[name] = os.path.join(directory, name + ".txt")
        write_lines(paths[name], lines)
    return paths


def measure(argv, env=None, stdout=None):
    """Wall time, processor time (user + system) and peak resident memory
    (MiB) of one run. The run goes through /usr/bin/time for its peak memory
    (a child started straight from here would count this script's); the
    times come from wait4 in microseconds."""
    out = stdout if stdout is not None else subprocess.DEVNULL
    start = time.perf_counter()
    p = subprocess.Popen(PIN + ["/usr/bin/time", "-f", "%M"] + argv, stdout=out, stderr=subprocess.PIPE,
                         env=env)
    err = p.stderr.read()
    p.stderr.close()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    # Reaped here: tell the Popen object, which would wait again.
    p.returncode = rc = os.waitstatus_to_exitcode(status)
    if rc not in (0, 1):
        sys.exit(f"{argv[0]} failed with status {rc}: {err.decode(errors='replace')}")
    kb = err.decode().strip().splitlines()[-1]
    return wall, usage.ru_utime + usage.ru_stime, int(kb) / 1024


# taskset prefix of every measured run (--cpus), none by default.
PIN = []


class Runs:
    """The runs of one command, kept for their medians."""

    def __init__(self, label):
        self.label, self.wall, self.cpu, self.peak = label, [], [], []

    def add(self, result):
        wall, cpu, peak = result
        self.wall.append(wall)
        self.cpu.append(cpu)
        self.peak.append(peak)

    def med(self, what):
        return statistics.median(getattr(self, what))

    def line(self):
        return (f"  {self.label:34s} wall {self.med('wall'):8.3f} s  cpu {self.med('cpu'):8.3f} s  "
                f"peak {self.med('peak'):8.1f} MiB")


def ratio(ours, peer, what):
    """The median of the ratios of the runs made in the same round (paired
    runs: a burst of load strikes both sides of a pair alike)."""
    return statistics.median(a / b for a, b in zip(getattr(ours, what), getattr(peer, what)))


def remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def same_bytes(a, b):
    return filecmp.cmp(a, b, shallow=False)


def bench_size(n, args, kestrin, dcl):
    work = tempfile.mkdtemp(dir=args.work)
    made = time.perf_counter()
    p = write_inputs(work, n)
    print(f"\n{n:,} lines, base {os.path.getsize(p['base']) / 1e6:.1f} MB "
          f"(inputs written in {time.perf_counter() - made:.0f} s), load {os.getloadavg()[0]:.1f}")
    out, cli_out, dcl_out = (os.path.join(work, x) for x in ("cli-report", "cli-merge", "dcl-merge"))
    compare = [kestrin, "-diff_format", p["base"], p["variant"]]
    merge = [kestrin, "-abort", "-out", cli_out, "-base", p["base"], p["mine"], p["theirs"]]
    runs = {k: Runs(label) for k, label in (
        ("ours", "vexa_kestrin -diff_format"), ("diff", "GNU diff"),
        ("merge", "vexa_kestrin -abort -out (merge)"), ("diff3", "diff3 -m"),
        ("dcl", "class library merge session"))}
    steps = [
        ("ours", lambda: measure(compare)),
        ("diff", lambda: measure(["diff", p["base"], p["variant"]])),
        ("merge", lambda: (remove(cli_out), measure(merge))[1]),
        ("diff3", lambda: measure(["diff3", "-m", p["mine"], p["base"], p["theirs"]])),
        ("dcl", lambda: (remove(dcl_out), measure([dcl, "--session", p["base"], p["mine"], p["theirs"], dcl_out]))[1]),
    ]
    rounds = args.runs if n < 5_000_000 else max(3, args.runs // 2)
    for r in range(rounds):
        # The order rotates so that no command always follows the same one.
        for k in range(len(steps)):
            key, step = steps[(r + k) % len(steps)]
            runs[key].add(step())
    for key in ("ours", "diff", "merge", "diff3", "dcl"):
        print(runs[key].line())
    o, d, m, d3, lib = (runs[k] for k in ("ours", "diff", "merge", "diff3", "dcl"))
    print(f"  compare / GNU diff:  wall {ratio(o, d, 'wall'):.2f}  cpu {ratio(o, d, 'cpu'):.2f}  "
          f"peak {ratio(o, d, 'peak'):.2f}   (goal 0.40 time, 0.70 memory)")
    print(f"  merge / diff3 -m:    wall {ratio(m, d3, 'wall'):.2f}  cpu {ratio(m, d3, 'cpu'):.2f}  "
          f"peak {ratio(m, d3, 'peak'):.2f}   (goal 0.40 time, 1.00 memory)")
    print(f"  library / merge:     wall {ratio(lib, m, 'wall'):.2f}  cpu {ratio(lib, m, 'cpu'):.2f}  "
          f"peak {ratio(lib, m, 'peak'):.2f}   (goal 1.20 time and memory)")
    agree = same_bytes(cli_out, dcl_out)
    print(f"  library result {'identical to' if agree else 'DIFFERS FROM'} vexa_kestrin -out")

    # One thread: the same bytes, and its own time, each run paired with
    # one of the default thread count in the same round.
    single = dict(os.environ, VEXA_THREADS="1")
    one_out, one_merge = os.path.join(work, "one-report"), os.path.join(work, "one-merge")
    with open(out, "wb") as f:
        measure(compare, stdout=f)
    one, many = Runs("vexa_kestrin -diff_format, 1 thread"), Runs("vexa_kestrin -diff_format, threads")
    one_m, many_m = Runs("merge, 1 thread"), Runs("merge, threads")
    for _ in range(rounds):
        with open(one_out, "wb") as f:
            one.add(measure(compare, env=single, stdout=f))
        many.add(measure(compare))
        remove(one_merge)
        one_m.add(measure(merge[:3] + [one_merge] + merge[4:], env=single))
        remove(cli_out)
        many_m.add(measure(merge))
    for r in (one, many, one_m, many_m):
        print(r.line())
    print(f"  one thread / threads: compare cpu {ratio(one, many, 'cpu'):.2f} wall {ratio(one, many, 'wall'):.2f}, "
          f"merge cpu {ratio(one_m, many_m, 'cpu'):.2f} wall {ratio(one_m, many_m, 'wall'):.2f}; outputs "
          f"{'identical' if same_bytes(out, one_out) and same_bytes(cli_out, one_merge) else 'DIFFER'}")
    for f in os.listdir(work):
        os.remove(os.path.join(work, f))
    os.rmdir(work)
    return runs, agree


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="100000,1000000,10000000")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default="build")
    parser.add_argument("--work", default=None)
    parser.add_argument("--cpus", default=None, help="pin every run to these processors (taskset -c)")
    args = parser.parse_args()
    if args.cpus:
        PIN[:] = ["taskset", "-c", args.cpus]
    kestrin = os.path.join(args.build, "bin", "vexa_kestrin")
    dcl = os.path.join(args.build, "bin", "dcl_bench")
    sizes = [int(s) for s in args.sizes.split(",")]
    pinned = f", pinned to processors {args.cpus}" if args.cpus else ""
    print(f"{os.cpu_count()} processors{pinned}, load {os.getloadavg()[0]:.1f} {os.getloadavg()[1]:.1f} "
          f"{os.getloadavg()[2]:.1f}; medians of {args.runs} rounds (fewer above 5,000,000 lines)")
    results = {}
    ok = True
    for n in sizes:
        results[n], agree = bench_size(n, args, kestrin, dcl)
        ok = ok and agree
    if len(sizes) > 1:
        small, large = sizes[0], sizes[-1]
        factor = large / small
        print(f"\ngrowth from {small:,} to {large:,} lines (x{factor:.0f} the lines), "
              f"processor time per line relative to the smallest size:")
        for key in ("ours", "diff", "merge", "diff3", "dcl"):
            a, b = results[small][key], results[large][key]
            print(f"  {a.label:34s} x{b.med('cpu') / a.med('cpu') / factor:.2f} "
                  f"(wall x{b.med('wall') / a.med('wall') / factor:.2f})")
    print(f"load at the end {os.getloadavg()[0]:.1f}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
