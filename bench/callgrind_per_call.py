#!/usr/bin/env python3
"""Instructions per unit of work from a callgrind profile: the inclusive
cost of a function divided by the calls it makes to another.  A benchmark's
function runs its cases several times while Google Benchmark settles on an
iteration count; counting the calls (of the connection copy, one per connection, or
of soap_serve) gives the exact figure whatever the number of runs.

  callgrind_per_call.py PROFILE FUNCTION COUNTED [LEFT_OUT...]
prints "<instructions per counted call> <counted calls>"; FUNCTION matches
any function whose name contains it, COUNTED one whose name starts with it.
The calls FUNCTION makes to a function whose name starts with one of
LEFT_OUT are not counted in its cost: the benchmark's own setup, made once
per run, whose share per call would otherwise depend on how many calls a
run made (more on a faster build or a quieter machine).
"""
import re
import sys


def main(path, function, counted, *left_out):
    names = {}

    def name(text):
        match = re.match(r"\((\d+)\)(?: (.*))?", text)
        if not match:
            return text
        if match.group(2):
            names[match.group(1)] = match.group(2)
        return names.get(match.group(1), match.group(1))

    current = called = None
    pending = None
    calls = cost = 0
    with open(path) as profile:
        for line in profile:
            line = line.rstrip("\n")
            if line.startswith("fn="):
                current = name(line[3:])
            elif line.startswith("cfn="):
                called = name(line[4:])
            elif line.startswith("calls="):
                pending = int(line[6:].split()[0])
            elif pending is not None and line and (line[0].isdigit() or line[0] in "+-*"):
                if function in called and function not in current:
                    cost += int(line.split()[1])
                if function in current and called.startswith(counted):
                    calls += pending
                if function in current and left_out and called.startswith(left_out):
                    cost -= int(line.split()[1])
                pending = None
    if calls == 0:
        sys.exit(f"no calls of {counted} from {function} in {path}")
    print(cost // calls, calls)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
