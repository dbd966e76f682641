#!/usr/bin/env python3
"""Text engine against GNU diff on a large pair of files.

Writes a base of N lines (default 1,000,000, about 40 MB of code-like text)
and a variant with 1% scattered changes, inserts and deletions plus one
moved block of 50 lines; then times `vexa_kestrin -diff`, the engine alone
(qmr_bench) and GNU diff on the same pair, and prints times, peak memory
and the ratios. A second, ten times smaller pair shows how the time grows.

Usage: run_bench.py [lines] [build directory]   (default build: ./build)
"""
import os
import random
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


def write_pair(directory, n, seed=1):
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
    paths = []
    for name, lines in (("base.txt", base), ("variant.txt", variant)):
        path = os.path.join(directory, name)
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        paths.append(path)
    return paths


def measure(argv):
    """Wall time, processor time (user + system) and peak resident memory
    (MB) of one run. The run goes through /usr/bin/time for its peak memory
    (a child started straight from here would count the generator's); the
    times come from wait4 in microseconds, since a time in hundredths of a
    second is up to a quarter off for the small pair. They include the
    timer's own start, well under a millisecond."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        p = subprocess.Popen(["/usr/bin/time", "-f", "%M"] + argv, stdout=null, stderr=subprocess.PIPE)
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


def best_of(argv, runs=5):
    """Best wall and processor times and the largest peak memory of a few
    runs (the machine may be shared)."""
    results = [measure(argv) for _ in range(runs)]
    return min(r[0] for r in results), min(r[1] for r in results), max(r[2] for r in results)


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    build = sys.argv[2] if len(sys.argv) > 2 else "build"
    kestrin = os.path.join(build, "bin", "vexa_kestrin")
    engine = os.path.join(build, "bin", "qmr_bench")
    with tempfile.TemporaryDirectory() as big, tempfile.TemporaryDirectory() as small:
        base, variant = write_pair(big, n)
        sbase, svariant = write_pair(small, n // 10)
        size = os.path.getsize(base) / 1e6
        print(f"{n} lines, base {size:.1f} MB")
        rows = []
        for label, argv in (("vexa_kestrin -diff", [kestrin, "-diff", base, variant]),
                            ("engine alone", [engine, base, variant]),
                            ("GNU diff", ["diff", base, variant])):
            wall, cpu, mem = best_of(argv)
            rows.append((wall, cpu, mem))
            print(f"{label:20s} wall {wall:7.3f} s  cpu {cpu:7.3f} s  peak {mem:7.1f} MB")
        (kw, kc, km), _, (dw, dc, dm) = rows
        print(f"vexa_kestrin / GNU diff: wall {kw / dw:.2f}, cpu {kc / dc:.2f}, peak memory {km / dm:.2f}")
        sw, sc, _ = best_of([kestrin, "-diff", sbase, svariant])
        tw, tc, _ = best_of(["diff", sbase, svariant])
        print(f"ten times the lines takes: vexa_kestrin {kc / sc:.2f}x cpu ({kw / sw:.2f}x wall), "
              f"GNU diff {dc / tc:.2f}x cpu ({dw / tw:.2f}x wall)")


if __name__ == "__main__":
    main()
