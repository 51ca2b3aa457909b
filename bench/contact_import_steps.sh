#!/usr/bin/env bash
# The import's steps, each case in a program of its own (bin/contact_import_bench with one
# case a run), so that no case pays for what an earlier one left in the heap or the store.
set -euo pipefail

build=${LUMIQ_BUILD_DIR:?LUMIQ_BUILD_DIR must name a release build}
bench="$build/bin/contact_import_bench"
if [[ ! -x "$bench" ]]; then
  echo "contact_import_steps: $bench is not built; skipped"
  exit 0
fi
cases=$("$bench" --benchmark_list_tests | sed -n 's|^ImportSteps/\([0-9]*\).*|\1|p')
for c in $cases; do
  "$bench" --benchmark_filter="ImportSteps/$c/" --benchmark_counters_tabular=true "$@"
done
