#!/usr/bin/env bash
# Runs the check benchmark's realistic cases (the warm re-checks at 1,000,
# 10,000 and 50,000 stored messages among them) and, where mpop and
# mailfilter are installed, the same mailbox through them, then prints the
# ratios.
#
# usage: [ROUNDS=3] [BENCH_FILTER=regex] bench/run-check-bench.sh [--install-peers] [extra benchmark flags]
#
# --install-peers installs the Debian packages mpop and mailfilter first
# (needs root). Without them the peer cases are skipped. The mailboxes
# (about 500 MB for 10,000 messages) are written under build/release/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${1:-}" == "--install-peers" ]]; then
    shift
    apt-get install -y --no-install-recommends mpop mailfilter
fi
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j3 --target check_bench
data=$(pwd)/$build/bench-data
mkdir -p "$data"
# ROUNDS runs of the whole set (default 3): ours and the peers' cases take
# turns in each, so a change in the machine's load meets both sides.
rounds=${ROUNDS:-3}
filter=${BENCH_FILTER:-Realistic|Peer|WarmRecheck}
outs=()
for round in $(seq 1 "$rounds"); do
    out="$data/check-bench-$round.json"
    echo "round $round: $(uptime)"
    TMPDIR="$data" "$build/bin/check_bench" --benchmark_filter="$filter" \
        --benchmark_out="$out" --benchmark_out_format=json "$@"
    outs+=("$out")
done
echo "end: $(uptime)"
python3 - "${outs[@]}" <<'PY'
import json, statistics, sys
runs = {}
for path in sys.argv[1:]:
    for b in json.load(open(path))["benchmarks"]:
        if b.get("error_occurred") or b.get("run_type") == "aggregate":
            continue
        runs.setdefault(b["name"], []).append(b)
def seconds(name):
    return [b["real_time"] / 1000.0 for b in runs.get(name, [])]
def spread(values):
    return f"min {min(values):.2f} / median {statistics.median(values):.2f} s ({len(values)} runs)"
pairs = [
    ("1,000 messages at 50 ms, PIPELINING", "RealisticLatency/messages:1000/hidden:0/iterations:1/manual_time",
     "Peer/messages:1000/peer:1/iterations:1/manual_time", "mpop --pipelining=on"),
    ("10,000 messages whole, 1,000 filters, stored", "RealisticCheck/messages:10000/filters:1000/header:0/iterations:1/manual_time",
     "Peer/messages:10000/peer:0/iterations:1/manual_time", "mpop to a Maildir"),
    ("10,000 messages whole, 1,000 filters, stored", "RealisticCheck/messages:10000/filters:1000/header:0/iterations:1/manual_time",
     "Peer/messages:10000/peer:3/iterations:1/manual_time", "mpop to /dev/null"),
    ("10,000 messages header only, 1,000 filters", "RealisticCheck/messages:10000/filters:1000/header:1/iterations:1/manual_time",
     "Peer/messages:10000/peer:2/iterations:1/manual_time", "mailfilter, 20 rules"),
]
warm_ours = [b["warm_s"] for b in runs.get("RealisticCheck/messages:10000/filters:1000/header:0/iterations:1/manual_time", []) if "warm_s" in b]
warm_peer = [b["warm_s"] for b in runs.get("Peer/messages:10000/peer:0/iterations:1/manual_time", []) if "warm_s" in b]
def warm_median(name):
    values = [b["warm_s"] for b in runs.get(name, []) if "warm_s" in b]
    return (statistics.median(values), values) if values else (None, values)
stored = {n: warm_median(f"WarmRecheck/stored:{n}/iterations:9/manual_time") for n in (1000, 10000, 50000)}
for n, (median, values) in stored.items():
    if median is not None:
        print(f"warm re-check, {n:,} stored: {spread(values)}")
if stored[10000][0] and warm_peer:
    per_round = sorted(x / y for x, y in zip(stored[10000][1], warm_peer))
    print(f"warm re-check, 10,000 stored, against mpop's warm re-check: ratio of medians "
          f"{stored[10000][0] / statistics.median(warm_peer):.2f}x, per round min {per_round[0]:.2f} / "
          f"median {statistics.median(per_round):.2f}x (goal at most 0.8x)")
if stored[10000][0] and stored[50000][0]:
    print(f"warm re-check, 50,000 stored against 10,000: {stored[50000][0] / stored[10000][0]:.2f}x (goal at most 2x)")
beside = runs.get("WarmRecheckBesidePeer/stored:10000/iterations:1/manual_time", [])
if beside:
    ratios = [b["ratio"] for b in beside]
    pair_ratios = [b["pair_ratio"] for b in beside]
    print(f"warm re-check, 10,000 stored, taking turns with mpop's: ours {spread([b['warm_s'] for b in beside])}, "
          f"mpop {spread([b['peer_warm_s'] for b in beside])}; ratio of medians per run "
          f"{', '.join(f'{r:.2f}' for r in ratios)}x, of the pairs' ratios {', '.join(f'{r:.2f}' for r in pair_ratios)}x "
          f"(goal at most 0.8x)")
if warm_ours and warm_peer:
    print(f"warm re-check of 10,000 known messages: ours {spread(warm_ours)}, mpop {spread(warm_peer)}, "
          f"ratio of medians {statistics.median(warm_ours) / statistics.median(warm_peer):.2f}x")
for label, ours, theirs, peer in pairs:
    a, b = seconds(ours), seconds(theirs)
    if not a:
        print(f"{label}: not measured")
    elif not b:
        print(f"{label}: ours {spread(a)} ({peer} not installed)")
    else:
        # Each round's own ratio, and the ratio of the medians.
        per_round = sorted(x / y for x, y in zip(a, b))
        print(f"{label}: ours {spread(a)}, {peer} {spread(b)}; ratio of medians "
              f"{statistics.median(a) / statistics.median(b):.2f}x, per round min {per_round[0]:.2f} / "
              f"median {statistics.median(per_round):.2f}x")
PY
