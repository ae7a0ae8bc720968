#!/usr/bin/env python3
"""Turns the raw figures of bench/run into its Markdown table, and into bench/RESULTS.md.

bench/run measures and writes one JSON object a line:
    {"round": "1", "server": "orvane", "measure": "ab_rps", "value": 29646.5}
Rounds are "1", "2", ...; the window's figures come in a round of their own, "window", and
the machine's load average under the server "machine".

    report.py RAW --rounds 5 --elapsed 371 [--window-note TEXT]
              [--results bench/RESULTS.md --versions FILE]

Standard library only.
"""
import argparse
import collections
import datetime
import decimal
import json
import re
import statistics
from dataclasses import dataclass

PEERS = ("nginx", "lighttpd", "h2o")
IDLE = "1,000"  # the idle connections bench/run holds
SCALE = "10,000"  # the idle connections of the scale row


@dataclass(frozen=True)
class Row:
    label: str
    measure: str  # recorded by bench/run, or one of DERIVED
    digits: int
    target: str = ""


def many_clients_rows(clients):
    """Rate and 99th-percentile latency with `clients` clients at once, by ab and by wrk."""
    shown = f"{clients:,}"
    return [
        Row(f"1 KiB file, `ab -c {shown}`, req/s", f"ab{clients}_rps", 0, "≥ 1.0 × the fastest peer"),
        Row(f"`ab -c {shown}`, 99th percentile, ms", f"ab{clients}_p99_ms", 0, "≤ h2o"),
        Row(f"1 KiB file, `wrk -t2 -c{shown}`, req/s", f"wrk{clients}_rps", 0, "≥ 1.0 × the fastest peer"),
        Row(f"`wrk -t2 -c{shown}`, 99th percentile, ms", f"wrk{clients}_p99_ms", 1, "≤ h2o"),
    ]


# The table, top to bottom. A new row is a line here, over a measure that bench/run records
# (or that DERIVED computes from recorded ones).
ROWS = [
    Row("1 KiB file, `ab -c 32`, req/s", "ab_rps", 0, "≥ 1.0 × h2o"),
    Row("1 KiB file, `wrk -c32`, Connection: close, req/s", "wrk_rps", 0, "≥ 1.0 × h2o"),
    Row("one client at a time, median latency, ms", "latency_median_ms", 3, "≤ nginx"),
    Row("one client at a time, 99th percentile, ms", "latency_p99_ms", 3),
    Row("64 MiB file, MiB/s", "large_mibs", 0, "≥ 0.95 × the best peer"),
    Row(f"req/s with {IDLE} idle connections held (`wrk -c32`)", "idle_rps", 0),
    Row("req/s, same run without them", "idle_base_rps", 0),
    Row("held / without, ratio", "idle_ratio", 2, "Orvane ≥ 0.90"),
    Row(f"peak resident memory with {IDLE} idle connections, MiB", "peak_rss_mib", 1, "Orvane < 64 MiB"),
    Row(f"req/s with {SCALE} idle connections held (`wrk -c32`)", "scale_rps", 0),
    Row("req/s, same run without them", "scale_base_rps", 0),
    Row("held / without, ratio", "scale_ratio", 2, "Orvane ≥ 0.90"),
    Row(f"idle connections open within 3 s, of {SCALE}", "scale_opened", 0),
    Row(f"peak resident memory with {SCALE} idle connections, MiB", "scale_peak_rss_mib", 1,
        "Orvane ≤ 256 MiB"),
    Row("wake-ups a second, serving with no traffic (context switches of all threads, 10 s)",
        "idle_wakeups_per_s", 1, "Orvane 0"),
    Row("CPU time per request (`ab -c 32`), µs", "cpu_us_per_request", 1, "≤ h2o"),
    *many_clients_rows(200),
    *many_clients_rows(1000),
    Row("system calls per request (`ab -c 32`)", "syscalls_per_request", 2),
    Row("futex calls per request", "futex_per_request", 2),
    Row("context switches per request, voluntary", "voluntary_per_request", 2),
    Row("context switches per request, involuntary", "involuntary_per_request", 2),
]

# Figures computed from others of the same server and round: name -> (inputs, function).
DERIVED = {
    "latency_median_ms": (("latency_median_us",), lambda us: us / 1000),
    "latency_p99_ms": (("latency_p99_us",), lambda us: us / 1000),
    "idle_ratio": (("idle_rps", "idle_base_rps"), lambda held, base: held / base if base else 0),
    "peak_rss_mib": (("peak_rss_kib",), lambda kib: kib / 1024),
    "scale_ratio": (("scale_rps", "scale_base_rps"), lambda held, base: held / base if base else 0),
    "scale_peak_rss_mib": (("scale_peak_rss_kib",), lambda kib: kib / 1024),
    "cpu_us_per_request": (("ab_cpu_s", "ab_requests"), lambda s, n: s * 1e6 / n if n else 0),
    "syscalls_per_request": (("count_syscalls", "count_requests"), lambda c, n: c / n if n else 0),
    "futex_per_request": (("count_futex", "count_requests"), lambda c, n: c / n if n else 0),
    "voluntary_per_request": (("count_switches", "count_involuntary", "count_requests"),
                              lambda all_, inv, n: (all_ - inv) / n if n else 0),
    "involuntary_per_request": (("count_involuntary", "count_requests"), lambda c, n: c / n if n else 0),
}

WINDOW_TARGET = "≤ 50 ms"


def read_raw(path):
    """The raw lines, in the order they were recorded; values keep the digits they were
    written with, for the page's raw listing."""
    with open(path, encoding="utf-8") as text:
        return [json.loads(line, parse_float=decimal.Decimal) for line in text if line.strip()]


def by_round(records):
    """{(round, server): {measure: value}}, with the derived measures added."""
    figures = collections.defaultdict(dict)
    for record in records:
        figures[(record["round"], record["server"])][record["measure"]] = float(record["value"])
    for measures in figures.values():
        for name, (inputs, compute) in DERIVED.items():
            if name not in measures and all(i in measures for i in inputs):
                measures[name] = compute(*(measures[i] for i in inputs))
    return figures


def values_of(figures, server, measure):
    return [m[measure] for (_, s), m in figures.items() if s == server and measure in m]


def median_of(figures, server, measure):
    values = values_of(figures, server, measure)
    return statistics.median(values) if values else None


def spread_of(figures, server, measure):
    """Half the range over the rounds, as a share of the median: ±10 % means the rounds lay
    within a tenth of the median either way."""
    values = values_of(figures, server, measure)
    middle = statistics.median(values) if values else 0
    if len(values) < 2 or not middle:
        return None
    return (max(values) - min(values)) / 2 / abs(middle)


def ratio(figures, measure, peer):
    """Orvane's figure over the peer's, taken within each round (the load of a shared
    machine drifts between rounds more than within one), then the median of those."""
    ratios = []
    for (round_, server), measures in figures.items():
        theirs = figures.get((round_, peer), {}).get(measure)
        if server == "orvane" and measure in measures and theirs:
            ratios.append(measures[measure] / theirs)
    return f"{statistics.median(ratios):.2f}" if ratios else "—"


def show(value, digits, spread=None):
    if value is None:
        return "—"
    text = f"{value:,.0f}" if digits == 0 else f"{value:.{digits}f}"
    return text if spread is None else f"{text} ±{spread:.0%}"


def table(figures, window_note):
    lines = [
        "| measure | Orvane | " + " | ".join(PEERS) + " | "
        + " | ".join(f"Orvane/{peer}" for peer in PEERS) + " | target |",
        "|---|" + "---:|" * (1 + 2 * len(PEERS)) + "---|",
    ]
    for row in ROWS:
        cells = [show(median_of(figures, s, row.measure), row.digits, spread_of(figures, s, row.measure))
                 for s in ("orvane",) + PEERS]
        cells += [ratio(figures, row.measure, peer) for peer in PEERS]
        lines.append(f"| {row.label} | " + " | ".join(cells) + f" | {row.target} |")
    lines += window_rows(figures, window_note)
    return "\n".join(lines)


def window_rows(figures, window_note):
    """The window has no peer: one row saying why it is missing, or its figures."""
    def row(label, value, target=""):
        return f"| {label} | {value} | " + "— | " * (2 * len(PEERS)) + f"{target} |"

    wakeups = [
        row(f"window {mode}, wake-ups a second with no traffic (all threads, 10 s)",
            show(median_of(figures, "orvane", f"window_{mode}_wakeups_per_s"), 1), "0")
        for mode in ("stopped", "serving")
        if median_of(figures, "orvane", f"window_{mode}_wakeups_per_s") is not None
    ]
    pause = median_of(figures, "orvane", "window_pause_ms")
    if pause is None:
        return wakeups + [row("window: longest event-loop pause at 10,000 req/s, ms", window_note,
                              WINDOW_TARGET)]
    reached = show(median_of(figures, "orvane", "window_rate"), 0)
    return wakeups + [
        row(f"window: longest event-loop pause at 10,000 req/s ({reached} req/s reached), ms",
            show(pause, 1), WINDOW_TARGET),
        row("window: 99th-percentile event-loop gap at 10,000 req/s, ms",
            show(median_of(figures, "orvane", "window_load_p99_ms"), 1)),
        row("window: longest pause before the load, server idle (this machine's own stalls), ms",
            show(median_of(figures, "orvane", "window_quiet_max_ms"), 1)),
    ]


def results_page(records, result_table, rounds, versions):
    loads = ", ".join(str(r["value"]) for r in records
                      if r["server"] == "machine" and r["measure"] == "load_average")
    raw = sorted(records, key=lambda r: (r["server"], r["measure"]))  # stable: rounds stay in order
    raw_lines = [f"{r['round']:<8} {r['server']:<9} {r['measure']:<24} {r['value']}" for r in raw]
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    return "\n".join([
        "# Benchmark results",
        "",
        f"The last run of `bench/run --save` ({now}, {rounds} rounds). Each figure is",
        "the median over the rounds, beside its spread (± half the range over the rounds, as a",
        "share of the median); each ratio is the median over the rounds of Orvane's figure",
        "divided by the peer's in the same round, so above 1 is better for req/s and MiB/s and",
        "worse for latency, memory and CPU time. All traffic on 127.0.0.1; the load generator",
        "shares the machine's cores with the server. Load average at the start of each round:",
        f"{loads}.",
        "",
        versions.rstrip("\n"),
        "",
        result_table,
        "",
        "Raw figures, one line per round and measure:",
        "",
        "```",
        *raw_lines,
        "```",
        "",
    ])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("raw", help="the raw figures, one JSON object a line")
    parser.add_argument("--rounds", type=int, required=True)
    parser.add_argument("--elapsed", type=int, required=True, help="seconds the run took")
    parser.add_argument("--window-note", default="", help="why the window has no figure")
    parser.add_argument("--results", help="also write the results page to this file")
    parser.add_argument("--versions", help="Markdown list of what was measured, for the page")
    args = parser.parse_args()

    records = read_raw(args.raw)
    figures = by_round(records)
    result_table = table(figures, args.window_note)
    minutes, seconds = divmod(args.elapsed, 60)
    print()
    print(result_table)
    print()
    print(f"Medians of {args.rounds} rounds, each beside its spread (half the range over the rounds, "
          f"as a share of the median); a ratio is the median over the rounds of Orvane's "
          f"figure divided by the peer's in the same round. {minutes} min {seconds} s.")
    if args.results:
        versions = open(args.versions, encoding="utf-8").read() if args.versions else ""
        kept = window_run_section(args.results)
        with open(args.results, "w", encoding="utf-8") as page:
            page.write(results_page(records, result_table, args.rounds, versions))
            if kept:
                page.write("\n" + kept)


def window_run_section(path):
    """The section bench/window_run saved in the page, which this run does not measure."""
    try:
        text = open(path, encoding="utf-8").read()
    except FileNotFoundError:
        return ""
    found = re.search(r"^## Window \(bench/window_run\)\n.*?(?=^## |\Z)", text, re.S | re.M)
    return found.group(0).rstrip("\n") + "\n" if found else ""


if __name__ == "__main__":
    main()
