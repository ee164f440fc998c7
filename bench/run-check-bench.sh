#!/usr/bin/env bash
# Runs the check benchmark's realistic cases and, where mpop and mailfilter
# are installed, the same mailbox through them, then prints the ratios.
#
# usage: bench/run-check-bench.sh [--install-peers] [extra benchmark flags]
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
out="$data/check-bench.json"
TMPDIR="$data" "$build/bin/check_bench" --benchmark_filter='Realistic|Peer' \
    --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if not b.get("error_occurred")}
def seconds(name):
    b = runs.get(name)
    return None if b is None else b["real_time"] / 1000.0
pairs = [
    ("1,000 messages at 50 ms, PIPELINING", "RealisticLatency/messages:1000/hidden:0/iterations:1/manual_time",
     "Peer/messages:1000/peer:1/iterations:1/manual_time", "mpop --pipelining=on"),
    ("10,000 messages whole, 1,000 filters, stored", "RealisticCheck/messages:10000/filters:1000/header:0/iterations:1/manual_time",
     "Peer/messages:10000/peer:0/iterations:1/manual_time", "mpop to a Maildir"),
    ("10,000 messages header only, 1,000 filters", "RealisticCheck/messages:10000/filters:1000/header:1/iterations:1/manual_time",
     "Peer/messages:10000/peer:2/iterations:1/manual_time", "mailfilter, 20 rules"),
]
warm_ours = runs.get("RealisticCheck/messages:10000/filters:1000/header:0/iterations:1/manual_time", {}).get("warm_s")
warm_peer = runs.get("Peer/messages:10000/peer:0/iterations:1/manual_time", {}).get("warm_s")
if warm_ours is not None and warm_peer:
    print(f"warm re-check of 10,000 known messages: {warm_ours:.3f} s, mpop {warm_peer:.3f} s, ratio {warm_ours / warm_peer:.2f}x")
for label, ours, theirs, peer in pairs:
    a, b = seconds(ours), seconds(theirs)
    if a is None:
        print(f"{label}: not measured")
    elif b is None:
        print(f"{label}: {a:.1f} s ({peer} not installed)")
    else:
        print(f"{label}: {a:.1f} s, {peer} {b:.1f} s, ratio {a / b:.2f}x")
PY
