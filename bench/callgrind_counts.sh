#!/usr/bin/env bash
# Instructions as valgrind's callgrind counts them, for the benches that count under it: each
# runs under callgrind with collection off, turns it on around the work of an iteration alone
# and, at the end of each run of a case, dumps the counts with the case's name and iterations
# ("<case> count=<n>"). Printed: each case's instructions over its iterations.
#   contact_list_bench ContactListPresenceBurst: a presence burst (its reports, the settling,
#     each list's rebuild and the frame), offline contacts hidden, and (the filter matches it
#     too) ContactListPresenceBurstOfflineShown, where no row moves;
#   presence_bench PresenceReports: steady bursts of presence reports taken in by the engine
#     (each contact found by its address) and each group's shown contacts mended;
#   chat_bench smileys_16000: a chat's first message of 16,000 smileys appended and the pass
#     after it (the bench's `first_ms` times the same work).
# LUMIQ_CALLGRIND_CASES replaces the list: "bench:filter" pairs separated by spaces.
set -euo pipefail

build=${LUMIQ_BUILD_DIR:?LUMIQ_BUILD_DIR must name a release build}
if ! command -v valgrind >/dev/null; then
  echo "callgrind_counts: valgrind is not installed; skipped"
  exit 0
fi
cases=${LUMIQ_CALLGRIND_CASES:-"contact_list_bench:ContactListPresenceBurst presence_bench:PresenceReports chat_bench:smileys_16000"}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for entry in $cases; do
  bench=${entry%%:*}
  filter=${entry#*:}
  out="$scratch/$bench"
  mkdir -p "$out"
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg.%p" \
    "$build/bin/$bench" --benchmark_filter="$filter" --benchmark_min_time=0.01 \
    >/dev/null 2>"$out/valgrind.log" || {
    cat "$out/valgrind.log" >&2
    exit 1
  }
  # Each dump names its case and iterations in its trigger line; "totals:" is its count.
  for f in "$out"/cg.*.*; do
    sed -n -e 's/^desc: Trigger: Client Request: \(.*\) count=\([0-9]*\)$/case \1 \2/p' \
      -e 's/^totals: \([0-9]*\).*/totals \1/p' "$f"
  done | awk -v bench="$bench" '
    $1 == "case" { name = $2; runs[name] += $3; if (!(name in seen)) { seen[name] = 1; order[++n] = name } }
    $1 == "totals" && name != "" { ir[name] += $2; name = "" }
    END {
      for (i = 1; i <= n; ++i) {
        c = order[i]
        printf "%s %s: %.2f M instructions an iteration (%d counted)\n", bench, c, ir[c] / runs[c] / 1e6, runs[c]
      }
    }'
done
