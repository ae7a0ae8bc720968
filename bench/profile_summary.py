#!/usr/bin/env python3
"""Summarises `perf script -F comm,tid,ip,sym` output of an Orvane profile.

Each sample is charged to the system call it was in (or to user code) and to the innermost
Orvane function on its stack, which says which part of the engine made the call.
"""
import collections
import re
import sys


def samples(lines):
    current = []
    for line in lines:
        if not line.strip():
            if current:
                yield current
            current = []
        else:
            current.append(line.rstrip())
    if current:
        yield current


def symbol(frame):
    parts = frame.strip().split(" ", 1)
    return re.sub(r"\+0x[0-9a-f]+$", "", parts[1]) if len(parts) > 1 else "?"


def main():
    by_call = collections.Counter()
    by_self = collections.Counter()
    by_pair = collections.Counter()
    total = 0
    with open(sys.argv[1], errors="replace") as text:
        for sample in samples(text):
            frames = [symbol(f) for f in sample[1:]]
            if not frames:
                continue
            total += 1
            by_self[frames[0]] += 1
            call = next((f for f in frames if f.startswith(("__x64_sys_", "__do_sys_"))), None)
            if call is None:
                kernel_only = all(not f.startswith("orvane::") for f in frames) and frames[-1].startswith(
                    ("ret_from_fork", "asm_", "irq", "handle_", "__irq"))
                call = "(kernel, outside a call)" if kernel_only else "(user code)"
            call = call.replace("__x64_sys_", "").replace("__do_sys_", "")
            owner = next((f for f in frames if "orvane::" in f), "(no Orvane frame)")
            owner = re.sub(r"\[abi:cxx11\]", "", owner)
            by_call[call] += 1
            by_pair[(call, owner)] += 1
    if total == 0:
        print("no samples")
        return
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    print(f"{total} samples of the server's threads\n")
    print("time by system call (or user code):")
    for name, count in by_call.most_common(limit):
        print(f"  {count * 100 / total:5.1f}%  {name}")
    print("\ntime by system call and the innermost Orvane function that made it:")
    for (name, owner), count in by_pair.most_common(limit):
        print(f"  {count * 100 / total:5.1f}%  {name:<26} {owner}")
    print("\nhottest functions (self time):")
    for name, count in by_self.most_common(limit):
        print(f"  {count * 100 / total:5.1f}%  {name}")


if __name__ == "__main__":
    main()
