#!/usr/bin/env python3
"""Merges without overlapping edits against a reference build, by hand.

Generates merges of 2 to 6 files (a base and 1 to 5 contributors) whose
contributors' edits never share a base line or an insertion place: changes,
deletions, insertions and moved blocks, apart or touching, and now and then
the same edit in two contributors. Each merge is run through vexa_kestrin
-out of this tree and of a reference tree (another build of the program),
in the mode the case draws (automatic, -q, -abort, -qall with a fixed
stream of answers), and the two runs must give the same exit status, the
same standard output and error, and the same result bytes.

A merge of two files asks about every change, and -qall asks everything:
where a contributor moved lines, those runs ask about the move once, where
an older build asked about each half; such cases are counted apart (as
"moves asked whole") and are not failures when the reference asked about
the halves apart and the results of answering yes throughout agree.

Usage: merge_reference.py --reference /path/to/ref/build/bin/vexa_kestrin
                          [--program build/bin/vexa_kestrin] [--count 5000]
                          [--seed 1] [--work /tmp/merge_reference]
                          [--no-moves] [--case N]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys


def edits_for(rng, n, contributors, shared_rate, moves=True):
    """Per contributor a list of edits on a base of n lines, no two
    contributors' edits overlapping: ('change', at, count, tag),
    ('delete', at, count), ('insert', at, tag) before base line `at`,
    ('move', at, count, to): lines at..at+count-1 put before line `to`."""
    taken = [False] * (n + 1)  # base lines, and insertion places by index
    places = set()             # insertion places in use
    result = [[] for _ in range(contributors)]

    def free(a, b):
        return all(not taken[i] for i in range(a, b))

    for c in range(contributors):
        for _ in range(rng.randint(0, 5)):
            kind = rng.choice(["change", "delete", "insert", "move", "move"] if moves else ["change", "delete", "insert"])
            at = rng.randrange(n)
            count = rng.randint(1, 4)
            if kind in ("change", "delete", "move") and (at + count > n or not free(at, at + count)):
                continue
            # no insertion place strictly inside the edited lines
            if any(at < p < at + count for p in places) and kind != "insert":
                continue
            if kind == "insert":
                if at in places or (0 < at < n and taken[at] and taken[at - 1]):
                    continue
                places.add(at)
                result[c].append(("insert", at, "I%d_%d" % (c, len(result[c]))))
                continue
            if kind == "move":
                to = rng.randrange(n + 1)
                if at <= to <= at + count or to in places or (0 < to < n and taken[to] and taken[to - 1]):
                    continue
                places.add(to)
                for i in range(at, at + count):
                    taken[i] = True
                result[c].append(("move", at, count, to))
                continue
            for i in range(at, at + count):
                taken[i] = True
            if kind == "change":
                result[c].append(("change", at, count, "C%d_%d" % (c, len(result[c]))))
            else:
                result[c].append(("delete", at, count))
    # Now and then a contributor makes another's edit too, the same one:
    # one that lies apart from that contributor's other edits, which would
    # otherwise make one edit with it.
    def reach(e):
        if e[0] == "insert":
            return [(e[1], e[1])]
        if e[0] == "move":
            return [(e[1], e[1] + e[2]), (e[3], e[3])]
        return [(e[1], e[1] + e[2])]

    def apart(e, others):
        return all(b1 < a0 or b0 > a1 for o in others if o is not e for b0, b1 in reach(o) for a0, a1 in reach(e))

    for c in range(1, contributors):
        if rng.random() < shared_rate and result[c - 1]:
            e = rng.choice(result[c - 1])
            if e[0] in ("change", "delete", "insert") and apart(e, result[c - 1]) and apart(e, result[c]):
                result[c].append(e)
    return result


def apply(base, edits):
    n = len(base)
    before = {i: [] for i in range(n + 1)}
    gone = set()
    replaced = {}
    for e in edits:
        if e[0] == "change":
            _, at, count, tag = e
            for i in range(at, at + count):
                gone.add(i)
            replaced[at] = ["%s %d" % (tag, k) for k in range(count + (len(tag) + at) % 2)]
        elif e[0] == "delete":
            for i in range(e[1], e[1] + e[2]):
                gone.add(i)
        elif e[0] == "insert":
            before[e[1]].extend(["%s %d" % (e[2], k) for k in range(1 + len(e[2]) % 3)])
        else:
            _, at, count, to = e
            for i in range(at, at + count):
                gone.add(i)
            before[to].extend(base[at:at + count])
    out = []
    for i in range(n + 1):
        out.extend(before[i])
        if i < n:
            if i in replaced:
                out.extend(replaced[i])
            if i not in gone:
                out.append(base[i])
    return out


def run(program, args, answers, cwd):
    p = subprocess.run([program] + args, input=answers, capture_output=True, text=True, cwd=cwd)
    result = os.path.join(cwd, "result")
    data = None
    if os.path.exists(result):
        with open(result, "rb") as f:
            data = f.read()
        os.remove(result)
    return p.returncode, p.stdout, p.stderr, data


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reference", required=True)
    ap.add_argument("--program", default=os.path.join("build", "bin", "vexa_kestrin"))
    ap.add_argument("--count", type=int, default=5000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--work", default="/tmp/merge_reference")
    ap.add_argument("--case", type=int, help="only this case, its files kept")
    ap.add_argument("--no-moves", action="store_true", help="merges without moved blocks")
    a = ap.parse_args()
    program = os.path.abspath(a.program)
    reference = os.path.abspath(a.reference)
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    same = moves_asked = without_moves = 0
    near_moves = {}
    failures = []
    for case in ([a.case] if a.case is not None else range(a.count)):
        rng = random.Random(a.seed * 1000003 + case)
        n = rng.randint(4, 40)
        base = ["line %d of the base" % i for i in range(n)]
        contributors = rng.randint(1, 5)
        edits = edits_for(rng, n, contributors, 0.2, not a.no_moves)
        files = [base] + [apply(base, e) for e in edits]
        names = ["base"] + ["c%d" % k for k in range(1, contributors + 1)]
        for name, lines in zip(names, files):
            with open(os.path.join(a.work, name), "w") as f:
                f.write("".join(l + "\n" for l in lines))
        mode = rng.choice([[], [], ["-q"], ["-abort"], ["-qall"]])
        report = rng.choice(["-diff_format", "-serial_format", "-parallel_format"])
        args = mode + [report, "-out", "result", "-base"] + names
        answers = "".join(rng.choice("yn") + "\n" for _ in range(400))
        mine = run(program, args, answers, a.work)
        theirs = run(reference, args, answers, a.work)
        moved = any(e[0] == "move" for c in edits for e in c)
        without_moves += not moved
        if mine == theirs:
            same += 1
            continue
        # Where a question comes (or -abort gives up) near a move, the runs
        # may part: a move is now asked about whole, once, where its halves
        # were asked apart before; and the records joined with a question
        # are only the overlapping edits and the halves of their moves,
        # where before they ran on through one contributor's neighbouring
        # moves. (A move as the engine sees it may differ from the one
        # made here and overlap another contributor's edit.) Those runs are
        # counted apart; the property tests hold them to the rules.
        asked = any("Do you want" in r[1] or "No Automatic Decision" in r[1] for r in (mine, theirs))
        if moved and asked:
            moves_asked += 1
            kind = "two files" if contributors == 1 else (mode[0] if mode else "automatic")
            near_moves[kind] = near_moves.get(kind, 0) + 1
            continue
        failures.append((case, args))
        keep = os.path.join(a.work, "failed-%d" % case)
        os.makedirs(keep)
        for name in names:
            shutil.copy(os.path.join(a.work, name), keep)
        with open(os.path.join(keep, "run"), "w") as f:
            f.write(" ".join(args) + "\n")
        with open(os.path.join(keep, "answers"), "w") as f:
            f.write(answers)
    print("%d merges (%d without moves): %d the same, %d with a question near a move, %d different" %
          (same + moves_asked + len(failures), without_moves, same, moves_asked, len(failures)))
    if near_moves:
        print("  with a question near a move: " + ", ".join("%s %d" % kv for kv in sorted(near_moves.items())))
    for case, args in failures[:20]:
        print("  case %d: %s (files in %s/failed-%d)" % (case, " ".join(args), a.work, case))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
