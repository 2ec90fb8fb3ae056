#!/usr/bin/env python3
"""Turns the key=value lines that scripts/bench.sh collected into one table.

Input lines (from vornix_loadgen and vornix_bench_host), each with a label
"server/point/repeat" or "server/memory" or "stop-idle|stop-busy/repeat":
  result label=... rps=... p50_us=... p99_us=... errors=...
  idle label=... rss_kb=... threads=...
  stop label=... stop_ms=... stop_to_listen_return_ms=...
"""
import statistics
import sys

SERVERS = ["limit", "reference", "vornix"]


def parse(path):
    records = []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words or words[0] not in ("result", "idle", "stop", "machine"):
                continue
            fields = dict(w.split("=", 1) for w in words[1:] if "=" in w)
            fields["kind"] = words[0]
            records.append(fields)
    return records


def median(values):
    return statistics.median(values) if values else float("nan")


def fmt_ratio(value):
    return "-" if value != value else f"{value:.2f}x"


def main(path):
    records = parse(path)
    machine = next((r for r in records if r["kind"] == "machine"), {})
    servers = machine.get("servers", ",".join(SERVERS)).split(",")
    results = {}
    points = []
    for r in (r for r in records if r["kind"] == "result"):
        server, point, repeat = r["label"].split("/")
        if point not in points:
            points.append(point)
        results.setdefault((server, point), {})[repeat] = r

    print(f"Machine: {machine.get('cpus', '?')} CPUs ({machine.get('model', '?').replace('_', ' ')}); "
          f"servers on CPUs {machine.get('server_cpus', '-')}, load generator on CPUs "
          f"{machine.get('load_cpus', '-')}; {machine.get('repeats', '?')} interleaved runs of "
          f"{machine.get('seconds', '?')} s per point, medians shown; ratios are medians of the "
          f"ratios of runs made side by side. Load average of the machine at the start: "
          f"{machine.get('loadavg', '?')}.")
    print()
    print("| load | server | req/s | p50 µs | p99 µs | server CPU µs/req | vs reference | vs limit | errors |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    for point in points:
        runs = {s: results.get((s, point), {}) for s in servers}

        def med(server, key):
            return median([float(r[key]) for r in runs[server].values()])

        def paired_ratio(server, other):
            ratios = [float(r["rps"]) / float(runs[other][k]["rps"])
                      for k, r in runs[server].items()
                      if k in runs.get(other, {}) and float(runs[other][k]["rps"]) > 0]
            return median(ratios)

        labelled = False
        for s in servers:
            if not runs[s]:
                continue
            errors = sum(int(r["errors"]) for r in runs[s].values())
            vs_reference = "" if s in ("reference", "limit") else fmt_ratio(paired_ratio(s, "reference"))
            vs_limit = "" if s == "limit" else fmt_ratio(paired_ratio(s, "limit"))
            # On the point's first row, whichever server ran it first (the
            # TLS points have no limit server).
            label = "" if labelled else point.replace("_", " ")
            labelled = True
            cpu = med(s, "server_cpu_us_per_req")
            cpu_text = f"{cpu:.1f}" if cpu >= 0 else "-"
            print(f"| {label} | {s} | {med(s, 'rps'):.0f} | {med(s, 'p50_us'):.0f} | {med(s, 'p99_us'):.0f} | "
                  f"{cpu_text} | {vs_reference} | {vs_limit} | {errors} |")
    print()

    second = {}
    stalls = {}
    for (server, point), runs in results.items():
        if point.startswith("keep-alive"):
            for r in runs.values():
                second[server] = max(second.get(server, 0.0), float(r["second_max_us"]))
                stalls[server] = stalls.get(server, 0) + int(r["over40ms"])
    print("Second request of a kept-alive connection, slowest seen (µs): " +
          ", ".join(f"{s} {second.get(s, 0):.0f}" for s in servers) +
          "; responses of 40 ms or more: " + ", ".join(f"{s} {stalls.get(s, 0)}" for s in servers))

    resumed = []
    for (server, point), runs in results.items():
        if point.startswith("TLS") and "resumed" in point:
            handshakes = sum(int(r.get("handshakes", 0)) for r in runs.values())
            reused = sum(int(r.get("resumed", 0)) for r in runs.values())
            resumed.append(f"{server} {reused} of {handshakes}")
    if resumed:
        print("TLS handshakes that resumed a session in the resumed rows: " + ", ".join(resumed))

    memory = {r["label"].split("/")[0]: r for r in records if r["kind"] == "idle"}
    print("Resident memory with 64 idle kept-alive connections (MiB, idle -> with connections; threads): " +
          ", ".join(f"{s} {int(memory[s]['rss_before_kb']) / 1024:.1f} -> {int(memory[s]['rss_kb']) / 1024:.1f}; "
                    f"{memory[s]['threads']}" for s in servers if s in memory))

    stops = {}
    for r in (r for r in records if r["kind"] == "stop"):
        case = r["label"].split("/")[0]
        value = r.get("stop_to_listen_return_ms", "timeout")
        stops.setdefault(case, []).append(float("inf") if value == "timeout" else float(value))
    texts = []
    for case, title in (("stop-idle", "no connections"), ("stop-busy", "64 idle kept-alive peers")):
        values = stops.get(case, [])
        if values:
            worst = max(values)
            texts.append(f"{title}: median {median(values):.1f} ms, worst "
                         f"{'timeout' if worst == float('inf') else f'{worst:.1f} ms'} ({len(values)} runs)")
    print("Vornix Stop to Listen returning: " + "; ".join(texts))


if __name__ == "__main__":
    main(sys.argv[1])
